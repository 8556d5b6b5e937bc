#pragma once
// The link to the accounting program: whether the linked accounting company exists, where an
// account code stands in its chart of accounts, and creating or updating an account there.
//
// The accounting program keeps its companies in CarpetaContabilidad/Empresas.mdb and each
// company's chart in CarpetaContabilidad/<company>/DatCon.mdb. Files of this program's own
// database engine are read and written; the accounting program's own files (its Jet engine)
// cannot be read here: they are recognised by their header, never opened, locked or written,
// the link is taken on trust (one notice per sign-on) and accounts are left to the user to
// create in the accounting program.

#include <QList>
#include <QString>

#include "db/EnlaceContable.h"

namespace receivables {

inline constexpr const char* kMsgNoExisteEmpresaConta = "No existe esta empresa en Contabilidad.";
inline constexpr const char* kMsgImposibleAbrirConta = "Imposible abrir esta empresa en Contabilidad.";
inline constexpr const char* kMsgContaIlegible =
    "La Contabilidad no puede leerse desde este programa: la empresa no se ha comprobado.";
inline constexpr const char* kMsgCreeCuentaEnConta =
    "Cree o revise la cuenta en el programa de Contabilidad.";
inline constexpr const char* kMsgEstructuraCuenta =
    "Número de dígitos tecleados no se ajusta a la estructura del Plan Contable definido en la "
    "empresa de Contabilidad";
inline constexpr const char* kMsgNoExisteCuenta =
    "No existe la cuenta en Contabilidad. Deberá crearla primero en el Plan Contable.";
inline constexpr const char* kMsgBloqueoConta =
    "Rango de registros bloqueado por otro usuario en Contabilidad. Espere que finalice. ";

// Installs these routines as the accounting link the master windows call.
void instalaEnlaceContabilidad();

// The accounting program's data folder: CarpetaContabilidad, or when that is empty the value
// of the first environment string beginning with "QZW" (kept for the rest of the run). The
// process's current folder is never changed.
QString CarpetaContabilidadActual();

// The level of `cuenta` (blanks trimmed) in a structure of up to nine levels of `digitos`
// digits: the highest level whose digits equal its length, 0 when none does.
int NivelDeCuenta(const QList<int>& digitos, const QString& cuenta);

bool CompruebaEnlaceContable(const QString& empresa);

struct NivelCuenta {
    bool ok = false;
    int nivel = 0;
    QString superior; // parent account, empty at level 1
};
NivelCuenta CompruebaNivelCuenta(const QString& empresa, const QString& cuenta);

bool CreaCuentaContable(const db::DatosCuentaContable& datos);

// Whether `ruta` is a database of the accounting program's own engine (by its header).
bool EsBaseJet(const QString& ruta);

namespace prueba {
// Forgets that the unreadable-accounting notice was shown.
void olvidaAvisoIlegible();
} // namespace prueba

} // namespace receivables
