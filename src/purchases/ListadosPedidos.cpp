/*
 * Prints supplier orders from three windows that share one course: the constructor lays out the
 * range boxes, and imprime checks them, fills a report request with a file and a selection
 * formula, and launches it. FEmiPro takes a longer way, first preparing the documents through the
 * engine and then selecting the current user's rows. The other two select directly on the stored
 * tables with the formula functions below, which depend only on their arguments and not on a
 * window.
 */
#include "purchases/ListadosPedidos.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Documento.h"
#include "engine/Impresion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "shell/Utilidades.h"

namespace purchases {

namespace {

using reports::ListadoRango;
using reports::ParRango;

// For 1 to 31 March 2024 this gives the field, then "in cdate(01/03/2024) to cdate(31/03/2024)",
// with each date text passed through formulaLiteral. The range includes both ends. The dates must
// be valid, since an invalid QDate formats as empty text.
QString rangoFechas(const QString& campo, const QDate& a, const QDate& b) {
    const auto f = [](const QDate& d) {
        return QStringLiteral("cdate(") +
               report::formulaLiteral(d.toString(QStringLiteral("dd/MM/yyyy"))) + QStringLiteral(")");
    };
    return campo + QStringLiteral(" in ") + f(a) + QStringLiteral(" to ") + f(b);
}

QDate fecha(const forms::FormBase* f, const char* caja) {
    return shell::LeeFecha(f->texto(QLatin1String(caja)));
}

// Shared by FEmiPro and FRepPPro. The base name Prove yields the boxes Prove1 and Prove2, which
// the methods below read by those names.
ParRango parProveedores() {
    return {QStringLiteral("Prove"), QStringLiteral("NomPro"), QStringLiteral("Proveedor"), 10,
            QStringLiteral("rsPro"), reports::ValidaProveedor};
}

} // namespace

QString FormulaRepeticionPedidos(const QString& prove1, const QString& prove2,
                                 const QString& serie, const QString& docum1,
                                 const QString& docum2, const QDate& fecha1, const QDate& fecha2) {
    // The series is passed as both ends of its range, which reduces it to one value. Supplier,
    // series and date are tested on the header, but the order number on the history line
    // (HisDoc1), so the number typed is matched against the lines and not against the header's own
    // number.
    return ListadoRango::formulaRango(QStringLiteral("{Cabece.CabPer}"), prove1, prove2) +
           QStringLiteral(" and ") +
           ListadoRango::formulaRango(QStringLiteral("{Cabece.CabSer}"), serie, serie) +
           QStringLiteral(" and ") +
           ListadoRango::formulaRango(QStringLiteral("{Histo.HisDoc1}"), docum1, docum2) +
           QStringLiteral(" and ") + rangoFechas(QStringLiteral("{Cabece.CabFec}"), fecha1, fecha2) +
           QStringLiteral(" and {Cabece.CabEst} = 'A' and {Cabece.CabTip}='P' ");
}

QString FormulaPedidosConjunto(const QString& almacen1, const QString& almacen2,
                               const QString& articulo1, const QString& articulo2,
                               const QDate& fecha1, const QDate& fecha2, const QString& cliente1,
                               const QString& cliente2, const QString& prove1,
                               const QString& prove2) {
    // The outer brackets around the two "or" branches are essential: "and" binds tighter, so
    // without them the supplier branch would escape the warehouse, article and date limits. HisPer
    // holds a customer or a supplier depending on the line, hence each branch tests line type and
    // side along with its own range. With customers 0001 to 0005 and suppliers 0010 to 0020, a PPR
    // line of supplier 0003 stays out.
    return ListadoRango::formulaRango(QStringLiteral("{Histo.HisAlm}"), almacen1, almacen2) +
           QStringLiteral(" and ") +
           ListadoRango::formulaRango(QStringLiteral("{Histo.HisRef}"), articulo1, articulo2) +
           QStringLiteral(" and ") + rangoFechas(QStringLiteral("{Histo.HisFec}"), fecha1, fecha2) +
           QStringLiteral(" and {Histo.HisEst} ='P' and {Histo.HisTLin}='1'") +
           QStringLiteral(" and (({Histo.HisLin}='PCL' and {Histo.HisTip}='C' and ") +
           ListadoRango::formulaRango(QStringLiteral("{Histo.HisPer}"), cliente1, cliente2) +
           QStringLiteral(") or ({Histo.HisLin}='PPR' and {Histo.HisTip}='P' and ") +
           ListadoRango::formulaRango(QStringLiteral("{Histo.HisPer}"), prove1, prove2) +
           QStringLiteral("))");
}

// ---- FEmiPro --------------------------------------------------------------------------------

FEmiPro::FEmiPro()
    : reports::VentanaRangoDocumentos(QStringLiteral("FEmiPro"), QStringLiteral("Emisión de Pedidos a Proveedor"),
                            {5805, 10635, 1500, 1200}, {6585, 11580, 2500, 2000},
                            QStringLiteral("EMISION DE PEDIDOS A PROVEEDOR"), {parProveedores()},
                            {"Desde Pedido", "Hasta Pedido", "P", "PEMIPRO"}) {
    cuerpo()->addWidget(marcoModelo());
    // The check is handed over as a callback, so it reads the boxes when it is called and not
    // while the window is being built.
    agregaImpresora([this] { return datosCompletos(); });
    agregaImprimir();
}

void FEmiPro::cargaVentana() {
    reports::VentanaRangoDocumentos::cargaVentana();
    auto* modelos = control<forms::ListaFicheros>(QStringLiteral("File1"));
    modelos->setPatron(QStringLiteral("*.ppr"));
    modelos->setCarpeta(db::sesion().CarpetaDatos + QStringLiteral("/Modelos"));
    // Choosing the first model lets the user print without touching the list; with no models the
    // selection stays empty and datosCompletos stops the printing.
    if (modelos->count() > 0) modelos->setCurrentRow(0);
    muestraImpresora();
    // Called directly so that the printed supplier range is filled from the boxes even if the user
    // confirms nothing. It has to follow the base load.
    serieConfirmada();
    // A series left in the session is taken over only when the active program is this one;
    // otherwise the box keeps what the base load gave it.
    const db::Sesion& s = db::sesion();
    if (!s.SerieDocumento.isEmpty() && s.ProgramaActivo == QLatin1String("PEMIPRO"))
        setTexto(QStringLiteral("SeriePan"), s.SerieDocumento);
}

void FEmiPro::serieConfirmada() {
    // The supplier range printed is taken again from both boxes.
    m_desde = texto(QStringLiteral("Prove1"));
    m_hasta = texto(QStringLiteral("Prove2"));
}

// imprime uses these two copies and not the boxes, so a new way of changing a supplier box must
// also update its copy.
void FEmiPro::cajaConfirmada(const QString& caja) {
    // A confirmed supplier box moves its bound of the range printed.
    if (caja == QLatin1String("Prove1")) m_desde = texto(caja);
    else if (caja == QLatin1String("Prove2")) m_hasta = texto(caja);
}

// Requires both order numbers and a model, counting blanks as empty. Suppliers, series and dates
// are not checked here. It serves both imprime and the printer controls, and tells the user
// itself.
bool FEmiPro::datosCompletos() {
    if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum2")).trimmed().isEmpty() ||
        control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed().isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla y seleccione el modelo."));
        return false;
    }
    return true;
}

