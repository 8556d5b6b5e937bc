#pragma once
// The master-file listings (agents, payment terms, families, suppliers, zones, customers,
// articles, alternative references, supplier references, shipping and tax addresses, customer
// discounts) and the ordered listings of customers, suppliers and articles.
//
// The master listings are opened modally by the toolbar of their master window and wait for
// their viewer; the ordered listings are opened from the menu ("LISTADOS ORDENADOS"), stay
// usable while their viewers are open and end their process when they close.

#include "reports/ListadoRango.h"

class QGridLayout;

namespace analysis {

// The range pairs of these windows, as the pair tables name them.
namespace pares {
reports::ParRango agente(bool sigue = false);
reports::ParRango pago(const char* titulo = "F.Pago");
reports::ParRango familia(bool sigue = false);
reports::ParRango proveedor(bool sigue = false);
reports::ParRango zona(bool sigue = false);
reports::ParRango cliente(bool sigue = false);
reports::ParRango articulo(bool sigue = false);
reports::ParRango tabla(bool sigue = false);
reports::ParRango tarifa(bool sigue = false);
reports::ParRango categoria(bool sigue = false);
reports::ParRango impresion(bool sigue = false);
// One warehouse (`Almacen1` alone), its range that code from and to.
reports::ParRango almacen();
// The pair with its from box and name empty at opening and the last code in its to box.
reports::ParRango soloHasta(reports::ParRango p);
// The pair with the look-up button `boton` beside its from box, opening `ventana` modally.
reports::ParRango conBusca(reports::ParRango p, const char* boton, const char* ventana);
}  // namespace pares

// A master listing: its ranges, an optional order frame ("Por Código" / "Alfabetico") and the
// request the subclass fills.
class ListadoMaestro : public reports::ListadoRango {
    Q_OBJECT
public:
    ListadoMaestro(const QString& nombre, const QString& caption, const QList<reports::ParRango>& rangos,
                   bool conOrden, const QString& tituloProceso = {});

    // The selection of the boxes as the window hands it over.
    virtual QString formula() const = 0;

protected:
    void cargaVentana() override;
    // The month boxes Mes1 ("Desde Mes") and Mes2 ("Hasta Mes") with their name labels
    // NombreMes1/NombreMes2, on rows `fila` and `fila` + 1 of `g` from column `columna`;
    // returns the next free row. Enter in a box shows the name of its text (none but for "1"
    // to "12") and, for a month outside 1 to 12, beeps and keeps the focus.
    int agregaMeses(QGridLayout* g, int fila, int columna);
    // Both boxes and labels to the current month.
    void mesesActuales();
    // The month box as a formula literal ("'3'"), as typed.
    QString formulaMes(const QString& caja) const;
    // "Por Código" chosen.
    bool porCodigo() const;
    // A range term on the boxes of a pair, every code a quoted literal.
    QString termino(const QString& campo, const QString& par) const { return formulaRango(campo, par); }
    bool m_conOrden;

private:
    void confirmaMes(const QString& caja);
};

// One range and the order frame: agents, payment terms, families, suppliers, zones.
class ListadoSimple : public ListadoMaestro {
    Q_OBJECT
public:
    ListadoSimple(const QString& nombre, const QString& caption, const reports::ParRango& par,
                  const QString& tabla, const QString& campoCodigo, const QString& campoNombre,
                  const QString& informe);
    QString formula() const override;

protected:
    void imprime() override;

private:
    QString m_tabla, m_codigo, m_nombreCampo, m_informe, m_par;
};

class FLisCli : public ListadoMaestro {
    Q_OBJECT
public:
    FLisCli();
    QString formula() const override;
    // The report of the chosen "Tipo de Listado".
    QString informe() const;

protected:
    void cargaVentana() override;
    void imprime() override;
};

class FLisArt : public ListadoMaestro {
    Q_OBJECT
public:
    FLisArt();
    QString formula() const override;

protected:
    void imprime() override;
};

class FLisAlt : public ListadoMaestro {
    Q_OBJECT
public:
    FLisAlt();
    QString formula() const override;

protected:
    void imprime() override;
};

class FLisRef : public ListadoMaestro {
    Q_OBJECT
public:
    FLisRef();
    QString formula() const override;

protected:
    void imprime() override;
};

// Shipping (FLisEnv) or tax (FLisFis) addresses of customers or suppliers, by the type box.
class FLisDirecciones : public ListadoMaestro {
    Q_OBJECT
public:
    explicit FLisDirecciones(bool fiscal);
    QString formula() const override;
    bool deClientes() const;

protected:
    void cargaVentana() override;
    void imprime() override;

private:
    bool m_fiscal;
    QString m_tipo;  // "EnvTip" or "FisTip"
};

class FLisDto1 : public ListadoMaestro {
    Q_OBJECT
public:
    FLisDto1();
    QString formula() const override;

protected:
    void cargaVentana() override;
    void imprime() override;
};

// ---- ordered listings (from the menu) ---------------------------------------------------------

class FOrdCli : public ListadoMaestro {
    Q_OBJECT
public:
    FOrdCli();
    QString formula() const override;

protected:
    void cargaVentana() override;
    void imprime() override;
};

class FOrdPro : public ListadoMaestro {
    Q_OBJECT
public:
    FOrdPro();
    QString formula() const override;

protected:
    void imprime() override;
};

class FOrdArt : public ListadoMaestro {
    Q_OBJECT
public:
    FOrdArt();
    QString formula() const override;

protected:
    void imprime() override;
};

// Registers the windows of this file by name, for the menu and the master windows.
void registraListadosMaestros();

}  // namespace analysis
