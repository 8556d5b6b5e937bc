/*
 * Runs the merge of several companies into one, and holds the small helpers that the other company
 * tool windows share. Control goes in two steps: ListaEmpresas checks the destination, fixes it in
 * m_destino and shows the user's pick list, then Consolida reads the ticks and does the run. The
 * second step needs the first, as it refuses to start while m_destino is empty. Progress comes
 * back through callbacks that update the labels and the bar, and m_enCurso blocks closing until
 * the run is over. On success the session moves to the destination company.
 */
#include "tools/fConso.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "tools/HerramientasEmpresa.h"
#include "tools/VentanasEmpresa.h"
#include "tools/fCopEmp.h"
#include "tools/fCopTbl.h"
#include "tools/fIniTbl.h"
#include "tools/fZipEmp.h"

namespace tools {

namespace {

// Serves both as the window's process title and as the ProcesoFin value that ends the process, so
// the two uses have to keep the same text.
constexpr const char* kProceso = "CONSOLIDACION DE EMPRESAS";

} // namespace

// ---- shared by the company tool windows -----------------------------------------------------

QString NombreDeEmpresa(const QString& codigo, bool* encontrada) {
    // Cleared before anything else, so the returns for an empty or unknown code leave it false
    // without setting it again.
    if (encontrada) *encontrada = false;
    const QString c = codigo.trimmed();
    if (c.isEmpty()) return {};
    try {
        dao::Recordset emp = db::sesion().dbEmpresas.openTable(QStringLiteral("Empresas"));
        emp.setIndex(QStringLiteral("EmpCodKey"));
        emp.seek(QStringLiteral("="), QVariantList{c});
        if (emp.noMatch()) return {};
        // Set apart from the name because a company row may have a blank name: callers must test
        // this flag, not whether the text is empty.
        if (encontrada) *encontrada = true;
        return emp.value("EmpNom").toString();
    } catch (const dao::DaoError&) {
        // A database error is not reported here; the caller just gets an empty name.
        return {};
    }
}

// The pick window hands its choice back through the session's CodigoElegido. That is why it is
// cleared first: an older choice left there would otherwise be taken as the answer. If it is still
// empty afterwards nothing was chosen, and the text passed in comes back unchanged.
QString ConsultaEmpresa(const QString& texto) {
    db::Sesion& s = db::sesion();
    s.CodigoElegido.clear();
    shell::ConsultaCodigo(QStringLiteral("EmpCodKey"), texto.trimmed(), QString(),
                          QStringLiteral("Empresas"), true);
    return s.CodigoElegido.isEmpty() ? texto : s.CodigoElegido.trimmed();
}

// Esc closes the window only while the focus is in one of the two code boxes and no run is going
// on; elsewhere the key is left to its normal handling.
void CierraConEscEnCodigos(forms::FormBase& f, forms::Evento& e, bool enCurso) {
    if (e.tecla != Qt::Key_Escape || enCurso) return;
    const QString a = f.nombreControlActivo();
    if (a == QLatin1String("EmpCod1") || a == QLatin1String("EmpCod2")) {
        e.descartar();
        f.descargar();
    }
}

// ControlProcesoRed takes no arguments, so the program, the title and the cleared ProcesoFin have
// to be in the session before the call. A false result means the process could not be registered,
// which fCopTbl takes as somebody working in that company.
bool RegistraEnEmpresa(const QString& programa, const QString& titulo) {
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = programa;
    s.ProcesoActual = titulo;
    s.ProcesoFin.clear();
    return shell::ControlProcesoRed();
}

// Ties each name to a factory, so a window is built when the factory is called and not at
// registration.
void registraVentanasEmpresa() {
    forms::registraFormulario(QStringLiteral("fConso"), [] { return new fConso; });
    forms::registraFormulario(QStringLiteral("fCopTbl"), [] { return new fCopTbl; });
    forms::registraFormulario(QStringLiteral("fCopEmp"), [] { return new fCopEmp; });
    forms::registraFormulario(QStringLiteral("fIniTbl"), [] { return new fIniTbl; });
    forms::registraFormulario(QStringLiteral("fZipEmp"), [] { return new fZipEmp; });
}

// ---- the window -----------------------------------------------------------------------------

fConso::fConso() : forms::FormBase(QStringLiteral("fConso")) {
    setCaption(QStringLiteral("Consolidación de Empresas"));
    setVentanaTwips({6300, 9600, 600, 1200}, {7200, 11400, 600, 1500});
    setTituloProceso(QLatin1String(kProceso));
    auto* v = new QVBoxLayout(this);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Empresa de Destino")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("EmpDes"), 10), 0, 1);
    g->addWidget(forms::label(QStringLiteral("EmpNom")), 0, 2);
    g->setColumnStretch(2, 1);
    v->addLayout(g);
    auto* aviso = forms::label(
        QStringLiteral("Label1"),
        QStringLiteral("La base de datos de la empresa de destino se sustituye por una vacía y "
                       "se carga con los clientes, proveedores, artículos, almacenes, agentes, "
                       "zonas, familias y series de las empresas marcadas. Ningún usuario debe "
                       "estar trabajando en ella."));
    aviso->setWordWrap(true);
    v->addWidget(aviso);

    m_rejilla = new forms::Rejilla(QStringLiteral("tdbEmp"));
    // The column keys have to match the fields of both sources the grid is given: the LisErr rows
    // in ListaEmpresas and the empty memory source in ocultaLista.
    m_rejilla->setColumnas({{QStringLiteral("LisMar"), QStringLiteral("Consolidar"), {}, 80,
                             false, false, true},
                            {QStringLiteral("LisEmp"), QStringLiteral("Empresa"), {}, 90, false, true},
                            {QStringLiteral("LisNom"), QStringLiteral("Nombre"), {}, 260, false, true},
                            {QStringLiteral("LisPob"), QStringLiteral("Población"), {}, 160, false,
                             true}});
    m_rejilla->setVisible(false);
    v->addWidget(m_rejilla, 1);

    auto* prog = new QGridLayout;
    auto* l2 = forms::label(QStringLiteral("Label2"), QStringLiteral(" Empresa:"));
    l2->setVisible(false);
    prog->addWidget(l2, 0, 0);
    auto* emp = forms::label(QStringLiteral("lblEmp"));
    emp->setVisible(false);
    prog->addWidget(emp, 0, 1);
    auto* reg = forms::label(QStringLiteral("Registro"));
    reg->setVisible(false);
    prog->addWidget(reg, 0, 2);
    prog->setColumnStretch(2, 1);
    v->addLayout(prog);
    auto* barra = forms::progressBar(QStringLiteral("PrgBar"));
    barra->setVisible(false);
    v->addWidget(barra);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Aceptar")));
    auto* seguir = forms::commandButton(QStringLiteral("cmnSeguir"), QStringLiteral("&Consolidar"));
    // Stays disabled until ListaEmpresas has built a list, because Consolida works on that list
    // and on the destination stored with it.
    seguir->setEnabled(false);
    botones->addWidget(seguir);
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addLayout(botones);

    // Enter and "?" are both discarded, so neither reaches the box as text; the flag tells
    // destinoIntro whether to open the pick window.
    onKeyPress(QStringLiteral("EmpDes"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            destinoIntro(false);
        } else if (e.esCaracter('?')) {
            e.descartar();
            destinoIntro(true);
        }
    });
    // Keeps the operator in the box while it is empty or names the company in use. The two flags
    // are needed because the focus also leaves when the pick window opens and when Consolida
    // disables the box, and neither should bring up a message or pull the focus back.
    onLostFocus(QStringLiteral("EmpDes"), [this] {
        if (m_enCurso || m_consultando) return;
        const QString t = texto(QStringLiteral("EmpDes")).trimmed();
        const QString a = nombreControlActivo();
        // The way out stays open: without this test an empty box would take the focus back from
        // the exit button.
        if (a == QLatin1String("cmnSalir")) return;
        if (!t.isEmpty() && t.toUpper() == db::sesion().EmpresaActual.trimmed().toUpper()) {
            vb::MsgBox(QStringLiteral("No se puede consolidar sobre la empresa actualemte activa"),
                       vb::vbOKOnly);
            setTexto(QStringLiteral("EmpDes"), QString());
            setTexto(QStringLiteral("EmpNom"), QString());
            foco(QStringLiteral("EmpDes"));
        } else if (t.isEmpty()) {
            foco(QStringLiteral("EmpDes"));
        }
    });
    onClick(QStringLiteral("cmnOk"), [this] { ListaEmpresas(); });
    onGotFocus(QStringLiteral("cmnSeguir"), [this] {
        // The last tick typed in the grid is stored by now (ticks are written at once).
        shell::RefrescaRejillaFinal(m_rejilla);
        db::sesion().EnRejilla = false;
    });
    onClick(QStringLiteral("cmnSeguir"), [this] { Consolida(); });
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_enCurso) descargar();
    });
}

