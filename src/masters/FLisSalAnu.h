#pragma once
// "Listado de Saldos Anuales": the yearly balances of customers, suppliers, agents, families or
// zones for a range of codes and years (FLisSalAnu), and of warehouse articles or services for
// a range of warehouses, articles and years (FLisSalAnu2). The opener puts the kind word
// ("Cliente", "Proveedor", "Agente", "Familia", "Zona"; "Almacen", "Servicio") into
// OpcionExportar before showing it; the window reads it once, while loading.

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

#include <functional>

class QGridLayout;

namespace masters {

// What both listings share: the years (proposed as the company year minus 5 and minus 1), the
// order frame ("&Años" / "&Código"), the print and exit buttons, the code boxes' keys and the
// print itself.
class ListadoSaldosAnuales : public forms::FormBase {
    Q_OBJECT
public:
    const reports::PeticionInforme& peticion() const { return m_peticion; }
    // Fills the request as the print button does (without showing the viewer).
    virtual void preparaPeticion() = 0;

protected:
    // `primeraCaja`: the box that gets the focus on opening and after each print.
    ListadoSaldosAnuales(const QString& nombre, const QString& primeraCaja);
    // Lays the window out: the range boxes of `rangos` with the years added in its column
    // `columnaAnos` (rows 0 to 2), then the order frame and the buttons.
    void monta(QGridLayout* rangos, int columnaAnos);
    // A code box: Esc leaves the window; Enter and "?" go to `busca`, which gets the trimmed
    // text and the key (13 or 63), may replace the text, sets the key to 0 when it used it and
    // answers whether the code was found. A code not found keeps the focus in its box.
    void cajaCodigo(const QString& campo, std::function<bool(QString& texto, int& tecla)> busca);
    void proponeAnos();
    bool porAnos() const;
    // The request's common part: viewer, company, data file, report file of the Reports folder.
    reports::PeticionInforme peticionBase(const QString& informe) const;

    reports::PeticionInforme m_peticion;

private:
    void imprime();
    QString m_primeraCaja;
};

class FLisSalAnu : public ListadoSaldosAnuales {
    Q_OBJECT
public:
    // A kind of master record: its word, table, code field and index, balance kind, report.
    struct Clase {
        const char* palabra;
        const char* tabla;
        const char* campo;
        const char* indice;
        const char* tipo;
        const char* informe;
    };

    FLisSalAnu();
    // Looks a code up in the master table (Enter: exact; "?": the look-up first).
    void BuscaKey(QString& sCodKey, int& iTecla);
    void preparaPeticion() override;

protected:
    void formLoad() override;

private:
    void rangoCompleto();
    const Clase* m_clase = nullptr;
    bool m_encontrado = false;
};

}  // namespace masters
