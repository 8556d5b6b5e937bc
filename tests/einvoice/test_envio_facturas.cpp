// Invoice PDFs of the register, the invoice-mailing and document-management windows and the
// mailings, from the menu, against a real SMTP server (login over STARTTLS): what reaches the
// server, what the register records (only what the server took), the refusals and the summary.
#include "db/Filas.h"
#include "db/Sesion.h"
#include "einvoice/CorreoFacturas.h"
#include "einvoice/FExpFac2.h"
#include "einvoice/FFacturaE.h"
#include "einvoice/FGesDocum.h"
#include "einvoice/FOutLook.h"
#include "einvoice/PdfFactura.h"
#include "engine/FacturaPDF.h"
#include "masters/FClien.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/mail/ClaveCorreo.h"
#include "platform/mail/ClienteCorreo.h"
#include "platform/os/Clock.h"
#include "platform/vb/Format.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>
#include <optional>

using namespace einvoice;

namespace {

QString num(int n) {
    return QString::number(n).rightJustified(6, u' ');
}

void alta(dao::Database& base, const QString& tabla, const QVariantMap& v) {
    db::AnadeFila(base, tabla, v);
}

QVariant campo(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.eof() ? QVariant() : r.value(0);
}

void cliente(const QString& codigo, const QString& email, const QString& dni = "B12345678") {
    alta(db::sesion().dbEmpresa, "Clientes",
         {{"CliCod", codigo},
          {"CliNom", "CLIENTE " + codigo},
          {"CliDni", dni},
          {"CliPais", "N"},
          {"CliIva", "G"},
          {"CliFac", "S"},
          {"CliEMail", email}});
}

void linea(const QString& def, const QString& cli, const QString& doc, double can, double pre) {
    alta(db::sesion().dbEmpresa, "Histo",
         {{"HisTip", "C"},
          {"HisDef", def},
          {"HisSer", "A"},
          {"HisPer", cli},
          {"HisDoc2", doc},
          {"HisFec", QDate(2024, 5, 2)},
          {"HisTLin", "1"},
          {"HisEst", "Z"},
          {"HisDes", "MATERIAL"},
          {"HisCan", can},
          {"HisPre", pre},
          {"HisImp", can * pre},
          {"HisIva", 21.0},
          {"HisRef", "ART1"}});
}

void registro(int n, const QString& pro, double base, const QString& cli) {
    alta(db::sesion().dbEmpresa, "Factu",
         {{"FacTip", "C"},
          {"FacSer", "A"},
          {"FacNum", num(n)},
          {"FacFec", QDate(2024, 5, 2)},
          {"FacCli", cli},
          {"FacPro", pro},
          {"FacEst", "Z"},
          {"FacCob", "I"},
          {"FacBru", base},
          {"FacBas1", base},
          {"FacIva1", 21.0},
          {"FacCuoI1", base * 0.21},
          {"FacNet", base * 1.21},
          {"FacNetP", base * 1.21},
          {"FacMar", false},
          {"FacEnv", false}});
}

// A direct invoice of `base` (one line).
void directa(int n, const QString& cli, double base) {
    alta(db::sesion().dbEmpresa, "Cabece",
         {{"CabTip", "C"},
          {"CabDef", "F"},
          {"CabSer", "A"},
          {"CabPer", cli},
          {"CabNum", num(n)},
          {"CabFec", QDate(2024, 5, 2)},
          {"CabEst", "Z"},
          {"CabFac", num(n)}});
    linea("F", cli, num(n), 1, base);
    registro(n, "F", base, cli);
}

// An invoice of two delivery notes (30 and 20).
void deAlbaranes(int n, const QString& cli) {
    for (int a : {10 * n, 10 * n + 1}) {
        alta(db::sesion().dbEmpresa, "Cabece",
             {{"CabTip", "C"},
              {"CabDef", "A"},
              {"CabSer", "A"},
              {"CabPer", cli},
              {"CabNum", num(a)},
              {"CabFec", QDate(2024, 4, 10)},
              {"CabEst", "Z"},
              {"CabFac", num(n)}});
        linea("A", cli, num(a), 1, a == 10 * n ? 30 : 20);
        alta(db::sesion().dbEmpresa, "EmiFac",
             {{"EmiTip", "C"},
              {"EmiDef", "A"},
              {"EmiSer", "A"},
              {"EmiCli", cli},
              {"EmiAlb", num(a)},
              {"EmiFac", num(n)},
              {"EmiFec", QDate(2024, 5, 2)}});
    }
    registro(n, "A", 50, cli);
}

// Customers C1 and A-1 with addresses, invoices 1 (direct, C1), 2 (two notes, C1), 3 (direct, A-1).
void datos() {
    alta(db::sesion().dbEmpresa, "Series",
         {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerIva", "1"}});
    alta(db::sesion().dbEmpresa, "Series",
         {{"SerCod", "B"}, {"SerNom", "SERIE B"}, {"SerIva", "1"}});
    cliente("C1", "uno@cliente.es");
    cliente("A-1", "dos@cliente.es");
    directa(1, "C1", 100);
    deAlbaranes(2, "C1");
    directa(3, "A-1", 40);
}

qint64 idFactura(int n) {
    return campo("SELECT IdFac FROM Factu WHERE FacNum = ?", {num(n)}).toLongLong();
}

QVariantMap fila(int n) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
        "SELECT FacDocum, FacEnv, FacEnvFec, FacMar, FacEMail FROM Factu WHERE FacNum = ?",
        {num(n)}, dao::RecordsetType::Snapshot);
    QVariantMap m;
    if (!r.eof())
        for (const char* c : {"FacDocum", "FacEnv", "FacEnvFec", "FacMar", "FacEMail"})
            m[c] = r.value(c);
    return m;
}

QByteArray leeFichero(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString textoPdf(const QByteArray& datos) {
    QTemporaryFile f(QDir::tempPath() + "/adjunto-XXXXXX.pdf");
    if (!f.open()) return QString();
    f.write(datos);
    f.flush();
    return pdftools::text(f.fileName());
}

void captura(FormDriver& d, const QString& nombre) {
    QDir().mkpath(APP_TEST_OUTPUT_DIR "/einvoice");
    QVERIFY(d.captura(QStringLiteral(APP_TEST_OUTPUT_DIR "/einvoice/") + nombre));
}

// The user's mail settings and password, and a server of this test behind them.
struct Servidor {
    std::unique_ptr<SmtpSink> sink;
    explicit Servidor(SmtpSink::Opciones o = {}, const QString& clave = "secreta") {
        if (o.usuario.isEmpty()) {
            o.usuario = "ventas";
            o.clave = "secreta";
        }
        sink = std::make_unique<SmtpSink>(o);
        db::Sesion& s = db::sesion();
        s.dbAcceso.execute(
            "UPDATE Usuario SET UseCtaMail = ?, UseServerMail = ?, UsePort = ?, UseUseMail = ?, "
            "UseClaMail = '' WHERE UseCod = ?",
            {"ventas@empresa.es", "127.0.0.1", "25", "ventas", s.UsuarioActual});
        mail::guardaClaveCorreo(s.UsuarioActual, clave);
        const quint16 puerto = sink->puerto();
        const QString ca = sink->ficheroCA();
        reports::setAjusteServidorCorreo([puerto, ca](mail::Servidor& srv) {
            srv.puerto = puerto;
            srv.ficheroCA = ca;
            srv.segundosLimite = 10;
        });
    }
    ~Servidor() { reports::setAjusteServidorCorreo({}); }
};

} // namespace

class TestEnvioFacturas : public QObject {
    Q_OBJECT
    std::optional<ArranquePrueba> m_arranque;
    std::optional<ScriptedMsgBox> m_cajas;
    QPointer<shell::fMenu> m_menu;

