// Moving a delivery note to another customer or series: the lines taken back and posted again
// under the new keys and date, the texts unchanged, the whole move one transaction (a failed
// import, a killed process or a damaged file leave the note where it was), and two
// workstations moving different notes at once.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/vb/MsgBox.h"
#include "platform/db/Recordset.h"
#include "sales/TraspasoAlbaranes.h"
#include "support/EngineFixture.h"
#include "support/FilasMotor.h"
#include "support/ScriptedMsgBox.h"

#include "DatosTraspaso.h"

using namespace sales;
using namespace engine;

namespace {

// The tables huella compares. A change a move makes in a table missing from this list would go
// unnoticed by the "nothing changed" checks.
const QStringList kTablas = {"Cabece", "Histo", "Almacen", "Clientes", "Series", "Zonas", "Familias"};

// The source series is always A and the new date always 10 April 2024. The notes of these tests
// are dated 15 March, so a move also shifts the amounts from one month to the next. FormateaNumero
// pads with blanks to six places: 7 becomes "     7", the form the keys need.
PeticionTraspaso peticion(const QString& origen, int numero, const QString& destino,
                          const QString& serie) {
    PeticionTraspaso p;
    p.clienteOrigen = origen;
    p.serieOrigen = "A";
    p.numeroOrigen = FormateaNumero(numero);
    p.clienteDestino = destino;
    p.serieDestino = serie;
    p.fecha = QDate(2024, 4, 10);
    return p;
}

// Filters by customer alone, so lines of any series, number or document class count. Tests that
// expect an exact size rely on the customer having no other lines.
QList<FilaMotor> lineasDe(const QString& cliente) {
    QList<FilaMotor> r;
    for (const FilaMotor& f : filasMotor("Histo"))
        if (f.s("HisPer") == cliente) r << f;
    return r;
}

// The callers write the ordinal as a base plus the month: in Clientes 46 + 3 = 49 is March and 46
// + 4 = 50 is April. Inserting a column before these would shift every such check.
double acumulado(EmpresaMotor& e, const char* tabla, const char* indice, const QString& clave,
                 int ordinal) {
    return e.campo(tabla, indice, {clave}, ordinal);
}

QByteArray huella(EmpresaMotor& e) {
    return huellaMotor(e, kTablas);
}

}  // namespace

// Qt Test runs the private slots in the order declared here. Each one opens its own EmpresaMotor
// and loads its own data, so none depends on rows left by another.
class TestTraspaso : public QObject {
    Q_OBJECT
private slots:
    void mueveUnaNotaDeTresLineas();
    void rechazos();
    void notaSinLineasSeMueveComoCabecera();
    void mueveUnPedido();
    void unFalloLoDejaTodoComoEstaba();
    void ficherosDanados();
    void procesoMatadoDejaLaNotaEnUnSitio();
    void dosPuestosMuevenNotasDistintas();
};

