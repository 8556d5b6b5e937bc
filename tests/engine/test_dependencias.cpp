// The engine holds no widgets: it links neither the shell nor the form layer, and none of its
// files includes them, the widget toolkit or the message boxes. Windows, messages and notices
// reach the user through engine::Avisos, which the program and the tests install.

#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

class TestDependencias : public QObject {
    Q_OBJECT
private slots:
    void elMotorNoIncluyeVentanas();
    void elMotorNoEnlazaVentanas();
};

void TestDependencias::elMotorNoIncluyeVentanas() {
    const QString carpeta = QStringLiteral(APP_SOURCE_DIR "/src/engine");
    const QRegularExpression prohibido(
        QStringLiteral(R"(^\s*#\s*include\s*[<"](shell/|platform/forms/|QtWidgets|Q(Widget|Dialog|)"
                       R"(MessageBox|Application|LineEdit|Label|PushButton)\b|platform/vb/MsgBox\.h))"),
        QRegularExpression::MultilineOption);
    QStringList faltas;
    int ficheros = 0;
    for (QDirIterator it(carpeta, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString ruta = it.next();
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadOnly));
        ++ficheros;
        const QString texto = QString::fromUtf8(f.readAll());
        for (auto m = prohibido.globalMatch(texto); m.hasNext();)
            faltas << QDir(carpeta).relativeFilePath(ruta) + ": " + m.next().captured(0).trimmed();
    }
    QVERIFY(ficheros > 5);
    QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join("\n")));
}

void TestDependencias::elMotorNoEnlazaVentanas() {
    QFile f(QStringLiteral(APP_SOURCE_DIR "/src/engine/CMakeLists.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(f.readAll());
    const QRegularExpression modulo(QStringLiteral(R"(app_add_module\s*\(\s*engine\b([^)]*)\))"));
    const auto m = modulo.match(texto);
    QVERIFY2(m.hasMatch(), "the engine module is not declared with app_add_module");
    const QStringList deps = m.captured(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QVERIFY(deps.contains("DEPS"));
    for (const char* prohibida : {"shell", "platform_forms", "Qt6::Widgets", "reports"})
        QVERIFY2(!deps.contains(prohibida), prohibida);
    // Nothing else may add them to the target behind the declaration's back.
    QVERIFY2(!QRegularExpression(QStringLiteral(R"(target_link_libraries\s*\(\s*engine\b)"))
                  .match(texto)
                  .hasMatch(),
             "the engine's links are declared in app_add_module only");
}

QTEST_MAIN(TestDependencias)
#include "test_dependencias.moc"
