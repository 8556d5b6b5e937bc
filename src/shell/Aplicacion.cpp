#include "shell/Aplicacion.h"

#include "platform/forms/Estilo.h"
#include "platform/forms/Geometria.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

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

namespace {

// Texts of the toolkit's file dialogs that its Spanish catalogue of this version leaves in
// English (they moved to another context).
class TextosPropios : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* contexto, const char* texto, const char* desambiguacion,
                      int n) const override {
        Q_UNUSED(desambiguacion);
        Q_UNUSED(n);
        if (qstrcmp(contexto, "QAbstractFileIconProvider") != 0 &&
            qstrcmp(contexto, "QFileIconProvider") != 0)
            return {};
        static const QHash<QByteArray, QString> kTextos{
            {"Folder", QStringLiteral("Carpeta")},
            {"File Folder", QStringLiteral("Carpeta")},
            {"File", QStringLiteral("Archivo")},
            {"%1 File", QStringLiteral("Archivo %1")},
            {"Drive", QStringLiteral("Unidad")},
            {"Alias", QStringLiteral("Alias")},
            {"Shortcut", QStringLiteral("Acceso directo")},
            {"Unknown", QStringLiteral("Desconocido")},
        };
        return kTextos.value(QByteArray(texto));
    }
};

QLocale espanol() { return QLocale(QLocale::Spanish, QLocale::Spain); }

}  // namespace

void preparaIdioma() {
    // The toolkit reads the workstation's locale from these when the application starts.
    for (const char* v : {"LC_ALL", "LC_TIME", "LC_MESSAGES", "LANG", "LANGUAGE"})
        qputenv(v, QByteArrayLiteral("es_ES.UTF-8"));
}

bool cargaTextosToolkit() {
    if (g_textosEnEspanol) return true;
    // Debian's qt6-translations-l10n: "qt_es" pulls in the base, help and other modules' texts.
    auto* traductor = new QTranslator(qApp);
    const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (traductor->load(espanol(), QStringLiteral("qt"), QStringLiteral("_"), carpeta) ||
        traductor->load(espanol(), QStringLiteral("qtbase"), QStringLiteral("_"), carpeta)) {
        QApplication::installTranslator(traductor);
        // Installed last, asked first: only for the texts it knows.
        QApplication::installTranslator(new TextosPropios(qApp));
        g_textosEnEspanol = true;
    } else {
        delete traductor;
    }
    return g_textosEnEspanol;
}

void preparaAplicacion() {
    QApplication::setWindowIcon(iconoPrograma());

    // Spanish whatever the workstation's: dates and month names of the toolkit's calendars
    // and dialogs. The C library keeps reading and writing numbers with a point.
    QLocale::setDefault(espanol());
    std::setlocale(LC_NUMERIC, "C");
    cargaTextosToolkit();
    forms::instalaEstiloAplicacion();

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
