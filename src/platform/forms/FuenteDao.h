#pragma once
// Grid rows from the database, read page by page as they come into view: a grid over a table
// of 100.000 rows reads only the pages it shows, and sorting asks the database for the new
// order. Two kinds:
//   FuenteDao::consulta(db, "SELECT CliCod, CliNom FROM Clientes WHERE CliNom LIKE ? "
//                           "ORDER BY CliNom", {dao::likeEscape(texto) + "*"})   read-only
//   FuenteDao::tabla(db, "Agenda", "UseCod = ?", {usuario}, "IdAge")          editable: writes
//       go through a table recordset, with its row locks and value checks.
// A table source shown in a grid reads only the fields of the grid's columns (usaCampos); a
// value of any other field, or a whole row, reads the full page of that row when asked.

#include "platform/db/Dao.h"
#include "platform/forms/Rejilla.h"

#include <QHash>

#include <climits>

#include <vector>

namespace forms {

class FuenteDao : public FuenteFilas {
public:
    static std::shared_ptr<FuenteDao> consulta(const dao::Database& db, const QString& sql,
                                               const QVariantList& params = {});
    static std::shared_ptr<FuenteDao> tabla(const dao::Database& db, const QString& tabla,
                                            const QString& donde = {},
                                            const QVariantList& params = {},
                                            const QString& orden = {});

    QStringList campos() const override { return m_campos; }
    int indiceCampo(const QString& nombre) const override;
    int numeroFilas() override;
    QVariantList fila(int i) override;
    QVariant valor(int i, int c) override;
    const QVariant* valorPrestado(int i, int c) override;
    const QString* textoPrestado(int i, int c, bool& nulo) override;
    void recarga() override;
    bool ordena(const QString& campo, bool ascendente) override;
    bool escribe(int i, const QString& campo, const QVariant& valor) override;
    int inserta(const QVariantMap& valores) override;
    bool borra(int i) override;
    bool editable() const override { return !m_tabla.isEmpty(); }
    void usaCampos(const QStringList& campos) override;
    qint64 filasLeidas() const override { return m_leidas; }

    void setTamanoPagina(int filas) { m_pagina = qMax(10, filas); }
    // The same statement with other values: nothing read is kept, the rows are read again.
    void setParametros(const QVariantList& params) {
        m_params = params;
        recarga();
    }
    QString sentencia() const { return m_select; }
    QString orden() const { return m_orden; }
    // The row's identity in its table (table kind), 0 when unknown.
    qint64 idFila(int i);
    // Index of the row with this identity among the rows read so far or up to `limite` rows.
    int buscaIdFila(qint64 id, int limite = 5000);

private:
    FuenteDao() = default;
    // A page read with every field of the table, or with the row id and the fields in use only.
    // A table's text fields are kept as the texts their values are (what a grid shows), the
    // other values as values; the row ids apart.
    struct Pagina {
        int columnas = 0;  // values of a row as read (the row id first in the table kind)
        int filas = 0;
        bool completa = true;
        // Column -> where in its row it is kept: >= 0 among the texts, ~k among the values.
        std::vector<int> lugar;
        std::vector<int> porCampo;  // field -> lugar of its column, kNoLeido when not read
        int anchoTextos = 0, anchoValores = 0;  // texts and values of a row
        std::vector<qint64> ids;                // table kind: the row id of each row
        std::vector<QString> textos;            // row after row, anchoTextos each
        std::vector<char> nulos;                // one per text: the value is Null
        std::vector<QVariant> valores;          // row after row, anchoValores each
    };
    static constexpr int kNoLeido = INT_MIN;
    // The value of column k of row f of a page, as the layer read it.
    static QVariant valorDe(const Pagina& p, int f, int k);
    // The page, row and column of field c of row i (reading the page when needed); false when
    // there is none.
    bool celda(int i, int c, const Pagina*& p, int& f, int& k);
    void preparaCampos();
    const Pagina& pagina(int n, bool completa);
    // Where field c is in a row of the page, -1 when that page did not read it.
    int posicion(const Pagina& p, int c) const {
        if (p.completa) return m_conId ? c + 1 : c;
        return unsigned(c) < unsigned(m_posiciones.size()) ? m_posiciones[c] : -1;
    }
    void olvidaPaginas();
    // The page that holds row i, and the first row of page n.
    int paginaDe(int i);
    int inicioPagina(int n) const;
    QString sqlConOrden() const;

    dao::Database m_db;
    QString m_select;   // without ORDER BY
    QString m_selectCorto;  // table kind: the row id and the fields in use; "" when all are
    QList<int> m_posiciones;  // field -> where it is in a short row (-1: not read)
    QString m_donde;
    bool m_soloCompletas = false;  // a whole row was asked for: pages are read whole
    QString m_orden;    // ORDER BY list, "" for none
    QString m_tabla;    // table kind only
    QString m_idConsulta;  // query kind over one table: its counter ("" none)
    QVariantList m_params;
    QStringList m_campos;
    bool m_conId = false;  // first column of each row read is the row id
    bool m_camposDeTabla = false;  // the fields are those of the table's definition
    QVariant m_prestado;   // a value of a text kept as a text, lent by valorPrestado
    int m_total = -1;
    int m_pagina = 200;
    int m_desfase = -1;  // rows the pages are shifted by (cut from the end); -1 until first read
    int m_ultima = -1;   // the page read last
    const Pagina* m_paginaUltima = nullptr;  // in m_paginas until it changes
    int m_inicioUltima = 0;                  // its first row
    QHash<int, Pagina> m_paginas;
    QList<int> m_recientes;
    qint64 m_leidas = 0;
};

}  // namespace forms