    // A window of this piece from its menu entry, with the list of series A over 2024 built.
    FormDriver lista(const char* entrada, const char* ventana,
                     const std::function<void(FormDriver&)>& antes = {}) {
        m_menu->ejecutaEntrada(entrada);
        auto* f = forms::formularioAbierto(ventana);
        if (!f) return FormDriver(nullptr, false);
        FormDriver d(f, false);
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        d.escribe("Fecha1", "010124");
        d.escribe("Fecha2", "311224");
        if (antes) antes(d);
        d.clic("cmnOK");
        return d;
    }
    // Esc in the grid, the supervisor's password: the send panel shows.
    void confirma(FormDriver& d) {
        d.enfoca("TDBGrid4");
        d.pulsa(Qt::Key_Down); // the grid's first key only gives it the focus
        d.pulsa(Qt::Key_Escape);
        QVERIFY(d.visible("Peligro"));
        d.escribe("SupPass", m_arranque->claveSupervisor);
        d.pulsa(Qt::Key_Tab);
        QVERIFY(d.visible("Frame2"));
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
        reports::setDeteccionProgramaCorreo([] { return true; });
    }
    void cleanup() {
        for (forms::FormBase* f : forms::formulariosAbiertos())
            f->descargar();
        QCoreApplication::processEvents();
        if (m_menu) m_menu->descargar();
        QCoreApplication::processEvents();
        reports::setDeteccionProgramaCorreo({});
        mail::setClienteCorreoHook({});
        m_cajas.reset();
        m_arranque.reset();
    }

    // The customer part of the file name by window and option.
    void nombres_data() {
        QTest::addColumn<int>("regla");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("dni");
        QTest::addColumn<QString>("parte");
        const int codigo = int(NombrePdf::EnvioPorCodigo), cif = int(NombrePdf::EnvioPorCif),
                  gestion = int(NombrePdf::Gestion);
        QTest::newRow("barra envío") << codigo << "C/1"
                                     << ""
                                     << "C1";
        QTest::newRow("barra gestión") << gestion << "C/1"
                                       << ""
                                       << "C1";
        QTest::newRow("guion envío") << codigo << "A-1"
                                     << ""
                                     << "A-1";
        QTest::newRow("guion gestión") << gestion << "A-1"
                                       << ""
                                       << "A1";
        QTest::newRow("cif") << cif << "C1"
                             << "B-12.345/678"
                             << "B12345678";
        QTest::newRow("comodines") << codigo << "X*?<>|:1"
                                   << ""
                                   << "X1";
    }
    void nombres() {
        QFETCH(int, regla);
        QFETCH(QString, codigo);
        QFETCH(QString, dni);
        QFETCH(QString, parte);
        QCOMPARE(ParteClientePdf(NombrePdf(regla), codigo, dni), parte);
        QCOMPARE(DocumentoPdf(parte, "A", num(1)), "FAC-" + parte + "-A     1.PDF");
    }