// Resolves the code and shows its name. After the pick window the focus returns to the box, so the
// choice can be seen and confirmed with Enter. After Enter it goes on to cmnOk even for an unknown
// code, since ListaEmpresas looks the code up again and refuses it there.
void fConso::destinoIntro(bool consulta) {
    QString t = texto(QStringLiteral("EmpDes")).trimmed();
    if (consulta) {
        m_consultando = true;
        t = ConsultaEmpresa(t);
        m_consultando = false;
    }
    t = t.trimmed();
    setTexto(QStringLiteral("EmpDes"), t);
    bool hay = false;
    const QString nombre = NombreDeEmpresa(t, &hay);
    setTexto(QStringLiteral("EmpNom"), hay ? nombre : QString());
    if (consulta) foco(QStringLiteral("EmpDes"));
    else if (!t.isEmpty()) foco(QStringLiteral("cmnOk"));
}

bool fConso::ListaEmpresas() {
    db::Sesion& s = db::sesion();
    // The box is read and checked again from scratch, because its text may have been changed since
    // the last Enter.
    const QString destino = texto(QStringLiteral("EmpDes")).trimmed().toUpper();
    bool hay = false;
    NombreDeEmpresa(destino, &hay);
    if (destino.isEmpty() || !hay) {
        vb::MsgBox(QStringLiteral("No existe empresa de destino"), vb::vbOKOnly);
        foco(QStringLiteral("EmpDes"));
        return false;
    }
    if (destino == s.EmpresaActual.trimmed().toUpper()) {
        vb::MsgBox(QStringLiteral("No se puede consolidar sobre la empresa actualemte activa"),
                   vb::vbOKOnly);
        foco(QStringLiteral("EmpDes"));
        return false;
    }
    // Fixed here for the run: later typing in the box does not change the company Consolida writes
    // to until a new list is built.
    m_destino = destino;
    try {
        ListaEmpresasConsolidacion(s.dbEmpresa, destino);
    } catch (const dao::DaoError& e) {
        vb::MsgBox(shell::TextoErroresDao(e), vb::vbCritical);
        return false;
    }
    // The rows are limited to this user and this kind of list, since LisErr holds rows told apart
    // by LisUsu and LisCif.
    m_rejilla->setFuente(forms::FuenteDao::tabla(
        s.dbEmpresa, QStringLiteral("LisErr"), QStringLiteral("LisUsu = ? AND LisCif = ?"),
        {s.UsuarioActual, QLatin1String(kListaConsolidacion)}, QStringLiteral("LisEmp")));
    m_rejilla->setVisible(true);
    habilita(QStringLiteral("cmnSeguir"), true);
    s.EnRejilla = true;
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setFocus();
    return true;
}

