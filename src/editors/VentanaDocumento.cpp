#include "editors/VentanaDocumento.h"

#include "platform/vb/Format.h"
#include "shell/Permisos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"

#include <QAction>

namespace editors {

void VentanaDocumento::alIntro(const char* caja, std::function<void()> paso) {
    onKeyPress(QLatin1String(caja), [this, paso](forms::Evento& e) {
        if (!e.esEnter()) return;
        m_focoFijado = false;
        paso();
        if (m_focoFijado) e.detener();
    });
}

void VentanaDocumento::enfoca(const QString& nombre) {
    m_focoFijado = true;
    foco(nombre);
}

double VentanaDocumento::valor(const char* caja) const {
    return shell::ValorDeTexto(texto(QLatin1String(caja)));
}

void VentanaDocumento::ponValor(const char* caja, double v, const QString& formato) {
    setTexto(QLatin1String(caja), fmt(v, formato));
}

QString VentanaDocumento::fmt(double v, const QString& formato) {
    return vb::Format(v, formato.isEmpty() ? QStringLiteral("0.00") : formato);
}

void VentanaDocumento::habilitaEntradasMenu(const QStringList& captions, bool habilitado) {
    shell::fMenu* menu = shell::fMenu::instancia();
    if (!menu) return;
    for (QAction* a : menu->findChildren<QAction*>())
        if (captions.contains(a->text())) a->setEnabled(habilitado);
    if (habilitado) shell::AplicaPermisosMenu();
}

} // namespace editors
