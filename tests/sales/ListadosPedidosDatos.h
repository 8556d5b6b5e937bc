#pragma once
// The fixture of the order, quote and proforma printing windows: three customers (one with a
// quote in its code), two articles in two locations (one with a quote), pending and served
// documents of two series, and delivery-note lines made from orders. Today is 20/03/25.

#include "support/EmpresaPrueba.h"

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/os/Clock.h"

#include <QDate>
#include <QStringList>

namespace listados {

inline QDate dia(int d) { return QDate(2025, 3, d); }

struct Documento {
    const char* def;    // P order, N quote, E proforma, A delivery-note line from an order
    const char* est;
    const char* serie;
    const char* per;
    int num;
    int fecha;          // day of March
    int prevista;
    const char* ref;
    const char* des;    // the text a listing shows for it
    int doc1 = 0;       // the order a delivery-note line came from
};

inline const Documento kDocumentos[] = {
    {"P", "P", "A", "C001", 4, 3, 19, "TOR-M8", "PEDIDO-4"},
    {"P", "P", "A", "O'B", 9, 5, 20, "CLA-10", "PEDIDO-9"},
    {"P", "P", "A", "C001", 12, 8, 25, "TOR-M8", "PEDIDO-12"},
    {"P", "S", "A", "C003", 7, 6, 1, "TOR-M8", "PEDIDO-7"},     // served
    {"P", "P", "B", "C001", 20, 7, 10, "TOR-M8", "PEDIDO-20"},
    {"N", "P", "A", "C001", 3, 4, 19, "TOR-M8", "PRESUP-3"},
    {"N", "P", "A", "O'B", 5, 6, 20, "CLA-10", "PRESUP-5"},
    {"N", "P", "A", "C003", 4, 5, 22, "CLA-10", "PRESUP-4"},
    {"N", "P", "B", "C003", 6, 5, 1, "TOR-M8", "PRESUP-6"},
    {"E", "P", "A", "C001", 2, 2, 18, "TOR-M8", "PROFOR-2"},
    {"E", "P", "A", "O'B", 8, 9, 21, "CLA-10", "PROFOR-8"},
    {"E", "P", "A", "C003", 5, 3, 25, "TOR-M8", "PROFOR-5"},
    {"A", "A", "A", "C001", 30, 10, 10, "TOR-M8", "SERVIDO-2", 2},
    {"A", "A", "A", "O'B", 31, 12, 12, "CLA-10", "SERVIDO-6", 6},
    {"A", "A", "A", "C003", 32, 11, 11, "CLA-10", "DIRECTO"},  // not made from an order
};

inline QString numero(int n) { return QString::number(n).rightJustified(6, u' '); }

inline void rellena(EmpresaPrueba& emp)
{
    os::fijaReloj(QDateTime(dia(20), QTime(9, 0)));
    emp.base().execute("DELETE FROM Clientes");
    emp.base().execute("DELETE FROM Articulo");
    emp.base().execute("DELETE FROM Almacen");
    emp.base().execute("DELETE FROM Zonas");
    emp.base().execute("DELETE FROM Familias");
    emp.serie("A", "SERIE A");
    emp.serie("B", "SERIE B");
    emp.cliente("C001", "ALMACENES ARAGÓN, S.A.", {{"CliZon", "Z1"}});
    emp.cliente("C003", "CERRAJERÍA CASTILLO", {{"CliZon", "Z1"}});
    emp.cliente("O'B", "O'BRIEN HERRAJES", {{"CliZon", "Z2"}});
    emp.fila("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "ZONA NORTE"}});
    emp.fila("Zonas", {{"ZonCod", "Z2"}, {"ZonNom", "ZONA SUR"}});
    emp.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLERÍA"}});
    emp.fila("Familias", {{"FamCod", "F2"}, {"FamNom", "CERRADURAS"}});
    emp.fila("Articulo", {{"ArtCod", "TOR-M8"}, {"ArtNom", "Tornillo M8"}, {"ArtFam", "F1"}});
    emp.fila("Articulo", {{"ArtCod", "CLA-10"}, {"ArtNom", "Cerradura 10"}, {"ArtFam", "F2"}});
    emp.fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "TOR-M8"}, {"AlmUbi", "A'1"}});
    emp.fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "CLA-10"}, {"AlmUbi", "B-2"}});
    for (const Documento& d : kDocumentos) {
        const bool linea = QLatin1String(d.def) == u"A";
        const QString zona = QString::fromLatin1(d.per) == "O'B" ? "Z2" : "Z1";
        const QString familia = QString::fromLatin1(d.ref) == "TOR-M8" ? "F1" : "F2";
        if (!linea)
            emp.fila("Cabece", {{"CabTip", "C"}, {"CabEst", d.est}, {"CabDef", d.def}, {"CabPer", d.per},
                                {"CabNum", numero(d.num)}, {"CabFec", dia(d.fecha)},
                                {"CabPre", dia(d.prevista)}, {"CabSer", d.serie}, {"CabFac", "      "},
                                {"CabTot", 10.0 * d.num}});
        emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", d.def}, {"HisEst", d.est}, {"HisSer", d.serie},
                           {"HisPer", d.per}, {"HisDoc2", numero(d.num)},
                           {"HisDoc1", d.doc1 ? numero(d.doc1) : QString()}, {"HisFec", dia(d.fecha)},
                           {"HisTLin", "1"}, {"HisAlm", "01"}, {"HisRef", d.ref}, {"HisDes", d.des},
                           {"HisZon", zona}, {"HisFam", familia}, {"HisCan", double(d.num)},
                           {"HisPre", 10.0}, {"HisImp", 10.0 * d.num}, {"HisIva", 21.0}});
    }
}

// The user's print buffer: customer/number in order of writing.
inline QStringList buffer(const QString& usuario = db::sesion().UsuarioActual)
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
        "SELECT AuxPer, AuxNum FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux", {usuario});
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs[0].toString() + u'/' + rs[1].toString().trimmed();
    return out;
}

}  // namespace listados
