#pragma once
// Labels for articles (FEtiArt), customers (FEtiCli) and suppliers (FEtiPro): one window with
// three settings. Each walks its master table over the ranges typed, writes one work row of
// the user in EtiArt for every label ("ETIART", "ETICLI", "ETIPRO"), in the table's code order
// and the labels of one record one after the other, and prints a label model of the models
// folder over those rows. The windows are opened modally by the "Etiquetas" button of the
// article, customer and supplier windows and register nothing.

#include "reports/ListadoRango.h"

#include <QString>

#include <functional>

namespace stock {

enum class ClaseEtiqueta { Articulo, Cliente, Proveedor };

// "ETIART", "ETICLI", "ETIPRO".
QString TipoEtiqueta(ClaseEtiqueta clase);

// Everything a run of labels reads from its window.
struct PeticionEtiquetas {
    ClaseEtiqueta clase = ClaseEtiqueta::Articulo;
    QString usuario;
    // Articles: one warehouse, article and family ranges, the quantity rule and the price.
    QString almacen, articulo1, articulo2, familia1, familia2;
    int tipo = 0;  // 0 "Bloques", 1 "Unidades Entradas", 2 "Stock"
    QString numCopias = QStringLiteral("1");
    QString mes;
    QString tarifa;  // a code: tariff prices (warehouse sale price when the tariff lacks one)
    // Customers and suppliers: their code range, zones, agents (customers), categories.
    QString desde, hasta, zona1, zona2, agente1, agente2, cate1, cate2;
};

// The master row a walk stands on.
struct FilaEtiqueta {
    QString almacen;   // articles
    QString codigo;    // AlmArt, CliCod, ProCod
    bool articuloExiste = true;
    QString familia, zona, agente, categoria;
};

// 0 take the row, 1 skip it, 2 stop the walk (past the end of the range).
int ControlTopes(const PeticionEtiquetas& p, const FilaEtiqueta& f);

// A figure made a whole number, a half going to the even neighbour (2.5 gives 2, 3.5 gives 4).
int RedondeaPar(double valor);

// Labels for one warehouse row: the copies typed ("Bloques"), the units that came in during
// the month (`entradasMes`, "Unidades Entradas"; a month outside 1..12 gives none) or the
// stock ("Stock"); 0 or less, or copies that are not a number, give none.
int EtiquetaArticulo(const PeticionEtiquetas& p, double entradasMes, double stock);

struct ResultadoEtiquetas {
    bool inicioEncontrado = true;  // false: "No existen datos en ..." was due
    int registros = 0;             // master rows taken
    int etiquetas = 0;             // work rows written
};

// Replaces the user's work rows of the window's kind by those of the ranges, in one
// transaction of the company database. `progreso` (optional) gets the row being written, the
// label's number and the record's number of labels. Throws dao::DaoError (nothing written).
ResultadoEtiquetas RellenaEtiquetas(const PeticionEtiquetas& p,
                                    const std::function<void(const FilaEtiqueta&, int, int)>& progreso = {});

// Deletes the user's work rows of one kind.
void BorraEtiquetas(const QString& usuario, ClaseEtiqueta clase);

// Puts the chosen mailing document in place as the models folder's "mailing.Doc": copied under
// a temporary name and then renamed over it, so a failed copy leaves the old document whole.
// True when copied; `error` gets the message otherwise.
bool CopiaMailing(const QString& origen, const QString& carpetaModelos, QString* error);

class FEtiquetas : public reports::ListadoRango {
    Q_OBJECT
public:
    explicit FEtiquetas(ClaseEtiqueta clase);

    ClaseEtiqueta clase() const { return m_clase; }
    // The run the boxes ask for now.
    PeticionEtiquetas peticionEtiquetas() const;
    // Judges the row the last walk stood on against the boxes (0 take, 1 skip, 2 stop).
    void ControlTopes(int& resultado) const;
    // Builds the work rows; false when the walk's start was not found (message shown).
    bool RellenaEtiquetas();
    // Picks the mailing document (customers).
    void BuscaDocumentoMailing();
    QString modeloElegido() const { return m_modelo; }

    // The open-file dialog of the mailing document: the proposed file in, the chosen one out
    // ("" when cancelled). Replaceable by tests.
    static std::function<QString(QWidget*, const QString&)>& dialogoMailing();

protected:
    void cargaVentana() override;
    void imprime() override;

private:
    void opcionesEtiquetas();
    QString carpetaModelos() const;

    ClaseEtiqueta m_clase;
    QString m_modelo;
    FilaEtiqueta m_fila;
};

void registraEtiquetas();

}  // namespace stock
