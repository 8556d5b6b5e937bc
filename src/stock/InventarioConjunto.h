#pragma once
// The joint inventory of all warehouses: before each print its work rows are rebuilt in the
// stock table under the reserved warehouse "@CONJU", one per article with goods stock, and they
// are deleted when the listing closes.
//
// The work rows carry no user code and every workstation of the company sees the same set, so
// the rebuild and the reading of the report run under one company-wide hold (CerrojoConjunto):
// a second workstation printing at the same time waits for the first one's report instead of
// deleting the rows it is printing.

#include "platform/os/CerrojoFichero.h"
#include "platform/db/Database.h"

#include <QString>

namespace stock {

inline constexpr const char* kAlmacenConjunto = "@CONJU";
inline constexpr const char* kAlmacenRegularizacion = "@REGUL";

// The hold of the regularisation's work rows "@REGUL": one count at a time in the company.
inline constexpr const char* kCerrojoRegularizacion = ".regul";

// The hold on the joint-inventory rows, shared by every process that opens the company: a
// byte lock on a file beside the company database, which the system drops when the process
// ends (a workstation that dies while printing never blocks the others).
class CerrojoConjunto {
public:
    // `rutaBase`: the company work database (RutaBaseEmpresa). `sufijo` names the hold: the
    // joint inventory's by default, kCerrojoRegularizacion for the count of a warehouse.
    explicit CerrojoConjunto(const QString& rutaBase, const char* sufijo = ".conju");
    CerrojoConjunto(const CerrojoConjunto&) = delete;
    CerrojoConjunto& operator=(const CerrojoConjunto&) = delete;

    // Takes the hold at once when nobody else has it; true when held.
    bool intenta() { return m_cerrojo.intenta(); }
    // Takes it, waiting: each refusal shows the lock message and tries again.
    void espera();
    void libera() { m_cerrojo.libera(); }
    bool tomado() const { return m_cerrojo.tomado(); }
    QString fichero() const { return m_cerrojo.fichero(); }

private:
    os::CerrojoFichero m_cerrojo;
};

struct ResultadoConjunto {
    int articulos = 0;          // work rows written
    bool almacenVacio = false;  // the stock table has no rows at all
};

// Deletes the work rows and writes them again from every goods row (service stores and the
// work warehouses left out), in one transaction of `db`: all of them or, on an error, the old
// set untouched. A work row holds the summed stock, the stock value at average cost in AlmPreV,
// the quantity-weighted average cost in AlmPreM (0 when stock or value is 0), the mean of the
// source rows' last purchase prices in AlmPreU, the other fields of the article's first row in
// warehouse order and its monthly blocks at 0. Throws dao::DaoError.
ResultadoConjunto ReconstruyeConjunto(const dao::Database& db);

// Deletes every work row. Throws dao::DaoError.
void BorraConjunto(const dao::Database& db);

}  // namespace stock