    // The net check at two decimals, the window's message, and a refused invoice's earlier PDF
    // left byte for byte; a note whose header is gone is refused by the amount check. Alone and
    // as one run of the windows (statements kept from one invoice to the next), where every
    // change made between two invoices must be seen by the next.
    void importeYRechazos_data() {
        QTest::addColumn<bool>("enSerie");
        QTest::newRow("sola") << false;
        QTest::newRow("serie") << true;
    }
    void importeYRechazos() {
        QFETCH(bool, enSerie);
        std::optional<SeriePdf> serie;
        if (enSerie) serie.emplace();
        const auto PreparaPdf = [&](qint64 id, NombrePdf regla, const QString& modelo, bool pide) {
            return PreparaPdfFactura(id, regla, modelo, pide, serie ? &*serie : nullptr);
        };
        db::Sesion& s = db::sesion();
        s.UsuarioActual = s.UsuarioActual.trimmed();
        PdfPreparado p =
            PreparaPdf(idFactura(1), NombrePdf::EnvioPorCodigo, "Normal.Fac", false);
        QCOMPARE(int(p.estado), int(PdfPreparado::Hecho));
        QCOMPARE(p.documento, QString("FAC-C1-A     1.PDF"));
        const QByteArray antes = leeFichero(p.ruta);
        QVERIFY(antes.startsWith("%PDF"));
        const double neto = campo("SELECT AuxNet FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux DESC",
                                  {s.UsuarioActual})
                                .toDouble();
        QCOMPARE(neto, 121.0);
        s.dbEmpresa.execute("UPDATE Factu SET FacNet = ? WHERE FacNum = ?", {neto + 0.004, num(1)});
        QCOMPARE(int(PreparaPdf(idFactura(1), NombrePdf::EnvioPorCodigo, "Normal.Fac", false)
                         .estado),
                 int(PdfPreparado::Hecho));
        QFile::remove(p.ruta);
        QVERIFY(QFile::copy(APP_SOURCE_DIR "/data/Modelos/Normal.Fac",
                            p.ruta)); // a known "earlier" file
        const QByteArray previo = leeFichero(p.ruta);
        s.dbEmpresa.execute("UPDATE Factu SET FacNet = ? WHERE FacNum = ?", {neto + 0.01, num(1)});
        p = PreparaPdf(idFactura(1), NombrePdf::EnvioPorCodigo, "Normal.Fac", false);
        QCOMPARE(int(p.estado), int(PdfPreparado::Rechazada));
        QCOMPARE(
            p.mensaje,
            QString("Cliente: C1 Factura:      1/     1 NO COINCIDE. No se enviará por E-Mail "));
        QCOMPARE(leeFichero(p.ruta), previo);
        p = PreparaPdf(idFactura(1), NombrePdf::Gestion, "Normal.Fac", false);
        QVERIFY(p.mensaje.endsWith(" NO COINCIDE. No se grabará. "));

        // Invoice of notes: whole, then with one header deleted.
        QCOMPARE(
            int(PreparaPdf(idFactura(2), NombrePdf::Gestion, "Normal.Fac", false).estado),
            int(PdfPreparado::Hecho));
        s.dbEmpresa.execute("DELETE FROM Cabece WHERE CabDef = 'A' AND CabNum = ?", {num(21)});
        p = PreparaPdf(idFactura(2), NombrePdf::Gestion, "Normal.Fac", false);
        QCOMPARE(int(p.estado), int(PdfPreparado::Rechazada));
        QVERIFY2(p.mensaje.contains("NO COINCIDE"), qPrintable(p.mensaje));
        // No emission rows at all.
        s.dbEmpresa.execute("DELETE FROM EmiFac WHERE EmiFac = ?", {num(2)});
        p = PreparaPdf(idFactura(2), NombrePdf::Gestion, "Normal.Fac", false);
        QCOMPARE(p.mensaje, QString("Cabecera de albaran suprimida. Error en exportación. Factura: "
                                    "A/     2/Cliente: C1"));
        // Naming by tax identifier with the customer gone; no address when one is asked for.
        s.dbEmpresa.execute("DELETE FROM Clientes WHERE CliCod = 'A-1'");
        p = PreparaPdf(idFactura(3), NombrePdf::EnvioPorCif, "Normal.Fac", false);
        QCOMPARE(
            p.mensaje,
            QString("Cliente suprimido. Error en exportación. Factura: A/     3/Cliente: A-1"));
        s.dbEmpresa.execute("UPDATE Factu SET FacEMail = '' WHERE FacNum = ?", {num(3)});
        p = PreparaPdf(idFactura(3), NombrePdf::EnvioPorCodigo, "Normal.Fac", true);
        QCOMPARE(p.mensaje, QString("No existe e-mail del cliente A-1"));
        // A direct invoice whose header is gone is passed over.
        s.dbEmpresa.execute("DELETE FROM Cabece WHERE CabDef = 'F' AND CabNum = ?", {num(3)});
        QCOMPARE(int(PreparaPdf(idFactura(3), NombrePdf::EnvioPorCodigo, "Normal.Fac", false)
                         .estado),
                 int(PdfPreparado::Omitida));
    }

