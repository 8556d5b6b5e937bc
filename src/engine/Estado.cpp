/*
 * Keeps one handler and the last notice code for the whole process; a notice stores its code
 * before calling the handler, so ultimoEstado() is already current inside it.
 */
#include "engine/Estado.h"

#include <QApplication>

namespace engine {

namespace {
ManejadorEstado& manejador()
{
    static ManejadorEstado m;
    return m;
}
int& ultimo()
{
    static int codigo = 0;
    return codigo;
}
}  // namespace

void setManejadorEstado(ManejadorEstado m)
{
    manejador() = std::move(m);
}

void NotificaEstado(int codigo)
{
    ultimo() = codigo;
    if (manejador())
        manejador()(codigo);
}

int ultimoEstado()
{
    return ultimo();
}

void Pitido()
{
    // Without a QApplication, as in a console program, nothing sounds.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

}  // namespace engine