void FEmiPro::imprime() {
    if (!datosCompletos()) return;
    const QString modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    db::Sesion& s = db::sesion();
    // Series, side and class must be in the session before the context is taken from it below.
    // They stay set after printing, unlike the active program.
    s.SerieDocumento = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    s.TipoDocumento = QStringLiteral("P");
    s.ClaseDocumento = QStringLiteral("P");
    // The program is switched only for the preparation and put back straight after it; a return
    // added in between would leave PEMIPRO active for the rest of the session.
    const QString antes = s.ProgramaActivo;
    s.ProgramaActivo = QStringLiteral("PEMIPRO");
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    engine::PreparaEmision(ctx, m_desde, m_hasta, numeroDocumento(QStringLiteral("Docum1")),
                           numeroDocumento(QStringLiteral("Docum2")), fecha(this, "Fecha1"),
                           fecha(this, "Fecha2"));
    s.ProgramaActivo = antes;
    reports::PeticionInforme& p = nuevaPeticion(QString());
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + modelo;
    // Both ends are the current user, so the report reads only that user's rows of CabAux and not
    // those prepared by someone else.
    p.FormulaSeleccion = formulaRango(QStringLiteral("{CabAux.AuxUsu}"), s.UsuarioActual, s.UsuarioActual);
    lanzaInforme(true);
}

