#pragma once
// The company of the update and cancellation tests: a company row with its documents folder,
// series A with VAT, customers C1 (carrier T1, agent AG under SU) and C2, articles at 21 % and
// 10 %, the payment forms "CONTRA" (one receipt) and "3P" (three monthly receipts), and
// delivery notes written through the editors' line commit (so that stock, customer, series,
// zone and family figures are really posted), then marked issued as an invoicing run leaves
// them ("F" notes and emission rows).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Liquidaciones.h"
#include "engine/Recibos.h"
#include "engine/ActFich.h"
#include "engine/Numeracion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/ArranquePrueba.h"
#include "support/EngineFixture.h"

namespace datosfac {

// A line of a note: article, quantity, unit price, discount %, commission %.
struct Linea {
    const char* articulo;
    double cantidad;
    double precio;
    double descuento = 0;
    double comision = 0;
    bool texto = false;
};

// The master rows of the tests, added through anything with EmpresaMotor's alta().
template <class Altas>
void datosBase(Altas& a) {
    a.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerIva", "1"}, {"SerAlb", "     1"},
                        {"SerFac", "    20"}, {"SerRec", "     1"}, {"SerRF", "N"}});
    a.alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "PEÑA, S.L."}, {"CliCta", "43000001"},
                          {"CliIva", "G"}, {"CliZon", "Z1"}, {"CliTra", "T1"}, {"CliAge", "AG"},
                          {"CliCodImp", "IMP"}, {"CliSEPA", "CORE"}, {"CliPais", "N"},
                          {"CliCriterio", "N"}, {"CliDni", "B87654321"}});
    a.alta("Clientes", {{"CliCod", "C2"}, {"CliNom", "SEGUNDO"}, {"CliCta", "43000002"},
                          {"CliIva", "G"}, {"CliZon", "Z1"}, {"CliSEPA", "CORE"}, {"CliPais", "N"},
                          {"CliCriterio", "N"}});
    a.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
    a.alta("Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE"}, {"AgeSup", "SU"}, {"AgeCSup", 2.0},
                         {"AgeTVen", "L"}});
    a.alta("Agentes", {{"AgeCod", "SU"}, {"AgeNom", "SUPERIOR"}, {"AgeTVen", "L"}});
    a.alta("Traspo", {{"TrasCod", "T1"}, {"TrasNom", "TRANSPORTES"}});
    a.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    a.alta("Iva", {{"IvaCod", "10"}, {"IvaPor", 10.0}, {"IvaRec", 1.4}});
    a.alta("Iva", {{"IvaCod", "4"}, {"IvaPor", 4.0}, {"IvaRec", 0.5}});
    for (const char* c : {"F1", "F2"})
        a.alta("Familias", {{"FamCod", c}, {"FamNom", c}, {"FamNiv", 1},
                              {"FamCta", QString(c) == "F1" ? "70000001" : "70000002"}});
    const struct {
        const char *art, *iva, *fam;
    } articulos[] = {{"ART21", "21", "F1"}, {"ART10", "10", "F2"}, {"ART4", "4", "F2"}};
    for (const auto& r : articulos) {
        a.alta("Articulo", {{"ArtCod", r.art}, {"ArtNom", r.art}, {"ArtIva", r.iva}, {"ArtFam", r.fam}});
        a.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", r.art}, {"AlmSer", "N"}, {"AlmSAct", 500.0},
                           {"AlmPreM", 5.0}, {"AlmPreV", 9.0}});
    }
    a.alta("Pagos", {{"PagCod", "CONTRA"}, {"PagNom", "CONTRA REEMBOLSO"}, {"PagTip", "1"},
                       {"PagEmi", "S"}, {"PagMes", "M"}, {"PagVto", 1.0}});
    a.alta("Pagos", {{"PagCod", "3P"}, {"PagNom", "TRES PLAZOS"}, {"PagTip", "1"}, {"PagEmi", "S"},
                       {"PagMes", "M"}, {"PagVto", 3.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
}

// A delivery note of `cliente`, written line by line as the editor writes it.
inline engine::CabeceraDocumento albaran(const QString& cliente, int numero, const QDate& fecha,
                                  const QString& agente, const QList<Linea>& lineas) {
    engine::ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "A");
    ctx.usuario = db::sesion().UsuarioActual;
    engine::CabeceraDocumento c;
    c.CabTip = "C";
    c.CabDef = "A";
    c.CabEst = "A";
    c.CabSer = "A";
    c.CabPer = cliente;
    c.CabNum = engine::FormateaNumero(numero);
    c.CabFec = fecha;
    c.CabPre = fecha;
    c.CabAge = agente;
    for (const Linea& l : lineas) {
        engine::LineaDocumento d;
        d.linea.HisTLin = l.texto ? "3" : "1";
        d.linea.HisAlm = l.texto ? "" : "A1";
        d.linea.HisRef = l.articulo;
        d.linea.HisCan = l.cantidad;
        d.linea.HisPre = l.precio;
        d.linea.HisDto = l.descuento;
        d.linea.HisImp = l.texto ? 0.0 : l.cantidad * l.precio * (100 - l.descuento) / 100;
        d.HisDes = l.articulo;
        d.HisCom = l.comision;
        if (engine::GrabaLineaDocumento(ctx, c, d, 0, {}) != engine::ResultadoLinea::Grabada)
            qFatal("note line not stored");
    }
    return c;
}

// Marks the note issued as invoice `factura` (an invoicing run closed and printed it).
inline void emite(const engine::CabeceraDocumento& nota, int factura, const QDate& fechaFactura,
           const QString& pago, const QVariantMap& cabecera = {}) {
    dao::Recordset cab = engine::baseEmpresa().openTable("Cabece");
    cab.setIndex("IdCabKey");
    cab.seek(dao::SeekOp::Equal, {nota.IdCab});
    cab.edit();
    for (auto it = cabecera.cbegin(); it != cabecera.cend(); ++it) cab.setValue(it.key(), it.value());
    cab.setValue("CabEst", "F");
    cab.setValue("CabFac", engine::FormateaNumero(factura));
    cab.update();
    db::AnadeFila(engine::baseEmpresa(), "EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", nota.CabPer},
                    {"EmiAlb", nota.CabNum}, {"EmiFac", engine::FormateaNumero(factura)},
                    {"EmiFec", fechaFactura}, {"EmiEst", "F"}, {"EmiFor", "A"}, {"EmiIva", "G"},
                    {"EmiPag", pago}});
}

