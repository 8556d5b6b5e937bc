/*
 * Lays out a small notice that names a user and the process he is running, and asks to wait until
 * it ends. The work is done in the constructor, which shows both texts as they come; empty ones
 * leave their labels blank. The window itself does not touch the registry, and its one button just
 * unloads it.
 */
#include "shell/FRed.h"

#include "platform/forms/Controles.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

FRed::FRed(const QString& usuario, const QString& proceso) : DialogBase("FRed") {
    setCaption("Control de Red");
    setVentanaTwips({3705, 9795, 1500, 2000}, {3735, 10005, 2500, 3000});

    auto* l1 = forms::label(
        "Label1",
        "   ¡¡¡ A T E N C I O N  !!!.  El usuario                                            "
        "está realizando");
    auto* usu = forms::label("Usuario", usuario);
    auto* pro = forms::label("Proceso", proceso);
    auto* l2 = forms::label("Label2", "Espere a que finalice el proceso");
    QFont negrita = usu->font();
    negrita.setBold(true);
    // Scales from the label's own font, so 10 points become 13.
    negrita.setPointSizeF(negrita.pointSizeF() * 1.3);
    for (QLabel* l : {usu, pro}) {
        l->setFont(negrita);
        l->setAlignment(Qt::AlignCenter);
    }
    l1->setAlignment(Qt::AlignCenter);
    l2->setAlignment(Qt::AlignCenter);
    auto* salir = forms::commandButton("cmnSalir", "&Salir");

    auto* v = new QVBoxLayout(this);
    v->addWidget(l1);
    v->addWidget(usu);
    v->addWidget(pro);
    v->addWidget(l2);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(salir);
    h->addStretch();
    v->addLayout(h);

    onClick("cmnSalir", [this] { descargar(); });
    setBotonPorDefecto("cmnSalir");
}

}  // namespace shell
