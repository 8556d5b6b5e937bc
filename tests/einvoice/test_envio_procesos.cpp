// Invoice PDFs and mail from real processes on one data folder: two workstations mailing
// different invoices through the server at the same moment each attach their own invoice; a
// document-management run killed at any point leaves every recorded document complete and an
// invoice marked as sent only when the server holds its message.
#include "db/Apertura.h"
#include "db/Compartidas.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "einvoice/CorreoFacturas.h"
#include "einvoice/FGesDocum.h"
#include "einvoice/PdfFactura.h"
#include "engine/FacturaPDF.h"
#include "platform/forms/Controles.h"
#include "platform/mail/ClaveCorreo.h"
#include "reports/CorreoDocumento.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/SmtpSink.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QtTest>

#include <csignal>

using namespace einvoice;

namespace {

// Right-aligns the number in six characters, so 1 becomes five spaces and "1", and 12 becomes four
// spaces and "12". Invoice rows are stored with this padding, so any lookup or range by number
// must build its text here too, or it will not match.
QString num(int n) {
    return QString::number(n).rightJustified(6, u' ');
}

// Gives the first column of the first row, or an invalid QVariant when the query finds nothing. A
// caller that converts that to a number gets 0, not an error.
QVariant campo(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.eof() ? QVariant() : r.value(0);
}

// `n` direct invoices of one line each, customer Cn with address cn@cliente.es and amount n * 10.
void facturas(EmpresaPrueba& emp, int n) {
    emp.serie("A", "SERIE A", {{"SerIva", "1"}});
    for (int i = 1; i <= n; ++i) {
        const QString cli = QString("C%1").arg(i);
        emp.cliente(
            cli, QString("CLIENTE NUMERO %1").arg(i),
            {{"CliEMail", QString("c%1@cliente.es").arg(i)}, {"CliIva", "G"}, {"CliPais", "N"}});
        emp.fila("Cabece", {{"CabTip", "C"},
                            {"CabDef", "F"},
                            {"CabSer", "A"},
                            {"CabPer", cli},
                            {"CabNum", num(i)},
                            {"CabFec", QDate(2024, 5, 2)},
                            {"CabEst", "Z"},
                            {"CabFac", num(i)}});
        // The line repeats the type, series, customer and padded number of its header above;
        // change them together.
        emp.fila("Histo", {{"HisTip", "C"},
                           {"HisDef", "F"},
                           {"HisSer", "A"},
                           {"HisPer", cli},
                           {"HisDoc2", num(i)},
                           {"HisFec", QDate(2024, 5, 2)},
                           {"HisTLin", "1"},
                           {"HisEst", "Z"},
                           {"HisDes", "SERVICIO"},
                           {"HisCan", 1.0},
                           {"HisPre", i * 10.0},
                           {"HisImp", i * 10.0},
                           {"HisIva", 21.0}});
        // Amounts follow from the invoice number at 21% tax: invoice 2 has base 20.00, tax 4.20
        // and net 24.20.
        const double base = i * 10.0;
        emp.fila("Factu", {{"FacTip", "C"},
                           {"FacSer", "A"},
                           {"FacNum", num(i)},
                           {"FacFec", QDate(2024, 5, 2)},
                           {"FacCli", cli},
                           {"FacPro", "F"},
                           {"FacEst", "Z"},
                           {"FacCob", "I"},
                           {"FacBru", base},
                           {"FacBas1", base},
                           {"FacIva1", 21.0},
                           {"FacCuoI1", base * 0.21},
                           {"FacNet", base * 1.21},
                           {"FacNetP", base * 1.21},
                           {"FacEMail", QString("c%1@cliente.es").arg(i)}});
    }
}

// This is only an UPDATE, so the user's row must already exist; with no match it changes nothing.
// Port 25 is just the stored setting: the child process replaces it with the sink's real port
// before mailing. User "ventas" and password "secreta" must stay equal to those in servidor().
void ajustesCorreo(const QString& usuario, const QString& cuenta) {
    db::sesion().dbAcceso.execute(
        "UPDATE Usuario SET UseCtaMail = ?, UseServerMail = '127.0.0.1', UsePort = '25', "
        "UseUseMail = 'ventas', UseClaMail = '' WHERE UseCod = ?",
        {cuenta, usuario});
    mail::guardaClaveCorreo(usuario, "secreta");
}

std::unique_ptr<SmtpSink> servidor() {
    SmtpSink::Opciones o;
    o.usuario = "ventas";
    o.clave = "secreta";
    return std::make_unique<SmtpSink>(o);
}

// Prepares a second copy of this same test program but does not start it. ENVIO_HIJO makes main()
// take the workstation path instead of running the tests, and the other variables carry what
// hijoEnvio() needs. The sink must already exist, because its port and CA file are read here.
// `padre` owns the process.
QProcess* hijo(QObject* padre, const QString& modo, const QString& usuario,
               const EmpresaPrueba& emp, const SmtpSink& s) {
    auto* p = new QProcess(padre);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ENVIO_HIJO", modo);
    env.insert("ENVIO_USUARIO", usuario);
    env.insert("ENVIO_DATOS", emp.carpetaDatos());
    env.insert("ENVIO_PUERTO", QString::number(s.puerto()));
    env.insert("ENVIO_CA", s.ficheroCA());
    p->setProcessEnvironment(env);
    // Lets the child's qWarning text about a failed send show up in the output of the test run.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    return p;
}

// The text extractor takes a file name, so the attachment goes through a temporary file that is
// deleted on return. The flush is needed because the file is read by name while still open here.
// If it cannot be created the result is empty, and the caller's search for the customer name then
// fails.
QString textoPdf(const QByteArray& datos) {
    QTemporaryFile f(QDir::tempPath() + "/adjunto-XXXXXX.pdf");
    if (!f.open()) return QString();
    f.write(datos);
    f.flush();
    return pdftools::text(f.fileName());
}

} // namespace

