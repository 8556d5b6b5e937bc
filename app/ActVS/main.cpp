// The updater program.
#include "platform/vb/MsgBox.h"
#include "updater/ActProg.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ActVS");
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/telvar/telvar.svg")));
    updater::ActProg ventana;
    if (!ventana.BuscaVornSoftIni()) return 0;
    // What an interrupted run left is finished or undone before anything else.
    QString mensaje;
    if (!updater::RecuperaActualizaciones(ventana.configuracion(), &mensaje)) {
        vb::MsgBox(mensaje, vb::vbCritical);
        return 1;
    }
    ventana.show();
    return app.exec();
}
