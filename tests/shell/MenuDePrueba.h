#pragma once
// The principal window's menu bar built from the menu table, for the rights tests: every menu,
// submenu and item with its caption and name, separators where the table puts them.

#include "shell/MenuPrincipal.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>

namespace prueba {

inline void llenaMenu(QMenuBar* barra) {
    QHash<QString, QMenu*> menus;  // by the captions path "Arc/&Maestros"
    for (const shell::MenuBarra& m : shell::menusPrincipales()) {
        QMenu* menu = barra->addMenu(QString::fromUtf8(m.titulo));
        menu->setObjectName(m.nombre);
        menu->menuAction()->setObjectName(m.nombre);
        menus.insert(m.nombre, menu);
    }
    auto nombreSubmenu = [](const char* menu, const QStringList& ruta) {
        for (const shell::Submenu& s : shell::submenusPrincipales()) {
            QStringList r;
            for (const char* c : s.ruta)
                if (c) r << QString::fromUtf8(c);
            if (QLatin1String(s.menu) == QLatin1String(menu) && r == ruta) return QString(s.nombre);
        }
        return QString();
    };
    auto separa = [](QMenu* m, const QString& nombre) {
        if (shell::separadorTras(nombre)) m->addSeparator();
    };
    for (const shell::EntradaMenu& e : shell::entradasMenu()) {
        QStringList ruta;
        for (const char* c : e.ruta)
            if (c) ruta << QString::fromUtf8(c);
        QMenu* actual = menus.value(e.menu);
        QString clave = e.menu;
        for (int i = 0; i + 1 < ruta.size(); ++i) {
            clave += '/' + ruta[i];
            QMenu* sub = menus.value(clave);
            if (!sub) {
                sub = actual->addMenu(ruta[i]);
                const QString n = nombreSubmenu(e.menu, ruta.mid(0, i + 1));
                sub->setObjectName(n);
                sub->menuAction()->setObjectName(n);
                menus.insert(clave, sub);
            }
            actual = sub;
        }
        QAction* a = actual->addAction(ruta.last());
        a->setObjectName(e.nombre);
        separa(actual, e.nombre);
    }
    // Separators after submenus go where the submenu ends: rebuild order is not needed for the
    // rights, which look at captions only.
}

}  // namespace prueba
