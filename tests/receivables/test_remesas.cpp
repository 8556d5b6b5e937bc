// Remittances: creating one (validation, file, stamping), cancelling it whole or in part and
// writing what is left again, the two windows driven from the keyboard, and two workstations
// remitting and cancelling at once while being killed.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <memory>

#include "db/Catalogo.h"
#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Process.h"
#include "platform/vb/MsgBox.h"
#include "receivables/FBancaXML.h"
#include "receivables/FCobros.h"
#include "receivables/Remesas.h"
#include "shell/Identificadores.h"
#include "shell/Supervisor.h"
#include "support/EngineFixture.h"
#include "platform/report/Formula.h"
#include "reports/Impresora.h"
#include "reports/PeticionInforme.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

using namespace receivables;

namespace {

// Creates, cancels and rewrites SEPA remittances on a small company database and compares
// collections, invoices, settlements, customer risk and XML files with values worked out by hand.
// Tests fill Cartera, call the remittance functions or drive a window, and read the tables back
// through its short queries. For simultaneous work and sudden stops the program starts itself
// again: main recognises an option and runs a child workstation on the same database and folder.
// The session is global to a process, so only one Cartera is alive in it at a time.
const QString kIban = "ES9121000418450200051332";
// Cartera stores it enciphered and the cancellation window's test types it in plain, so both have
// to take it from here.
const QString kClave = "SuperClave1";

// Right-aligned in six places: 7 becomes five blanks and 7. Tables, queries and the numbers read
// back from the XML all use this padded form.
QString factura(int n) {
    return QString("%1").arg(n, 6);
}

// The company 0001 (B12345678) with bank B1, series A, carrier T1, and the supervisor account;
// customers, invoices and collections are added by each test.
class Cartera : public EmpresaMotor {
public:
    // Without a data folder it makes a temporary one that lasts as long as the object. With a
    // given folder it can be opened again and again, by the parent and by child processes, and
    // adds only what is not there yet.
    explicit Cartera(const QString& ruta = {}, const QString& datos = {}) : EmpresaMotor(ruta) {
        if (datos.isEmpty()) m_datos = std::make_unique<QTemporaryDir>();
        m_carpeta = datos.isEmpty() ? m_datos->path() : datos;
        db::Sesion& s = db::sesion();
        s.CarpetaDatos = m_carpeta;
        s.EmpresaActual = "0001";
        s.NombreEmpresa = "EMPRESA";
        s.FormatoImporte = "#,##0.00";
        // The remittance files are written to this subfolder; mkpath does nothing when it already
        // exists.
        QDir().mkpath(m_carpeta + "/Correo");
        const QString empresas = m_carpeta + "/Empresas.mdb";
        // This one test decides for both databases, Empresas and Acceso. The first Cartera on a
        // shared folder must therefore be complete before another process starts on it, which is
        // how the tests with children do it.
        if (!QFile::exists(empresas)) {
            db::CreaBaseDatos(empresas, db::BaseDatos::Empresas);
            dao::Database d = dao::Database::open(empresas);
            dao::Recordset rs = d.openTable("Empresas");
            rs.addNew();
            rs["EmpCod"] = "0001";
            rs["EmpNom"] = QString::fromUtf8("Pérez-García (Hnos.) S.L.");
            rs["EmpDom"] = QString::fromUtf8("C/ Mayor, Nº 5 - 1ª");
            rs["EmpPos"] = "28001";
            rs["EmpPro"] = "MADRID";
            // The hyphen is there on purpose for the tests: remittance codes are expected to begin
            // with B12345678, without it.
            rs["EmpCIF"] = "B-12345678";
            rs["EmpAno"] = "2026";
            rs.update();
            const QString acceso = m_carpeta + "/Acceso.mdb";
            db::CreaBaseDatos(acceso, db::BaseDatos::Acceso);
            dao::Database a = dao::Database::open(acceso);
            dao::Recordset u = a.openTable("Usuario");
            u.addNew();
            u["UseCod"] = "VUDEDU";
            u["UsePass"] = db::CifraClaveUsuario(kClave);
            u.update();
        }
        s.dbEmpresas = dao::Database::open(empresas);
        s.rsEmpresas = s.dbEmpresas.openTable("Empresas");
        // The index has to be chosen before the seek. The record found stays current in the
        // session, and the tests that alter the company edit it there.
        s.rsEmpresas.setIndex("EmpCodKey");
        s.rsEmpresas.seek("=", QString("0001"));
        s.dbAcceso = dao::Database::open(m_carpeta + "/Acceso.mdb");
        shell::ReiniciaIntentosClave();
        // On a database that already has its series these rows are skipped, so opening it again
        // does not double them.
        if (filas("Series") == 0) {
            alta("Series", {{"SerCod", "A"}, {"SerRec", "    41"}, {"SerRF", "N"}});
            // The creditor reference is ES, the computed check digits, 000 and the tax number. The
            // rejected case in remesaRechazadaNoTocaNada puts 00 where the digits belong.
            alta("Bancos", {{"BanCod", "B1"}, {"BanNom", "BANCO UNO"}, {"BanIBAN", "ES7921000813610123456789"},
                            {"BanSWIFT", "CAIXESBBXXX"}, {"BanWeb", "www.banco.example"},
                            {"BanRef", "ES" + shell::DigitosControlAcreedor("B12345678") + "000B12345678"}});
            alta("Traspo", {{"TrasCod", "T1"}, {"TrasNom", "TRANSPORTES"}});
        }
    }
    // The defaults describe a customer whose collections are accepted, with a risk of 1000.
    // Entries in extra replace them by key, so passing an empty CliIBAN gives a customer without
    // one.
    void cliente(const QString& cod, const QVariantMap& extra = {}) {
        QVariantMap v{{"CliCod", cod}, {"CliNom", "CLIENTE " + cod}, {"CliDni", "12345678Z"},
                      {"CliRie3A", 1000.0}, {"CliNPaisBan", QString::fromUtf8("ES ESPAÑA")},
                      {"CliIBAN", kIban}, {"CliSWIFT", "CAIXESBBXXX"}, {"CliSEPA", "CORE"},
                      {"CliDom", "CALLE 1"}, {"CliPro", "SEVILLA"}, {"CliPos", "41001"},
                      {"CliPais", "E"}, {"CliCriterio", "N"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
        alta("Clientes", v);
    }
    // Adds an unpaid invoice and two settlements, one for each of two agents, which is why liqCob
    // returns two states for an invoice.
    void facturaDe(const QString& cli, int num, const QString& pago = "GIRO", double neto = 300,
                   const QDate& fecha = QDate(2026, 3, 10)) {
        alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacCli", cli}, {"FacNum", factura(num)},
                       {"FacFec", fecha}, {"FacPag", pago}, {"FacNet", neto}, {"FacCob", "I"}});
        for (const char* age : {"AG1", "AG2"})
            alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", factura(num)}, {"LiqAge", age},
                             {"LiqCob", "I"}, {"LiqEst", "P"}});
    }
    // Adds a pending collection in no remittance and returns its IdCob. It is ticked unless marca
    // is false, and falls due on 20 May 2026. A receipt row is added only when a receipt number is
    // given.
    qint64 cobro(const QString& cli, int num, double imp, bool marca = true,
                 const QString& sepa = "CORE", const QDate& fecha = QDate(2026, 3, 10),
                 const QString& recibo = {}) {
        if (!recibo.isEmpty())
            alta("Recibos", {{"RecSer", "A"}, {"RecCli", cli}, {"RecRec", recibo},
                             {"RecFac", factura(num)}, {"RecImp", imp}, {"RecEst", "Z"}});
        return alta("Cobros", {{"CobCli", cli}, {"CobSer", "A"}, {"CobFac", factura(num)},
                               {"CobFec", fecha}, {"CobNet", imp}, {"CobRec", recibo},
                               {"CobVto", QDate(2026, 5, 20)}, {"CobImp", imp}, {"CobEst", "I"},
                               {"CobTip", "C"}, {"CobRem", ".."}, {"CobSEPA", sepa},
                               {"CobMar", marca}});
    }
    // The fixed time makes the code predictable: B12345678-2026-05-07-09:05:03. The charge date,
    // 12 May, is later than the creation date, 7 May, as a remittance that is not financed
    // requires.
    PeticionRemesa peticion(const QString& fichero = "0001.XML") const {
        PeticionRemesa p;
        p.serie = "A";
        p.banco = "B1";
        p.fechaCon = QDate(2026, 5, 7);
        p.fechaCar = QDate(2026, 5, 12);
        p.hora = QTime(9, 5, 3);
        p.fichero = m_carpeta + "/Correo/" + fichero;
        return p;
    }
    QVariantMap cob(qint64 id) { return consulta("SELECT * FROM Cobros WHERE IdCob = ?", {id}).value(0); }
    // Puts state, remittance and tick in one text, so one comparison covers all three: a fresh
    // ticked collection reads I|..|M.
    QString estado(qint64 id) {
        const QVariantMap c = cob(id);
        return c.value("CobEst").toString() + "|" + c.value("CobRem").toString() + "|" +
               (c.value("CobMar").toBool() ? "M" : "-");
    }
    // Falls by the amount of a collection when it is remitted and rises again when it is taken
    // back: 1000, then 900 for a collection of 100.
    double riesgo(const QString& cli) { return campo("Clientes", "CliCodKey", {cli}, "CliRie3A"); }
    QString facCob(int num) {
        return consulta("SELECT FacCob FROM Factu WHERE FacNum = ?", {factura(num)}).value(0).value("FacCob").toString();
    }
    // Ordered by IdLiq so that the list has a fixed order and can be compared as a whole.
    QStringList liqCob(int num) {
        QStringList r;
        for (const auto& f : consulta("SELECT LiqCob FROM Liquida WHERE LiqFac = ? ORDER BY IdLiq", {factura(num)}))
            r << f.value("LiqCob").toString();
        return r;
    }
    // Reads the carrier's field by its position, not its name, so inserting a column earlier in
    // Traspo would change what the tests look at.
    double posicion(int p) { return campo("Traspo", "TrasCodKey", {"T1"}, p); }
    QString carpeta() const { return m_carpeta; }
    // A file that is not there gives the same empty result as an empty one; tests that care about
    // the difference look at correo() as well.
    QByteArray lee(const QString& nombre) const {
        QFile f(m_carpeta + "/Correo/" + nombre);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden files are not listed. The tests with killed workstations list the folder themselves
    // with QDir::Hidden.
    QStringList correo() const { return QDir(m_carpeta + "/Correo").entryList(QDir::Files, QDir::Name); }

private:
    std::unique_ptr<QTemporaryDir> m_datos;  // only when the data folder is not given
    QString m_carpeta;
};

