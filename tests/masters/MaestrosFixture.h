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

#include <QAbstractButton>
#include <QTabWidget>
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

// The letter that Alt and `texto` reach ("&Datos" -> 'D'; "&&" is a plain ampersand), or none.
inline QChar letraAlt(const QString& texto) {
    for (int i = 0; i + 1 < texto.size(); ++i) {
        if (texto[i] != u'&') continue;
        if (texto[i + 1] == u'&') {
            ++i;
            continue;
        }
        return texto[i + 1].toUpper();
    }
    return {};
}

// The Alt letters that more than one visible caption of the window answers to (tabs of every
// visible tab control, buttons, option and check boxes), as "R: &Ref. Alternativas, &Reducido".
// Empty when every letter is unique.
inline QString letrasAltRepetidas(const QWidget* ventana) {
    QMap<QChar, QStringList> usos;
    for (const QTabWidget* t : ventana->findChildren<QTabWidget*>()) {
        if (!t->isVisible()) continue;
        for (int i = 0; i < t->count(); ++i)
            if (t->isTabEnabled(i) && !letraAlt(t->tabText(i)).isNull()) usos[letraAlt(t->tabText(i))] << t->tabText(i);
    }
    for (const QAbstractButton* b : ventana->findChildren<QAbstractButton*>())
        if (b->isVisible() && !letraAlt(b->text()).isNull()) usos[letraAlt(b->text())] << b->text();
    QStringList r;
    for (auto it = usos.constBegin(); it != usos.constEnd(); ++it)
        if (it.value().size() > 1) r << QString(it.key()) + ": " + it.value().join(", ");
    return r.join("; ");
}

inline QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/masters";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

}  // namespace prueba
