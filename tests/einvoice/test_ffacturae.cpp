// The electronic-invoice window from the menu: search and marks, the run (files for a direct
// invoice and an invoice of delivery notes, refusals with their messages, nothing without
// marks), the supervisor's password, sorting, the signing program awaited, the addresses, the
// shared marks' registry rule, and the seller data refused by the run.
#include "db/Filas.h"
#include "db/Sesion.h"
#include "einvoice/ExportaFacturaE.h"
#include "einvoice/FFacturaE.h"
#include "masters/FClien.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/EsquemaXml.h"
#include "platform/os/Ini.h"
#include "platform/os/Paths.h"
#include "platform/os/Process.h"
#include "reports/CRXI.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

#include <optional>

using namespace einvoice;

namespace {

QString num(int n) { return QString::number(n).rightJustified(6, u' '); }

void alta(dao::Database& base, const QString& tabla, const QVariantMap& v) {
    db::AnadeFila(base, tabla, v);
}

QVariant campo(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.eof() ? QVariant() : r.value(0);
}

void linea(dao::Database& b, const QString& def, const QString& doc, const QString& des, double can, double pre,
           double iva) {
    alta(b, "Histo", {{"HisTip", "C"}, {"HisDef", def}, {"HisSer", "A"}, {"HisPer", "C1"}, {"HisDoc2", doc},
                      {"HisFec", QDate(2024, 5, 2)}, {"HisTLin", "1"}, {"HisEst", "Z"}, {"HisDes", des},
                      {"HisCan", can}, {"HisPre", pre}, {"HisImp", can * pre}, {"HisIva", iva},
                      {"HisRef", "ART1"}});
}

void factura(dao::Database& b, int n, const QString& pro, double base, const QString& cliente = "C1") {
    alta(b, "Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(n)}, {"FacFec", QDate(2024, 5, 2)},
                      {"FacCli", cliente}, {"FacPro", pro}, {"FacEst", "Z"}, {"FacCob", "I"}, {"FacBru", base},
                      {"FacBas1", base}, {"FacIva1", 21.0}, {"FacCuoI1", base * 0.21},
                      {"FacNet", base * 1.21}, {"FacNetP", base * 1.21}, {"FacEMail", "correo@cliente.es"},
                      {"FacMar", false}});
}

// The company's seller data, two customers (the second without origin), a direct invoice and an
// invoice of two delivery notes.
void datos() {
    db::Sesion& s = db::sesion();
    dao::Database& b = s.dbEmpresa;
    alta(s.dbEmpresasFacE, "FacturaE",
         {{"EmpCod", s.EmpresaActual}, {"EmpTipo", "J"}, {"EmpRes", "R"}, {"EmpCIF", "B12345678"},
          {"EmpRaz", "SUMINISTROS, S.L."}, {"EmpNom", "SUMINISTROS"}, {"EmpDom", "MAYOR 1"}, {"EmpPos", "28001"},
          {"EmpPob", "MADRID"}, {"EmpPro", "MADRID"}, {"EmpMail", "a@b.es"}, {"EmpPer", "ANA"},
          {"EmpCNAE", "46660"}, {"EmpNPais", "ES ESPAÑA"}});
    for (const char* c : {"C1", "C2"})
        alta(b, "Clientes", {{"CliCod", c}, {"CliNom", QString("AYUNTAMIENTO ") + c}, {"CliDni", "Q2826000H"},
                             {"CliPais", QString(c) == "C1" ? "N" : "X"}, {"CliPos", "28005"}, {"CliPob", "MADRID"},
                             {"CliPro", "MADRID"}, {"CliDom", "PLAZA 1"}, {"CliIva", "G"}, {"CliFac", "S"},
                             {"CliUniTra", "L01"}, {"CliOrgGes", "L01"}, {"CliOfiCon", "L01"},
                             {"CliPagFacE", "01"}, {"CliEMail", "correo@cliente.es"}});
    alta(b, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerIva", "1"}});
    // 1: direct invoice.
    alta(b, "Cabece", {{"CabTip", "C"}, {"CabDef", "F"}, {"CabSer", "A"}, {"CabPer", "C1"}, {"CabNum", num(1)},
                       {"CabFec", QDate(2024, 5, 2)}, {"CabEst", "Z"}, {"CabFac", num(1)}, {"CabTex", "EXP 1"}});
    linea(b, "F", num(1), "ASESORIA", 2, 50, 21);
    factura(b, 1, "F", 100);
    // 2: two delivery notes.
    for (int a : {10, 11}) {
        alta(b, "Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabSer", "A"}, {"CabPer", "C1"}, {"CabNum", num(a)},
                           {"CabFec", QDate(2024, 4, a)}, {"CabEst", "Z"}, {"CabFac", num(2)}});
        linea(b, "A", num(a), "MATERIAL", 1, a == 10 ? 30 : 20, 21);
        alta(b, "EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C1"}, {"EmiAlb", num(a)},
                           {"EmiFac", num(2)}, {"EmiFec", QDate(2024, 5, 2)}});
    }
    factura(b, 2, "A", 50);
}

