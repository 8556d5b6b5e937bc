#pragma once
// The receivables history listings and the unpaid-invoice letters: one window on the listing
// skeleton, described by a table of its members.
//   FHisCob  "Listados Históricos de Cobros"          collections (Cobros)
//   FHisFac  "Listados Históricos de Facturación"     invoice-register rows of invoices (Factu)
//   FHisLiq  "Listados Históricos de Liquidaciones"   agents' settlements (Liquida)
//   FDiaRec  "Diario de Documentos de Cobros"         posted receipts (Recibos "Z")
//   FLisReme "Listados Históricos de Remesas"         collections, optionally of one remittance
//   FMailCob "Mailing de Facturas Impagadas"          letters on a "*.imp" model about pending
//                                                      collections due by a date
// A party range (customers, agents in FHisLiq), a series for which Enter proposes the number
// and date range, options that add conditions, and the print button that hands the report, its
// selection formula and formulas to the viewer. Every typed or chosen value enters the formula
// as a quoted literal. They write nothing.

#include "reports/ListadoRango.h"

namespace receivables {

struct MiembroHistorico {
    const char* nombre;
    const char* caption;
    const char* proceso;           // process title, ended on closing
    forms::VentanaTwips modo1, modo2;
    bool agentes = false;          // Agente1/Agente2 instead of Cliente1/Cliente2
    bool zonasBancos = false;      // zone and bank ranges and the due-date limit Fecha3
    bool remesa = false;           // the remittance box cbRemesa
    bool modelo = false;           // letters: the "*.imp" model list File1
    const char* tipoDocumento = nullptr;   // TipoDocumento set by the series Enter
    const char* claseDocumento = nullptr;  // ClaseDocumento set by the series Enter
};

extern const MiembroHistorico kFHisCob, kFHisFac, kFHisLiq, kFDiaRec, kFLisReme, kFMailCob;

class ListadoHistorico : public reports::ListadoRango {
    Q_OBJECT

public:
    explicit ListadoHistorico(const MiembroHistorico& m);

    const MiembroHistorico& miembro() const { return m_m; }
    // The selection formula and report file the boxes and options give now.
    QString formulaSeleccion() const;
    QString archivoInforme() const;
    // FLisReme: fills cbRemesa with each remittance code of the collections.
    void RellenaComboRemesas();

protected:
    void cargaVentana() override;
    void imprime() override;

private:
    void serieIntro();
    bool fechaValida(const QString& caja);
    QString rango(const QString& campo, const QString& desde, const QString& hasta) const;

    const MiembroHistorico& m_m;
    QString m_modelo;
};

// Registers the six windows in the form registry.
void registraHistoricos();

}  // namespace receivables
