/*
 * Defines the windows that print master data (customers, articles, suppliers, agents and the like)
 * over ranges of codes. The functions in pares describe each range; a window's constructor passes
 * them to ListadoMaestro, adds its own options and finishes with the print button. When the window
 * loads, cargaVentana sets the starting options. On printing, imprime opens a request for a
 * report, fills in the selection that formula builds from the ranges, sets sort fields where the
 * report takes them, and launches it. registraListadosMaestros ties the window names to their
 * factories.
 */
#include "analysis/ListadosMaestros.h"
#include "analysis/ListadosSelectivos.h"

#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "shell/Utilidades.h"

#include <QDate>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>

namespace analysis {

using reports::ParRango;

namespace {

// Process title handed to the base class by the three FOrd windows; the other windows here leave
// that argument at its default.
const QString kOrdenados = QStringLiteral("LISTADOS ORDENADOS");

// Turns the flag of the pares functions into the range's Ausente setting. Most ranges go through
// here; pago sets Conserva itself and almacen keeps the default of ParRango.
ParRango::Ausente ausencia(bool sigue)
{
    return sigue ? ParRango::Ausente::VaciaAmbosYSigue : ParRango::Ausente::VaciaCaja;
}

// Works on its own copy of the range, so a caller can decorate the result of a pares function
// without affecting other windows that use the same range.
ParRango conIcono(ParRango p, const char* icono, const char* ventana)
{
    p.icono = QString::fromLatin1(icono);
    p.iconoTooltip = QStringLiteral("Consultar");
    p.iconoVentana = QString::fromLatin1(ventana);
    return p;
}

// The new row belongs to the body layout once added, so callers only fill the returned pointer and
// must not delete it.
QHBoxLayout* filaOpciones(QVBoxLayout* cuerpo)
{
    auto* h = new QHBoxLayout;
    cuerpo->addLayout(h);
    return h;
}

}  // namespace

namespace pares {
// These initialisers are positional and must follow the field order of ParRango. The first string
// is the key of the range: its boxes are that key plus 1 or 2 (Cliente1, Cliente2), and each
// formula passes the same key to termino. Renaming one here means changing those calls, and any
// direct use of the box names, too.
ParRango agente(bool s) { return {"Agente", "NomAge", "Agente", 6, "rsAge", reports::ValidaAgente, ParRango::Defecto::Completo, ausencia(s)}; }
// The one range here with a null validator. The caption is a parameter because FOrdCli shows it as
// "F. Pago"; it is decoded as UTF-8, so accents are allowed.
ParRango pago(const char* titulo) { return {"Pago", "NomPag", QString::fromUtf8(titulo), 6, "rsPag", nullptr, ParRango::Defecto::Completo, ParRango::Ausente::Conserva}; }
ParRango familia(bool s) { return {"Familia", "NomFam", "Familia", 6, "rsFam", reports::ValidaFamilia, ParRango::Defecto::Completo, ausencia(s)}; }
ParRango proveedor(bool s) { return {"Prove", "NomPro", "Proveedor", 10, "rsPro", reports::ValidaProveedor, ParRango::Defecto::Completo, ausencia(s)}; }
ParRango zona(bool s) { return {"Zona", "NomZon", "Zona", 6, "rsZon", reports::ValidaZona, ParRango::Defecto::Completo, ausencia(s)}; }
ParRango cliente(bool s) { return {"Cliente", "NomCli", "Cliente", 10, "rsCli", reports::ValidaCliente, ParRango::Defecto::Completo, ausencia(s)}; }
ParRango articulo(bool s) { return {"Articulo", "NomArt", "Artículo", 15, "rsArt", reports::ValidaArticulo, ParRango::Defecto::Completo, ausencia(s)}; }
ParRango tabla(bool s) { return {"Tabla", "NomTab", "Tabla Dto.", 6, "rsNTab", reports::ValidaTabla, ParRango::Defecto::Completo, ausencia(s)}; }
ParRango tarifa(bool s) { return {"Tarifa", "NomTar", "Tarífa", 6, "rsNTar", reports::ValidaTarifa, ParRango::Defecto::Completo, ausencia(s)}; }
ParRango categoria(bool s) { return {"Cate", "NomCat", "Categoría", 6, "rsNCat", reports::ValidaCategoria, ParRango::Defecto::Completo, ausencia(s)}; }
// Takes a finished range and changes just its default rule, so it can wrap any other function of
// this group.
ParRango soloHasta(ParRango p)
{
    p.defecto = ParRango::Defecto::SoloHasta;
    return p;
}
// Gives callers outside this file access to conIcono, which is local to it.
ParRango conBusca(ParRango p, const char* boton, const char* ventana) { return conIcono(std::move(p), boton, ventana); }
// Sets unico on the range and leaves the default and Ausente settings as ParRango initialises
// them, unlike its neighbours, which state both.
ParRango almacen()
{
    ParRango p{"Almacen", "NomAlm", "Almacén", 6, "rsNAlm", reports::ValidaAlmacen};
    p.unico = true;
    return p;
}
ParRango impresion(bool s) { return {"CodImp", "NomImp", "Código de Impresión", 6, "rsNImp", reports::ValidaImpuesto, ParRango::Defecto::Completo, ausencia(s)}; }
}  // namespace pares

// ---- ListadoMaestro ----------------------------------------------------------------------------

ListadoMaestro::ListadoMaestro(const QString& nombre, const QString& caption, const QList<ParRango>& rangos,
                               bool conOrden, const QString& tituloProceso)
    : reports::ListadoRango(nombre, caption, {4200, 8400, 1500, 1500}, {4200, 8400, 1500, 1500}, tituloProceso),
      m_conOrden(conOrden)
{
    // The print button is not added here: each derived constructor calls agregaImprimir itself
    // after placing its own controls. With conOrden the frame gets two separately named buttons,
    // Option1 for code and Option2 for name, which porCodigo and cargaVentana rely on.
    agregaRangos(rangos);
    if (conOrden)
        filaOpciones(cuerpo())->addWidget(forms::frameOpciones(
            QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación"),
            {{"Option1", "Por Código"}, {"Option2", "Alfabetico"}}));
}

// Selects order by code, but only where m_conOrden says that a separately named Option1 exists.
// Overrides in windows with that frame must call this version, as FLisCli does, or no order is
// preselected.
void ListadoMaestro::cargaVentana()
{
    if (m_conOrden)
        setMarcado(QStringLiteral("Option1"), true);
}

// Adds the two month rows, each using three columns from `columna`: caption, box and month name.
// Returns the next free row, so starting at row 3 puts Mes1 on 3 and Mes2 on 4 and returns 5.
int ListadoMaestro::agregaMeses(QGridLayout* g, int fila, int columna)
{
    for (const auto& [caja, titulo] : {std::pair{"Mes1", "Desde Mes"}, {"Mes2", "Hasta Mes"}}) {
        const QString c = QString::fromLatin1(caja);
        auto* mes = forms::textBox(c, 2);
        mes->setAlignment(Qt::AlignRight);
        mes->setFixedWidth(40);
        g->addWidget(forms::label(QString(), QString::fromLatin1(titulo)), fila, columna);
        g->addWidget(mes, fila, columna + 1);
        // The last character of the box name links box and label: Mes2 goes with NombreMes2.
        // confirmaMes uses the same rule to find the label again.
        auto* nombre = forms::label(QStringLiteral("NombreMes") + c.right(1));
        nombre->setMinimumWidth(90);
        g->addWidget(nombre, fila, columna + 2);
        ++fila;
        // The box name is captured by value because the handler runs long after this loop variable
        // is gone. Keys other than Enter leave at once and keep their normal handling.
        onKeyPress(c, [this, c](forms::Evento& e) {
            if (!e.esEnter())
                return;
            // Enter is discarded and stopped before confirmaMes runs, since that call moves the
            // focus itself.
            e.descartar();
            e.detener();
            confirmaMes(c);
        });
    }
    return fila;
}

// Puts the current month in both boxes, without a leading zero (March is "3"). The names are
// written here as well because confirmaMes, which normally updates them, runs only on Enter.
void ListadoMaestro::mesesActuales()
{
    const QString mes = QString::number(QDate::currentDate().month());
    for (const char* n : {"1", "2"}) {
        setTexto(QStringLiteral("Mes") + QLatin1String(n), mes);
        QString nombre;
        shell::NombreMes(mes, nombre);
        setTexto(QStringLiteral("NombreMes") + QLatin1String(n), nombre);
    }
}

// Uses the text as it stands in the box. confirmaMes checks the month but never rewrites it, so
// "01" and "1" reach the formula as different texts.
QString ListadoMaestro::formulaMes(const QString& caja) const { return report::formulaLiteral(texto(caja)); }

// Accepts or rejects a month after Enter. The text is quoted as a literal before being placed
// inside val(), so it is parsed as an argument and not as formula code. Fractions are cut by the
// int conversion: "12.5" counts as 12 and passes.
void ListadoMaestro::confirmaMes(const QString& caja)
{
    const QString t = texto(caja);
    // The number the text starts with, as Val reads it ("01" is 1, "x" is 0).
    const int mes = int(report::evaluate(report::Formula::parse(QStringLiteral("val(") + report::formulaLiteral(t) + u')'), {})
                            .toDouble());
    // The label is refreshed before the range check, so it follows the typed text even when the
    // month is then refused.
    QString nombre;
    shell::NombreMes(t, nombre);
    setTexto(QStringLiteral("NombreMes") + caja.right(1), nombre);
    // A refused month, such as "13" or "x" (read as 0), beeps and returns the focus to the same
    // box; siguienteCampo is reached only with 1 to 12.
    if (mes < 1 || mes > 12) {
        vb::Beep();
        foco(caja);
        return;
    }
    siguienteCampo();
}

// Meaningful only where Option1 is a separately named button for order by code. FLisDto1 uses that
// name for families and FOrdCli has an indexed Option1 group, so those two read their buttons
// directly.
bool ListadoMaestro::porCodigo() const { return marcado(QStringLiteral("Option1")); }

// ---- one range -----------------------------------------------------------------------------------

ListadoSimple::ListadoSimple(const QString& nombre, const QString& caption, const ParRango& par,
                             const QString& tabla, const QString& campoCodigo, const QString& campoNombre,
                             const QString& informe)
    : ListadoMaestro(nombre, caption, {par}, true), m_tabla(tabla), m_codigo(campoCodigo),
      m_nombreCampo(campoNombre), m_informe(informe), m_par(par.nombre)
{
    // The member m_par keeps just the key of the range, which is all that formula needs later to
    // find the boxes.
    agregaImprimir();
}

// Joins table and code field into a report field: Agentes and AgeCod give {Agentes.AgeCod},
// limited by the range whose key is m_par.
QString ListadoSimple::formula() const
{
    return termino(QStringLiteral("{%1.%2}").arg(m_tabla, m_codigo), m_par);
}

void ListadoSimple::imprime()
{
    auto& p = nuevaPeticion(m_informe);
    p.FormulaSeleccion = formula();
    p.CamposOrden[0].clear();
    // The plus sign precedes the field in each sort entry of this file. For the agents listing
    // this gives +{Agentes.AgeCod} by code and +{Agentes.AgeNom} otherwise.
    p.CamposOrden[0] = QStringLiteral("+{%1.%2}").arg(m_tabla, porCodigo() ? m_codigo : m_nombreCampo);
    lanzaInforme();
}

// ---- customers -------------------------------------------------------------------------------------

namespace {
// One kind of customer listing: its button, its report, and in `anade` an extra condition that is
// appended directly to the range term. A non-empty `anade` must therefore start with its own " AND
// ".
struct TipoListadoCliente {
    const char* opcion;
    const char* caption;
    const char* informe;
    const char* anade;
};
// Names start at Option3 because Option1 and Option2 belong to the order frame of the base class.
// The buttons appear in table order, and a new kind needs only a new row, since constructor,
// informe and formula all loop over this table.
const TipoListadoCliente kTiposCliente[] = {
    {"Option3", "Datos &Generales", "LisCliD.rpt", ""},
    {"Option4", "&Facturación", "LisCliF.rpt", ""},
    {"Option5", "Datos &Bancarios", "LisCliB.rpt", ""},
    {"Option6", "Direcciones &Envio", "LisEnv.rpt", " AND {Envios.EnvNom} <> ' ' AND {Envios.EnvTip} = 'C' "},
    {"Option7", "&Direcciones Fiscales", "LisFis.rpt", " AND {Fiscal.FisNom} <> ' ' AND {Fiscal.FisTip} = 'C' "},
    {"Option8", "&Comentarios", "LisCliO.rpt", ""},
    {"Option9", "&Página WEB / e_mail", "LisCliMail.rpt", ""},
    {"Option10", "&Riesgos", "LisCliRie.rpt", ""},
    {"Option11", "Cuadro de &Ventas", "LisCliVta.rpt", ""},
};
}  // namespace

FLisCli::FLisCli() : ListadoMaestro(QStringLiteral("FLisCli"), QStringLiteral("Listado de Clientes"), {pares::cliente()}, true)
{
    // Captions are decoded as UTF-8 because some carry accents ("&Página WEB"); the button names
    // are plain ASCII, for which Latin-1 is enough.
    QList<forms::Opcion> tipos;
    for (const auto& t : kTiposCliente)
        tipos.append({QString::fromLatin1(t.opcion), QString::fromUtf8(t.caption)});
    auto* marco = forms::frameOpciones(QStringLiteral("frmTipo"), QStringLiteral("Tipo de Listado"), tipos);
    cuerpo()->addWidget(marco);
    agregaImprimir();
}

void FLisCli::cargaVentana()
{
    // The base call selects the order by code; the line after it selects the kind of listing, a
    // separate group of buttons.
    ListadoMaestro::cargaVentana();
    setMarcado(QStringLiteral("Option3"), true);
}

// Returns the report of the first marked row. With none marked it falls back to the general data
// report, the same one as the first row.
QString FLisCli::informe() const
{
    for (const auto& t : kTiposCliente)
        if (marcado(QString::fromLatin1(t.opcion)))
            return QString::fromLatin1(t.informe);
    return QStringLiteral("LisCliD.rpt");
}

// Starts from the customer range and adds the condition of the marked kind. For Option6 the result
// also demands a shipping name other than a blank and EnvTip 'C'; kinds with an empty `anade`
// leave the range term unchanged.
QString FLisCli::formula() const
{
    QString f = termino(QStringLiteral("{Clientes.CliCod}"), QStringLiteral("Cliente"));
    for (const auto& t : kTiposCliente)
        if (marcado(QString::fromLatin1(t.opcion)))
            f += QString::fromLatin1(t.anade);
    return f;
}

void FLisCli::imprime()
{
    auto& p = nuevaPeticion(informe());
    p.FormulaSeleccion = formula();
    p.CamposOrden[0] = porCodigo() ? QStringLiteral("+{Clientes.CliCod}") : QStringLiteral("+{Clientes.CliNom}");
    lanzaInforme();
}

// ---- articles ------------------------------------------------------------------------------------

FLisArt::FLisArt()
    : ListadoMaestro(QStringLiteral("FLisArt"), QStringLiteral("Listado de Artículos"),
                     {pares::articulo(), pares::familia(true)}, true)
{
    // This box does not affect which articles are selected; imprime passes its state to the
    // report.
    cuerpo()->addWidget(forms::checkBox(QStringLiteral("ImprimeDes"),
                                        QStringLiteral("Imprimir &Descripción adiccional en listados")));
    agregaImprimir();
}

QString FLisArt::formula() const
{
    // Both terms are joined with "and", so an article must fall inside the code range and the
    // family range. The keys must match the ranges given to the constructor.
    return termino(QStringLiteral("{Articulo.ArtCod}"), QStringLiteral("Articulo")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{Articulo.ArtFam}"), QStringLiteral("Familia"));
}

void FLisArt::imprime()
{
    auto& p = nuevaPeticion(QStringLiteral("LisArt.rpt"));
    p.FormulaSeleccion = formula();
    // The value is itself formula text, so the letter carries its own single quotes: the report
    // receives the string constant 'S' or 'N', not a bare S or N.
    p.Formulas[QStringLiteral("ImprimeDes")] = marcado(QStringLiteral("ImprimeDes")) ? QStringLiteral("'S'") : QStringLiteral("'N'");
    p.CamposOrden[0] = porCodigo() ? QStringLiteral("+{Articulo.ArtCod}") : QStringLiteral("+{Articulo.ArtNom}");
    lanzaInforme();
}

FLisAlt::FLisAlt()
    : ListadoMaestro(QStringLiteral("FLisAlt"), QStringLiteral("Listado de Referencias Alternativas"),
                     {pares::articulo(), pares::familia(true)}, false)
{
    // The base gets false for conOrden, so there is no order frame and porCodigo has nothing to
    // read in this window.
    agregaImprimir();
}

QString FLisAlt::formula() const
{
    return termino(QStringLiteral("{RefAlt.RefRef}"), QStringLiteral("Articulo")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{Articulo.ArtFam}"), QStringLiteral("Familia"));
}

void FLisAlt::imprime()
{
    auto& p = nuevaPeticion(QStringLiteral("LisAlt.rpt"));
    p.FormulaSeleccion = formula();  // the report's own order
    lanzaInforme();
}

FLisRef::FLisRef()
    : ListadoMaestro(QStringLiteral("FLisRef"), QStringLiteral("Listado de Referencias de Proveedor"),
                     {pares::proveedor(), pares::articulo()}, true)
{
    agregaImprimir();
}

QString FLisRef::formula() const
{
    return termino(QStringLiteral("{Prove.ProCod}"), QStringLiteral("Prove")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{RefPro.RefArt}"), QStringLiteral("Articulo"));
}

void FLisRef::imprime()
{
    auto& p = nuevaPeticion(QStringLiteral("LisRef.rpt"));
    p.FormulaSeleccion = formula();
    // Supplier is the first sort key, so the choice between code and name only orders the articles
    // within each supplier.
    p.CamposOrden[0] = QStringLiteral("+{RefPro.RefPro}");
    p.CamposOrden[1] = porCodigo() ? QStringLiteral("+{RefPro.RefArt}") : QStringLiteral("+{Articulo.ArtNom}");
    lanzaInforme();
}

// ---- shipping and tax addresses --------------------------------------------------------------

FLisDirecciones::FLisDirecciones(bool fiscal)
    : ListadoMaestro(fiscal ? QStringLiteral("FLisFis") : QStringLiteral("FLisEnv"),
                     fiscal ? QStringLiteral("Listado de Datos Fiscales") : QStringLiteral("Listado de Datos de Envio"),
                     {pares::cliente(), pares::proveedor()}, false),
      m_fiscal(fiscal), m_tipo(fiscal ? QStringLiteral("FisTip") : QStringLiteral("EnvTip"))
{
    // One class serves both address listings. The type box name, FisTip or EnvTip, is kept in
    // m_tipo because the handler, cargaVentana and deClientes all look the box up by it.
    auto* h = filaOpciones(cuerpo());
    h->addWidget(forms::label(QString(), QStringLiteral("Tipo (Cliente/Proveedor)")));
    auto* tipo = forms::textBox(m_tipo, 1);
    tipo->setFixedWidth(30);
    h->addWidget(tipo);
    h->addStretch();
    agregaImprimir();
    // The type box comes first because its value decides which of the two ranges applies.
    setPrimerCampo(m_tipo);
    onKeyPress(m_tipo, [this](forms::Evento& e) {
        if (!e.esEnter())
            return;
        e.descartar();
        e.detener();
        // The typed letter is written back in upper case, so "c" becomes "C" and matches the exact
        // comparison in deClientes. Any other text, even an empty one, selects the suppliers.
        const QString t = texto(m_tipo).toUpper();
        setTexto(m_tipo, t);
        const bool clientes = t == u"C";
        // Exactly one pair of boxes ends up enabled. This happens before siguienteCampo, so the
        // focus moves on with the new state already in place.
        for (const char* c : {"Cliente1", "Cliente2"})
            habilita(QString::fromLatin1(c), clientes);
        for (const char* c : {"Prove1", "Prove2"})
            habilita(QString::fromLatin1(c), !clientes);
        siguienteCampo();
    });
}

// Starts on customers. The base version is not called because this window has no order frame to
// preselect.
void FLisDirecciones::cargaVentana() { setTexto(m_tipo, QStringLiteral("C")); }

bool FLisDirecciones::deClientes() const { return texto(m_tipo) == u"C"; }

// The address table has a single code field for both kinds of party, so only the range key
// changes: with "C" the field is compared with the customer boxes, otherwise with the supplier
// boxes.
QString FLisDirecciones::formula() const
{
    const QString campo = m_fiscal ? QStringLiteral("{Fiscal.FisCli}") : QStringLiteral("{Envios.EnvCli}");
    return termino(campo, deClientes() ? QStringLiteral("Cliente") : QStringLiteral("Prove"));
}

void FLisDirecciones::imprime()
{
    const QString base = m_fiscal ? QStringLiteral("LisFis") : QStringLiteral("LisEnv");
    // The report name is put together from two choices: fiscal or shipping, then customer or
    // supplier. Shipping addresses of suppliers give LisEnvPro.rpt.
    auto& p = nuevaPeticion(base + (deClientes() ? QStringLiteral("Cli.rpt") : QStringLiteral("Pro.rpt")));
    p.FormulaSeleccion = formula();
    lanzaInforme();
}

// ---- customer discounts ---------------------------------------------------------------------------

FLisDto1::FLisDto1()
    : ListadoMaestro(QStringLiteral("FLisDto1"), QStringLiteral("Listado de Descuentos de Clientes"),
                     {pares::cliente(), pares::familia()}, false)
{
    // Reuses the names Option1 and Option2 with another meaning, families and customer. That is
    // why the base is told conOrden is false and the frame is built here.
    filaOpciones(cuerpo())->addWidget(forms::frameOpciones(
        QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación"),
        {{"Option1", "Por &Familias"}, {"Option2", "Por &Cliente"}}));
    agregaImprimir();
}

// Preselects the order by customer, whereas the base version would mark Option1.
void FLisDto1::cargaVentana() { setMarcado(QStringLiteral("Option2"), true); }

QString FLisDto1::formula() const
{
    return termino(QStringLiteral("{DtoFam.DtoCli}"), QStringLiteral("Cliente")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{DtoFam.DtoFam}"), QStringLiteral("Familia"));
}

void FLisDto1::imprime()
{
    // The order is chosen through the report itself, so no sort field is set in the request.
    auto& p = nuevaPeticion(marcado(QStringLiteral("Option1")) ? QStringLiteral("LisDtoF1.rpt")
                                                               : QStringLiteral("LisDtoC.rpt"));
    p.FormulaSeleccion = formula();
    lanzaInforme();
}

// ---- ordered listings ---------------------------------------------------------------------------

namespace {
// One way of grouping the customer listing: button caption, the field sorted on first, and the
// report laid out for that group.
struct Agrupacion {
    const char* caption;
    const char* campo;
    const char* informe;
};
// The position of a row is also the index of its button in the Option2 group, since FOrdCli builds
// the buttons by looping over this table. Rows can be moved or added without changing other code,
// but the first one is the default.
const Agrupacion kAgrupaciones[] = {
    {"&Zonas", "+{Clientes.CliZon}", "OrdCliZ.rpt"},
    {"A&gentes", "+{Clientes.CliAge}", "OrdCliA.rpt"},
    {"&Formas de Pago", "+{Clientes.CliPag}", "OrdCliP.rpt"},
    {"&Tarifas", "+{Clientes.CliTar}", "OrdCliT.rpt"},
    {"Tablas de &Dtos.", "+{Clientes.CliTab}", "OrdCliD.rpt"},
    {"Código Im&presión", "+{Clientes.CliCodImp}", "OrdCliI.rpt"},
    {"Cat&egorías", "+{Clientes.CliCat}", "OrdCliC.rpt"},
};

// Here Option1 is one indexed group, 0 for code and 1 for name, unlike the separately named
// Option1 and Option2 of the base frame.
QGroupBox* ordenCodigoNombre(const char* alfabetico)
{
    return forms::frameOpciones(QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación "), QStringLiteral("Option1"),
                                {QStringLiteral("&Código"), QString::fromUtf8(alfabetico)});
}
}  // namespace

FOrdCli::FOrdCli()
    : ListadoMaestro(QStringLiteral("FOrdCli"), QStringLiteral("Listado Ordenado de Clientes"),
                     {conIcono(pares::cliente(), "BuscaCli", "FClien"), conIcono(pares::zona(true), "BuscaZon", "FZonas"),
                      conIcono(pares::agente(true), "BuscaAge", "FAge"), conIcono(pares::pago("F. Pago"), "BuscaPag", "FPagos"),
                      conIcono(pares::tabla(true), "BuscaTab", "FichNom"), conIcono(pares::tarifa(true), "BuscaTar", "FTarifa"),
                      conIcono(pares::categoria(true), "BuscaCat", "FichNom"), pares::impresion(true)},
                     false, kOrdenados)
{
    // The base is given conOrden false because this window has its own two groups: Option2 for the
    // grouping and Option1 for the order inside it.
    QStringList grupos;
    for (const auto& a : kAgrupaciones)
        grupos << QString::fromUtf8(a.caption);
    auto* h = filaOpciones(cuerpo());
    h->addWidget(forms::frameOpciones(QStringLiteral("frmGrupo"), QStringLiteral("Selección de Ordenación del Listado "),
                                      QStringLiteral("Option2"), grupos));
    h->addWidget(ordenCodigoNombre("&Alfabético"));
    h->addStretch();
    agregaImprimir();
}

// Marks the first button of each indexed group, zones and order by code. The base version marks
// Option1 without an index, so it is replaced rather than called.
void FOrdCli::cargaVentana()
{
    setMarcado(QStringLiteral("Option2"), true, 0);
    setMarcado(QStringLiteral("Option1"), true, 0);
}

// Pairs each field with the key of its range and joins the eight terms with "and". A range added
// to the constructor has no effect on the listing until it also gets an entry here.
QString FOrdCli::formula() const
{
    const std::pair<const char*, const char*> terminos[] = {
        {"{Clientes.CliCod}", "Cliente"}, {"{Clientes.CliZon}", "Zona"},   {"{Clientes.CliAge}", "Agente"},
        {"{Clientes.CliTar}", "Tarifa"},  {"{Clientes.CliTab}", "Tabla"},  {"{Clientes.CliCat}", "Cate"},
        {"{Clientes.CliCodImp}", "CodImp"}, {"{Clientes.CliPag}", "Pago"}};
    QStringList partes;
    for (const auto& [campo, par] : terminos)
        partes << termino(QString::fromLatin1(campo), QString::fromLatin1(par));
    return partes.join(QStringLiteral(" and "));
}

void FOrdCli::imprime()
{
    // Starting from 0 makes the zones the fallback if no button is marked. The third button gives
    // 2, hence OrdCliP.rpt sorted first on +{Clientes.CliPag}.
    int grupo = 0;
    for (int i = 0; i < int(std::size(kAgrupaciones)); ++i)
        if (marcado(QStringLiteral("Option2"), i))
            grupo = i;
    auto& p = nuevaPeticion(QString::fromLatin1(kAgrupaciones[grupo].informe));
    p.FormulaSeleccion = formula();
    // The sort list is cleared before its two entries are set. Entry 0 is the grouping and entry 1
    // the order within a group, whichever is assigned first.
    p.limpiaOrden();
    p.CamposOrden[1] = marcado(QStringLiteral("Option1"), 0) ? QStringLiteral("+{Clientes.CliCod}")
                                                             : QStringLiteral("+{Clientes.CliNom}");
    p.CamposOrden[0] = QString::fromLatin1(kAgrupaciones[grupo].campo);
    lanzaInforme();
}

FOrdPro::FOrdPro()
    : ListadoMaestro(QStringLiteral("FOrdPro"), QStringLiteral("Listado Ordenado de Proveedores"),
                     {conIcono(pares::proveedor(), "BuscaPro", "FProve"), conIcono(pares::zona(true), "BuscaZon", "FZonas")},
                     false, kOrdenados)
{
    filaOpciones(cuerpo())->addWidget(forms::frameOpciones(QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación"),
                                                           {{"Option1", "&Código"}, {"Option2", "&Alfabetico"}}));
    agregaImprimir();
    // Set only now, after the base constructor received false: the base then did not build its own
    // order frame, yet its cargaVentana still marks Option1 in the frame made here.
    m_conOrden = true;
}

QString FOrdPro::formula() const
{
    return termino(QStringLiteral("{Prove.ProCod}"), QStringLiteral("Prove")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{Prove.ProZon}"), QStringLiteral("Zona"));
}

void FOrdPro::imprime()
{
    auto& p = nuevaPeticion(QStringLiteral("OrdPro.rpt"));
    p.FormulaSeleccion = formula();
    p.limpiaOrden();
    // Zone comes first, so code or name only orders the suppliers inside each zone.
    p.CamposOrden[0] = QStringLiteral("+{Prove.ProZon}");
    p.CamposOrden[1] = porCodigo() ? QStringLiteral("+{Prove.ProCod}") : QStringLiteral("+{Prove.ProNom}");
    lanzaInforme();
}

FOrdArt::FOrdArt()
    : ListadoMaestro(QStringLiteral("FOrdArt"), QStringLiteral("Listado Ordenado de Artículos"),
                     {conIcono(pares::articulo(), "BuscaArt", "FArti"), conIcono(pares::familia(true), "BuscaFam", "FFami")},
                     false, kOrdenados)
{
    filaOpciones(cuerpo())->addWidget(forms::frameOpciones(QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación"),
                                                           {{"Option1", "&Código"}, {"Option2", "&Alfabetico"}}));
    agregaImprimir();
    // As in FOrdPro, switched on after construction so that the frame built here gets its default
    // without a second frame from the base.
    m_conOrden = true;
}

QString FOrdArt::formula() const
{
    return termino(QStringLiteral("{Articulo.ArtCod}"), QStringLiteral("Articulo")) + QStringLiteral(" and ")
           + termino(QStringLiteral("{Articulo.ArtFam}"), QStringLiteral("Familia"));
}

void FOrdArt::imprime()
{
    auto& p = nuevaPeticion(QStringLiteral("OrdArt.rpt"));
    p.FormulaSeleccion = formula();
    p.limpiaOrden();
    // Family is the leading sort key; the code or name chosen in the frame applies within a
    // family.
    p.CamposOrden[0] = QStringLiteral("+{Articulo.ArtFam}");
    p.CamposOrden[1] = porCodigo() ? QStringLiteral("+{Articulo.ArtCod}") : QStringLiteral("+{Articulo.ArtNom}");
    lanzaInforme();
}

// ---- registration -----------------------------------------------------------------------------

void registraListadosMaestros()
{
    using forms::registraFormulario;
    // Each factory returns a new window on every call. For the ListadoSimple entries the
    // registered name is repeated as the window's own name, and both must stay equal; the
    // remaining arguments are caption, range, table, code field, name field and report.
    registraFormulario(QStringLiteral("FLisAge"), [] {
        return new ListadoSimple(QStringLiteral("FLisAge"), QStringLiteral("Listado de Agentes"), pares::agente(),
                                 QStringLiteral("Agentes"), QStringLiteral("AgeCod"), QStringLiteral("AgeNom"), QStringLiteral("LisAge.rpt"));
    });
    registraFormulario(QStringLiteral("FLisPag"), [] {
        return new ListadoSimple(QStringLiteral("FLisPag"), QStringLiteral("Listado de Formas de Pago"), pares::pago(),
                                 QStringLiteral("Pagos"), QStringLiteral("PagCod"), QStringLiteral("PagNom"), QStringLiteral("LisPag.rpt"));
    });
    registraFormulario(QStringLiteral("FLisFam"), [] {
        return new ListadoSimple(QStringLiteral("FLisFam"), QStringLiteral("Listado de Familias"), pares::familia(),
                                 QStringLiteral("Familias"), QStringLiteral("FamCod"), QStringLiteral("FamNom"), QStringLiteral("LisFam.rpt"));
    });
    registraFormulario(QStringLiteral("FLisPro"), [] {
        return new ListadoSimple(QStringLiteral("FLisPro"), QStringLiteral("Listado de Proveedores"), pares::proveedor(),
                                 QStringLiteral("Prove"), QStringLiteral("ProCod"), QStringLiteral("ProNom"), QStringLiteral("LisPro.rpt"));
    });
    registraFormulario(QStringLiteral("FLisZon"), [] {
        return new ListadoSimple(QStringLiteral("FLisZon"), QStringLiteral("Listado de Zonas"), pares::zona(),
                                 QStringLiteral("Zonas"), QStringLiteral("ZonCod"), QStringLiteral("ZonNom"), QStringLiteral("LisZon.rpt"));
    });
    registraFormulario(QStringLiteral("FLisCli"), [] { return new FLisCli; });
    registraFormulario(QStringLiteral("FLisArt"), [] { return new FLisArt; });
    registraFormulario(QStringLiteral("FLisAlt"), [] { return new FLisAlt; });
    registraFormulario(QStringLiteral("FLisRef"), [] { return new FLisRef; });
    // The flag picks the variant: false gives the shipping addresses and true the fiscal ones,
    // matching the names FLisEnv and FLisFis set in the constructor.
    registraFormulario(QStringLiteral("FLisEnv"), [] { return new FLisDirecciones(false); });
    registraFormulario(QStringLiteral("FLisFis"), [] { return new FLisDirecciones(true); });
    registraFormulario(QStringLiteral("FLisDto1"), [] { return new FLisDto1; });
    registraFormulario(QStringLiteral("FOrdCli"), [] { return new FOrdCli; });
    registraFormulario(QStringLiteral("FOrdPro"), [] { return new FOrdPro; });
    registraFormulario(QStringLiteral("FOrdArt"), [] { return new FOrdArt; });
    registraFormulario(QStringLiteral("FSelCli"), [] { return new FSelCli; });
    registraFormulario(QStringLiteral("FLisDto2"), [] { return new FLisDto2; });
}

}  // namespace analysis
