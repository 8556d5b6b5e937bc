// The updater program.
#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ActVS");
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/telvar/telvar.svg")));
    return 0;
}