// Keeps a copy of the XML for looking at after the run. If the file cannot be opened nothing is
// reported, since no check depends on it.
void guarda(const QString& nombre, const QByteArray& xml) {
    const QString dir = QString(APP_TEST_OUTPUT_DIR) + "/receivables";
    QDir().mkpath(dir);
    QFile f(dir + "/" + nombre);
    if (f.open(QIODevice::WriteOnly)) f.write(xml);
}

int cuenta(const QByteArray& xml, const QByteArray& trozo) {
    return int(xml.count(trozo));
}

// ---- the workstations of the kill test ----------------------------------------------------

// Remits the marked collections of series A again and again, and cancels or changes the
// remittances it finds, until killed or the time is up. Every file goes to a name of its own.
int hijo(const QString& ruta, const QString& datos, int semilla, qint64 hasta) {
    Cartera e(ruta, datos);
    // Nobody sits at a child process, so questions are answered here. The low three bits of the
    // style hold the button set; a Retry/Cancel question gets Retry and everything else OK.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    // The seed repeats the sequence of choices, though not the timing between the two
    // workstations.
    QRandomGenerator r{quint32(semilla)};
    int n = 0;
    while (QDateTime::currentMSecsSinceEpoch() < hasta) {
        // Each round starts by finishing or clearing the waiting files, among them those of
        // workstations already killed.
        CompletaRemesasPendientes(datos + "/Correo");
        // Of ten values, 0 to 4 remit, 5 and 6 cancel a whole remittance, and 7 to 9 take part of
        // one out and write the rest again.
        const int accion = r.bounded(10);
        if (accion < 5) {
            // Marks some pending collections (shared with the other workstation) and remits.
            engine::baseEmpresa().execute(
                "UPDATE Cobros SET CobMar = -1 WHERE CobEst = 'I' AND CobRem = '..' AND IdCob % ? = ?",
                {3, r.bounded(3)});
            // Seed and counter make the name, for example R3-7.XML. The parent gives every child a
            // different seed, so no two children write to the same name.
            PeticionRemesa p = e.peticion(QString("R%1-%2.XML").arg(semilla).arg(++n));
            // The real time replaces the fixed one, so the two workstations can ask for a code in
            // the same second.
            p.hora = QTime::currentTime();
            p.financiada = r.bounded(2) == 1;
            CreaRemesa(p);
        } else {
            const QStringList codigos = CodigosRemesa();
            QStringList reales;
            // ".." stands for collections in no remittance and cannot be cancelled.
            for (const QString& c : codigos)
                if (c != "..") reales << c;
            if (reales.isEmpty()) continue;
            const QString codigo = reales.at(r.bounded(int(reales.size())));
            if (accion < 7) {
                // The other workstation may have cancelled this code since the list was read, so
                // the result is not looked at.
                AnulaRemesaCompleta(codigo);
            } else {
                engine::baseEmpresa().execute(
                    "UPDATE Cobros SET CobMar = -1 WHERE CobRem = ? AND IdCob % 2 = ?", {codigo, r.bounded(2)});
                // A positive result is the number of collections left, which go into a new file
                // under a new code. A kill between the two steps leaves them under the old code,
                // whose file still names them, and that is what the parent checks.
                if (AnulaRegistrosMarcados(codigo) > 0) {
                    PeticionRemesa p = e.peticion(QString("R%1-%2.XML").arg(semilla).arg(++n));
                    // With the series empty and remesa set, the request takes the collections left
                    // in that remittance instead of the pending ones of a series.
                    p.serie.clear();
                    p.remesa = codigo;
                    p.esquema = EsquemaSepa::DelCobro;
                    p.hora = QTime::currentTime();
                    CreaRemesa(p);
                }
            }
        }
    }
    return 0;
}

// A workstation that remits series `serie` with the file name the window proposes for the
// reference time 09:05:03, at the same moment as another one (the parent starts both).
int hijoPropuesta(const QString& ruta, const QString& datos, const QString& serie) {
    Cartera e(ruta, datos);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    PeticionRemesa p = e.peticion();
    p.serie = serie;
    p.fichero = NombreFicheroRemesa(datos + "/Correo", "0001", p.fechaCon, p.hora);
    // Tells CreaRemesa that the user did not type this name. Both children may start from the same
    // proposal, and the parent requires two separate files at the end.
    p.nombrePropuesto = true;
    const ResultadoRemesa r = CreaRemesa(p);
    // The exit code is all the parent sees: 0 when the remittance was sent and no other one was
    // found in the target file.
    return r.enviada && r.remesaEnFichero.isEmpty() ? 0 : 1;
}

// A workstation killed at `punto` of its remittance's file.
int hijoCortado(const QString& ruta, const QString& datos, const QString& punto) {
    Cartera e(ruta, datos);
    // The hook runs inside CreaRemesa at named points. SIGKILL cannot be caught, so no destructor
    // and no clean-up follows, as with a power cut.
    prueba::ponPuntoDeParada([punto](const char* p) {
        if (punto == QLatin1String(p)) ::raise(SIGKILL);
    });
    CreaRemesa(e.peticion("cortada.XML"));
    // Reached only if the point was never passed; the parent then sees a normal exit where it
    // expects a crash, and fails.
    return 0;
}

// Each element value of a SEPA file that names a collection: "FACTURA A/<number> ".
QStringList facturasDe(const QByteArray& xml) {
    QStringList r;
    // The captured number keeps its leading blanks, so it compares directly with factura(n). A
    // collection written twice gives two entries.
    static const QRegularExpression re("<Ustrd>FACTURA [A-Z]+/([^<]*) FECHA");
    for (auto it = re.globalMatch(QString::fromLatin1(xml)); it.hasNext();) r << it.next().captured(1);
    return r;
}

} // namespace

// Each test builds its own Cartera, so none depends on what another left in the tables. A slot
// ending in _data supplies the rows for the slot of the same name, which runs once for each.
class TestRemesas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { receivables::registraFormularios(); }
    void tresMarcadasUnaSinIBAN();
    void facturaDeDosPlazosContraReembolso();
    void todasDescartadasDejanElFichero();
    void b2bFueraYSegundaRemesaConCodigoNuevo();
    void remesaRechazadaNoTocaNada_data();
    void remesaRechazadaNoTocaNada();
    void ficherosPendientesAlAbrir();
    void restosDeUnCodigoTomadoDeNuevo();
    void anulacionCompleta();
    void anulacionParcialYReescritura();
    void soloLasFacturasDeLaRemesa();
    void devueltoSoloPierdeElCodigo();
    void anulacionDeMuchosEfectos();
    void ventanaBancaXML();
    void listadoDeComprobacion();
    void ventanaDevReme();
    void dosPuestosConCortes();
    void dosRemesasSeguidasEnLaVentana();
    void dosPuestosConElNombrePropuesto();
    void cortadaNoDejaRestos_data();
    void cortadaNoDejaRestos();
    void fechasDeCargoYVencimiento();
    void cifDeLaEmpresa_data();
    void cifDeLaEmpresa();
};