    // The whole sending through the server: one message per marked invoice with its own PDF as
    // "FACTURA.PDF", the fixed subject, the read receipt, the register records the file written
    // (the hyphen of A-1 kept), the marks cleared; the process registration ends with the window.
    void envioPorServidor() {
        Servidor srv;
        FormDriver d = lista("FacMail", "FExpFac2", [](FormDriver& v) { v.clic("Check1"); });
        QVERIFY(d.form());
        auto* grid = d.control<forms::Rejilla>("TDBGrid4");
        QCOMPARE(grid->numeroFilas(), 3);
        QCOMPARE(campo("SELECT COUNT(*) FROM Factu WHERE FacMar <> 0").toInt(), 3);
        // The addresses come from the customers.
        QCOMPARE(fila(3)["FacEMail"].toString(), QString("dos@cliente.es"));
        captura(d, "FExpFac2.png");
        QVERIFY(!d.visible("Frame2"));
        confirma(d);
        d.clic("Check3");
        captura(d, "FExpFac2_envio.png");
        d.clic("cmnSend2");
        QVERIFY(srv.sink->esperaMensajes(3));
        const auto recibidos = srv.sink->recibidos();
        QCOMPARE(recibidos.size(), 3);
        QMap<QString, QString> porDestino{{"uno@cliente.es", "C1"}, {"dos@cliente.es", "A-1"}};
        const QString carpeta = engine::CarpetaDocumentos();
        for (const auto& r : recibidos) {
            QVERIFY(r.cifrado);
            QCOMPARE(r.usuario, QString("ventas"));
            QCOMPARE(r.de, QString("ventas@empresa.es"));
            const auto m = SmtpSink::leeMensaje(r.datos);
            QCOMPARE(m.cabecera("Subject"), QString("ENVIO DE FACTURA"));
            QCOMPARE(m.cabecera("Disposition-Notification-To"), QString("ventas@empresa.es"));
            QCOMPARE(m.adjuntos.size(), 1);
            QCOMPARE(m.adjuntos[0].nombre, QString("FACTURA.PDF"));
            QVERIFY(m.texto.startsWith("ENVIO DE FACTURA"));
            const QString texto = textoPdf(m.adjuntos[0].datos);
            QVERIFY2(texto.contains("CLIENTE " + porDestino.value(r.para.value(0))),
                     qPrintable(texto));
        }
        QCOMPARE(fila(3)["FacDocum"].toString(), QString("FAC-A-1-A     3.PDF"));
        QCOMPARE(fila(1)["FacDocum"].toString(), QString("FAC-C1-A     1.PDF"));
        for (int n : {1, 2, 3}) {
            const QVariantMap f = fila(n);
            QVERIFY(f["FacEnv"].toBool());
            QCOMPARE(f["FacEnvFec"].toString(),
                     vb::fechaCorta(os::hoy()) + " " + db::sesion().UsuarioActual);
            QVERIFY(QFile::exists(carpeta + "/" + f["FacDocum"].toString()));
        }
        // Each attachment is byte for byte the file of its invoice.
        QList<QByteArray> guardados;
        for (int n : {1, 2, 3})
            guardados << leeFichero(carpeta + "/" + fila(n)["FacDocum"].toString());
        for (const auto& r : recibidos)
            QVERIFY(guardados.contains(SmtpSink::leeMensaje(r.datos).adjuntos[0].datos));
        const QString total3 = textoPdf(guardados[2]);
        QVERIFY2(total3.contains("48,40"), qPrintable(total3));
        QVERIFY2(total3.contains("CLIENTE A-1"), qPrintable(total3));
        QVERIFY2(total3.contains("A/3"), qPrintable(total3));
        QFile copia(APP_TEST_OUTPUT_DIR "/einvoice/FACTURA-A-3.pdf");
        if (copia.open(QIODevice::WriteOnly)) copia.write(guardados[2]);
        QCOMPARE(campo("SELECT COUNT(*) FROM Factu WHERE FacMar <> 0").toInt(), 0);
        QVERIFY(m_cajas->contains("Facturas enviadas: 3."));
        QVERIFY(!d.visible("Frame2"));
        // Nothing of the server password in any process's command line.
        for (const QString& p : QDir("/proc").entryList(QDir::Dirs)) {
            QFile c("/proc/" + p + "/cmdline");
            if (c.open(QIODevice::ReadOnly)) QVERIFY(!c.readAll().contains("secreta"));
        }
        const QString sql = "SELECT COUNT(*) FROM LisErr WHERE LisTex = 'FACTURACION E-MAIL'";
        QCOMPARE(campo(sql).toInt(), 1);
        d.pulsaBoton("Toolbar1", 8);
        QCoreApplication::processEvents();
        QCOMPARE(campo(sql).toInt(), 0);
    }

