/*
 * Recognises the supervisor account, fetches its stored password hash and checks typed passwords
 * against it. ProtegeConSupervisor reads the hash once, when it hooks a window's box, and hands it
 * to ClaveCorrecta each time the box is left with a text. One failure counter and one lock serve
 * the whole program, so tries made in different windows add up.
 */
#include "shell/Supervisor.h"

#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Instalacion.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/vb/MsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace shell {

namespace {

struct Intentos {
    int fallos = 0;
    QElapsedTimer bloqueo;  // running while the check is locked
};

Intentos& intentos() {
    static Intentos i;
    return i;
}

constexpr qint64 kMsBloqueo = 60 * 1000;

}  // namespace

bool EsSupervisor(const QString& codigo) {
    return codigo.trimmed().compare(QLatin1String(db::kUsuarioSupervisor), Qt::CaseInsensitive) ==
           0;
}

QString ClaveSupervisorDe(const dao::Database& acceso) {
    dao::Recordset rs = acceso.openTable("Usuario");
    rs.setIndex("UseCodKey");
    rs.seek("=", QString(db::kUsuarioSupervisor));
    if (rs.noMatch()) return QString();
    const QString guardada = rs["UsePass"].toString();
    // A stored value that is not in hashed form counts as no password, so typed text is not
    // compared with it.
    return db::EsClaveCifrada(guardada) ? guardada : QString();
}

QString CompruebaSupervisor() {
    const db::Sesion& s = db::sesion();
    if (!s.dbAcceso.isOpen()) return QString();
    try {
        return ClaveSupervisorDe(s.dbAcceso);
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
        return QString();
    }
}

bool ClaveCorrecta(const QString& tecleada, const QString& guardada) {
    Intentos& i = intentos();
    // The lock is tested before the password, so during the minute even the right one is refused.
    // The first try after it starts again from zero failures.
    if (i.bloqueo.isValid()) {
        if (i.bloqueo.elapsed() < kMsBloqueo) {
            vb::MsgBox("Demasiados intentos fallidos. Espere un minuto y vuelva a intentarlo.",
                       vb::vbExclamation);
            return false;
        }
        i.bloqueo.invalidate();
        i.fallos = 0;
    }
    if (!guardada.isEmpty() && db::CompruebaClaveUsuario(tecleada, guardada)) {
        i.fallos = 0;
        return true;
    }
    // With kMaxIntentosClave at 5, the fifth failure in a row starts the clock and the sixth try
    // meets the lock. An empty stored hash counts as a failure too.
    if (++i.fallos >= kMaxIntentosClave) i.bloqueo.start();
    return false;
}

void ReiniciaIntentosClave() {
    intentos().fallos = 0;
    intentos().bloqueo.invalidate();
}

QString ProtegeConSupervisor(forms::FormBase* form, std::function<void()> alAcertar,
                             const QString& caja) {
    const QString guardada = CompruebaSupervisor();
    form->onGotFocus(caja, [form, caja] { form->setTexto(caja, QString()); });
    form->onLostFocus(caja, [form, caja, guardada, alAcertar] {
        const QString texto = form->texto(caja);
        if (texto.isEmpty()) return;  // nothing typed: the protected part stays locked
        if (guardada.isEmpty()) {
            form->setTexto(caja, QString());
            vb::MsgBox("No hay clave de supervisor. La clave del supervisor se fija al instalar "
                       "el programa.", vb::vbExclamation);
            return;
        }
        if (ClaveCorrecta(texto, guardada)) {
            // The box is emptied before alAcertar moves the focus, so a further loss of focus
            // finds no text and returns at once.
            form->setTexto(caja, QString());
            if (alAcertar) alAcertar();
            return;
        }
        form->setTexto(caja, QString());
        QApplication::beep();
        QPointer<forms::FormBase> f(form);
        // The box is just losing the focus here, so taking it back waits for the event loop; by
        // then the window may be gone or hidden.
        QTimer::singleShot(0, form, [f, caja] {
            if (f && f->isVisible()) f->foco(caja);
        });
    });
    return guardada;
}

}  // namespace shell
