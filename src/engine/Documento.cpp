#include "engine/Documento.h"

#include <QDateTime>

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
    CabeceraDocumento c;
    c.IdCab = rs["IdCab"].toLong();
    c.CabTip = texto(rs, "CabTip");
    c.CabEst = texto(rs, "CabEst");
    c.CabDef = texto(rs, "CabDef");
    c.CabPer = texto(rs, "CabPer");
    c.CabNum = texto(rs, "CabNum");
    c.CabSer = texto(rs, "CabSer");
    c.CabFac = texto(rs, "CabFac");
    c.CabFec = fechaDe(rs["CabFec"].value());
    c.CabPre = fechaDe(rs["CabPre"].value());
    c.CabAge = texto(rs, "CabAge");
    c.CabTar = texto(rs, "CabTar");
    c.CabPag = texto(rs, "CabPag");
    c.CabCon = texto(rs, "CabCon");
    c.CabTex = texto(rs, "CabTex");
    c.CabSPed = texto(rs, "CabSPed");
    c.CabEnv = texto(rs, "CabEnv");
    c.CabFis = texto(rs, "CabFis");
    c.CabIva = texto(rs, "CabIva");
    c.CabRet = texto(rs, "CabRet");
    c.CabISP = texto(rs, "CabISP");
    c.CabBul = numero(rs, "CabBul");
    c.CabKil = numero(rs, "CabKil");
    c.CabPor = numero(rs, "CabPor");
    c.CabGas = numero(rs, "CabGas");
    c.CabTot = numero(rs, "CabTot");
    c.CabDEsp = numero(rs, "CabDEsp");
    c.CabDto2 = numero(rs, "CabDto2");
    c.CabEnt = numero(rs, "CabEnt");
    c.CabBlo = marca(rs, "CabBlo");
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
