/*
 * Two listing windows that turn typed ranges and options into a report request. In both,
 * cargaVentana sets the opening state, formula() joins the range terms into the report's
 * selection, and imprime fills the request from nuevaPeticion and ends in lanzaInforme. The
 * customer listing leaves the comparison with the amount to the report, to which it hands option
 * numbers, months and a whole amount. The discount listing either selects straight on DtoFam or,
 * for its two article orders, first expands the discounts into work rows in EtiArt. Those rows are
 * told apart by user and by the "LISDTO" mark, and are deleted once lanzaInforme has returned.
 */
#include "analysis/ListadosSelectivos.h"

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace analysis {

using reports::ParRango;

namespace {
const QString kSelectivos = QStringLiteral("LISTADOS SELECTIVOS");
const QString kLisDto = QStringLiteral("LISDTO");

// Works on its own copy of the pair, so the result can go straight into a constructor's list of
// ranges. `nombre` is the control name of the look-up button and `ventana` the registered name of
// the window it opens.
ParRango icono(ParRango p, const char* nombre, const char* ventana)
{
    p.icono = QString::fromLatin1(nombre);
    p.iconoTooltip = QStringLiteral("Consultar");
    p.iconoVentana = QString::fromLatin1(ventana);
    return p;
}
}  // namespace

// ---- FSelCli ------------------------------------------------------------------------------------

FSelCli::FSelCli()
    : ListadoMaestro(QStringLiteral("FSelCli"), QStringLiteral("Listado Selectivo de Clientes"),
                     {icono(pares::cliente(), "BuscaCli", "FClien"), icono(pares::zona(true), "BuscaZon", "FZonas"),
                      icono(pares::agente(true), "BuscaAge", "FAge"), icono(pares::tarifa(true), "BuscaTar", "FichNom")},
                     false, kSelectivos)
{
    auto* marco = forms::frame(QStringLiteral("frmSeleccion"), QStringLiteral("Selección del Listado"));
    auto* g = new QGridLayout(marco);
    g->addWidget(forms::frameOpciones(QStringLiteral("frmQue"), QStringLiteral("Que"), QStringLiteral("Option1"),
                                      {QStringLiteral("&Ventas"), QStringLiteral("&Coste"), QStringLiteral("&Beneficio")}),
                 0, 0, 3, 1);
    g->addWidget(forms::frameOpciones(QStringLiteral("frmSea"), QStringLiteral("Sea"), QStringLiteral("Option2"),
                                      {QStringLiteral("&Mayor"), QStringLiteral("me&Nor"), QStringLiteral("I&gual")}),
                 0, 1, 3, 1);
    auto* importe = forms::textBox(QStringLiteral("Importe"), 12, QStringLiteral("I"));
    importe->setAlignment(Qt::AlignRight);
    importe->setFixedWidth(110);
    g->addWidget(forms::label(QString(), QStringLiteral("Importe")), 0, 2);
    g->addWidget(importe, 0, 3);
    agregaMeses(g, 1, 2);
    // Enter and Escape (character 27) skip the SoloImportes filter, since they are commands to the
    // window and not part of an amount. The other characters typed in the box go through it.
    onKeyPress(QStringLiteral("Importe"), [](forms::Evento& e) {
        if (!e.esEnter() && e.caracter != QChar(27))
            shell::SoloImportes(e);
    });
    cuerpo()->addWidget(marco);
    agregaImprimir();
}

void FSelCli::cargaVentana()
{
    setMarcado(QStringLiteral("Option1"), true, 0);
    setMarcado(QStringLiteral("Option2"), true, 0);
    setTexto(QStringLiteral("Importe"), QStringLiteral("0"));
    mesesActuales();
}

// Dots are dropped before the comma becomes the decimal point, so the order of the two
// replacements matters: "1.234,5" turns into "1234,5" and then "1234.5". Swapping them would
// delete the decimal mark too and give 12345. A dot is never read as a decimal mark, so "12.50"
// gives 1250. The limit of 1e15 keeps the conversion to qint64 within range, and `entero` is
// untouched when the result is false.
bool FSelCli::importeEntero(const QString& texto, QString& entero)
{
    QString t = texto.trimmed();
    t.remove(u'.');  // thousands as the amount format writes them
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (t.isEmpty() || !ok || !std::isfinite(v) || std::fabs(v) > 1e15)
        return false;
    entero = QString::number(qint64(std::nearbyint(v)));  // half to even
    entero.replace(u',', u' ').replace(u'.', u' ');
    return true;
}

QString FSelCli::formula() const
{
    return termino(QStringLiteral("{Clientes.CliCod}"), QStringLiteral("Cliente")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{Clientes.CliZon}"), QStringLiteral("Zona")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{Clientes.CliAge}"), QStringLiteral("Agente")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{Clientes.CliTar}"), QStringLiteral("Tarifa"));
}

// The amount is checked before a request is created, so a wrong one costs only a message and
// returns the focus to its box. Importe1 travels as a bare number, while the months go as quoted
// literals.
void FSelCli::imprime()
{
    QString importe;
    if (!importeEntero(texto(QStringLiteral("Importe")), importe)) {
        vb::MsgBox(QStringLiteral("El importe no es correcto. Introdúzcalo de nuevo."), vb::vbExclamation);
        foco(QStringLiteral("Importe"));
        return;
    }
    // Gives the position of the marked button in a control array as the report formulas take it,
    // counted from 1: index 0 ("Ventas" or "Mayor") becomes "1" and index 2 becomes "3". With no
    // button marked it falls back to "1", the same choice cargaVentana makes.
    auto opcion = [this](const char* array) {
        for (int i = 0; i < 3; ++i)
            if (marcado(QString::fromLatin1(array), i))
                return QString::number(i + 1);
        return QStringLiteral("1");
    };
    auto& p = nuevaPeticion(QStringLiteral("SelCli.rpt"));
    p.FormulaSeleccion = formula();
    p.Formulas[QStringLiteral("MiMes1")] = formulaMes(QStringLiteral("Mes1"));
    p.Formulas[QStringLiteral("MiMes2")] = formulaMes(QStringLiteral("Mes2"));
    p.Formulas[QStringLiteral("Selectivo1")] = opcion("Option1");
    p.Formulas[QStringLiteral("Importe1")] = importe;
    p.Formulas[QStringLiteral("Selectivo2")] = opcion("Option2");
    lanzaInforme();
}

// ---- FLisDto2 -----------------------------------------------------------------------------------

FLisDto2::FLisDto2()
    : ListadoMaestro(QStringLiteral("FLisDto2"), QStringLiteral("Listado de Descuentos de Clientes"),
                     {pares::familia(), pares::tabla(), pares::articulo()}, false)
{
    auto* h = new QHBoxLayout;
    h->addWidget(forms::frameOpciones(QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación"),
                                      {{"Option1", "Por &Familias"}, {"Option2", "Por &Articulos"},
                                       {"Option3", "Por &Tablas"}, {"Option4", "Por Fa&Milia / Articulos"}}));
    auto* v = new QVBoxLayout;
    v->addWidget(forms::label(QStringLiteral("Label2"), QStringLiteral("Generando Datos. Espere un momento por favor.")));
    v->addWidget(forms::label(QStringLiteral("Label3")));
    v->addStretch();
    h->addLayout(v, 1);
    cuerpo()->addLayout(h);
    agregaImprimir();
    // The pairs are built with the family first, so the first field has to be named here for the
    // window to begin at the from table.
    setPrimerCampo(QStringLiteral("Tabla1"));
}

void FLisDto2::cargaVentana()
{
    setMarcado(QStringLiteral("Option3"), true);
    muestra(QStringLiteral("Label2"), false);
    muestra(QStringLiteral("Label3"), false);
}

QString FLisDto2::formula() const
{
    return termino(QStringLiteral("{DtoFam.DtoFam}"), QStringLiteral("Familia")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{DtoFam.DtoTab}"), QStringLiteral("Tabla"));
}

// The table is judged before the family, so the family counts only for a table inside its range.
// With tables "02" to "05", a row of table "07" gives 2 whatever its family. As the comparison is
// between texts, "10" stands below "9", and codes of unequal length do not follow their numeric
// order.
void FLisDto2::ControlTopes(int& cambia, const QString& dtoTab, const QString& dtoFam) const
{
    if (dtoTab < texto(QStringLiteral("Tabla1")))
        cambia = 1;
    else if (dtoTab > texto(QStringLiteral("Tabla2")))
        cambia = 2;
    else if (dtoFam < texto(QStringLiteral("Familia1")) || dtoFam > texto(QStringLiteral("Familia2")))
        cambia = 1;
}

void FLisDto2::borraFilasTrabajo() const
{
    // Only this listing's rows of the user: their other lists and the process registry stay.
    db::sesion().dbEmpresa.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                                   {db::sesion().UsuarioActual, kLisDto});
}

// Goes from checks to a single INSERT ... SELECT. The first check looks only at where the ranges
// begin: it warns when no discount row lies from that point on, whereas ranges whose upper ends
// shut out the rows simply give 0 without a message. The from article must exist as an exact code,
// not just as a lower limit. Errors of the database reach the caller as exceptions.
int FLisDto2::PreparaDescuentosArticulo()
{
    const dao::Database& base = db::sesion().dbEmpresa;
    const QString tabla1 = texto(QStringLiteral("Tabla1")), tabla2 = texto(QStringLiteral("Tabla2"));
    const QString fam1 = texto(QStringLiteral("Familia1")), fam2 = texto(QStringLiteral("Familia2"));
    const QString art1 = texto(QStringLiteral("Articulo1")), art2 = texto(QStringLiteral("Articulo2"));
    // Comes before the checks so that their early returns leave no rows of a former run for the
    // report to print.
    borraFilasTrabajo();
    // The discount rows from (from table, from family) on, in the order of their key.
    {
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT COUNT(*) FROM DtoFam WHERE DtoTab > ? OR (DtoTab = ? AND DtoFam >= ?)"),
            {tabla1, tabla1, fam1}, dao::RecordsetType::Snapshot);
        if (rs.eof() || rs.value(0).toInt() == 0) {
            vb::Beep();
            vb::MsgBox(QStringLiteral("No existen datos en la tabla origen."), vb::vbOKOnly);
            return 0;
        }
    }
    // The walk of the articles starts at the from article itself: none, nothing prepared.
    {
        dao::Recordset rs = base.openRecordset(QStringLiteral("SELECT COUNT(*) FROM Articulo WHERE ArtCod = ?"),
                                               {art1}, dao::RecordsetType::Snapshot);
        if (rs.eof() || rs.value(0).toInt() == 0)
            return 0;
    }
    // One statement: each discount row inside the ranges, in key order, with the articles of its
    // family from the from article to the to article that have a stock row in warehouse "1".
    // The discount as the workstation writes a number ("5", "7,5").
    const QString sql = QStringLiteral(
        "INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiProv, EtiMat) "
        "SELECT ?, ?, a.ArtFam, l.AlmArt, l.AlmPreV, "
        "CASE WHEN d.DtoDes IS NULL THEN '' WHEN d.DtoDes = CAST(d.DtoDes AS INTEGER) "
        "THEN CAST(CAST(d.DtoDes AS INTEGER) AS TEXT) ELSE REPLACE(CAST(d.DtoDes AS TEXT), '.', ',') END, '', '' "
        "FROM (DtoFam AS d INNER JOIN Articulo AS a ON a.ArtFam = d.DtoFam) "
        "INNER JOIN Almacen AS l ON (l.AlmCod = '1' AND l.AlmArt = a.ArtCod) "
        "WHERE (d.DtoTab > ? OR (d.DtoTab = ? AND d.DtoFam >= ?)) AND d.DtoTab <= ? "
        "AND d.DtoFam >= ? AND d.DtoFam <= ? AND a.ArtCod >= ? AND a.ArtCod <= ? "
        "ORDER BY d.DtoTab, d.DtoFam, d.IdDto, a.ArtCod");
    // The statement fills columns of EtiArt with other contents than their names suggest: EtiAlm
    // takes the article's family and EtiCli the discount as text. A discount of 5.0 is written
    // "5", 7.5 becomes "7,5" and a null one an empty text. The values below follow the question
    // marks in order, which is why the from table and the from family appear twice. A failure
    // undoes the whole insert and is thrown on.
    base.beginTrans();
    int filas = 0;
    try {
        filas = base.execute(sql, {db::sesion().UsuarioActual, kLisDto, tabla1, tabla1, fam1, tabla2, fam1, fam2,
                                   art1, art2},
                             dao::FailOnError);
        base.commitTrans();
    } catch (...) {
        base.rollback();
        throw;
    }
    setTexto(QStringLiteral("Label3"), QStringLiteral("%1 artículos").arg(filas));
    return filas;
}