class Empresa : public EmpresaConFicha {
public:
    explicit Empresa(const QString& ruta = {}, const QString& datos = {})
        : EmpresaConFicha(ruta, datos,
                          {{"EmpCod", "0001"}, {"EmpNom", "VORN, S.A."}, {"EmpCIF", "B12345678"},
                           {"EmpImpD", "2"}, {"EmpCtaV", "70000000"}, {"EmpIvaPor", "21"},
                           {"EmpIvaGas", "10"}, {"EmpIvaLM", "21"}, {"EmpConta", "0007"},
                           {"EmpAno", "2024"}, {"EmpNomFile", "0001\\DOCUMENTOS"}}) {
        db::sesion().NombreEmpresa = "VORN, S.A.";
        QDir().mkpath(carpeta() + "/0001/DOCUMENTOS");
        if (!ruta.isEmpty() && filas("Clientes") > 0) return;
        datosBase(*this);
    }
    QString documentos() const { return carpeta() + "/0001/DOCUMENTOS"; }

    engine::CabeceraDocumento albaran(const QString& cliente, int numero, const QDate& fecha,
                                      const QString& agente, const QList<Linea>& lineas) {
        return datosfac::albaran(cliente, numero, fecha, agente, lineas);
    }
    void emite(const engine::CabeceraDocumento& nota, int factura, const QDate& fechaFactura,
               const QString& pago, const QVariantMap& cabecera = {}) {
        datosfac::emite(nota, factura, fechaFactura, pago, cabecera);
    }

