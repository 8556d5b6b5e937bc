/*
 * Copies document headers, company data and session settings between recordsets, the session and
 * plain records, so that other code can work on values instead of on a table's current row. A
 * context is taken from the session with actual(), which also reads the current company row, and
 * aSesion() puts part of it back. A Cabece row is read by desdeCabece and written by aCabece; both
 * find their columns through the same table of cached positions. The last two functions turn
 * document numbers into their stored text and back.
 */
#include "engine/Documento.h"

#include <QDateTime>

#include <array>
#include <memory>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/PosicionesCampos.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

// A date column may arrive as a date or as a date with time; the time is dropped. A null value
// gives an invalid QDate.
QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

} // namespace

DatosEmpresa DatosEmpresa::actual() {
    DatosEmpresa d;
    const dao::Recordset& rs = db::sesion().rsEmpresas;
    if (!rs.isOpen() || !rs.hasCurrent()) return d;
    // A column that the companies table lacks gives an empty string, so a table with fewer columns
    // still yields the rest of the block.
    const auto t = [&](const char* campo) {
        return rs.fieldIndex(QString::fromLatin1(campo)) < 0 ? QString() : texto(rs, campo);
    };
    d.EmpNom = t("EmpNom");
    d.EmpDom = t("EmpDom");
    d.EmpPob = t("EmpPob");
    d.EmpPro = t("EmpPro");
    d.EmpPos = t("EmpPos");
    d.EmpCIF = t("EmpCIF");
    d.EmpIvaPor = t("EmpIvaPor");
    d.EmpIvaGas = t("EmpIvaGas");
    return d;
}

// The print-code range and the invoice date are not taken from the session: they stay empty and
// invalid until the caller fills them.
ContextoDocumento ContextoDocumento::actual() {
    const db::Sesion& s = db::sesion();
    ContextoDocumento c;
    c.programa = s.ProgramaActivo;
    c.usuario = s.UsuarioActual;
    c.tipo = s.TipoDocumento;
    c.clase = s.ClaseDocumento;
    c.serie = s.SerieDocumento;
    c.tipoTercero = s.TipoTercero;
    c.serieConIva = s.SerieConIva;
    c.facturaISP = s.FacturaISP;
    c.empresa = DatosEmpresa::actual();
    return c;
}

// The option code, user, side and reverse-charge flag are not written back, so changes made to
// them in the context stay there.
void ContextoDocumento::aSesion() const {
    db::Sesion& s = db::sesion();
    s.TipoTercero = tipoTercero;
    s.SerieConIva = serieConIva;
    s.ClaseDocumento = clase;
    s.SerieDocumento = serie;
}

namespace {

// The fields of Cabece in table order.
namespace campo {
// Each value is an index both into kNombres and into the positions array, so the two lists must
// keep the same order. CamposCabece is the count and has to stay last; a new field goes before it,
// with its name at the same place in kNombres.
enum CampoCabece {
    IdCab, CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabAge, CabTar,
    CabPag, CabCon, CabTex, CabSPed, CabPre, CabEnv, CabFis, CabBul, CabKil, CabPor, CabGas,
    CabTot, CabDEsp, CabDto2, CabEnt, CabIva, CabRet, CabISP, CabBlo, CamposCabece
};
} // namespace campo
using campo::CampoCabece;
using campo::CamposCabece;

using PosicionesCabece = PosicionesCampos<CamposCabece>::Posiciones;

// Where each header field sits in a recordset (-1: not selected). The positions are found once
// per recordset and kept while it lives: a table recordset, SELECT * and a query naming only
// some columns each have their own.
const PosicionesCabece& posicionesCabece(const dao::Recordset& rs) {
    static const char* const kNombres[CamposCabece] = {
        "IdCab",  "CabTip", "CabEst", "CabDef", "CabPer",  "CabNum",  "CabFec", "CabSer",
        "CabFac", "CabAge", "CabTar", "CabPag", "CabCon",  "CabTex",  "CabSPed", "CabPre",
        "CabEnv", "CabFis", "CabBul", "CabKil", "CabPor",  "CabGas",  "CabTot", "CabDEsp",
        "CabDto2", "CabEnt", "CabIva", "CabRet", "CabISP", "CabBlo"};
    // One cache per thread, so lookups from different threads share no state and need no lock.
    thread_local PosicionesCampos<CamposCabece> posiciones(kNombres);
    return posiciones.de(rs);
}

} // namespace

