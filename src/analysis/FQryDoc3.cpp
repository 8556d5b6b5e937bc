/*
 * Lists the quotes, orders, delivery notes, invoices and collections of one customer, or of all
 * when none was handed in, and gets the chosen row ready to print, mail or save as PDF. sentencia
 * gives the query of each tab, filtered by m_cliente, which alCargar takes from the session.
 * MovActual then checks that the chosen row still exists and fills the session, the user's print
 * rows in CabAux or the receipt key. seleccion and nombrePDF rely on what it left, so it has to
 * run before them. The collections tab can also change the due date of a pending collection.
 */
#include "analysis/FQryDoc3.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cstdio>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/FacturaPDF.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Clock.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "reports/Impresora.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"

namespace analysis {

namespace {

constexpr const char* kSuprimido = "Movimiento suprimido por otro usuario";

// Builds a column that cannot be edited. The title is decoded as UTF-8 for its accents, and
// valores pairs a stored code with its text, such as A with ALBARAN.
forms::ColumnaRejilla col(const char* campo, const char* titulo, const QString& formato = {}, int ancho = 0,
                          QHash<QString, QString> valores = {}) {
    forms::ColumnaRejilla c;
    c.campo = QString::fromLatin1(campo);
    c.titulo = QString::fromUtf8(titulo);
    c.formato = formato;
    c.ancho = ancho;
    c.bloqueada = true;
    c.valores = std::move(valores);
    return c;
}

// The number p follows the tab order of definicionConsulta. Quotes and orders share one list, and
// the default branch serves the collections.
QList<forms::ColumnaRejilla> columnas(int p) {
    const QString fecha = QStringLiteral("dd/mm/yy");
    // An amount format missing from the session falls back to two decimals with thousands
    // separators.
    const QString importe = db::sesion().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00")
                                                                   : db::sesion().FormatoImporte;
    switch (p) {
    case 0:
    case 1:
        return {col("IdCab", "IdCab", {}, 50), col("CabSer", "Serie", {}, 40), col("CabPer", "Cliente", {}, 80),
                col("CabNum", "Pedido", {}, 60), col("CabFec", "Fecha", fecha, 70),
                col("CabPre", "Fecha Prevista", fecha, 90), col("CabTot", "Importe", importe, 90)};
    case 2:
        return {col("IdCab", "IdCab", {}, 50), col("CabSer", "Serie", {}, 40), col("CabPer", "Cliente", {}, 80),
                col("CabNum", "Albarán", {}, 60), col("CabFec", "Fecha", fecha, 70),
                col("CabEst", "Estado", {}, 110,
                    {{"A", "ALBARAN"}, {"F", "FACTURA"}, {"Z", "ACTUALIZADO"}, {"C", "CONTABILIZADO"}}),
                col("CabFac", "Factura", {}, 60), col("CabTot", "Importe", importe, 90)};
    case 3:
        return {col("IdFac", "IdFac", {}, 50), col("FacSer", "Serie", {}, 40), col("FacCli", "Cliente", {}, 80),
                col("FacNum", "Factura", {}, 60), col("FacFec", "Fecha", fecha, 70),
                col("FacEst", "Estado", {}, 110, {{"C", "CONTABILIZADA"}, {"Z", "ACTUALIZADA"}}),
                col("FacCob", "Cobrada", {}, 100, {{"I", "IMPAGADA"}, {"C", "COBRADA"}, {"Z", "CONTABILIZADA"}}),
                col("FacNetP", "Importe", importe, 90), col("FacEMail", "E-MAIL", {}, 150),
                col("FacDocum", "Gestión Documental", {}, 160), col("FacEnv", "Enviada", {}, 60),
                col("FacEnvFec", "Enviada", {}, 110), col("FacMar", "OK", {}, 30), col("FacISP", "ISP", {}, 35)};
    default:
        return {col("IdCob", "IdCob", {}, 50), col("CobSer", "Serie", {}, 40), col("CobCli", "Cliente", {}, 80),
                col("CobFac", "Factura", {}, 60), col("CobFec", "Fecha", fecha, 70),
                col("CobEst", "Estado", {}, 110, {{"I", "IMPAGADO"}, {"C", "COBRADO"}, {"Z", "CONTABILIZADO"}}),
                col("CobVto", "Vto.", fecha, 70), col("CobImp", "Importe", importe, 90)};
    }
}

// Today as the eight characters the date box is given: a seven-character "5/03/24" gets a leading
// zero and becomes "05/03/24".
QString hoyTexto() { return vb::fechaCorta(os::hoy()).left(8).trimmed().rightJustified(8, u'0'); }

// A date column may arrive with a time, of which only the day is kept. A null gives an invalid
// date, which the caller has to test.
QDate comoFecha(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

}  // namespace

namespace {

// Describes the window to the base class: its sizes, its customer link and its five tabs, with the
// grid, report pattern, key field and editor of each.
reports::DefinicionConsulta definicionConsulta() {
    reports::DefinicionConsulta d;
    d.nombre = QStringLiteral("FQryDoc3");
    d.titulo = QStringLiteral("Consulta de Documentos de Clientes");
    d.modo1 = {7300, 15200, 1500, 300};
    d.modo2 = {8900, 16800, 2200, 800};
    d.programa = QStringLiteral("PCLIEN");
    d.ficha = QStringLiteral("FClien");
    d.campoCorreo = QStringLiteral("CliEMail");
    d.pestanaInicial = FQryDoc3::Albaranes;
    d.editoresSegunRegistro = true;
    struct P { const char* titulo; const char* rejilla; const char* patron; const char* id; const char* importe;
               const char* editor; const char* ayuda; const char* ventana; const char* programa; const char* proceso; };
    // The order of these rows must stay that of the tab constants: the position chooses the
    // columns, the query in sentencia and, for the first three, the letter in kClases. The *.FAC
    // pattern of the invoices is only the starting one, as MovActual lists *.ISP for
    // reverse-charge invoices.
    const P ps[] = {
        {"&Presupuestos", "TDBGrid1", "*.PRE", "IdCab", "CabTot", "Presupuesto", "Gestión de Presupuestos", "FPresu",
         "PPRESU", "Presupuestos"},
        {"Pe&Didos", "TDBGrid2", "*.PCL", "IdCab", "CabTot", "Pedido", "Gestión de Pedidos", "FPedCli", "PPEDCLI",
         "Pedidos"},
        {"&Albaranes", "TDBGrid3", "*.ALB", "IdCab", "CabTot", "Albaran", "Gestión de Albaranes", "FAlba", "PCABECE",
         "Albaranes"},
        {"Histórico &Facturas", "TDBGrid4", "*.FAC", "IdFac", "FacNet", "", "", "", "", ""},
        {"&Cobros", "TDBGrid5", "*.REC", "IdCob", "CobImp", "", "", "", "", ""},
    };
    for (int i = 0; i < 5; ++i) {
        reports::PestanaConsulta p;
        p.titulo = QString::fromUtf8(ps[i].titulo);
        p.rejilla = QString::fromLatin1(ps[i].rejilla);
        p.patron = QString::fromLatin1(ps[i].patron);
        p.columnas = columnas(i);
        p.campoId = QString::fromLatin1(ps[i].id);
        p.campoImporte = QString::fromLatin1(ps[i].importe);
        p.editor = QString::fromLatin1(ps[i].editor);
        p.ayudaEditor = QString::fromUtf8(ps[i].ayuda);
        p.ventanaEditor = QString::fromLatin1(ps[i].ventana);
        p.programaEditor = QString::fromLatin1(ps[i].programa);
        p.procesoEditor = QString::fromLatin1(ps[i].proceso);
        // The valued delivery note.
        if (i == FQryDoc3::Albaranes) p.formulas[QStringLiteral("AValorado")] = QStringLiteral("'S'");
        d.pestanas << p;
    }
    return d;
}

// The CabDef letter of the quotes, orders and delivery notes, by tab number. It has three entries,
// so the code that indexes it first checks that the tab is not beyond Albaranes.
const char* const kClases[] = {"N", "P", "A"};

}  // namespace

// Adds the due date button and its box to the collections tab and a hint to the invoices tab, then
// wires their events. The box is built visible and alCargar hides it.
FQryDoc3::FQryDoc3() : ConsultaDocumentos(definicionConsulta()) {
    auto* fila = new QHBoxLayout;
    auto* cal = forms::commandButton(QStringLiteral("Calendario"), QStringLiteral("Vencimiento"));
    cal->setToolTip(QStringLiteral("Modificar Fecha de Vencimiento"));
    fila->addWidget(cal);
    auto* f1 = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Nueva Fecha Vto"));
    auto* fh = new QHBoxLayout(f1);
    fh->addWidget(forms::dateBox(QStringLiteral("Vencimiento")));
    fila->addWidget(f1);
    fila->addStretch(1);
    pagina(Cobros)->addLayout(fila);
    pagina(Facturas)->addWidget(
        forms::label(QStringLiteral("Label7"), QStringLiteral("Botón derecho del ratón para visualizar factura.")));

    onMouseDown(rejilla(Facturas)->objectName(), [this](forms::Evento& e) {
        if (e.boton == Qt::RightButton) menuFactura(rejilla(Facturas)->filaBajoPuntero());
    });
    // The row under the double click is chosen first, so that idElegido speaks of it; the box
    // opens only from the due date column and only if the choice was accepted.
    onDblClick(rejilla(Cobros)->objectName(), [this](forms::Evento& e) {
        eligeActual();
        if (idElegido() != 0 && e.columna == rejilla(Cobros)->indiceColumna(QStringLiteral("CobVto")))
            abreVencimiento(true);
    });
    // The button works on the collection already chosen and leaves the grid enabled, so going back
    // to the grid closes the box.
    onClick(QStringLiteral("Calendario"), [this] { abreVencimiento(false); });
    // Back on the grid the box goes away unchanged.
    onGotFocus(rejilla(Cobros)->objectName(), [this] {
        if (control(QStringLiteral("Frame1"))->isVisible()) cierraVencimiento();
    });
    onGotFocus(QStringLiteral("Vencimiento"), [this] { control<QLineEdit>(QStringLiteral("Vencimiento"))->selectAll(); });
    // Escape and Enter are both consumed here, so neither goes on to act on the window behind.
    // Escape closes the box without writing and returns to the button; Enter saves.
    onKeyDown(QStringLiteral("Vencimiento"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            e.detener();
            cierraVencimiento();
            foco(QStringLiteral("Calendario"));
        } else if (e.esEnter()) {
            e.descartar();
            e.detener();
            grabaVencimiento();
        }
    });
}

// True means the key has been dealt with here. Other tabs, and Escape on any tab, answer false and
// are left to the usual handling.
bool FQryDoc3::teclaRejilla(int p, forms::Evento& e) {
    if (p != Cobros || e.tecla == Qt::Key_Escape) return false;
    if (e.esEnter()) {
        e.descartar();
        e.detener();
        eligeActual();
        // Enter on the due date of a collection opens its box.
        if (idElegido() != 0 && rejilla(p)->columnaActual() == rejilla(p)->indiceColumna(QStringLiteral("CobVto")))
            abreVencimiento(true);
        // Enter counts as handled even when the box did not open, for instance on another column.
        return true;
    }
    // The collections grid keeps its keys.
    e.detener();
    return true;
}

// Builds the WHERE text from the session and fills valores in the same order as its question
// marks. Empty parts are skipped: type C and class P with no series or customer give CabTip = ?
// AND CabDef = ? plus the reverse-charge condition. That condition tests for null separately
// because in SQL a null compared with <> is not true, and such headers would drop out.
QString FQryDoc3::RellenaBusqueda(QVariantList& valores) {
    const db::Sesion& s = db::sesion();
    QStringList condiciones;
    valores.clear();
    const std::pair<const char*, QString> partes[] = {{"CabTip", s.TipoDocumento},
                                                      {"CabDef", s.ClaseDocumento},
                                                      {"CabSer", s.SerieDocumento},
                                                      {"CabPer", s.PersonaDocumento}};
    for (const auto& [campo, valor] : partes) {
        if (valor.isEmpty()) continue;
        condiciones << QString::fromLatin1(campo) + QStringLiteral(" = ?");
        valores << valor;
    }
    // Reverse-charge documents never; a header without the mark is an ordinary one.
    condiciones << QStringLiteral("(CabISP IS NULL OR CabISP <> 'ISP')");
    return condiciones.join(QStringLiteral(" AND "));
}

// Returns the query of tab p and its bound values. An empty m_cliente adds no customer condition,
// so the tab then lists all customers.
QString FQryDoc3::sentencia(int p, QVariantList& valores) const {
    db::Sesion& s = db::sesion();
    if (p <= Albaranes) {
        // The filter of the opening: the customer handed in, whatever the globals hold now.
        const QString persona = s.PersonaDocumento, tipo = s.TipoDocumento, serie = s.SerieDocumento;
        // RellenaBusqueda reads its filter from the session, so the filter is lent to the session
        // for the call and the customer, type and series are put back after it. ClaseDocumento
        // keeps the letter of the tab.
        s.PersonaDocumento = m_cliente;
        s.TipoDocumento = QStringLiteral("C");
        s.SerieDocumento.clear();
        s.ClaseDocumento = QString::fromLatin1(kClases[p]);
        const QString sql = QStringLiteral("SELECT * FROM Cabece WHERE ") + RellenaBusqueda(valores);
        s.PersonaDocumento = persona;
        s.TipoDocumento = tipo;
        s.SerieDocumento = serie;
        return sql;
    }
    valores.clear();
    // Reverse-charge invoices stay in this list, unlike such headers in the first three tabs;
    // MovActual tells them apart by FacISP.
    if (p == Facturas) {
        QString sql = QStringLiteral("SELECT * FROM Factu WHERE FacTip = 'C'");
        if (!m_cliente.isEmpty()) {
            sql += QStringLiteral(" AND FacCli = ?");
            valores << m_cliente;
        }
        return sql;
    }
    QString sql = QStringLiteral("SELECT * FROM Cobros");
    if (!m_cliente.isEmpty()) {
        sql += QStringLiteral(" WHERE CobCli = ?");
        valores << m_cliente;
    }
    return sql;
}

// Gives the database field to sort by for a column. The Id columns and the FacMar mark return an
// empty name instead of a field.
QString FQryDoc3::campoOrden(int, const QString& campo) const {
    if (campo.startsWith(QLatin1String("Id")) || campo == QLatin1String("FacMar")) return {};
    // The invoice amount column shows FacNetP and sorts by FacNet.
    if (campo == QLatin1String("FacNetP")) return QStringLiteral("FacNet");
    return campo;
}

void FQryDoc3::alCargar() {
    // Kept from the opening, so later changes of PersonaDocumento in the session do not alter
    // which customer the tabs list.
    m_cliente = db::sesion().PersonaDocumento;
    muestra(QStringLiteral("Frame1"), false);
    const QString docs = engine::CarpetaDocumentos();
    // Creates the documents folder with any missing parents; nothing happens if it is already
    // there.
    if (!docs.isEmpty()) QDir().mkpath(docs);
    control<forms::DateBox>(QStringLiteral("Vencimiento"))->setTexto(hoyTexto());
}

void FQryDoc3::alCambiarPestana() {
    muestra(QStringLiteral("Label7"), pestana() == Facturas);
    muestra(QStringLiteral("Frame1"), false);
}

// Prepares the row with this id for the actions of the current tab. The id is passed by reference
// and set to 0 when the row has gone or cannot be prepared; the last two lines then store that 0
// and switch the actions off.
void FQryDoc3::MovActual(qint64& id) {
    db::Sesion& s = db::sesion();
    // Cleared first, together with the receipt key below, so that a refused row leaves nothing of
    // the one chosen before.
    s.SeriePasada.clear();
    s.ClientePasado.clear();
    s.NumeroPasado.clear();
    const int p = pestana();
    dao::Database& base = engine::baseEmpresa();
    m_cobRec.clear();
    m_cobSer.clear();
    if (p <= Albaranes) {
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT CabSer, CabPer, CabNum, CabFec FROM Cabece WHERE IdCab = ?"), {id},
            dao::RecordsetType::Snapshot);
        if (rs.eof()) {
            vb::MsgBox(QString::fromUtf8(kSuprimido));
            id = 0;
        } else {
            // The session is filled before the context is taken and the document prepared. A
            // refusal by PreparaDocumento counts like a missing row.
            s.TipoDocumento = QStringLiteral("C");
            s.SerieDocumento = rs["CabSer"].toString();
            s.ClaseDocumento = QString::fromLatin1(kClases[p]);
            s.SeriePasada = rs["CabSer"].toString();
            s.ClientePasado = rs["CabPer"].toString();
            s.NumeroPasado = rs["CabNum"].toString();
            engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
            if (!engine::PreparaDocumento(ctx, s.ClientePasado, s.NumeroPasado, comoFecha(rs["CabFec"].value())))
                id = 0;
        }
    } else if (p == Facturas) {
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT FacCli, FacSer, FacNum, FacISP FROM Factu WHERE IdFac = ?"), {id},
            dao::RecordsetType::Snapshot);
        if (rs.eof()) {
            vb::MsgBox(QString::fromUtf8(kSuprimido));
            id = 0;
        } else {
            // The mark is compared without blanks or case, so "isp " also selects the
            // reverse-charge models.
            const bool isp = rs["FacISP"].toString().trimmed().compare(QLatin1String("ISP"), Qt::CaseInsensitive) == 0;
            listaModelos(isp ? QStringLiteral("*.ISP") : QStringLiteral("*.FAC"));
            s.TipoDocumento = QStringLiteral("C");
            s.ClaseDocumento = QStringLiteral("A");
            s.SerieDocumento = rs["FacSer"].toString();
            const QString cliente = rs["FacCli"].toString(), serie = rs["FacSer"].toString();
            QString numero = rs["FacNum"].toString();
            engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
            ctx.facturaISP = isp;
            bool listo = false;
            try {
                // The totals are calculated only if the invoice could be prepared. A rejection
                // raised by either step is shown and then handled like a plain failure.
                listo = engine::PreparaFacturaRegistrada(ctx, cliente, serie, numero) &&
                        engine::Contabilizacion::ejecuta([&] { engine::CalculaTotalesFactura(ctx, numero); });
            } catch (const engine::Rechazo& r) {
                vb::MsgBox(r.texto(), vb::vbExclamation);
                listo = false;
            }
            // Set again after the engine calls, so that the session ends with this invoice's
            // series whatever those calls left there.
            s.SerieDocumento = serie;
            if (listo) {
                // Even when both steps succeed, the user must have a row in CabAux, because
                // seleccion prints from that table and nombrePDF takes the file name from it.
                dao::Recordset aux = base.openRecordset(QStringLiteral("SELECT IdAux FROM CabAux WHERE AuxUsu = ?"),
                                                        {s.UsuarioActual}, dao::RecordsetType::Snapshot);
                listo = !aux.eof();
            }
            // Without a print row there is nothing to print, mail or mark.
            if (!listo) {
                vb::MsgBox(QStringLiteral("No se ha podido preparar la impresión de la factura %1/%2.")
                               .arg(serie, numero.trimmed()),
                           vb::vbExclamation);
                id = 0;
            }
        }
    } else {
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT CobSer, CobCli, CobRec FROM Cobros WHERE IdCob = ?"), {id},
            dao::RecordsetType::Snapshot);
        if (rs.eof()) {
            vb::MsgBox(QString::fromUtf8(kSuprimido));
            id = 0;
        } else {
            m_cobSer = rs["CobSer"].toString();
            m_cobRec = rs["CobRec"].toString();
            // A collection without a receipt number skips this check. One that names a receipt
            // needs it to exist under the same series, customer and number.
            if (!m_cobRec.trimmed().isEmpty()) {
                dao::Recordset rec = base.openRecordset(
                    QStringLiteral("SELECT IdRec FROM Recibos WHERE RecSer = ? AND RecCli = ? AND RecRec = ?"),
                    {m_cobSer, rs["CobCli"].toString(), m_cobRec}, dao::RecordsetType::Snapshot);
                if (rec.eof()) {
                    vb::MsgBox(QStringLiteral("Movimiento de recibo suprimido por otro usuario"));
                    id = 0;
                }
            }
        }
    }
    setIdElegido(id);
    habilitaAcciones(id != 0);
}

