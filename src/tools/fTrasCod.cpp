/*
 * Replaces one code of a master file by another, behind the supervisor's password. formLoad leaves
 * the choices disabled until the password is accepted; then an option sets the class of code in
 * m_clase, which decides table, fields and code length. BuscaKey looks up Codigo1 on Enter, Tab or
 * a question mark. ejecuta asks twice, makes a first check, takes exclusive use and hands the
 * change to RecodificaCodigos, so the window itself only shows progress and result.
 */
#include "tools/fTrasCod.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Supervisor.h"
#include "tools/ProcesoLargo.h"

namespace tools {

fTrasCod::fTrasCod() : forms::DialogBase(QStringLiteral("fTrasCod")) {
    setCaption(QStringLiteral("Cambio de Códigos de Ficheros"));
    setTituloProceso(QStringLiteral("TRASPASO DE CODIGOS"));
    setVentanaTwips({6900, 8400, 1200, 1500}, {7800, 9600, 1200, 1800});
    auto* v = new QVBoxLayout(this);
    for (const char* t : {"   Atención:   Este proceso cambia la codificación de los ficheros seleccionados",
                          "                    No debe haber ningún usuario utilizando esta empresa.",
                          "¡¡¡ DEBE REALIZAR PREVIAMENTE COPIA DE SEGURIDAD !!!"})
        v->addWidget(forms::label(QStringLiteral("Label1"), QString::fromUtf8(t)));
    v->addWidget(forms::label(QStringLiteral("Label3"),
                              QStringLiteral("Este proceso sólo puede realizarlo el supervisor del sistema.")));
    auto* hc = new QHBoxLayout;
    hc->addWidget(forms::label(QStringLiteral("Label2"), QStringLiteral("Clave del Supervisor")));
    hc->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 10));
    hc->addStretch(1);
    v->addLayout(hc);
    QStringList captions;
    // Option i stands for ClaseCodigo(i): eligeClase casts the index straight into the enum, so
    // captions must be added in enum order from 0 to Tarifas.
    for (int i = 0; i <= int(ClaseCodigo::Tarifas); ++i)
        captions << QString::fromUtf8(MaestroDe(ClaseCodigo(i)).caption);
    auto* opciones = forms::frameOpciones(QStringLiteral("FrameMae"), QStringLiteral("Ficheros"),
                                          QStringLiteral("Option1"), captions, Qt::Horizontal);
    v->addWidget(opciones);
    auto* f2 = forms::frame(QStringLiteral("Frame2"));
    auto* g = new QGridLayout(f2);
    g->addWidget(forms::label(QStringLiteral("Label4"), QStringLiteral("Origen")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("Codigo1"), 10), 0, 1);
    g->addWidget(forms::label(QStringLiteral("Nombre1")), 0, 2);
    g->addWidget(forms::label(QStringLiteral("Label5"), QStringLiteral("Destino")), 1, 0);
    g->addWidget(forms::textBox(QStringLiteral("Codigo2"), 10), 1, 1);
    g->addWidget(forms::label(QStringLiteral("Nombre2")), 1, 2);
    g->setColumnStretch(2, 1);
    v->addWidget(f2);
    v->addWidget(forms::label(QStringLiteral("lblMsg")));
    v->addStretch(1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("&Ejecutar cambios")));
    h->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("Sa&lir")));
    v->addLayout(h);

    for (int i = 0; i <= int(ClaseCodigo::Tarifas); ++i)
        if (auto* b = control<QRadioButton>(QStringLiteral("Option1"), i))
            connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
                // toggled fires for the button that loses the mark as well as for the one that
                // gains it; only the latter chooses the class.
                if (on) eligeClase(i);
            });
    onKeyPress(QStringLiteral("SupPass"), [this](forms::Evento& e) {
        if (e.caracter == QChar(27)) {
            e.descartar();
            descargar();
        }
    });
    onKeyPress(QStringLiteral("Codigo1"), [this](forms::Evento& e) {
        if (e.caracter == QChar(27)) {
            e.descartar();
            descargar();
            return;
        }
        // The question mark asks for the search list, so it is kept out of the text. Enter and Tab
        // confirm the code; other characters are typed as usual.
        if (e.caracter == QLatin1Char('?')) e.descartar();
        else if (e.caracter != QLatin1Char('\r') && e.caracter != QLatin1Char('\t')) return;
        int tecla = e.caracter == QLatin1Char('?') ? 63 : 13;
        QString cod = texto(QStringLiteral("Codigo1")).trimmed();
        if (cod.isEmpty() && tecla == 13) return;
        // Noted now because BuscaKey sets tecla to 0 when it opens the search list.
        const bool antes = tecla == 63;
        if (BuscaKey(cod, tecla)) return;
        if (!antes || !cod.isEmpty()) {
            // The code is unknown: box and name are emptied and the key is stopped, so the user
            // stays here to type another.
            setTexto(QStringLiteral("Codigo1"), QString());
            setTexto(QStringLiteral("Nombre1"), QString());
            e.descartar();
            e.detener();
            foco(QStringLiteral("Codigo1"));
        }
    });
    onClick(QStringLiteral("cmnOK"), [this] { ejecuta(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
}

void fTrasCod::formLoad() {
    habilita(QStringLiteral("FrameMae"), false);
    habilita(QStringLiteral("Frame2"), false);
    shell::ProtegeConSupervisor(this, [this] {
        habilita(QStringLiteral("FrameMae"), true);
        habilita(QStringLiteral("Frame2"), true);
        forms::eligeOpcion(this, QStringLiteral("Option1"), 0);
        // Called directly because toggled does not fire if option 0 was already marked, and the
        // length limits must be set in any case.
        eligeClase(0);
        foco(QStringLiteral("Option1"), 0);
    });
    foco(QStringLiteral("SupPass"));
}

void fTrasCod::formUnload(bool&) {
    shell::FinProcesoExclusivo(QStringLiteral("TRASPASO DE CODIGOS"));
}

void fTrasCod::eligeClase(int indice) {
    m_clase = ClaseCodigo(indice);
    const int largo = MaestroDe(m_clase).longitud;
    // QLineEdit cuts text already longer than the new limit: with a limit of 5, 1234567 becomes
    // 12345.
    for (const char* c : {"Codigo1", "Codigo2"})
        if (auto* t = control<QLineEdit>(QString::fromLatin1(c))) t->setMaxLength(largo);
}

// Both arguments are changed: on a search, codigo becomes the trimmed choice from the list and
// tecla drops from 63 to 0. True means the key needs no more handling, either because the code
// exists or because the list was left without a choice; false means an empty or unknown code.
bool fTrasCod::BuscaKey(QString& codigo, int& tecla) {
    db::Sesion& s = db::sesion();
    const MaestroCodigo& m = MaestroDe(m_clase);
    if (tecla == 63) {
        tecla = 0;
        // Emptied first so that a choice left from an earlier search is not taken for a new one.
        s.CodigoElegido.clear();
        shell::MuestraConsultaF6(QString::fromLatin1(m.campoCodigo), QString::fromLatin1(m.campoNombre),
                                 codigo, QString::fromLatin1(m.tabla));
        codigo = s.CodigoElegido.trimmed();
        if (codigo.isEmpty()) return true; // nothing chosen: the box stays as it was
    }
    m_encontrado = false;
    if (codigo.isEmpty()) return false;
    // Table and field names cannot be bound as parameters, so they are put into the text from
    // MaestroDe; the code itself goes in as the ? parameter.
    dao::Recordset q = s.dbEmpresa.openRecordset(
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?")
            .arg(QLatin1String(m.campoCodigo), QLatin1String(m.campoNombre), QLatin1String(m.tabla)),
        {codigo}, dao::RecordsetType::Snapshot);
    m_encontrado = !q.eof();
    if (m_encontrado) {
        setTexto(QStringLiteral("Codigo1"), q.value(0).toString());
        setTexto(QStringLiteral("Nombre1"), q.value(1).toString());
    }
    return m_encontrado;
}

void fTrasCod::ejecuta() {
    setTexto(QStringLiteral("lblMsg"), QString());
    const QString titulo = QStringLiteral("¡¡¡ A T EN C I O N !!!");
    if (vb::MsgBox(QStringLiteral("¿ Está seguro de continuar con la recodificación de códigos ?"),
                   vb::vbYesNo | vb::vbCritical | vb::vbDefaultButton2, titulo) != vb::vbYes)
        return;
    if (vb::MsgBox(QStringLiteral("¿ Ha realizado copia de seguridad de sus datos ?"),
                   vb::vbYesNo | vb::vbCritical | vb::vbDefaultButton2, titulo) != vb::vbYes)
        return;
    const QString viejo = texto(QStringLiteral("Codigo1"));
    const QString nuevo = texto(QStringLiteral("Codigo2"));
    // The refusals need nothing of the company; the change holds it for itself.
    ResultadoRecodificacion r = RecodificaCodigos(m_clase, viejo, QString());
    // The call above passes an empty destination, and only SinInicial ends the method here. Any
    // other result is set aside, because the call below decides again with the real destination.
    if (r == ResultadoRecodificacion::SinInicial) {
        vb::MsgBox(MensajeRecodificacion(r), vb::vbOKOnly);
        return;
    }
    ProcesoLargo p(this);
    if (!p.tomaExclusiva()) return;
    QString error;
    r = RecodificaCodigos(
        m_clase, viejo, nuevo,
        [this](const QString& c) {
            // Called back during the change, on this thread; without processing events the label
            // would not be repainted until the end.
            setTexto(QStringLiteral("lblMsg"), c);
            QApplication::processEvents();
        },
        &error);
    // Released before the messages, so an open box does not hold the company.
    p.liberaExclusiva();
    if (r == ResultadoRecodificacion::Fallo) {
        setTexto(QStringLiteral("lblMsg"), QString());
        vb::MsgBox(QStringLiteral("No se ha cambiado ningún código. ") + error, vb::vbCritical);
        return;
    }
    if (r != ResultadoRecodificacion::Hecho) {
        setTexto(QStringLiteral("lblMsg"), QString());
        vb::MsgBox(MensajeRecodificacion(r), vb::vbOKOnly);
        return;
    }
    setTexto(QStringLiteral("lblMsg"),
             QStringLiteral("Proceso finalizado. Realize la Recuperación de datos."));
    foco(QStringLiteral("cmnSalir"));
}

} // namespace tools
