/*
 * Works out the limits that range windows propose, reading them from the company database. Two
 * functions take code and name from a master table described in TablaRangos; a third finds the
 * group of the running option and folds its extreme documents into one range with
 * AmpliaRangoDocumento. Table and field names enter the SQL from the fixed tables below, while
 * codes, series and parties travel as bound values. RangoDocumentos takes option, type, class and
 * series from the session, so its caller must set them first. A failed read ends a call without a
 * message.
 */
#include "reports/DHasta.h"

#include "db/Sesion.h"
#include "reports/Informe.h"
#include "platform/vb/MsgBox.h"


namespace reports {

// The values follow the field order of RangoTabla. The series row is the one with its last flag
// off, so BuscaCodigoRango ignores "rsSer" and leaves its outputs untouched, while RangoDesdeHasta
// serves it. A further row needs the size raised here and in the header.
const std::array<RangoTabla, 17> TablaRangos = {{
    {"rsSer", "Series", "SerCodKey", "SerCod", "SerNom", true, false},
    {"rsPag", "Pagos", "PagCodKey", "PagCod", "PagNom", true, true},
    {"rsOpe", "Operario", "OpeCodKey", "OpeCod", "OpeNom", true, true},
    {"rsPro", "Prove", "ProCodKey", "ProCod", "ProNom", true, true},
    {"rsBan", "Bancos", "BanCodKey", "BanCod", "BanNom", true, true},
    {"rsCli", "Clientes", "CliCodKey", "CliCod", "CliNom", true, true},
    {"rsAge", "Agentes", "AgeCodKey", "AgeCod", "AgeNom", true, true},
    {"rsZon", "Zonas", "ZonCodKey", "ZonCod", "ZonNom", true, true},
    {"rsFam", "Familias", "FamCodKey", "FamCod", "FamNom", true, true},
    {"rsArt", "Articulo", "ArtCodKey", "ArtCod", "ArtNom", true, true},
    {"rsNImp", "NomImp", "NImpCodKey", "NImpCod", "NImpNom", true, true},
    {"rsNTab", "NomTab", "NTabCodKey", "NTabCod", "NTabNom", true, true},
    {"rsNCat", "NomCat", "NCatCodKey", "NCatCod", "NCatNom", true, true},
    {"rsNRef", "NomRef", "NRefCodKey", "NRefCod", "NRefNom", true, true},
    {"rsNTar", "NomTar", "NTarCodKey", "NTarCod", "NTarNom", true, true},
    {"rsNPla", "NomPla", "NPlaCodKey", "NPlaCod", "NPlaNom", true, true},
    {"rsNAlm", "NomAlm", "NAlmCodKey", "NAlmCod", "NAlmNom", true, true},
}};

namespace {

using Type = report::ColumnInfo::Type;

// Compares tags exactly, case included. Null means an unknown tag, which both callers take as
// nothing to do.
const RangoTabla* rango(const QString& etiqueta)
{
    for (const auto& r : TablaRangos)
        if (etiqueta == QLatin1String(r.etiqueta))
            return &r;
    return nullptr;
}

// The first row of a query giving (text, text); false on any database failure.
bool primeraFila(report::DataSource& src, const QString& sql, const QVariantList& values,
                 QString& a, QString& b, bool& hayFila)
{
    // Success and having a row are separate answers: true with hayFila false means the query ran
    // and found nothing. The texts a and b are written only when there is a row.
    try {
        auto c = src.query(sql, values, {Type::Text, Type::Text});
        hayFila = c->next();
        if (hayFila) {
            a = c->value(0).toString();
            b = c->value(1).toString();
        }
        return true;
    } catch (const report::ReportError&) {
        return false;
    }
}

// One group of options that propose their document range from the same table.
struct GrupoDocumentos {
    QStringList opciones;
    const char* tabla;
    // A null field here or in campoClase drops that condition from the query together with its
    // bound value.
    const char* campoTipo;     // side, or nullptr
    const char* campoClase;    // kind, or nullptr
    const char* campoSerie;
    const char* campoPersona;
    const char* campoNumero;
    const char* campoFecha;
    const char* condicion;     // the states that count (fixed text, no user values)
    const char* numeroAlt = nullptr;  // number field for PEMIAPRO
};

const std::vector<GrupoDocumentos>& grupos()
{
    // An option should stand in one group only: the search in RangoDocumentos does not stop at a
    // match, so a later group would win. As an example, PEMIALB proposes rows of Cabece in states
    // A and F, and PREPALB those in C and Z. Groups that take every state use "1 = 1", because the
    // condition is placed between parentheses and cannot be empty.
    static const std::vector<GrupoDocumentos> g = {
        {{"PPEDPRO", "PPEDCLI", "PPRESU", "PPROFOR", "PACTPRO", "PACTCLI", "PACTPRE", "PACTFOR",
          "PBLOQUE", "PEMIPRO", "PEMICLI", "PEMIPRE", "PEMIFOR", "PLISPPRO", "PLISPCLI", "PLISPPRE",
          "PLISPFOR", "PPPRCAD", "PPCLCAD", "PPRECAD", "PFORCAD"},
         "Cabece", "CabTip", "CabDef", "CabSer", "CabPer", "CabNum", "CabFec", "CabEst = 'P'"},
        {{"PREPPPRO", "PREPPCLI", "PEMIAPRO"},
         "Histo", "HisTip", "HisDef", "HisSer", "HisPer", "HisDoc1", "HisFec",
         "HisEst = 'A' AND COALESCE(HisDoc1, '') <> ''", "HisDoc2"},
        {{"PFACTU", "PEMIFAC3"},
         "Cabece", "CabTip", "CabDef", "CabSer", "CabPer", "CabNum", "CabFec",
         "CabEst IN ('A', 'F') AND COALESCE(CabBlo, 0) = 0"},
        {{"PEMIALB", "PCABECE"},
         "Cabece", "CabTip", "CabDef", "CabSer", "CabPer", "CabNum", "CabFec", "CabEst IN ('A', 'F')"},
        {{"PREPALB", "PREPLALB"},
         "Cabece", "CabTip", "CabDef", "CabSer", "CabPer", "CabNum", "CabFec", "CabEst IN ('C', 'Z')"},
        {{"PPENFAC", "PEXPALB", "PINTERNO", "PEMIINTE"},
         "Cabece", "CabTip", "CabDef", "CabSer", "CabPer", "CabNum", "CabFec", "CabEst = 'A'"},
        {{"PACTUALI", "PPENACT"},
         "EmiFac", "EmiTip", "EmiDef", "EmiSer", "EmiCli", "EmiFac", "EmiFec", "EmiEst = 'F'"},
        {{"PDIAFAC", "PCONFAC"},
         "Factu", "FacTip", nullptr, "FacSer", "FacCli", "FacNum", "FacFec", "FacEst = 'Z'"},
        {{"PREPDFAC", "PSUPCONFAC"},
         "Factu", "FacTip", nullptr, "FacSer", "FacCli", "FacNum", "FacFec", "FacEst = 'C'"},
        {{"PHISFAC", "PREPFAC", "PEXPFAC2", "PFACTURAE", "PGESDOCUM"},
         "Factu", "FacTip", nullptr, "FacSer", "FacCli", "FacNum", "FacFec", "1 = 1"},
        {{"PSUPCONEFE", "PSUPCONREME"},
         "Cobros", nullptr, nullptr, "CobSer", "CobCli", "CobFac", "CobFec", "CobEst = 'Z'"},
        {{"PCONEFE"}, "Cobros", nullptr, nullptr, "CobSer", "CobCli", "CobFac", "CobFec", "CobEst = 'C'"},
        {{"PHISCOB", "PCONREME", "PMAILCOB", "PLISREME"},
         "Cobros", nullptr, nullptr, "CobSer", "CobCli", "CobFac", "CobFec", "1 = 1"},
        {{"PDIAREC", "PEMIREC"},
         "Recibos", nullptr, nullptr, "RecSer", "RecCli", "RecFac", "RecFec", "RecEst = 'Z'"},
        {{"PREPREC"}, "Recibos", nullptr, nullptr, "RecSer", "RecCli", "RecFac", "RecFec", "RecEst = 'C'"},
        {{"PHISLIQ"}, "Liquida", nullptr, nullptr, "LiqSer", "LiqAge", "LiqFac", "LiqFec", "1 = 1"},
    };
    return g;
}

// Reads an optional sign and then digits and dots, stopping at the first other character: " 123/4"
// gives 123, and "A12" gives 0 because nothing is left to convert.
double valorNumero(const QString& n)
{
    const QString t = n.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    while (i < t.size() && (t[i].isDigit() || t[i] == u'.'))
        ++i;
    return t.left(i).toDouble();
}

// The company database, or nothing when it cannot be read (the range is then left alone).
std::unique_ptr<report::DataSource> origen()
{
    try {
        return origenEmpresa();
    } catch (const report::ReportError&) {
        return nullptr;
    }
}

void sinDocumentos()
{
    vb::Beep();
    vb::MsgBox(QStringLiteral("No existen Documentos en esta Serie."), vb::vbInformation);
}

}  // namespace

// Marks a limit not set yet: RangoDocumentos starts both dates from it, and AmpliaRangoDocumento
// replaces it with the first document's date.
QDate fechaCero() { return QDate(1899, 12, 30); }

void RangoDesdeHasta(QString& primero, QString& ultimo, QString& nombre1, QString& nombre2,
                     const QString& etiqueta)
{
    const RangoTabla* r = rango(etiqueta);
    if (!r || !r->desdeHasta)
        return;
    const auto src = origen();
    if (!src)
        return;
    // The first arg() call fills %1 to %3 and leaves %4 open, so that one text serves both
    // directions.
    const QString base = QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1 %4 LIMIT 1")
                             .arg(QLatin1String(r->campoCodigo), QLatin1String(r->campoNombre),
                                  QLatin1String(r->tabla));
    bool hay = false;
    if (!primeraFila(*src, base.arg(QStringLiteral("ASC")), {}, primero, nombre1, hay))
        return;
    // An empty table clears all four outputs, whereas the failed read above leaves them as the
    // caller passed them.
    if (!hay) {
        primero.clear(), ultimo.clear(), nombre1.clear(), nombre2.clear();
        return;
    }
    // The same query backwards gives the last code; in a table of one row both ends are that row.
    primeraFila(*src, base.arg(QStringLiteral("DESC")), {}, ultimo, nombre2, hay);
}

void BuscaCodigoRango(QString& codigo, QString& nombre, bool& encontrado, const QString& etiqueta)
{
    const RangoTabla* r = rango(etiqueta);
    if (!r || !r->buscaCodigo)
        return;
    // Set before the database is touched, so a failed read also answers false. In that case the
    // typed code and name stay; they are cleared only after a query that ran and found no row.
    encontrado = false;
    const auto src = origen();
    if (!src)
        return;
    const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ? LIMIT 1")
                            .arg(QLatin1String(r->campoCodigo), QLatin1String(r->campoNombre),
                                 QLatin1String(r->tabla));
    QString c, n;
    bool hay = false;
    if (!primeraFila(*src, sql, {codigo}, c, n, hay))
        return;
    if (hay) {
        codigo = c;
        nombre = n;
        encontrado = true;
    } else {
        codigo.clear();
        nombre.clear();
    }
}

// Each limit is tested on its own, so the first document sets both ends of both ranges. On equal
// values the limit already held stays. Numbers are compared by value but kept as text: with limits
// "5" and "12", "9" changes nothing, although as text it sorts after "12".
void AmpliaRangoDocumento(QDate& fechaMenor, QDate& fechaMayor, const QDate& fecha,
                          QString& numeroMenor, QString& numeroMayor, const QString& numero)
{
    if (fechaMenor == fechaCero() || !fechaMenor.isValid() || fechaMenor > fecha)
        fechaMenor = fecha;
    if (fechaMayor == fechaCero() || !fechaMayor.isValid() || fechaMayor < fecha)
        fechaMayor = fecha;
    const double v = valorNumero(numero);
    if (numeroMenor.isEmpty() || valorNumero(numeroMenor) > v)
        numeroMenor = numero;
    if (numeroMayor.isEmpty() || valorNumero(numeroMayor) < v)
        numeroMayor = numero;
}

// First checks that the series has any document from the first party on, then fetches up to four
// extreme documents and widens the range with each. The outputs are reset at the start, so an
// option found in no group returns empty numbers and fechaCero() without a message.
void RangoDocumentos(const QString& primeraPersona, const QString& ultimaPersona,
                     QString& primerNumero, QString& ultimoNumero, QDate& primeraFecha,
                     QDate& ultimaFecha)
{
    primerNumero.clear();
    ultimoNumero.clear();
    primeraFecha = fechaCero();
    ultimaFecha = fechaCero();
    const auto& s = db::sesion();
    const GrupoDocumentos* g = nullptr;
    for (const auto& grupo : grupos())
        if (grupo.opciones.contains(s.ProgramaActivo))
            g = &grupo;
    if (!g)
        return;
    // PEMIAPRO shares table and states with the other options of its group but takes its number
    // from HisDoc2 instead of HisDoc1.
    const char* campoNumero = (g->numeroAlt && s.ProgramaActivo == u"PEMIAPRO") ? g->numeroAlt
                                                                                 : g->campoNumero;

    // The documents of the series from the first party on, and those that count.
    QStringList serie;
    // The placeholders are positional, so each value must be appended in the order of its
    // condition. For PHISFAC, which has no class field, that gives FacTip, FacSer, FacCli and then
    // the upper party added further down.
    QVariantList valores;
    if (g->campoTipo) {
        serie << QStringLiteral("%1 = ?").arg(QLatin1String(g->campoTipo));
        valores << s.TipoDocumento;
    }
    if (g->campoClase) {
        serie << QStringLiteral("%1 = ?").arg(QLatin1String(g->campoClase));
        valores << s.ClaseDocumento;
    }
    serie << QStringLiteral("%1 = ?").arg(QLatin1String(g->campoSerie))
          << QStringLiteral("%1 >= ?").arg(QLatin1String(g->campoPersona));
    valores << s.SerieDocumento << primeraPersona;
    const QString desde = serie.join(QStringLiteral(" AND "));
    const QString tabla = QLatin1String(g->tabla);
    const QString persona = QLatin1String(g->campoPersona);
    const QString numero = QLatin1String(campoNumero);
    const QString fecha = QLatin1String(g->campoFecha);

    std::unique_ptr<report::DataSource> src;
    try {
        src = origenEmpresa();
        // This check is wider than the search that follows: it has neither upper party nor state.
        // Finding nothing here spares the four queries, and the return keeps the message from
        // appearing twice.
        auto c = src->query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(tabla, desde),
                            valores, {Type::Number});
        if (!c->next()) {
            sinDocumentos();
            return;
        }
        // Candidates: earliest and latest date, lowest and highest number; ties go to the
        // document met first along the index (party, then number).
        const QString cuenta = desde + QStringLiteral(" AND %1 <= ? AND (%2)")
                                           .arg(persona, QLatin1String(g->condicion));
        QVariantList v = valores;
        v << ultimaPersona;
        // Left open after ORDER BY: each entry of orden completes it. Rows without a date are
        // excluded because every row found supplies a date as well as a number.
        const QString base = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 AND %2 IS NOT NULL ORDER BY ")
                                 .arg(numero, fecha, tabla, cuenta);
        // Orders the numbers by value, in line with valorNumero: 9 comes before 10, which plain
        // text order would reverse.
        const QString val = QStringLiteral("CAST(TRIM(%1) AS REAL)").arg(numero);
        const QStringList orden = {
            QStringLiteral("%1 ASC, %2, %3").arg(fecha, persona, numero),
            QStringLiteral("%1 DESC, %2, %3").arg(fecha, persona, numero),
            QStringLiteral("%1 ASC, %2, %3").arg(val, persona, numero),
            QStringLiteral("%1 DESC, %2, %3").arg(val, persona, numero),
        };
        // All four rows come from the same set, so together they hold its extremes. If no document
        // qualifies, none of the queries gives a row and the start values remain for the test
        // below.
        for (const QString& o : orden) {
            auto r = src->query(base + o + QStringLiteral(" LIMIT 1"), v, {Type::Text, Type::Date});
            if (r->next())
                AmpliaRangoDocumento(primeraFecha, ultimaFecha, r->value(1).toDate(), primerNumero,
                                     ultimoNumero, r->value(0).toString());
        }
    } catch (const report::ReportError&) {
        return;  // a database failure ends the search quietly with what was gathered
    }
    // Reached only when the queries ran, since a failure has already returned; start values left
    // here therefore lead to the message.
    if (primeraFecha != fechaCero() && !primerNumero.isEmpty()) {
        if (primeraFecha > ultimaFecha)
            std::swap(primeraFecha, ultimaFecha);
        if (primerNumero > ultimoNumero)
            std::swap(primerNumero, ultimoNumero);
    } else {
        sinDocumentos();
    }
}

}  // namespace reports
