/*
 * Loads a comma-separated export in DOS code page text into a fresh company database and then
 * copies that database over the working one. CargaFicheroDOS copies a template and handles the
 * export line by line: leeLinea uses the record type at position 1 to pick a table and layout,
 * ajusta fits the values to the table's field types, and the row is added or, for tax types,
 * updated. A Fallo or an unexpected database error abandons the load and deletes the new file,
 * while a FilaRechazada, a duplicate key or a few other refusals just leave that row out and list
 * it. ImportaFicheroDOS asks for exclusive use and closes the company after a successful load, so
 * a bad export leaves the working database as it was. The session supplies the bank entity table
 * and the path of the working database.
 */
#include "tools/ImportacionDOS.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Instalacion.h"
#include "db/RegistroTexto.h"
#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/os/CodePage.h"
#include "platform/os/Paths.h"
#include "shell/Identificadores.h"
#include "tools/ProcesoLargo.h"

namespace tools {

namespace {

// ---- field kinds ------------------------------------------------------------------------

enum class Tipo {
    Codigo,    // trailing blanks off, upper case
    Texto,     // trailing blanks off
    DosTexto,  // DOS letters, trailing blanks off
    DosNombre, // as DosTexto, upper case
    // llena stores this as a double through NumeroDOS, so text without digits gives 0 instead of
    // an error.
    Numero,
    // llena puts the character 1 in front of these values and ajusta takes it off again when the
    // field is a date, text or memo.
    TalCual,  // as it stands (dates in day/month/year)
    Corta,    // trailing blanks off, first n characters
    CortaMay, // the same in upper case
    Primeros, // first n characters as they stand
};

struct Campo {
    // Counted from 1 as in Posiciones; position 1 is the record type.
    int pos;
    // Must point to text that lives as long as the program, because nombreCampo keeps the pointer
    // as its cache key.
    const char* campo;
    Tipo tipo;
    // Used by Corta, CortaMay and Primeros alone. An entry of those kinds left at 0 would store an
    // empty text.
    int n = 0;
};

using T = Tipo;

// A line that cannot be read: the message names line, field and value; nothing is imported.
struct Fallo {
    // The line number is not kept here; CargaFicheroDOS adds it when it catches the error.
    QString campo, valor, motivo;
};
// A row the table cannot take as it stands (a text longer than its field): the row is left out
// and listed, as the rows the database refuses.
struct FilaRechazada {
    // Needs to stay a type apart from Fallo: CargaFicheroDOS catches this one inside the loop and
    // goes on with the next line, and catches Fallo outside it.
    QString campo, valor, motivo;
};

// Takes off blanks at the end and keeps those at the start, so a code with leading blanks stays
// different from one without them. Text made of blanks alone becomes empty.
QString sinBlancosFinales(QString s) {
    while (!s.isEmpty() && s.back() == QLatin1Char(' '))
        s.chop(1);
    return s;
}

// Plain text of a field: CP850 letters, control characters as blanks.
QString textoPlano(const QByteArray& b) {
    QString s = os::desdeCp850(b);
    for (QChar& c : s)
        if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
    return s;
}

// Turns the bytes of one field into text. For Corta and CortaMay the blanks go before the cut, so
// the n characters are counted on the trimmed text; Primeros cuts without trimming. llena handles
// Numero and TalCual itself and does not send them here.
QString convierte(const QByteArray& campo, Tipo tipo, int n) {
    switch (tipo) {
    case T::Codigo:
        return sinBlancosFinales(textoPlano(campo)).toUpper();
    case T::Texto:
        return sinBlancosFinales(textoPlano(campo));
    case T::DosTexto:
        return sinBlancosFinales(TextoDOS(campo));
    case T::DosNombre:
        return sinBlancosFinales(TextoDOS(campo)).toUpper();
    case T::Corta:
        return sinBlancosFinales(textoPlano(campo)).left(n);
    case T::CortaMay:
        return sinBlancosFinales(textoPlano(campo)).left(n).toUpper();
    case T::Primeros:
        return textoPlano(campo).left(n);
    case T::TalCual:
    case T::Numero:
        return textoPlano(campo);
    }
    return {};
}

// ---- record layouts ----------------------------------------------------------------------

const QList<Campo> kClientes = {
    {3, "CliCod", T::Texto},        {4, "CliNom", T::DosNombre},    {5, "CliRaz", T::DosTexto},
    {6, "CliDom", T::DosTexto},     {7, "CliPob", T::DosTexto},     {8, "CliPro", T::DosTexto},
    {9, "CliPos", T::Texto},        {10, "CliDni", T::Texto},       {12, "CliTra", T::CortaMay, 6},
    {13, "CliTel1", T::Texto},      {14, "CliFax", T::Texto},       {15, "CliNomBan", T::DosTexto},
    {16, "CliDomBan", T::DosTexto}, {17, "CliPobBan", T::DosTexto}, {18, "CliProBan", T::DosTexto},
    {19, "CliPosBan", T::Texto},    {20, "CliEnt", T::Texto},       {21, "CliOfi", T::Texto},
    {22, "CliDC", T::Texto},        {23, "CliCue", T::Corta, 10},   {24, "CliClaBan", T::Texto},
    {25, "CliCta", T::Texto},       {26, "CliTar", T::Codigo},      {27, "CliDto1", T::Numero},
    {28, "CliDto3", T::Numero},     {29, "CliDto2", T::Numero},     {30, "CliFac", T::Texto},
    {31, "CliIva", T::Texto},       {32, "CliDia1", T::Numero},     {33, "CliDia2", T::Numero},
    {34, "CliPag", T::Texto},       {35, "CliMes", T::Numero},      {36, "CliCat", T::Codigo},
    {37, "CliZon", T::Codigo},      {38, "CliAge", T::Codigo},      {39, "CliTab", T::Codigo},
    {40, "CliRie2C", T::Numero},    {42, "CliRie1C", T::Numero},    {43, "CliRie3C", T::Numero},
};

// Positions without an entry, here 1, 2, 11 and 26, are not stored by llena. leeLinea reads 1 and
// 2 itself to reach this layout: type 22 with sub-type byte 2.
const QList<Campo> kProve = {
    {3, "ProCod", T::Codigo},       {4, "ProNom", T::DosNombre},    {5, "ProRaz", T::DosTexto},
    {6, "ProDom", T::DosTexto},     {7, "ProPob", T::DosTexto},     {8, "ProPro", T::DosTexto},
    {9, "ProPos", T::Texto},        {10, "ProDni", T::Texto},       {12, "ProTra", T::CortaMay, 6},
    {13, "ProTel1", T::Texto},      {14, "ProFax", T::Texto},       {15, "ProNomBan", T::DosTexto},
    {16, "ProDomBan", T::DosTexto}, {17, "ProPobBan", T::DosTexto}, {18, "ProProBan", T::DosTexto},
    {19, "ProPosBan", T::Texto},    {20, "ProEnt", T::Texto},       {21, "ProOfi", T::Texto},
    {22, "ProDC", T::Texto},        {23, "ProCue", T::Corta, 10},   {24, "ProClaBan", T::Texto},
    {25, "ProCta", T::Texto},       {27, "ProDto1", T::Numero},     {28, "ProDto2", T::Numero},
    {29, "ProDto3", T::Numero},     {30, "ProFac", T::Texto},       {31, "ProIva", T::Texto},
    {32, "ProDia1", T::Numero},     {33, "ProDia2", T::Numero},     {34, "ProPag", T::Texto},
    {35, "ProMes", T::Numero},      {36, "ProCat", T::Codigo},      {37, "ProZon", T::Codigo},
};

const QList<Campo> kOperario = {{3, "OpeCod", T::Codigo},   {4, "OpeNom", T::DosNombre},
                                {5, "OpeCat", T::DosTexto}, {6, "OpeDep", T::DosTexto},
                                {7, "OpeSec", T::DosTexto}, {8, "OpeJef", T::DosTexto}};
const QList<Campo> kTraspo = {{3, "TrasCod", T::CortaMay, 6}, {4, "TrasNom", T::DosNombre}};
// BanEnt, BanOfi, BanDC and BanCue are the four parts cuentaBancaria joins, so they must be in the
// map before it runs. Position 15 goes to BanNom2; BanNomBan is not in the layout and gets a value
// when the entity is found.
const QList<Campo> kBancos = {
    {3, "BanCod", T::CortaMay, 6}, {4, "BanNom", T::DosNombre},  {6, "BanDom", T::DosTexto},
    {7, "BanPob", T::DosTexto},    {8, "BanPro", T::DosTexto},   {9, "BanPos", T::DosTexto},
    {10, "BanDni", T::DosTexto},   {15, "BanNom2", T::DosTexto}, {20, "BanEnt", T::Texto},
    {21, "BanOfi", T::Texto},      {22, "BanDC", T::Texto},      {23, "BanCue", T::Corta, 10},
    {25, "BanCta", T::Texto},      {27, "BanSuf", T::Texto}};
// Shares record type 33 with kEnvios, and both read the same positions 4 to 12. Position 2 decides
// which of the two tables gets the line.
const QList<Campo> kFiscal = {
    {4, "FisCli", T::Texto},     {5, "FisCod", T::Texto},    {6, "FisNom", T::DosNombre},
    {7, "FisRaz", T::DosTexto},  {8, "FisDom", T::DosTexto}, {9, "FisPob", T::DosTexto},
    {10, "FisPro", T::DosTexto}, {11, "FisPos", T::Texto},   {12, "FisDni", T::Texto}};
const QList<Campo> kEnvios = {
    {4, "EnvCli", T::Texto},     {5, "EnvCod", T::Texto},    {6, "EnvNom", T::DosNombre},
    {7, "EnvRaz", T::DosTexto},  {8, "EnvDom", T::DosTexto}, {9, "EnvPob", T::DosTexto},
    {10, "EnvPro", T::DosTexto}, {11, "EnvPos", T::Texto},   {12, "EnvDni", T::Texto}};
const QList<Campo> kAgentes = {{2, "AgeCod", T::Codigo},  {3, "AgeNom", T::DosNombre},
                               {20, "AgeSup", T::Codigo}, {21, "AgeCSup", T::Numero},
                               {22, "AgeTVen", T::Texto}, {23, "AgeTCom", T::Texto},
                               {24, "AgeCom", T::Numero}, {25, "AgeRet", T::Numero}};
const QList<Campo> kArticulo = {{2, "ArtCod", T::Codigo},
                                {3, "ArtNom", T::DosNombre},
                                {4, "ArtFam", T::Codigo},
                                {5, "ArtIva", T::Codigo}};
// Positions 4 and 17 are left out because leeLinea derives AlmUbi, AlmSer, AlmCon and AlmIva from
// them.
const QList<Campo> kAlmacen = {
    {2, "AlmCod", T::Codigo},   {3, "AlmArt", T::Codigo},    {5, "AlmBen", T::Numero},
    {6, "AlmSIni", T::Numero},  {7, "AlmSMax", T::Numero},   {8, "AlmSMin", T::Numero},
    {9, "AlmSAct", T::Numero},  {10, "AlmSPenR", T::Numero}, {11, "AlmSPenS", T::Numero},
    {12, "AlmSRes", T::Numero}, {13, "AlmSReg", T::Numero},  {14, "AlmPreM", T::Numero},
    {15, "AlmPreV", T::Numero}, {16, "AlmPreU", T::Numero}};
const QList<Campo> kTarifas = {
    {2, "TarCod", T::Codigo}, {3, "TarRef", T::Codigo}, {4, "TarPre", T::Numero}};
const QList<Campo> kRefPro = {
    {2, "RefPro", T::Codigo}, {3, "RefArt", T::Codigo}, {4, "RefRef", T::Codigo}};
const QList<Campo> kFamilias = {{3, "FamCod", T::Codigo},
                                {4, "FamNom", T::DosNombre},
                                {5, "FamCta", T::Texto},
                                {8, "FamNiv", T::Numero},
                                {9, "FamSup", T::Codigo}};
const QList<Campo> kZonas = {{3, "ZonCod", T::Codigo}, {4, "ZonNom", T::DosNombre}};
// Position 2 is absent because it may hold either a customer or a table code; leeLinea tells them
// apart by its last byte.
const QList<Campo> kDtoFam = {{3, "DtoFam", T::Codigo},
                              {4, "DtoImp1", T::Numero},
                              {5, "DtoImp2", T::Numero},
                              {6, "DtoDes", T::Numero}};
const QList<Campo> kComision = {
    {2, "ComCod", T::Codigo},  {3, "ComTar", T::Codigo},  {4, "ComRef", T::Codigo},
    {5, "ComDes1", T::Numero}, {6, "ComDes2", T::Numero}, {7, "ComComD", T::Numero},
    {8, "ComCan1", T::Numero}, {9, "ComCan2", T::Numero}, {10, "ComComI", T::Numero}};
// IvaCod is not listed: leeLinea reads it from position 2 with both ends trimmed, as it is also
// the key of the search.
const QList<Campo> kIva = {{3, "IvaNom", T::DosNombre}, {4, "IvaPor", T::Numero},
                           {5, "IvaRec", T::Numero},    {6, "IvaBasI", T::Numero},
                           {7, "IvaBasR", T::Numero},   {8, "IvaCuoI", T::Numero},
                           {9, "IvaCuoR", T::Numero}};
const QList<Campo> kPagos = {{2, "PagCod", T::Codigo}, {3, "PagNom", T::DosNombre},
                             {4, "PagVto", T::Numero}, {5, "PagDes", T::Numero},
                             {6, "PagInt", T::Numero}, {7, "PagEmi", T::Codigo},
                             {8, "PagEnt", T::Numero}};
const QList<Campo> kSeries = {{2, "SerCod", T::CortaMay, 2},  {3, "SerPPro", T::TalCual},
                              {6, "SerPCli", T::TalCual},     {9, "SerPres", T::TalCual},
                              {12, "SerProf", T::TalCual},    {15, "SerAlbP", T::TalCual},
                              {16, "SerRec", T::TalCual},     {18, "SerAlb", T::TalCual},
                              {19, "SerInt", T::Primeros, 6}, {21, "SerFac", T::TalCual}};
// CabTip comes from the byte at position 2, and leeLinea may replace CabEst and CabDef after this
// layout has been read.
const QList<Campo> kCabece = {
    {3, "CabEst", T::Codigo},   {4, "CabDef", T::Codigo},   {5, "CabPer", T::Codigo},
    {6, "CabNum", T::TalCual},  {7, "CabFec", T::TalCual},  {8, "CabSer", T::Codigo},
    {9, "CabFac", T::TalCual},  {10, "CabPre", T::TalCual}, {11, "CabSPed", T::Codigo},
    {13, "CabCon", T::Codigo},  {15, "CabEnv", T::Codigo},  {16, "CabFis", T::Codigo},
    {17, "CabAge", T::Codigo},  {18, "CabTar", T::Codigo},  {19, "CabPag", T::Codigo},
    {20, "CabDEsp", T::Numero}, {21, "CabDto2", T::Numero}, {22, "CabPor", T::Numero},
    {23, "CabGas", T::Numero},  {24, "CabBul", T::Numero},  {25, "CabKil", T::Numero},
    {26, "CabTot", T::Numero}};
// Positions 2, 8 and 9 are missing because leeLinea turns them into HisTip, HisTMov and HisTLin
// with rules of their own.
const QList<Campo> kHisto = {
    {3, "HisEst", T::Codigo},    {4, "HisLin", T::Codigo},    {5, "HisAlm", T::Codigo},
    {6, "HisRef", T::Codigo},    {7, "HisFec", T::TalCual},   {10, "HisDes", T::DosTexto},
    {11, "HisCan", T::Numero},   {12, "HisPre", T::Numero},   {13, "HisDto", T::Numero},
    {14, "HisCom", T::Numero},   {15, "HisImp", T::Numero},   {16, "HisApl", T::Codigo},
    {17, "HisMed", T::Numero},   {18, "HisTex", T::Codigo},   {19, "HisPer", T::Codigo},
    {20, "HisPer2", T::Codigo},  {21, "HisDoc1", T::TalCual}, {22, "HisDoc2", T::TalCual},
    {23, "HisDoc3", T::TalCual}, {24, "HisSer", T::Codigo},   {25, "HisFam", T::Codigo},
    {26, "HisAge", T::Codigo},   {27, "HisZon", T::Codigo},   {28, "HisAct", T::Numero},
    {29, "HisIva", T::Numero},   {30, "HisRec", T::Numero}};
const QList<Campo> kEmiFac = {
    {3, "EmiCli", T::Codigo},  {4, "EmiSer", T::Codigo},   {5, "EmiFac", T::TalCual},
    {6, "EmiAlb", T::TalCual}, {7, "EmiFec", T::TalCual},  {8, "EmiEst", T::Codigo},
    {9, "EmiPag", T::Codigo},  {10, "EmiIva", T::TalCual}, {11, "EmiFor", T::TalCual}};
// Positions 2 to 4 are read in leeLinea, since the value at 2 decides which of FacCli and FacCta
// receives position 3 and which receives 4.
const QList<Campo> kFactu = {
    {5, "FacEst", T::Codigo},    {6, "FacSer", T::Codigo},    {7, "FacNum", T::TalCual},
    {8, "FacFec", T::TalCual},   {9, "FacPro", T::Codigo},    {10, "FacBru", T::Numero},
    {11, "FacDto1", T::Numero},  {12, "FacDto2", T::Numero},  {13, "FacDto3", T::Numero},
    {14, "FacPor", T::Numero},   {15, "FacGas", T::Numero},   {16, "FacBas1", T::Numero},
    {17, "FacBas2", T::Numero},  {18, "FacBas3", T::Numero},  {19, "FacIva1", T::Numero},
    {20, "FacIva2", T::Numero},  {21, "FacIva3", T::Numero},  {22, "FacCuoI1", T::Numero},
    {23, "FacCuoI2", T::Numero}, {24, "FacCuoI3", T::Numero}, {25, "FacRec1", T::Numero},
    {26, "FacRec2", T::Numero},  {27, "FacRec3", T::Numero},  {28, "FacCuoR1", T::Numero},
    {29, "FacCuoR2", T::Numero}, {30, "FacCuoR3", T::Numero}, {31, "FacEnt", T::Numero},
    {35, "FacNet", T::Numero},   {36, "FacPag", T::Codigo},   {37, "FacCob", T::Codigo}};
const QList<Campo> kCobros = {{2, "CobCli", T::Codigo},  {3, "CobBan", T::Codigo},
                              {4, "CobSer", T::Codigo},  {5, "CobFac", T::TalCual},
                              {6, "CobFec", T::TalCual}, {7, "CobNet", T::Numero},
                              {8, "CobRec", T::TalCual}, {9, "CobVto", T::TalCual},
                              {10, "CobImp", T::Numero}, {11, "CobEst", T::Codigo}};
const QList<Campo> kRecibos = {{2, "RecEst", T::TalCual}, {3, "RecCli", T::Codigo},
                               {4, "RecRec", T::TalCual}, {5, "RecSer", T::Codigo},
                               {6, "RecFac", T::TalCual}, {7, "RecFec", T::TalCual},
                               {8, "RecVto", T::TalCual}, {9, "RecImp", T::Numero}};
const QList<Campo> kLiquida = {
    {2, "LiqSer", T::Codigo},  {3, "LiqFac", T::TalCual}, {4, "LiqAlb", T::TalCual},
    {5, "LiqEst", T::TalCual}, {6, "LiqCli", T::Codigo},  {7, "LiqAge", T::Codigo},
    {8, "LiqASup", T::Codigo}, {9, "LiqFec", T::TalCual}, {10, "LiqCue", T::Codigo},
    {11, "LiqNet", T::Numero}, {12, "LiqCom", T::Numero}, {13, "LiqCob", T::TalCual},
    {14, "LiqRet", T::Numero}, {15, "LiqTot", T::Numero}};

// Written as the country of customers, suppliers and banks whatever the line holds.
const QString kEspana = QStringLiteral("ES ESPAÑA");

// ---- one line into one row ---------------------------------------------------------------

// The positions of a line (1-based); past the last comma every position repeats the rest.
// A field is handed out over the line's own bytes (the line outlives the row made of it).
struct Posiciones {
    // A reference, not a copy: the line must stay alive and unchanged while this object or a field
    // taken from it is in use.
    const QByteArray& linea;
    std::vector<qsizetype> comas;
    explicit Posiciones(const QByteArray& l) : linea(l) {
        // The layouts reach position 43, which takes 42 commas, so a line of that size fits
        // without growing the vector.
        comas.reserve(48);
        for (qsizetype i = l.indexOf(','); i >= 0; i = l.indexOf(',', i + 1))
            comas.push_back(i);
    }
    // For the line "22,X,ABC" the commas are at 2 and 4, so position 3 runs from byte 5 to the end
    // and gives "ABC". Position 9 is held to the last field and gives "ABC" too. A line without
    // commas is returned whole for any position from 1 up.
    QByteArray operator[](int pos) const {
        const int campos = int(comas.size()) + 1;
        const int i = std::min(pos - 1, campos - 1);
        // Position 0 or below yields an empty field instead of an index before the first comma.
        if (i < 0) return QByteArray();
        const qsizetype desde = i == 0 ? 0 : comas[size_t(i - 1)] + 1;
        const qsizetype hasta = i < campos - 1 ? comas[size_t(i)] : linea.size();
        // The result is a view into the line without a terminating zero of its own, so readers
        // must go by its size, as NumeroDOS does.
        return QByteArray::fromRawData(linea.constData() + desde, hasta - desde);
    }
};

// A row to store: the table, the values by field, and for the tax types an update.
struct Fila {
    // Left empty by leeLinea for a line that is to be skipped; CargaFicheroDOS tests this before
    // anything else in the row.
    QString tabla;
    QString palabra; // the table word of messages
    QVariantMap campos;
    bool actualiza = false; // Iva: update the row of the same code, or add it
};

// The code of a one-byte sub-type or side field; the empty field has none.
int caracter(const QByteArray& campo, const char* nombre) {
    QByteArray b = campo;
    // Without this byte the kind of record is unknown, so an empty field stops the whole import
    // and not just this row.
    if (b.isEmpty())
        throw Fallo{QString::fromLatin1(nombre), {}, QStringLiteral("falta el carácter")};
    // The value is the byte's code, not a digit: the character "1" gives 49 and does not match
    // sub-type 1. The unsigned cast keeps bytes above 127 positive.
    return static_cast<unsigned char>(b[0]);
}

// The name of a layout's field as text, made once per field of the layouts (a file of a
// million lines names the same few dozen fields again and again).
const QString& nombreCampo(const char* campo) {
    // One cache per thread needs no lock. The returned reference points into the hash, and a later
    // insertion may move its entries, so it must be used before the next call, as llena does.
    thread_local QHash<const char*, QString> nombres; // by the layout's own pointer
    auto it = nombres.constFind(campo);
    if (it == nombres.constEnd()) it = nombres.insert(campo, QString::fromLatin1(campo));
    return *it;
}

// Adds the fields of a layout to the map, replacing values already there under the same name;
// fixed values meant to override the line must therefore be inserted after this call. On a short
// line the entries past the end all receive the last field, following the rule of Posiciones.
void llena(const Posiciones& p, const QList<Campo>& disposicion, QVariantMap& campos) {
    for (const Campo& c : disposicion) {
        const QByteArray b = p[c.pos];
        const QString& nombre = nombreCampo(c.campo);
        if (c.tipo == T::Numero)
            campos.insert(nombre, NumeroDOS(b));
        else if (c.tipo == T::TalCual)
            campos.insert(nombre, QStringLiteral("\x01") + textoPlano(b)); // marked: as it stands
        else
            campos.insert(nombre, convierte(b, c.tipo, c.n));
    }
}

// The account derivation of customers, suppliers and banks: the IBAN when the four parts make
// a 20-digit account, and the bank's name and SWIFT code when its entity is known.
void cuentaBancaria(QVariantMap& c, const char* ent, const char* ofi, const char* dc,
                    const char* cue, const char* iban, const char* nomBan, const char* swift) {
    // Reads the parts from the map and not from the line, so llena has to run first. BanCue,
    // CliCue and ProCue have already been cut to 10 characters there.
    const QStringList partes = {c.value(ent).toString().trimmed(),
                                c.value(ofi).toString().trimmed(), c.value(dc).toString().trimmed(),
                                c.value(cue).toString().trimmed()};
    for (const QString& parte : partes)
        if (parte.isEmpty()) return; // a missing part: no account, no IBAN
    const QString cuenta = partes.join(QString());
    // The total length is checked, not that of each part: 4 + 4 + 2 + 10 digits pass, while a part
    // one digit short makes 19 and leaves the row without an IBAN.
    static const QRegularExpression digitos(QStringLiteral("^\\d{20}$"));
    if (!digitos.match(cuenta).hasMatch()) return;
    const QString control = shell::DigitosControlIBAN(cuenta);
    if (control.isEmpty()) return;
    // The control text goes in front of the 20 digits. From here on the IBAN stays in the row even
    // if the bank itself is not found.
    c.insert(QString::fromLatin1(iban), control + cuenta);
    // This is the session's own recordset, not one of the database being filled. The search
    // changes its index and current record for whoever uses it next.
    dao::Recordset& ent_ = db::sesion().rsEntidades;
    if (!ent_.isOpen()) return;
    ent_.setIndex(QStringLiteral("EntCodKey"));
    ent_.seek(dao::SeekOp::Equal, {partes[0]});
    if (ent_.noMatch()) return;
    // Replaces the bank name read from the line, so the entity table wins when it knows the code;
    // otherwise the name from the export remains.
    c.insert(QString::fromLatin1(nomBan), ent_.value("EntNom").toString());
    c.insert(QString::fromLatin1(swift), ent_.value("EntSWIFT").toString());
}

// The row of one line; empty `tabla` when the line is skipped.
Fila leeLinea(const QByteArray& linea) {
    const Posiciones p(linea);
    Fila f;
    QVariantMap& c = f.campos;
    // A field that is no number gives 0, which has no case below. An empty line in the middle of
    // the file therefore ends in the default branch and stops the import.
    const int tipo = int(NumeroDOS(p[1]));
    // Names the destination and its word for messages. A branch that returns an empty Fila instead
    // makes the caller skip the line without an error.
    auto tabla = [&](const char* t, const char* palabra) {
        f.tabla = QString::fromLatin1(t);
        f.palabra = QString::fromLatin1(palabra);
    };
    switch (tipo) {
    case 2:
        tabla("Agentes", "Agentes");
        llena(p, kAgentes, c);
        break;
    case 5: {
        // Two codes compared byte for byte: a field with extra blanks or in lower case is not
        // skipped.
        if (p[2] == "@CONJU" || p[2] == "CIERRE") return {};
        tabla("Almacen", "Almacen");
        llena(p, kAlmacen, c);
        const QString ubi = textoPlano(p[4]);
        // Position 4 serves two ends: a text ending in SERVICIOS marks the row as a service, and
        // any other text is the location. The comparison runs before trimming, so a blank after
        // the word makes it a location.
        const bool servicio = ubi.endsWith(QLatin1String("SERVICIOS"));
        c.insert("AlmSer", servicio ? "S" : "N");
        c.insert("AlmUbi", servicio ? QString() : sinBlancosFinales(ubi));
        c.insert("AlmCon", servicio ? 0 : 1);
        c.insert("AlmIva", textoPlano(p[17]).toUpper() == QLatin1String("S") ? 1 : 0);
        // Runs after llena so that these zeros replace the quantities read from the line.
        if (servicio)
            for (const char* n :
                 {"AlmSIni", "AlmSMax", "AlmSMin", "AlmSAct", "AlmSPenS", "AlmSPenR"})
                c.insert(n, 0.0);
        break;
    }
    case 12:
        tabla("Articulo", "Articulos");
        llena(p, kArticulo, c);
        c.insert("ArtNom2", QString());
        c.insert("ArtCod2", QString());
        break;
    case 17: {
        tabla("Cabece", "Cabece");
        // Byte 1 gives "C", byte 2 gives "P" and any other byte gives "I".
        const int lado = caracter(p[2], "CabTip");
        llena(p, kCabece, c);
        const QString tip = lado == 1 ? "C" : lado == 2 ? "P" : "I";
        c.insert("CabTip", tip);
        if (tip == QLatin1String("I")) {
            c.insert("CabEst", "A");
            c.insert("CabDef", "A");
        }
        if (c.value("CabEst").toString() == QLatin1String("N")) c.insert("CabEst", "P");
        c.insert("CabTex", QString());
        break;
    }
    case 22: {
        // One record type feeds five tables, and the byte at position 2 chooses among them. An
        // unlisted byte skips the line, whereas an empty field stops the import.
        const int sub = caracter(p[2], "Subtipo");
        if (sub == 1) {
            tabla("Clientes", "Clientes");
            llena(p, kClientes, c);
            c.insert("CliCop", 1.0);
            c.insert("CliBlo", false);
            c.insert("CliPais", "N");
            c.insert("CliNPais", kEspana);
            c.insert("CliNPaisBan", kEspana);
            c.insert("CliCriterio", "N");
            c.insert("CliFechaMandato", QDateTime(QDate(2009, 10, 31), QTime(0, 0)));
            // Last step of the branch: it needs the four account parts from llena and may replace
            // the CliNomBan stored there.
            cuentaBancaria(c, "CliEnt", "CliOfi", "CliDC", "CliCue", "CliIBAN", "CliNomBan",
                           "CliSWIFT");
        } else if (sub == 2) {
            tabla("Prove", "Proveedores");
            llena(p, kProve, c);
            c.insert("ProCop", 1.0);
            c.insert("ProNPais", kEspana);
            c.insert("ProNPaisBan", kEspana);
            cuentaBancaria(c, "ProEnt", "ProOfi", "ProDC", "ProCue", "ProIBAN", "ProNomBan",
                           "ProSWIFT");
        } else if (sub == 85) {
            tabla("Operario", "Operarios");
            llena(p, kOperario, c);
        } else if (sub == 8) {
            tabla("Traspo", "Transportistas");
            llena(p, kTraspo, c);
        } else if (sub == 9) {
            tabla("Bancos", "Bancos");
            llena(p, kBancos, c);
            c.insert("BanNPais", kEspana);
            cuentaBancaria(c, "BanEnt", "BanOfi", "BanDC", "BanCue", "BanIBAN", "BanNomBan",
                           "BanSWIFT");
        } else {
            return {};
        }
        break;
    }
    case 25:
        tabla("Cobros", "Cobros");
        llena(p, kCobros, c);
        c.insert("CobCom", 0.0);
        c.insert("CobMar", false);
        break;
    case 29:
        tabla("Comision", "Comisiones");
        llena(p, kComision, c);
        break;
    case 31: {
        if (p[2] == "VEN") return {};
        tabla("Series", "Numeradores");
        llena(p, kSeries, c);
        // Built from the code as llena left it, trimmed, cut to 2 characters and in upper case:
        // code "a" gives "NOMBRE DE LA SERIE A".
        c.insert("SerNom", QStringLiteral("NOMBRE DE LA SERIE ") + c.value("SerCod").toString());
        c.insert("SerIva", "1");
        break;
    }
    case 33:
        // Exactly "F" means a row for Fiscal; any other value, an empty one included, goes to
        // Envios.
        if (p[2] == "F") {
            tabla("Fiscal", "Fiscal");
            llena(p, kFiscal, c);
            for (const char* n : {"FisPer", "FisTel1", "FisTel2", "FisFax"})
                c.insert(n, QString());
            c.insert("FisTip", "C");
        } else {
            tabla("Envios", "Envios");
            llena(p, kEnvios, c);
            for (const char* n : {"EnvPer", "EnvTel1", "EnvTel2", "EnvFax"})
                c.insert(n, QString());
            c.insert("EnvTip", "C");
        }
        break;
    case 35: {
        tabla("DtoFam", "Descuentos");
        const QByteArray b = p[2];
        // A final byte 255 marks a table code, and without it the field is a customer code. The
        // unused one of DtoTab and DtoCli is stored as empty text, so both fields are present in
        // every row of this kind.
        if (!b.isEmpty() && static_cast<unsigned char>(b.back()) == 255) {
            // The mark is dropped before conversion, then the text is cut to 6 characters and
            // trimmed: "ab", four blanks and byte 255 become "AB".
            c.insert("DtoTab",
                     sinBlancosFinales(textoPlano(b.left(b.size() - 1)).left(6)).toUpper());
            c.insert("DtoCli", QString());
        } else {
            c.insert("DtoCli", convierte(b, T::Codigo, 0));
            c.insert("DtoTab", QString());
        }
        llena(p, kDtoFam, c);
        break;
    }
    case 37:
        tabla("EmiFac", "EmiFac");
        llena(p, kEmiFac, c);
        c.insert("EmiTip", "C");
        c.insert("EmiDef", "A");
        break;
    case 43: {
        tabla("Factu", "Factu");
        const bool cliente = caracter(p[2], "FacTip") == 1;
        llena(p, kFactu, c);
        c.insert("FacTip", cliente ? "C" : "F");
        // For a customer, position 3 goes to FacCli and 4 to FacCta; for the other side the two
        // are exchanged.
        c.insert(cliente ? "FacCli" : "FacCta", convierte(p[3], T::Codigo, 0));
        c.insert(cliente ? "FacCta" : "FacCli", convierte(p[4], T::Codigo, 0));
        break;
    }
    case 48: {
        tabla("Histo", "Histo");
        const int lado = caracter(p[2], "HisTip");
        // HisTip, HisTMov and HisTLin are not in this layout, so it does not matter that they are
        // inserted afterwards. HisLin is in it, and is rewritten below.
        llena(p, kHisto, c);
        if (lado == 1)
            c.insert(QStringLiteral("HisTip"), QStringLiteral("C"));
        else if (lado == 2)
            c.insert(QStringLiteral("HisTip"), QStringLiteral("P"));
        else if (lado == 73)
            c.insert(QStringLiteral("HisTip"), QStringLiteral("I"));
        QString mov = textoPlano(p[8]).toUpper();
        // The one-letter code gets a blank behind it, and the blank survives because ajusta does
        // not trim text.
        if (mov == QLatin1String("A")) mov = QStringLiteral("A ");
        c.insert(QStringLiteral("HisTMov"), mov);
        // The line kind is stored as the decimal code of its first byte, so "A" becomes "65".
        // Trailing blanks go first: a field of blanks alone then counts as empty and caracter
        // stops the import, instead of storing "32".
        QByteArray tlin = p[9];
        while (!tlin.isEmpty() && tlin.back() == ' ')
            tlin.chop(1);
        c.insert(QStringLiteral("HisTLin"), QString::number(caracter(tlin, "HisTLin")));
        // Copied with the mark llena put on it, so ajusta treats both dates in the same way.
        c.insert(QStringLiteral("HisFec2"), c.value(QStringLiteral("HisFec")));
        c.insert(QStringLiteral("HisMat"), QString());
        // The rewritten value is also what HisDef is derived from, so this has to come before it.
        QString lin = c.value(QStringLiteral("HisLin")).toString();
        if (lin == QLatin1String("ALP")) lin = QStringLiteral("ALB");
        c.insert(QStringLiteral("HisLin"), lin);
        QString def;
        if (c.value(QStringLiteral("HisTip")).toString() == QLatin1String("I"))
            def = QStringLiteral("A");
        else if (lin == QLatin1String("PRE"))
            def = QStringLiteral("N");
        else if (lin == QLatin1String("PRO"))
            def = QStringLiteral("E");
        else
            def = lin.left(1);
        c.insert(QStringLiteral("HisDef"), def);
        break;
    }
    case 54:
        tabla("Iva", "Iva");
        f.actualiza = true;
        // Sought and stored without blanks at either end (a padded code would miss the row).
        c.insert("IvaCod", convierte(p[2], T::Codigo, 0).trimmed());
        llena(p, kIva, c);
        break;
    case 57:
        tabla("Liquida", "Liquida");
        llena(p, kLiquida, c);
        c.insert("LiqSel", false);
        break;
    case 60:
        tabla("Pagos", "Pagos");
        llena(p, kPagos, c);
        c.insert("PagTip", "1");
        c.insert("PagImp", 0.0);
        c.insert("PagMes", "M");
        break;
    case 63:
        tabla("Recibos", "Recibos");
        llena(p, kRecibos, c);
        break;
    case 65:
        tabla("RefPro", "RefPro");
        llena(p, kRefPro, c);
        break;
    case 71:
        tabla("Tarifas", "Tarifas");
        llena(p, kTarifas, c);
        break;
    case 73: {
        const int sub = caracter(p[2], "Subtipo");
        // Byte 5, 6, 7, 84, 67 or 82 selects the table; with any other byte the line is skipped.
        const char* t = sub == 5    ? "NomCon"
                        : sub == 6  ? "NomAlm"
                        : sub == 7  ? "NomTar"
                        : sub == 84 ? "NomTab"
                        : sub == 67 ? "NomCat"
                        : sub == 82 ? "NomRef"
                                    : nullptr;
        if (!t) return {};
        // Two tables appear in messages under a word other than their name; the rest use the table
        // name itself.
        const char* palabra = sub == 84 ? "NomTablas" : sub == 67 ? "NomCate" : t;
        tabla(t, palabra);
        // The field prefix is "N" plus the table name without "Nom": NomAlm gives "NAlm", and so
        // the fields NAlmCod and NAlmNom.
        const QString pre = QStringLiteral("N") + QString::fromLatin1(t).mid(3);
        c.insert(pre + "Cod", convierte(p[3], T::Codigo, 0));
        c.insert(pre + "Nom", convierte(p[4], T::DosNombre, 0));
        break;
    }
    case 76:
        // Byte 3 means a zone and any other byte a family; an empty field stops the import.
        if (caracter(p[2], "Subtipo") == 3) {
            tabla("Zonas", "Zonas");
            llena(p, kZonas, c);
        } else {
            tabla("Familias", "Familias");
            llena(p, kFamilias, c);
        }
        break;
    default:
        // The value shown is cut to 20 characters, because a line without commas would otherwise
        // put all its text in the message.
        throw Fallo{QStringLiteral("Tipo de registro"), textoPlano(p[1]).left(20),
                    QStringLiteral("Tipo de Registro desconocido")};
    }
    return f;
}

// A table's definition with the position of each field name already asked for: a file of a
// million lines names the same few dozen fields again and again.
struct DefinicionTabla {
    dao::TableDef def;
    QHash<QString, int> posiciones;