void TestRemesas::tresMarcadasUnaSinIBAN() {
    Cartera e;
    e.cliente("C1");
    e.cliente("C2", {{"CliIBAN", ""}});
    e.cliente("C3");
    e.facturaDe("C1", 1);
    e.facturaDe("C2", 2);
    e.facturaDe("C3", 3);
    const qint64 a = e.cobro("C1", 1, 100);
    const qint64 b = e.cobro("C2", 2, 200);
    const qint64 c = e.cobro("C3", 3, 300);
    // A second collection of invoice 3, left without a tick: it has to stay out of the file and
    // keep its invoice open.
    const qint64 sinMarca = e.cobro("C3", 3, 50, false);
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    QVERIFY2(r.enviada, qPrintable(r.error));
    QCOMPARE(r.efectos, 2);
    // 100 and 300 go in; the 200 of C2 is dropped for want of an IBAN and is not part of the
    // total.
    QCOMPARE(r.importe, 400.0);
    QCOMPARE(r.descartes,
             QStringList{QString::fromUtf8(" El cliente: C2 No tiene definido el IBAN. Este recibo no se "
                                           "grabará en banca electrónica.")});
    QCOMPARE(r.codigo, QString("B12345678-2026-05-07-09:05:03"));
    QCOMPARE(e.estado(a), "C|" + r.codigo + "|-");
    QCOMPARE(e.estado(c), "C|" + r.codigo + "|-");
    // A dropped collection loses its tick as well, but stays pending and in no remittance, so it
    // can be ticked again once the customer is put right.
    QCOMPARE(e.estado(b), QString("I|..|-"));
    QCOMPARE(e.estado(sinMarca), QString("I|..|-"));
    QCOMPARE(e.cob(a).value("CobBan").toString(), QString("B1"));
    QCOMPARE(e.riesgo("C1"), 900.0);
    QCOMPARE(e.riesgo("C2"), 1000.0);
    // 1000 less the 300 remitted; the 50 without a tick does not touch the risk.
    QCOMPARE(e.riesgo("C3"), 700.0);
    QCOMPARE(e.facCob(1), QString("C"));
    QCOMPARE(e.facCob(3), QString("I"));  // its unmarked collection is still pending
    const QByteArray xml = e.lee("0001.XML");
    guarda("remesa-vista.xml", xml);
    QCOMPARE(ValidaEsquemaSepa(xml), QString());
    // The number of transactions is filled with zeros to five digits and the control sum to
    // eighteen characters.
    QVERIFY(xml.contains("<NbOfTxs>00002</NbOfTxs>"));
    QVERIFY(xml.contains("<CtrlSum>000000000000400.00</CtrlSum>"));
    QCOMPARE(e.correo(), QStringList{"0001.XML"});  // nothing left beside it
}

void TestRemesas::facturaDeDosPlazosContraReembolso() {
    Cartera e;
    e.cliente("C1", {{"CliTra", "T1"}});
    const QDate julio(2026, 7, 15);
    e.facturaDe("C1", 7, "CONTRA", 300, julio);
    // Gives the carrier 300 pending in July, the month of the invoice; the test reads it back as
    // position 13.
    engine::baseEmpresa().execute("UPDATE Traspo SET TrasPen7 = 300");
    // Two instalments of one invoice of 300. The first is ticked now and the second after the
    // first remittance.
    const qint64 a = e.cobro("C1", 7, 100, true, "CORE", julio);
    const qint64 b = e.cobro("C1", 7, 200, false, "CORE", julio);
    QVERIFY(CreaRemesa(e.peticion()).enviada);
    // 200 is still owed, so the invoice, its settlements and the carrier's figures do not move
    // yet.
    QCOMPARE(e.facCob(7), QString("I"));
    QCOMPARE(e.liqCob(7), QStringList({"I", "I"}));
    QCOMPARE(e.posicion(13), 300.0);
    QCOMPARE(e.posicion(25), 0.0);
    engine::baseEmpresa().execute("UPDATE Cobros SET CobMar = -1 WHERE IdCob = ?", {b});
    PeticionRemesa p = e.peticion("segunda.XML");
    const ResultadoRemesa r = CreaRemesa(p);
    QVERIFY(r.enviada);
    QCOMPARE(e.facCob(7), QString("C"));
    QCOMPARE(e.liqCob(7), QStringList({"C", "C"}));
    // Moved once, by the invoice's net, in July: positions 13 and 25.
    QCOMPARE(e.posicion(13), 0.0);
    QCOMPARE(e.posicion(25), 300.0);
    // Each remittance takes its own instalment from the risk: 1000 less 100 less 200.
    QCOMPARE(e.riesgo("C1"), 700.0);
    QVERIFY(e.estado(a).startsWith("C|"));
    // Taking one back from its remittance moves the net back, once.
    QVERIFY(AnulaRemesaCompleta(r.codigo) == 1);
    QCOMPARE(e.posicion(13), 300.0);
    QCOMPARE(e.posicion(25), 0.0);
    QCOMPARE(e.facCob(7), QString("I"));
    // The invoice is already open after the first cancellation, so this one returns the 100 to the
    // risk but must leave the carrier's figures alone.
    QVERIFY(AnulaRemesaCompleta(e.cob(a).value("CobRem").toString()) == 1);
    QCOMPARE(e.posicion(13), 300.0);
    QCOMPARE(e.posicion(25), 0.0);
    QCOMPARE(e.riesgo("C1"), 1000.0);
}

void TestRemesas::todasDescartadasDejanElFichero() {
    Cartera e;
    e.cliente("C1", {{"CliSWIFT", ""}});
    e.cliente("C2", {{"CliNPaisBan", ""}});
    e.cliente("C3", {{"CliIBAN", "ES0021000418450200051332"}});  // wrong check digits
    e.facturaDe("C1", 1);
    const qint64 a = e.cobro("C1", 1, 100);
    const qint64 b = e.cobro("C2", 2, 100);
    const qint64 c = e.cobro("C3", 3, 100);
    const qint64 d = e.cobro("C1", 4, 0);  // nothing to charge
    // An older file already has the target name. As no collection is accepted, it must survive
    // byte for byte.
    QFile viejo(e.carpeta() + "/Correo/0001.XML");
    QVERIFY(viejo.open(QIODevice::WriteOnly));
    viejo.write("REMESA ANTERIOR\r\n");
    viejo.close();
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    // Not sent and without an error: this is how a remittance with nothing left to send differs
    // from one that is refused.
    QVERIFY(!r.enviada);
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.efectos, 0);
    QCOMPARE(r.descartes.size(), 4);
    QVERIFY(r.descartes.at(0).contains("SWIFT"));
    // All four lose their tick although nothing was sent.
    for (qint64 id : {a, b, c, d}) QCOMPARE(e.estado(id), QString("I|..|-"));
    QCOMPARE(e.lee("0001.XML"), QByteArray("REMESA ANTERIOR\r\n"));
    QCOMPARE(e.correo(), QStringList{"0001.XML"});
    QCOMPARE(e.riesgo("C1"), 1000.0);
}

void TestRemesas::b2bFueraYSegundaRemesaConCodigoNuevo() {
    Cartera e;
    e.cliente("C1");
    e.cliente("C2", {{"CliSEPA", "B2B"}});
    const qint64 core = e.cobro("C1", 1, 100);
    const qint64 b2b = e.cobro("C2", 2, 100, true, "B2B");
    // This request leaves the scheme at its default, which here takes the CORE collection and
    // passes over the B2B one without dropping it.
    const ResultadoRemesa r1 = CreaRemesa(e.peticion());
    QVERIFY(r1.enviada);
    QCOMPARE(r1.efectos, 1);
    QVERIFY(e.estado(core).startsWith("C|"));
    QCOMPARE(e.estado(b2b), QString("I|..|M"));  // still waiting for a B2B remittance
    QVERIFY(!e.lee("0001.XML").contains("C2"));
    // The same reference time again: the remittance takes the next free second.
    PeticionRemesa p = e.peticion("b2b.XML");
    p.esquema = EsquemaSepa::B2B;
    p.financiada = true;
    const ResultadoRemesa r2 = CreaRemesa(p);
    QVERIFY(r2.enviada);
    QCOMPARE(r2.codigo, QString("B12345678-2026-05-07-09:05:04"));
    // A financed remittance carries FSDD- before its code in the message identifier, while the
    // collections are stamped with the bare code.
    QCOMPARE(r2.mensaje, "FSDD-" + r2.codigo);
    QVERIFY(r1.mensaje != r2.mensaje);
    const QByteArray xml = e.lee("b2b.XML");
    guarda("remesa-financiada-b2b.xml", xml);
    QCOMPARE(ValidaEsquemaSepa(xml), QString());
    QVERIFY(xml.contains("<Cd>B2B</Cd>") && xml.contains("<RgltryRptg>"));
    QCOMPARE(e.estado(b2b), "C|" + r2.codigo + "|-");
}

// Each row spoils one field of the bank or the company and gives a word that the error has to
// contain.
void TestRemesas::remesaRechazadaNoTocaNada_data() {
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("iban del banco") << "Bancos" << "BanIBAN" << "ES0021000813610123456789" << "IBAN";
    QTest::newRow("bic del banco") << "Bancos" << "BanSWIFT" << "CAIX" << "SWIFT";
    QTest::newRow("acreedor") << "Bancos" << "BanRef" << "ES00000B12345678" << "acreedor";
    QTest::newRow("empresa sin nombre") << "Empresas" << "EmpNom" << "" << "SEPA";
}

void TestRemesas::remesaRechazadaNoTocaNada() {
    QFETCH(QString, tabla);
    QFETCH(QString, campo);
    QFETCH(QString, valor);
    QFETCH(QString, mensaje);
    Cartera e;
    e.cliente("C1");
    e.facturaDe("C1", 1);
    const qint64 a = e.cobro("C1", 1, 100);
    if (tabla == "Bancos") {
        engine::baseEmpresa().execute("UPDATE Bancos SET " + campo + " = ?", {valor});
    } else {
        // The company is changed through the session's open recordset, which stands on its record;
        // the bank is changed by a statement.
        dao::Recordset& rs = db::sesion().rsEmpresas;
        rs.edit();
        rs[campo] = valor;
        rs.update();
    }
    const auto antes = e.tabla("Cobros");
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    QVERIFY(!r.enviada);
    QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
    QCOMPARE(diferencia(antes, e.tabla("Cobros")), QString());
    // A refusal keeps the tick, unlike a dropped collection, so the user can correct the data and
    // send again.
    QCOMPARE(e.estado(a), QString("I|..|M"));
    QCOMPARE(e.riesgo("C1"), 1000.0);
    // The folder must be empty: a refused remittance leaves neither its file nor a waiting one.
    QCOMPARE(e.correo(), QStringList());
}

