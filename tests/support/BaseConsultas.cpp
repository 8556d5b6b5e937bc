/*
 * Generates customers and articles in the open company from nothing but their number, so each run
 * gives the same data. The generators work out a few field values and pass them to inserta(),
 * which has insercion() complete the row from the table's definition and then executes the
 * statement with bound values. Each generator commits once, after its last row. Numbering starts
 * at 1 in every call, so a second call on the same company produces the same codes again.
 */
#include "support/BaseConsultas.h"

#include "db/Catalogo.h"
#include "platform/db/Dao.h"

#include <iterator>

namespace {

// The order and length of these lists decide every generated name; adding or moving an entry
// renames the customers.
const char* const kApellidos[] = {"GARCIA", "FERNANDEZ", "GONZALEZ", "RODRIGUEZ", "LOPEZ",
                                  "MARTINEZ", "SANCHEZ", "PEREZ", "GOMEZ", "MARTIN", "JIMENEZ",
                                  "RUIZ", "HERNANDEZ", "DIAZ", "MORENO", "MUÑOZ", "ALVAREZ",
                                  "ROMERO", "ALONSO", "GUTIERREZ", "NAVARRO", "TORRES",
                                  "DOMINGUEZ", "VAZQUEZ", "RAMOS", "GIL", "RAMIREZ", "SERRANO"};
const char* const kNombres[] = {"ANTONIO", "MARIA", "JOSE", "CARMEN", "MANUEL", "ANA", "JUAN",
                                "LAURA", "PEDRO", "ELENA", "LUIS", "PILAR", "JAVIER", "ISABEL"};
const char* const kArticulos[] = {"TORNILLO", "TUERCA", "ARANDELA", "BROCA", "MARTILLO",
                                  "DESTORNILLADOR", "LLAVE INGLESA", "ALICATE", "CABLE", "ENCHUFE",
                                  "BOMBILLA", "INTERRUPTOR", "TUBO PVC", "CODO", "GRIFO"};

// INSERT of the given fields plus every other required field with an empty value, so that a
// generated row is accepted whatever the table requires.
QString insercion(const QString& tabla, QStringList campos, QVariantList& valores) {
    // A table the catalogue does not know gets just the fields given.
    if (const db::DefTabla* t = db::tablaEmpresa(tabla)) {
        for (const db::DefCampo& c : t->campos) {
            // The comparison ignores case, so a field the caller wrote in another case is not
            // listed twice.
            if (!c.requerido || campos.contains(c.nombre, Qt::CaseInsensitive)) continue;
            // Fields and values must grow together: the marks are positional.
            campos << c.nombre;
            if (c.tipo == db::TipoCampo::Texto || c.tipo == db::TipoCampo::Memo) valores << QString(" ");
            else if (c.tipo == db::TipoCampo::Fecha) valores << QDate::currentDate();
            else valores << 0;
        }
    }
    QStringList marcas;
    for (int i = 0; i < campos.size(); ++i) marcas << "?";
    return QString("INSERT INTO %1 (%2) VALUES (%3)").arg(tabla, campos.join(", "), marcas.join(", "));
}

void inserta(dao::Database& db, const QString& tabla, const QStringList& campos, QVariantList valores) {
    // The statement is built first because insercion() also appends the missing values to this
    // function's own copy of the list.
    const QString sql = insercion(tabla, campos, valores);
    db.execute(sql, valores);
}

}  // namespace

// Customer 30: 330 % 28 = 22 gives DOMINGUEZ, 30 / 28 = 1 gives FERNANDEZ and 30 % 14 = 2 gives
// JOSE, so "DOMINGUEZ FERNANDEZ, JOSE".
QString BaseConsultas::nombreCliente(int i) {
    const int na = int(std::size(kApellidos)), nn = int(std::size(kNombres));
    // Distinct for the first 28 x 28 x 14 customers.
    return QString("%1 %2, %3")
        .arg(QString::fromUtf8(kApellidos[(i * 11) % na]),
             QString::fromUtf8(kApellidos[(i / na) % na]),
             QString::fromUtf8(kNombres[(i / (na * na) + i) % nn]));
}

// ean(7) is "8400000000007": 13 characters, the last one part of the number and not a computed
// check digit.
QString BaseConsultas::ean(int i) { return QString("84%1").arg(i, 11, 10, QChar('0')); }

void BaseConsultas::clientes(int n) {
    dao::Database& db = empresa();
    dao::Transaction t(db);
    for (int i = 1; i <= n; ++i)
        inserta(db, "Clientes", {"CliCod", "CliNom", "CliPob"},
                {QString("C%1").arg(i, 5, 10, QChar('0')), nombreCliente(i), "MADRID"});
    t.commit();
}

void BaseConsultas::articulos(int n) {
    const int na = int(std::size(kArticulos));
    dao::Database& db = empresa();
    dao::Transaction t(db);
    for (int i = 1; i <= n; ++i) {
        const QString cod = QString("A%1").arg(i, 6, 10, QChar('0'));
        // Article 100 is "BOMBILLA 3 MM" (100 % 15 = 10, 100 % 97 = 3). Names repeat every 15 x 97
        // = 1455 articles.
        const QString nom = QString("%1 %2 MM").arg(QString::fromUtf8(kArticulos[i % na])).arg(i % 97);
        inserta(db, "Articulo", {"ArtCod", "ArtNom", "ArtCod2"}, {cod, nom, ean(i)});
        if (i % 2 == 0)
            inserta(db, "Almacen", {"AlmCod", "AlmArt", "AlmSAct", "AlmSMin"},
                    {"01", cod, double(i % 50), 5.0});
    }
    t.commit();
}