// The record selection given to the report. Each range begins and ends at the same value, so it
// takes just that one: for user ANA, the CabAux rows from ANA to ANA. Collections use the receipt
// key that MovActual stored.
QString FQryDoc3::seleccion() const {
    if (pestana() == Cobros)
        return QStringLiteral("{Recibos.RecRec} in ") + report::formulaLiteral(m_cobRec) + QStringLiteral(" to ") +
               report::formulaLiteral(m_cobRec) + QStringLiteral(" AND {Recibos.RecSer} in ") +
               report::formulaLiteral(m_cobSer) + QStringLiteral(" to ") + report::formulaLiteral(m_cobSer);
    const QString u = report::formulaLiteral(db::sesion().UsuarioActual);
    return QStringLiteral("{CabAux.AuxUsu} in ") + u + QStringLiteral(" to ") + u;
}

// The file name for the chosen row, or an empty one if its source row is missing. Collections join
// customer, series and receipt: 430, A and 15 give 430-A15.PDF if the customer code needs no
// change for a file name.
QString FQryDoc3::nombrePDF() const {
    const db::Sesion& s = db::sesion();
    const int p = pestana();
    if (p == Cobros) {
        dao::Recordset rs = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT CobCli, CobSer, CobRec FROM Cobros WHERE IdCob = ?"), {idElegido()},
            dao::RecordsetType::Snapshot);
        if (rs.eof()) return {};
        return engine::CodigoParaFichero(rs["CobCli"].toString()) + u'-' + rs["CobSer"].toString() +
               rs["CobRec"].toString() + QStringLiteral(".PDF");
    }
    // The other tabs take the name from the user's print rows, the first by IdAux, and not from
    // the grid.
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT AuxPer, AuxSer, AuxNum, AuxFac FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux"),
        {s.UsuarioActual}, dao::RecordsetType::Snapshot);
    if (rs.eof()) return {};
    if (p == Facturas)
        return engine::NombreFacturaPDF(rs["AuxPer"].toString(), rs["AuxSer"].toString(), rs["AuxFac"].toString());
    return engine::CodigoParaFichero(rs["AuxPer"].toString()) + u'-' + rs["AuxSer"].toString() +
           rs["AuxNum"].toString() + QStringLiteral(".PDF");
}

