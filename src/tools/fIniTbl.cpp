/*
 * Shows the tables of the company with their record counts and empties the chosen one, or the
 * whole company from the last row. Choosing a row goes through eligeFila, which keeps its number
 * in m_fila; cmnOk opens the warning frame, cmnOk2 asks the question, and a Yes there calls
 * InicializaTabla. That method takes exclusive use, does the work and fills the counts again. Row
 * numbers tie it together: row 0 is the header, rows from 1 follow the order of
 * TablasInicializacion, and kFilaTodas stands for everything.
 */
#include "tools/fIniTbl.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "tools/HerramientasEmpresa.h"
#include "tools/ProcesoLargo.h"

namespace tools {

namespace {

// Serves both the process title set in the constructor and the call in formUnload, so the two
// texts cannot drift apart.
constexpr const char* kProceso = "INICIALIZACION DE TABLAS";

// A negative indice leaves the label without an index. Label2 is used twice, with 0 and 1, so its
// texts are reached by name and index together.
QLabel* aviso(const QString& nombre, int indice, const QString& texto) {
    QLabel* l = forms::label(nombre, texto);
    if (indice >= 0) forms::setIndiceControl(l, indice);
    l->setWordWrap(true);
    return l;
}

} // namespace

fIniTbl::fIniTbl() : forms::DialogBase(QStringLiteral("fIniTbl")) {
    setCaption(QStringLiteral("Inicialización de Tablas"));
    setVentanaTwips({8700, 8400, 300, 1500}, {9900, 10200, 300, 1800});
    setTituloProceso(QLatin1String(kProceso));
    auto* v = new QVBoxLayout(this);
    for (const char* t : {"ATENCION: Este proceso realiza una INICIALIZACION de la tabla seleccionada.",
                          "                  Esto implica el BORRADO DE TODOS LOS REGISTROS de "
                          "dicha tabla."})
        v->addWidget(aviso(QStringLiteral("Label3"), -1, QString::fromUtf8(t)));

    // One row more than kFilaTodas, because row 0 holds the headings and kFilaTodas itself must be
    // a valid row.
    auto* lista = new forms::RejillaFija(QStringLiteral("flxTablas"), kFilaTodas + 1, 3);
    lista->setTexto(0, 1, QStringLiteral("Tabla"));
    lista->setTexto(0, 2, QStringLiteral("Registros"));
    lista->setAnchoColumna(0, 30);
    lista->setAnchoColumna(1, 300);
    lista->setAnchoColumna(2, 100);
    // The captions read from the left; the counts stay right-aligned.
    for (int i = 1; i < lista->rowCount(); ++i)
        if (QTableWidgetItem* it = lista->item(i, 1)) it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(lista, 1);

    QGroupBox* marco = forms::frame(QStringLiteral("Frame1"));
    auto* fv = new QVBoxLayout(marco);
    fv->addWidget(aviso(QStringLiteral("Label2"), 0,
                        QStringLiteral("Ha seleccionado inicializar la siguiente tabla:")));
    auto* elegida = aviso(QStringLiteral("Label1"), -1, QString());
    QFont f = elegida->font();
    f.setBold(true);
    elegida->setFont(f);
    fv->addWidget(elegida);
    fv->addWidget(aviso(QStringLiteral("Label2"), 1,
                        QStringLiteral("lo que implica la pérdida de toda la información que en "
                                       "ella puede existir.")));
    auto* peligro = aviso(QStringLiteral("Label4"), -1,
                          QStringLiteral("TODOS LOS DATOS EXISTENTES EN EL FICHERO SERAN ELIMINADOS"));
    forms::pintaFondo(peligro, QColor(255, 160, 160));
    fv->addWidget(peligro);
    auto* fb = new QHBoxLayout;
    fb->addStretch();
    fb->addWidget(forms::commandButton(QStringLiteral("cmnOk2"), QStringLiteral("&Continuar")));
    fb->addWidget(forms::commandButton(QStringLiteral("cmnSalir2"), QStringLiteral("&Salir")));
    fv->addLayout(fb);
    marco->setVisible(false);
    v->addWidget(marco);

    auto* botones = new QHBoxLayout;
    botones->addWidget(
        forms::commandButton(QStringLiteral("cmnLock"), QStringLiteral("&Desbloquear registros")));
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Aceptar")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addLayout(botones);

    // Qt reports row -1 when no cell is current; eligeFila turns that into 0, nothing chosen.
    connect(lista, &QTableWidget::currentCellChanged, this,
            [this](int fila, int, int, int) { eligeFila(fila); });
    onClick(QStringLiteral("cmnOk"), [this] {
        // Label2(0) is shared by both cases, so it is written on each opening: after a visit to
        // the last row, a single table needs its own sentence back from m_textoAviso.
        setTexto(QStringLiteral("Label2"),
                 m_fila == kFilaTodas
                     ? QStringLiteral("Ha seleccionado INICIALIZAR TODOS los datos de la empresa "
                                      "ACTUAL")
                     : m_textoAviso,
                 0);
        muestra(QStringLiteral("Frame1"), true);
        foco(QStringLiteral("cmnSalir2"));
    });
    onClick(QStringLiteral("cmnOk2"), [this] {
        const QString pregunta =
            m_fila == kFilaTodas
                ? QStringLiteral("¿DESEA CONTINUAR CON LA INICIALIZACIÓN DE TODAS LAS TABLAS?")
                : QStringLiteral("¿Desea continuar con la inicilización de la tabla?");
        const bool si = vb::MsgBox(pregunta, vb::vbYesNo | vb::vbDefaultButton2 | vb::vbCritical,
                                   QStringLiteral("Inicialización de Tablas")) == vb::vbYes;
        // The frame goes away on either answer, before the work starts, so a second run has to
        // pass through cmnOk again.
        muestra(QStringLiteral("Frame1"), false);
        if (si) InicializaTabla();
        else foco(QStringLiteral("cmnSalir"));
    });
    onClick(QStringLiteral("cmnSalir2"), [this] {
        muestra(QStringLiteral("Frame1"), false);
        foco(QStringLiteral("cmnSalir"));
    });
    onClick(QStringLiteral("cmnLock"), [this] {
        db::LiberaTablas();
        foco(QStringLiteral("cmnSalir"));
    });
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_enCurso) descargar();
    });
}

