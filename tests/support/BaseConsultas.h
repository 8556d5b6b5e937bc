#pragma once
// A temporary company for the look-up, agenda and grid tests and benchmarks: a data folder
// with the company's work database (every table of the catalogue), its agenda database and
// the postal database, opened into the session (dbEmpresa, dbAgenda, dbPostal, rsArticulo,
// rsAgenda), with the formats of a company with two decimals and user "PEPE".
// clientes()/articulos() fill it with that many generated rows (deterministic).

#include "platform/db/Dao.h"

#include <QString>
#include <QTemporaryDir>

class BaseConsultas {
public:
    BaseConsultas();
    ~BaseConsultas();
    BaseConsultas(const BaseConsultas&) = delete;
    BaseConsultas& operator=(const BaseConsultas&) = delete;

    QString carpeta() const { return m_dir.path(); }
    dao::Database& empresa() { return m_empresa; }
    dao::Database& agenda() { return m_agenda; }
    dao::Database& postal() { return m_postal; }

    // Customers "C00001".. named from a list of surnames (the name of customer i is
    // nombreCliente(i)); articles "A000001".. with EAN codes "84" + 11 digits; the articles
    // with an even number have a row in warehouse "01" with stock i % 50.
    void clientes(int n);
    void articulos(int n);
    static QString nombreCliente(int i);
    static QString ean(int i);

    void cliente(const QString& codigo, const QString& nombre);
    void proveedor(const QString& codigo, const QString& nombre);
    void serie(const QString& codigo, const QString& nombre);

private:
    QTemporaryDir m_dir;
    dao::Database m_empresa;
    dao::Database m_agenda;
    dao::Database m_postal;
};
