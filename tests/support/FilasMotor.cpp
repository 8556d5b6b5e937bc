/*
 * Loads company tables into rows keyed by field name, and folds several tables plus an optional
 * file into one SHA-1 hex string.
 */
#include "support/FilasMotor.h"

#include <QCryptographicHash>
#include <QFile>

#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"

QList<FilaMotor> filasMotor(const QString& tabla, const QString& tipo) {
    QList<FilaMotor> r;
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    // An empty table returns here, before any cursor movement.
    if (rs.recordCount() == 0) return r;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        FilaMotor f;
        for (int i = 0; i < rs.fieldCount(); ++i)
            f.v.insert(rs.fieldDef(i).name, rs.value(i));
        if (tipo.isEmpty() || f.s("FacTip") == tipo) r << f;
    }
    return r;
}

QByteArray huellaMotor(EmpresaMotor& empresa, const QStringList& tablas, const QString& fichero) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString& t : tablas)
        for (const QVariantList& fila : empresa.tabla(t))
            for (const QVariant& v : fila)
                h.addData(v.toString().toUtf8() + '|');
    QFile f(fichero);
    if (!fichero.isEmpty() && f.open(QIODevice::ReadOnly)) h.addData(f.readAll());
    return h.result().toHex();
}