// Follows one move through everything it touches: header, lines, texts, totals, monthly
// accumulators, series counter and transfer file, then a second move to see how the next number is
// chosen.
void TestTraspaso::mueveUnaNotaDeTresLineas() {
    EmpresaMotor e;
    datosBase(e);
    db::sesion().ProgramaActivo = "PCBOALBA";
    const CabeceraDocumento cab = nota("CA", 7, 3);
    QVERIFY(cab.IdCab != 0);
    // Read after the note is posted, so the later comparison is with the posted state: the move
    // gives the stock back and takes it again, and the sum must come to nothing.
    const double stock = e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct");
    // Three lines of 20.0 make 60.0 in March. Without this check the zero expected after the move
    // could also mean that nothing had ever been added.
    QCOMPARE(acumulado(e, "Clientes", "CliCodKey", "CA", 46 + 3), 60.0);

    const InformeTraspaso inf = TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", 7, "CB", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoTraspaso::Traspasado));
    // No note of series B yet: the series' counter.
    QCOMPARE(inf.numero, QString("    40"));
    // The key runs type, class, series, customer, number. The number must carry its blanks or the
    // search finds nothing, and this check would then pass for the wrong reason.
    QVERIFY(e.fila("Cabece", "CabCodNumKey", {"C", "A", "A", "CA", "     7"}).isEmpty());
    QVERIFY(lineasDe("CA").isEmpty());
    const QList<FilaMotor> nuevas = lineasDe("CB");
    QCOMPARE(nuevas.size(), 3);
    for (const FilaMotor& l : nuevas) {
        QCOMPARE(l.s("HisSer"), QString("B"));
        QCOMPARE(l.s("HisDoc2"), QString("    40"));
        QCOMPARE(l.v.value("HisFec").toDate(), QDate(2024, 4, 10));
        QCOMPARE(l.v.value("HisFec2").toDate(), QDate(2024, 4, 10));
        QCOMPARE(l.s("HisDoc1"), QString());
        // The description goes out to the transfer file and comes back, so it is compared whole
        // with the text the note was created with.
        QCOMPARE(l.s("HisDes"), kDescripcion);
        QCOMPARE(l.d("HisImp"), 20.0);
    }
    const QVariantList destino = e.fila("Cabece", "CabCodNumKey", {"C", "A", "B", "CB", "    40"});
    QVERIFY(!destino.isEmpty());
    dao::Recordset& rs = tabla(db::sesion().rsCabece, "Cabece");
    // buscaIgual leaves the session's recordset on the row it finds. The three reads by column
    // name below depend on that position, so the search has to succeed first.
    QVERIFY(buscaIgual(rs, "CabCodNumKey", {"C", "A", "B", "CB", "    40"}));
    QCOMPARE(rs["CabTex"].toString(), kObservacion);
    QCOMPARE(rs["CabTot"].toDouble(), 60.0);
    QCOMPARE(rs["CabFec"].value().toDate(), QDate(2024, 4, 10));

    // Stock unchanged overall; March of A's accumulators loses, April of B's gains.
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), stock);
    // CA loses its 60.0 in column 49 and CB gains it in column 50: the taking back uses the old
    // customer and month, the posting the new ones.
    QCOMPARE(acumulado(e, "Clientes", "CliCodKey", "CA", 46 + 3), 0.0);
    QCOMPARE(acumulado(e, "Clientes", "CliCodKey", "CB", 46 + 4), 60.0);
    QCOMPARE(acumulado(e, "Series", "SerCodKey", "A", 11 + 3), 0.0);
    QCOMPARE(acumulado(e, "Series", "SerCodKey", "B", 11 + 4), 60.0);
    QCOMPARE(acumulado(e, "Zonas", "ZonCodKey", "Z1", 1 + 3), 0.0);
    // The family is the same before and after, so here only the month moves: column 7 falls to
    // zero and column 8 of the same row receives the 60.0.
    QCOMPARE(acumulado(e, "Familias", "FamCodKey", "F1", 4 + 3), 0.0);
    QCOMPARE(acumulado(e, "Familias", "FamCodKey", "F1", 4 + 4), 60.0);
    // Number 40 was used, so the counter must already offer 41.
    QCOMPARE(e.fila("Series", "SerCodKey", {"B"})[7].toString(), QString("    41"));

    // The transfer file stays in the user's work folder: the header and the three lines.
    QVERIFY(inf.fichero.startsWith(CarpetaTrabajo()));
    QFile f(inf.fichero);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lineas = f.readAll().split('\n');
    QCOMPARE(lineas.size(), 5); // 4 lines and the empty rest after the last CR LF
    // The header in the file holds the source's keys and date. The new customer, series and date
    // come from the request when the file is imported.
    QVERIFY(lineas[0].startsWith("C,C,A,A,CA,     7,15/03/24,"));
    QVERIFY(lineas[1].startsWith("L,"));

    // The next move of series B takes the highest number + 1, whatever the counter says.
    nota("CA", 8, 1);
    // The counter goes back to 5 while note 40 already exists in series B. The move must give 40 +
    // 1 = 41; trusting the counter would give 5.
    e.cambia("Series", "SerCodKey", {"B"}, {{"SerAlb", "     5"}});
    const InformeTraspaso otro = TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", 8, "CB", "B"));
    QCOMPARE(otro.numero, QString("    41"));
}