void TestRemesas::ficherosPendientesAlAbrir() {
    Cartera e;
    e.cliente("C1");
    const qint64 a = e.cobro("C1", 1, 100);
    const ResultadoRemesa r = CreaRemesa(e.peticion("hecha.XML"));
    QVERIFY(r.enviada);
    const QString correo = e.carpeta() + "/Correo/";
    // A workstation stopped after the commit: its file waits beside the target. Another one
    // stopped before the commit: nothing carries its code.
    QVERIFY(QFile::rename(correo + "hecha.XML",
                          correo + "hecha.XML." + r.codigo.toUtf8().toHex() + ".pendiente"));
    // A waiting file is named after its target, then the code's bytes in hexadecimal, then
    // .pendiente. No collection carries the code used here.
    QFile huerfano(correo + "nunca.XML." + QByteArray("X-2026-01-01-00:00:00").toHex() + ".pendiente");
    QVERIFY(huerfano.open(QIODevice::WriteOnly));
    huerfano.write("<x/>");
    huerfano.close();
    // Only the file with a code in force is counted and given its final name. The other is
    // removed, as the listing that follows shows.
    QCOMPARE(CompletaRemesasPendientes(e.carpeta() + "/Correo"), 1);
    QCOMPARE(e.correo(), QStringList{"hecha.XML"});
    QCOMPARE(ValidaEsquemaSepa(e.lee("hecha.XML")), QString());
    QVERIFY(e.estado(a).startsWith("C|"));
}

// A workstation stopped before its commit leaves its file waiting under a code nobody holds;
// another remittance may take that code next. That leftover must never take a name as if it
// were the new remittance's file: whole (stopped between writing and committing) or cut short.
void TestRemesas::restosDeUnCodigoTomadoDeNuevo() {
    Cartera e;
    e.cliente("C1");
    e.cliente("C2");
    const qint64 a = e.cobro("C1", 1, 100);
    const qint64 b = e.cobro("C2", 2, 200);
    // Leaves b out of the first remittance, so the two files can be told apart by the collection
    // they hold.
    engine::baseEmpresa().execute("UPDATE Cobros SET CobMar = 0 WHERE IdCob = ?", {b});
    const ResultadoRemesa primera = CreaRemesa(e.peticion("primera.XML"));
    QVERIFY(primera.enviada);
    // The bytes of the first file are kept to be planted later as a leftover that is complete and
    // valid, yet belongs to a cancelled remittance.
    const QByteArray resto = e.lee("primera.XML");
    QVERIFY(QFile::remove(e.carpeta() + "/Correo/primera.XML"));
    // Frees the code: with no collection holding it, the next request for the same time can take
    // it again.
    QCOMPARE(AnulaRemesaCompleta(primera.codigo), 1);
    const QString correo = e.carpeta() + "/Correo/";
    const QString hex = QString::fromLatin1(primera.codigo.toUtf8().toHex());
    // QVERIFY returns from the lambda only, so a failed write is recorded but does not stop the
    // test at once.
    const auto deja = [](const QString& ruta, const QByteArray& bytes) {
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Whole, and held for a moment by another workstation cleaning the folder, so that the run
    // itself finds it when it writes.
    const QString entera = correo + "cortada.XML." + hex + ".pendiente";
    deja(entera, resto);
    // flock belongs to this opening of the file, so the code under test meets the lock through its
    // own descriptor even though both are in one process.
    const int fd = ::open(QFile::encodeName(entera).constData(), O_RDONLY);
    QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
    // Closing the descriptor releases the lock after 300 ms, while CreaRemesa may be waiting for
    // it. The thread is joined before anything is checked.
    std::thread suelta([fd] {
        QThread::msleep(300);
        ::close(fd);
    });
    engine::baseEmpresa().execute("UPDATE Cobros SET CobMar = -1 WHERE IdCob = ?", {b});
    const ResultadoRemesa segunda = CreaRemesa(e.peticion("segunda.XML"));
    suelta.join();
    QVERIFY2(segunda.enviada, qPrintable(segunda.error));
    // The whole test rests on this: had the second remittance taken another code, the leftovers
    // would not carry a code in force.
    QCOMPARE(segunda.codigo, primera.codigo);
    // Cut short, beside another target of another folder.
    QVERIFY(QDir().mkpath(e.carpeta() + "/Otra"));
    deja(e.carpeta() + "/Otra/corta.XML." + hex + ".pendiente", resto.left(resto.size() / 2));
    // Zero in both folders: the code is in force again, but neither leftover holds what that
    // remittance holds, so neither gets its target's name.
    QCOMPARE(CompletaRemesasPendientes(e.carpeta() + "/Correo"), 0);
    QCOMPARE(CompletaRemesasPendientes(e.carpeta() + "/Otra"), 0);
    QCOMPARE(e.correo(), QStringList{"segunda.XML"});
    QCOMPARE(QDir(e.carpeta() + "/Otra").entryList(QDir::Files), QStringList());
    // The new remittance's file holds its one collection; the leftover held the other.
    QCOMPARE(cuenta(e.lee("segunda.XML"), "FACTURA A/"), 1);
    QCOMPARE(e.estado(a), QString("I|..|-"));
    QCOMPARE(e.estado(b), "C|" + segunda.codigo + "|-");
}

void TestRemesas::anulacionCompleta() {
    Cartera e;
    QList<qint64> ids;
    for (int i = 1; i <= 3; ++i) {
        const QString c = "C" + QString::number(i);
        e.cliente(c);
        e.facturaDe(c, i);
        // Amounts of 100, 200 and 300, with receipts 41 to 43, so every customer ends with a
        // different risk.
        ids << e.cobro(c, i, 100.0 * i, true, "CORE", QDate(2026, 3, 10), factura(40 + i));
    }
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    QVERIFY(r.enviada);
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(e.facCob(i), QString("C"));
        QCOMPARE(e.riesgo("C" + QString::number(i)), 1000.0 - 100 * i);
    }
    // The commission is added after remitting. Cancelling has to carry it to the receipt: 100 and
    // 2 make the 102 checked below.
    engine::baseEmpresa().execute("UPDATE Cobros SET CobCom = 2 WHERE IdCob = ?", {ids[0]});
    QCOMPARE(AnulaRemesaCompleta(r.codigo), 3);
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(e.estado(ids[i - 1]), QString("I|..|-"));
        QCOMPARE(e.riesgo("C" + QString::number(i)), 1000.0);
        QCOMPARE(e.facCob(i), QString("I"));
        QCOMPARE(e.liqCob(i), QStringList({"I", "I"}));
    }
    // The receipt follows the collection: its due date and the amount with the commission.
    QCOMPARE(e.consulta("SELECT RecImp FROM Recibos WHERE RecRec = ?", {factura(41)}).value(0).value("RecImp").toDouble(),
             102.0);
    // The first call returned the number of collections reopened; -1 says that no collection
    // carries the code any more.
    QCOMPARE(AnulaRemesaCompleta(r.codigo), -1);
    QVERIFY(!CodigosRemesa().contains(r.codigo));
}

void TestRemesas::anulacionParcialYReescritura() {
    Cartera e;
    QList<qint64> ids;
    for (int i = 1; i <= 5; ++i) {
        const QString c = "C" + QString::number(i);
        e.cliente(c);
        e.facturaDe(c, i);
        ids << e.cobro(c, i, 100);
    }
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    QVERIFY(r.enviada);
    QCOMPARE(CodigosRemesa(), QStringList({r.codigo}));
    engine::baseEmpresa().execute("UPDATE Cobros SET CobMar = -1 WHERE IdCob IN (?, ?)", {ids[1], ids[3]});
    // Returns how many collections stay in the remittance, here 5 less 2, and not how many were
    // taken out.
    QCOMPARE(AnulaRegistrosMarcados(r.codigo), 3);
    QCOMPARE(e.estado(ids[1]), QString("I|..|-"));
    QCOMPARE(e.estado(ids[3]), QString("I|..|-"));
    QCOMPARE(e.riesgo("C2"), 1000.0);
    // Those that stay come back ticked, under the old code, ready to be written again by the
    // request below.
    for (int i : {0, 2, 4}) QCOMPARE(e.estado(ids[i]), "C|" + r.codigo + "|M");
    PeticionRemesa p = e.peticion("nueva.XML");
    p.serie.clear();
    p.remesa = r.codigo;
    p.esquema = EsquemaSepa::DelCobro;
    const ResultadoRemesa n = CreaRemesa(p);
    QVERIFY2(n.enviada, qPrintable(n.error));
    // The request carries the same date and time as the first one, yet the rest must get a code of
    // its own.
    QVERIFY(n.codigo != r.codigo);
    QCOMPARE(n.efectos, 3);
    for (int i : {0, 2, 4}) {
        QCOMPARE(e.estado(ids[i]), "C|" + n.codigo + "|-");
        QCOMPARE(e.riesgo("C" + QString::number(i + 1)), 900.0);  // booked once
    }
    const QByteArray xml = e.lee("nueva.XML");
    guarda("remesa-reescrita.xml", xml);
    QCOMPARE(ValidaEsquemaSepa(xml), QString());
    QCOMPARE(cuenta(xml, "<DrctDbtTxInf>"), 3);
    QVERIFY(!CodigosRemesa().contains(r.codigo));
    // Every collection out: the remittance is gone.
    engine::baseEmpresa().execute("UPDATE Cobros SET CobMar = -1 WHERE CobRem = ?", {n.codigo});
    // 0 means the last collections have just been taken out; the same call again gives -1 because
    // the code is gone.
    QCOMPARE(AnulaRegistrosMarcados(n.codigo), 0);
    QCOMPARE(AnulaRegistrosMarcados(n.codigo), -1);
    for (qint64 id : ids) QCOMPARE(e.estado(id), QString("I|..|-"));
    for (int i = 1; i <= 5; ++i) QCOMPARE(e.riesgo("C" + QString::number(i)), 1000.0);
}

