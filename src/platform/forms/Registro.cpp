/*
 * Maps lower-cased window names to factories and opens windows through them. abreFormulario first
 * looks for a loaded window with that object name; when there is none it runs the factory, hands
 * the new window to the caller's function and shows it. The map is shared by the whole process.
 */
#include "platform/forms/Registro.h"

#include "platform/forms/FormBase.h"

#include <QMap>

namespace forms {

namespace {
struct Entrada {
    QString nombre;
    FabricaFormulario fabrica;
};
// Built on first use, so a registration made during static initialisation finds the map ready.
QMap<QString, Entrada>& registro() {
    static QMap<QString, Entrada> r;
    return r;
}
}  // namespace

void registraFormulario(const QString& nombre, FabricaFormulario fabrica) {
    registro()[nombre.toLower()] = Entrada{nombre, std::move(fabrica)};
}

bool existeFormulario(const QString& nombre) { return registro().contains(nombre.toLower()); }

// Names come back as registered, sorted by their lower-cased form.
QStringList formulariosRegistrados() {
    QStringList r;
    for (const Entrada& e : registro()) r.append(e.nombre);
    return r;
}

void olvidaFormulario(const QString& nombre) { registro().remove(nombre.toLower()); }

FormBase* creaFormulario(const QString& nombre) {
    const auto it = registro().constFind(nombre.toLower());
    if (it == registro().constEnd() || !it->fabrica) return nullptr;
    FormBase* f = it->fabrica();
    // formularioAbierto finds windows by object name, so an unnamed one takes the name it was
    // registered under.
    if (f && f->objectName().isEmpty()) f->setObjectName(it->nombre);
    return f;
}

FormBase* formularioAbierto(const QString& nombre) {
    for (FormBase* f : formulariosAbiertos())
        if (f->objectName().compare(nombre, Qt::CaseInsensitive) == 0 && f->cargado()) return f;
    return nullptr;
}

bool abreFormulario(const QString& nombre, bool modal) { return abreFormulario(nombre, modal, {}); }

bool abreFormulario(const QString& nombre, bool modal,
                    const std::function<void(FormBase*)>& alCrear) {
    if (!existeFormulario(nombre)) {
        qCWarning(lcForms) << "window not registered:" << nombre;
        return false;
    }
    if (FormBase* abierto = formularioAbierto(nombre)) {
        if (modal) return false;
        abierto->mostrar();
        return true;
    }
    FormBase* f = creaFormulario(nombre);
    if (!f) return false;
    if (alCrear) alCrear(f);
    if (modal) f->mostrarModal();
    else f->mostrar();
    return true;
}

}  // namespace forms