// Runs four requests that must be refused against one database and compares the fingerprint once
// at the end, so a write by any of them fails the test.
void TestTraspaso::rechazos() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 1);
    nota("CA", 9, 1, "F");
    const QByteArray antes = huella(e);
    struct Caso {
        PeticionTraspaso p;
        ResultadoTraspaso r;
    };
    // The first case differs from the source in date and is still refused: only customer and
    // series make a new destination. The last names a number that exists for CA but not for CB, so
    // the search must use the whole key.
    const QList<Caso> casos = {{peticion("CA", 7, "CA", "A"), ResultadoTraspaso::MismoDestino},
                               {peticion("CA", 9, "CB", "A"), ResultadoTraspaso::EstadoIncorrecto},
                               {peticion("CA", 8, "CB", "A"), ResultadoTraspaso::NoExiste},
                               {peticion("CB", 7, "CA", "A"), ResultadoTraspaso::NoExiste}};
    for (const Caso& c : casos)
        QCOMPARE(int(TraspasaAlbaran(TraspasoDeAlbaranes(), c.p).resultado), int(c.r));
    QCOMPARE(huella(e), antes);
    // Same customer, other series: it runs.
    QCOMPARE(int(TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", 7, "CA", "B")).resultado),
             int(ResultadoTraspaso::Traspasado));
}

void TestTraspaso::notaSinLineasSeMueveComoCabecera() {
    EmpresaMotor e;
    datosBase(e);
    // Zero lines give a header alone. The check on IdCab makes sure it was really created before
    // the move is asked for.
    const CabeceraDocumento cab = nota("CA", 7, 0);
    QVERIFY(cab.IdCab != 0);
    const InformeTraspaso inf = TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", 7, "CB", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoTraspaso::Traspasado));
    QVERIFY(e.fila("Cabece", "CabCodNumKey", {"C", "A", "A", "CA", "     7"}).isEmpty());
    QVERIFY(!e.fila("Cabece", "CabCodNumKey", {"C", "A", "B", "CB", "    40"}).isEmpty());
}

// The order is written straight into the tables instead of being made by nota, so its header total
// has to agree by hand with its lines: 2 x 10.0 = 20.0.
void TestTraspaso::mueveUnPedido() {
    EmpresaMotor e;
    datosBase(e);
    // Orders take their number from SerPCli, not from the delivery-note counter. With no order yet
    // in series B the move uses 12 and leaves 13 in column 4.
    e.cambia("Series", "SerCodKey", {"B"}, {{"SerPCli", "    12"}});
    for (int i = 0; i < 2; ++i)
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PCL"},
                         {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "A"}, {"HisPer", "CA"},
                         {"HisDoc2", "     3"}, {"HisFec", QDate(2024, 2, 10)}, {"HisAlm", "A1"},
                         {"HisRef", "ART1"}, {"HisCan", 1.0}, {"HisPre", 10.0}, {"HisImp", 10.0},
                         {"HisDes", kDescripcion}});
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                      {"CabPer", "CA"}, {"CabNum", "     3"}, {"CabFec", QDate(2024, 2, 10)},
                      {"CabTot", 20.0}});
    // A delivery note of the same number is not an order: refused as missing.
    nota("CA", 4, 1);
    PeticionTraspaso p = peticion("CA", 4, "CB", "B");
    QCOMPARE(int(TraspasaAlbaran(TraspasoDePedidos(), p).resultado), int(ResultadoTraspaso::NoExiste));
    p = peticion("CA", 3, "CB", "B");
    const InformeTraspaso inf = TraspasaAlbaran(TraspasoDePedidos(), p);
    QCOMPARE(int(inf.resultado), int(ResultadoTraspaso::Traspasado));
    QCOMPARE(inf.numero, QString("    12"));
    QVERIFY(inf.fichero.endsWith("CboPcl.@@@"));
    QVERIFY(e.fila("Cabece", "CabCodNumKey", {"C", "P", "A", "CA", "     3"}).isEmpty());
    QVERIFY(!e.fila("Cabece", "CabCodNumKey", {"C", "P", "B", "CB", "    12"}).isEmpty());
    const QList<FilaMotor> lineas = lineasDe("CB");
    QCOMPARE(lineas.size(), 2);
    QCOMPARE(lineas[0].s("HisDef"), QString("P"));
    QCOMPARE(lineas[0].s("HisDes"), kDescripcion);
    QCOMPARE(e.fila("Series", "SerCodKey", {"B"})[4].toString(), QString("    13"));
}

