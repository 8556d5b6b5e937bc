#include "purchases/PedidosAutomaticos.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QVariantList>

#include <optional>

#include "db/Codigos.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/db/Collation.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"

namespace purchases {

namespace {

constexpr const char* kSerieSuprimida = "Registro de series ha sido suprimido por otro usuario";

QString codigo(const QVariant& v) {
    return v.toString().trimmed().toUpper();
}

// Rows read only: snapshots, which the layer reads without keeping them editable.
dao::Recordset lectura(const QString& sql, const QVariantList& valores = {}) {
    return engine::baseEmpresa().openRecordset(sql, valores, dao::RecordsetType::Snapshot);
}

// One row of a query, or nothing.
std::optional<dao::Recordset> fila(const QString& sql, const QVariantList& valores) {
    dao::Recordset rs = lectura(sql, valores);
    if (rs.eof()) return std::nullopt;
    return rs;
}

bool existeSerie(const QString& serie) {
    return fila(QStringLiteral("SELECT SerCod FROM Series WHERE SerCod = ?"), {serie}).has_value();
}

} // namespace

double NetoPedido(double deficit, double precio, double descuento) {
    return engine::ImporteLinea(deficit, precio, descuento);
}

ReferenciaProveedor ProveedorMasBarato(const QString& articulo) {
    ReferenciaProveedor r;
    dao::Recordset rs = lectura(
        QStringLiteral("SELECT RefPro, RefPre, RefPreB, RefDto FROM RefPro WHERE RefArt = ? "
                       "ORDER BY RefPro"),
        {articulo});
    bool hay = false;
    double mejor = 0;
    for (; !rs.eof(); rs.moveNext()) {
        const double neto = rs["RefPre"].toDouble();
        // The first reference is taken; a later one only when strictly cheaper, so a tie keeps
        // the lower supplier code.
        if (!hay || neto < mejor) {
            hay = true;
            mejor = neto;
            r.proveedor = codigo(rs["RefPro"].value());
            r.precioBruto = rs["RefPreB"].toDouble();
            r.descuento = rs["RefDto"].toDouble();
        }
    }
    return r;
}

int CalculaPedidosAutomaticos(const QString& almacen, const QString& familia1,
                              const QString& familia2) {
    dao::Database& base = engine::baseEmpresa();
    int propuestas = 0;
    // One transaction: the warehouse's old proposal goes and the new one comes as a whole.
    dao::Transaction t(base);
    base.execute(QStringLiteral("DELETE FROM Pedidos WHERE PedAlm = ?"), {almacen});
    // Only rows under minimum can give a proposal: those with their article (missing articles
    // are passed over), each read with the supplier references of its article in one walk, in
    // article order and each article's references in supplier order.
    const bool hayFilas =
        !lectura(QStringLiteral("SELECT AlmArt FROM Almacen WHERE AlmCod = ? LIMIT 1"), {almacen})
             .eof();
    dao::Recordset rs = lectura(
        QStringLiteral("SELECT a.AlmArt, a.AlmSAct, a.AlmSMin, a.AlmSPenR, a.AlmPreU, r.ArtFam, "
                       "r.ArtCod, f.RefPro, f.RefPre, f.RefPreB, f.RefDto FROM (Almacen a "
                       "LEFT JOIN Articulo r ON r.ArtCod = a.AlmArt) LEFT JOIN RefPro f ON "
                       "f.RefArt = a.AlmArt WHERE a.AlmCod = ? AND a.AlmSAct + a.AlmSPenR < "
                       "a.AlmSMin ORDER BY a.AlmArt, f.RefPro"),
        {almacen});
    while (!rs.eof()) {
        // Columns by position: AlmArt, AlmSAct, AlmSMin, AlmSPenR, AlmPreU, ArtFam, ArtCod, then
        // the reference's RefPro, RefPre, RefPreB, RefDto (Null when the article has none).
        // The warehouse row's columns repeat on each of its references' rows.
        const QString articulo = rs.value(0).toString();
        bool propone = !rs.value(6).isNull();
        if (propone) {
            const QString familia = rs.value(5).toString();
            propone = dao::compareText(familia, familia1) >= 0 &&
                      dao::compareText(familia, familia2) <= 0;
        }
        const double actual = rs.value(1).toDouble();
        const double minimo = rs.value(2).toDouble();
        const double pendiente = rs.value(3).toDouble();
        const double deficit = actual + pendiente < minimo ? minimo - (actual + pendiente) : 0.0;
        if (deficit <= 0) propone = false;
        const double precioAlmacen = rs.value(4).toDouble();

        ReferenciaProveedor elegida;
        bool hay = false;
        double mejor = 0;
        do {
            if (propone && !rs.value(7).isNull()) {
                const double neto = rs.value(8).toDouble();
                if (!hay || neto < mejor) {
                    hay = true;
                    mejor = neto;
                    elegida = {codigo(rs.value(7)), rs.value(9).toDouble(),
                               rs.value(10).toDouble()};
                }
            }
            rs.moveNext();
        } while (!rs.eof() && rs.value(0).toString() == articulo);
        if (!propone) continue;

        double precio = elegida.precioBruto;
        if (precio == 0) precio = precioAlmacen;
        base.execute(QStringLiteral("INSERT INTO Pedidos (PedAlm, PedArt, PedSAct, PedSMin, "
                                    "PedSPen, PedDef, PedPro, PedPre, PedDto, PedNet) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {almacen, articulo, actual, minimo, pendiente, deficit, elegida.proveedor,
                      precio, elegida.descuento,
                      NetoPedido(deficit, precio, elegida.descuento)});
        ++propuestas;
    }
    t.commit();
    if (!hayFilas) {
        engine::Pitido();
        engine::Mensaje(QStringLiteral("No existen datos en este almacén."));
        return -1;
    }
    return propuestas;
}

namespace {

struct Grupo {
    QString numero;
    QString proveedor;
    qint64 idCab = 0;
    double total = 0;
    double bultos = 0;
    int lineas = 0;
};

// The number of the group's order: the series counter, or the next free number when the
// counter has fallen behind the stored orders (another workstation, an old copy).
QString numeroDelPedido(const QString& serie) {
    auto ser = fila(QStringLiteral("SELECT SerPPro FROM Series WHERE SerCod = ?"), {serie});
    if (!ser) throw engine::Rechazo(QString::fromUtf8(kSerieSuprimida));
    qint64 n = engine::ValorNumero((*ser)["SerPPro"].toString());
    if (n <= 0) n = 1;
    QString numero = engine::FormateaNumero(n);
    if (fila(QStringLiteral("SELECT IdCab FROM Cabece WHERE CabTip = 'P' AND CabDef = 'P' AND "
                            "CabSer = ? AND CabNum = ?"),
             {serie, numero})) {
        engine::ContextoDocumento ctx;
        ctx.programa = QString::fromLatin1(kProgramaPedAuto);
        ctx.tipo = QStringLiteral("P");
        ctx.clase = QStringLiteral("P");
        ctx.serie = serie;
        numero = engine::SiguienteNumero(ctx);
        if (numero.trimmed().isEmpty()) throw engine::Rechazo(QString());
    }
    return numero;
}

struct FilaPedido {
    qint64 id = 0;
    QString almacen, articulo, proveedor;
    double deficit = 0, precio = 0, descuento = 0, neto = 0;
    // The article with its warehouse row, read with the proposal row; `conArticulo` false when
    // either has gone. The generation posts only the pending receipt of the warehouse row, so
    // what is read here stays as it was for the whole of the group's transaction.
    bool conArticulo = false;
    QVariant nombre;
    QString familia, tipoIva, servicio;
    double bulto = 0, medio = 0, actual = 0;
};

// The proposal rows of one supplier group, read before any of them is consumed, each with its
// article and warehouse row (the group's transaction holds the company's writes, so they are
// what a read at each line would give). Codes are stored trimmed and upper-cased; a row typed
// otherwise is still found by the slower match.
QList<FilaPedido> filasDelGrupo(const QString& clave) {
    const auto lee = [](dao::Recordset rs) {
        QList<FilaPedido> filas;
        // Columns by position, in the order `seleccion` names them.
        for (; !rs.eof(); rs.moveNext()) {
            FilaPedido f;
            f.id = rs[0].toLong();
            f.almacen = rs[1].toString();
            f.articulo = rs[2].toString();
            f.proveedor = codigo(rs[3].value());
            f.deficit = rs[4].toDouble();
            f.precio = rs[5].toDouble();
            f.descuento = rs[6].toDouble();
            f.neto = rs[7].toDouble();
            f.conArticulo = !rs[8].isNull();
            if (f.conArticulo) {
                f.nombre = rs[9].value();
                f.familia = rs[10].toString();
                f.tipoIva = rs[11].toString();
                f.bulto = rs[12].toDouble();
                f.medio = rs[13].toDouble();
                f.actual = rs[14].toDouble();
                f.servicio = rs[15].toString();
            }
            filas.append(std::move(f));
        }
        return filas;
    };
    // The warehouse row is the one of the row's warehouse and article codes, the article the
    // one of the warehouse row's code (both codes are required in Pedidos).
    const QString seleccion = QStringLiteral(
        "SELECT p.IdPed, p.PedAlm, p.PedArt, p.PedPro, p.PedDef, p.PedPre, p.PedDto, p.PedNet, "
        "r.ArtCod, r.ArtNom, r.ArtFam, r.ArtIva, r.ArtBul, a.AlmPreM, a.AlmSAct, a.AlmSer "
        "FROM (Pedidos p LEFT JOIN Almacen a ON a.AlmCod = p.PedAlm AND a.AlmArt = p.PedArt) "
        "LEFT JOIN Articulo r ON r.ArtCod = a.AlmArt ");
    QList<FilaPedido> filas =
        clave.isEmpty()
            ? lee(lectura(seleccion + QStringLiteral("WHERE p.PedPro = '' OR p.PedPro IS NULL "
                                                     "ORDER BY p.PedAlm, p.PedArt")))
            : lee(lectura(seleccion + QStringLiteral("WHERE p.PedPro = ? ORDER BY p.PedAlm, "
                                                     "p.PedArt"),
                          {clave}));
    if (filas.isEmpty())
        filas = lee(lectura(seleccion + QStringLiteral("WHERE UPPER(TRIM(COALESCE(p.PedPro, ''))) "
                                                       "= ? ORDER BY p.PedAlm, p.PedArt"),
                            {clave}));
    return filas;
}

// Writes the order of the group whose key is `clave`. Runs inside the group's transaction.
void generaGrupo(const GeneracionPedidos& g, const QString& clave, Grupo& grupo) {
    dao::Database& base = engine::baseEmpresa();
    const QList<FilaPedido> filas = filasDelGrupo(clave);
    struct Proveedor {
        QString zona, regimen;
        double dto2 = 0, dto3 = 0;
    };
    QHash<QString, std::optional<Proveedor>> proveedores;
    QHash<QString, QPair<double, double>> tipos;  // VAT code -> VAT %, surcharge %
    const QString proveDefecto = g.proveDefecto.trimmed().toUpper();
    const int mes = engine::MesCabecera(g.fecha);
    engine::ContextoContable ctx;
    ctx.programa = QString::fromLatin1(kProgramaPedAuto);
    for (const FilaPedido& f : filas) {
        // The row is consumed here, inside the transaction: one that another workstation has
        // already taken is no longer there to delete.
        base.execute(QStringLiteral("DELETE FROM Pedidos WHERE IdPed = ?"), {f.id});
        if (base.recordsAffected() == 0) continue;
        QString proveedor = f.proveedor;
        if (proveedor.isEmpty()) {
            if (proveDefecto.isEmpty()) continue;
            proveedor = proveDefecto;
        }
        const QString& almacen = f.almacen;
        const QString& articulo = f.articulo;
        // A row whose article, warehouse row or supplier has gone gives no line.
        if (!f.conArticulo) continue;
        if (!proveedores.contains(proveedor)) {
            auto pro = fila(QStringLiteral("SELECT ProZon, ProIva, ProDto2, ProDto3 FROM Prove "
                                           "WHERE ProCod = ?"),
                            {proveedor});
            proveedores.insert(proveedor,
                               pro ? std::optional<Proveedor>(Proveedor{
                                         (*pro)["ProZon"].toString(),
                                         (*pro)["ProIva"].toString().trimmed().toUpper(),
                                         (*pro)["ProDto2"].toDouble(), (*pro)["ProDto3"].toDouble()})
                                   : std::nullopt);
        }
        const std::optional<Proveedor>& pro = proveedores[proveedor];
        if (!pro) continue;
        const QString& tipoIva = f.tipoIva;
        if (!tipos.contains(tipoIva)) {
            auto tipo = fila(QStringLiteral("SELECT IvaPor, IvaRec FROM Iva WHERE IvaCod = ?"), {tipoIva});
            tipos.insert(tipoIva, tipo ? qMakePair((*tipo)["IvaPor"].toDouble(), (*tipo)["IvaRec"].toDouble())
                                       : qMakePair(0.0, 0.0));
        }
        // VAT by the supplier's regime: none when exempt, the surcharge only under "R".
        const double iva = pro->regimen == QLatin1String("E") ? 0.0 : tipos[tipoIva].first;
        const double recargo = pro->regimen == QLatin1String("R") ? tipos[tipoIva].second : 0.0;

        // The header goes first, so that a line never stands without its order.
        if (grupo.lineas == 0) {
            grupo.numero = numeroDelPedido(g.serie);
            grupo.proveedor = proveedor;
            base.execute(
                QStringLiteral("INSERT INTO Cabece (CabTip, CabDef, CabEst, CabSer, CabPer, CabNum, "
                               "CabFac, CabSPed, CabTex, CabCon, CabAge, CabTar, CabPag, CabEnv, "
                               "CabFis, CabISP, CabDEsp, CabDto2, CabPor, CabGas, CabKil, CabBul, "
                               "CabTot, CabFec, CabPre) VALUES ('P', 'P', 'P', ?, ?, ?, '', '', "
                               "'', '', '', '', '', '', '', '', ?, ?, 0, 0, 0, 0, 0, ?, ?)"),
                {g.serie, proveedor, grupo.numero, pro->dto2, pro->dto3, g.fecha, g.fechaPrevista});
            auto id = fila(QStringLiteral("SELECT IdCab FROM Cabece WHERE CabTip = 'P' AND "
                                          "CabDef = 'P' AND CabSer = ? AND CabNum = ?"),
                           {g.serie, grupo.numero});
            grupo.idCab = id ? (*id)["IdCab"].toLong() : 0;
        }

        engine::LineaHisto l;
        l.HisTip = l.HisEst = l.HisDef = QStringLiteral("P");
        l.HisLin = QStringLiteral("PPR");
        l.HisTLin = QStringLiteral("1");
        l.HisTMov = QString::fromLatin1(db::MovPedidoProveedor);
        l.HisSer = g.serie;
        l.HisPer = proveedor;
        l.HisFam = f.familia;
        l.HisZon = pro->zona;
        l.HisAlm = almacen;
        l.HisRef = articulo;
        l.HisFec = g.fecha;
        l.HisCan = f.deficit;
        l.HisPre = f.precio;
        l.HisDto = f.descuento;
        l.HisImp = f.neto;
        l.HisIva = iva;
        l.HisMed = f.medio;
        base.execute(
            QStringLiteral("INSERT INTO Histo (HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, "
                           "HisTMov, HisTex, HisAge, HisApl, HisMat, HisPer2, HisPer, HisDoc2, "
                           "HisSer, HisFam, HisZon, HisTLin, HisAlm, HisRef, HisDes, HisCan, "
                           "HisPre, HisDto, HisImp, HisCom, HisMed, HisAct, HisIva, HisRec) "
                           "VALUES ('P', 'P', 'P', 'PPR', ?, ?, ?, '', '', '', '', '', ?, ?, ?, "
                           "?, ?, '1', ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)"),
            {g.fecha, g.fecha, l.HisTMov, proveedor, grupo.numero, g.serie, l.HisFam, l.HisZon,
             almacen, articulo, f.nombre, l.HisCan, l.HisPre, l.HisDto, l.HisImp,
             l.HisMed, f.actual, iva, recargo});
        ++grupo.lineas;
        grupo.total += l.HisImp;
        const double bulto = f.bulto;
        if (bulto != 0) grupo.bultos += engine::RedondeoBancario(l.HisCan * bulto, 0);
        // Services keep no stock: nothing is pending receipt for them.
        if (f.servicio != QLatin1String("S"))
            engine::ActualizaAlmacen(l, db::SignoSumar, db::SignoRestar, mes, l.HisCan, l.HisPre,
                                     l.HisImp, ctx);
    }
    if (grupo.lineas == 0) return;
    base.execute(QStringLiteral("UPDATE Cabece SET CabTot = ?, CabBul = ? WHERE IdCab = ?"),
                 {engine::Redondea(grupo.total, engine::RedondeoImporte), grupo.bultos,
                  grupo.idCab});
    if (!engine::ActualizaContadorSerie(QString::fromLatin1(kProgramaPedAuto), g.serie,
                                        QStringLiteral("PPR"), grupo.numero))
        throw engine::Rechazo(QString());
}

} // namespace

ResultadoGeneracion GeneraPedidosAutomaticos(const GeneracionPedidos& g) {
    ResultadoGeneracion r;
    dao::Database& base = engine::baseEmpresa();
    for (;;) {
        // The group starts at the first row left, in PedProKey order.
        QString clave;
        {
            dao::Recordset primera = lectura(
                QStringLiteral("SELECT PedPro FROM Pedidos ORDER BY PedPro, PedAlm, PedArt "
                               "LIMIT 1"));
            if (primera.eof()) break;
            clave = codigo(primera["PedPro"].value());
        }
        if (!existeSerie(g.serie)) {
            engine::Mensaje(QString::fromUtf8(kSerieSuprimida), engine::Estilo::Exclamacion);
            r.completa = false;
            break;
        }
        Grupo grupo;
        bool hecho = false;
        try {
            hecho = engine::Contabilizacion::ejecuta([&] {
                grupo = Grupo{};
                generaGrupo(g, clave, grupo);
            });
        } catch (const engine::Rechazo& rechazo) {
            if (!rechazo.texto().isEmpty())
                engine::Mensaje(rechazo.texto(), engine::Estilo::Exclamacion);
            hecho = false;
        }
        if (!hecho) {
            r.completa = false;
            break;
        }
        if (grupo.lineas > 0) r.pedidos << grupo.proveedor + QLatin1Char('/') + grupo.numero.trimmed();
    }
    return r;
}

} // namespace purchases