int marcas() { return campo("SELECT COUNT(*) FROM Factu WHERE FacMar <> 0").toInt(); }

QStringList ficheros() {
    return QDir(CarpetaFacturaE()).entryList({"*.XML"}, QDir::Files, QDir::Name);
}

}  // namespace

class TestFFacturaE : public QObject {
    Q_OBJECT
    std::optional<ArranquePrueba> m_arranque;
    std::optional<ScriptedMsgBox> m_cajas;
    QPointer<shell::fMenu> m_menu;

    // The window as the menu opens it, with a search of series A over all dates done.
    FormDriver abreYBusca(bool marcarTodas) {
        m_menu->ejecutaEntrada("FACE");
        auto* f = forms::formularioAbierto("FFacturaE");
        if (!f) return FormDriver(nullptr, false);
        FormDriver d(f, false);
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        d.escribe("Fecha1", "010124");
        d.escribe("Fecha2", "311224");
        if (marcarTodas != d.marcado("Check1")) d.clic("Check1");
        d.clic("cmnOK");
        return d;
    }
    // Leaves the grid with Esc, gives the supervisor's password and runs.
    void genera(FormDriver& d) {
        d.enfoca("TDBGrid4");
        d.pulsa(Qt::Key_Down);  // the grid's first key only gives it the focus
        d.pulsa(Qt::Key_Escape);
        QVERIFY(d.visible("Peligro"));
        d.escribe("SupPass", m_arranque->claveSupervisor);
        d.pulsa(Qt::Key_Tab);
        QVERIFY(d.habilitado("FacturaE"));
        QDir().mkpath(APP_TEST_OUTPUT_DIR "/einvoice");
        d.captura(APP_TEST_OUTPUT_DIR "/einvoice/FFacturaE_generar.png");
        d.clic("FacturaE");
    }

private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        masters::registraFormularios();
        einvoice::registraFormularios();
    }
    void init() {
        m_arranque.emplace();
        QVERIFY2(m_arranque->instala(), qPrintable(m_arranque->error()));
        m_cajas.emplace();
        ArranquePrueba::firmaCon("VUDEDU", m_arranque->claveSupervisor);
        m_menu = m_arranque->arranca();
        QVERIFY(m_menu);
        m_menu->refrescaDisponibles();
        datos();
        m_cajas->clear();
    }
    void cleanup() {
        for (forms::FormBase* f : forms::formulariosAbiertos()) f->descargar();
        QCoreApplication::processEvents();
        if (m_menu) m_menu->descargar();
        QCoreApplication::processEvents();
        m_cajas.reset();
        m_arranque.reset();
    }

    // Nothing ticked: no file, the marks stay clear, the signing tab is shown; the password is
    // needed before the button runs anything.
    void sinMarcas() {
        FormDriver d = abreYBusca(false);
        QVERIFY(d.form());
        auto* grid = d.control<forms::Rejilla>("TDBGrid4");
        QCOMPARE(grid->numeroFilas(), 2);
        QCOMPARE(grid->valor(0, "NomCli").toString(), QString("AYUNTAMIENTO C1"));
        QVERIFY(!d.habilitado("FacturaE"));
        QDir().mkpath(APP_TEST_OUTPUT_DIR "/einvoice");
        QVERIFY(d.captura(APP_TEST_OUTPUT_DIR "/einvoice/FFacturaE.png"));
        genera(d);
        QCOMPARE(ficheros(), QStringList());
        QCOMPARE(marcas(), 0);
        QCOMPARE(d.control<QTabWidget>("SSTab1")->currentIndex(), 1);
        QVERIFY(m_cajas->contains("generados: 0"));
        QVERIFY(!d.habilitado("FacturaE"));  // asked again for the next run
        QVERIFY(d.captura(APP_TEST_OUTPUT_DIR "/einvoice/FFacturaE_firma.png"));
        // The process the menu registered ends with the window ("Salir").
        const QString sql = "SELECT COUNT(*) FROM LisErr WHERE LisTex = 'FACTURACION ELECTRONICA'";
        QCOMPARE(campo(sql).toInt(), 1);
        d.pulsaBoton("Toolbar1", 8);
        QCoreApplication::processEvents();
        QCOMPARE(campo(sql).toInt(), 0);
    }

    // All ticked: the marks are the rows shown; a direct invoice and one of delivery notes give
    // two valid files; the invoices' mail addresses are left alone; the marks are cleared.
    void dosFicheros() {
        FormDriver d = abreYBusca(true);
        auto* grid = d.control<forms::Rejilla>("TDBGrid4");
        QCOMPARE(marcas(), grid->numeroFilas());
        QCOMPARE(marcas(), 2);
        genera(d);
        QCOMPARE(ficheros(), (QStringList{"C1-A     1.XML", "C1-A     2.XML"}));
        for (const QString& f : ficheros()) {
            QFile x(CarpetaFacturaE() + "/" + f);
            QVERIFY(x.open(QIODevice::ReadOnly));
            const QByteArray b = x.readAll();
            QCOMPARE(os::ValidaEsquemaXml(b, os::kEsquemaFacturaE), QString());
            QFile::copy(x.fileName(), APP_TEST_OUTPUT_DIR "/einvoice/run-" + f);
        }
        QFile dos(CarpetaFacturaE() + "/C1-A     2.XML");
        QVERIFY(dos.open(QIODevice::ReadOnly));
        const QByteArray b = dos.readAll();
        QCOMPARE(b.count("<InvoiceLine>"), 2);
        QVERIFY(b.contains("<DeliveryNoteNumber>    10</DeliveryNoteNumber>"));
        QVERIFY(b.contains("<DeliveryNoteDate>2024-04-11</DeliveryNoteDate>"));
        QCOMPARE(marcas(), 0);
        QCOMPARE(campo("SELECT COUNT(*) FROM Factu WHERE FacEMail = 'correo@cliente.es'").toInt(), 2);
        QCOMPARE(campo("SELECT COUNT(*) FROM CabAux WHERE AuxUsu = ?", {db::sesion().UsuarioActual}).toInt(), 0);
    }

    // A note's lines in the file are those of its number as spelt: a line of another note whose
    // number differs only in case (the same by the key's comparison) is not among them.
    void lineasDeLaNotaComoSeEscribe() {
        db::Sesion& s = db::sesion();
        dao::Database& b = s.dbEmpresa;
        const QString nota = "    1a";
        b.execute("UPDATE Cabece SET CabNum = ? WHERE CabDef = 'A' AND CabNum = ?", {nota, num(11)});
        b.execute("UPDATE EmiFac SET EmiAlb = ? WHERE EmiAlb = ?", {nota, num(11)});
        b.execute("UPDATE Histo SET HisDoc2 = ? WHERE HisDef = 'A' AND HisDoc2 = ?", {nota, num(11)});
        linea(b, "A", "    1A", "OTRA NOTA", 1, 5, 21);
        b.execute("UPDATE Factu SET FacMar = CASE WHEN FacNum = ? THEN 1 ELSE 0 END", {num(2)});
        const ResumenFacturaE r = ExportaFacturasMarcadas(false);
        QVERIFY2(r.errores.isEmpty(), qPrintable(r.errores.join("; ")));
        QFile f(CarpetaFacturaE() + "/C1-A     2.XML");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray x = f.readAll();
        QCOMPARE(x.count("<InvoiceLine>"), 2);
        QVERIFY(x.contains("<DeliveryNoteNumber>    1a</DeliveryNoteNumber>"));
        QVERIFY(!x.contains("OTRA NOTA"));
    }

    // Each file holds its own invoice's lines only, whatever the invoice before it in the run
    // had: more lines, other texts, more documents.
    void lineasDeCadaFacturaSolas() {
        dao::Database& b = db::sesion().dbEmpresa;
        // Invoice 1 (done first): one document of three lines; invoice 2: two notes of one.
        linea(b, "F", num(1), "DESPLAZAMIENTO", 1, 0, 21);
        linea(b, "F", num(1), "DIETAS", 2, 0, 21);
        b.execute("UPDATE Factu SET FacMar = 1");
        const ResumenFacturaE r = ExportaFacturasMarcadas(false);
        QVERIFY2(r.errores.isEmpty(), qPrintable(r.errores.join("; ")));
        QCOMPARE(r.escritas, 2);
        const auto lee = [](const QString& nombre) {
            QFile f(CarpetaFacturaE() + "/" + nombre);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray uno = lee("C1-A     1.XML"), dos = lee("C1-A     2.XML");
        QCOMPARE(uno.count("<InvoiceLine>"), 3);
        QVERIFY(uno.contains("DIETAS"));
        QCOMPARE(dos.count("<InvoiceLine>"), 2);
        QCOMPARE(dos.count("MATERIAL"), 2);
        for (const char* ajeno : {"ASESORIA", "DESPLAZAMIENTO", "DIETAS"}) QVERIFY2(!dos.contains(ajeno), ajeno);
        QCOMPARE(os::ValidaEsquemaXml(dos, os::kEsquemaFacturaE), QString());
    }

    // With a print code typed, the marks are exactly the invoices listed (that code), not the
    // later codes too; the codes come from the customers at each search.
    void marcasConCodigoImpresion() {
        db::Sesion& s = db::sesion();
        s.dbEmpresa.execute("UPDATE Clientes SET CliCodImp = 'B' WHERE CliCod = 'C1'");
        alta(s.dbEmpresa, "Clientes", {{"CliCod", "C3"}, {"CliNom", "OTRO"}, {"CliPais", "N"}, {"CliCodImp", "C"}});
        factura(s.dbEmpresa, 5, "F", 10, "C3");
        m_menu->ejecutaEntrada("FACE");
        FormDriver d(forms::formularioAbierto("FFacturaE"), false);
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("Fecha1", "010124");
        d.escribe("Fecha2", "311224");
        d.escribe("CodImp1", "B");
        d.clic("Check1");
        d.clic("cmnOK");
        auto* grid = d.control<forms::Rejilla>("TDBGrid4");
        QCOMPARE(grid->numeroFilas(), 2);
        QCOMPARE(marcas(), 2);
        QCOMPARE(campo("SELECT FacMar FROM Factu WHERE FacCli = 'C3'").toInt(), 0);
        QCOMPARE(campo("SELECT FacImp FROM Factu WHERE FacCli = 'C3'").toString(), QString("C"));
    }

    // Ticking a row in the grid stores its mark at once; Enter on a row toggles it.
    void marcaEnRejilla() {
        FormDriver d = abreYBusca(false);
        auto* grid = d.control<forms::Rejilla>("TDBGrid4");
        QVERIFY(grid->escribeCelda(1, 39, true));
        QCOMPARE(marcas(), 1);
        QCOMPARE(campo("SELECT FacNum FROM Factu WHERE FacMar <> 0").toString(), grid->valor(1, "FacNum").toString());
        d.enfoca("TDBGrid4");
        d.pulsa(Qt::Key_Down);  // the grid's first key only gives it the focus
        grid->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(marcas(), 2);
        // an invoice deleted by another user is not marked
        const qint64 id = grid->valor(0, "IdFac").toLongLong();
        db::sesion().dbEmpresa.execute("DELETE FROM Factu WHERE IdFac = ?", {id});
        auto* ventana = static_cast<FFacturaE*>(d.form());
        m_cajas->clear();
        QVERIFY(!ventana->MovActual(id));
        QCOMPARE(m_cajas->lastPrompt(), QString(kMsgSuprimido));
    }

    // Sorting acts on the listed columns only; before a search it lists the whole register.
    void ordenar() {
        m_menu->ejecutaEntrada("FACE");
        FormDriver d(forms::formularioAbierto("FFacturaE"), false);
        auto* grid = d.control<forms::Rejilla>("TDBGrid4");
        QCOMPARE(grid->numeroFilas(), 0);
        // Before any search: the column chosen by its header, the whole register.
        auto* cabecera = grid->horizontalHeader();
        QTest::mouseClick(cabecera->viewport(), Qt::LeftButton, {},
                          QPoint(cabecera->sectionViewportPosition(6) + 5, cabecera->height() / 2));
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(grid->numeroFilas(), 2);
        QCOMPARE(grid->valor(0, "FacNum").toString(), num(2));
        // Columns 5 and 10 do not sort.
        for (int col : {5, 10}) {
            grid->setColumnaActual(col);
            d.pulsaBoton("Toolbar1", 2);
            QCOMPARE(grid->valor(0, "FacNum").toString(), num(2));
        }
        grid->setColumnaActual(6);
        d.pulsaBoton("Toolbar1", 2);
        QCOMPARE(grid->valor(0, "FacNum").toString(), num(1));
    }

    // Payment terms of two due dates (and one with an advance): one instalment per due date
    // (the advance first), adding up to the total; transfer to the company's bank. An invoice of
    // two delivery notes takes them from its last print row, the one with the totals.
    void vencimientos_data() {
        QTest::addColumn<int>("factura");
        QTest::addColumn<double>("anticipo");
        QTest::addColumn<int>("plazos");
        QTest::addColumn<qint64>("total");
        QTest::newRow("dos plazos") << 1 << 0.0 << 2 << qint64(12100);
        QTest::newRow("con anticipo") << 1 << 10.0 << 3 << qint64(12100);
        QTest::newRow("dos albaranes") << 2 << 0.0 << 2 << qint64(6050);
    }
    void vencimientos() {
        QFETCH(int, factura);
        QFETCH(double, anticipo);
        QFETCH(int, plazos);
        QFETCH(qint64, total);
        db::Sesion& s = db::sesion();
        alta(s.dbEmpresa, "Pagos", {{"PagCod", "30"}, {"PagNom", "30 Y 60"}, {"PagTip", "1"}, {"PagMes", "M"},
                                    {"PagVto", 2.0}, {"PagDes", 30.0}, {"PagInt", 30.0}, {"PagEnt", anticipo}, {"PagEmi", "S"}});
        alta(s.dbEmpresa, "Bancos", {{"BanCod", "B1"}, {"BanNom", "BANCO"}, {"BanIBAN", "ES7620770024003102575766"},
                                     {"BanDom", "ALCALA 20"}, {"BanPos", "28014"}, {"BanPob", "MADRID"},
                                     {"BanPro", "MADRID"}});
        s.dbEmpresasFacE.execute("UPDATE FacturaE SET EmpBan = 'B1'");
        s.dbEmpresa.execute("UPDATE Clientes SET CliPagFacE = '04' WHERE CliCod = 'C1'");
        s.dbEmpresa.execute("UPDATE Cabece SET CabPag = '30'");
        s.dbEmpresa.execute("UPDATE EmiFac SET EmiPag = '30'");
        if (anticipo != 0) s.dbEmpresa.execute("UPDATE Cabece SET CabEnt = 12.10 WHERE CabDef = 'F'");
        s.dbEmpresa.execute("UPDATE Factu SET FacPag = '30', FacMar = CASE WHEN FacNum = ? THEN 1 ELSE 0 END",
                            {num(factura)});
        const ResumenFacturaE r = ExportaFacturasMarcadas(false);
        QVERIFY2(r.errores.isEmpty(), qPrintable(r.errores.join("; ")));
        QFile f(CarpetaFacturaE() + "/C1-A     " + QString::number(factura) + ".XML");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString x = QString::fromLatin1(f.readAll());
        QCOMPARE(x.count("<Installment>"), plazos);
        QVERIFY(x.contains("<AccountToBeCredited>"));
        const QRegularExpression re("<InstallmentAmount>([^<]*)</InstallmentAmount>");
        qint64 centimos = 0;
        for (auto it = re.globalMatch(x); it.hasNext();) centimos += qRound64(it.next().captured(1).toDouble() * 100);
        QCOMPARE(centimos, total);
    }

    // Refusals: each with its message and no file; the others are written.
    void rechazos() {
        db::Sesion& s = db::sesion();
        // 3: customer without origin; 4: a delivery-note invoice without its links;
        factura(s.dbEmpresa, 3, "F", 10, "C2");
        alta(s.dbEmpresa, "Cabece", {{"CabTip", "C"}, {"CabDef", "F"}, {"CabSer", "A"}, {"CabPer", "C2"},
                                     {"CabNum", num(3)}, {"CabFec", QDate(2024, 5, 2)}, {"CabEst", "Z"}});
        alta(s.dbEmpresa, "Histo", {{"HisTip", "C"}, {"HisDef", "F"}, {"HisSer", "A"}, {"HisPer", "C2"},
                                    {"HisDoc2", num(3)}, {"HisFec", QDate(2024, 5, 2)}, {"HisTLin", "1"}, {"HisEst", "Z"},
                                    {"HisCan", 1.0}, {"HisPre", 10.0}, {"HisImp", 10.0}, {"HisIva", 21.0}});
        factura(s.dbEmpresa, 4, "A", 10);
        s.dbEmpresa.execute("UPDATE Factu SET FacMar = 1");
        ResumenFacturaE r = ExportaFacturasMarcadas(false);
        QCOMPARE(r.escritas, 2);
        QCOMPARE(r.errores.size(), 2);
        QVERIFY2(r.errores[0].contains("origen") && r.errores[0].endsWith("A/     3/Cliente: C2"),
                 qPrintable(r.errores[0]));
        QCOMPARE(r.errores[1], QString(kMsgAlbaranSuprimido) + "A/     4/Cliente: C1");
        QVERIFY(!QFile::exists(CarpetaFacturaE() + "/C2-A     3.XML"));
        QVERIFY(m_cajas->beeps() >= 2);
        // by tax identifier, a customer deleted after invoicing
        for (const QString& f : ficheros()) QFile::remove(CarpetaFacturaE() + "/" + f);
        s.dbEmpresa.execute("DELETE FROM Clientes WHERE CliCod = 'C2'");
        s.dbEmpresa.execute("UPDATE Factu SET FacMar = CASE WHEN FacNum = ? THEN 1 ELSE 0 END", {num(3)});
        m_cajas->clear();
        r = ExportaFacturasMarcadas(true);
        QCOMPARE(r.errores, QStringList{QString(kMsgClienteSuprimido) + "A/     3/Cliente: C2"});
        QCOMPARE(ficheros(), QStringList());
        // by tax identifier: the file is named by it, cleaned
        s.dbEmpresa.execute("UPDATE Clientes SET CliDni = 'Q-2826.000/H' WHERE CliCod = 'C1'");
        s.dbEmpresa.execute("UPDATE Factu SET FacMar = CASE WHEN FacNum = ? THEN 1 ELSE 0 END", {num(1)});
        r = ExportaFacturasMarcadas(true);
        QCOMPARE(ficheros(), QStringList{"Q2826000H-A     1.XML"});
        // no seller row: nothing at all
        s.dbEmpresasFacE.execute("DELETE FROM FacturaE");
        m_cajas->clear();
        r = ExportaFacturasMarcadas(false);
        QVERIFY(r.sinVendedor);
        QCOMPARE(m_cajas->lastPrompt(), QString(kMsgSinVendedor));
    }

    // The signing program from the setting (default "autofirma" on PATH) is started and waited
    // for; a missing one is reported; addresses open only when they are web addresses.
    void autoFirmaYDirecciones() {
        QTemporaryDir bin;
        const QString marca = bin.filePath("firmado");
        QFile s(bin.filePath("autofirma"));
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write(QString("#!/bin/sh\nsleep 1\ntouch '%1'\n").arg(marca).toUtf8());
        s.close();
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
        m_menu->ejecutaEntrada("FACE");
        FormDriver d(forms::formularioAbierto("FFacturaE"), false);
        static_cast<FFacturaE*>(d.form())->AutoFirma();
        QVERIFY(QFile::exists(marca));  // it had ended when the call came back
        QVERIFY(d.form()->isEnabled());
        qputenv("PATH", "/nonexistent");
        m_cajas->clear();
        static_cast<FFacturaE*>(d.form())->AutoFirma();
        QCOMPARE(m_cajas->lastPrompt(), QString(kMsgSinAutoFirma));
        qputenv("PATH", path);

        QList<QUrl> abiertas;
        os::setAbreUrlHook([&](const QUrl& u) {
            abiertas << u;
            return true;
        });
        os::Ini ini(os::rutaIniVorn());
        ini.setValue(kSeccionIni, kClavePortal, "file:///bin/sh");
        ini.setValue(kSeccionIni, kClaveValidacion, "https://validacion.example/");
        QVERIFY(ini.save());
        d.clic("FACE");
        d.clic("ValidarXML");
        os::setAbreUrlHook({});
        QCOMPARE(abiertas, QList<QUrl>{QUrl("https://validacion.example/")});
    }

    // The view button: nothing for an empty name, messages for a missing or non-XML file.
    void verFichero() {
        m_menu->ejecutaEntrada("FACE");
        FormDriver d(forms::formularioAbierto("FFacturaE"), false);
        QList<QUrl> abiertas;
        os::setAbreUrlHook([&](const QUrl& u) {
            abiertas << u;
            return true;
        });
        const QString dir = CarpetaFacturaE();
        for (const char* n : {"a.xml", "b.XSIG", "c.txt"}) {
            QFile f(dir + "/" + n);
            f.open(QIODevice::WriteOnly);
        }
        const struct {
            QString nombre, mensaje;
            bool abre;
        } casos[] = {{dir + "/nada.XML", kMsgNoExiste, false},
                     {dir + "/c.txt", kMsgNoXml, false},
                     {dir + "/b.XSIG", "", true}};
        for (const auto& c : casos) {
            m_cajas->clear();
            abiertas.clear();
            d.form()->setTexto("NomFile", c.nombre);
            d.clic("AltovaXML");
            QCOMPARE(m_cajas->count() ? m_cajas->lastPrompt() : QString(), c.mensaje);
            QCOMPARE(!abiertas.isEmpty(), c.abre);
        }
        os::setAbreUrlHook({});
    }

    // Two workstations: the windows that keep their selection in the shared marks refuse each
    // other; other windows are not held up by them.
    void registroCompartido() {
        const dao::Database& base = db::sesion().dbEmpresa;
        shell::DatosEmpresaRegistro e{db::sesion().EmpresaActual};
        shell::PeticionRegistro uno;
        uno.usuario = "PUESTO1";
        uno.programa = "PFACTURAE";
        uno.proceso = "FACTURACION ELECTRONICA";
        QVERIFY(shell::controlaProceso(base, uno, e).admitido);
        for (const char* otro : {"PFACTURAE", "PEXPFAC2", "PGESDOCUM"}) {
            shell::PeticionRegistro dos = uno;
            dos.usuario = "PUESTO2";
            dos.programa = otro;
            QVERIFY2(!shell::controlaProceso(base, dos, e).admitido, otro);
        }
        shell::PeticionRegistro cli = uno;
        cli.usuario = "PUESTO2";
        cli.programa = "PCLIEN";
        cli.proceso = "GESTIONES DE FICHEROS";
        QVERIFY(shell::controlaProceso(base, cli, e).admitido);
    }
};

QTEST_MAIN(TestFFacturaE)
#include "test_ffacturae.moc"
