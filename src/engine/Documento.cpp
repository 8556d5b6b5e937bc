#include "engine/Documento.h"

#include <QDateTime>

#include <array>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

} // namespace

DatosEmpresa DatosEmpresa::actual() {
    DatosEmpresa d;
    const dao::Recordset& rs = db::sesion().rsEmpresas;
    if (!rs.isOpen() || !rs.hasCurrent()) return d;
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

void ContextoDocumento::aSesion() const {
    db::Sesion& s = db::sesion();
    s.TipoTercero = tipoTercero;
    s.SerieConIva = serieConIva;
    s.ClaseDocumento = clase;
    s.SerieDocumento = serie;
}

CabeceraDocumento CabeceraDocumento::desdeCabece(const dao::Recordset& rs) {
    // Read by position: the column order of Cabece is the same in every company database.
    enum Campo {
        IdCab, CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabAge, CabTar,
        CabPag, CabCon, CabTex, CabSPed, CabPre, CabEnv, CabFis, CabBul, CabKil, CabPor, CabGas,
        CabTot, CabDEsp, CabDto2, CabEnt, CabIva, CabRet, CabISP, CabBlo, Campos
    };
    static const char* const kNombres[Campos] = {
        "IdCab",  "CabTip", "CabEst", "CabDef", "CabPer",  "CabNum",  "CabFec", "CabSer",
        "CabFac", "CabAge", "CabTar", "CabPag", "CabCon",  "CabTex",  "CabSPed", "CabPre",
        "CabEnv", "CabFis", "CabBul", "CabKil", "CabPor",  "CabGas",  "CabTot", "CabDEsp",
        "CabDto2", "CabEnt", "CabIva", "CabRet", "CabISP", "CabBlo"};
    static const std::array<int, Campos> ordinal = [&] {
        std::array<int, Campos> o{};
        for (int i = 0; i < Campos; ++i)
            o[size_t(i)] = rs.fieldIndex(QString::fromLatin1(kNombres[i]));
        return o;
    }();
    const auto v = [&](Campo c) { return rs.value(ordinal[size_t(c)]); };
    const auto t = [&](Campo c) { return v(c).toString(); };
    const auto n = [&](Campo c) { return v(c).toDouble(); };
    CabeceraDocumento c;
    c.IdCab = v(IdCab).toLongLong();
    c.CabTip = t(CabTip);
    c.CabEst = t(CabEst);
    c.CabDef = t(CabDef);
    c.CabPer = t(CabPer);
    c.CabNum = t(CabNum);
    c.CabSer = t(CabSer);
    c.CabFac = t(CabFac);
    c.CabFec = fechaDe(v(CabFec));
    c.CabPre = fechaDe(v(CabPre));
    c.CabAge = t(CabAge);
    c.CabTar = t(CabTar);
    c.CabPag = t(CabPag);
    c.CabCon = t(CabCon);
    c.CabTex = t(CabTex);
    c.CabSPed = t(CabSPed);
    c.CabEnv = t(CabEnv);
    c.CabFis = t(CabFis);
    c.CabIva = t(CabIva);
    c.CabRet = t(CabRet);
    c.CabISP = t(CabISP);
    c.CabBul = n(CabBul);
    c.CabKil = n(CabKil);
    c.CabPor = n(CabPor);
    c.CabGas = n(CabGas);
    c.CabTot = n(CabTot);
    c.CabDEsp = n(CabDEsp);
    c.CabDto2 = n(CabDto2);
    c.CabEnt = n(CabEnt);
    const QVariant blo = v(CabBlo);
    c.CabBlo = blo.typeId() == QMetaType::QString ? blo.toString().trimmed() == QLatin1String("1")
                                                  : blo.toDouble() != 0;
    return c;
}

void CabeceraDocumento::aCabece(dao::Recordset& rs) const {
    const auto pon = [&](const char* campo, const QVariant& v) {
        rs.setValue(QString::fromLatin1(campo), v);
    };
    pon("CabTip", CabTip);
    pon("CabEst", CabEst);
    pon("CabDef", CabDef);
    pon("CabPer", CabPer);
    pon("CabNum", CabNum);
    pon("CabFec", CabFec.isValid() ? QVariant(CabFec) : QVariant());
    pon("CabSer", CabSer);
    pon("CabFac", CabFac);
    pon("CabAge", CabAge);
    pon("CabTar", CabTar);
    pon("CabPag", CabPag);
    pon("CabCon", CabCon);
    pon("CabTex", CabTex);
    pon("CabSPed", CabSPed);
    pon("CabPre", CabPre.isValid() ? QVariant(CabPre) : QVariant());
    pon("CabEnv", CabEnv);
    pon("CabFis", CabFis);
    pon("CabBul", CabBul);
    pon("CabKil", CabKil);
    pon("CabPor", CabPor);
    pon("CabGas", CabGas);
    pon("CabTot", CabTot);
    pon("CabDEsp", CabDEsp);
    pon("CabDto2", CabDto2);
    pon("CabEnt", CabEnt);
    pon("CabIva", CabIva);
    pon("CabRet", CabRet);
    pon("CabISP", CabISP);
    pon("CabBlo", CabBlo);
}

QString FormateaNumero(qint64 numero) {
    return QString::number(numero).rightJustified(6, QLatin1Char(' '));
}

qint64 ValorNumero(const QString& numero) {
    bool ok = false;
    const qint64 n = numero.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace engine
