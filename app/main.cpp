// Entry point of telvar and telvarxl; the two differ only in the layout mode.
#include "db/Instalacion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstring>

int main(int argc, char** argv) {
    // "--install-only FOLDER": create a ready data folder (and VornSoft.ini), then leave.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--install-only") == 0) {
            QCoreApplication app(argc, argv);
            return db::InstalacionDesdeLineaDeOrdenes(QString::fromLocal8Bit(argv[i + 1]));
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(TELVAR_MODO_PANTALLA == 2 ? "telvarxl" : "telvar");
    if (app.arguments().contains("--version")) return 0;
    QMessageBox::information(nullptr, "Ziruduv Erazedari", "Ziruduv Erazedari");
    return 0;
}