CabeceraDocumento CabeceraDocumento::desdeCabece(const dao::Recordset& rs) {
    using Campo = CampoCabece;
    const PosicionesCabece& ordinal = posicionesCabece(rs);
    // A field the recordset does not select stays empty.
    const auto v = [&](Campo c) {
        // The empty QVariant turns into an empty string, 0 or an invalid date in the conversions
        // below, so a caller cannot tell an unselected column from an empty one.
        const int o = ordinal[size_t(c)];
        return o < 0 ? QVariant() : rs.value(o);
    };
    const auto t = [&](Campo c) { return v(c).toString(); };
    const auto n = [&](Campo c) { return v(c).toDouble(); };
    CabeceraDocumento c;
    c.IdCab = v(campo::IdCab).toLongLong();
    c.CabTip = t(campo::CabTip);
    c.CabEst = t(campo::CabEst);
    c.CabDef = t(campo::CabDef);
    c.CabPer = t(campo::CabPer);
    c.CabNum = t(campo::CabNum);
    c.CabSer = t(campo::CabSer);
    c.CabFac = t(campo::CabFac);
    c.CabFec = fechaDe(v(campo::CabFec));
    c.CabPre = fechaDe(v(campo::CabPre));
    c.CabAge = t(campo::CabAge);
    c.CabTar = t(campo::CabTar);
    c.CabPag = t(campo::CabPag);
    c.CabCon = t(campo::CabCon);
    c.CabTex = t(campo::CabTex);
    c.CabSPed = t(campo::CabSPed);
    c.CabEnv = t(campo::CabEnv);
    c.CabFis = t(campo::CabFis);
    c.CabIva = t(campo::CabIva);
    c.CabRet = t(campo::CabRet);
    c.CabISP = t(campo::CabISP);
    c.CabBul = n(campo::CabBul);
    c.CabKil = n(campo::CabKil);
    c.CabPor = n(campo::CabPor);
    c.CabGas = n(campo::CabGas);
    c.CabTot = n(campo::CabTot);
    c.CabDEsp = n(campo::CabDEsp);
    c.CabDto2 = n(campo::CabDto2);
    c.CabEnt = n(campo::CabEnt);
    // The flag may be held as text or as a number. As text only "1" counts, blanks around it
    // ignored; as a number anything but 0 does, so -1 is also true.
    const QVariant blo = v(campo::CabBlo);
    c.CabBlo = blo.typeId() == QMetaType::QString ? blo.toString().trimmed() == QLatin1String("1")
                                                  : blo.toDouble() != 0;
    return c;
}

void CabeceraDocumento::aCabece(dao::Recordset& rs) const {
    // By the recordset's positions (a field it lacks is refused as its name would be).
    const PosicionesCabece& ordinal = posicionesCabece(rs);
    // Only sets values: the caller must have opened the add or edit beforehand and must call
    // update() afterwards.
    const auto pon = [&](CampoCabece c, const QVariant& v) {
        rs.setValue(ordinal[size_t(c)], v);
    };
    pon(campo::CabTip, CabTip);
    pon(campo::CabEst, CabEst);
    pon(campo::CabDef, CabDef);
    pon(campo::CabPer, CabPer);
    pon(campo::CabNum, CabNum);
    // An invalid date is written as an empty value, which desdeCabece reads back as an invalid
    // date; CabPre is treated alike.
    pon(campo::CabFec, CabFec.isValid() ? QVariant(CabFec) : QVariant());
    pon(campo::CabSer, CabSer);
    pon(campo::CabFac, CabFac);
    pon(campo::CabAge, CabAge);
    pon(campo::CabTar, CabTar);
    pon(campo::CabPag, CabPag);
    pon(campo::CabCon, CabCon);
    pon(campo::CabTex, CabTex);
    pon(campo::CabSPed, CabSPed);
    pon(campo::CabPre, CabPre.isValid() ? QVariant(CabPre) : QVariant());
    pon(campo::CabEnv, CabEnv);
    pon(campo::CabFis, CabFis);
    pon(campo::CabBul, CabBul);
    pon(campo::CabKil, CabKil);
    pon(campo::CabPor, CabPor);
    pon(campo::CabGas, CabGas);
    pon(campo::CabTot, CabTot);
    pon(campo::CabDEsp, CabDEsp);
    pon(campo::CabDto2, CabDto2);
    pon(campo::CabEnt, CabEnt);
    pon(campo::CabIva, CabIva);
    pon(campo::CabRet, CabRet);
    pon(campo::CabISP, CabISP);
    pon(campo::CabBlo, CabBlo);
}

// 42 becomes four blanks and "42". A longer value is not cut: 1000000 comes out with seven
// characters and would sort as text before "999999", hence the limit kNumeroMaximo.
QString FormateaNumero(qint64 numero) {
    return QString::number(numero).rightJustified(6, QLatin1Char(' '));
}

// toLongLong needs the whole trimmed text to be a number: "    42" gives 42, while "12A" and an
// empty string give 0, the same result as a stored zero.
qint64 ValorNumero(const QString& numero) {
    bool ok = false;
    const qint64 n = numero.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace engine