// A failure halfway comes back as Fallido with a reason, and the rollback has to restore the
// source note already taken back. The same note is then moved for real, which shows that the
// failure left it usable.
void TestTraspaso::unFalloLoDejaTodoComoEstaba() {
    EmpresaMotor e;
    datosBase(e);
    nota("CA", 7, 3);
    const QByteArray antes = huella(e);
    // A destination series that does not exist fails after the source was taken back.
    InformeTraspaso inf = TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", 7, "CB", "Z"));
    QCOMPARE(int(inf.resultado), int(ResultadoTraspaso::Fallido));
    QVERIFY(inf.motivo.contains("series"));
    QCOMPARE(huella(e), antes);
    // A destination number taken by another document: the next one is used.
    nota("CB", 40, 1);
    // nota creates the document in series A, so its header is rewritten to series B. Number 40 is
    // now taken there, while the counter has not advanced to show it. The move must end in 41.
    e.cambia("Cabece", "CabCodNumKey", {"C", "A", "A", "CB", "    40"}, {{"CabSer", "B"}});
    inf = TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", 7, "CB", "B"));
    QCOMPARE(int(inf.resultado), int(ResultadoTraspaso::Traspasado));
    QCOMPARE(inf.numero, QString("    41"));
}

// Feeds 400 damaged copies of a good file to the import: 11 fixed ones, then 389 random ones. Each
// must either be refused with a reason and no change, or be imported whole as one more header.
void TestTraspaso::ficherosDanados() {
    EmpresaMotor e;
    ScriptedMsgBox cajas; // a damaged code reports its missing master row
    datosBase(e);
    nota("CA", 7, 3);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("CboAlba.@@@");
    QVERIFY(ExportaDocumento(TraspasoDeAlbaranes(), "CA", "A", "     7", ruta, nullptr));
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bueno = f.readAll();
    // Splitting at LF leaves the CR at the end of each piece, so adding "\n" below rebuilds a
    // complete CR LF line.
    const QList<QByteArray> lineas = bueno.split('\n');
    // The fixed seed repeats the same damage on each run, so the case number in a failure message
    // is enough to reproduce it.
    QRandomGenerator rnd(20241217);
    // QByteArray::replace changes all the matches and returns the bytes untouched if there are
    // none. The patterns must therefore really occur in the exported file, or the case carries no
    // damage.
    const QList<QByteArray> fijos = {
        QByteArray(),
        bueno.left(bueno.size() / 2),
        QByteArray(bueno).replace("\r\nL,", "\rL,"),
        lineas[1] + "\n" + lineas[0] + "\n",
        bueno + lineas[0] + "\n",
        lineas.mid(1).join('\n'),
        QByteArray(bueno).replace(",20,", ",1e999,"),
        QByteArray(bueno).replace(",20,", ",--2,"),
        QByteArray(bueno).replace("15/03/24", "31/02/24"),
        QByteArray(bueno).replace("\r\nL,", "\r\nX,"),
        bueno + "L," + QByteArray(db::kLineaMaxima + 1, '9') + "\r\n",
    };
    int fallidos = 0, importados = 0;
    for (int i = 0; i < 400; ++i) {
        QByteArray b;
        if (i < fijos.size()) {
            b = fijos[i];
        } else {
            b = bueno;
            switch (rnd.bounded(3)) {
            case 0: b.truncate(int(rnd.bounded(b.size()))); break;
            case 1:
                // The limit is drawn again on each pass, so between 1 and 4 bytes are overwritten:
                // the first always, a second in 3 of 4 cases, a fourth in about 3 of 32.
                for (int k = 0; k < 1 + int(rnd.bounded(4)); ++k)
                    b[int(rnd.bounded(b.size()))] = char(rnd.bounded(256));
                break;
            default: b.insert(int(rnd.bounded(b.size())), QByteArray(1, ",\r\n0-.S/"[rnd.bounded(8)]));
            }
        }
        // Taken anew for each case, because an earlier case that was imported has changed the
        // database.
        const QByteArray antes = huella(e);
        const int cabeceras = e.filas("Cabece");
        QString motivo;
        bool bien = false;
        try {
            // Only the import runs here; the source note is not taken back. That is why success
            // means one header more and not the same count. A refusal arrives as false with motivo
            // filled or as a Rechazo, and both end in motivo.
            bien = Contabilizacion::ejecutaUnaVez(
                [&] { ImportaDocumento(TraspasoDeAlbaranes(), b, peticion("CA", 7, "CB", "B"), nullptr); },
                &motivo);
        } catch (const Rechazo& r) {
            motivo = r.texto();
        }
        if (bien) {
            ++importados;
            QCOMPARE(e.filas("Cabece"), cabeceras + 1);
        } else {
            ++fallidos;
            QVERIFY2(!motivo.isEmpty(), qPrintable(QString("case %1").arg(i)));
            QVERIFY2(huella(e) == antes, qPrintable(QString("case %1: %2").arg(i).arg(motivo)));
        }
        // The fixed cases must be refused, except case 1, the file cut in half, for which either
        // outcome is accepted. The random ones may also turn out importable.
        if (i < fijos.size() && i != 1) QVERIFY2(!bien, qPrintable(QString("case %1").arg(i)));
    }
    qInfo() << "damaged files: imported" << importados << "refused" << fallidos;
}

