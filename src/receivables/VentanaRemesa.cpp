/*
 * Shared part of the remittance windows: it builds the toolbar, the grid of collections, the
 * details frame and the file frame, and carries out their events. The current grid row sets
 * m_idCob, and the edits of due date and commission act on that collection and then reload the
 * grid. Choosing a bank keeps its row in edit on the session's bank recordset until liberaBanco
 * lets it go. generaReferencia fixes the reference, its time and the proposed file name; pulsaOK
 * needs them, builds them if absent, and hands the request to CreaRemesa.
 */
#include "receivables/VentanaRemesa.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Process.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Listados.h"
#include "reports/PeticionInforme.h"
#include "receivables/OperacionesCobro.h"
#include "platform/forms/Registro.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace receivables {

namespace {

// A session without a format of its own falls back to two decimals with thousands marks.
QString formatoImporte() {
    return db::sesion().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00")
                                                 : db::sesion().FormatoImporte;
}

QString importe(double v) {
    return vb::Format(v, formatoImporte());
}

// A labelled read-only box of the details frame.
void dato(QGridLayout* g, int fila, int col, const char* nombre, const char* titulo) {
    g->addWidget(new QLabel(QString::fromUtf8(titulo)), fila, col * 2);
    auto* c = forms::textBox(QString::fromLatin1(nombre), 14);
    forms::setSoloMostrar(c);
    g->addWidget(c, fila, col * 2 + 1);
}

} // namespace

QString TextoFechaCorta(const QDate& f) {
    return f.isValid() ? f.toString(QStringLiteral("dd/MM/yy")) : QString();
}

VentanaRemesa::VentanaRemesa(const QString& nombre) : forms::DialogBase(nombre) {}

// Safe after formUnload has already let the bank go, because liberaBanco does nothing without a
// hold.
VentanaRemesa::~VentanaRemesa() {
    liberaBanco();
}

