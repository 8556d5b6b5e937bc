/*
 * Builds one new row from three layers: the caller's values, the fixed starting values of certain
 * tables, and a neutral value by field type for whatever is left. The fixed values are worked out
 * first and leave out what the caller gave, so the caller's value stands. Both maps are then
 * matched to field positions, and the row is written field by field between addNew and update. The
 * overload that takes a database opens the table, adds through the recordset overload and closes
 * it again.
 */
#include "db/Filas.h"

#include <QDate>

#include <vector>

namespace db {

namespace {

// The caller's value of `campo`: names compare without regard to case, as field names do.
const QVariant* dado(const QVariantMap& campos, QLatin1String campo) {
    // The map's own lookup is case sensitive, so its keys are walked one by one. The pointer
    // returned is good only while the map stays unchanged.
    for (auto it = campos.constBegin(); it != campos.constEnd(); ++it)
        if (it.key().compare(campo, Qt::CaseInsensitive) == 0) return &it.value();
    return nullptr;
}

// Fixed starting values of some tables' new rows, for the fields the caller does not give.
QVariantMap valoresIniciales(const QString& tabla, const QVariantMap& campos) {
    QVariantMap v;
    auto pon = [&](const char* campo, const QVariant& valor) {
        // A field the caller names is left out here even when its value is empty.
        if (!dado(campos, QLatin1String(campo))) v.insert(QString::fromLatin1(campo), valor);
    };
    auto texto = [&](const char* campo) {
        const QVariant* d = dado(campos, QLatin1String(campo));
        return d ? d->toString() : QString();
    };
    const QString espana = QStringLiteral("ES ESPAÑA");
    if (tabla.compare(QLatin1String("Clientes"), Qt::CaseInsensitive) == 0) {
        pon("CliPais", QStringLiteral("N"));
        pon("CliNPais", espana);
        pon("CliNPaisBan", espana);
        pon("CliCriterio", QStringLiteral("N"));
        pon("CliSEPA", QStringLiteral("CORE"));
        pon("CliFac", QStringLiteral("F"));
        pon("CliIva", QStringLiteral("G"));
        pon("CliFechaMandato", QDate(2009, 10, 31));
        // CliCod CLI001 and CliDni B00000001 give CLI001/B00000001. A part not given counts as
        // empty text, but the slash stays.
        pon("CliMandato", texto("CliCod") + '/' + texto("CliDni"));
    } else if (tabla.compare(QLatin1String("Prove"), Qt::CaseInsensitive) == 0) {
        pon("ProNPais", espana);
        pon("ProNPaisBan", espana);
        pon("ProIva", QStringLiteral("G"));
    } else if (tabla.compare(QLatin1String("Bancos"), Qt::CaseInsensitive) == 0) {
        pon("BanNPais", espana);
    } else if (tabla.compare(QLatin1String("Series"), Qt::CaseInsensitive) == 0) {
        // These counters are text six characters wide, with the 1 at the right end.
        for (const char* c : {"SerInt", "SerPPro", "SerPCli", "SerPres", "SerProf", "SerAlb",
                              "SerFac", "SerRec", "SerAlbP"})
            pon(c, QStringLiteral("     1"));
        pon("SerIva", QStringLiteral("1"));
        pon("SerRF", QStringLiteral("0"));
    } else if (tabla.compare(QLatin1String("Cobros"), Qt::CaseInsensitive) == 0) {
        pon("CobTip", QStringLiteral("C"));
        pon("CobSEPA", QStringLiteral("CORE"));
        pon("CobRem", QStringLiteral(".."));
    } else if (tabla.compare(QLatin1String("Envios"), Qt::CaseInsensitive) == 0) {
        pon("EnvTip", QStringLiteral("C"));
    } else if (tabla.compare(QLatin1String("Fiscal"), Qt::CaseInsensitive) == 0) {
        pon("FisTip", QStringLiteral("C"));
    }
    return v;
}

}  // namespace

QVariant ValorInicial(const dao::FieldDef& f) {
    // Tested before the type, or a counter would get the value of its type's case.
    if (f.autoIncrement) return {};
    switch (f.type) {
    case dao::FieldType::Text:
    // QString("") is empty but not null, and its QVariant is valid, so AnadeFila writes it; the
    // invalid one leaves the field unset.
    case dao::FieldType::Memo: return f.allowZeroLength ? QVariant(QString("")) : QVariant();
    case dao::FieldType::Boolean: return false;
    case dao::FieldType::Date: return {};
    default: return 0;
    }
}

dao::Bookmark AnadeFila(dao::Recordset& rs, const QVariantMap& campos) {
    const QVariantMap fijos = valoresIniciales(rs.tableName(), campos);
    rs.addNew();
    const int n = rs.fieldCount();
    // Each field's value, by position: every name is looked up once.
    std::vector<const QVariant*> valores(size_t(n), nullptr);
    // The pointers lead into the two maps, so fijos must live until the row is written.
    for (const QVariantMap* m : {&fijos, &campos}) {
        for (auto it = m->constBegin(); it != m->constEnd(); ++it) {
            const int i = rs.fieldIndex(it.key());
            if (i < 0) {
                // Names given that the table does not have are a caller's mistake worth
                // hearing about (3265).
                rs.setValue(it.key(), it.value());
                continue;
            }
            valores[size_t(i)] = &it.value();
        }
    }
    for (int i = 0; i < n; ++i) {
        const dao::FieldDef& f = rs.fieldDef(i);
        // A counter is skipped even when the caller gave it a value.
        if (f.autoIncrement) continue;
        if (const QVariant* v = valores[size_t(i)]) {
            rs.setValue(i, *v);
            continue;
        }
        if (const QVariant inicial = ValorInicial(f); inicial.isValid()) rs.setValue(i, inicial);
    }
    rs.update();
    return rs.lastModified();
}

void AnadeFila(const dao::Database& base, const QString& tabla, const QVariantMap& campos) {
    dao::Recordset rs = base.openTable(tabla);
    AnadeFila(rs, campos);
    rs.close();
}

}  // namespace db
