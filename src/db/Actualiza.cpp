/*
 * Brings a company database up to the current table layout by adding fields, filling them in the
 * existing rows, building indexes and widening e-mail fields. ActualizaEstructura drives the pass;
 * CompruebaEstructura only works out whether one is needed and leaves the answer in the session. A
 * step that changes definitions closes the session's kept-open recordset of the table, works
 * through a second handle, closes that handle and opens the recordset again. The list in palabras
 * says which fields, fills and row passes belong to a table. In AmpliaTablasEmpresa a table in use
 * ends the work on its key word quietly, while other errors of single statements are shown and the
 * next statement runs.
 */
#include "db/Actualiza.h"

#include "db/Apertura.h"
#include "db/Catalogo.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"

#include <QFileInfo>
#include <QHash>

#include <functional>

namespace db {

namespace {

// One group of fields that one version added: present when its test field (the first one)
// exists. Fields take their definitions from the catalogue.
struct Grupo {
    const char* campos;                    // field names, the first one is the test field
    // Split at each ';' and then at the first '=', so a value may not contain ';'. The text is
    // read as UTF-8 because of the Ñ in some values.
    const char* rellenos;                  // "Campo=valor;..." whole-table fills
    void (*pasada)() = nullptr;            // row pass after the fills
    const char* indice = nullptr;          // index created after the fields
};

// Declared ahead because the list in palabras takes the addresses of these passes before their
// bodies appear.
void pasadaSeries();
void pasadaEnvios();
void pasadaFiscal();
void pasadaClientesPais();
void pasadaClientesMandato();
void pasadaClientesSepa();
void pasadaProve();
void pasadaBancos();

// Ties a key word to one table and to the groups that table has gained. AmpliaTablasEmpresa runs
// the groups in list order, so a row pass may use fields of an earlier group but not of a later
// one.
struct Palabra {
    const char* clave;
    const char* tabla;
    QList<Grupo> grupos;
};

// Order matters within a table: the CliNPais pass reads CliPais, filled by the group before it,
// and the CliSEPA pass reads the mandate date written by the CliOfiCon group. FacMar stands in two
// groups so that a table that has FacRet but lacks FacMar still receives it; when the first group
// has run, the second finds the field and does nothing.
const QList<Palabra>& palabras() {
    static const QList<Palabra> p = {
        {"dbSer", "Series", {{"SerRF", "", pasadaSeries}}},
        {"dbFactu", "Factu",
         {{"FacRet FacRetP FacRetI FacNetP FacMar",
           "FacRet='';FacRetP=0;FacRetI=0;FacNetP=0;FacMar=FALSE"},
          {"FacMar", "FacMar=FALSE"},
          {"FacEMail", "FacEMail=''"},
          {"FacImp", "FacImp=''"},
          {"FacISP", "FacISP=''"},
          {"FacDocum FacEnv FacEnvFec", "FacDocum='';FacEnv=FALSE;FacEnvFec=''"},
          {"FacBas4 FacBas5 FacIva4 FacIva5 FacCuoI4 FacCuoI5 FacRec4 FacRec5 FacCuoR4 FacCuoR5",
           "FacBas4=0;FacBas5=0;FacIva4=0;FacIva5=0;FacCuoI4=0;FacCuoI5=0;FacRec4=0;FacRec5=0;"
           "FacCuoR4=0;FacCuoR5=0"}}},
        {"dbCli", "Clientes",
         {{"CliBlo CliBloObs", "CliBlo=FALSE;CliBloObs=''"},
          {"CliPais", "CliPais='N'"},
          {"CliNPais CliNPaisBan CliIBAN CliSWIFT CliCriterio",
           "CliNPais='ES ESPAÑA';CliNPaisBan='ES ESPAÑA';CliIBAN='';CliSWIFT='';CliCriterio='N'",
           pasadaClientesPais},
          {"CliCodImp", "CliCodImp=''"},
          {"CliOfiCon CliOrgGes CliUniTra CliPagFacE CliMandato CliFechaMandato",
           "CliOfiCon='';CliOrgGes='';CliUniTra='';CliPagFacE=''", pasadaClientesMandato},
          {"CliIBANEX CliSWIFTEX", "CliIBANEX='';CliSWIFTEX=''"},
          {"CliSEPA", "CliSEPA='CORE'", pasadaClientesSepa},
          {"CliDomExt CliPobExt CliProExt CliPosExt CliDniExt",
           "CliDomExt='';CliPobExt='';CliProExt='';CliPosExt='';CliDniExt=''"}}},
        {"dbPro", "Prove",
         {{"ProNPais ProNPaisBan ProIBAN ProSWIFT",
           "ProNPais='ES ESPAÑA';ProNPaisBan='ES ESPAÑA';ProIBAN='';ProSWIFT=''", pasadaProve}}},
        {"dbBan", "Bancos",
         {{"BanNPais BanIBAN BanSWIFT BanRef", "BanNPais='ES ESPAÑA';BanIBAN='';BanSWIFT=''",
           pasadaBancos},
          {"BanNomBan", "BanNomBan=''"}}},
        {"dbAux", "CabAux",
         {{"AuxEmpNom AuxEmpDom AuxEmpPob AuxEmpPos AuxEmpPro AuxEmpCif", ""},
          {"AuxRef1 AuxRef2 AuxDes", ""},
          {"AuxRetP AuxRetI AuxNetP", ""},
          {"AuxBas4 AuxBas5 AuxIva4 AuxIva5 AuxCuo4 AuxCuo5 AuxRec4 AuxRec5 AuxCuoR4 AuxCuoR5",
           "AuxBas4=0;AuxBas5=0;AuxIva4=0;AuxIva5=0;AuxCuo4=0;AuxCuo5=0;AuxRec4=0;AuxRec5=0;"
           "AuxCuoR4=0;AuxCuoR5=0"}}},
        {"dbCab", "Cabece",
         {{"CabIva", "CabIva=''"},
          {"CabRet", "CabRet=''"},
          {"CabISP", "CabISP=''"},
          {"CabBlo", "CabBlo=FALSE"}}},
        {"dbEmiFac", "EmiFac", {{"EmiRet", "EmiRet=''"}}},
        {"dbEnv", "Envios", {{"EnvTip", "", pasadaEnvios}}},
        {"dbFis", "Fiscal", {{"FisTip", "", pasadaFiscal}}},
        {"dbEti", "EtiArt",
         {{"EtiCli", ""},
          {"EtiMemo EtiCanE EtiCanS EtiMat EtiFec1 EtiFec2 EtiPun EtiMov", "", nullptr,
           "EtiMatKey"},
          {"EtiProv EtiNomCli", ""}}},
        {"dbHis", "Histo", {{"HisPun", "HisPun=FALSE", nullptr, "HisMatKey"}}},
        {"dbCob", "Cobros",
         {{"CobCom", "CobCom=0"},
          {"CobTip", "CobTip='C'"},
          {"CobSEPA", "CobSEPA='CORE'"},
          {"CobRem", "CobRem='..'", nullptr, "CobRemKey"}}},
    };
    return p;
}

// These two errors mean that going on with the table is pointless for now, so callers rethrow them
// instead of showing them one by one.
bool enUso(const dao::DaoError& e) {
    return e.number() == dao::err::TableLocked || e.number() == dao::err::TableInUse;
}

bool tieneCampo(const dao::Database& d, const QString& tabla, const QString& campo) {
    return d.tableDef(tabla).findField(campo) != nullptr;
}

// Puts the session's recordset back after the definitions have changed. If the table cannot be
// opened, the recordset is left empty, so that isOpen tells the rest of the program rather than an
// old state. Tables without a kept-open recordset are passed over.
void reabre(const QString& tabla) {
    if (dao::Recordset* rs = RecordsetDeTabla(tabla)) {
        try {
            *rs = sesion().dbEmpresa.openTable(tabla);
        } catch (const dao::DaoError&) {
            *rs = dao::Recordset();
        }
    }
}

// Runs one statement; errors other than "in use" are shown and the work goes on.
template <typename F>
void intenta(F&& f) {
    try {
        f();
    } catch (const dao::DaoError& e) {
        // Rethrown so that the remaining statements for the table are not tried against a lock
        // that would refuse them too.
        if (enUso(e)) throw;
        MuestraErrorDao(e);
    }
}

// ---- Spanish accounts to IBAN ------------------------------------------------------------

int modulo97(const QString& digitos) {
    // The remainder is carried digit by digit, because a 26-digit number fits no integer type; r
    // stays below 97, so r * 10 + 9 is at most 969. "142800" gives 1, 14, 45, 70, 21 and finally
    // 16. The text must hold only the digits 0 to 9, since nothing is checked here.
    int r = 0;
    for (const QChar c : digitos) r = (r * 10 + (c.unicode() - '0')) % 97;
    return r;
}

// Digits of a text for the mod 97-10 check: letters A..Z become 10..35, anything else is left
// out.
QString comoDigitos(const QString& s) {
    QString out;
    // Lower case counts as upper case. "ES00" becomes "142800": E is 14, S is 28 and the zeros
    // stay.
    for (const QChar c : s.toUpper()) {
        if (c >= '0' && c <= '9') out += c;
        else if (c >= 'A' && c <= 'Z') out += QString::number(c.unicode() - 'A' + 10);
    }
    return out;
}

// Pads with a zero on the left, 5 giving "05". Callers pass 98 minus a remainder of 0 to 96, hence
// 2 to 98, which always fits in two digits.
QString dosDigitos(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// "ES" and the check digits of a 20-digit Spanish account.
QString prefijoIBAN(const QString& cuenta) {
    // The country letters and two zeros go behind the account, as the IBAN check requires. For
    // twenty zeros the remainder is 16, and 98 - 16 gives "ES82".
    return QStringLiteral("ES") + dosDigitos(98 - modulo97(cuenta + comoDigitos("ES00")));
}

// Check digits of a creditor reference, computed from the tax number alone: the suffix that
// pasadaBancos puts into the reference takes no part. "A1" becomes "101", then "101142800", whose
// remainder is 27, so the result is "71".
QString digitosAcreedor(const QString& nif) {
    return dosDigitos(98 - modulo97(comoDigitos(nif) + comoDigitos("ES00")));
}

// The check digits would ignore these marks anyway, but the cleaned text also goes into the
// reference itself, where they must not appear.
QString quitaCaracteres(QString s) {
    for (const QChar c : {'-', '(', ')', '/', '\\', '.'}) s.remove(c);
    return s;
}

// Column names that let cuentaAIBAN serve customers, suppliers and banks with the same code. The
// first member is only the start of the message about a bad account.
struct CamposBanco {
    const char* etiqueta;  // "Cliente: ", "Proveedor: ", "Banco: "
    const char* cod;
    const char* ent;
    const char* ofi;
    const char* dc;
    const char* cue;
    const char* iban;
    // Receives the name found for the entity. For Bancos this is BanNom, so that pass replaces the
    // name the row had when the entity is found.
    const char* nomBan;
    const char* swift;
};

// Looks a bank entity up in the postal database; opens it for the pass when the sign-on has
// not.
bool buscaEntidad(const QString& entidad, QString& nombre, QString& swift) {
    // Static, so the postal database is opened once and then serves every later row and pass of
    // the run. After a failed opening it stays closed, and the next call tries again.
    static dao::Recordset propio;
    dao::Recordset rs = sesion().rsEntidades;
    if (!rs.isOpen()) {
        if (!propio.isOpen()) {
            try {
                propio = dao::Database::open(RutaEnDatos(QStringLiteral("Postal.mdb")),
                                             false, true)
                             .openTable(QStringLiteral("Entidades"));
            } catch (const dao::DaoError&) {
                // A missing postal database is no error for the pass: the IBAN is still written,
                // and the bank's name and SWIFT stay as they were.
                return false;
            }
        }
        rs = propio;
    }
    rs.setIndex(QStringLiteral("EntCodKey"));
    rs.seek(QStringLiteral("="), entidad);
    if (rs.noMatch()) return false;
    nombre = rs["EntNom"].toString();
    swift = rs["EntSWIFT"].toString();
    return true;
}

// Step 2 of the account pass: the IBAN of a Spanish account and the bank's name and SWIFT.
void cuentaAIBAN(dao::Recordset& rs, const CamposBanco& c) {
    // Without an entity there is no account to convert, and the row keeps the empty IBAN given by
    // the fill.
    const QString ent = rs[c.ent].toString().trimmed();
    if (ent.isEmpty()) return;
    const QString junta = (rs[c.ent].toString() + rs[c.ofi].toString() + rs[c.dc].toString() +
                           rs[c.cue].toString())
                              .trimmed();
    // The parts are joined untrimmed, so a blank inside makes the account invalid, while blanks at
    // either end are dropped. Only ASCII digits pass, because modulo97 subtracts '0' from each
    // character.
    bool numerica = !junta.isEmpty() && junta.size() <= 20;
    for (const QChar ch : junta) numerica = numerica && ch.isDigit() && ch.unicode() < 128;
    if (!numerica) {
        vb::MsgBox(QString::fromLatin1(c.etiqueta) + rs[c.cod].toString() +
                   QStringLiteral("  Cuenta Bancaria: ") + junta +
                   QStringLiteral(" datos erroneos en la cuenta"));
    } else {
        // A short account gets its missing digits as zeros on the left: 18 digits become "00"
        // followed by those 18. With the four characters of the prefix the IBAN is always 24 long.
        const QString cuenta = junta.rightJustified(20, '0');
        rs[c.iban] = prefijoIBAN(cuenta) + cuenta;
    }
    QString nombre, swift;
    // Runs for a rejected account as well, since the name and SWIFT depend only on the entity.
    if (buscaEntidad(ent, nombre, swift)) {
        rs[c.nomBan] = nombre;
        rs[c.swift] = swift;
    }
}

// Walks a table in the order of its code index, editing each row with `f`.
void recorre(const QString& tabla, const QString& indice,
             const std::function<void(dao::Recordset&)>& f) {
    dao::Recordset rs = sesion().dbEmpresa.openTable(tabla);
    rs.setIndex(indice);
    if (rs.recordCount() == 0) return;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        // Each row has its own error handling: a row that fails is shown and the walk goes on with
        // the next one. A table in use leaves the loop and ends the whole pass.
        intenta([&] {
            rs.edit();
            f(rs);
            rs.update();
        });
        // After a failed row the edit may still be pending. It is dropped here so that the move to
        // the next row starts with no edit open.
        if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
    }
}

void pasadaSeries() {
    recorre("Series", "SerCodKey", [](dao::Recordset& rs) {
        rs["SerIva"] = QStringLiteral("1");
        rs["SerRF"] = QStringLiteral("0");
    });
}

// Fills only the rows whose type is blank, so values already there are kept.
void pasadaDirecciones(const char* tabla, const char* indice, const char* campo) {
    recorre(tabla, indice, [campo](dao::Recordset& rs) {
        if (rs[campo].toString().trimmed().isEmpty()) rs[campo] = QStringLiteral("C");
    });
}
void pasadaEnvios() { pasadaDirecciones("Envios", "EnvCodKey", "EnvTip"); }
void pasadaFiscal() { pasadaDirecciones("Fiscal", "FisCodKey", "FisTip"); }

// Second half of the group that adds the IBAN fields: by now the fills have set CliCriterio to 'N'
// in every row, and this pass turns it to "S" only where the three conditions meet.
void pasadaClientesPais() {
    bool criterioCaja = false;
    const dao::Recordset& emp = sesion().rsEmpresas;
    // The company row may be closed or lack the field; the criterion then stays off and the pass
    // goes on with the IBANs.
    try {
        if (emp.isOpen() && emp.hasCurrent()) criterioCaja = emp.value("EmpCriCaja").toBool();
    } catch (const dao::DaoError&) {
    }
    const CamposBanco c{"Cliente: ", "CliCod", "CliEnt", "CliOfi", "CliDC",
                        "CliCue",    "CliIBAN", "CliNomBan", "CliSWIFT"};
    recorre("Clientes", "CliCodKey", [&](dao::Recordset& rs) {
        if (criterioCaja && rs["CliPais"].toString() == QLatin1String("N") &&
            rs["CliIva"].toString() == QLatin1String("G"))
            rs["CliCriterio"] = QStringLiteral("S");
        cuentaAIBAN(rs, c);
    });
}

void pasadaClientesMandato() {
    recorre("Clientes", "CliCodKey", [](dao::Recordset& rs) {
        // Code 15 with CliDni "B123" gives "15/B123".
        rs["CliMandato"] = rs["CliCod"].toString() + '/' + rs["CliDni"].toString();
        // This date also works as a mark: pasadaClientesSepa compares with the same one to tell
        // mandates filled in here from the others. Both places must change together.
        rs["CliFechaMandato"] = QDate(2009, 10, 31);
    });
}

void pasadaClientesSepa() {
    recorre("Clientes", "CliCodKey", [](dao::Recordset& rs) {
        // The fill has already put CORE in every row. A customer keeps it only with the date
        // written by pasadaClientesMandato; any other date, or none, turns the row to B2B.
        if (rs["CliFechaMandato"].value().toDate() != QDate(2009, 10, 31))
            rs["CliSEPA"] = QStringLiteral("B2B");
    });
}

void pasadaProve() {
    const CamposBanco c{"Proveedor: ", "ProCod", "ProEnt", "ProOfi", "ProDC",
                        "ProCue",      "ProIBAN", "ProNomBan", "ProSWIFT"};
    recorre("Prove", "ProCodKey", [&](dao::Recordset& rs) { cuentaAIBAN(rs, c); });
}

void pasadaBancos() {
    const CamposBanco c{"Banco: ", "BanCod",  "BanEnt", "BanOfi", "BanDC",
                        "BanCue",  "BanIBAN", "BanNom", "BanSWIFT"};
    recorre("Bancos", "BanCodKey", [&](dao::Recordset& rs) {
        cuentaAIBAN(rs, c);
        const QString suf = rs["BanSuf"].toString();
        const QString dni = rs["BanDni"].toString();
        // Both parts are needed for a reference; otherwise BanRef is not touched. With "A-1" and
        // suffix "000" the result is "ES71000A1".
        if (!suf.trimmed().isEmpty() && !dni.trimmed().isEmpty()) {
            const QString limpio = quitaCaracteres(dni);
            rs["BanRef"] = QStringLiteral("ES") + digitosAcreedor(limpio) + suf + limpio;
        }
    });
}

// Values of some columns of every row by row identity, to put back after the columns are
// dropped and added again.
using Guardados = QHash<qint64, QVariantList>;

// Reads the whole result into memory before the caller drops the columns. Column 0 is the row
// identity and the values follow in the order of `campos`, an order repone relies on.
Guardados guarda(const dao::Database& d, const QString& tabla, const QString& id,
                 const QStringList& campos) {
    Guardados g;
    dao::Recordset rs = d.openRecordset(QStringLiteral("SELECT %1, %2 FROM %3")
                                            .arg(id, campos.join(QStringLiteral(", ")), tabla),
                                        dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList v;
        for (int i = 1; i <= campos.size(); ++i) v << rs.value(i);
        g.insert(rs.value(0).toLongLong(), v);
    }
    return g;
}

// Writes saved values back by position, so `campos` may name other columns than those read, as
// long as the order agrees: CobRemesa comes back as CobRem. Nulls and blanks are skipped and leave
// what the column holds now. Values are trimmed and, when `ancho` is above 0, cut to that many
// characters.
void repone(const dao::Database& d, const QString& tabla, const QString& id,
            const QStringList& campos, const Guardados& g, int ancho = 0) {
    dao::Recordset rs = d.openTable(tabla);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const auto it = g.constFind(rs[id].toLong());
        // A row added since the values were saved has nothing to put back.
        if (it == g.constEnd()) continue;
        rs.edit();
        for (int i = 0; i < campos.size(); ++i) {
            QVariant v = it->at(i);
            if (v.isNull()) continue;
            QString t = v.toString().trimmed();
            if (ancho > 0) t = t.left(ancho);
            if (t.isEmpty()) continue;
            rs[campos[i]] = t;
        }
        rs.update();
    }
}

// Drops the index if it exists and builds it from the catalogue, so an index with an older
// definition is replaced too. Any failure to drop it other than its absence skips the creation.
// Both names must be in the catalogue, as the definitions are used without a check.
void creaIndiceCatalogo(const dao::Database& d, const QString& tabla, const QString& indice) {
    const DefIndice* ix = tablaEmpresa(tabla)->indice(indice);
    intenta([&] {
        try {
            d.deleteIndex(tabla, indice);
        } catch (const dao::DaoError& e) {
            if (e.number() != dao::err::ItemNotFound) throw;
        }
        d.createIndex(tabla, aIndexDef(*ix));
    });
}

// Adds one group: fields, then index, then fills, then row pass. The first field stands for the
// whole group, so once it exists nothing here runs again and values entered since are not
// overwritten by the fills.
void ejecutaGrupo(const dao::Database& segundo, const QString& tabla, const Grupo& g) {
    const QStringList campos = QString::fromLatin1(g.campos).split(' ', Qt::SkipEmptyParts);
    if (tieneCampo(segundo, tabla, campos.first())) return;
    const DefTabla* def = tablaEmpresa(tabla);
    for (const QString& c : campos) {
        intenta([&] {
            // A later field of the group may exist already, such as FacMar in a table without
            // FacRet; only the missing ones are appended.
            if (!tieneCampo(segundo, tabla, c)) segundo.appendField(tabla, aFieldDef(*def->campo(c)));
        });
    }
    // Must come after the fields, since an index can only be built on columns that exist.
    if (g.indice) creaIndiceCatalogo(segundo, tabla, QString::fromLatin1(g.indice));
    // The fills and the row pass go through the first handle; the kept-open recordset is
    // opened again only when the whole key word is done, so that the next group can still
    // change the table's definition.
    for (const QString& r : QString::fromUtf8(g.rellenos).split(';', Qt::SkipEmptyParts)) {
        const int igual = r.indexOf('=');
        intenta([&] {
            sesion().dbEmpresa.execute(QStringLiteral("UPDATE %1 SET %2 = %3")
                                           .arg(tabla, r.left(igual), r.mid(igual + 1)));
        });
    }
    // Comes after the fills because the passes correct or complete the general values just
    // written.
    if (g.pasada) intenta([&] { g.pasada(); });
}

}  // namespace