// The click handler runs long after this method has returned and keeps only the three pointers, so
// callers must pass string literals or text that lives as long as the window.
QWidget* VentanaRemesa::construyeBarra(const char* listado, const char* opcionListado,
                                       const char* opcionPropia) {
    onClick(QStringLiteral("Toolbar1"), [this, listado, opcionListado, opcionPropia](forms::Evento& e) {
        db::Sesion& s = db::sesion();
        // The index counts the gaps as well as the buttons: gap 1, Calculadora 2, Listados 3, gap
        // 4, Ayuda 5, gap 6, Buscar 7, gap 8, Salir 9. A button or gap added below shifts every
        // case after it.
        switch (e.indice) {
        case 2: shell::Calculadora(); break;
        case 3:
            // The active program is switched before the listing opens and put back to this
            // window's own once the call returns.
            s.ProgramaActivo = QString::fromLatin1(opcionListado);
            forms::abreFormulario(QString::fromLatin1(listado), true);
            s.ProgramaActivo = QString::fromLatin1(opcionPropia);
            break;
        case 7: shell::ConsultaF6(this, controlActivo()); break;
        case 9: descargar(); break;
        default: break;
        }
    });
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    barra->agregaBoton(QStringLiteral("Listados"), QStringLiteral("Listados"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Ayuda"), QStringLiteral("Ayuda"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    return barra;
}

// conEstado selects the fuller set of columns: bank and series become visible, and state, type,
// scheme and remittance are added. Without it, bank and series are still loaded as hidden columns.
forms::Rejilla* VentanaRemesa::construyeRejilla(bool conEstado) {
    m_rejilla = new forms::Rejilla(QStringLiteral("TDBGrid1"));
    const QString fmt = formatoImporte();
    const QString fecha = QStringLiteral("dd/mm/yy");
    QList<forms::ColumnaRejilla> cols;
    // Every column made by this helper is locked against typing.
    const auto col = [&](const char* campo, const char* titulo, const QString& formato = {},
                         bool oculta = false) {
        forms::ColumnaRejilla c;
        c.campo = QString::fromLatin1(campo);
        c.titulo = QString::fromUtf8(titulo);
        c.formato = formato;
        c.bloqueada = true;
        c.oculta = oculta;
        cols << c;
    };
    // Hidden from the user but required: muestraDetalle reads the collection's id from this
    // column.
    col("IdCob", "IdCob", {}, true);
    col("CobCli", "Cliente");
    if (conEstado) {
        col("CobBan", "Banco");
        col("CobSer", "Serie");
        col("CobFac", "Factura");
        col("CobFec", "Fecha Fra.", fecha);
    } else {
        col("CobBan", "CobBan", {}, true);
        col("CobSer", "CobSer", {}, true);
        col("CobFac", "Factura");
        col("CobFec", "Fecha", fecha);
    }
    col("CobNet", "Neto Fra.", fmt);
    col("CobRec", "Recibo");
    col("CobVto", "Fecha Vto.", fecha);
    col("CobImp", "Importe", fmt);
    if (conEstado) {
        col("CobEst", "Estado");
        // Applies to the column added last, so it must stay directly after CobEst. The stored
        // letter is shown as a word: "C" appears as COBRADA.
        cols.last().valores = {{QStringLiteral("C"), QStringLiteral("COBRADA")},
                               {QStringLiteral("Z"), QStringLiteral("CONTABILIZADA")},
                               {QStringLiteral("I"), QStringLiteral("IMPAGADA")}};
    }
    col("CobCom", "Comisión", fmt);
    // The tick column is built by hand because the helper would lock it.
    forms::ColumnaRejilla marca;
    marca.campo = QStringLiteral("CobMar");
    marca.titulo = QStringLiteral("OK");
    marca.marca = true;
    cols << marca;
    if (conEstado) {
        col("CobTip", "Tipo");
        col("CobSEPA", "SEPA");
        col("CobRem", "Remesa");
    }
    m_rejilla->setColumnas(cols);
    m_rejilla->setDescartarPrimeraTecla(true);
    // The values arrive in the order of the source's fields, not of the grid's columns, so the
    // amount is looked up by name. Negative amounts are red and the rest, zero included, dark
    // blue; without a source or the field the row keeps its default style.
    m_rejilla->setEstiloFila([this](int, const QVariantList& v) {
        forms::EstiloCelda e;
        const int i = m_rejilla->fuente() ? m_rejilla->fuente()->campos().indexOf("CobImp") : -1;
        if (i >= 0 && i < v.size())
            e.texto = v[i].toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
        return e;
    });
    m_rejilla->setEnabled(false);
    onRowColChange(QStringLiteral("TDBGrid1"), [this] {
        // The details cost several queries per row, so moving through the grid reads them only
        // while their frame is visible. The frame is looked up when the event happens, which lets
        // the grid be built before it.
        if (control(QStringLiteral("Frame1"))->isVisible()) muestraDetalle();
    });
    return m_rejilla;
}

// The boxes made by dato only show the record. The new due date and the commission are the two
// that accept typing, and Enter in either of them saves it.
QGroupBox* VentanaRemesa::construyeDetalle() {
    auto* marco = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Información del Registro "));
    auto* g = new QGridLayout(marco);
    dato(g, 0, 0, "CobCli", "Cliente");
    g->addWidget(forms::label(QStringLiteral("NomCli1")), 0, 2, 1, 4);
    dato(g, 1, 0, "FacPag", "Forma de Pago");
    g->addWidget(forms::label(QStringLiteral("NomPag1")), 1, 2, 1, 4);
    dato(g, 2, 0, "CobFac", "Nº de Factura");
    dato(g, 2, 1, "CobFec", "Fecha Factura");
    dato(g, 2, 2, "CobNet", "Neto Factura");
    dato(g, 3, 0, "CobRec", "Nº de Recibo");
    dato(g, 3, 1, "CobVto", "Fecha Vto.");
    dato(g, 3, 2, "CobImp", "Importe Vto.");
    g->addWidget(new QLabel(QStringLiteral("Nueva Fecha Vencimiento")), 4, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Vencimiento")), 4, 1);
    g->addWidget(new QLabel(QStringLiteral("Comisión Bancaria")), 4, 2);
    g->addWidget(forms::textBox(QStringLiteral("Comision"), 14, QStringLiteral("I")), 4, 3);
    onGotFocus(QStringLiteral("Vencimiento"), [this] {
        // Starts from the stored due date, all selected, so that typing replaces it whole.
        setTexto(QStringLiteral("Vencimiento"), texto(QStringLiteral("CobVto")));
        control<QLineEdit>(QStringLiteral("Vencimiento"))->selectAll();
    });
    onKeyPress(QStringLiteral("Vencimiento"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        nuevoVencimiento();
    });
    onKeyPress(QStringLiteral("Comision"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            // The Enter is discarded before saving, so the box does not handle it as well. Other
            // keys pass through the amount filter.
            e.descartar();
            nuevaComision();
        } else {
            shell::SoloImportes(e);
        }
    });
    return marco;
}

// With conBanco the frame starts with a bank row and the rest moves down by one, which is why the
// rows are counted in fila instead of fixed.
QGroupBox* VentanaRemesa::construyeFichero(bool conBanco) {
    auto* marco = forms::frame(QStringLiteral("Frame2"), QStringLiteral("Grabación del Fichero "));
    auto* g = new QGridLayout(marco);
    int fila = 0;
    if (conBanco) {
        g->addWidget(new QLabel(QStringLiteral("Banco")), fila, 0);
        g->addWidget(forms::textBox(QStringLiteral("Banco1"), 6), fila, 1);
        g->addWidget(forms::label(QStringLiteral("NomBan1")), fila, 2, 1, 3);
        ++fila;
    }
    g->addWidget(forms::checkBox(QStringLiteral("Listar"),
                                 QStringLiteral("&Imprimir Listado de Comprobación")),
                 fila, 0, 1, 2);
    auto* tipo = new QWidget;
    auto* tl = new QHBoxLayout(tipo);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(forms::optionButton(QStringLiteral("Option1"),
                                      QStringLiteral("Remesa bancaria A LA &VISTA")));
    tl->addWidget(forms::optionButton(QStringLiteral("Option2"),
                                      QStringLiteral("Remesa bancaria &FINANCIADA")));
    g->addWidget(tipo, fila, 2, 1, 3);
    ++fila;
    g->addWidget(new QLabel(QStringLiteral("Fecha Confección")), fila, 0);
    g->addWidget(forms::dateBox(QStringLiteral("FechaCon")), fila, 1);
    g->addWidget(new QLabel(QStringLiteral("Fecha de Cargo")), fila, 2);
    g->addWidget(forms::dateBox(QStringLiteral("FechaCar")), fila, 3);
    ++fila;
    g->addWidget(new QLabel(QStringLiteral("Referencia Identificativa")), fila, 0);
    auto* ref = forms::textBox(QStringLiteral("RefIde"), 35);
    // Filled by generaReferencia and not by the user. An empty box is also the sign for pulsaOK
    // that a reference still has to be built.
    ref->setEnabled(false);
    g->addWidget(ref, fila, 1, 1, 4);
    ++fila;
    g->addWidget(new QLabel(QStringLiteral("Código de Remesa")), fila, 0);
    auto* codigo = forms::textBox(QStringLiteral("CobRemesa"), 30);
    forms::setSoloMostrar(codigo);
    g->addWidget(codigo, fila, 1, 1, 4);
    ++fila;
    g->addWidget(new QLabel(QStringLiteral("Nombre del Fichero")), fila, 0);
    g->addWidget(forms::textBox(QStringLiteral("NomFile")), fila, 1, 1, 4);
    g->addWidget(forms::pictureButton(QStringLiteral("cmnNomFile"), QStringLiteral("Buscar documento")),
                 fila, 5);
    ++fila;
    auto* botones = new QHBoxLayout;
    botones->addWidget(forms::commandButton(QStringLiteral("ListadoPrevio"), QStringLiteral("&Listado")));
    botones->addWidget(forms::commandButton(QStringLiteral("WEB"), QStringLiteral("&WEB")));
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("&Aceptar")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    g->addLayout(botones, fila, 0, 1, 6);
    g->setColumnStretch(4, 1);
    // This has to follow the addition of the button row above: the buttons are then children of
    // the frame, where findChildren can reach them.
    for (QWidget* w : marco->findChildren<QWidget*>()) {
        if (w->objectName() == QLatin1String("ListadoPrevio"))
            w->setToolTip(QStringLiteral("Listado Previo Antes de Grabar"));
        else if (w->objectName() == QLatin1String("WEB"))
            w->setToolTip(QStringLiteral("Acceso a la WEB del Banco"));
    }

    onKeyPress(QStringLiteral("FechaCon"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        // An invalid date does not move the focus on to the charge date.
        if (shell::ValidaFecha(texto(QStringLiteral("FechaCon"))).isValid())
            foco(QStringLiteral("FechaCar"));
    });
    onKeyPress(QStringLiteral("FechaCar"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        // Enter on the charge date is what normally builds the reference; pulsaOK does it when the
        // user skipped this step.
        if (generaReferencia())
            foco(QStringLiteral("NomFile"));
        else
            e.detener();  // a refused date keeps the focus
    });
    onClick(QStringLiteral("cmnNomFile"), [this] { eligeFichero(); });
    onClick(QStringLiteral("ListadoPrevio"), [this] { listadoPrevio(); });
    onClick(QStringLiteral("WEB"), [this] { abreWeb(); });
    onClick(QStringLiteral("cmnOK"), [this] { pulsaOK(); });
    onClick(QStringLiteral("cmnSalir"), [this] { alPulsarSalir(); });
    // Escape on the accept button leaves the window just as the exit button does.
    onKeyDown(QStringLiteral("cmnOK"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        alPulsarSalir();
    });
    return marco;
}

// The proposed name is kept in m_nombrePropuesto as well as in the box. Comparing the two later
// tells a name the user chose from one the window may still change.
void VentanaRemesa::formLoad() {
    db::Sesion& s = db::sesion();
    db::sesion().EnRejilla = false;
    const QString correo = s.CarpetaDatos + QStringLiteral("/Correo");
    // A name of its own for every remittance (the reference's date and time, set again when
    // the reference is built): a proposal never lands on the file of an earlier remittance.
    m_nombrePropuesto = NombreFicheroRemesa(correo, s.EmpresaActual, QDate::currentDate(),
                                            QTime::currentTime());
    setTexto(QStringLiteral("NomFile"), m_nombrePropuesto);
    // A remittance stamped by a workstation that stopped before its file took its name.
    CompletaRemesasPendientes(correo);
    // Both remittance dates start equal, so the test of the charge date against the creation date
    // passes until the user changes one of them.
    for (const char* f : {"FechaCon", "FechaCar", "Vencimiento"})
        control<forms::DateBox>(QString::fromLatin1(f))->setFecha(QDate::currentDate());
    setMarcado(QStringLiteral("Option1"), true);
    muestra(QStringLiteral("Frame2"), false);
}

void VentanaRemesa::formUnload(bool&) {
    liberaBanco();
}

// The id is cleared before reading, so a collection that has disappeared leaves 0 behind. Both
// edits refuse to work on 0 and cannot write to the row shown earlier.
bool VentanaRemesa::MovCobActual(qint64 idCob) {
    m_idCob = 0;
    if (!LeeCobro(idCob)) {
        vb::MsgBox(QString::fromUtf8(kCobroSuprimido), vb::vbOKOnly);
        return false;
    }
    m_idCob = idCob;
    return true;
}

// Fills the frame from the database and takes only the id from the grid. No current row, or a
// collection already deleted, leaves the boxes as they were.
void VentanaRemesa::muestraDetalle() {
    const int fila = m_rejilla->filaActual();
    if (fila < 0) return;
    if (!MovCobActual(m_rejilla->valor(fila, QStringLiteral("IdCob")).toLongLong())) return;
    const std::optional<Cobro> c = LeeCobro(m_idCob);
    setTexto(QStringLiteral("CobCli"), c->CobCli);
    setTexto(QStringLiteral("CobFac"), c->CobFac);
    setTexto(QStringLiteral("CobFec"), TextoFechaCorta(c->CobFec));
    setTexto(QStringLiteral("CobNet"), importe(c->CobNet));
    setTexto(QStringLiteral("CobRec"), c->CobRec);
    setTexto(QStringLiteral("CobVto"), TextoFechaCorta(c->CobVto));
    setTexto(QStringLiteral("CobImp"), importe(c->CobImp));
    setTexto(QStringLiteral("Comision"), importe(c->CobCom));
    // Emptied before the query: a collection whose invoice is not found would otherwise show the
    // payment form of the previous row.
    setTexto(QStringLiteral("FacPag"), QString());
    setTexto(QStringLiteral("NomPag1"), QString());
    QString nombre;
    dao::Recordset cli = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT CliNom FROM Clientes WHERE CliCod = ?"), {c->CobCli});
    if (!cli.eof()) nombre = cli["CliNom"].toString();
    setTexto(QStringLiteral("NomCli1"), nombre);
    // The invoice is found by type, series, customer and number together. The left join keeps it
    // when its payment form is missing from Pagos; the code is then shown with an empty name.
    dao::Recordset fac = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT FacPag, PagNom FROM Factu LEFT JOIN Pagos ON Factu.FacPag = "
                       "Pagos.PagCod WHERE FacTip = 'C' AND FacSer = ? AND FacCli = ? AND "
                       "FacNum = ?"),
        {c->CobSer, c->CobCli, c->CobFac});
    if (!fac.eof()) {
        setTexto(QStringLiteral("FacPag"), fac["FacPag"].toString());
        setTexto(QStringLiteral("NomPag1"), fac["PagNom"].toString());
    }
}

