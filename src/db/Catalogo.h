#pragma once
// The catalogue of every table the program keeps: the company work database (gesvornw.mdb),
// its agenda (Agenda.mdb), the users database (Acceso.mdb), the companies database
// (Empresas.mdb, with FacturaE), the postal database (Postal.mdb). Column order is a contract:
// monthly blocks, exports and posting files address fields by position, so each table lists its
// fields in storage order and every index by its name.

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

enum class TipoCampo { Texto, Memo, SiNo, Byte, Entero, Largo, Contador, Moneda, Simple, Doble, Fecha };

struct DefCampo {
    QString nombre;
    TipoCampo tipo = TipoCampo::Texto;
    int tam = 0;                 // characters, text fields only
    bool requerido = false;
    bool longitudCero = true;    // text and memo: accepts the empty text
    bool defectoCero = false;    // numbers created with default value 0 (false for Yes/No)
};

struct DefIndice {
    QString nombre;
    QStringList campos;          // key order; a leading '-' marks a descending field
    bool unico = false;
    bool primario = false;
};

struct DefTabla {
    QString nombre;
    QList<DefCampo> campos;
    QList<DefIndice> indices;

    int ordinal(const QString& campo) const;  // -1 when absent; case-insensitive
    const DefCampo* campo(const QString& nombre) const;
    const DefIndice* indice(const QString& nombre) const;
};

// Which database file a table belongs to.
enum class BaseDatos { Empresa, Agenda, Acceso, Empresas, Postal };

// Every table of one database, in the order the company opening uses for the work database.
const QList<DefTabla>& tablasDe(BaseDatos base);
// A table by name (case-insensitive) in one database; nullptr when unknown.
const DefTabla* tabla(BaseDatos base, const QString& nombre);
// Shorthand for the work database.
const DefTabla* tablaEmpresa(const QString& nombre);

// The 49 tables of the work database in the order their recordsets are opened.
const QStringList& ordenApertura();

// Parses a compact field list ("CliCod:T10! CliVen1..12:D ...") and index list
// ("CliCodKey(CliCod)UP CliNomKey(CliNom)"). Public so that tests can describe the older
// layouts of a database in the same notation.
QList<DefCampo> parseCampos(const QString& spec);
QList<DefIndice> parseIndices(const QString& spec);

}  // namespace db