void fIniTbl::formLoad() {
    RellenaTablasInicializacion();
    // Read here, before any click can overwrite Label2(0) with the text for all tables.
    m_textoAviso = texto(QStringLiteral("Label2"), 0);
}

void fIniTbl::eligeFila(int fila) {
    // The header row and rows out of range become 0, so m_fila - 1 is a valid position for rows 1
    // to kFilaTodas - 1 as long as TablasInicializacion has an entry for each. Row 3, for
    // instance, names entry 2.
    m_fila = (fila >= 1 && fila <= kFilaTodas) ? fila : 0;
    setTexto(QStringLiteral("Label1"),
             m_fila == 0                ? QString()
             : m_fila == kFilaTodas     ? QString::fromLatin1(kTituloTodas)
                                        : QString::fromUtf8(TablasInicializacion()[m_fila - 1].titulo));
}

void fIniTbl::RellenaTablasInicializacion() {
    auto* lista = control<forms::RejillaFija>(QStringLiteral("flxTablas"));
    if (!lista) return;
    const auto& tablas = TablasInicializacion();
    for (int i = 0; i < tablas.size(); ++i) {
        lista->setTexto(i + 1, 0, QString::number(i + 1));
        lista->setTexto(i + 1, 1, QString::fromUtf8(tablas[i].titulo));
        // An entry can list more than one table; the count shown is that of the first, while
        // InicializaTabla passes the whole list on.
        lista->setTexto(i + 1, 2,
                        QString::number(CuentaFilas(db::sesion().dbEmpresa, tablas[i].tablas.first())));
    }
    lista->setTexto(kFilaTodas, 0, QString::number(kFilaTodas));
    lista->setTexto(kFilaTodas, 1, QString::fromLatin1(kTituloTodas));
}

bool fIniTbl::InicializaTabla() {
    if (m_fila == 0 || m_enCurso) {
        RellenaTablasInicializacion();
        foco(QStringLiteral("cmnSalir"));
        return false;
    }
    ProcesoLargo p(this);
    if (!p.tomaExclusiva()) return false;
    // Set only once exclusive use is granted, so a refusal above leaves the window free to close;
    // cmnSalir and formUnload both look at it.
    m_enCurso = true;
    QString error;
    const bool ok = m_fila == kFilaTodas
                        ? InicializaEmpresa(&error)
                        : InicializaTablas(TablasInicializacion()[m_fila - 1].tablas, &error);
    p.liberaExclusiva();
    m_enCurso = false;
    // Shown after exclusive use is given back, so an unanswered message does not keep the company
    // locked.
    if (!ok) vb::MsgBox(error, vb::vbCritical);
    RellenaTablasInicializacion();
    foco(QStringLiteral("cmnSalir"));
    return ok;
}

void fIniTbl::formUnload(bool& cancelar) {
    shell::TerminaVentanaExclusiva(m_enCurso, cancelar, QLatin1String(kProceso));
}

} // namespace tools