void CompruebaEstructura(const QString& clave) {
    if (clave != QLatin1String("dbSer")) return;
    Sesion& s = sesion();
    try {
        // Only definitions are read here: the work database's own handle answers as a second
        // one would (it reads the definitions again once the file's schema has changed), and
        // the file is neither opened nor its schema read a second time. The kept-open Series
        // recordset stays open, as nothing here changes its definition.
        const bool propio = s.dbEmpresa.isOpen() &&
                            QFileInfo(s.dbEmpresa.path()) == QFileInfo(s.RutaBaseEmpresa);
        dao::Database base = propio ? s.dbEmpresa : AbreSegundoManejador();
        try {
            // A company whose movements lack the article key (one article's movements in every
            // warehouse) or the key of movement type and date (the listings of a period) is
            // brought up to date too.
            const dao::TableDef histo = base.tableDef(QStringLiteral("Histo"));
            // All three must be present. When only a Histo index is missing the whole pass still
            // runs, but the groups already in place are skipped and RehaceClaves builds the index.
            s.EstructuraAlDia = tieneCampo(base, QStringLiteral("Series"), QStringLiteral("SerRF")) &&
                                histo.findIndex(QStringLiteral("HisRefKey")) &&
                                histo.findIndex(QStringLiteral("HisMovFecKey"));
        } catch (const dao::DaoError& e) {
            if (!enUso(e)) throw;
            MuestraErrorDao(e);
        }
        // The session's own handle must stay open, since the opening goes on to use it for the
        // other tables.
        if (!propio) base.close();
    } catch (const dao::DaoError&) {
        // EstructuraAlDia stays as it was.
    }
}