    // A message the server did not take is not recorded; the run goes on and its summary names
    // each failure.
    void fallosDelServidor_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<int>("registradas");
        QTest::newRow("clave errónea") << 0 << 0;
        QTest::newRow("servidor caído") << 1 << 0;
        QTest::newRow("un destinatario rechazado") << 2 << 3;
    }
    void fallosDelServidor() {
        QFETCH(int, caso);
        QFETCH(int, registradas);
        db::sesion().dbEmpresa.execute(
            "UPDATE Clientes SET CliEMail = 'tres@cliente.es' WHERE CliCod = 'C1'");
        cliente("C9", "nueve@cliente.es");
        directa(4, "C9", 10);
        SmtpSink::Opciones o;
        if (caso == 2) o.rechazaDestinatarios = {"nueve@cliente.es"};
        std::optional<Servidor> srv;
        srv.emplace(o, caso == 0 ? "mala" : "secreta");
        if (caso == 1)
            reports::setAjusteServidorCorreo([](mail::Servidor& s) {
                s.puerto = 1;
                s.segundosLimite = 5;
            });
        FormDriver d = lista("FacMail", "FExpFac2", [](FormDriver& v) { v.clic("Check1"); });
        confirma(d);
        auto* w = static_cast<FExpFac2*>(d.form());
        const ResumenEnvio r = w->Envia(false);
        QCOMPARE(r.hechas, registradas);
        QCOMPARE(campo("SELECT COUNT(*) FROM Factu WHERE FacEnv <> 0").toInt(), registradas);
        QCOMPARE(r.noHechas.size(), 4 - registradas);
        if (caso == 2) {
            QVERIFY(r.noHechas.join("").contains("nueve@cliente.es"));
            QVERIFY(!fila(4)["FacEnv"].toBool());
            QCOMPARE(srv->sink->recibidos().size(), 3);
        }
        QVERIFY(m_cajas->lastPrompt().contains("Facturas no realizadas"));
        // Nothing recorded means the earlier link stays as it was.
        if (registradas == 0) QCOMPARE(fila(1)["FacDocum"].toString(), QString());
    }

    // The client route: the message goes to the desktop client with the window's subject and
    // the default text; one the client refuses is not recorded.
    void envioPorCliente() {
        Servidor srv; // the account the list offers
        QList<mail::Mensaje> vistos;
        mail::setClienteCorreoHook([&](const mail::Mensaje& m, QString* error) {
            vistos << m;
            if (m.para.value(0) == "dos@cliente.es") {
                *error = "No se ha podido abrir el programa de correo.";
                return false;
            }
            return true;
        });
        FormDriver d = lista("FacMail", "FExpFac2", [](FormDriver& v) { v.clic("Check1"); });
        confirma(d);
        d.escribe("Asunto", "FACTURAS DE MAYO");
        d.control<QPlainTextEdit>("Libro")->clear();
        d.clic("cmnSend");
        QCOMPARE(vistos.size(), 3);
        QCOMPARE(vistos[0].asunto, QString("FACTURAS DE MAYO"));
        QCOMPARE(vistos[0].cuerpo, QString("ENVIO DE FACTURA "));
        QCOMPARE(vistos[0].adjuntos.size(), 1);
        QVERIFY(vistos[0].adjuntos[0].ruta.endsWith(".PDF"));
        QVERIFY(fila(1)["FacEnv"].toBool());
        QVERIFY(!fila(3)["FacEnv"].toBool());
        QCOMPARE(fila(3)["FacDocum"].toString(), QString());
        QVERIFY(m_cajas->contains("No se ha podido abrir el programa de correo."));
    }

    // Without settings the server button refuses with its message; "No existen Facturas en este
    // rango." for a series without invoices.
    void negativas() {
        reports::setDeteccionProgramaCorreo([] { return false; });
        m_menu->ejecutaEntrada("FacMail");
        FormDriver d(forms::formularioAbierto("FExpFac2"), false);
        QVERIFY(!d.habilitado("cmnSend"));  // no desktop mail client here
        d.escribe("SeriePan", "B");
        d.pulsa(Qt::Key_Return);
        d.clic("cmnOK");
        QVERIFY(m_cajas->contains("No existen Facturas en este rango."));
        QCOMPARE(d.foco(), QString("SeriePan"));
        auto* w = static_cast<FExpFac2*>(d.form());
        m_cajas->clear();
        QCOMPARE(w->Envia(false).hechas, 0);
        QVERIFY(m_cajas->lastPrompt().startsWith(
            "El usuario con el cual está trabajando no tiene definida"));
        // A wrong supervisor password keeps the send panel hidden.
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("Fecha1", "010124");
        d.clic("cmnOK");
        d.enfoca("TDBGrid4");
        d.pulsa(Qt::Key_Down);
        d.pulsa(Qt::Key_Escape);
        d.escribe("SupPass", "otra");
        d.pulsa(Qt::Key_Tab);
        QVERIFY(!d.visible("Frame2"));
        QCOMPARE(d.foco(), QString("SupPass"));
        // The client route without any sender account.
        m_cajas->clear();
        QCOMPARE(w->Envia(true).hechas, 0);
        QCOMPARE(m_cajas->lastPrompt(), QString("No existe correo electrónico definido. "));
        QCOMPARE(m_cajas->beeps(), 1);
    }