namespace {

// The child of the kill test: moves note 7 of CA to CB, series B, and says when it starts.
int hijoTraspaso(const QString& ruta) {
    EmpresaMotor e(ruta);
    db::sesion().ProgramaActivo = "PCBOALBA";
    // Written once the company is open and before the move starts: the parent begins its random
    // delay when it reads this.
    QTextStream(stdout) << "empieza\n" << Qt::flush;
    const InformeTraspaso inf = TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", 7, "CB", "B"));
    return inf.resultado == ResultadoTraspaso::Traspasado ? 0 : 1;
}

// Runs as one workstation of the race: opens the shared file, waits for the common start time and
// moves its note. The exit code tells the parent whether it succeeded.
int hijoCarrera(const QString& ruta, int numero, qint64 salida) {
    EmpresaMotor e(ruta);
    // Nobody is there to answer a box. The low three bits of the style give the button set;
    // Retry/Cancel is answered Retry, without a limit of its own, so the parent's 120-second wait
    // is what ends a conflict that never clears.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    db::sesion().ProgramaActivo = "PCBOALBA";
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::msleep(1);
    const InformeTraspaso inf =
        TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", numero, "CB", "B"));
    QTextStream(stdout) << inf.numero << " " << inf.motivo << "\n";
    return inf.resultado == ResultadoTraspaso::Traspasado ? 0 : 1;
}

}  // namespace