// ---- FRepPPro -------------------------------------------------------------------------------

FRepPPro::FRepPPro()
    : reports::VentanaRangoDocumentos(QStringLiteral("FRepPPro"),
                            QStringLiteral("Repetición de Pedidos a Proveedor"),
                            {3630, 10455, 1200, 1200}, {3990, 11880, 2500, 3000},
                            QStringLiteral("REPETICION DE DOCUMENTOS"), {parProveedores()},
                            {"Desde Pedido", "Hasta Pedido", "A", "PREPPPRO"}) {
    agregaImprimir();
}

// Needs no preparation step and leaves the session unchanged: the boxes go straight into the
// formula. Only the two order numbers are required.
void FRepPPro::imprime() {
    if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum2")).trimmed().isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla."));
        return;
    }
    const db::Sesion& s = db::sesion();
    reports::PeticionInforme& p = nuevaPeticion(QString());
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/reports/rlispro.rpt");
    p.FormulaSeleccion = FormulaRepeticionPedidos(
        texto(QStringLiteral("Prove1")), texto(QStringLiteral("Prove2")),
        texto(QStringLiteral("SeriePan")).trimmed(), numeroDocumento(QStringLiteral("Docum1")),
        numeroDocumento(QStringLiteral("Docum2")), fecha(this, "Fecha1"), fecha(this, "Fecha2"));
    lanzaInforme(false);
}

// ---- FPedCon --------------------------------------------------------------------------------

FPedCon::FPedCon()
    : ListadoRango(QStringLiteral("FPedCon"),
                   QStringLiteral("Listado Conjunto de Pedidos Pendientes de Recibir/Servir"),
                   {5820, 11070, 1155, 500}, {6780, 12765, 1800, 2500},
                   QStringLiteral("LISTADOS DE PEDIDOS")) {
    // A code not found leaves its box and name empty, as the validator answers.
    const auto par = [](const char* nombre, const char* etiqueta, const char* titulo, int ancho,
                        const char* tabla, reports::ValidadorCodigo valida, const char* icono,
                        const char* ventana) {
        // Titles are decoded as UTF-8 because they carry accents: the é of "Almacén" takes two
        // bytes and would become two wrong characters as Latin-1. The other texts are plain ASCII.
        ParRango p{QString::fromLatin1(nombre), QString::fromLatin1(etiqueta),
                   QString::fromUtf8(titulo), ancho, QString::fromLatin1(tabla), valida,
                   ParRango::Defecto::Completo, ParRango::Ausente::VaciaAmbos};
        p.icono = QString::fromLatin1(icono);
        p.iconoTooltip = QString::fromUtf8(titulo);
        p.iconoVentana = QString::fromLatin1(ventana);
        return p;
    };
    QGridLayout* g = agregaRangos(
        {par("Almacen", "NomAlm", "Almacén", 4, "rsNAlm", reports::ValidaAlmacen, "BuscaAlm", "FichNom"),
         par("Articulo", "NomArt", "Artículo", 15, "rsArt", reports::ValidaArticulo, "BuscaArt", "FArti"),
         par("Cliente", "NomCli", "Cliente", 10, "rsCli", reports::ValidaCliente, "BuscaCli", "FClien"),
         par("Prove", "NomPro", "Proveedor", 10, "rsPro", reports::ValidaProveedor, "BuscaPro", "FProve")});
    // The dates come between the articles and the customers: the rows from there move down.
    constexpr int fila = 2;
    struct Sitio {
        QLayoutItem* item;
        int fila, columna;
    };
    QList<Sitio> bajan;
    // Runs backwards because takeAt shifts the indexes of the items after it. Everything is taken
    // out before anything is put back, so no item moves twice: customers go from row 2 to 3,
    // suppliers from 3 to 4, and row 2 is left free.
    for (int i = g->count() - 1; i >= 0; --i) {
        int r, c, rs, cs;
        g->getItemPosition(i, &r, &c, &rs, &cs);
        if (r >= fila) bajan.append({g->takeAt(i), r, c});
    }
    // takeAt gave up the layout's ownership of each item, and addItem returns it. Items go back
    // with a span of one cell, so this suits only single-cell items.
    for (const Sitio& s : bajan) g->addItem(s.item, s.fila + 1, s.columna);
    for (int i = 0; i < 2; ++i) {
        const QString caja = QStringLiteral("Fecha%1").arg(i + 1);
        // Each bound starts four columns after the previous one: the labels fall in columns 0 and
        // 4, the boxes in 1 and 5.
        g->addWidget(forms::label(QString(), i == 0 ? QStringLiteral("Desde Fecha")
                                                    : QStringLiteral("Hasta Fecha")),
                     fila, i * 4);
        auto* f = forms::dateBox(caja);
        f->setFixedWidth(80);
        g->addWidget(f, fila, i * 4 + 1);
    }
    // The date boxes are created after all the others, so by default they would come last in the
    // tab order. These links place them where they are seen: Articulo2, Fecha1, Fecha2, Cliente1.
    QWidget::setTabOrder(control<QWidget>(QStringLiteral("Articulo2")), control<QWidget>(QStringLiteral("Fecha1")));
    QWidget::setTabOrder(control<QWidget>(QStringLiteral("Fecha1")), control<QWidget>(QStringLiteral("Fecha2")));
    QWidget::setTabOrder(control<QWidget>(QStringLiteral("Fecha2")), control<QWidget>(QStringLiteral("Cliente1")));
    conectaFechas();
    agregaImprimir();
}