// Upgrades the one table of the key word; an unknown word does nothing. Whatever happens in
// between, the second handle is closed and the session's recordset opened again before returning.
void AmpliaTablasEmpresa(const QString& clave) {
    for (const Palabra& p : palabras()) {
        if (clave != QLatin1String(p.clave)) continue;
        const QString tabla = QString::fromLatin1(p.tabla);
        // Changing a table's definition needs it free, so the session's own recordset must be let
        // go first.
        CierraRecordsetDeTabla(tabla);
        dao::Database segundo;
        try {
            segundo = AbreSegundoManejador();
            // Old remittance field: its values are carried into CobRem.
            Guardados remesas;
            const bool remesaAntigua = clave == QLatin1String("dbCob") &&
                                       tieneCampo(segundo, tabla, QStringLiteral("CobRemesa"));
            for (const Grupo& g : p.grupos) {
                // Matched against the group's exact text in palabras: adding another field to that
                // group would stop the old values from being carried over.
                if (remesaAntigua && QLatin1String(g.campos) == QLatin1String("CobRem")) {
                    // Outside intenta on purpose of order: if the values cannot be read, the error
                    // leaves the loop before CobRemesa is deleted.
                    remesas = guarda(segundo, tabla, QStringLiteral("IdCob"),
                                     {QStringLiteral("CobRemesa")});
                    // The index goes before the field, as a field that an index uses cannot be
                    // deleted. The CobRem group then builds the index again from the catalogue.
                    intenta([&] {
                        try {
                            segundo.deleteIndex(tabla, QStringLiteral("CobRemKey"));
                        } catch (const dao::DaoError& e) {
                            if (e.number() != dao::err::ItemNotFound) throw;
                        }
                    });
                    intenta([&] { segundo.deleteField(tabla, QStringLiteral("CobRemesa")); });
                }
                ejecutaGrupo(segundo, tabla, g);
            }
            if (remesaAntigua)
                intenta([&] {
                    // Waits until the groups are done, because the fill sets CobRem to '..' in
                    // every row and would wipe the carried values. Rows whose old value was blank
                    // keep the '..'.
                    repone(sesion().dbEmpresa, tabla, QStringLiteral("IdCob"),
                           {QStringLiteral("CobRem")}, remesas, 30);
                });
            // These two indexes are rebuilt each time the key word runs, even when no field was
            // added.
            if (clave == QLatin1String("dbAux")) {
                creaIndiceCatalogo(segundo, tabla, QStringLiteral("CabAuxKey"));
                creaIndiceCatalogo(segundo, tabla, QStringLiteral("CabFacKey"));
            }
        } catch (const dao::DaoError& e) {
            if (!enUso(e)) MuestraErrorDao(e);
        }
        if (segundo.isOpen()) segundo.close();
        reabre(tabla);
        return;
    }
}