class TestEnvioProcesos : public QObject {
    Q_OBJECT

private slots:
    // Two workstations (two users) mail invoice 1 and invoice 2 five times each, at once.
    void dosPuestosALaVez() {
        EmpresaPrueba emp;
        facturas(emp, 2);
        // ANA has to be inserted before ajustesCorreo, which only updates existing users.
        db::sesion().dbAcceso.execute("INSERT INTO Usuario (UseCod, UseNom) VALUES ('ANA', 'ANA')");
        ajustesCorreo("VUDEDU", "ventas@empresa.es");
        ajustesCorreo("ANA", "ana@empresa.es");
        auto sink = servidor();
        QList<QProcess*> hijos{hijo(this, "1", "VUDEDU", emp, *sink),
                               hijo(this, "2", "ANA", emp, *sink)};
        // Both processes are started before either is waited for; starting and waiting in one loop
        // would run them one after the other and nothing would overlap.
        for (QProcess* p : hijos)
            p->start(QCoreApplication::applicationFilePath(), {});
        for (QProcess* p : hijos) {
            QVERIFY(p->waitForFinished(180000));
            QCOMPARE(p->exitCode(), 0);
        }
        // Two processes with five messages each.
        QVERIFY(sink->esperaMensajes(10));
        for (const SmtpSink::Recibido& r : sink->recibidos()) {
            const auto m = SmtpSink::leeMensaje(r.datos);
            QCOMPARE(m.adjuntos.size(), 1);
            QCOMPARE(m.adjuntos[0].nombre, QString("FACTURA.PDF"));
            const QString txt = textoPdf(m.adjuntos[0].datos);
            const bool uno = r.para == QStringList{"c1@cliente.es"};
            QCOMPARE(r.de, uno ? QString("ventas@empresa.es") : QString("ana@empresa.es"));
            QVERIFY2(txt.contains(uno ? "CLIENTE NUMERO 1" : "CLIENTE NUMERO 2"), qPrintable(txt));
            QVERIFY2(!txt.contains(uno ? "CLIENTE NUMERO 2" : "CLIENTE NUMERO 1"), qPrintable(txt));
        }
    }

    // A document-management run (export, then send) killed at a random moment, three times:
    // every FacDocum names a complete PDF, and every invoice marked as sent has its message on
    // the server.
    void corteEnCualquierMomento() {
        EmpresaPrueba emp;
        facturas(emp, 12);
        ajustesCorreo("VUDEDU", "ventas@empresa.es");
        // One sink serves all three rounds. The data folder is kept too, so an invoice marked as
        // sent in round one is checked again in round three and its message must still be in the
        // list.
        auto sink = servidor();
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            QProcess* p = hijo(this, "gestion", "VUDEDU", emp, *sink);
            p->start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(p->waitForStarted());
            // Waits between 300 and 2799 ms, so the cut falls at a different point of the run each
            // time.
            QTest::qWait(300 + int(QRandomGenerator::global()->bounded(2500)));
            const qint64 pid = p->processId();
            // The child may already have finished by itself. The pid check matters because kill()
            // with pid 0 would signal the test's own process group. SIGKILL cannot be caught, so
            // the child gets no chance to close its databases or finish a file.
            if (p->state() != QProcess::NotRunning && pid > 0) ::kill(pid_t(pid), SIGKILL);
            p->waitForFinished(10000);
            dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
                "SELECT FacDocum, FacEnv, FacEMail FROM Factu WHERE FacTip = 'C'", {},
                dao::RecordsetType::Snapshot);
            QStringList destinos;
            for (const auto& m : sink->recibidos())
                destinos << m.para;
            for (; !r.eof(); r.moveNext()) {
                const QString docum = r.value(0).toString();
                // An empty FacDocum means no document was recorded for the invoice, which is a
                // valid state after a cut.
                if (!docum.isEmpty()) {
                    const QString ruta = engine::CarpetaDocumentos() + "/" + docum;
                    QFile f(ruta);
                    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(ruta));
                    const QByteArray b = f.readAll();
                    QVERIFY(b.startsWith("%PDF"));
                    // Header and end marker together show that the file was not cut short;
                    // trimming allows for a line break after the marker.
                    QVERIFY2(b.trimmed().endsWith("%%EOF"), qPrintable(ruta));
                }
                // The check goes one way only: a message on the server without the mark is
                // accepted, since the cut can fall between delivery and marking. Each invoice has
                // its own address, so the address identifies it.
                if (r.value(1).toBool())
                    QVERIFY2(destinos.contains(r.value(2).toString()), qPrintable(docum));
            }
        }
    }
};