// Proposes the current year up to today: on 15 May 2024 the boxes show 01/01/24 and 15/05/24.
void FPedCon::cargaVentana() {
    setTexto(QStringLiteral("Fecha1"),
             QStringLiteral("01/01/") + QDate::currentDate().toString(QStringLiteral("yy")));
    setTexto(QStringLiteral("Fecha2"), QDate::currentDate().toString(QStringLiteral("dd/MM/yy")));
}

void FPedCon::imprime() {
    // Stops at the first empty box, before any request is created. A code that was not found has
    // emptied its box, so it is caught here too. The dates are not among the boxes checked.
    for (const char* caja : {"Almacen1", "Almacen2", "Articulo1", "Articulo2", "Cliente1",
                             "Cliente2", "Prove1", "Prove2"}) {
        if (texto(QLatin1String(caja)).trimmed().isEmpty()) {
            vb::Beep();
            vb::MsgBox(QStringLiteral("Debe introducir todos los valores en los rangos de pantalla."),
                       vb::vbInformation);
            return;
        }
    }
    reports::PeticionInforme& p = nuevaPeticion(QStringLiteral("PedCon.rpt"));
    p.FormulaSeleccion = FormulaPedidosConjunto(
        texto(QStringLiteral("Almacen1")), texto(QStringLiteral("Almacen2")),
        texto(QStringLiteral("Articulo1")), texto(QStringLiteral("Articulo2")), fecha(this, "Fecha1"),
        fecha(this, "Fecha2"), texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2")),
        texto(QStringLiteral("Prove1")), texto(QStringLiteral("Prove2")));
    lanzaInforme(false);
    // buscaControl can return null, so the pointer is tested before the focus goes back to the
    // first date for another run.
    if (QWidget* w = buscaControl(QStringLiteral("Fecha1")); w && w->isEnabled())
        foco(QStringLiteral("Fecha1"));
}

// Called from registraFormularios, so a listing window added here needs no change there.
void registraListados() {
    forms::registraFormulario(QStringLiteral("FEmiPro"), [] { return new FEmiPro; });
    forms::registraFormulario(QStringLiteral("FRepPPro"), [] { return new FRepPPro; });
    forms::registraFormulario(QStringLiteral("FPedCon"), [] { return new FPedCon; });
}

} // namespace purchases
