#pragma once
// The yearly balances kept by the year-end close (SalAnu, SalAnuRef): their comparison between
// two spans of months of two exercises (fCompar, "LISTADOS SELECTIVOS") and their deletion by
// a range of years (fBorAnu, "BORRADO DE SALDOS ANUALES").

#include "reports/ListadoRango.h"

#include <QDate>

namespace analysis {

// One period of the comparison: the exercise ("Actual" or a four-digit year) and its months.
struct PeriodoComparativo {
    QString ejercicio;
    int mesDesde = 1, mesHasta = 12;
};

// What a comparison covers: the kind of record ("C", "P", "A", "Z", "F", "G"), the service flag
// of the warehouse articles ("N", "S"), the option (true: sales / the first option of the tab)
// and the code ranges (for "A" the warehouses in codigo*, the articles in articulo*).
struct Comparativo {
    QString tipo = QStringLiteral("C");
    QString servicio = QStringLiteral("N");
    bool primeraOpcion = true;
    QString codigoDesde, codigoHasta, articuloDesde, articuloHasta;
    PeriodoComparativo periodo1, periodo2;
    bool acumCero = false;
};

// Replaces the user's "COMPAR" work rows of EtiArt by one row per record of the range (both
// totals zero: only with acumCero), in one transaction. Returns the rows written.
int GeneraComparativo(const Comparativo& c, const QDate& hoy);
// Deletes the user's "COMPAR" work rows (no other kind, no other user).
void BorraComparativo();

class fCompar : public reports::ListadoRango {
    Q_OBJECT
public:
    fCompar();
    // The comparison the boxes describe.
    Comparativo comparativo() const;
    // The month boxes as numbers are valid (1 to 12, from not above to).
    bool mesesValidos() const;

protected:
    void cargaVentana() override;
    void imprime() override;

private:
    void cambiaPestana();
    void confirmaMes(const QString& caja, forms::Evento& e);
    void cajaServicio(const QString& caja, const QString& etiqueta,
                      reports::ValidadorCodigo valida);
};

class fBorAnu : public forms::FormBase {
    Q_OBJECT
public:
    fBorAnu();

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    void borra();
};

void registraSaldosAnuales();

} // namespace analysis