// One workstation: opens the company of the given data folder as the given user. "1" or "2"
// mails that invoice five times through the server; "gestion" lists every invoice in the
// document-management window, exports them and mails them.
static int hijoEnvio() {
    auto& s = db::sesion();
    db::reiniciaSesion();
    s.CarpetaDatos = qEnvironmentVariable("ENVIO_DATOS");
    s.ClaveBaseEmpresa = EmpresaPrueba::kClaveBase;
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = qEnvironmentVariable("ENVIO_USUARIO");
    s.EmpresaActual = "PRUEBA";
    db::AbreBasesCompartidas();
    QString empresa = "PRUEBA";
    db::CambiaDeEmpresa(empresa);
    shell::instalaComportamientoFormularios();
    const quint16 puerto = quint16(qEnvironmentVariableIntValue("ENVIO_PUERTO"));
    const QString ca = qEnvironmentVariable("ENVIO_CA");
    // Port and CA path are captured by value, so the stored function does not depend on these
    // local variables.
    reports::setAjusteServidorCorreo([puerto, ca](mail::Servidor& sv) {
        sv.puerto = puerto;
        sv.ficheroCA = ca;
    });
    ScriptedMsgBox cajas;
    const QString modo = qEnvironmentVariable("ENVIO_HIJO");
    bool ok = true;
    if (modo == QLatin1String("gestion")) {
        s.GestionDocumental = true;
        auto* f = new FGesDocum;
        f->mostrar();
        QApplication::processEvents();
        f->setTexto("SeriePan", "A");
        // Numbers 1 to 99 and the whole of 2024 take in all the test invoices, which run up to 12
        // and are dated 2 May 2024.
        f->setTexto("Docum1", num(1));
        f->setTexto("Docum2", num(99));
        f->control<forms::DateBox>("Fecha1")->setFecha(QDate(2024, 1, 1));
        f->control<forms::DateBox>("Fecha2")->setFecha(QDate(2024, 12, 31));
        f->control<QRadioButton>("Option2")->setChecked(true);
        f->GenerarDatos();
        // Mailing is tried only if at least one document was exported, and at least one must then
        // be sent for exit code 0.
        ok = f->Exporta().hechas > 0 && f->Envia(false).hechas > 0;
        f->descargar();
    } else {
        const qint64 id =
            campo("SELECT IdFac FROM Factu WHERE FacNum = ?", {num(modo.toInt())}).toLongLong();
        // The PDF is prepared again on every pass, which gives the two workstations repeated
        // chances to collide. The first failure ends the loop and leads to exit code 1.
        for (int i = 0; i < 5 && ok; ++i) {
            const PdfPreparado p =
                PreparaPdfFactura(id, NombrePdf::EnvioPorCodigo, "Normal.Fac", true);
            MensajeCorreo m;
            m.destinatario = p.destinatario;
            m.adjunto = p.ruta;
            QString error;
            // Nothing is sent unless the PDF was prepared. In that case `error` stays empty and
            // p.mensaje is what the warning has to show.
            ok = p.estado == PdfPreparado::Hecho &&
                 EnviaCorreoServidor(m, kServidorFacturas, &error);
            if (!ok) qWarning().noquote() << "envío fallido:" << p.mensaje << error;
        }
    }
    db::CierraBasesCompartidas();
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // This must come before the tests run: otherwise each child would run the whole suite and
    // start children of its own. QApplication is created first because both paths use it.
    if (qEnvironmentVariableIsSet("ENVIO_HIJO")) return hijoEnvio();
    TestEnvioProcesos t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_envio_procesos.moc"