void FQryDoc3::enviado() {
    if (pestana() != Facturas) return;
    // Marked only once the server or the mail program has taken it.
    db::Sesion& s = db::sesion();
    QString error;
    // The flag is up only while the invoice is being marked and is down again before a message can
    // appear.
    s.EnviandoCorreo = true;
    const bool marcada = engine::MarcaFacturaEnviada(&error);
    s.EnviandoCorreo = false;
    if (!marcada) vb::MsgBox(error, vb::vbExclamation);
    // Refreshed after a failure too, so the grid shows what the table really holds.
    rejilla(Facturas)->refresca();
}

// Opens the box on the chosen collection. It returns without a message if the tab is another, no
// row is chosen, the row has gone or its state is not I, the pending one.
void FQryDoc3::abreVencimiento(bool desdeRejilla) {
    if (pestana() != Cobros || idElegido() == 0) return;
    // The state is read from the table and not from the grid, which may have been loaded before
    // someone else changed the collection.
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT CobEst, CobVto FROM Cobros WHERE IdCob = ?"), {idElegido()}, dao::RecordsetType::Snapshot);
    if (rs.eof() || rs["CobEst"].toString() != QLatin1String("I")) return;
    const QDate vto = comoFecha(rs["CobVto"].value());
    // Starts from the present due date, or from today when the collection has none.
    control<forms::DateBox>(QStringLiteral("Vencimiento"))
        ->setTexto(vto.isValid() ? vb::fechaCorta(vto).rightJustified(8, u'0') : hoyTexto());
    muestra(QStringLiteral("Frame1"), true);
    if (desdeRejilla) {
        // A disabled grid cannot take the focus back, and its focus handler would close the box
        // just opened.
        db::sesion().EnRejilla = false;
        rejilla(Cobros)->setEnabled(false);
    }
    foco(QStringLiteral("Vencimiento"));
}