void fConso::ocultaLista() {
    // An empty source with the same columns takes the grid off LisErr, so it no longer reads from
    // the company that Consolida is about to leave.
    m_rejilla->setFuente(std::make_shared<forms::FuenteMemoria>(
        QStringList{"LisMar", "LisEmp", "LisNom", "LisPob"}));
    m_rejilla->setVisible(false);
    habilita(QStringLiteral("cmnSeguir"), false);
}

// Does the run over the ticked companies and then switches to the destination. With nothing ticked
// the run is skipped and ok stays true, so the switch still takes place. An error in the run
// leaves the company in use and the list as they are, for another try.
bool fConso::Consolida() {
    db::Sesion& s = db::sesion();
    if (m_enCurso || m_destino.isEmpty()) return false;
    QStringList marcadas;
    try {
        marcadas = EmpresasMarcadas(s.dbEmpresa);
    } catch (const dao::DaoError& e) {
        vb::MsgBox(shell::TextoErroresDao(e), vb::vbCritical);
        return false;
    }
    // Tested before any control is disabled, so the list stays usable and the operator can untick
    // some companies.
    if (marcadas.size() > kMaxEmpresasConsolidacion) {
        vb::MsgBox(QStringLiteral("No se pueden consolidar más de %1 empresas. Desmarque alguna.")
                       .arg(kMaxEmpresasConsolidacion),
                   vb::vbExclamation);
        return false;
    }
    // Has to be set before the controls are disabled: that may take the focus from EmpDes, and its
    // handler checks this flag.
    m_enCurso = true;
    for (const char* c : {"cmnOk", "cmnSeguir", "cmnSalir", "EmpDes"})
        habilita(QString::fromLatin1(c), false);
    auto* barra = control<QProgressBar>(QStringLiteral("PrgBar"));
    QString error;
    bool ok = true;
    if (!marcadas.isEmpty()) {
        muestra(QStringLiteral("Label2"), true);
        muestra(QStringLiteral("lblEmp"), true);
        muestra(QStringLiteral("Registro"), true);
        qint64 ultimo = 0;
        ProgresoConsolidacion p;
        p.empresa = [this](const QString& e) {
            setTexto(QStringLiteral("lblEmp"), e);
            // Lets the window repaint during the run while clicks and keys are held back, so no
            // second action can start from here.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        p.registro = [this, &ultimo](const QString& r) {
            // Shows calls 1, 501, 1001 and so on. The counter is not reset between companies, so
            // the steps of 500 run over the whole consolidation.
            if (++ultimo % 500 != 1) return;
            setTexto(QStringLiteral("Registro"), r);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        p.carga = [barra](qint64 n, qint64 total) {
            // Updates at the first row, every 500 after it and at the last: with a total of 1200
            // that is 1, 501, 1001 and 1200.
            if (!barra || (n % 500 != 1 && n != total)) return;
            if (!barra->isVisible()) barra->setVisible(true);
            // The maximum is at least 1 because a Qt progress bar with a range of 0 to 0 turns
            // into a busy indicator.
            barra->setRange(0, int(qMax<qint64>(total, 1)));
            barra->setValue(int(n));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        ok = ConsolidaEmpresas(m_destino, marcadas, p, &error);
        muestra(QStringLiteral("Label2"), false);
        muestra(QStringLiteral("lblEmp"), false);
        muestra(QStringLiteral("Registro"), false);
    }
    if (barra) barra->setVisible(false);
    m_enCurso = false;
    // cmnSeguir is left out on purpose: after a failure it is enabled again below for the same
    // list, and after a success ocultaLista keeps it disabled.
    for (const char* c : {"cmnOk", "cmnSalir", "EmpDes"}) habilita(QString::fromLatin1(c), true);
    if (!ok) {
        habilita(QStringLiteral("cmnSeguir"), true);
        vb::MsgBox(QStringLiteral("La consolidación no se ha realizado. ") + error, vb::vbCritical);
        return false;
    }
    // The destination in use: the list of the company left goes with it.
    try {
        // Must come before the change of company, while dbEmpresa is still the one the list was
        // written to. A failure here is ignored, as the consolidation itself is already done.
        BorraListaConsolidacion(s.dbEmpresa);
    } catch (const dao::DaoError&) {
    }
    ocultaLista();
    // The user's processes are removed before the switch; only then does the session take the new
    // code.
    db::BorraProcesosUsuario();
    // A local copy is handed over and read back, so m_destino keeps its value whatever the call
    // does with its argument.
    QString codigo = m_destino;
    db::CambiaDeEmpresa(codigo);
    s.EmpresaActual = codigo;
    s.ProcesoFin = QLatin1String(kProceso);
    s.ProcesoActual = QLatin1String(shell::kProcesoBorrar);
    shell::ControlProcesoRed();
    foco(QStringLiteral("cmnSalir"));
    return true;
}

void fConso::formKeyDown(forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape && !m_enCurso &&
        nombreControlActivo() == QLatin1String("EmpDes")) {
        e.descartar();
        descargar();
    }
}

// Refuses to close during a run. Otherwise it removes the user's pick list, if a database is open,
// and ends the process; ProgramaActivo is cleared last, after ControlProcesoRed has run with the
// session still filled.
void fConso::formUnload(bool& cancelar) {
    if (m_enCurso) {
        cancelar = true;
        return;
    }
    db::Sesion& s = db::sesion();
    try {
        if (s.dbEmpresa.isOpen()) BorraListaConsolidacion(s.dbEmpresa);
    } catch (const dao::DaoError&) {
    }
    s.EnRejilla = false;
    s.ProcesoFin = QLatin1String(kProceso);
    s.ProcesoActual = QLatin1String(shell::kProcesoBorrar);
    shell::ControlProcesoRed();
    s.ProgramaActivo.clear();
}

} // namespace tools
