// The run tab's page until the run itself is linked in: the controls the window fills when it
// opens, and a notice. The run's own definition of creaPestanaGeneracion replaces this one.

#include "platform/forms/Controles.h"
#include "sales/FPlanti.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace sales {

// Builds the run tab's page with its input boxes and a notice that generation is not available,
// and connects no handlers to them. The weak attribute lets the linker take another definition of
// the same function when one is linked in, without a duplicate-symbol error. The page is returned
// without a parent, so the caller has to take it over.
__attribute__((weak)) QWidget* creaPestanaGeneracion(FPlanti*) {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    const struct {
        const char* caja;
        const char* titulo;
        int ancho;
    } cajas[] = {{"Planti1", "Desde Plantilla", 6}, {"Planti2", "Hasta Plantilla", 6},
                 {"Cliente1", "Desde Cliente", 10}, {"Cliente2", "Hasta Cliente", 10},
                 {"Control1", "Codigo de Control", 2}, {"SeriePan", "Serie ", 2}};
    int fila = 0;
    for (const auto& c : cajas) {
        g->addWidget(forms::label(QString(), QString::fromUtf8(c.titulo)), fila, 0);
        auto* t = forms::textBox(QString::fromLatin1(c.caja), c.ancho);
        t->setFixedWidth(120);
        g->addWidget(t, fila, 1);
        // Only the customer rows get a name label: Cliente1 sits in row 2 and gets NomCli1,
        // Cliente2 in row 3 gets NomCli2. Moving these entries in the table above upsets the
        // numbering.
        if (QLatin1String(c.caja).startsWith(QLatin1String("Cliente")))
            g->addWidget(forms::label(QStringLiteral("NomCli") + QChar(u'0' + (fila == 2 ? 1 : 2))), fila, 2);
        ++fila;
    }
    g->addWidget(forms::label(QString(), QStringLiteral("Fecha")), fila, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha")), fila++, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Modelo de Impresión")), fila, 0);
    auto* f = forms::fileList(QStringLiteral("File1"));
    f->setEnabled(false);
    f->setMaximumHeight(90);
    g->addWidget(f, fila++, 1, 1, 2);
    g->addWidget(forms::label(QStringLiteral("lblGeneracion"),
                              QStringLiteral("La generación de albaranes no está disponible en esta instalación.")),
                 fila++, 0, 1, 3);
    g->setRowStretch(fila, 1);
    g->setColumnStretch(2, 1);
    return p;
}

}  // namespace sales