// Kills a child at a random point of the move and reopens its database. The content must equal the
// state before or the state after, both recorded from an undisturbed run.
void TestTraspaso::procesoMatadoDejaLaNotaEnUnSitio() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        datosBase(e);
        nota("CA", 7, 20);
    }
    QByteArray antes, despues;
    qint64 duracionUs = 0;
    {
        // The reference run works on its own copy, so ruta keeps the unmoved note for the
        // attempts. Its request must stay the same as the child's, or despues would never match.
        QTemporaryDir otro;
        const QString copia = otro.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, copia));
        EmpresaMotor e(copia);
        antes = huella(e);
        QElapsedTimer t;
        t.start();
        QCOMPARE(int(TraspasaAlbaran(TraspasoDeAlbaranes(), peticion("CA", 7, "CB", "B")).resultado),
                 int(ResultadoTraspaso::Traspasado));
        duracionUs = t.nsecsElapsed() / 1000;
        despues = huella(e);
    }
    int vistoAntes = 0, vistoDespues = 0;
    for (int intento = 0; intento < 10; ++intento) {
        QTemporaryDir copia;
        const QString rutaCopia = copia.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, rutaCopia));
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {"--traspaso", rutaCopia});
        QVERIFY(p.waitForReadyRead(30000));
        // The delay goes from 0 to twice the measured time: for a move of 30000 us, up to 60000
        // us. Kills can so fall before, during and after the move.
        QThread::usleep(QRandomGenerator::global()->bounded(int(duracionUs * 2) + 1));
        ::kill(pid_t(p.processId()), SIGKILL);
        // The child must be gone before its file is opened again, or the fingerprint could be
        // taken beside a live process.
        QVERIFY(p.waitForFinished(30000));
        EmpresaMotor e(rutaCopia);
        const QByteArray h = huella(e);
        if (h == antes) ++vistoAntes;
        else if (h == despues) ++vistoDespues;
        else QFAIL(qPrintable(QString("attempt %1: the note is half moved").arg(intento)));
    }
    qInfo() << "move takes" << duracionUs << "us; killed before:" << vistoAntes
            << "after:" << vistoDespues;
}

void TestTraspaso::dosPuestosMuevenNotasDistintas() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        datosBase(e);
        nota("CA", 7, 5);
        nota("CA", 8, 5);
    }
    // The start lies 1.5 seconds ahead so that both children can open the company first and then
    // begin together.
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
    QList<QProcess*> hijos;
    for (int n : {7, 8}) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--carrera", ruta, QString::number(n), QString::number(salida)});
        hijos << p;
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(120000));
        qInfo().noquote() << "child:" << p->readAllStandardOutput().trimmed();
        QCOMPARE(p->exitCode(), 0);
    }
    EmpresaMotor e(ruta);
    // Which note gets 40 and which 41 depends on who comes first, so only the two numbers are
    // checked.
    QVERIFY(!e.fila("Cabece", "CabCodNumKey", {"C", "A", "B", "CB", "    40"}).isEmpty());
    QVERIFY(!e.fila("Cabece", "CabCodNumKey", {"C", "A", "B", "CB", "    41"}).isEmpty());
    QCOMPARE(lineasDe("CB").size(), 10);
    QVERIFY(lineasDe("CA").isEmpty());
    QCOMPARE(e.fila("Series", "SerCodKey", {"B"})[7].toString(), QString("    42"));
    // Ten lines of 20.0 make 200.0. An update lost between the two processes would leave less.
    QCOMPARE(acumulado(e, "Clientes", "CliCodKey", "CB", 46 + 4), 200.0);
}

// The tests start this same executable as their child, so the two flags are handled before QTest
// sees the arguments. They need 3 and 5 arguments, counting the program name.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--traspaso")
        return hijoTraspaso(QString::fromLocal8Bit(argv[2]));
    if (argc >= 5 && QByteArray(argv[1]) == "--carrera")
        return hijoCarrera(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                           QByteArray(argv[4]).toLongLong());
    TestTraspaso t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_traspaso.moc"
