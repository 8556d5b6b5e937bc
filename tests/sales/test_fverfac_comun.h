#pragma once
// What the tests of the invoice query, reprint and customer invoicing windows share: the
// program's pieces they run on, and a window opened from its menu entry of the principal
// window with its process row registered while it is open.

#include <QtTest>

#include <QCoreApplication>
#include <QPointer>

#include <functional>

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "sales/FAlba.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/ScriptedMsgBox.h"

#include "ProgramaFacturas.h"

namespace pruebafacturas {

// Signs on, runs the menu entry `entrada` and checks that `ventana` opens with `caption`, the
// option code `opcion` and one registry row; `abierta` runs on it; then it is closed and its
// row must be gone, leaving the option code `opcionDespues`.
inline void desdeElMenu(const char* entrada, const char* ventana, const QString& caption,
                        const QString& opcion, const QString& opcionDespues,
                        const std::function<void(forms::FormBase*)>& abierta = {}) {
    ArranquePrueba a;
    QVERIFY(a.instala());
    ScriptedMsgBox cajas;
    ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
    QPointer<shell::fMenu> menu = a.arranca();
    QVERIFY(menu);
    menu->refrescaDisponibles();
    QVERIFY(menu->accionMenu(entrada)->isEnabled());
    menu->ejecutaEntrada(entrada);
    QPointer<forms::FormBase> w = forms::formularioAbierto(ventana);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(db::sesion().ProgramaActivo, opcion);
    QCOMPARE(a.filasLisErr("VUDEDU"), 1);
    if (abierta) abierta(w);
    QVERIFY2(w->descargar(), qPrintable(cajas.transcript()));
    QCoreApplication::processEvents();
    QVERIFY2(a.filasLisErr("VUDEDU") == 0, qPrintable(cajas.transcript()));
    QCOMPARE(db::sesion().ProgramaActivo, opcionDespues);
    cajas.answer(vb::vbYes);
    menu->close();
}

} // namespace pruebafacturas