// Remitting and taking back change only the invoices and settlements of the remittance's own
// collections: an invoice still owing a collection stays open, another invoice of the series
// keeps its state, and a partial cancellation reopens only the ticked collections' invoices.
void TestRemesas::soloLasFacturasDeLaRemesa() {
    Cartera e;
    for (const char* c : {"C1", "C2", "C3", "C4"}) e.cliente(c);
    e.facturaDe("C1", 1);
    e.facturaDe("C2", 2);
    e.facturaDe("C3", 3);
    e.facturaDe("C4", 4);
    const qint64 a = e.cobro("C1", 1, 100);
    e.cobro("C2", 2, 100);
    // Keeps invoice 2 owing 50 after its ticked collection is remitted.
    e.cobro("C2", 2, 50, false);  // still pending, outside the remittance
    const qint64 d = e.cobro("C4", 4, 100);
    // Collected long ago, in no remittance.
    engine::baseEmpresa().execute("UPDATE Factu SET FacCob = 'C' WHERE FacNum = ?", {factura(3)});
    engine::baseEmpresa().execute("UPDATE Liquida SET LiqCob = 'C' WHERE LiqFac = ?", {factura(3)});
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    QVERIFY2(r.enviada, qPrintable(r.error));
    QCOMPARE(r.efectos, 3);
    // Three letters for each invoice: its own state and those of its two settlements, so CCC means
    // all collected and III all open.
    const auto estados = [&] {
        QStringList v;
        for (int i = 1; i <= 4; ++i) v << e.facCob(i) + e.liqCob(i).join(QString());
        return v;
    };
    // Invoice 2 stays open for its 50, and invoice 3 was already collected before this remittance.
    QCOMPARE(estados(), QStringList({"CCC", "III", "CCC", "CCC"}));
    engine::baseEmpresa().execute("UPDATE Cobros SET CobMar = -1 WHERE IdCob = ?", {d});
    QCOMPARE(AnulaRegistrosMarcados(r.codigo), 2);
    // Only invoice 4 reopens, because only its collection was ticked. Invoice 1 belongs to the
    // same remittance and keeps its state.
    QCOMPARE(estados(), QStringList({"CCC", "III", "CCC", "III"}));
    QCOMPARE(AnulaRemesaCompleta(r.codigo), 2);
    // Invoice 3 is still collected: it has no collection in the remittance, although it shares the
    // series.
    QCOMPARE(estados(), QStringList({"III", "III", "CCC", "III"}));
    QCOMPARE(e.estado(a), QString("I|..|-"));
}

void TestRemesas::devueltoSoloPierdeElCodigo() {
    Cartera e;
    e.cliente("C1");
    e.facturaDe("C1", 1);
    const qint64 a = e.cobro("C1", 1, 100);
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    QVERIFY(r.enviada);
    QCOMPARE(e.riesgo("C1"), 900.0);
    // The bank returned it: pending again, risk back, code kept.
    QVERIFY(DevuelveCobro(a, 3, false, {}));
    QCOMPARE(e.riesgo("C1"), 1000.0);
    QCOMPARE(e.estado(a), "I|" + r.codigo + "|-");
    // The returned collection is no longer in state C, but it still carries the code and so counts
    // as 1.
    QCOMPARE(AnulaRemesaCompleta(r.codigo), 1);
    QCOMPARE(e.estado(a), QString("I|..|-"));
    QCOMPARE(e.riesgo("C1"), 1000.0);  // not given back a second time
}

// A remittance of more collections than one statement takes: every collection, invoice and
// settlement reopened, whichever statement it fell in, an invoice entered twice (the same key
// on two rows) reopened on both rows and its collection counted once, and a returned bill
// among them only losing its code.
void TestRemesas::anulacionDeMuchosEfectos() {
    Cartera e;
    for (const char* c : {"C1", "C2", "C3", "C4"}) e.cliente(c);
    // Spreads the invoices over four customers by remainder: 5 goes to C2 and 8 to C1.
    const auto clienteDe = [](int i) { return "C" + QString::number(1 + i % 4); };
    QList<qint64> ids;
    for (int i = 1; i <= 19; ++i) {
        e.facturaDe(clienteDe(i), i);
        ids << e.cobro(clienteDe(i), i, 10.0 * i);
    }
    // A second row with the key of invoice 5 and no settlements of its own, which makes 20 invoice
    // rows against 19 collections.
    e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacCli", clienteDe(5)}, {"FacNum", factura(5)},
                     {"FacFec", QDate(2026, 3, 10)}, {"FacPag", "GIRO"}, {"FacNet", 50.0}, {"FacCob", "I"}});
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    QVERIFY2(r.enviada, qPrintable(r.error));
    QCOMPARE(r.efectos, 19);
    // Counts the rows in state C. Names of tables and fields cannot be bound as parameters, so
    // they are put into the text; the values passed are literals of this test.
    const auto cobradas = [&](const char* tabla, const char* campo) {
        return e.consulta(QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE %2 = 'C'")
                              .arg(QLatin1String(tabla), QLatin1String(campo)))
            .value(0).value("N").toInt();
    };
    QCOMPARE(cobradas("Factu", "FacCob"), 20);
    // 19 invoices with two settlements each.
    QCOMPARE(cobradas("Liquida", "LiqCob"), 38);
    QVERIFY(DevuelveCobro(ids[12], 3, false, {}));
    // Position 12 is invoice 13, which has one row, so the count falls from 20 to 19.
    QCOMPARE(cobradas("Factu", "FacCob"), 19);
    // The returned bill is still counted among the 19, but its amount must not go back to the risk
    // again, which the check on the customers would show.
    QCOMPARE(AnulaRemesaCompleta(r.codigo), 19);
    for (qint64 id : ids) QCOMPARE(e.estado(id), QString("I|..|-"));
    QCOMPARE(cobradas("Factu", "FacCob"), 0);
    QCOMPARE(cobradas("Liquida", "LiqCob"), 0);
    for (const char* c : {"C1", "C2", "C3", "C4"}) QCOMPARE(e.riesgo(c), 1000.0);
    QCOMPARE(AnulaRemesaCompleta(r.codigo), -1);
}

