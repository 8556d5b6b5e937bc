#pragma once
// The customer window on the demo company: the shared form behaviour, the process registry
// and this library's windows registered, as at start-up.

#include "db/Filas.h"
#include "db/Sesion.h"
#include "masters/FClien.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QtTest>

namespace prueba {

inline void instalaVentanas() {
    shell::instalaComportamientoFormularios();
    shell::instalaRegistroProcesos();
    shell::registraVentanasConsulta();
    reports::registraFormularios();
    masters::registraFormularios();
}

// A stand-in for a window of a later library.
class VentanaVacia : public forms::FormBase {
public:
    explicit VentanaVacia(const QString& nombre) : forms::FormBase(nombre) {}
};

inline void cierraTodo() {
    for (forms::FormBase* f : forms::formulariosAbiertos()) f->descargar();
    QCoreApplication::processEvents();
}

// The value of one field of a customer as stored.
inline QVariant campoCliente(const QString& cod, const QString& campo) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
        "SELECT " + campo + " FROM Clientes WHERE CliCod = ?", {cod}, dao::RecordsetType::Snapshot);
    return r.hasCurrent() ? r.value(0) : QVariant();
}

inline int cuenta(const QString& sql, const QVariantList& params = {}) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, params, dao::RecordsetType::Snapshot);
    return r.value(0).toInt();
}

inline int filasRegistro() {
    return cuenta("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = ?",
                  {db::sesion().UsuarioActual, "GESTIONES DE FICHEROS"});
}

inline QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/masters";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

}  // namespace prueba
