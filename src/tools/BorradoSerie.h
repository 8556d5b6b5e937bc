#pragma once
// The deletion of a document series with every document, invoice, receipt, collection and
// settlement of it, after a copy of the work database and a packed archive of the company's
// databases. The accumulators are not corrected: the recovery rebuilds them afterwards.

#include <QString>
#include <QStringList>

namespace tools {

// Packs a consistent copy of every database file (".mdb") of the company folder, as it is now,
// into `archivo` (a name inside the company folder), replacing an older one only once the new
// one is complete. False (with `error`) on failure.
bool EmpaquetaBasesEmpresa(const QString& archivo, QString* error = nullptr);

// "<EMP>OLD<serie>.mdb" and "<EMP>OLD<serie>.zip" of the company in use.
QString CopiaSerieMdb(const QString& serie);
QString CopiaSerieZip(const QString& serie);

// The copy of the work database and the archive. False (with `error`) when either failed:
// nothing may be deleted then.
bool CopiaSeguridadSerie(const QString& serie, QString* error = nullptr);

// The tables and fields whose rows of the series are deleted, in order.
struct TablaSerie {
    const char* tabla;
    const char* campo;
};
const QList<TablaSerie>& TablasSerie();

// Deletes the series in one transaction (all or nothing); this company's rows only of the
// multi-company invoice index. False (with `error`) when nothing was deleted.
bool BorraSerie(const QString& serie, QString* error = nullptr);

extern const char* const kSerieEliminada;

} // namespace tools