// The row is restored by position, not by id. If the reload leaves fewer rows than that position,
// the selection is not set again.
void VentanaRemesa::recargaRejilla() {
    if (!m_rejilla->fuente()) return;
    const int fila = m_rejilla->filaActual();
    m_rejilla->fuente()->recarga();
    m_rejilla->refresca();
    if (fila >= 0 && fila < m_rejilla->numeroFilas()) m_rejilla->setFilaActual(fila);
}

void VentanaRemesa::nuevoVencimiento() {
    const QDate f = shell::ValidaFecha(texto(QStringLiteral("Vencimiento")));
    // Either an unreadable date or no collection loaded stops here, before anything is written.
    if (!f.isValid() || m_idCob == 0) {
        foco(QStringLiteral("Vencimiento"));
        return;
    }
    const qint64 id = m_idCob;
    // The order matters: ActualizaReciboEfecto is given only the id, so the new due date must
    // already be in the row. Both steps run inside the same ejecuta call.
    engine::Contabilizacion::ejecuta([&] {
        engine::baseEmpresa().execute(QStringLiteral("UPDATE Cobros SET CobVto = ? WHERE IdCob = ?"),
                                      {f, id}, dao::FailOnError);
        ActualizaReciboEfecto(id);
    });
    // The box feeds the edit field whenever that gets the focus, so it must hold the new date.
    setTexto(QStringLiteral("CobVto"), TextoFechaCorta(f));
    recargaRejilla();
}

