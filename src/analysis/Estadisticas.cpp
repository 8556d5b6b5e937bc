/*
 * Builds the statistics windows, the ABC listings of customers and articles and the agents'
 * objectives, which print from ranges of codes and a span of months. One class covers the seven
 * statistics, with its Tipo choosing the name, caption, ranges, formula and report. Printing makes
 * any checks or totals first, then opens a request, fills in the selection formula and the month
 * formulas and launches it. For the ABC listings the same selection formula is also compiled to
 * SQL, to total the sales that the report receives as Importe1.
 */
#include "analysis/Estadisticas.h"

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace analysis {

using reports::ParRango;

namespace {

const QString kEstadisticas = QStringLiteral("LISTADOS DE ESTADISTICAS");
const QString kSelectivos = QStringLiteral("LISTADOS SELECTIVOS");
const QString kComerciales = QStringLiteral("LISTADOS COMERCIALES");

struct DatosEstadistica {
    const char* nombre;
    const char* caption;
    const char* informe;  // "EstCli": EstCli.rpt and GEstCli.rpt
};

// Indexes the table by the value of Tipo, so the rows must stay in the order of the enum, and a
// new type needs its row here as well as its cases in rangos() and formula().
const DatosEstadistica& datos(FEstadistica::Tipo t)
{
    static const DatosEstadistica tabla[] = {
        {"FEstCli", "Estadística de Clientes", "EstCli"},
        {"FEstPro", "Estadística de Proveedores", "EstPro"},
        {"FEstArt", "Estadística de Artículos", "EstArt"},
        {"FEstSer", "Estadística de Servicios", "EstSer"},
        {"FEstAge", "Estadística de Agentes", "EstAge"},
        {"FEstFam", "Estadística de Familias", "EstFam"},
        {"FEstZon", "Estadística de Zonas", "EstZon"},
    };
    return tabla[int(t)];
}

QList<ParRango> rangos(FEstadistica::Tipo t)
{
    using pares::conBusca;
    switch (t) {
    case FEstadistica::Tipo::Clientes:
        return {conBusca(pares::cliente(), "BuscaCli", "FClien"),
                conBusca(pares::soloHasta(pares::zona(true)), "BuscaZon", "FZonas"),
                conBusca(pares::soloHasta(pares::agente(true)), "BuscaAge", "FAge"),
                conBusca(pares::soloHasta(pares::categoria(true)), "BuscaCat", "FichNom")};
    case FEstadistica::Tipo::Proveedores: return {conBusca(pares::proveedor(), "BuscaPro", "FProve")};
    case FEstadistica::Tipo::Articulos:
    case FEstadistica::Tipo::Servicios:
        return {conBusca(pares::almacen(), "BuscaAlm", "FichNom"), conBusca(pares::articulo(), "BuscaArt", "FArti"),
                conBusca(pares::soloHasta(pares::familia(true)), "BuscaFam", "FFami")};
    case FEstadistica::Tipo::Agentes: return {conBusca(pares::agente(), "BuscaAge", "FAge")};
    case FEstadistica::Tipo::Familias: return {conBusca(pares::familia(), "BuscaFam", "FFami")};
    case FEstadistica::Tipo::Zonas: return {conBusca(pares::zona(), "BuscaZon", "FZonas")};
    }
    return {};
}

// Decides three things together: whether the window has Check1, whether the report name takes a 1
// or 2, and whether pide() checks the family range.
bool conFamilias(FEstadistica::Tipo t)
{
    return t == FEstadistica::Tipo::Articulos || t == FEstadistica::Tipo::Servicios;
}

// The frame of the months and of the window's own boxes, below the ranges.
QGridLayout* marcoMeses(QVBoxLayout* cuerpo)
{
    auto* marco = forms::frame(QStringLiteral("frmMeses"));
    auto* g = new QGridLayout(marco);
    cuerpo->addWidget(marco);
    return g;
}

// A second button beside `Imprimir`, on the row agregaImprimir() left last in the body.
void agregaGrafico(QVBoxLayout* cuerpo)
{
    auto* b = forms::commandButton(QStringLiteral("Grafico"), QStringLiteral("&Gráfico"));
    b->setIcon(forms::iconoPara(QStringLiteral("Grafico")));
    // Looks only at the last item of the body, so this must run straight after agregaImprimir().
    // Position 1 puts the button second in the row. For an empty body itemAt(-1) gives null and
    // the condition stops there.
    if (auto* item = cuerpo->itemAt(cuerpo->count() - 1); item && item->layout())
        if (auto* h = qobject_cast<QHBoxLayout*>(item->layout()))
            h->insertWidget(1, b);
}

// The sum of a month block of `tabla`, nulls as nothing.
QString sumaMeses(const QString& tabla, const QString& prefijo)
{
    // Every month is wrapped on its own because one null would make the whole addition null for
    // that row. For Clientes and CliVen the text runs from COALESCE("Clientes"."CliVen1", 0) to
    // the same with CliVen12, joined by plus signs.
    QStringList partes;
    for (int m = 1; m <= 12; ++m)
        partes << QStringLiteral("COALESCE(\"%1\".\"%2%3\", 0)").arg(tabla, prefijo).arg(m);
    return partes.join(QStringLiteral(" + "));
}

// Adds up `suma` over the rows of `desde` that the selection formula takes. The formula is
// compiled as the report engine compiles it, so the total covers the rows the report prints.
double totalSeleccion(const QString& formula, const QString& desde, const QString& suma,
                      const QStringList& tablas)
{
    report::SqlContext ctx;
    // Turns a formula field into a quoted column. The name becomes part of the SQL text, so it is
    // accepted only if its table is in `tablas`, ignoring case, and the field is letters and
    // digits starting with a letter; otherwise a FormulaError reports the position.
    ctx.column = [&](const report::FieldRef& r, int posicion) -> QString {
        static const QRegularExpression nombre(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
        if (!tablas.contains(r.table, Qt::CaseInsensitive) || !nombre.match(r.field).hasMatch())
            throw report::FormulaError(posicion, QStringLiteral("campo desconocido {%1}").arg(r.key()), formula);
        return QStringLiteral("\"%1\".\"%2\"").arg(r.table, r.field);
    };
    const report::SqlCondition c = report::compileToSql(report::Formula::parse(formula), ctx);
    QString sql = QStringLiteral("SELECT SUM(") + suma + QStringLiteral(") FROM ") + desde;
    // A formula without conditions yields no WHERE, and the sum covers all rows of `desde`. The
    // values of the condition travel apart from the text, in c.values.
    if (!c.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + c.sql;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, c.values, dao::RecordsetType::Snapshot);
    // SUM over no rows still returns one row holding null, which counts as 0 like an empty
    // recordset.
    return rs.eof() || rs.value(0).isNull() ? 0.0 : rs.value(0).toDouble();
}

}  // namespace

// ---- statistics ---------------------------------------------------------------------------------

FEstadistica::FEstadistica(Tipo tipo)
    : ListadoMaestro(QString::fromLatin1(datos(tipo).nombre), QString::fromUtf8(datos(tipo).caption), rangos(tipo),
                     false, kEstadisticas),
      m_tipo(tipo)
{
    // The row returned by agregaMeses() goes to either Check1 or Nivel. The two do not meet, since
    // conFamilias() is false for Familias.
    auto* g = marcoMeses(cuerpo());
    const int fila = agregaMeses(g, 0, 0);
    if (conFamilias(tipo))
        g->addWidget(forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Ordenado por Familias")), fila, 0, 1, 3);
    if (tipo == Tipo::Familias) {
        auto* nivel = forms::textBox(QStringLiteral("Nivel"), 2);
        nivel->setAlignment(Qt::AlignRight);
        nivel->setFixedWidth(40);
        g->addWidget(forms::label(QString(), QStringLiteral("Nivel a Listar")), fila, 0);
        g->addWidget(nivel, fila, 1);
        // The level goes into the formula as a number: nothing but digits is typed.
        onKeyPress(QStringLiteral("Nivel"), [](forms::Evento& e) {
            if (!e.esEnter() && e.caracter != QChar(27))
                shell::SoloEnteros(e);
        });
    }
    // The print row has to exist before agregaGrafico() looks for it.
    agregaImprimir();
    agregaGrafico(cuerpo());
    onClick(QStringLiteral("Grafico"), [this] { pide(true); });
}

void FEstadistica::cargaVentana()
{
    mesesActuales();
    if (m_tipo == Tipo::Familias)
        setTexto(QStringLiteral("Nivel"), QStringLiteral("1"));
}

// Each type filters on its own master table and reads the boxes declared in rangos(). Articles and
// services both start from Almacen and are split by AlmSer, 'N' for articles and 'S' for services.
QString FEstadistica::formula() const
{
    const QString y = QStringLiteral(" and ");
    switch (m_tipo) {
    case Tipo::Clientes:
        return termino(QStringLiteral("{Clientes.CliCod}"), QStringLiteral("Cliente")) + y
               + termino(QStringLiteral("{Clientes.CliZon}"), QStringLiteral("Zona")) + y
               + termino(QStringLiteral("{Clientes.CliAge}"), QStringLiteral("Agente")) + y
               + termino(QStringLiteral("{Clientes.CliCat}"), QStringLiteral("Cate"));
    case Tipo::Proveedores: return termino(QStringLiteral("{Prove.ProCod}"), QStringLiteral("Prove"));
    case Tipo::Articulos:
    case Tipo::Servicios:
        return termino(QStringLiteral("{Almacen.AlmCod}"), QStringLiteral("Almacen")) + y
               + termino(QStringLiteral("{Articulo.ArtFam}"), QStringLiteral("Familia")) + y
               + termino(QStringLiteral("{Almacen.AlmArt}"), QStringLiteral("Articulo"))
               + (m_tipo == Tipo::Articulos ? QStringLiteral(" and {Almacen.AlmSer}= 'N' ")
                                            : QStringLiteral(" and {Almacen.AlmSer}= 'S' "));
    case Tipo::Agentes: return termino(QStringLiteral("{Agentes.AgeCod}"), QStringLiteral("Agente"));
    case Tipo::Familias: {
        // A number literal of the digits typed; the box takes nothing else.
        const QString nivel = QString::number(texto(QStringLiteral("Nivel")).trimmed().toLongLong());
        // Converting to a number and back normalises what was typed, so "03" becomes 3, and text
        // that is not a number becomes 0. The range from the level to itself selects one level: 3
        // gives `in 3 to 3`.
        return termino(QStringLiteral("{Familias.FamCod}"), QStringLiteral("Familia"))
               + QStringLiteral(" and {Familias.FamNiv} in ") + nivel + QStringLiteral(" to ") + nivel;
    }
    case Tipo::Zonas: return termino(QStringLiteral("{Zonas.ZonCod}"), QStringLiteral("Zona"));
    }
    return {};
}

// For articles, a ticked Check1 gives EstArt1.rpt and an unticked one EstArt2.rpt; the graph is
// GEstArt.rpt either way. Types without the family option have one listing, such as EstCli.rpt.
QString FEstadistica::informe(bool grafico) const
{
    QString base = QString::fromLatin1(datos(m_tipo).informe);
    if (grafico)
        return QStringLiteral("G") + base + QStringLiteral(".rpt");
    if (conFamilias(m_tipo))
        base += marcado(QStringLiteral("Check1")) ? QStringLiteral("1") : QStringLiteral("2");
    return base + QStringLiteral(".rpt");
}

// Common path of the listing and the graph. A failed check shows its message and returns false
// before a request is created; true means that lanzaInforme() was called.
bool FEstadistica::pide(bool grafico)
{
    if (conFamilias(m_tipo) && marcado(QStringLiteral("Check1"))
        && (texto(QStringLiteral("Familia1")).isEmpty() || texto(QStringLiteral("Familia2")).isEmpty())) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Para ordenar el listado por Familias debe introducir valores en los rangos de pantalla."),
                   vb::vbInformation);
        return false;
    }
    if (m_tipo == Tipo::Familias && texto(QStringLiteral("Nivel")).trimmed().isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Debe introducir el nivel a listar."), vb::vbInformation);
        foco(QStringLiteral("Nivel"));
        return false;
    }
    auto& p = nuevaPeticion(informe(grafico));
    p.FormulaSeleccion = formula();
    p.Formulas[QStringLiteral("MiMes1")] = formulaMes(QStringLiteral("Mes1"));
    p.Formulas[QStringLiteral("MiMes2")] = formulaMes(QStringLiteral("Mes2"));
    lanzaInforme();
    return true;
}

// ---- ABC ----------------------------------------------------------------------------------------

double totalABCClientes(const QString& formula)
{
    // The formula may name only fields of Clientes here, which matches what FABC::formula() writes
    // for customers; a field of another table throws.
    return totalSeleccion(formula, QStringLiteral("\"Clientes\""), sumaMeses(QStringLiteral("Clientes"), QStringLiteral("CliVen")),
                          {QStringLiteral("Clientes")});
}

double totalABCArticulos(const QString& formula)
{
    // A stock row sells in its amounts out; a service row keeps its sales in the amounts in.
    const QString suma = QStringLiteral("CASE WHEN \"Almacen\".\"AlmSer\" = 'N' THEN ")
                         + sumaMeses(QStringLiteral("Almacen"), QStringLiteral("AlmPS")) + QStringLiteral(" ELSE ")
                         + sumaMeses(QStringLiteral("Almacen"), QStringLiteral("AlmPE")) + QStringLiteral(" END");
    // The join is needed because the formula filters on {Articulo.ArtFam}. Being an inner join, it
    // leaves out stock rows whose article has no record in Articulo.
    return totalSeleccion(formula,
                          QStringLiteral("\"Almacen\" INNER JOIN \"Articulo\" ON \"Articulo\".\"ArtCod\" = \"Almacen\".\"AlmArt\""),
                          suma, {QStringLiteral("Almacen"), QStringLiteral("Articulo")});
}

QString importeABC(double total)
{
    // Infinity and NaN have no integer value, and converting them to qint64 would be undefined
    // behaviour.
    if (!std::isfinite(total))
        return QStringLiteral("0");
    // Ties go to the even number, so 2.5 gives 2 and 3.5 gives 4. Formatting an integer writes all
    // its digits, where QString::number() on a double would turn 1234567 into 1.23457e+06.
    return QString::number(qint64(std::nearbyint(total)));  // the default rounding: half to even
}

// The name, caption and ranges are chosen from the constructor parameter, since m_articulos is not
// set until the base class has been built.
FABC::FABC(bool articulos)
    : ListadoMaestro(articulos ? QStringLiteral("FABCArt") : QStringLiteral("FABCCli"),
                     articulos ? QStringLiteral("Listado ABC de Artículos") : QStringLiteral("Listado ABC de Clientes"),
                     articulos ? QList<ParRango>{pares::conBusca(pares::almacen(), "BuscaAlm", "FichNom"),
                                                 pares::conBusca(pares::articulo(), "BuscaArt", "FArti"),
                                                 pares::conBusca(pares::soloHasta(pares::familia(true)), "BuscaFam", "FFami")}
                               : QList<ParRango>{pares::conBusca(pares::cliente(), "BuscaCli", "FClien"),
                                                 pares::conBusca(pares::zona(true), "BuscaZon", "FZonas"),
                                                 pares::conBusca(pares::agente(true), "BuscaAge", "FAge"),
                                                 pares::conBusca(pares::categoria(true), "BuscaCat", "FichNom")},
                     false, kSelectivos),
      m_articulos(articulos)
{
    agregaMeses(marcoMeses(cuerpo()), 0, 0);
    agregaImprimir();
}

void FABC::cargaVentana() { mesesActuales(); }

// Used twice per print, for the total and for the report, so both cover the same selection. Its
// fields must stay within the tables that the matching total function accepts: Clientes, or
// Almacen and Articulo.
QString FABC::formula() const
{
    const QString y = QStringLiteral(" and ");
    if (m_articulos)
        return termino(QStringLiteral("{Almacen.AlmCod}"), QStringLiteral("Almacen")) + y
               + termino(QStringLiteral("{Articulo.ArtFam}"), QStringLiteral("Familia")) + y
               + termino(QStringLiteral("{Almacen.AlmArt}"), QStringLiteral("Articulo")) + QStringLiteral(" ");
    return termino(QStringLiteral("{Clientes.CliCod}"), QStringLiteral("Cliente")) + y
           + termino(QStringLiteral("{Clientes.CliZon}"), QStringLiteral("Zona")) + y
           + termino(QStringLiteral("{Clientes.CliAge}"), QStringLiteral("Agente")) + y
           + termino(QStringLiteral("{Clientes.CliCat}"), QStringLiteral("Cate"));
}

double FABC::total() const
{
    if (!m_articulos)
        return totalABCClientes(formula());
    // Without a warehouse there is no stock row to add.
    if (texto(QStringLiteral("Almacen1")).isEmpty())
        return 0;
    return totalABCArticulos(formula());
}

void FABC::imprime()
{
    double suma = 0;
    // The total is worked out before a request exists, so a standard exception from the formula or
    // the query ends in a message and no report is launched.
    try {
        suma = total();
    } catch (const std::exception& e) {
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
        return;
    }
    auto& p = nuevaPeticion(m_articulos ? QStringLiteral("ABCArt.rpt") : QStringLiteral("ABCCli.rpt"));
    p.FormulaSeleccion = formula();
    p.Formulas[QStringLiteral("MiMes1")] = formulaMes(QStringLiteral("Mes1"));
    p.Formulas[QStringLiteral("MiMes2")] = formulaMes(QStringLiteral("Mes2"));
    p.Formulas[QStringLiteral("Importe1")] = importeABC(suma);
    lanzaInforme();
}

// ---- agents' objectives ------------------------------------------------------------------------

FAplObj::FAplObj()
    : ListadoMaestro(QStringLiteral("FAplObj"), QStringLiteral("Objetivos de Agentes"),
                     {pares::conBusca(pares::agente(), "BuscaAge", "FAge")}, false, kComerciales)
{
    // This window has no boxes of its own beyond the months, so the row number that agregaMeses()
    // returns is not used.
    agregaMeses(marcoMeses(cuerpo()), 0, 0);
    agregaImprimir();
}

void FAplObj::cargaVentana() { mesesActuales(); }

QString FAplObj::formula() const { return termino(QStringLiteral("{Agentes.AgeCod}"), QStringLiteral("Agente")); }

void FAplObj::imprime()
{
    auto& p = nuevaPeticion(QStringLiteral("ObjAge.rpt"));
    p.FormulaSeleccion = formula();
    p.Formulas[QStringLiteral("MiMes1")] = formulaMes(QStringLiteral("Mes1"));
    p.Formulas[QStringLiteral("MiMes2")] = formulaMes(QStringLiteral("Mes2"));
    lanzaInforme();
}

// ---- registration -------------------------------------------------------------------------------

void registraEstadisticas()
{
    using forms::registraFormulario;
    using T = FEstadistica::Tipo;
    // The type is captured by value because the loop variable is gone when the window is created.
    // The registered name comes from datos(), the same row that names the window in its
    // constructor.
    for (T t : {T::Clientes, T::Proveedores, T::Articulos, T::Servicios, T::Agentes, T::Familias, T::Zonas})
        registraFormulario(QString::fromLatin1(datos(t).nombre), [t] { return new FEstadistica(t); });
    registraFormulario(QStringLiteral("FABCCli"), [] { return new FABC(false); });
    registraFormulario(QStringLiteral("FABCArt"), [] { return new FABC(true); });
    registraFormulario(QStringLiteral("FAplObj"), [] { return new FAplObj; });
}

}  // namespace analysis
