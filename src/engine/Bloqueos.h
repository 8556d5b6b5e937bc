#pragma once
// How the engine writes shared rows: every posting of one line (or one receipt) runs in one
// transaction of the company database, each row is locked alone from its edit to its update,
// and no message is shown while anything is held. A row locked by another workstation rolls
// the whole posting back, tells the user and starts it again; any other database error rolls
// it back and lets the user retry or give up. Notices raised while the posting runs (a
// missing master row, a credit limit passed) are shown once it has ended.

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace engine {

inline constexpr const char* kMensajeBloqueo =
    "Rango de registros bloqueado por otro usuario. Espere que finalice. ";

class Contabilizacion {
public:
    // Runs `cuerpo` in one transaction of the company database. Inside another posting it
    // just runs (the outer one owns the transaction). Returns false when the user gave up
    // after a database error: nothing of `cuerpo` is then stored.
    static bool ejecuta(const std::function<void()>& cuerpo);
    // Runs `cuerpo` once in one transaction, with the messages held back as above, and no
    // retry: on a database error everything is rolled back and false comes back with the
    // error's number and description in `error` (nothing is shown). Inside another posting it
    // just runs and the error goes to the outer one.
    static bool ejecutaUnaVez(const std::function<void()>& cuerpo, QString* error = nullptr);
    static bool enCurso();
    // Runs `limpieza` when the outermost run ends (committed or rolled back): what a run keeps
    // for itself (an open query, rows already read) goes with it.
    static void alTerminar(std::function<void()> limpieza);
    // Changes at every outermost posting: lets a posting keep figures it has worked out
    // (they hold only while it runs).
    static quint64 numero();
    // A message box for the user: shown now when no posting runs, else when it has ended.
    static void aviso(const QString& texto, int estilo);
};

// The row of `rs` in edit under a pessimistic lock, for one update. The destructor drops an
// edit still pending and puts the recordset back on optimistic locking.
class EdicionBloqueada {
public:
    explicit EdicionBloqueada(dao::Recordset& rs);
    // The row a stamp was taken of, standing on it (read again only if it may have changed).
    EdicionBloqueada(dao::Recordset& rs, const dao::RowStamp& sello);
    ~EdicionBloqueada();
    EdicionBloqueada(const EdicionBloqueada&) = delete;
    EdicionBloqueada& operator=(const EdicionBloqueada&) = delete;
    // Stores the row; the recordset stays on it.
    void actualiza();

private:
    dao::Recordset& m_rs;
};

// The kept-open recordset of the company; a clear error when the company is not open.
dao::Recordset& tabla(dao::Recordset& rs, const char* nombre);
inline dao::Recordset& tabla(const std::shared_ptr<dao::Recordset>& rs, const char* nombre) {
    static dao::Recordset cerrado;
    return tabla(rs ? *rs : cerrado, nombre);
}
// The company's work database of the session; a clear error when it is not open.
dao::Database& baseEmpresa();

// Field helpers: numbers read with Null as 0, flags stored as 0/1 numbers or "0"/"1" texts.
double numero(const dao::Recordset& rs, int ordinal);
double numero(const dao::Recordset& rs, const char* campo);
QString texto(const dao::Recordset& rs, const char* campo);
bool marca(const dao::Recordset& rs, const char* campo);
// The same for a value already read.
bool marca(const QVariant& v);
void suma(dao::Recordset& rs, int ordinal, double delta);
void suma(dao::Recordset& rs, const char* campo, double delta);
// The same for an amount: the stored figure is rounded to the company's amount decimals, so
// that sums of binary fractions (0.1 + 0.2) never leave noise in the row.
void sumaImporte(dao::Recordset& rs, int ordinal, double delta);
void sumaImporte(dao::Recordset& rs, const char* campo, double delta);
// Accumulators that by design add up unrounded figures of single lines (the VAT book's bases
// and quotas, the sales-account rows of lines netted of VAT): only the binary noise of each
// addition goes (9 decimals), since rounding every addition to the amount decimals would
// drift them by up to half a unit of the last decimal per line.
double SinRuido(double valor);
void sumaSinRuido(dao::Recordset& rs, const char* campo, double delta);

// Whether `valor` is one of the codes of `lista` (exact: blanks count).
bool esCodigo(const QString& valor, std::initializer_list<const char*> lista);
// The same for codes given as UTF-16 literals (u"PCABECE"), compared as texts of their own
// length: for lists asked on every line posted.
bool esCodigo(const QString& valor, std::initializer_list<QStringView> lista);
// Codes as the indexes compare them: trailing blanks and case do not count.
bool mismoCodigo(const QString& a, const QString& b);

// Seeks `claves` on `indice` with "=", true when found.
bool buscaIgual(dao::Recordset& rs, const char* indice, const QVariantList& claves);

// The warning shown when a master row has gone: "Registro de <palabra> ha sido suprimido
// por otro usuario".
void avisoSuprimido(const char* palabra);

} // namespace engine