void TestRemesas::ventanaBancaXML() {
    Cartera e;
    ScriptedMsgBox cajas;
    e.cliente("C1");
    e.cliente("C2", {{"CliIBAN", ""}});
    e.cliente("C3", {{"CliNom", "CLIENTE NEGATIVO"}});
    e.facturaDe("C1", 1);
    const qint64 a = e.cobro("C1", 1, 120.5, false);
    const qint64 b = e.cobro("C2", 2, 80, false);
    // The negative collection appears in the grid, where it makes the third row, and is never
    // ticked.
    e.cobro("C3", 3, -15, false);
    const qint64 b2b = e.cobro("C1", 4, 60, true, "B2B");
    QStringList abiertas;
    // Takes the place of opening a browser and records the address instead. It refers to a local
    // list, so it has to be removed before the test ends.
    os::setAbreUrlHook([&abiertas](const QUrl& u) {
        abiertas << u.toString();
        return true;
    });
    FormDriver d = FormDriver::abre("FBancaXML");
    QCOMPARE(d.form()->windowTitle(),
             QString("Gestión de Cobros de Efectos (Consejo Superior Bancario Normativa SEPA)"));
    QCOMPARE(d.foco(), QString("Banco1"));
    d.escribe("Banco1", "B1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("NomBan1"), QString("BANCO UNO"));
    QCOMPARE(d.foco(), QString("SeriePan"));
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("SeriePan"), QString("A"));
    QCOMPARE(d.foco(), QString("Fecha"));
    d.pulsa(Qt::Key_Return);
    auto* rejilla = d.control<forms::Rejilla>("TDBGrid1");
    QCOMPARE(rejilla->numeroFilas(), 3);  // the B2B one is not listed under CORE
    QVERIFY(!d.habilitado("SeriePan"));
    d.pulsa(Qt::Key_Down);  // spent: it only brought the focus
    const int ok = rejilla->indiceColumna("CobMar");
    QVERIFY(rejilla->escribeCelda(0, ok, true));
    QVERIFY(rejilla->escribeCelda(1, ok, true));
    // The tick reaches the table without leaving the grid or pressing OK.
    QVERIFY(e.cob(a).value("CobMar").toBool());  // stored at once
    rejilla->setFilaActual(0);
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("NomCli1"), QString("CLIENTE C1"));
    QCOMPARE(d.texto("CobImp"), QString("120,50"));
    // A new commission, then a new due date.
    d.escribe("Comision", "1,5");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(e.cob(a).value("CobCom").toDouble(), 1.5);
    d.escribe("Vencimiento", "20/04/26");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(e.cob(a).value("CobVto").toDate(), QDate(2026, 4, 20));
    rejilla->setFocus();
    d.form()->grab();
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FBancaXML.png");
    d.pulsa(Qt::Key_Escape);
    QVERIFY(d.visible("Frame2"));
    QVERIFY(!d.visible("Frame1"));
    QCOMPARE(d.foco(), QString("Listar"));
    d.escribe("FechaCon", "07/05/26");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.foco(), QString("FechaCar"));
    // A charge date before the creation date is refused where it is typed.
    d.escribe("FechaCar", "06/05/26");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kCargoAnterior));
    QCOMPARE(d.foco(), QString("FechaCar"));
    // No reference is proposed until both dates are accepted.
    QCOMPARE(d.texto("RefIde"), QString());
    cajas.clear();
    d.escribe("FechaCar", "12/05/26");
    d.pulsa(Qt::Key_Return);
    // Only the part up to the date is compared; the time in the code is not fixed in this window.
    QVERIFY(d.texto("RefIde").startsWith("B12345678-2026-05-07-"));
    QCOMPARE(d.texto("CobRemesa"), d.texto("RefIde"));
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FBancaXML-Fichero.png");
    // A bank whose web page is a program: nothing is opened.
    engine::baseEmpresa().execute("UPDATE Bancos SET BanWeb = 'file:///bin/sh'");
    d.escribe("Banco1", "B1");
    d.pulsa(Qt::Key_Return);
    d.clic("WEB");
    QVERIFY(abiertas.isEmpty());
    QVERIFY(cajas.contains("no es una dirección de Internet"));
    const QString fichero = d.texto("NomFile");
    QVERIFY2(fichero.startsWith(e.carpeta() + "/Correo/0001-20260507-"), qPrintable(fichero));
    d.clic("cmnOK");
    // The three messages since the last clear are the refused web page, the dropped collection of
    // C2 and the end of the process.
    QCOMPARE(cajas.count(), 3);
    QVERIFY(cajas.contains(" El cliente: C2 No tiene definido el IBAN."));
    QCOMPARE(cajas.lastPrompt(), QString("Proceso finalizado"));
    QVERIFY(!d.visible("Frame2"));
    // The code is taken from the table and not from the box, and only its beginning is checked.
    const QString codigo = e.cob(a).value("CobRem").toString();
    QVERIFY(codigo.startsWith("B12345678-2026-"));
    QCOMPARE(e.estado(a), "C|" + codigo + "|-");
    QCOMPARE(e.estado(b), QString("I|..|-"));
    QCOMPARE(e.estado(b2b), QString("I|..|M"));
    // The risk falls by the amount alone. The commission of 1,5 goes into the file, which charges
    // 122.00.
    QCOMPARE(e.riesgo("C1"), 1000.0 - 120.5);
    QCOMPARE(d.texto("RefIde"), QString());  // the next remittance builds its own
    const QByteArray xml = e.lee(QFileInfo(fichero).fileName());
    guarda("FBancaXML.xml", xml);
    QCOMPARE(ValidaEsquemaSepa(xml), QString());
    QVERIFY(xml.contains("<InstdAmt Ccy=\"EUR\">00000000000122.00</InstdAmt>"));
    // Nothing marked any more: the second OK sends nothing.
    d.pulsaEn("Fecha", Qt::Key_Return);
    d.pulsa(Qt::Key_Down);  // spent
    d.pulsa(Qt::Key_Escape);
    cajas.clear();
    d.clic("cmnOK");
    // The B2B collection still has its tick, yet it does not count in this window, so there is
    // nothing to send.
    QCOMPARE(cajas.lastPrompt(), QString(" No hay efectos para enviar."));
    d.pulsaEn("SeriePan", Qt::Key_Escape);
    QVERIFY(!d.abierto());
    // Takes the hook away while the list it writes to still exists.
    os::setAbreUrlHook({});
}

void TestRemesas::listadoDeComprobacion() {
    Cartera e;
    e.cliente("C1");
    e.cliente("C2");
    e.cobro("C1", 1, 123.45);
    e.cobro("C2", 2, 99, false);
    reports::PeticionInforme r;
    r.ArchivoInforme = QString(APP_SOURCE_DIR) + "/data/Reports/Banca.rpt";
    r.ArchivoDatos = db::sesion().RutaBaseEmpresa;
    // Picks the ticked collections of the series. That of C2 has no tick, so its name must not be
    // in the PDF. The series goes in as a formula literal.
    r.FormulaSeleccion = "{Cobros.CobSer} = " + report::formulaLiteral("A") + " and {Cobros.CobMar} = TRUE";
    r.Parametros[1] = "EMPRESA";
    r.Parametros[2] = "0001.XML";
    r.Parametros[11] = "12/05/26";
    const QString pdf = pdftools::outputDir("receivables") + "/Banca.pdf";
    QVERIFY(reports::GuardaInformePDF(r, pdf));
    const QString texto = pdftools::text(pdf);
    QVERIFY2(texto.contains("CLIENTE C1") && texto.contains("123,45") && texto.contains("0001.XML") &&
                 !texto.contains("CLIENTE C2"),
             qPrintable(texto));
}