void VentanaRemesa::nuevaComision() {
    if (m_idCob == 0) return;
    const QString t = texto(QStringLiteral("Comision")).trimmed();
    bool ok = false;
    QString normal = t;
    // Dots are removed as thousands marks before the comma becomes the decimal point: "1.234,50"
    // gives "1234.50". In the opposite order the new point would be removed too, giving 123450.
    normal.remove(QLatin1Char('.'));
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    const double valor = normal.toDouble(&ok);
    // An empty or unreadable text changes nothing in the database.
    if (!ok) return;
    const std::optional<Cobro> c = LeeCobro(m_idCob);
    // A commission that has not changed, compared with a tiny tolerance because it is a double,
    // causes neither a write nor a reload. The same test stops when the collection no longer
    // exists.
    if (!c || std::abs(c->CobCom - valor) < 1e-9) return;
    const qint64 id = m_idCob;
    engine::Contabilizacion::ejecuta([&] {
        engine::baseEmpresa().execute(QStringLiteral("UPDATE Cobros SET CobCom = ? WHERE IdCob = ?"),
                                      {valor, id}, dao::FailOnError);
    });
    setTexto(QStringLiteral("Comision"), importe(valor));
    recargaRejilla();
}

// Validates the code typed, lets go of the bank held before and takes hold of the new one. The
// names and the web address on hand are those of the last bank accepted.
void VentanaRemesa::bancoIntro(int tecla) {
    QString codigo = texto(QStringLiteral("Banco1")).trimmed();
    QString nombre;
    bool encontrado = false;
    int t = tecla;
    reports::ValidaBanco(t, codigo, nombre, encontrado);
    // Must come before the search below: every bank is read through the same session recordset,
    // and moving it with an edit still open would disturb the held row. It also runs when the new
    // code is wrong, so the former bank does not stay held.
    liberaBanco();
    if (!encontrado) {
        setTexto(QStringLiteral("Banco1"), QString());
        setTexto(QStringLiteral("NomBan1"), QString());
        m_webBanco.clear();
        foco(QStringLiteral("Banco1"));
        return;
    }
    setTexto(QStringLiteral("Banco1"), codigo);
    setTexto(QStringLiteral("NomBan1"), nombre);
    dao::Recordset& rs = engine::tabla(db::sesion().rsBancos, "Bancos");
    // Goes round again only when the user answers Retry; every other path returns.
    for (;;) {
        try {
            // A bank that is no longer in the table ends the attempt with nothing held.
            if (!engine::buscaIgual(rs, "BanCodKey", {codigo})) return;
            m_webBanco = rs["BanWeb"].toString().trimmed();
            // The hold: the bank's row stays in edit while the window works with it.
            rs.setLockEdits(true);
            // The lock mode is set before this call because the row is taken when the edit begins,
            // not when it is saved.
            rs.edit();
            // Set only once edit() has succeeded, so liberaBanco never cancels an edit this window
            // did not open.
            m_bancoRetenido = true;
            return;
        } catch (const dao::DaoError& e) {
            rs.setLockEdits(false);
            // Another user has the bank: the window says so and empties the box for a different
            // code, without offering a retry.
            if (e.number() == dao::err::RowLocked) {
                vb::MsgBox(QString::fromUtf8(engine::kMensajeBloqueo), vb::vbOKOnly);
                foco(QStringLiteral("Banco1"));
                setTexto(QStringLiteral("Banco1"), QString());
                setTexto(QStringLiteral("NomBan1"), QString());
                return;
            }
            const int r = vb::MsgBox(QStringLiteral("Número de error: ") + QString::number(e.number()) +
                                         QLatin1Char('\r') + e.description(),
                                     vb::vbRetryCancel | vb::vbCritical);
            if (r != vb::vbRetry) {
                foco(QStringLiteral("Banco1"));
                return;
            }
        }
    }
}