void FLisDto2::imprime()
{
    // These two orders print articles, which DtoFam does not hold, so they read the work rows; the
    // other two read the discounts directly.
    const bool articulos = marcado(QStringLiteral("Option2")) || marcado(QStringLiteral("Option4"));
    auto& p = nuevaPeticion(marcado(QStringLiteral("Option1"))   ? QStringLiteral("LisDtoF2.rpt")
                            : marcado(QStringLiteral("Option2")) ? QStringLiteral("LisDtoA.rpt")
                            : marcado(QStringLiteral("Option4")) ? QStringLiteral("LisDtoFA.rpt")
                                                                 : QStringLiteral("LisDtoT.rpt"));
    p.FormulaSeleccion = formula();
    if (articulos) {
        muestra(QStringLiteral("Label2"), true);
        muestra(QStringLiteral("Label3"), true);
        try {
            PreparaDescuentosArticulo();
        } catch (const dao::DaoError& e) {
            vb::MsgBox(e.what(), vb::vbCritical);
        }
        // The ranges were already applied while preparing the rows, so this selection replaces the
        // one on DtoFam and keeps just the user's own rows with this listing's mark. The range has
        // the same code at both ends and so admits that code alone.
        const QString usuario = report::formulaLiteral(db::sesion().UsuarioActual);
        p.FormulaSeleccion = QStringLiteral("{EtiArt.EtiUsu} in ") + usuario + QStringLiteral(" to ") + usuario
                             + QStringLiteral(" and {EtiArt.EtiPro} = ") + report::formulaLiteral(kLisDto);
    }
    lanzaInforme();
    // Must follow lanzaInforme, because the report selects on the rows deleted here. It also runs
    // after the orders that prepared nothing, where it finds no rows of this run.
    borraFilasTrabajo();
    muestra(QStringLiteral("Label2"), false);
    setTexto(QStringLiteral("Label3"), QString());
    muestra(QStringLiteral("Label3"), false);
}

}  // namespace analysis