void RehaceClaves(const QString& clave) {
    struct Regla {
        const char* clave;
        const char* tabla;
        QStringList indices;
        bool soloSiFalta = false;  // built only when missing (a large table is not rebuilt each time)
    };
    static const QList<Regla> reglas = {
        {"dbEnv", "Envios", {"EnvCodKey"}},
        {"dbFis", "Fiscal", {"FisCodKey"}},
        {"dbFactuAnu", "FactuAnu", {"idFacAnu", "FacAnuCliKey"}},
        {"dbHis", "Histo", {"HisRefKey", "HisMovFecKey"}, true},
    };
    for (const Regla& r : reglas) {
        if (clave != QLatin1String(r.clave)) continue;
        const QString tabla = QString::fromLatin1(r.tabla);
        CierraRecordsetDeTabla(tabla);
        dao::Database segundo;
        try {
            segundo = AbreSegundoManejador();
            for (const QString& ix : r.indices) {
                // Lets the check of large tables be repeated at little cost: an index found here
                // is left as it is.
                if (r.soloSiFalta && segundo.tableDef(tabla).findIndex(ix)) continue;
                try {
                    segundo.deleteIndex(tabla, ix);
                } catch (const dao::DaoError& e) {
                    // A lock ends the work for all the remaining indexes. A missing index is
                    // expected, and any other error is shown before the creation is tried all the
                    // same.
                    if (e.number() == dao::err::TableLocked) throw;
                    if (e.number() != dao::err::ItemNotFound) MuestraErrorDao(e);
                }
                try {
                    segundo.createIndex(tabla, aIndexDef(*tablaEmpresa(tabla)->indice(ix)));
                } catch (const dao::DaoError& e) {
                    if (e.number() == dao::err::TableLocked) throw;
                    MuestraErrorDao(e);
                }
            }
        } catch (const dao::DaoError&) {
            // Held by another workstation: left as it is.
        }
        if (segundo.isOpen()) segundo.close();
        reabre(tabla);
        return;
    }
}