// Can be called at any moment and any number of times; bank change, web access, unload and
// destructor all come through here.
void VentanaRemesa::liberaBanco() {
    if (!m_bancoRetenido) return;
    // Cleared before touching the recordset, so a failure below is not repeated by the next call.
    m_bancoRetenido = false;
    try {
        dao::Recordset& rs = db::sesion().rsBancos;
        if (rs.isOpen()) {
            // The edit served only as a hold and is cancelled, so nothing is written to the bank's
            // row. Errors are swallowed because this also runs from the destructor, where an
            // exception would end the program.
            if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
            rs.setLockEdits(false);
        }
    } catch (const dao::DaoError&) {
    }
}

// Returns false with the focus on the date to correct, and in that case the reference, its time
// and the file name stay as they were. Financed remittances skip the comparison of dates, since
// each of their collections is charged on its own due date.
bool VentanaRemesa::generaReferencia() {
    const QDate cargo = shell::ValidaFecha(texto(QStringLiteral("FechaCar")));
    if (!cargo.isValid()) {
        foco(QStringLiteral("FechaCar"));
        return false;
    }
    const QDate confeccion = shell::ValidaFecha(texto(QStringLiteral("FechaCon")));
    if (!confeccion.isValid()) {
        foco(QStringLiteral("FechaCon"));
        return false;
    }
    // A bank refuses a charge asked for before the file was made.
    if (!marcado(QStringLiteral("Option2")) && cargo < confeccion) {
        vb::MsgBox(QString::fromUtf8(kCargoAnterior), vb::vbExclamation);
        foco(QStringLiteral("FechaCar"));
        return false;
    }
    // The clock is read once and kept: the reference, the proposed file name and the time that
    // pulsaOK puts in the request all have to agree.
    m_horaReferencia = QTime::currentTime();
    const QString ref = GeneraReferenciaRemesa(EmpresaDeRemesa().EmpCIF, confeccion, m_horaReferencia);
    setTexto(QStringLiteral("CobRemesa"), ref);
    // The message identifier is derived from the reference just built and depends on the choice
    // between sight and financed.
    setTexto(QStringLiteral("RefIde"), IdentificadorMensaje(ref, marcado(QStringLiteral("Option2"))));
    // The proposed name follows the reference; a name the user chose stays.
    const QString fichero = texto(QStringLiteral("NomFile")).trimmed();
    if (fichero.isEmpty() || fichero == m_nombrePropuesto) {
        m_nombrePropuesto = NombreFicheroRemesa(db::sesion().CarpetaDatos + QStringLiteral("/Correo"),
                                                db::sesion().EmpresaActual, confeccion,
                                                m_horaReferencia);
        setTexto(QStringLiteral("NomFile"), m_nombrePropuesto);
    }
    return true;
}