// Undoes both ways of opening: enabling a grid that was never disabled changes nothing. It does
// not write the date.
void FQryDoc3::cierraVencimiento() {
    db::sesion().EnRejilla = true;
    rejilla(Cobros)->setEnabled(true);
    muestra(QStringLiteral("Frame1"), false);
}

// Saves the new due date in the collection and in its receipt, then closes the box and reloads the
// grid.
void FQryDoc3::grabaVencimiento() {
    QWidget* caja = control(QStringLiteral("Vencimiento"));
    const QDate fecha = shell::ValidaFecha(control<forms::DateBox>(QStringLiteral("Vencimiento"))->texto(), caja);
    // An invalid date leaves the box open and the table untouched, so it can be corrected.
    if (!fecha.isValid()) return;
    dao::Database& base = engine::baseEmpresa();
    bool escrito = false;
    try {
        // Both dates or neither, and only while the collection is still pending.
        dao::Transaction t(base);
        // The series, customer and number read here identify the receipt to change along with the
        // collection.
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT CobSer, CobCli, CobRec FROM Cobros WHERE IdCob = ? AND CobEst = 'I'"), {idElegido()},
            dao::RecordsetType::Snapshot);
        if (!rs.eof()) {
            const QString ser = rs["CobSer"].toString(), cli = rs["CobCli"].toString(), rec = rs["CobRec"].toString();
            base.execute(QStringLiteral("UPDATE Cobros SET CobVto = ? WHERE IdCob = ? AND CobEst = 'I'"), {fecha, idElegido()},
                         dao::FailOnError);
            // The update repeats the pending condition, so a collection settled since the SELECT
            // matches no row. The count is then 0, the receipt is not touched and the transaction
            // is rolled back.
            escrito = base.recordsAffected() == 1;
            if (escrito && !rec.trimmed().isEmpty())
                base.execute(QStringLiteral("UPDATE Recibos SET RecVto = ? WHERE RecSer = ? AND RecCli = ? AND RecRec = ?"),
                             {fecha, ser, cli, rec}, dao::FailOnError);
        }
        if (escrito)
            t.commit();
        else
            t.rollback();
    } catch (const std::exception& e) {
        escrito = false;
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbExclamation);
    }
    if (!escrito)
        vb::MsgBox(QStringLiteral("El cobro ya no está pendiente: no se ha cambiado su vencimiento."),
                   vb::vbExclamation);
    forms::Rejilla* g = rejilla(Cobros);
    // The position is noted before the reload and restored only if the grid still has that many
    // rows. It is a position, not a collection: if the new date moves the row, another one may be
    // current.
    const int fila = g->filaActual();
    cierraVencimiento();
    g->refresca();
    if (fila >= 0 && fila < g->numeroFilas()) g->setFilaActual(fila);
}