void TestRemesas::ventanaDevReme() {
    Cartera e;
    ScriptedMsgBox cajas;
    QList<qint64> ids;
    for (int i = 1; i <= 5; ++i) {
        const QString c = "C" + QString::number(i);
        e.cliente(c);
        e.facturaDe(c, i);
        ids << e.cobro(c, i, 100);
    }
    const ResultadoRemesa r = CreaRemesa(e.peticion("primera.XML"));
    QVERIFY(r.enviada);
    e.cobro("C1", 9, 10, false);  // pending, in no remittance: ".." in the list
    FormDriver d = FormDriver::abre("FDevReme");
    QCOMPARE(d.form()->windowTitle(), QString("Anulación / Modificación de Remesas"));
    QVERIFY(!d.habilitado("cbRemesa"));
    d.escribe("SupPass", "mala");
    d.pulsa(Qt::Key_Tab);
    // The list stays locked after a wrong password and opens after the right one.
    QVERIFY(!d.habilitado("cbRemesa"));
    d.escribe("SupPass", kClave);
    d.pulsa(Qt::Key_Tab);
    QVERIFY(d.habilitado("cbRemesa"));
    auto* lista = d.control<QComboBox>("cbRemesa");
    QCOMPARE(lista->count(), 3);  // "", "..", the remittance
    lista->setCurrentText("..");
    d.pulsaEn("cbRemesa", Qt::Key_Return);
    // ".." is offered by the list but is no remittance, so it is refused like an unknown code.
    QVERIFY(cajas.contains("Remesa Inexistente"));
    lista->setCurrentText(r.codigo);
    d.pulsaEn("cbRemesa", Qt::Key_Return);
    auto* rejilla = d.control<forms::Rejilla>("TDBGrid1");
    QCOMPARE(rejilla->numeroFilas(), 5);
    QVERIFY(!d.habilitado("cbRemesa"));
    // Selects cancelling by ticked rows: the button then leads to the grid, where Escape carries
    // the cancellation out.
    d.clic("Option4");
    d.clic("cmnAnular");
    QCOMPARE(d.foco(), QString("TDBGrid1"));
    const int ok = rejilla->indiceColumna("CobMar");
    QVERIFY(rejilla->escribeCelda(1, ok, true));
    QVERIFY(rejilla->escribeCelda(3, ok, true));
    rejilla->setFilaActual(0);
    d.form()->grab();
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FDevReme.png");
    d.pulsa(Qt::Key_Down);  // spent
    d.pulsa(Qt::Key_Escape);
    QVERIFY(d.visible("Frame2"));
    // The grid goes from five rows to the three left, those that will be written to the new file.
    QCOMPARE(rejilla->numeroFilas(), 3);
    QCOMPARE(e.estado(ids[1]), QString("I|..|-"));
    QCOMPARE(e.estado(ids[3]), QString("I|..|-"));
    d.escribe("Banco1", "B1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("NomBan1"), QString("BANCO UNO"));
    d.escribe("NomFile", e.carpeta() + "/Correo/cambiada.XML");
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FDevReme-Fichero.png");
    cajas.clear();
    d.clic("cmnOK");
    // Exactly one message: nothing was dropped and no question was asked.
    QVERIFY2(cajas.count() == 1 && cajas.lastPrompt() == "Proceso finalizado",
             qPrintable(cajas.transcript()));
    QVERIFY(!d.abierto());
    const QString nuevo = e.cob(ids[0]).value("CobRem").toString();
    QVERIFY(nuevo != r.codigo && nuevo.startsWith("B12345678-"));
    const QByteArray xml = e.lee("cambiada.XML");
    guarda("FDevReme.xml", xml);
    QCOMPARE(ValidaEsquemaSepa(xml), QString());
    QCOMPARE(cuenta(xml, "<DrctDbtTxInf>"), 3);
    // The three collections were already booked by the first remittance, so the new file must not
    // lower the risk again.
    for (int i : {0, 2, 4}) QCOMPARE(e.riesgo("C" + QString::number(i + 1)), 900.0);
    QCOMPARE(db::sesion().ProgramaActivo, QString());  // nobody set it in this test

    // Whole cancellation; No first changes nothing.
    FormDriver w = FormDriver::abre("FDevReme");
    w.escribe("SupPass", kClave);
    w.pulsa(Qt::Key_Tab);
    w.control<QComboBox>("cbRemesa")->setCurrentText(nuevo);
    w.pulsaEn("cbRemesa", Qt::Key_Return);
    const auto antes = e.tabla("Cobros");
    cajas.answer(vb::vbNo);
    w.clic("cmnAnular");
    QVERIFY(!w.abierto());
    // Answering No closes the window and leaves the collections as they were, so the test opens it
    // afresh to answer Yes.
    QCOMPARE(diferencia(antes, e.tabla("Cobros")), QString());
    FormDriver x = FormDriver::abre("FDevReme");
    x.escribe("SupPass", kClave);
    x.pulsa(Qt::Key_Tab);
    x.control<QComboBox>("cbRemesa")->setCurrentText(nuevo);
    x.pulsaEn("cbRemesa", Qt::Key_Return);
    cajas.answer(vb::vbYes);
    x.clic("cmnAnular");
    QVERIFY(!x.abierto());
    for (qint64 id : ids) QCOMPARE(e.estado(id), QString("I|..|-"));
    for (int i = 1; i <= 5; ++i) QCOMPARE(e.riesgo("C" + QString::number(i)), 1000.0);
}

void TestRemesas::dosPuestosConCortes() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    const QString datos = dir.path();
    // Few customers for many collections, so that both workstations often change the same
    // customer's risk.
    constexpr int kClientes = 6, kCobros = 60;
    double inicial = 0;
    {
        Cartera e(ruta, datos);
        for (int i = 1; i <= kClientes; ++i) e.cliente("C" + QString::number(i));
        for (int n = 1; n <= kCobros; ++n) {
            const QString c = "C" + QString::number(1 + n % kClientes);
            e.facturaDe(c, n);
            // Without a tick; the children tick what they remit.
            e.cobro(c, n, 10.0 + n, false);
        }
        // The total risk is 6000 at the start. At the end it must be that less the amounts of the
        // collections then in a remittance.
        inicial = 1000.0 * kClientes;
    }
    const qint64 fin = QDateTime::currentMSecsSinceEpoch() + 6000;
    QRandomGenerator azar(20261217);
    int semilla = 1;
    while (QDateTime::currentMSecsSinceEpoch() < fin) {
        QList<QProcess*> hijos;
        for (int i = 0; i < 2; ++i) {
            // Two children run at a time, each with a seed no earlier one had and a time limit of
            // 1.5 seconds.
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--hijo", ruta, datos, QString::number(semilla++),
                      QString::number(QDateTime::currentMSecsSinceEpoch() + 1500)});
            hijos << p;
        }
        // Both must be running before the kill, since the process id is valid only then.
        for (QProcess* p : hijos) QVERIFY(p->waitForStarted(10000));
        // Waits between 200 and 1099 ms, so the kill falls at varying moments of a child's work.
        QThread::msleep(200 + azar.bounded(900));
        ::kill(pid_t(hijos[azar.bounded(2)]->processId()), SIGKILL);
        // The survivor ends by its own time limit, so both are waited for before the next pair
        // starts.
        for (QProcess* p : hijos) {
            QVERIFY(p->waitForFinished(60000));
            delete p;
        }
    }
    Cartera e(ruta, datos);
    // A last pass gives committed files their final name and removes the rest, as the next
    // workstation to start would do.
    CompletaRemesasPendientes(datos + "/Correo");
    // Nothing but finished files is left, whenever the workstations were killed.
    for (const QString& f : QDir(datos + "/Correo").entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(f.endsWith(".XML"), qPrintable(f));
    // The latest file of each code holds each of its collections exactly once.
    QHash<QString, QByteArray> ficheros;  // code -> newest file
    QHash<QString, QDateTime> cuando;
    QDir correo(datos + "/Correo");
    for (const QFileInfo& f : correo.entryInfoList({"*.XML"}, QDir::Files)) {
        QFile q(f.filePath());
        QVERIFY(q.open(QIODevice::ReadOnly));
        const QByteArray xml = q.readAll();
        QCOMPARE(ValidaEsquemaSepa(xml), QString());
        // Drops the FSDD- of financed remittances so that the code compares with CobRem.
        const QRegularExpression re("<MsgId>(?:FSDD-)?([^<]*)</MsgId>");
        const QString codigo = re.match(QString::fromLatin1(xml)).captured(1);
        // A code freed by a cancellation can be taken again, so several files may carry it; the
        // most recently changed one counts.
        if (!cuando.contains(codigo) || f.lastModified() > cuando[codigo]) {
            cuando[codigo] = f.lastModified();
            ficheros[codigo] = xml;
        }
    }
    double remitido = 0;
    int enRemesa = 0;
    for (const auto& c : e.consulta("SELECT IdCob, CobEst, CobRem, CobImp, CobCli, CobFac FROM Cobros")) {
        const QString est = c.value("CobEst").toString(), rem = c.value("CobRem").toString();
        if (rem == "..") {
            QCOMPARE(est, QString("I"));
            continue;
        }
        QCOMPARE(est, QString("C"));
        QVERIFY2(ficheros.contains(rem), qPrintable(rem));
        // The blank at the end closes the number, so that one number cannot match the beginning of
        // a longer one.
        const QByteArray info = "FACTURA A/" + c.value("CobFac").toString().toLatin1() + " ";
        QCOMPARE(cuenta(ficheros[rem], info), 1);
        remitido += c.value("CobImp").toDouble();
        ++enRemesa;
    }
    double riesgo = 0;
    for (const auto& c : e.consulta("SELECT CliRie3A FROM Clientes")) riesgo += c.value("CliRie3A").toDouble();
    // A kill between stamping a collection and booking its risk would break this balance if the
    // two were not saved together. The tolerance covers sums of doubles.
    QVERIFY(qAbs(riesgo - (inicial - remitido)) < 1e-6);
    qInfo() << "collections in a remittance at the end:" << enRemesa << "files:" << ficheros.size();
}

void TestRemesas::dosRemesasSeguidasEnLaVentana() {
    Cartera e;
    ScriptedMsgBox cajas;
    QList<qint64> ids;
    for (int i = 1; i <= 5; ++i) {
        const QString c = "C" + QString::number(i);
        e.cliente(c);
        e.facturaDe(c, i);
        ids << e.cobro(c, i, 10.0 * i, false);
    }
    FormDriver d = FormDriver::abre("FBancaXML");
    const QString propuesto = d.texto("NomFile");
    QVERIFY2(QFileInfo(propuesto).fileName().startsWith("0001-"), qPrintable(propuesto));
    d.escribe("Banco1", "B1");
    d.pulsa(Qt::Key_Return);
    d.escribe("SeriePan", "A");
    d.pulsa(Qt::Key_Return);
    auto* rejilla = d.control<forms::Rejilla>("TDBGrid1");
    const int ok = rejilla->indiceColumna("CobMar");
    // Each remittance: tick some rows, Esc to the file frame, the dates, OK with the name proposed.
    const auto remesa = [&](QList<int> filas, QString& nombre) {
        d.pulsaEn("Fecha", Qt::Key_Return);
        d.pulsa(Qt::Key_Down);  // spent
        // The rows are positions in the grid as loaded for this remittance. QVERIFY leaves only
        // the lambda, so the test itself goes on.
        for (int f : filas) QVERIFY(rejilla->escribeCelda(f, ok, true));
        d.pulsa(Qt::Key_Escape);
        QCOMPARE(d.foco(), QString("Listar"));
        d.escribe("FechaCon", "07/05/26");
        d.pulsa(Qt::Key_Return);
        d.escribe("FechaCar", "12/05/26");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("NomFile"));
        cajas.clear();
        d.clic("cmnOK");
        QCOMPARE(cajas.transcript(), QString("Proceso finalizado"));
        // The box shows the file written.
        nombre = d.texto("NomFile");
        QVERIFY2(QFile::exists(nombre), qPrintable(nombre));
    };
    QString primero, segundo;
    // Takes three of the five. The grid is loaded again for the next remittance and then shows the
    // two left as rows 0 and 1.
    remesa({0, 1, 2}, primero);
    // Within the same second the second remittance takes the next one, and its name with it.
    remesa({0, 1}, segundo);
    QVERIFY2(primero != segundo, qPrintable(primero));
    QStringList ficheros = e.correo();
    QCOMPARE(ficheros.size(), 2);
    QVERIFY(ficheros.contains(QFileInfo(primero).fileName()));
    // Every remitted collection is in exactly one file: the one of its remittance.
    QHash<QString, QStringList> porCodigo;
    for (const QString& f : ficheros) {
        const QByteArray xml = e.lee(f);
        QCOMPARE(ValidaEsquemaSepa(xml), QString());
        const QString codigo = QRegularExpression("<MsgId>([^<]*)</MsgId>").match(QString::fromLatin1(xml)).captured(1);
        porCodigo[codigo] = facturasDe(xml);
    }
    int remitidos = 0;
    for (int i = 0; i < 5; ++i) {
        const QVariantMap c = e.cob(ids[i]);
        QCOMPARE(c.value("CobEst").toString(), QString("C"));
        // Counts the invoice over all files: 0 would be a file overwritten and 2 a collection
        // charged twice.
        int veces = 0;
        for (auto it = porCodigo.cbegin(); it != porCodigo.cend(); ++it)
            veces += int(it.value().count(factura(i + 1)));
        QCOMPARE(veces, 1);
        QVERIFY(porCodigo.value(c.value("CobRem").toString()).contains(factura(i + 1)));
        ++remitidos;
    }
    QCOMPARE(remitidos, 5);

    // A file that holds a remittance still in force is replaced only on an explicit yes.
    e.cliente("C6");
    const qint64 sexto = e.cobro("C6", 6, 60, false);
    d.pulsaEn("Fecha", Qt::Key_Return);
    d.pulsa(Qt::Key_Down);
    QVERIFY(rejilla->escribeCelda(0, ok, true));
    d.pulsa(Qt::Key_Escape);
    d.escribe("FechaCon", "08/05/26");  // a proposal of another day: the name typed is the user's
    d.pulsa(Qt::Key_Return);
    d.escribe("FechaCar", "12/05/26");
    d.pulsa(Qt::Key_Return);
    // Typed after the dates, because accepting them can put a proposed name in the box.
    d.escribe("NomFile", primero);
    const QByteArray antes = e.lee(QFileInfo(primero).fileName());
    cajas.clear();
    d.clic("cmnOK");  // no answer scripted: the default button
    QCOMPARE(cajas.count(), 1);
    QVERIFY2(cajas.lastPrompt().contains("¿Desea reemplazarlo?"), qPrintable(cajas.transcript()));
    // The style flag makes No the default, so pressing Return by habit keeps the existing file.
    QVERIFY(cajas.calls().last().style & vb::vbDefaultButton2);
    QCOMPARE(e.lee(QFileInfo(primero).fileName()), antes);
    // The refusal leaves the collection ticked and pending, so the second OK can send it without
    // another visit to the grid.
    QCOMPARE(e.estado(sexto), QString("I|..|M"));
    QCOMPARE(d.foco(), QString("NomFile"));
    cajas.clear();
    cajas.answer(vb::vbYes);
    d.clic("cmnOK");
    QCOMPARE(cajas.lastPrompt(), QString("Proceso finalizado"));
    QVERIFY(e.estado(sexto).startsWith("C|"));
    QCOMPARE(facturasDe(e.lee(QFileInfo(primero).fileName())), QStringList{factura(6)});
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FBancaXML-DosRemesas.png");
    d.pulsaEn("SeriePan", Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

void TestRemesas::dosPuestosConElNombrePropuesto() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    const QString datos = dir.path();
    {
        Cartera e(ruta, datos);
        for (int i = 1; i <= 40; ++i) {
            const QString c = "C" + QString::number(i);
            e.cliente(c);
            const qint64 id = e.cobro(c, i, 10.0 + i);
            // Odd numbers stay in series A and even ones go to B, so the children remit separate
            // sets of 20 and compete only for the code and the file name.
            if (i % 2 == 0) engine::baseEmpresa().execute("UPDATE Cobros SET CobSer = 'B' WHERE IdCob = ?", {id});
        }
    }
    // Two workstations, each with the name proposed for the same second.
    QList<QProcess*> hijos;
    for (const char* serie : {"A", "B"}) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), {"--propuesta", ruta, datos, serie});
        hijos << p;
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        delete p;
    }
    Cartera e(ruta, datos);
    const QStringList ficheros = e.correo();
    // Had one workstation written over the other's file, one file would be left and 20 numbers
    // would be missing below.
    QCOMPARE(ficheros.size(), 2);
    QStringList todas;
    for (const QString& f : ficheros) {
        const QByteArray xml = e.lee(f);
        QCOMPARE(ValidaEsquemaSepa(xml), QString());
        todas << facturasDe(xml);
    }
    todas.sort();
    QStringList esperadas;
    for (int i = 1; i <= 40; ++i) esperadas << factura(i);
    esperadas.sort();
    QCOMPARE(todas, esperadas);
    for (const auto& c : e.consulta("SELECT CobEst FROM Cobros")) QCOMPARE(c.value("CobEst").toString(), QString("C"));
}

