#include "stock/InventarioConjunto.h"

#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"

#include <QFileInfo>
#include <QThread>

#include <utility>
#include <vector>

namespace stock {

namespace {

// The first eighteen columns of Almacen (the monthly blocks follow).
constexpr int kColumnasFijas = 18;
constexpr int kAlmSAct = 9;
constexpr int kAlmPreM = 14;
constexpr int kAlmPreV = 15;
constexpr int kAlmPreU = 16;

struct FilaConjunto {
    QVariantList fijas;  // the article's first source row, AlmCod already "@CONJU"
    double stock = 0;
    double valor = 0;
    double sumaUltimo = 0;
    int fuentes = 0;
};

}  // namespace

// ---- CerrojoConjunto ---------------------------------------------------------------------------

CerrojoConjunto::CerrojoConjunto(const QString& rutaBase, const char* sufijo)
    : m_cerrojo(rutaBase + QString::fromLatin1(sufijo)) {}

void CerrojoConjunto::espera() {
    while (!intenta()) {
        vb::MsgBox(QString::fromUtf8(engine::kMensajeBloqueo), vb::vbInformation);
        if (!intenta()) QThread::msleep(200);
    }
}

// ---- the work rows -------------------------------------------------------------------------------

void BorraConjunto(const dao::Database& db) {
    db.execute(QStringLiteral("DELETE * FROM Almacen WHERE AlmCod = ?"),
               {QString::fromLatin1(kAlmacenConjunto)});
}

ResultadoConjunto ReconstruyeConjunto(const dao::Database& db) {
    ResultadoConjunto r;
    dao::Transaction t(db);
    BorraConjunto(db);
    {
        dao::Recordset hay = db.openTable(QStringLiteral("Almacen"));
        if (hay.eof()) {
            r.almacenVacio = true;
            t.commit();
            return r;
        }
    }
    // Every goods row, by article and then warehouse: each article's rows come together and the
    // first of them is the one of the lowest warehouse code. The walk reads the key and the
    // three amounts the sums take; the article's first row is read whole by its key.
    dao::Recordset rs = db.openRecordset(
        QStringLiteral("SELECT AlmCod, AlmArt, AlmSAct, AlmPreM, AlmPreU FROM Almacen "
                       "WHERE AlmCod <> ? AND AlmCod <> ? AND (AlmSer IS NULL OR AlmSer <> ?) "
                       "ORDER BY AlmArt, AlmCod"),
        {QString::fromLatin1(kAlmacenConjunto), QString::fromLatin1(kAlmacenRegularizacion),
         QStringLiteral("S")},
        dao::RecordsetType::Snapshot);
    // The work rows are written through `destino`; `origen` stands on each article's first row.
    // Both run inside the transaction, which holds the company's writes: the row found by its
    // key is the one the walk read.
    dao::Recordset destino = db.openTable(QStringLiteral("Almacen"));
    dao::Recordset origen = db.openTable(QStringLiteral("Almacen"));
    origen.setIndex(QStringLiteral("AlmCodKey"));
    std::vector<dao::Field> fuentes;
    fuentes.reserve(kColumnasFijas);
    for (int i = 0; i < kColumnasFijas; ++i) fuentes.push_back(origen.field(i));
    // The monthly blocks start at 0: written only where the table gives a new row no 0.
    std::vector<int> ceros;
    for (int i = kColumnasFijas; i < destino.fieldCount(); ++i) {
        const QVariant d = destino.fieldDef(i).defaultValue;
        if (d.isNull() || d.toDouble() != 0) ceros.push_back(i);
    }
    FilaConjunto fila;
    const auto graba = [&] {
        if (fila.fuentes == 0) return;
        destino.addNew();
        for (int i = 0; i < kColumnasFijas; ++i) destino.setValue(i, fila.fijas.at(i));
        for (int i : ceros) destino.setValue(i, 0.0);
        destino.setValue(kAlmSAct, fila.stock);
        destino.setValue(kAlmPreV, fila.valor);
        // A single source row keeps its own average cost (also with no stock).
        if (fila.fuentes > 1)
            destino.setValue(kAlmPreM,
                             fila.stock == 0 || fila.valor == 0 ? 0.0 : fila.valor / fila.stock);
        destino.setValue(kAlmPreU, fila.sumaUltimo / fila.fuentes);
        destino.update();
        ++r.articulos;
    };
    // The first row of an article, whole (AlmCod already "@CONJU").
    const auto primera = [&](const QVariant& almacen, const QVariant& articulo) {
        origen.seek(dao::SeekOp::Equal, {almacen, articulo});
        if (origen.noMatch()) dao::DaoError::raise(dao::err::RecordDeleted);
        QVariantList fijas;
        fijas.reserve(kColumnasFijas);
        fijas.append(QString::fromLatin1(kAlmacenConjunto));
        for (int i = 1; i < kColumnasFijas; ++i) fijas.append(fuentes[size_t(i)].value());
        return fijas;
    };
    // Every row is read through these fields: the article's code as text and the three
    // amounts as numbers (a Null one as 0), straight from the row as read.
    const dao::Field fCod = rs.field(0), fArt = rs.field(1), fSAct = rs.field(2),
                     fPreM = rs.field(3), fPreU = rs.field(4);
    QString articulo;
    for (; !rs.eof(); rs.moveNext()) {
        QString art = fArt.toString();
        if (fila.fuentes == 0 || (art != articulo && !engine::mismoCodigo(art, articulo))) {
            graba();
            fila = FilaConjunto{};
            articulo = std::move(art);
            fila.fijas = primera(fCod.value(), fArt.value());
        }
        const double stock = fSAct.toDouble();
        fila.stock += stock;
        fila.valor += fPreM.toDouble() * stock;
        fila.sumaUltimo += fPreU.toDouble();
        ++fila.fuentes;
    }
    graba();
    t.commit();
    return r;
}

}  // namespace stock
