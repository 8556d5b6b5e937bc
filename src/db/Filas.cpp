#include "db/Filas.h"

#include <QDate>

namespace db {

namespace {

// Fixed starting values of some tables' new rows.
void valoresIniciales(const QString& tabla, QVariantMap& v) {
    auto pon = [&](const char* campo, const QVariant& valor) {
        if (!v.contains(QString::fromLatin1(campo))) v.insert(QString::fromLatin1(campo), valor);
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
        pon("CliMandato", v.value(QStringLiteral("CliCod")).toString() + '/' +
                              v.value(QStringLiteral("CliDni")).toString());
    } else if (tabla.compare(QLatin1String("Prove"), Qt::CaseInsensitive) == 0) {
        pon("ProNPais", espana);
        pon("ProNPaisBan", espana);
        pon("ProIva", QStringLiteral("G"));
    } else if (tabla.compare(QLatin1String("Bancos"), Qt::CaseInsensitive) == 0) {
        pon("BanNPais", espana);
    } else if (tabla.compare(QLatin1String("Series"), Qt::CaseInsensitive) == 0) {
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
}

}  // namespace

dao::Bookmark AnadeFila(dao::Recordset& rs, const QVariantMap& campos) {
    QVariantMap v = campos;
    valoresIniciales(rs.tableName(), v);
    rs.addNew();
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& f = rs.fieldDef(i);
        if (f.autoIncrement) continue;
        const auto it = v.constFind(f.name);
        if (it != v.constEnd()) {
            rs.setValue(i, *it);
            continue;
        }
        switch (f.type) {
        case dao::FieldType::Text:
        case dao::FieldType::Memo:
            if (f.allowZeroLength) rs.setValue(i, QString(""));
            break;
        case dao::FieldType::Boolean: rs.setValue(i, false); break;
        case dao::FieldType::Date: break;
        default: rs.setValue(i, 0); break;
        }
    }
    // Names given that the table does not have are a caller's mistake worth hearing about.
    for (auto it = v.constBegin(); it != v.constEnd(); ++it)
        if (rs.fieldIndex(it.key()) < 0) rs.setValue(it.key(), it.value());
    rs.update();
    return rs.lastModified();
}

void AnadeFila(const dao::Database& base, const QString& tabla, const QVariantMap& campos) {
    dao::Recordset rs = base.openTable(tabla);
    AnadeFila(rs, campos);
    rs.close();
}

}  // namespace db