// The names are the stopping points that hijoCortado compares: after the waiting file is created,
// and after it is written.
void TestRemesas::cortadaNoDejaRestos_data() {
    QTest::addColumn<QString>("punto");
    QTest::newRow("fichero creado") << "fichero";
    QTest::newRow("fichero escrito") << "escrito";
}

void TestRemesas::cortadaNoDejaRestos() {
    QFETCH(QString, punto);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    const QString datos = dir.path();
    QList<qint64> ids;
    {
        Cartera e(ruta, datos);
        for (int i = 1; i <= 3; ++i) {
            e.cliente("C" + QString::number(i));
            ids << e.cobro("C" + QString::number(i), i, 100);
        }
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {"--cortado", ruta, datos, punto});
    QVERIFY(p.waitForFinished(60000));
    // Shows that the child was killed at the point asked for and did not finish its remittance.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    // Something must have been left, hidden files included, or the clean-up checked below would
    // prove nothing.
    QVERIFY(!QDir(datos + "/Correo").entryList(QDir::Files | QDir::Hidden).isEmpty());
    Cartera e(ruta, datos);
    // The next run finds what the stopped one left and removes it: nothing was stamped.
    FormDriver d = FormDriver::abre("FBancaXML");
    QVERIFY(d.abierto());
    QCOMPARE(QDir(datos + "/Correo").entryList(QDir::Files | QDir::Hidden), QStringList());
    // The ticks are still there as well, so the remittance can be sent again as it was.
    for (qint64 id : ids) QCOMPARE(e.estado(id), QString("I|..|M"));
    d.pulsaEn("SeriePan", Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

void TestRemesas::fechasDeCargoYVencimiento() {
    Cartera e;
    e.cliente("C1");
    e.cliente("C2");
    const qint64 a = e.cobro("C1", 1, 100);
    const qint64 b = e.cobro("C2", 2, 50);
    // Due on 6 May, a day before the creation date of the 7th; the other collection falls due on
    // the 20th.
    engine::baseEmpresa().execute("UPDATE Cobros SET CobVto = ? WHERE IdCob = ?", {QDate(2026, 5, 6), b});
    // Sight: a charge date before the creation date refuses the remittance, nothing changes.
    PeticionRemesa p = e.peticion();
    p.fechaCar = QDate(2026, 5, 6);
    const auto antes = e.tabla("Cobros");
    ResultadoRemesa r = CreaRemesa(p);
    QVERIFY(!r.enviada);
    QCOMPARE(r.error, QString::fromUtf8(kCargoAnterior));
    QCOMPARE(diferencia(antes, e.tabla("Cobros")), QString());
    QCOMPARE(e.correo(), QStringList());
    // Financed: the collection due before the creation date stays out, pending and unmarked.
    p = e.peticion("financiada.XML");
    p.financiada = true;
    r = CreaRemesa(p);
    QVERIFY2(r.enviada, qPrintable(r.error));
    QCOMPARE(r.efectos, 1);
    QCOMPARE(r.descartes, QStringList{" El cliente: C2" + QString::fromUtf8(kVencidoAntes)});
    QCOMPARE(e.estado(b), QString("I|..|-"));
    QVERIFY(e.estado(a).startsWith("C|"));
    const QByteArray xml = e.lee("financiada.XML");
    // A financed remittance charges each collection on its due date, 20 May here, and not on the
    // request's charge date of 12 May.
    QVERIFY(xml.contains("<ReqdColltnDt>2026-05-20</ReqdColltnDt>"));
    QVERIFY(!xml.contains("<ReqdColltnDt>2026-05-06</ReqdColltnDt>"));
    // Charged on the creation date itself: taken.
    engine::baseEmpresa().execute("UPDATE Cobros SET CobMar = -1 WHERE IdCob = ?", {b});
    p = e.peticion("mismo-dia.XML");
    // Equal dates are the edge of the rule: the 7th is accepted where the 6th was refused. The
    // remittance is not financed, so the earlier due date of b does not matter.
    p.fechaCar = p.fechaCon;
    QVERIFY(CreaRemesa(p).enviada);
}

void TestRemesas::cifDeLaEmpresa_data() {
    QTest::addColumn<QString>("cif");
    QTest::addColumn<QString>("codigo");  // "" when refused
    // A country prefix, hyphens, blanks and small letters are removed before the number goes into
    // the code.
    QTest::newRow("prefijo con guion") << "ES-B12345678" << "B12345678";
    QTest::newRow("prefijo con blanco") << "es b 1234 5678" << "B12345678";
    QTest::newRow("nie") << "X-1234567-L" << "X1234567L";
    QTest::newRow("signo") << "B12345678&" << "";
    // Too long for a tax number; it is refused and not cut down to fit.
    QTest::newRow("largo") << "B123456789012" << "";
}

void TestRemesas::cifDeLaEmpresa() {
    QFETCH(QString, cif);
    QFETCH(QString, codigo);
    Cartera e;
    e.cliente("C1");
    const qint64 a = e.cobro("C1", 1, 100);
    dao::Recordset& rs = db::sesion().rsEmpresas;
    rs.edit();
    rs["EmpCIF"] = cif;
    rs.update();
    const ResultadoRemesa r = CreaRemesa(e.peticion());
    if (codigo.isEmpty()) {
        QVERIFY(!r.enviada);
        // The message has to repeat the number as it was entered, so the user can find what to
        // correct.
        QVERIFY2(r.error.contains("identificador de acreedor") && r.error.contains(cif),
                 qPrintable(r.error));
        QCOMPARE(e.estado(a), QString("I|..|M"));
        return;
    }
    QVERIFY2(r.enviada, qPrintable(r.error));
    QCOMPARE(r.codigo, codigo + "-2026-05-07-09:05:03");
    QCOMPARE(e.estado(a), "C|" + r.codigo + "|-");
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The child options are handled before Qt Test reads the arguments. The count includes the
    // program name and the option itself, so three values need at least 5.
    if (argc >= 5 && QByteArray(argv[1]) == "--propuesta")
        return hijoPropuesta(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]));
    if (argc >= 5 && QByteArray(argv[1]) == "--cortado")
        return hijoCortado(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    if (argc >= 6 && QByteArray(argv[1]) == "--hijo")
        return hijo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toLongLong());
    TestRemesas t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_remesas.moc"
