#pragma once
// Reading the company tables back in the engine's tests: rows by field name, and one digest
// of several tables (and a file) to compare the whole state before and after some work.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class EmpresaMotor;

// One row by field name.
struct FilaMotor {
    QVariantMap v;
    QString s(const char* campo) const { return v.value(campo).toString(); }
    double d(const char* campo) const { return v.value(campo).toDouble(); }
};

// Every row of `tabla` in storage order; with `tipo`, only the Factu rows of that FacTip.
QList<FilaMotor> filasMotor(const QString& tabla, const QString& tipo = {});

// A digest of every row of `tablas` and of the bytes of `fichero` (when given and present).
QByteArray huellaMotor(EmpresaMotor& empresa, const QStringList& tablas,
                       const QString& fichero = {});
