#pragma once
// The program started for the menu tests of the master windows: its data folder installed, the
// supervisor signed on and the principal window up; message boxes scripted while it lives.
//
//     prueba::MenuArrancado m;
//     QVERIFY2(m.arranca(), qPrintable(m.arranque.error()));
//     prueba::abreYCierra(m.menu, {{"ArcMaeArt", "FArti"}});

#include "MaestrosFixture.h"

#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"

#include <initializer_list>
#include <optional>
#include <utility>

namespace prueba {

struct MenuArrancado {
    ArranquePrueba arranque;
    std::optional<ScriptedMsgBox> cajas;
    shell::fMenu* menu = nullptr;

    // The menu with its entries refreshed (this library's windows registered first unless the
    // test did it already), or nullptr when the install or the start-up failed.
    shell::fMenu* arranca(bool registraVentanas = true) {
        if (!arranque.instala()) return nullptr;
        cajas.emplace();
        ArranquePrueba::firmaCon("VUDEDU", arranque.claveSupervisor);
        menu = arranque.arranca();
        if (!menu) return nullptr;
        if (registraVentanas) instalaVentanas();
        menu->refrescaDisponibles();
        return menu;
    }
};

// Each menu entry, enabled, opens its window holding one process of the user, and closing the
// window leaves none. Stops at the first failure (the caller checks QTest::currentTestFailed()).
inline void abreYCierra(shell::fMenu* menu, std::initializer_list<std::pair<const char*, const char*>> entradas) {
    for (const auto& [entrada, ventana] : entradas) {
        QVERIFY2(menu->accionMenu(entrada)->isEnabled(), entrada);
        menu->ejecutaEntrada(entrada);
        forms::FormBase* f = forms::formularioAbierto(ventana);
        QVERIFY2(f, ventana);
        QCOMPARE(filasRegistro(), 1);
        f->descargar();
        QCoreApplication::processEvents();
        QCOMPARE(filasRegistro(), 0);
    }
}

}  // namespace prueba
