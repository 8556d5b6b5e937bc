#include "shell/Aplicacion.h"

#include "platform/forms/Geometria.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace shell {

namespace {
bool g_textosEnEspanol = false;
}

QIcon iconoPrograma() { return QIcon(QStringLiteral(":/telvar/telvar.svg")); }

bool textosToolkitEnEspanol() { return g_textosEnEspanol; }

double tamanoLetraSegunModo(double base, int modo) {
    // The enlarged layout's windows are about a fifth larger: so are its letters.
    return modo == 2 ? base * 1.2 : base;
}

void preparaAplicacion() {
    QApplication::setWindowIcon(iconoPrograma());

    // Debian's qt6-translations-l10n: "qt_es" pulls in the base, help and other modules' texts.
    if (!g_textosEnEspanol) {
        auto* traductor = new QTranslator(qApp);
        const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (traductor->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qt"),
                            QStringLiteral("_"), carpeta)) {
            QApplication::installTranslator(traductor);
            g_textosEnEspanol = true;
        } else {
            delete traductor;
        }
    }

    QFont letra = QApplication::font();
    static const double base = letra.pointSizeF();
    if (base > 0) {
        const double tamano = tamanoLetraSegunModo(base, forms::modoPantalla());
        letra.setPointSizeF(tamano);
        QApplication::setFont(letra);
        forms::setEscalaLetras(tamano / base);
    }
}

}  // namespace shell