    // Returns null for a name the table lacks. That answer is cached as well, as a negative
    // position, so a repeated unknown name is not searched again. The pointer refers to data
    // inside def and is valid while def stays unchanged.
    const dao::FieldDef* campo(const QString& nombre) {
        auto it = posiciones.constFind(nombre);
        if (it == posiciones.constEnd()) it = posiciones.insert(nombre, def.fieldIndex(nombre));
        return it.value() < 0 ? nullptr : &std::as_const(def).fields()[it.value()];
    }
};

// The values of a row put into the field types of its table: dates read, lengths checked.
void ajusta(QVariantMap& campos, DefinicionTabla& def) {
    // Values are replaced in place and no keys are added or removed, so the iterator stays valid.
    for (auto it = campos.begin(); it != campos.end(); ++it) {
        const dao::FieldDef* f = def.campo(it.key());
        // A name missing from the table is a mismatch between layout and database, not a bad row,
        // so it stops the import.
        if (!f) throw Fallo{it.key(), {}, QStringLiteral("campo desconocido")};
        QVariant& v = it.value();
        QString texto = v.typeId() == QMetaType::QString ? v.toString() : QString();
        const bool talCual = texto.startsWith(QLatin1Char('\x01'));
        // The mark goes before any measuring or date reading, otherwise it would count as one
        // character of the text.
        if (talCual) texto.remove(0, 1);
        if (f->type == dao::FieldType::Date) {
            // Dates that leeLinea supplies as date values, such as CliFechaMandato, need no
            // reading.
            if (v.typeId() != QMetaType::QString) continue;
            const QString t = texto.trimmed();
            // Both an empty text and the zero date are stored as null. They must be caught before
            // the parser below, where an invalid date stops the whole import.
            if (t.isEmpty() || t == QLatin1String("00/00/00")) {
                v = QVariant();
                continue;
            }
            const QDate d = db::FechaDosCifras(t);
            if (!d.isValid()) throw Fallo{it.key(), t, QStringLiteral("fecha incorrecta")};
            v = db::FechaCampo(d);
        } else if (f->type == dao::FieldType::Text || f->type == dao::FieldType::Memo) {
            if (v.typeId() != QMetaType::QString) continue;
            // Applies to Text fields and not to Memo ones. The row is refused rather than cut, so
            // no shortened text enters the database unnoticed.
            if (f->type == dao::FieldType::Text && texto.size() > f->effectiveSize())
                throw FilaRechazada{
                    it.key(), texto,
                    QStringLiteral("texto de más de %1 caracteres").arg(f->effectiveSize())};
            // Stores the text without its mark. Leaving this out would put the character 1 into
            // the table.
            if (talCual) v = texto; // any other text is already the value
        }
    }
}

} // namespace

// ---- public helpers --------------------------------------------------------------------------

QByteArray LineaDOS::SiguienteCampoDOS() {
    // The last field is returned without being consumed, so on "A,B" successive calls give A, B, B
    // and so on. Posiciones follows the same rule by index.
    const qsizetype p = m_resto.indexOf(',');
    if (p < 0) return m_resto;
    const QByteArray campo = m_resto.left(p);
    m_resto = m_resto.mid(p + 1);
    return campo;
}

// Converts byte by byte. The table is asked first and wins over the CP850 conversion: byte 130
// comes out as a plain "e" without its accent, while 164 and 165 remain ñ and Ñ. Control
// characters become blanks, so the text keeps one place for each of those bytes.
QString TextoDOS(const QByteArray& campo) {
    static const std::map<unsigned char, QChar> tabla = {
        {34, u' '},  {44, u' '},  {166, u' '}, {167, u' '}, {170, u' '}, {186, u' '},
        {130, u'e'}, {144, u'E'}, {201, u'E'}, {160, u'a'}, {161, u'i'}, {162, u'o'},
        {163, u'u'}, {164, u'ñ'}, {165, u'Ñ'}, {181, u'A'}, {193, u'A'}, {192, u'O'},
        {211, u'O'}, {205, u'I'}, {214, u'I'}, {218, u'U'}};
    QString s;
    s.reserve(campo.size());
    for (const char ch : campo) {
        const auto b = static_cast<unsigned char>(ch);
        if (const auto it = tabla.find(b); it != tabla.end())
            s += it->second;
        else if (b < 32 || b == 127)
            s += QLatin1Char(' ');
        else if (b < 128)
            s += QLatin1Char(char(b));
        else
            s += os::desdeCp850(QByteArray(1, ch));
    }
    return s;
}

// Reads the number at the start of a field and ignores what follows: "12.50 X" gives 12.5 and
// "1.234.5" gives 1.234, as a second point ends the number. It never reports an error; a field
// without a number gives 0.
double NumeroDOS(const QByteArray& campo) {
    const char* c = campo.constData();
    const char* const fin = c + campo.size();
    while (c < fin && (*c == ' ' || *c == '\t'))
        ++c;
    // The number's own characters are read in place: the sign (a plus sign is no part of
    // what from_chars reads), digits and one point.
    bool negativo = false;
    // The sign is applied at the end, since the digits are converted without it. A blank after the
    // sign ends the number before any digit, so "- 5" gives 0.
    if (c < fin && (*c == '-' || *c == '+')) negativo = *c++ == '-';
    const char* const inicio = c;
    bool punto = false, cifras = false;
    for (; c < fin; ++c) {
        if (*c >= '0' && *c <= '9')
            cifras = true;
        else if (*c == '.' && !punto)
            punto = true;
        else
            break;
    }
    // Covers empty fields, lone signs and a lone point before any conversion is tried.
    if (!cifras) return 0.0;
    double v = 0;
    const auto r = std::from_chars(inicio, c, v, std::chars_format::fixed);
    // A value too large for a double makes from_chars report an error and becomes 0.
    if (r.ec != std::errc() || r.ptr != c || !std::isfinite(v)) return 0.0;
    return negativo ? -v : v;
}

QString FicheroExportacionDOS() {
    // The search starts in the parent of the program folder. A folder found under that name counts
    // as no file, and the result is then an empty path.
    const QString ruta = os::buscaRutaExistente(QFileInfo(os::carpetaVorn()).path(),
                                                QStringLiteral("TMP/BARNOL/EXPTLDOS.VS"));
    return !ruta.isEmpty() && QFileInfo(ruta).isFile() ? ruta : QString();
}

bool CargaFicheroDOS(const QString& ruta, const QString& plantilla, const QString& destino,
                     ResultadoImportacionDOS& r,
                     const std::function<void(qint64, qint64)>& progreso) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        // Tells the caller that the file could not be opened, as opposed to one that was read but
        // holds bad data.
        r.sinFichero = true;
        r.error = QStringLiteral("Error al acceder al fichero seleccionado");
        return false;
    }
    QByteArray bytes = f.readAll();
    f.close();
    // Lines end with CR LF or a CR alone (or a LF alone); every line counts, the last one too.
    bytes.replace("\r\n", "\n");
    // Has to come after the CR LF replacement. In the other order each CR LF would become two line
    // feeds, and the empty lines between records would fail in leeLinea as unknown types.
    bytes.replace('\r', '\n');
    QList<QByteArray> lineas = bytes.split('\n');
    bytes.clear();
    // A line end after the last record leaves one empty piece, dropped here: "A", "B" and a final
    // LF give two lines. Just one is removed, so a further empty line at the end is still read as
    // a record and rejected.
    if (!lineas.isEmpty() && lineas.last().isEmpty()) lineas.removeLast();
    r.lineas = lineas.size();
    if (lineas.isEmpty()) {
        r.error = QStringLiteral("El fichero de exportación está vacío");
        return false;
    }

    // Starts from the template, so its rows are present before the first line is read. This copy
    // and the opening below are outside the inner try, so their exceptions go to the caller.
    dao::Workspace::copyDatabaseFile(plantilla, destino);
    bool bien = false;
    {
        // The block ends with the recordsets and the database released, which has to happen before
        // the file is deleted here or copied by the caller.
        dao::Database base = dao::Database::open(destino, true, false, db::ConexionEmpresa());
        // Each table is opened at its first row and kept open for the rest of the file, with its
        // definition under the same key.
        QHash<QString, dao::Recordset> tablas;
        QHash<QString, DefinicionTabla> definiciones;
        int numero = 0;
        QString palabra;
        try {
            // One transaction spans the whole file, and bien becomes true only after its commit.
            dao::Transaction t(base);
            for (const QByteArray& linea : lineas) {
                // Counts skipped and refused lines too, so the number in a message matches the
                // line in the export.
                ++numero;
                // The limit is 65536 bytes; a longer line stops the import before it is split into
                // fields.
                if (linea.size() > (1 << 16))
                    throw Fallo{{}, {}, QStringLiteral("línea demasiado larga")};
                Fila fila = leeLinea(linea);
                if (progreso) progreso(numero, lineas.size());
                if (fila.tabla.isEmpty()) continue;
                palabra = fila.palabra;
                if (!tablas.contains(fila.tabla)) {
                    tablas.insert(fila.tabla, base.openTable(fila.tabla));
                    definiciones.insert(fila.tabla, {base.tableDef(fila.tabla), {}});
                }
                try {
                    // The definition is passed by reference from the hash, so the field positions
                    // it looks up are kept for later lines of the same table.
                    ajusta(fila.campos, definiciones[fila.tabla]);
                } catch (const FilaRechazada& x) {
                    r.omitidos << QStringLiteral("Línea %1 (%2): ").arg(numero).arg(palabra) +
                                      db::ProblemaRegistro{0, x.campo, x.valor, x.motivo}.texto();
                    continue;
                }
                dao::Recordset& rs = tablas[fila.tabla];
                try {
                    // The row sought may come from the template or from an earlier line. An update
                    // counts in registros like an addition, and the continue keeps the row from
                    // being added a second time. When no row matches, control falls through to
                    // AnadeFila.
                    if (fila.actualiza) {
                        rs.setIndex(QStringLiteral("IvaCodKey"));
                        rs.seek(dao::SeekOp::Equal, {fila.campos.value("IvaCod")});
                        if (!rs.noMatch()) {
                            rs.edit();
                            for (auto it = fila.campos.cbegin(); it != fila.campos.cend(); ++it)
                                rs.setValue(it.key(), it.value());
                            rs.update();
                            ++r.registros;
                            continue;
                        }
                    }
                    db::AnadeFila(rs, fila.campos);
                    ++r.registros;
                } catch (const dao::DaoError& e) {
                    // The recordset is shared by later lines of this table, so a half-made edit
                    // must be dropped before the loop goes on.
                    if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
                    // A repeated key costs just this line; the row already in the table stays as
                    // it is.
                    if (e.number() == dao::err::DuplicateKey)
                        r.omitidos
                            << QStringLiteral("Línea %1 (%2): ya hay un registro con la misma "
                                              "clave; se conserva el primero")
                                   .arg(numero)
                                   .arg(palabra);
                    else if (e.number() == 3315 || e.number() == 3314)
                        r.omitidos << QStringLiteral("Línea %1 (%2): %3")
                                          .arg(numero)
                                          .arg(palabra, e.description());
                    else
                        throw;
                }
            }
            t.commit();
            // Reached only after the commit; any exception before it leaves bien false and leads
            // to the cleanup below.
            bien = true;
        } catch (const Fallo& fallo) {
            // palabra is still empty if no line has reached a table yet, and a dash takes its
            // place in the message.
            r.error = QStringLiteral("Errores en la importación de datos. Fichero: %1. ")
                          .arg(palabra.isEmpty() ? QStringLiteral("-") : palabra) +
                      db::ProblemaRegistro{numero, fallo.campo, fallo.valor, fallo.motivo}.texto();
        } catch (const dao::DaoError& e) {
            r.error =
                QStringLiteral("Errores en la importación de datos: %1. Fichero: %2. En línea: %3")
                    .arg(e.description(), palabra)
                    .arg(numero);
        }
        // The open recordsets belong to base, so they go first and the database is closed after
        // them.
        tablas.clear();
        base.close();
    }
    // A failed load must not leave a file that could pass for a complete one. The counts and the
    // list of omitted rows are reset as well, since none of those rows was kept; the error and the
    // number of lines remain.
    if (!bien) {
        QFile::remove(destino);
        r.omitidos.clear();
        r.registros = 0;
    }
    return bien;
}