    // "Solo Clientes con E-Mail": 5 characters are not listed, 6 are; "Generar solo archivo PDF"
    // writes the PDFs and records nothing.
    void soloEMailYSoloPdf() {
        Servidor srv;
        db::Sesion& s = db::sesion();
        s.dbEmpresa.execute("UPDATE Clientes SET CliEMail = 'a@b.c' WHERE CliCod = 'C1'");
        s.dbEmpresa.execute("UPDATE Clientes SET CliEMail = 'a@b.es' WHERE CliCod = 'A-1'");
        FormDriver d = lista("FacMail", "FExpFac2", [](FormDriver& v) {
            v.clic("Check4");
            v.clic("Check1");
            v.clic("Check2");
        });
        auto* grid = d.control<forms::Rejilla>("TDBGrid4");
        QCOMPARE(grid->numeroFilas(), 1);
        QCOMPARE(grid->valor(0, "FacCli").toString(), QString("A-1"));
        QCOMPARE(campo("SELECT COUNT(*) FROM Factu WHERE FacMar <> 0").toInt(), 1);
        QVERIFY(!d.habilitado("Check3"));
        s.dbEmpresa.execute("UPDATE Factu SET FacDocum = 'ANTERIOR.PDF' WHERE FacNum = ?",
                            {num(3)});
        confirma(d);
        d.clic("cmnSend2");
        QVERIFY(QFile::exists(engine::CarpetaDocumentos() + "/FAC-A-1-A     3.PDF"));
        QCOMPARE(fila(3)["FacDocum"].toString(), QString("ANTERIOR.PDF"));
        QVERIFY(!fila(3)["FacEnv"].toBool());
        QCOMPARE(srv.sink->recibidos().size(), 0);
        QVERIFY(m_cajas->contains("Archivos PDF generados: 1."));
    }

    // The grid: the "OK" and "E-MAIL" cells go to the invoice, no document means no menu, the
    // "Importe" column sorts by FacNet, the amount search reads "12.5" as "12,5", a text search
    // takes wildcards literally.
    void rejilla() {
        db::Sesion& s = db::sesion();
        s.dbEmpresa.execute("UPDATE Factu SET FacNetP = 12.5 WHERE FacNum = ?", {num(2)});
        s.dbEmpresa.execute("UPDATE Factu SET FacNetP = 999 WHERE FacNum = ?", {num(3)});
        FormDriver d = lista("FacMail", "FExpFac2");
        auto* w = static_cast<FExpFac2*>(d.form());
        auto* grid = d.control<forms::Rejilla>("TDBGrid4");
        QCOMPARE(grid->numeroFilas(), 3);
        QVERIFY(grid->escribeCelda(0, 42, true));
        QVERIFY(fila(1)["FacMar"].toBool());
        QVERIFY(grid->escribeCelda(1, 38, "nuevo@cliente.es"));
        QCOMPARE(fila(2)["FacEMail"].toString(), QString("nuevo@cliente.es"));
        QVERIFY(fila(1)["FacMar"].toBool());
        QVERIFY(!fila(2)["FacMar"].toBool());
        QCOMPARE(w->DocumentoDeFila(0), QString());
        // Enter on a row shows its customer's name under the grid.
        d.enfoca("TDBGrid4");
        d.pulsa(Qt::Key_Down);  // the grid's first key only gives it the focus
        grid->setFilaActual(2);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Label2"), QString("CLIENTE A-1"));
        s.dbEmpresa.execute("UPDATE Factu SET FacDocum = 'X.PDF' WHERE FacNum = ?", {num(1)});
        grid->refresca();
        QVERIFY(w->DocumentoDeFila(0).endsWith("/X.PDF"));
        // Column 37 ("Importe", FacNetP) sorts by FacNet: 48.4, 60.5, 121.
        grid->setColumnaActual(37);
        d.pulsaBoton("Toolbar1", 2);
        QCOMPARE(grid->valor(0, "FacNum").toString(), num(3));
        QCOMPARE(grid->valor(2, "FacNum").toString(), num(1));
        // Amount search after a pause in typing.
        d.clic("Busca4");
        QVERIFY(d.visible("FrameBusca"));
        d.escribe("TextoBusca", "12.5");
        QTRY_COMPARE(grid->numeroFilas(), 1);
        QCOMPARE(grid->valor(0, "FacNum").toString(), num(2));
        d.clic("Busca4"); // closes the panel
        QVERIFY(!d.visible("FrameBusca"));
        d.clic("Busca6");
        d.escribe("TextoBusca", "*");
        QTRY_COMPARE(grid->numeroFilas(), 0);
        d.escribe("TextoBusca", "X.P");
        QTRY_COMPARE(grid->numeroFilas(), 1);
    }

