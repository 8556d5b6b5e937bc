#include "einvoice/ExportaFacturaE.h"

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/ConsultaPreparada.h"
#include "engine/Documento.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"
#include "platform/os/Clock.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <numeric>

namespace einvoice {

namespace {

using Filas = QList<QVariantMap>;

QVariantMap filaActual(const dao::Recordset& rs) {
    QVariantMap m;
    for (int i = 0; i < rs.fieldCount(); ++i) m.insert(rs.fieldDef(i).name, rs.value(i));
    return m;
}

QStringList numerados(const QStringList& raices, int desde, int hasta) {
    QStringList r;
    for (const QString& raiz : raices)
        for (int i = desde; i <= hasta; ++i) r << raiz + QString::number(i);
    return r;
}

const QStringList& camposFactura() {
    static const QStringList c = QStringList{"IdFac", "FacSer", "FacNum", "FacFec", "FacCli", "FacNet", "FacBru",
                                             "FacDto2", "FacDto3", "FacPor", "FacGas", "FacRetP", "FacRetI"} +
                                 numerados({"FacBas", "FacIva", "FacCuoI", "FacRec", "FacCuoR"}, 1, 5);
    return c;
}
const QStringList& camposCliente() {
    static const QStringList c{"CliCod", "CliDni", "CliPais", "CliUniTra", "CliOrgGes", "CliOfiCon", "CliNom",
                               "CliRaz", "CliDom", "CliPos", "CliPob", "CliPro", "CliPagFacE", "CliIBAN",
                               "CliDomBan", "CliPosBan", "CliPobBan", "CliProBan"};
    return c;
}
// The places of camposImpresion()'s columns in a print row read through it.
enum { cTip, cDef, cSer, cPer, cNum, cFac, cPag, cFec, cFecF, cNet, cEnt, cFec1, cImp1 = cFec1 + 6 };
const QStringList& camposImpresion() {
    static const QStringList c = QStringList{"AuxTip", "AuxDef", "AuxSer", "AuxPer", "AuxNum", "AuxFac", "AuxPag",
                                             "AuxFec", "AuxFecF", "AuxNet", "AuxEnt"} +
                                 numerados({"AuxFec", "AuxImp"}, 1, 6);
    return c;
}

Filas consulta(dao::Database& base, const QString& sql, const QVariantList& params) {
    Filas r;
    dao::Recordset rs = base.openRecordset(sql, params, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) r.append(filaActual(rs));
    return r;
}

QVariantMap una(dao::Database& base, const QString& sql, const QVariantList& params) {
    const Filas f = consulta(base, sql, params);
    return f.isEmpty() ? QVariantMap() : f.first();
}

// "SELECT <campos> FROM <tabla> WHERE <donde> [ORDER BY <orden>]".
QString sqlCampos(const char* tabla, const QStringList& nombres, const QString& donde, const QString& orden = {}) {
    QString sql = QStringLiteral("SELECT ") + nombres.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  QString::fromLatin1(tabla) + QStringLiteral(" WHERE ") + donde;
    if (!orden.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orden;
    return sql;
}

// The positions of `nombres` in the map's order: a row is built by adding its fields in that
// order at the map's end, without searching for each one's place.
QList<int> ordenDeMapa(const QStringList& nombres) {
    QList<int> orden(nombres.size());
    std::iota(orden.begin(), orden.end(), 0);
    std::sort(orden.begin(), orden.end(), [&](int a, int b) { return nombres[a] < nombres[b]; });
    return orden;
}

// The current row of a statement over `nombres`, by position, into `m`. A map filled before
// from the same columns keeps its nodes and only takes the new values (a run fills the same
// records invoice after invoice); any other is built anew.
void camposLeidos(QVariantMap& m, const dao::Recordset& rs, const QStringList& nombres, const QList<int>& orden) {
    if (m.size() == nombres.size()) {
        auto it = m.begin();
        bool mismas = true;
        for (int i : orden) {
            const QString& nombre = nombres[i];
            if (it.key().constData() != nombre.constData() && it.key() != nombre) {
                mismas = false;
                break;
            }
            it.value() = rs.value(i);
            ++it;
        }
        if (mismas) return;
    }
    m.clear();
    for (int i : orden) m.insert(m.cend(), nombres[i], rs.value(i));
}

// A prepared statement whose rows are taken as maps (of the columns `nombres` when given).
class Consulta {
public:
    explicit Consulta(QString sql) : m_consulta(std::move(sql)) {}
    Consulta(const char* tabla, const QStringList& nombres, const QString& donde, const QString& orden = {})
        : m_consulta(sqlCampos(tabla, nombres, donde, orden)), m_nombres(nombres), m_orden(ordenDeMapa(nombres)) {}
    dao::Recordset& corre(dao::Database& base, const QVariantList& params) { return m_consulta.corre(base, params); }
    QVariantMap una(dao::Database& base, const QVariantList& params) {
        QVariantMap m;
        una(base, params, m);
        return m;
    }
    // The first row into `destino` (emptied when there is none); false when there is none.
    bool una(dao::Database& base, const QVariantList& params, QVariantMap& destino) {
        dao::Recordset& rs = corre(base, params);
        if (rs.eof()) {
            destino.clear();
            return false;
        }
        if (m_nombres.isEmpty())
            destino = filaActual(rs);
        else
            camposLeidos(destino, rs, m_nombres, m_orden);
        return true;
    }

private:
    engine::ConsultaPreparada m_consulta;
    QStringList m_nombres;
    QList<int> m_orden;
};

QString t(const QVariantMap& m, const char* campo) { return m.value(QString::fromLatin1(campo)).toString(); }

QDate comoFecha(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.canConvert<QDateTime>() && v.toDateTime().isValid()) return v.toDateTime().date();
    return v.toDate();
}


void avisa(ResumenFacturaE& r, const QString& texto) {
    r.errores.append(texto);
    vb::Beep();
    vb::MsgBox(texto, vb::vbOKOnly);
}

}  // namespace

QString CarpetaFacturaE() {
    const db::Sesion& s = db::sesion();
    const QString carpeta = os::buscaRuta(s.CarpetaDatos, s.EmpresaActual.trimmed() + QStringLiteral("/FACTURAE"));
    QDir().mkpath(carpeta);
    return carpeta;
}

namespace {

// The statements of a run over the marked invoices, each prepared once for the run: the file's
// records and the checks made before an invoice's print rows are filled.
struct LecturasFacturaE {
    Consulta factura{"Factu", camposFactura(), QStringLiteral("IdFac = ?")};
    Consulta cliente{"Clientes", camposCliente(), QStringLiteral("CliCod = ?")};
    Consulta impresion{
        "CabAux", camposImpresion(),
        QStringLiteral("AuxTip = ? AND (AuxDef = 'A' OR AuxDef = 'F') AND AuxSer = ? AND AuxFac = ? AND AuxUsu = ?"),
        QStringLiteral("AuxDef, IdAux")};
    Consulta cabecera{QStringLiteral(
        "SELECT CabFec, CabTex, CabSPed FROM Cabece WHERE CabTip = ? AND CabDef = ? AND CabSer = ? AND CabPer = ? "
        "AND CabNum = ?")};
    // A line is the note's only when its number is the note's very text (the key's comparison
    // takes others as equal): compared by the query, a number read instead of a text per line.
    // The note's number is the first parameter, then the key.
    Consulta lineas{QStringLiteral(
        "SELECT coalesce(HisDoc2 = ? COLLATE BINARY, 0), HisDes, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva "
        "FROM Histo WHERE HisTip = ? AND HisDef = ? AND HisSer = ? AND HisPer = ? AND HisDoc2 = ? ORDER BY HisFec, "
        "IdHis")};
    Consulta banco{"Bancos", {"BanCod", "BanIBAN", "BanDom", "BanPos", "BanPob", "BanPro"}, QStringLiteral("BanCod = ?")};
    Consulta dni{QStringLiteral("SELECT CliDni FROM Clientes WHERE CliCod = ?")};
    Consulta enlace{QStringLiteral("SELECT EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ? AND "
                                   "EmiFac = ? AND EmiCli = ?")};
    Consulta directa{QStringLiteral("SELECT IdCab FROM Cabece WHERE CabTip = 'C' AND CabDef = 'F' AND CabSer = ? "
                                    "AND CabPer = ? AND CabNum = ?")};
    // The keys of the invoice's print rows being read (the documents they stand for), kept
    // from one invoice to the next with their texts; the first `filas` are this invoice's.
    struct Impresa {
        QString tip, def, ser, per, num;
    };
    QList<Impresa> impresas;
    qsizetype filas = 0;
    QString numeroFila;  // the invoice number of the print row being looked at
};

bool leeDatos(LecturasFacturaE& l, qint64 idFac, DatosFacturaE& d, QString& mensaje, const QVariantMap* vendedor) {
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    // Each record is read with one statement of only the columns the file uses: the file is
    // built from these copies only. `d` may hold the previous invoice's records: every one of
    // them is filled again here, in place where it can be.
    l.factura.una(base, {idFac}, d.factura);
    if (vendedor)
        d.vendedor = *vendedor;
    else
        d.vendedor = una(s.dbEmpresasFacE, QStringLiteral("SELECT * FROM FacturaE WHERE EmpCod = ?"),
                         {s.EmpresaActual});
    if (d.factura.isEmpty())
        d.cliente.clear();
    else
        l.cliente.una(base, {t(d.factura, "FacCli")}, d.cliente);
    const QString serie = t(d.factura, "FacSer"), numero = t(d.factura, "FacNum");
    const QString tipo = QStringLiteral("C");

    // The user's print rows of the invoice in CabFacKey order: delivery notes, then a direct
    // invoice's own row. Of each row its document's key is kept, by the fields' own readers (a
    // text the kept row already holds stays as it is); the payment is read from the last one.
    l.filas = 0;
    dao::Recordset& ra = l.impresion.corre(base, {tipo, serie, numero, s.UsuarioActual});
    const dao::Field fac = ra.field(cFac);
    for (; !ra.eof(); ra.moveNext()) {
        fac.readText(l.numeroFila);
        if (l.numeroFila != numero) continue;
        LecturasFacturaE::Impresa& fila = l.filas < l.impresas.size() ? l.impresas[l.filas] : l.impresas.emplaceBack();
        ++l.filas;
        ra.field(cTip).readText(fila.tip);
        ra.field(cDef).readText(fila.def);
        ra.field(cSer).readText(fila.ser);
        ra.field(cPer).readText(fila.per);
        ra.field(cNum).readText(fila.num);
    }
    if (l.filas == 0) {
        mensaje = QString::fromUtf8(kMsgSinCabAux) + ReferenciaFactura(d.factura);
        return false;
    }
    // The totals and due dates are on the last print row of the invoice.
    ra.moveLast();
    for (fac.readText(l.numeroFila); l.numeroFila != numero; fac.readText(l.numeroFila)) ra.movePrevious();
    ra.field(cPag).readText(d.pago);
    d.vencimientos.clear();
    for (int i = 0; i < 6; ++i) {
        const QDate f = comoFecha(ra.value(cFec1 + i));
        // A due date with nothing to pay is no instalment.
        if (!f.isValid()) continue;
        const double importe = ra.field(cImp1 + i).toDouble();
        if (importe == 0) continue;
        d.vencimientos.append({f, importe});
    }
    const double anticipo = ra.field(cEnt).toDouble();
    if (d.vencimientos.isEmpty()) {
        d.vencimientos.append({comoFecha(ra.value(cFec)), ra.field(cNet).toDouble()});
    } else if (anticipo != 0) {
        // The due dates share out what is left after the advance, which is due on the invoice's
        // date: with it the instalments add up to the invoice's total.
        QDate fecha = comoFecha(ra.value(cFecF));
        if (!fecha.isValid()) fecha = comoFecha(ra.value(cFec));
        d.vencimientos.prepend({fecha, anticipo});
    }
    // The documents (and their lines' lists) of the previous invoice are filled again.
    d.documentos.resize(l.filas);
    for (qsizetype i = 0; i < l.filas; ++i) {
        const LecturasFacturaE::Impresa& a = l.impresas[i];
        const QVariantList clave{a.tip, a.def, a.ser, a.per, a.num};
        dao::Recordset& cab = l.cabecera.corre(base, clave);
        if (cab.eof()) {
            d.documentos.resize(i);
            mensaje = QString::fromUtf8(kMsgSinCabeceras) + ReferenciaFactura(d.factura);
            return false;
        }
        if (i == 0) {
            cab.field(1).readText(d.CabTex);
            cab.field(2).readText(d.CabSPed);
        }
        DocumentoFacturaE& doc = d.documentos[i];
        doc.numero = a.num;
        doc.fecha = comoFecha(cab.value(0));
        dao::Recordset& his = l.lineas.corre(base, {clave[4], clave[0], clave[1], clave[2], clave[3], clave[4]});
        // Texts and amounts taken by the fields' own readers (the same values for these
        // columns), without a variant where the layer can give them straight; the fields are
        // taken once for the statement's rows. The previous invoice's lines are filled again
        // in place: a text equal to the one a line already holds is kept as it is.
        const dao::Field propia = his.field(0), des = his.field(1), ref = his.field(2), can = his.field(3),
                         pre = his.field(4), dto = his.field(5), imp = his.field(6), iva = his.field(7);
        qsizetype n = 0;
        for (; !his.eof(); his.moveNext()) {
            if (propia.toLong() == 0) continue;
            LineaFacturaE& x = n < doc.lineas.size() ? doc.lineas[n] : doc.lineas.emplaceBack();
            ++n;
            des.readText(x.HisDes);
            ref.readText(x.HisRef);
            x.HisCan = can.toDouble();
            x.HisPre = pre.toDouble();
            x.HisDto = dto.toDouble();
            x.HisImp = imp.toDouble();
            x.HisIva = iva.toDouble();
        }
        doc.lineas.resize(n);
    }
    const QString banco = t(d.vendedor, "EmpBan").trimmed();
    if (banco.isEmpty())
        d.banco.clear();
    else
        l.banco.una(base, {banco}, d.banco);
    return true;
}

}  // namespace

bool LeeDatosFacturaE(qint64 idFac, DatosFacturaE& d, QString& mensaje, const QVariantMap* vendedor) {
    LecturasFacturaE l;
    return leeDatos(l, idFac, d, mensaje, vendedor);
}

ResumenFacturaE ExportaFacturasMarcadas(bool porCif) {
    ResumenFacturaE r;
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    if (!s.EmpresaActual.isEmpty() &&
        una(s.dbEmpresasFacE, QStringLiteral("SELECT EmpCod FROM FacturaE WHERE EmpCod = ?"), {s.EmpresaActual})
            .isEmpty()) {
        r.sinVendedor = true;
        vb::MsgBox(QString::fromUtf8(kMsgSinVendedor), vb::vbOKOnly);
        return r;
    }
    const QString carpeta = CarpetaFacturaE();
    const QVariantMap vendedor =
        una(s.dbEmpresasFacE, QStringLiteral("SELECT * FROM FacturaE WHERE EmpCod = ?"), {s.EmpresaActual});
    LecturasFacturaE lecturas;
    // The totals' own statements stay prepared from one invoice to the next.
    const engine::ConsultasDeTotales consultasTotales;
    engine::ConsultasReimpresion consultasReimpresion;
    // The totals are gathered while the rows are built wherever they can be (see there).
    consultasReimpresion.totaliza = true;
    // The print buffer as the totals walk and write it: a recordset of the run's own, which
    // after the first invoice reads only the columns the totals ask.
    dao::Recordset bufferTotales = base.openTable(QStringLiteral("CabAux"));
    // The marked invoices, read whole before the first is done.
    struct Marcada {
        qint64 id;
        QString serie, numero, cliente;
        bool deAlbaranes;
    };
    QList<Marcada> marcadas;
    {
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT IdFac, FacSer, FacNum, FacCli, FacPro FROM Factu WHERE FacMar <> 0 ORDER BY IdFac"),
            {}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            marcadas.append({rs.value(0).toLongLong(), rs.value(1).toString(), rs.value(2).toString(),
                             rs.value(3).toString(), rs.value(4).toString() == QLatin1String("A")});
    }
    // One invoice's records, filled again for each invoice.
    DatosFacturaE d;
    for (const Marcada& f : std::as_const(marcadas)) {
        const QString &serie = f.serie, &numero = f.numero, &cliente = f.cliente;
        // The invoice's part of a message, only made for one.
        const auto ref = [&] {
            return ReferenciaFactura({{QStringLiteral("FacSer"), serie},
                                      {QStringLiteral("FacNum"), numero},
                                      {QStringLiteral("FacCli"), cliente}});
        };
        QString parte = cliente;
        if (porCif) {
            const QVariantMap c = lecturas.dni.una(base, {cliente});
            if (c.isEmpty()) {
                avisa(r, QString::fromUtf8(kMsgClienteSuprimido) + ref());
                continue;
            }
            parte = t(c, "CliDni");
        }
        d.lote = IdentificadorLote(parte, serie, numero);
        const QString ruta = carpeta + u'/' + d.lote + QStringLiteral(".XML");
        if (f.deAlbaranes) {
            if (lecturas.enlace.corre(base, {serie, numero, cliente}).eof()) {
                avisa(r, QString::fromUtf8(kMsgAlbaranSuprimido) + ref());
                continue;
            }
        } else if (lecturas.directa.corre(base, {serie, cliente, numero}).eof()) {
            avisa(r, QString::fromUtf8(kMsgFacturaSuprimida) + ref());
            continue;
        }
        bool listo = false;
        QString fallo;
        try {
            // The invoice's print rows are filled and totalled in one transaction: the
            // totals write a row the same transaction has just added (no row lock for the
            // other workstations to take), and no buffer is ever committed without its totals.
            listo = engine::Contabilizacion::ejecuta([&] {
                engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
                ctx.tipo = QStringLiteral("C");
                ctx.clase = QStringLiteral("A");
                ctx.serie = serie;
                if (!engine::PreparaFacturaRegistrada(ctx, cliente, serie, numero, &consultasReimpresion))
                    throw engine::Rechazo(QString());
                // The last row was written with the invoice's totals.
                if (consultasReimpresion.totalizada) return;
                // The totals start from the user's first row, which the filling tells without the
                // recordset being placed on it.
                if (consultasReimpresion.conFilas) {
                    ctx.clase = consultasReimpresion.claseFila == QLatin1String("A") ? QStringLiteral("A")
                                                                                       : QStringLiteral("F");
                    ctx.serie = consultasReimpresion.serieFila;
                }
                QString numeroTotal = numero;
                engine::CalculaTotalesFactura(ctx, numeroTotal, &bufferTotales);
            });
        } catch (const engine::Rechazo& e) {
            fallo = e.texto();
        }
        QString mensaje;
        if (!listo) {
            avisa(r, (fallo.isEmpty() ? QString::fromUtf8(kMsgSinCabAux) : fallo + QString::fromUtf8(kErrorExportacion)) +
                         ref());
            continue;
        }
        if (!leeDatos(lecturas, f.id, d, mensaje, &vendedor)) {
            avisa(r, mensaje);
            continue;
        }
        QString error;
        QElapsedTimer reloj;
        reloj.start();
        const qint64 cpu = os::cpuDelHilo();
        const bool escrita = EscribeFacturaE(d, ruta, &error);
        r.nsCpuFicheros += os::cpuDelHilo() - cpu;
        r.nsFicheros += reloj.nsecsElapsed();
        if (!escrita) {
            avisa(r, error + QString::fromUtf8(kErrorExportacion) + ref());
            continue;
        }
        ++r.escritas;
        r.ficheros.append(ruta);
    }
    base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    return r;
}

QString TextoResumen(const ResumenFacturaE& r) {
    QString texto = QStringLiteral("Ficheros de factura electrónica generados: %1.").arg(r.escritas);
    if (!r.errores.isEmpty())
        texto += QStringLiteral("\r\nFacturas sin fichero: %1:\r\n").arg(r.errores.size()) + r.errores.join(QStringLiteral("\r\n"));
    return texto;
}

}  // namespace einvoice