// Replaces the working database as a whole: the new one holds the template's rows and the imported
// ones, and nothing is carried over from the old one. hecho is true only when the new database is
// in place and open again.
ResultadoImportacionDOS ImportaFicheroDOS(const QString& ruta,
                                          const std::function<void(qint64, qint64)>& progreso) {
    ResultadoImportacionDOS r;
    db::Sesion& s = db::sesion();
    if (ruta.isEmpty() || !QFileInfo(ruta).isFile()) {
        r.sinFichero = true;
        r.error = QStringLiteral("Error al acceder al fichero seleccionado");
        return r;
    }
    const QString trabajo = s.RutaBaseEmpresa;
    // Lies in the same folder as the working database, under a fixed name, so a file left by an
    // earlier run has to be removed before loading.
    const QString nueva = QFileInfo(trabajo).dir().filePath(QStringLiteral("gesvornw.dos.mdb"));
    QFile::remove(nueva);
    try {
        // The long part runs before exclusive use is asked for. On failure the function returns
        // with the error already in r and the company untouched.
        if (!CargaFicheroDOS(ruta, db::RutaEnDatos(QStringLiteral("base0.mdb")), nueva, r,
                             progreso))
            return r;
        ProcesoLargo p;
        if (!p.tomaExclusiva()) {
            QFile::remove(nueva);
            // Discards the counts of the finished load, because none of its rows reached the
            // company.
            r = ResultadoImportacionDOS{};
            r.error = QStringLiteral(
                "Hay otros usuarios trabajando en la empresa: no se ha importado nada");
            return r;
        }
        // From here until the reopening the session has no company open, so an exception in
        // between is what the recovery in the catch is for.
        ProcesoLargo::cierraEmpresa();
        // One step: at every moment the old or the new database is the company's.
        dao::Workspace::copyDatabaseFile(nueva, trabajo);
        QFile::remove(nueva);
        ProcesoLargo::reabreExclusiva();
        p.liberaExclusiva();
        // Set after the last step that can fail, so success is not reported before the company is
        // open again.
        r.hecho = true;
    } catch (const dao::DaoError& e) {
        QFile::remove(nueva);
        r.hecho = false;
        r.error = QStringLiteral("Errores en la importación de datos: %1").arg(e.description());
        // If the failure came after the company was closed, an attempt is made to reopen it so the
        // program can go on. A second failure is swallowed and the first error, already in r, is
        // the one reported.
        if (!s.dbEmpresa.isOpen()) {
            try {
                db::AbreFicheros();
            } catch (...) {
            }
        }
    }
    return r;
}

} // namespace tools