    // Document management: only with the company switch; export of the invoices without a
    // document (names without the hyphen), "PROCESO FINALIZADO", the marks kept; the send of
    // those not sent, skipping the ones already sent and refusing a missing stored file.
    void gestionDocumental() {
        db::Sesion& s = db::sesion();
        s.GestionDocumental = false;
        m_menu->ejecutaEntrada("FacDocum");
        QVERIFY(!forms::formularioAbierto("FGesDocum"));
        QVERIFY(m_cajas->contains("NO TIENE DEFINIDA GESTION DOCUMENTAL EN LA EMPRESA."));
        s.GestionDocumental = true;
        Servidor srv;
        s.dbEmpresa.execute("UPDATE Factu SET FacDocum = 'YA.PDF' WHERE FacNum = ?", {num(1)});
        FormDriver d = lista("FacDocum", "FGesDocum", [](FormDriver& v) { v.clic("Option1"); });
        QVERIFY(d.form());
        auto* w = static_cast<FGesDocum*>(d.form());
        QCOMPARE(campo("SELECT COUNT(*) FROM Factu WHERE FacMar <> 0").toInt(), 2);
        d.enfoca("TDBGrid4");
        d.pulsa(Qt::Key_Down);
        d.pulsa(Qt::Key_Escape);
        QVERIFY(d.visible("SSTab1"));
        captura(d, "FGesDocum.png");
        d.clic("Exportar");
        QVERIFY(d.visible("Espera"));
        QCOMPARE(fila(1)["FacDocum"].toString(), QString("YA.PDF"));
        QCOMPARE(fila(2)["FacDocum"].toString(), QString("FAC-C1-A     2.PDF"));
        QCOMPARE(fila(3)["FacDocum"].toString(), QString("FAC-A1-A     3.PDF"));
        QCOMPARE(campo("SELECT COUNT(*) FROM Factu WHERE FacMar <> 0").toInt(), 2);
        QVERIFY(m_cajas->contains("Facturas exportadas: 2."));
        captura(d, "FGesDocum_exportado.png");

        // Invoice 2 was sent by the mailing window already; invoice 1's file is missing.
        s.dbEmpresa.execute("UPDATE Factu SET FacEnv = 1, FacEnvFec = 'ANTES' WHERE FacNum = ?",
                            {num(2)});
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
        d.clic("Option3");
        QCOMPARE(campo("SELECT COUNT(*) FROM Factu WHERE FacMar <> 0").toInt(), 2);
        QVERIFY(!fila(2)["FacMar"].toBool());
        m_cajas->clear();
        const ResumenEnvio r = w->Envia(false);
        QCOMPARE(r.hechas, 1);
        QCOMPARE(srv.sink->recibidos().size(), 1);
        const auto m = SmtpSink::leeMensaje(srv.sink->recibidos()[0].datos);
        QCOMPARE(m.adjuntos.value(0).nombre, QString("DOCUMEN.PDF"));
        QCOMPARE(m.adjuntos.value(0).datos,
                 leeFichero(engine::CarpetaDocumentos() + "/FAC-A1-A     3.PDF"));
        QVERIFY(fila(3)["FacEnv"].toBool());
        QVERIFY(!fila(1)["FacEnv"].toBool());
        QCOMPARE(fila(2)["FacEnvFec"].toString(), QString("ANTES"));
        QVERIFY(m_cajas->contains("YA.PDF"));
        QVERIFY(!d.visible("SSTab1"));
        // A wrong date keeps the focus in its box.
        m_cajas->clear();
        d.escribe("Fecha1", "319924");
        d.pulsa(Qt::Key_Tab);
        QVERIFY(m_cajas->contains("FECHA INCORRECTA"));
        QCOMPARE(d.foco(), QString("Fecha1"));
    }