void CambiaEMail(const QString& clave, const QString& campo, int tam) {
    QString tabla;
    if (clave == QLatin1String("dbCli")) tabla = QStringLiteral("Clientes");
    else if (clave == QLatin1String("dbPro")) tabla = QStringLiteral("Prove");
    else if (clave == QLatin1String("dbFactu")) tabla = QStringLiteral("Factu");
    else return;
    CierraRecordsetDeTabla(tabla);
    dao::Database segundo;
    try {
        segundo = AbreSegundoManejador();
        const dao::FieldDef* f = segundo.tableDef(tabla).findField(campo);
        // The old width is the sign that the work is pending, so a field already widened is left
        // alone and the call can be repeated.
        if (f && f->effectiveSize() == 50) {
            if (tabla == QLatin1String("Factu")) {
                // The three trailing fields are dropped and added again wider; their values
                // are kept.
                const QStringList tres = {QStringLiteral("FacEMail"), QStringLiteral("FacImp"),
                                          QStringLiteral("FacISP")};
                // All three columns must exist for this reading, which is why ActualizaEstructura
                // widens the fields only after the groups of Factu have run. Nothing is deleted if
                // it fails.
                const Guardados g = guarda(segundo, tabla, QStringLiteral("IdFac"), tres);
                for (const QString& c : tres) segundo.deleteField(tabla, c);
                const DefTabla* def = tablaEmpresa(tabla);
                for (const QString& c : tres) {
                    DefCampo dc = *def->campo(c);
                    // Only the requested field gets the new width; the other two come back with
                    // the size in the catalogue.
                    if (c == campo) dc.tam = tam;
                    segundo.appendField(tabla, aFieldDef(dc));
                }
                repone(segundo, tabla, QStringLiteral("IdFac"), tres, g);
            } else {
                dao::FieldDef temp(QStringLiteral("temp"), dao::FieldType::Text, tam);
                // Existing rows may hold an empty text, which the copy below must be able to
                // store.
                temp.allowZeroLength = true;
                segundo.appendField(tabla, temp);
                segundo.execute(QStringLiteral("UPDATE %1 SET temp = %2 ").arg(tabla, campo));
                // The old column has to give up its name before the new one can take it. It stays
                // in the table as OldEMail with its values.
                segundo.renameField(tabla, campo, QStringLiteral("OldEMail"));
                segundo.renameField(tabla, QStringLiteral("temp"), campo);
            }
        }
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("%1\n%2\nCambiaEMail Routine").arg(e.number()).arg(e.description()),
                   vb::vbCritical, QString::fromLatin1(vb::kTituloAplicacion));
    }
    if (segundo.isOpen()) segundo.close();
    reabre(tabla);
}

// Fields come first, then the key indexes, then the widths. The word dbFactu appears twice; on the
// second round the groups whose test field already exists are skipped.
void ActualizaEstructura() {
    for (const char* c : {"dbSer", "dbFactu", "dbCli", "dbPro", "dbBan", "dbAux", "dbCab",
                          "dbEmiFac", "dbFactu", "dbEnv", "dbFis", "dbEti", "dbHis", "dbCob"})
        AmpliaTablasEmpresa(QString::fromLatin1(c));
    for (const char* c : {"dbEnv", "dbFis", "dbFactuAnu", "dbHis"}) RehaceClaves(QString::fromLatin1(c));
    CambiaEMail(QStringLiteral("dbCli"), QStringLiteral("CliEMail"), 200);
    CambiaEMail(QStringLiteral("dbPro"), QStringLiteral("ProEMail"), 200);
    CambiaEMail(QStringLiteral("dbFactu"), QStringLiteral("FacEMail"), 200);
}

}  // namespace db
