#pragma once
// The demo company of EmpresaPrueba filled with many generated customers and articles, for the
// look-up tests and benchmarks. Deterministic: customer i is "C" + 5 digits named
// nombreCliente(i); article i is "A" + 6 digits with EAN code ean(i), and the even articles
// have a row in warehouse "01" with stock i % 50.

#include "support/EmpresaPrueba.h"

#include <QString>

class BaseConsultas {
public:
    BaseConsultas() = default;

    dao::Database& empresa() { return m_emp.base(); }
    EmpresaPrueba& prueba() { return m_emp; }

    void clientes(int n);
    void articulos(int n);
    static QString nombreCliente(int i);
    static QString ean(int i);

private:
    EmpresaPrueba m_emp;
};
