#pragma once
// Posting of document lines to the shared rows: stock (Almacen), customer or supplier,
// series, zone, family with its ancestors, and the serial-number marks. Each routine posts
// one line with a sign (SignoSumar posts, SignoRestar takes back) in month `mes` (1..12) and
// decides what moves from the option code of the posting window (ContextoContable::programa)
// and the line's class, state and movement code.
//
// Every routine runs in one transaction of its own, or inside the posting that called it;
// ContabilizaLinea posts all of one line in the fixed order within a single transaction.
// They return false only when the user gave up after a database error (nothing stored).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

#include "engine/LineaHisto.h"
#include "platform/db/Recordset.h"

namespace engine {

// Field positions (zero-based) of the monthly blocks, month m = 1..12.
namespace Ordinal {
inline constexpr int AlmUE = 17; // units in: 17 + m
inline constexpr int AlmPE = 29; // amount in
inline constexpr int AlmUS = 41; // units out
inline constexpr int AlmPS = 53; // amount out
inline constexpr int CliVen = 46;
inline constexpr int CliCos = 58;
inline constexpr int ProVen = 37;
inline constexpr int ZonVen = 1;
inline constexpr int ZonCos = 13;
inline constexpr int FamVen = 4;
inline constexpr int FamCos = 16;
inline constexpr int SerVen = 11;
inline constexpr int SerCos = 23;
} // namespace Ordinal

// The net amount of an article line whose warehouse row holds prices with VAT included;
// any other line leaves `importe` as it is. Leaves rsAlmacen on the line's row.
void DesglosaIvaIncluido(const LineaHisto& linea, double& importe,
                         const ContextoContable& ctx = ContextoContable::actual());
// The same net amount for a caller that already knows the line's warehouse row holds its
// prices with VAT included.
double NetoIvaIncluido(const LineaHisto& linea, double importe, const ContextoContable& ctx);

// Stock. `importe` is taken net of included VAT on a copy.
bool ActualizaAlmacen(const LineaHisto& linea, int signo, int signoOpuesto, int mes,
                      double cantidad, double precio, double importe,
                      const ContextoContable& ctx = ContextoContable::actual());
// The field updates on the Almacen row in edit. `medioAnterior` (the average cost before the
// entry, normally the line's HisMed) lets taking back an entry restore the average exactly.
void AcumulaAlmacen(dao::Recordset& rsAlmacen, const LineaHisto& linea, int signo, int signoOpuesto,
                    int mes, double cantidad, double precio, double importe,
                    const ContextoContable& ctx);

// Customer (AcuCliente) or supplier (AcuProveedor): HisPer, or HisPer2 for internal notes.
bool ActualizaPersona(const QString& tipo, const LineaHisto& linea, int signo, int mes,
                      double importe, double coste, int modoRiesgo,
                      const ContextoContable& ctx = ContextoContable::actual());
void AcumulaPersona(dao::Recordset& rs, const QString& tipo, const LineaHisto& linea, int signo,
                    int mes, double importe, double coste, int modoRiesgo,
                    const ContextoContable& ctx);

// Zone (AcuZona) or family (AcuFamilia) and its ancestors.
bool ActualizaZonaFamilia(const QString& tipo, const LineaHisto& linea, const QString& codigo,
                          int signo, int mes, double importe, double coste,
                          const ContextoContable& ctx = ContextoContable::actual());
void AcumulaZonaFamilia(dao::Recordset& rs, const QString& tipo, int signo, int mes, double importe,
                        double coste, const ContextoContable& ctx);

// Series of the document (HisSer).
bool ActualizaSerie(const LineaHisto& linea, const QString& serie, int signo, int mes,
                    double importe, double coste,
                    const ContextoContable& ctx = ContextoContable::actual());
void AcumulaSerie(dao::Recordset& rs, int signo, int mes, double importe, double coste,
                  const ContextoContable& ctx);

// --- Rows held in memory for a run ---------------------------------------------------------
// A run that holds the company alone in one transaction (the data recovery) may keep the rows
// it posts into in memory: each row is read once, takes every posting of the run in order and
// is written back once, its changed fields only. While an AcumuladosEnMemoria lives, the
// Actualiza* postings above and DesglosaIvaIncluido work on its rows instead of seeking,
// locking and writing a row per posting. Only for such a run: nobody else may read or change
// those rows until it has written them.

// One row of a posting table, as read from its recordset, with the changes made since.
class FilaMemoria {
public:
    // The current row of `rs`; with `marca`, a stamp of it is kept so that it can be written
    // later without being sought again (the stamp keeps the recordset's read alive).
    explicit FilaMemoria(const dao::Recordset& rs, bool marca = true);
    QVariant value(int ordinal) const {
        if (size_t(ordinal) < m_lugar.size() && m_lugar[size_t(ordinal)] >= 0)
            return m_valores[size_t(m_lugar[size_t(ordinal)])];
        return leeColumna(ordinal);
    }
    QVariant value(const char* campo) const { return value(ordinal(campo)); }
    void setValue(int ordinal, const QVariant& v);
    void setValue(const char* campo, const QVariant& v) { setValue(ordinal(campo), v); }
    void setValue(const QString& campo, const QVariant& v);

private:
    friend class AcumuladosEnMemoria;
    int ordinal(const char* campo) const; // 3265 when missing
    QVariant leeColumna(int ordinal) const; // a column not taken with the row
    const dao::Recordset* m_rs;           // field names and types
    dao::RowStamp m_marca; // the row as read: written later without reading it again
    bool m_conMarca = true; // else found again by its id to be written
    qint64 m_id = 0;
    // Only the columns the table's held rows have been asked for are taken with the row;
    // another one is read from the file the first time it is asked (see leeColumna).
    std::shared_ptr<std::vector<char>> m_usadas;
    // Only the values taken are held: per field, the place of its value (-1 while it has not
    // been read or set); per place, the value and whether it has been changed.
    mutable std::vector<qint16> m_lugar;
    mutable std::vector<QVariant> m_valores;
    mutable std::vector<char> m_cambiado;
    bool m_cambios = false;
};

class AcumuladosEnMemoria {
public:
    AcumuladosEnMemoria();  // the postings' rows from now on (one at a time)
    ~AcumuladosEnMemoria(); // rows not written are dropped (a run that failed)
    AcumuladosEnMemoria(const AcumuladosEnMemoria&) = delete;
    AcumuladosEnMemoria& operator=(const AcumuladosEnMemoria&) = delete;
    static AcumuladosEnMemoria* activo();
    // The row of `rs` with `claves` on `indice`, read on first use; null when the table has
    // none. Keys spelt alike find the row without a seek.
    FilaMemoria* fila(dao::Recordset& rs, const char* indice, const QVariantList& claves);
    // The same for a key of two texts (a warehouse row's warehouse and article): the row last
    // found under that very spelling comes back without the key's list being built.
    FilaMemoria* fila(dao::Recordset& rs, const char* indice, const QString& primera,
                      const QString& segunda);
    // The same for a key of one text (a party's or a series' code).
    FilaMemoria* filaPorCodigo(dao::Recordset& rs, const char* indice, const QString& codigo);
    // The row `rs` stands on (not editing), just read by a seek of `claves` on `indice` in the
    // transaction that holds these rows, held as fila() would hold it for that key: it is
    // not sought again. Null (nothing held) when the recordset stands on no row.
    FilaMemoria* actual(dao::Recordset& rs, const char* indice, const QVariantList& claves);
    // The same row only when it is already held under that very spelling of its key (nothing
    // is sought, nothing written); null otherwise.
    FilaMemoria* tenida(const dao::Recordset& rs, const char* indice,
                        const QVariantList& claves) const;
    // Writes every changed row back through its recordset.
    void escribe();
    // For a walk that is done with each row of `rs` once it reads another (the history comes
    // by warehouse and article): the row the recordset stands on is written before it moves
    // to another, while it is still the current row (and so not read again to be written).
    void escribeAlDejar(dao::Recordset& rs);

private:
    struct Tabla {
        dao::Recordset* rs = nullptr;
        bool alDejar = false;
        // Per index: the key as spelt (its parts joined) -> row id.
        std::vector<std::pair<const char*, QHash<QString, qint64>>> porIndice;
        QHash<qint64, std::shared_ptr<FilaMemoria>> filas; // row id -> row
        std::vector<qint64> orden;                         // row ids of the rows read
        // The row last found by a key (a document's lines ask for the same rows line after
        // line): its index, its key (every part a text) and the row.
        const char* ultimoIndice = nullptr;
        QVariantList ultimasClaves;
        FilaMemoria* ultima = nullptr;
    };
    Tabla* tablaDe(dao::Recordset& rs);
    // fila() and actual(): the row held under `claves`, else (sought first when `buscar`) the
    // row `rs` stands on, held from now on.
    FilaMemoria* retiene(dao::Recordset& rs, const char* indice, const QVariantList& claves,
                         bool buscar);
    // The row in edit on `rs` takes its changed fields: the row `rs` stands on, or with
    // `sello` the row the stamp was taken of (read again only if it may have changed).
    static void escribeFila(dao::Recordset& rs, FilaMemoria& f,
                            const dao::RowStamp* sello = nullptr);
    std::vector<Tabla> m_tablas;
};

// Field helpers on a row in memory, as those of Bloqueos.h on a recordset.
double numero(const FilaMemoria& f, int ordinal);
double numero(const FilaMemoria& f, const char* campo);
QString texto(const FilaMemoria& f, const char* campo);
bool marca(const FilaMemoria& f, const char* campo);
void suma(FilaMemoria& f, int ordinal, double delta);
void suma(FilaMemoria& f, const char* campo, double delta);
void sumaImporte(FilaMemoria& f, int ordinal, double delta);
void sumaImporte(FilaMemoria& f, const char* campo, double delta);

// A new row with numbers 0, dates today and texts empty; the caller fills the key and adds it.
void NuevoRegistroVacio(dao::Recordset& rs);

// The movement codes by which a serial number enters and leaves (order, quote and proforma
// lines count neither way).
const QStringList& codigosEntradaMatricula();
const QStringList& codigosSalidaMatricula();

// Re-balances one serial number: every Histo row of it is ticked when its entries and exits
// match. The line `idHis` counts with its quantity times `signo`.
bool PunteaMatricula(const QString& almacen, const QString& articulo, const QString& matricula,
                     int signo, qint64 idHis);

// Everything one line posts, in the fixed order (stock, customer or supplier, series, zone,
// family and ancestors, serial number), in one transaction. The party kind follows the side
// of the line (supplier for "P", else customer); the cost is HisMed x HisCan.
bool ContabilizaLinea(const LineaHisto& linea, int signo, int mes,
                      const ContextoContable& ctx = ContextoContable::actual());

// Takes back the current Histo row (a customer line) with all its postings and deletes it,
// in one transaction.
bool ActualizaBultos(int mes, const ContextoContable& ctx = ContextoContable::actual());

} // namespace engine
