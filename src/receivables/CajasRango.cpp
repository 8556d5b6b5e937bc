/*
 * Shared handling for windows whose controls carry the fixed names Cliente1, Cliente2, Docum1,
 * Docum2, Fecha1 and Fecha2. The three functions do not call one another: the window connects the
 * keys once and decides, in the callback it supplies, when to validate a customer and when to
 * propose the ranges.
 */
#include "receivables/CajasRango.h"

#include <QDate>
#include <QString>

#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FormBase.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Utilidades.h"

namespace receivables {

bool ValidaCajaCliente(forms::FormBase* f, const char* caja, const char* nombre, int tecla) {
    QString codigo = f->texto(QString::fromLatin1(caja)).trimmed();
    QString nom;
    bool encontrado = false;
    reports::ValidaCliente(tecla, codigo, nom, encontrado);
    // Both boxes are written whatever the outcome, so a refused code cannot leave the previous
    // customer's name beside it.
    f->setTexto(QString::fromLatin1(caja), encontrado ? codigo : QString());
    f->setTexto(QString::fromLatin1(nombre), encontrado ? nom : QString());
    return encontrado;
}

void ProponeRangoDocumentos(forms::FormBase* f) {
    QString d1, d2;
    QDate f1, f2;
    reports::RangoDocumentos(f->texto(QStringLiteral("Cliente1")), f->texto(QStringLiteral("Cliente2")),
                             d1, d2, f1, f2);
    // One missing number leaves all four boxes untouched, dates included.
    if (d1.isEmpty() || d2.isEmpty()) return;
    f->setTexto(QStringLiteral("Docum1"), d1);
    f->setTexto(QStringLiteral("Docum2"), d2);
    f->control<forms::DateBox>(QStringLiteral("Fecha1"))->setFecha(f1);
    f->control<forms::DateBox>(QStringLiteral("Fecha2"))->setFecha(f2);
}

void ConectaCajasRango(forms::FormBase* f,
                       const std::function<void(const char*, const char*, int)>& clienteIntro) {
    // The handlers outlive this call, so they copy the callback; the captured names point to
    // string literals, which last as long as the program.
    for (const auto& [caja, nombre] : {std::pair{"Cliente1", "NomCli1"}, std::pair{"Cliente2", "NomCli2"}})
        f->onKeyPress(QString::fromLatin1(caja), [clienteIntro, caja, nombre](forms::Evento& e) {
            if (e.esEnter()) {
                e.descartar();
                clienteIntro(caja, nombre, reports::kTeclaEnter);
            } else if (e.esCaracter('?')) {
                e.descartar();
                clienteIntro(caja, nombre, reports::kTeclaInterrogacion);
            }
        });
    for (const char* caja : {"Docum1", "Docum2"})
        f->onKeyPress(QString::fromLatin1(caja), [f, caja](forms::Evento& e) {
            // Enter is handled below; every other key goes through the digit filter.
            if (!e.esEnter()) {
                shell::SoloEnteros(e);
                return;
            }
            e.descartar();
            QString t = f->texto(QString::fromLatin1(caja)).trimmed();
            // An empty box is accepted without validation. A refused number returns before the
            // text is rewritten or the focus moves.
            if (!t.isEmpty() && !shell::ValidaNumeroDocumento(t)) return;
            f->setTexto(QString::fromLatin1(caja), t);
            f->siguienteCampo();
        });
}

} // namespace receivables