void VentanaRemesa::listadoPrevio() {
    // The tick is tested here, so pulsaOK can call this without asking first.
    if (!marcado(QStringLiteral("Listar"))) return;
    // Static because InformeActual keeps pointing to it after this method returns. It is reset on
    // each call so that no parameter of an earlier listing remains.
    static reports::PeticionInforme p;
    p = {};
    const db::Sesion& s = db::sesion();
    const QString fichero = texto(QStringLiteral("NomFile"));
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/reports/Banca.rpt");
    p.ArchivoDatos = s.RutaBaseEmpresa;
    p.TituloVentana = s.NombreEmpresa + QStringLiteral("      Archivo: ") + fichero;
    p.FormulaSeleccion = formulaListado();
    if (!s.NombreEmpresa.isEmpty()) p.Parametros[1] = s.NombreEmpresa;
    if (!fichero.isEmpty()) p.Parametros[2] = fichero;
    const QString cargo = texto(QStringLiteral("FechaCar"));
    if (!cargo.trimmed().isEmpty()) p.Parametros[11] = cargo;
    reports::InformeActual = &p;
    // The window takes no input while the report is on show.
    setEnabled(false);
    reports::CRXI::muestra(true);
    setEnabled(true);
}

void VentanaRemesa::abreWeb() {
    if (m_webBanco.isEmpty()) {
        vb::MsgBox(QStringLiteral("No tiene definida la página WEB del banco.!!!"), vb::vbInformation);
        return;
    }
    // Only a web address is handed to the desktop: a stored path to a program is never run.
    QUrl url;
    if (!m_webBanco.contains(QLatin1Char(':')))
        url = QUrl(QStringLiteral("http://") + m_webBanco, QUrl::StrictMode);
    else
        url = QUrl(m_webBanco, QUrl::StrictMode);
    const QString esquema = url.scheme().toLower();
    // All three tests are needed: a text can parse as a URL and still have no host, or name a
    // scheme that opens something other than a web page.
    if (!url.isValid() || url.host().isEmpty() ||
        (esquema != QLatin1String("http") && esquema != QLatin1String("https"))) {
        vb::MsgBox(QStringLiteral("La página WEB del banco no es una dirección de Internet (http o "
                                  "https): no se abre."),
                   vb::vbExclamation);
        return;
    }
    os::abreUrl(url);
    // The bank is let go only after the address has been opened; a refused address returns earlier
    // and keeps the hold.
    liberaBanco();
    trasWeb();
}

