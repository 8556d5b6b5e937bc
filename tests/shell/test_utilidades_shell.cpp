// The shell's small procedures on an open company: releasing a recordset, emptying every
// user's work tables, and opening documents with the desktop.

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/os/Process.h"
#include "shell/UtilidadesShell.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace shell;

namespace {
// Counts by walking the rows to the end, so an empty result gives 0 and the figure does not depend
// on a record count kept by the recordset.
int filas(const dao::Database& d, const QString& sql) {
    dao::Recordset rs = d.openRecordset(sql);
    int n = 0;
    for (; !rs.eof(); rs.moveNext()) ++n;
    return n;
}
}  // namespace

class TestUtilidadesShell : public QObject {
    Q_OBJECT
private slots:
    // addNew leaves a row pending. Releasing must drop it, not save it: the edit mode goes back to
    // None and the table has as many rows as before.
    void liberaRecordsetDescartaLaFilaNueva() {
        EmpresaPrueba emp;
        dao::Recordset& rs = db::sesion().rsClientes;
        const qint64 antes = filas(emp.base(), "SELECT CliCod FROM Clientes");
        rs.addNew();
        rs["CliCod"] = "NUEVO";
        LiberaRecordset(rs);
        QCOMPARE(rs.editMode(), dao::EditMode::None);
        QCOMPARE(rs.lockEdits(), false);
        QCOMPARE(filas(emp.base(), "SELECT CliCod FROM Clientes"), antes);
        dao::Recordset cerrado;
        LiberaRecordset(cerrado);  // nothing for a recordset that is not open
    }

    void borraTemporalesDeTodosLosUsuarios() {
        EmpresaPrueba emp;
        // A database error is reported with its number and description instead of escaping the
        // test as a bare exception.
        try {
            // Two ordinary codes and one of seven z, which sorts after the six-z upper limit. Of
            // the three rows in each table, one must remain.
            for (const char* u : {"ANA", "LUIS", "zzzzzzz"}) {
                emp.fila("CabAux", {{"AuxUsu", u}});
                emp.fila("EtiArt", {{"EtiUsu", u}, {"EtiPro", "P"}, {"EtiAlm", "01"},
                                    {"EtiRef", "R"}, {"EtiCli", "C"}});
            }
            const int registro = filas(emp.base(), "SELECT LisUsu FROM LisErr");
            // With an empty registry the last comparison would hold even if BorraTemporales had
            // emptied it.
            QVERIFY(registro > 0);
            BorraTemporales();
            // Every user's rows go; a code sorting after "zzzzzz" is out of the range.
            QCOMPARE(filas(emp.base(), "SELECT AuxUsu FROM CabAux"), 1);
            QCOMPARE(filas(emp.base(), "SELECT EtiUsu FROM EtiArt"), 1);
            // The process registry keeps every user's rows.
            QCOMPARE(filas(emp.base(), "SELECT LisUsu FROM LisErr"), registro);
        } catch (const dao::DaoError& e) {
            QFAIL(qPrintable(QString::number(e.number()) + " " + e.description()));
        }
    }

    void abreDocumento() {
        QList<QUrl> abiertos;
        // The hook collects the addresses in place of the desktop, so nothing is really opened.
        os::setAbreUrlHook([&](const QUrl& u) { abiertos << u; return true; });
        ScriptedMsgBox cajas;
        QTemporaryDir dir;
        // An empty name is passed over in silence: no notice and nothing opened.
        AbreDocumento("");
        QCOMPARE(cajas.count(), 0);
        AbreDocumento(dir.filePath("no-existe.doc"));
        QCOMPARE(cajas.lastPrompt(), QString(kMsgFicheroNoEncontrado));
        // The file must really exist, since a missing one ends in the notice checked above.
        QFile f(dir.filePath("carta.doc"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        AbreDocumento(f.fileName());
        // A web address goes through without a file on disk and without a notice. That leaves one
        // notice, from the missing file, and two opened addresses.
        AbreFichero("https://example.org/portal");
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(abiertos.size(), 2);
        QCOMPARE(abiertos.last().toString(), QString("https://example.org/portal"));
        // The hook refers to the local list, so it is removed before the list goes out of scope.
        os::setAbreUrlHook({});
    }

    // Outside programs only from the configured folder, by plain name.
    void programaEnCarpeta() {
        QTemporaryDir dir;
        // The file has no extension, yet it is asked for below as "QzWin.exe": the ending is
        // ignored when looking it up.
        QFile f(dir.filePath("QzWin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QVERIFY(ProgramaEnCarpeta(dir.path(), "QzWin.exe").isEmpty());  // not executable yet
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(ProgramaEnCarpeta(dir.path(), "QzWin.exe"), QFileInfo(f).absoluteFilePath());
        // Upper and lower case do not matter in the request, but the path returned has the name as
        // it is on disk.
        QCOMPARE(ProgramaEnCarpeta(dir.path(), "qzwin"), QFileInfo(f).absoluteFilePath());
        // A name with a path in it finds nothing, and neither does an empty folder.
        QVERIFY(ProgramaEnCarpeta(dir.path(), "../QzWin").isEmpty());
        QVERIFY(ProgramaEnCarpeta("", "QzWin").isEmpty());
        // A program that is not in the folder is not started, and the call returns false.
        QVERIFY(!IniciaProgramaExterno(dir.path(), "ControlRemoto.exe"));
    }
};

QTEST_MAIN(TestUtilidadesShell)
#include "test_utilidades_shell.moc"