    // The worked invoice 10 of C1: three notes (21 % and 10 % lines, carriage on the first, a
    // line discount and a special discount on the second, an early-payment discount and a
    // text line on the third, in April), agent AG on the first two, cash on delivery, and its
    // PDF filed before posting.
    void facturaEjemplo() {
        const auto n1 = albaran("C1", 1, QDate(2024, 3, 5), "AG",
                                {{"ART21", 2, 50, 0, 10}, {"ART10", 1, 40, 0, 10}});
        const auto n2 = albaran("C1", 2, QDate(2024, 3, 6), "AG", {{"ART21", 1, 250, 20, 10}});
        const auto n3 = albaran("C1", 3, QDate(2024, 4, 2), "",
                                {{"ART10", 3, 20}, {"NOTA", 0, 0, 0, 0, true}});
        emite(n1, 10, QDate(2024, 4, 3), "CONTRA", {{"CabPor", 10.0}});
        emite(n2, 10, QDate(2024, 4, 3), "CONTRA", {{"CabDEsp", 5.0}});
        emite(n3, 10, QDate(2024, 4, 3), "CONTRA", {{"CabDto2", 2.0}});
        alta("Factu", {{"FacTip", "E"}, {"FacEst", "F"}, {"FacSer", "A"}, {"FacNum", "    10"},
                       {"FacCli", "C1"}, {"FacPro", "A"}, {"FacDocum", "FAC-C1-A    10.PDF"}});
        QFile pdf(documentos() + "/FAC-C1-A    10.PDF");
        pdf.open(QIODevice::WriteOnly);
        pdf.write("%PDF-1.4\n");
    }
};

// Every table the update and the cancellation may touch.
inline const QStringList kTablasFacturacion = {
    "Almacen", "Clientes", "Zonas", "Familias", "Series", "Agentes", "Traspo", "Iva",
    "Factu", "Liquida", "Recibos", "Cobros", "EmiFac", "Cabece", "Histo"};

// Takes a freed or new invoice number for `cliente` as the next invoice would.
inline QString siguienteNumero(const QString& cliente) {
    QString n;
    engine::Contabilizacion::ejecuta([&] { n = engine::TomaNumeroFactura("A", cliente); });
    return n;
}

// A copy of the company (its work database and the companies database) in `copia`, laid out
// as Empresa(copia/gesvornw.mdb, copia/datos) opens it.
inline bool copiaEmpresa(const QString& ruta, const QString& datos, const QTemporaryDir& copia) {
    QDir().mkpath(copia.filePath("datos"));
    return QFile::copy(ruta, copia.filePath("gesvornw.mdb")) &&
           QFile::copy(datos + "/Empresas.mdb", copia.filePath("datos/Empresas.mdb"));
}

// Runs this test program on the copy with "--muerte" (the child waits `retardoUs` after saying
// it is ready, then does the work) and kills it `esperaUs` after that. False when it did not
// start or end.
inline bool mataHijo(const QTemporaryDir& copia, int retardoUs, int esperaUs) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {"--muerte", copia.filePath("gesvornw.mdb"), copia.filePath("datos"), QString::number(retardoUs)});
    if (!p.waitForReadyRead(30000)) return false;
    QThread::usleep(retardoUs + esperaUs);
    ::kill(pid_t(p.processId()), SIGKILL);
    return p.waitForFinished(30000);
}

// ---- the windows' tests ----------------------------------------------------------------------

// Rows added to the open company of a started program.
struct AltasAbierta {
    qint64 alta(const QString& tabla, const QVariantMap& valores) {
        db::AnadeFila(engine::baseEmpresa(), tabla, valores);
        return 0;
    }
};

// Rows of the process registry of user VUDEDU titled `titulo`, in the test company.
inline int filasProceso(ArranquePrueba& a, const QString& titulo) {
    dao::Database d = dao::Database::open(a.carpetaDatos() + "/PRUEBA/gesvornw.mdb",
                                          {.connect = db::ConexionEmpresa()});
    dao::Recordset rs = d.openRecordset("SELECT LisTex FROM LisErr WHERE LisUsu = 'VUDEDU' AND LisTex = ?",
                                        {titulo}, dao::RecordsetType::Snapshot);
    int n = 0;
    for (; !rs.eof(); rs.moveNext()) ++n;
    return n;
}

// Another process of VUDEDU registered meanwhile (it must outlive a window's exit).
inline void otroProceso(ArranquePrueba& a) {
    dao::Database base = dao::Database::open(a.carpetaDatos() + "/PRUEBA/gesvornw.mdb",
                                             {.connect = db::ConexionEmpresa()});
    db::AnadeFila(base, "LisErr", {{"LisUsu", "VUDEDU"}, {"LisEmp", "PRUEBA"},
                                   {"LisTex", "OTRO PROCESO"}, {"LisCif", "POTRO"}});
}

// The value of the first column of the first row of `sql` in the open company.
inline QString valorConsulta(const QString& sql) {
    dao::Recordset rs = engine::baseEmpresa().openRecordset(sql, dao::RecordsetType::Snapshot);
    return rs.eof() ? QString() : rs.value(0).toString();
}

} // namespace datosfac
