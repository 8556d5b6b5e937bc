// Entry point of telvar and telvarxl; the two differ only in the layout mode.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(TELVAR_MODO_PANTALLA == 2 ? "telvarxl" : "telvar");
    if (app.arguments().contains("--version")) return 0;
    QMessageBox::information(nullptr, "Ziruduv Erazedari", "Ziruduv Erazedari");
    return 0;
}