// Offers the stored PDF of the invoice under the pointer. A click outside the rows, or an invoice
// with no document noted, shows no menu.
void FQryDoc3::menuFactura(int fila) {
    forms::Rejilla* g = rejilla(Facturas);
    if (fila < 0 || fila >= g->numeroFilas()) return;
    // The clicked row becomes the current and chosen one, so the menu and the window's actions
    // refer to the same invoice.
    g->setFilaActual(fila);
    eligeActual();
    const QString docum = g->valor(fila, QStringLiteral("FacDocum")).toString().trimmed();
    if (docum.isEmpty()) return;
    const QString carpeta = engine::CarpetaDocumentos();
    // FacDocum is taken relative to the documents folder and its backslashes are turned:
    // 2024\F1.pdf becomes 2024/F1.pdf below it. The path is kept in a member because the menu
    // action reads it when triggered.
    m_pdfVer = carpeta + u'/' + QString(docum).replace(u'\\', u'/');
    QMenu menu(QStringLiteral("Consulta Documentos"), this);
    menu.setObjectName(QStringLiteral("VerDoc"));
    QAction* ver = menu.addAction(QStringLiteral("Ver Factura PDF"));
    ver->setObjectName(QStringLiteral("VerFac"));
    connect(ver, &QAction::triggered, this, [this] { shell::AbreDocumento(m_pdfVer, this); });
    // exec waits until the menu closes, so the menu can live on the stack.
    menu.exec(QCursor::pos());
}

}  // namespace analysis
