#include "receivables/CajasRango.h"

#include <QDate>
#include <QString>

#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"

namespace receivables {

bool ValidaCajaCliente(forms::FormBase* f, const char* caja, const char* nombre, int tecla) {
    QString codigo = f->texto(QString::fromLatin1(caja)).trimmed();
    QString nom;
    bool encontrado = false;
    reports::ValidaCliente(tecla, codigo, nom, encontrado);
    f->setTexto(QString::fromLatin1(caja), encontrado ? codigo : QString());
    f->setTexto(QString::fromLatin1(nombre), encontrado ? nom : QString());
    return encontrado;
}

void ProponeRangoDocumentos(forms::FormBase* f) {
    QString d1, d2;
    QDate f1, f2;
    reports::RangoDocumentos(f->texto(QStringLiteral("Cliente1")), f->texto(QStringLiteral("Cliente2")),
                             d1, d2, f1, f2);
    if (d1.isEmpty() || d2.isEmpty()) return;
    f->setTexto(QStringLiteral("Docum1"), d1);
    f->setTexto(QStringLiteral("Docum2"), d2);
    f->control<forms::DateBox>(QStringLiteral("Fecha1"))->setFecha(f1);
    f->control<forms::DateBox>(QStringLiteral("Fecha2"))->setFecha(f2);
}

} // namespace receivables