void VentanaRemesa::eligeFichero() {
    const db::Sesion& s = db::sesion();
    const QString carpeta = s.CarpetaDatos + QStringLiteral("/Correo/") + s.EmpresaActual.trimmed();
    // Only the file name is taken from the box. The dialog starts in the company's own mail folder
    // even when the box holds a path elsewhere.
    const QString inicial = carpeta + QLatin1Char('/') +
                            QFileInfo(texto(QStringLiteral("NomFile"))).fileName();
    // The dialog does not ask about overwriting because pulsaOK asks later, and only when the file
    // holds a remittance still in force. Cancelling returns an empty name and leaves the box
    // alone.
    const QString elegido = QFileDialog::getSaveFileName(
        this, QStringLiteral("Archivos de Banca Electrónica"), inicial,
        QStringLiteral("Archivos de Banca Electrónica (*.*)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
    if (!elegido.isEmpty()) setTexto(QStringLiteral("NomFile"), elegido);
}

// Completes the reference if needed, prints the check listing when ticked, and calls CreaRemesa
// once or, after the user's consent to replace a file, twice. Nothing after the reports of
// discards and errors runs unless the remittance was sent.
void VentanaRemesa::pulsaOK() {
    if (texto(QStringLiteral("RefIde")).trimmed().isEmpty() && !generaReferencia()) return;
    listadoPrevio();
    PeticionRemesa p = peticion();
    p.financiada = marcado(QStringLiteral("Option2"));
    p.fechaCon = shell::LeeFecha(texto(QStringLiteral("FechaCon")));
    p.fechaCar = shell::LeeFecha(texto(QStringLiteral("FechaCar")));
    // The time of the reference and not the present one, so that the file's creation time matches
    // the reference.
    p.hora = m_horaReferencia;
    p.fichero = texto(QStringLiteral("NomFile")).trimmed();
    // Tells CreaRemesa whether the name is the window's own proposal or the user's choice.
    p.nombrePropuesto = p.fichero == m_nombrePropuesto;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The first call goes without permission to replace a remittance in force; if one is found,
    // its reference comes back in remesaEnFichero.
    m_ultima = CreaRemesa(p);
    QApplication::restoreOverrideCursor();
    if (!m_ultima.remesaEnFichero.isEmpty()) {
        // The file holds a remittance still in force: it goes only on the user's explicit yes.
        const int r = vb::MsgBox(QStringLiteral("El fichero ") + m_ultima.fichero +
                                     QStringLiteral(" contiene la remesa ") +
                                     m_ultima.remesaEnFichero +
                                     QStringLiteral(", que no está anulada. Si lo reemplaza, sus "
                                                    "efectos no se cobrarán. ¿Desea "
                                                    "reemplazarlo?"),
                                 vb::vbYesNo | vb::vbQuestion | vb::vbDefaultButton2);
        // The default button is No, so a careless Enter keeps the file and returns to its name.
        if (r != vb::vbYes) {
            foco(QStringLiteral("NomFile"));
            return;
        }
        // The second attempt repeats the same request, reference and time included, with only this
        // permission added.
        p.reemplazaRemesaViva = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_ultima = CreaRemesa(p);
        QApplication::restoreOverrideCursor();
    }
    // The collections left out are reported in every case, whether or not the remittance went
    // ahead.
    for (const QString& d : m_ultima.descartes) vb::MsgBox(d, vb::vbCritical);
    // An error alone does not stop the method. What decides is enviada, so a remittance that was
    // sent with an error shows the message and still finishes.
    if (!m_ultima.error.isEmpty()) vb::MsgBox(m_ultima.error, vb::vbCritical);
    if (!m_ultima.enviada) {
        // The message about having no collections appears only when there is no more precise
        // error. The reference stays in its box, so the next attempt uses it again.
        if (m_ultima.error.isEmpty()) vb::MsgBox(QString::fromUtf8(kSinEfectos), vb::vbCritical);
        return;
    }
    if (p.nombrePropuesto) {
        // The result carries the name finally used. Taking it as the new proposal keeps box and
        // proposal equal, so the next reference can replace it.
        m_nombrePropuesto = m_ultima.fichero;
        setTexto(QStringLiteral("NomFile"), m_nombrePropuesto);
    }
    // The next remittance takes a reference of its own.
    setTexto(QStringLiteral("RefIde"), QString());
    setTexto(QStringLiteral("CobRemesa"), QString());
    vb::MsgBox(QString::fromUtf8(kProcesoFinalizado), vb::vbInformation);
    finRemesa();
}

} // namespace receivables
