#pragma once
// Helpers of the delivery-note run tests: opening a run window as its menu entry does, the
// report viewers a run leaves open, and the user's rows of the process registry.

#include "support/FormDriver.h"

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "shell/RegistroProcesos.h"

#include <QApplication>
#include <QtTest>

namespace prueba {

// Registers the window's process under its option code and opens it.
inline FormDriver abreVentana(const char* nombre, const char* opcion, const char* proceso)
{
    auto& s = db::sesion();
    s.ProgramaActivo = opcion;
    s.ProcesoActual = proceso;
    [] { QVERIFY(shell::ControlProcesoRed()); }();
    return FormDriver(forms::creaFormulario(nombre));
}

inline QList<reports::CRXI*> visores()
{
    QList<reports::CRXI*> v;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w))
            v << c;
    return v;
}

inline void cierraVisores()
{
    for (reports::CRXI* v : visores())
        v->descargar();
}

// The user's registry rows of a process title.
inline int procesos(const QString& titulo)
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
        "SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = ?", {db::sesion().UsuarioActual, titulo});
    return rs[0].toInt();
}

}  // namespace prueba
