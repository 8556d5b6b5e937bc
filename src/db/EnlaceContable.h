#pragma once
// The accounting link as the master windows see it: whether the linked company exists in the
// accounting program, and creating or updating an account in its chart. The accounting link
// itself (receivables and accounting) fills these in at start-up; until then the link answers
// as an installation without the accounting program does.
//
//     if (db::CompruebaEnlaceContable(s.EmpresaEnlazada)) db::CreaCuentaContable(datos);

#include <QString>

#include <functional>

namespace db {

inline constexpr const char* kMsgContabilidadNoInstalada =
    "Programa de Contabilidad VORN WIN no instalado.";

// What CreaCuentaContable is handed, in the order the windows give it.
struct DatosCuentaContable {
    QString empresa;  // accounting company code
    QString cuenta;
    bool crearOActualizar = true;
    QString nombre, domicilio, poblacion, provincia, postal, nif, contacto, telefono, fax, movil,
        email, observaciones, pais, paisBanco, iban, swift;
};

struct EnlaceContable {
    // True when the accounting company exists and can be opened (it shows its own messages).
    std::function<bool(const QString& empresa)> compruebaEnlace;
    // True when the account was created or updated.
    std::function<bool(const DatosCuentaContable& datos)> creaCuenta;
};

// Installs the accounting link (an empty member keeps the "not installed" answer).
void instalaEnlaceContable(EnlaceContable enlace);
bool CompruebaEnlaceContable(const QString& empresa);
bool CreaCuentaContable(const DatosCuentaContable& datos);

}  // namespace db