    // Mailings: from a deleted code the list starts at the next; a ticked row without address
    // gives its message and the run goes on; only the user's "OUTLOK" rows are built and
    // deleted; the send waits for the supervisor's password.
    void mailingClientes() {
        Servidor srv;
        db::Sesion& s = db::sesion();
        cliente("B0", "");
        alta(s.dbEmpresa, "EtiArt",
             {{"EtiUsu", s.UsuarioActual},
              {"EtiPro", "ETIQUE"},
              {"EtiAlm", "A1"},
              {"EtiRef", "R1"},
              {"EtiCli", "C1"}});
        m_menu->ejecutaEntrada("LisComMailCli");
        FormDriver d(forms::formularioAbierto("FOutLook"), false);
        QVERIFY(d.form());
        QVERIFY(!d.habilitado("cmnSend"));
        d.escribe("Cliente1", "A-2"); // not on file: the box empties
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Cliente1"), QString());
        auto* w = static_cast<FOutLook*>(d.form());
        d.escribe("Cliente2", "c1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Cliente2"), QString("C1"));
        d.control<QLineEdit>("Cliente1")->setText("A-2"); // a code deleted since it was typed
        d.clic("Check1");
        d.clic("cmnOK");
        auto* grid = d.control<forms::Rejilla>("TDBGrid1");
        QCOMPARE(grid->numeroFilas(), 2); // B0 and C1
        QCOMPARE(grid->valor(0, "EtiCli").toString(), QString("B0"));
        captura(d, "FOutLook.png");
        d.enfoca("TDBGrid1");
        d.pulsa(Qt::Key_Down);
        d.pulsa(Qt::Key_Escape);
        QVERIFY(d.visible("Peligro"));
        d.escribe("SupPass", m_arranque->claveSupervisor);
        d.pulsa(Qt::Key_Tab);
        QVERIFY(d.habilitado("cmnSend"));
        m_cajas->clear();
        const ResumenEnvio r = w->Envia();
        QCOMPARE(r.hechas, 1);
        QVERIFY(m_cajas->contains("No existe e-mail del cliente B0"));
        QCOMPARE(srv.sink->recibidos().size(), 1);
        const auto m = SmtpSink::leeMensaje(srv.sink->recibidos()[0].datos);
        QVERIFY(m.cabecera("Subject").startsWith("ENVIO DE DOCUMENTO"));
        QVERIFY(m.adjuntos.isEmpty());
        QCOMPARE(campo("SELECT COUNT(*) FROM EtiArt WHERE EtiPro = 'OUTLOK'").toInt(), 0);
        QCOMPARE(campo("SELECT COUNT(*) FROM EtiArt WHERE EtiPro = 'ETIQUE'").toInt(), 1);
        QCOMPARE(d.texto("Cliente1"), QString("A-1"));
        QCOMPARE(grid->numeroFilas(), 0);
        QVERIFY(!d.habilitado("cmnSend")); // the next sending asks for the password again
    }

    // How a party stands against the ranges: past the last code ends the walk; a zone or
    // category outside skips it, an unset one passes; with the e-mail box, no address skips it.
    void topesMailing() {
        m_menu->ejecutaEntrada("LisComMailCli");
        FormDriver d(forms::formularioAbierto("FOutLook"), false);
        auto* w = static_cast<FOutLook*>(d.form());
        for (const auto& [caja, valor] : QList<QPair<QString, QString>>{{"Cliente2", "M"},
                                                                        {"Zona1", "Z2"},
                                                                        {"Zona2", "Z5"},
                                                                        {"Cate1", ""},
                                                                        {"Cate2", "K"}})
            d.control<QLineEdit>(caja)->setText(valor);
        struct Caso {
            const char *codigo, *zona, *categoria, *email;
            bool soloEMail;
            int esperado;
        };
        const Caso casos[] = {
            {"N", "Z3", "A", "x@y.es", false, 2}, {"M", "Z3", "A", "x@y.es", false, 0},
            {"B", "Z1", "A", "x@y.es", false, 1}, {"B", "Z6", "A", "x@y.es", false, 1},
            {"B", "", "", "", false, 0},          {"B", "Z3", "L", "x@y.es", false, 1},
            {"B", "Z3", "A", "", true, 1},        {"B", "Z3", "A", "x@y.es", true, 0}};
        for (const Caso& c : casos) {
            if (d.marcado("Check2") != c.soloEMail) d.clic("Check2");
            QCOMPARE(w->ControlTopesOutLook(c.codigo, c.zona, c.categoria, c.email), c.esperado);
        }
    }

    // Supplier mailings need a file: without one nothing is sent; with one every message
    // carries it under its own name.
    void mailingProveedores() {
        Servidor srv;
        db::Sesion& s = db::sesion();
        alta(s.dbEmpresa, "Prove",
             {{"ProCod", "P1"}, {"ProNom", "PROVEEDOR 1"}, {"ProEMail", "p1@prove.es"}});
        m_menu->ejecutaEntrada("LisComMailPro");
        FormDriver d(forms::formularioAbierto("FOutLookPro"), false);
        QVERIFY(d.form());
        auto* w = static_cast<FOutLookPro*>(d.form());
        for (const char* caja : {"Prove1", "Prove2"}) {
            d.escribe(caja, "p1");
            d.pulsa(Qt::Key_Return);
        }
        QCOMPARE(d.texto("NomPro2"), QString("PROVEEDOR 1"));
        d.clic("Check1");
        d.clic("cmnOK");
        QCOMPARE(d.control<forms::Rejilla>("TDBGrid1")->numeroFilas(), 1);
        d.enfoca("TDBGrid1");
        d.pulsa(Qt::Key_Down);
        d.pulsa(Qt::Key_Escape);
        d.escribe("SupPass", m_arranque->claveSupervisor);
        d.pulsa(Qt::Key_Tab);
        captura(d, "FOutLookPro.png");
        QCOMPARE(w->Envia().hechas, 0);
        QCOMPARE(srv.sink->recibidos().size(), 0);
        QCOMPARE(campo("SELECT COUNT(*) FROM EtiArt WHERE EtiPro = 'OUTLOK'").toInt(), 1);
        const QString fichero = m_arranque->raiz() + "/tarifa.txt";
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("TARIFA 2024\n");
        f.close();
        d.control<QLineEdit>("NomFile")->setText(fichero);
        QCOMPARE(w->Envia().hechas, 1);
        const auto m = SmtpSink::leeMensaje(srv.sink->recibidos().value(0).datos);
        QCOMPARE(m.adjuntos.value(0).nombre, QString("tarifa.txt"));
        QCOMPARE(m.adjuntos.value(0).datos, QByteArray("TARIFA 2024\n"));
    }
};

QTEST_MAIN(TestEnvioFacturas)
#include "test_envio_facturas.moc"
