#include "shell/RegistroProcesos.h"

#include <QtTest>

using namespace shell;

namespace {

// Column order of the expected grid below.
const QStringList kCodigos = {"PFACTU",   "PEMIFAC3", "PFACDIR",    "PPLANTI",    "PACTUALI",
                              "PCONFAC",  "PCONEFE",  "PSUPRIME",   "PCBOALBA",   "PALBAFAC",
                              "PSUPCONFAC", "PSUPCONEFE", "PSUPCONREME"};

// For each invoicing option being started: 'X' where another user's row running the column's
// option refuses it.
const QList<QPair<QString, QString>> kEsperado = {
    {"PFACTU", "....XXX...XXX"},     {"PEMIFAC3", "....XXX...XXX"},
    {"PFACDIR", "....XXX...XXX"},    {"PPLANTI", "....XXX...XXX"},
    {"PACTUALI", "XXX.XXXXXXXXX"},   {"PCONFAC", "XXX.XXXXXXXXX"},
    {"PCONEFE", "XXX.XXXXXXXXX"},    {"PSUPRIME", "....XXXX..XXX"},
    {"PCBOALBA", "....XXX.X.XXX"},   {"PALBAFAC", "....XXX...XXX"},
    {"PSUPCONFAC", "XXX.XXXXXXXXX"}, {"PSUPCONEFE", "XXX.XXXXXXXX."},
    {"PSUPCONREME", "XXX.XXXXXXX.X"},
};

FilaLisErr fila(qint64 id, const QString& usu, const QString& cif, const QString& tex,
                const QString& nom = "EMPRESA DEMO") {
    return FilaLisErr{id, usu, nom, cif, tex};
}

}  // namespace

class TestTablaConflictos : public QObject {
    Q_OBJECT
private slots:
    void grupos() {
        QCOMPARE(std::count_if(kCodigos.begin(), kCodigos.end(), esProcesoFacturacion), 13L);
        QVERIFY(esProcesoExclusivo("PCIERRE"));
        QVERIFY(esProcesoExclusivo("PBORSER"));
        QVERIFY(!esProcesoExclusivo("PFACTU"));
        QVERIFY(!esProcesoFacturacion("PCABECE"));
        QVERIFY(!esProcesoFacturacion("pfactu"));  // codes are compared exactly
        QVERIFY(esAperturaFacturacion("PPLANTI"));
        QVERIFY(!esAperturaFacturacion("PALBAFAC"));
    }

    // Every pair of invoicing options, started by one user while another runs the other: the
    // refusal names the other user and his process; an admission registers the row and leaves
    // the invoicing marker.
    void parejas_data() {
        QTest::addColumn<QString>("inicia");
        QTest::addColumn<QString>("otro");
        QTest::addColumn<bool>("rechazado");
        for (const auto& [inicia, fila] : kEsperado)
            for (int i = 0; i < kCodigos.size(); ++i)
                QTest::addRow("%s contra %s", qPrintable(inicia), qPrintable(kCodigos[i]))
                    << inicia << kCodigos[i] << (fila[i] == 'X');
    }
    void parejas() {
        QFETCH(QString, inicia);
        QFETCH(QString, otro);
        QFETCH(bool, rechazado);
        QCOMPARE(TablaConflictos(inicia, otro, "PROCESO"), rechazado);

        const QList<FilaLisErr> filas = {fila(1, "ANA", "EMP1", "MENU"),
                                         fila(2, "LUIS", otro, "PROCESO DE LUIS")};
        const PlanRegistro plan =
            planificaRegistro(filas, {"PROCESO DE ANA", inicia, "", "ANA"});
        QCOMPARE(plan.admitido, !rechazado);
        if (rechazado) {
            QVERIFY(plan.conflicto.has_value());
            QCOMPARE(plan.conflicto->usu, QString("LUIS"));
            QCOMPARE(plan.conflicto->tex, QString("PROCESO DE LUIS"));
            QVERIFY(!plan.reutiliza && !plan.agregaFila && plan.marcador.isEmpty());
            QVERIFY(plan.borrar.isEmpty());
        } else {
            QCOMPARE(plan.reutiliza, std::optional<qint64>(1));
            QCOMPARE(plan.marcador, QString(kMarcaFacturacion));
        }
    }

    // The rules that look at the other process's title.
    void porTitulo_data() {
        QTest::addColumn<QString>("inicia");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<bool>("rechazado");
        QTest::newRow("emision contra fact. directa") << "PFACTU" << "FACTURACION DIRECTA" << true;
        QTest::newRow("emision contra alb/factura") << "PFACTU" << "ALBARANES/FACTURAS" << true;
        QTest::newRow("emision contra albaranes") << "PFACTU" << "ALBARANES" << false;
        QTest::newRow("directa contra emision") << "PFACDIR" << "EMISION DE FACTURAS" << true;
        QTest::newRow("alb/fac contra emision") << "PALBAFAC" << "EMISION DE FACTURAS" << true;
        QTest::newRow("plantillas contra emision") << "PPLANTI" << "EMISION DE FACTURAS" << false;
        QTest::newRow("minusculas") << "PFACDIR" << "Emision de Facturas" << false;
    }
    void porTitulo() {
        QFETCH(QString, inicia);
        QFETCH(QString, titulo);
        QFETCH(bool, rechazado);
        QCOMPARE(TablaConflictos(inicia, "PCABECE", titulo), rechazado);
    }

    void cierreExclusivo() {
        // With another user only in the menu, the close starts and leaves its marker.
        QList<FilaLisErr> filas = {fila(1, "ANA", "EMP1", "MENU"), fila(2, "LUIS", "", "MENU")};
        PlanRegistro p = planificaRegistro(filas, {"CIERRE DE GESTION", "PCIERRE", "", "ANA"});
        QVERIFY(p.admitido);
        QCOMPARE(p.reutiliza, std::optional<qint64>(1));
        QCOMPARE(p.marcador, QString(kMarcaExclusivo));

        // Then every other process of every user is refused, naming the closing user.
        filas = {fila(1, "ANA", "PCIERRE", "CIERRE DE GESTION"),
                 fila(3, "ANA", "PCIERRE", "CIERRE DE GESTION", kMarcaExclusivo),
                 fila(2, "LUIS", "", "MENU")};
        for (const char* usuario : {"LUIS", "ANA"}) {
            p = planificaRegistro(filas, {"ALBARANES", "PCABECE", "", usuario});
            QVERIFY(!p.admitido);
            QCOMPARE(p.conflicto->usu, QString("ANA"));
            QCOMPARE(p.conflicto->tex, QString("CIERRE DE GESTION"));
        }

        // An exclusive process is refused by any other user's open window.
        filas = {fila(1, "ANA", "EMP1", "MENU"), fila(2, "LUIS", "PCABECE", "ALBARANES")};
        p = planificaRegistro(filas, {"CIERRE DE GESTION", "PCIERRE", "", "ANA"});
        QVERIFY(!p.admitido);
        QCOMPARE(p.conflicto->tex, QString("ALBARANES"));
        QVERIFY(!p.reutiliza && !p.agregaFila);
    }

    void marcadoresViejos() {
        // Markers left titled "MENU" go away with the next start and do not block it.
        const QList<FilaLisErr> filas = {
            fila(1, "ANA", "EMP1", "MENU"),
            fila(5, "LUIS", "PCIERRE", "MENU", kMarcaExclusivo),
            fila(6, "PEPE", "PFACTU", "MENU", kMarcaFacturacion)};
        const PlanRegistro p = planificaRegistro(filas, {"EMISION DE FACTURAS", "PFACTU", "", "ANA"});
        QVERIFY(p.admitido);
        QCOMPARE(p.borrar, QList<qint64>({5, 6}));
    }

    void facturacionDirectaEnParalelo() {
        QList<FilaLisErr> filas = {
            fila(1, "ANA", "PFACDIR", "FACTURACION DIRECTA"),
            fila(2, "ANA", "PFACDIR", "FACTURACION DIRECTA", kMarcaFacturacion),
            fila(3, "LUIS", "EMP1", "MENU")};
        PlanRegistro p = planificaRegistro(filas, {"FACTURACION DIRECTA", "PFACDIR", "", "LUIS"});
        QVERIFY(p.admitido);
        QCOMPARE(p.marcador, QString(kMarcaFacturacion));

        filas << fila(4, "LUIS", "PFACDIR", "FACTURACION DIRECTA", kMarcaFacturacion);
        filas[2].cif = "PFACDIR";
        filas[2].tex = "FACTURACION DIRECTA";
        p = planificaRegistro(filas, {"EMISION DE FACTURAS", "PFACTU", "", "PEPE"});
        QVERIFY(!p.admitido);
        QCOMPARE(p.conflicto->tex, QString("FACTURACION DIRECTA"));

        // Another user's invoicing marker of a different title stops an invoicing opener.
        filas = {fila(1, "ANA", "PFACTU", "EMISION DE FACTURAS"),
                 fila(2, "ANA", "PFACTU", "EMISION DE FACTURAS", kMarcaFacturacion)};
        p = planificaRegistro(filas, {"EMISION DE FACTURAS", "PFACTU", "", "LUIS"});
        QVERIFY(!p.admitido);
        QCOMPARE(p.conflicto->nom, QString(kMarcaFacturacion));
        // ...but not his own.
        p = planificaRegistro(filas, {"PLANTILLAS", "PPLANTI", "", "ANA"});
        QVERIFY(p.admitido);
    }

    void conflictoNoEsElPrimero() {
        const QList<FilaLisErr> filas = {
            fila(1, "BEA", "PCABECE", "ALBARANES"), fila(2, "CARLOS", "PCLIENTE", "CLIENTES"),
            fila(3, "ZOE", "PFACTU", "EMISION DE FACTURAS")};
        const PlanRegistro p =
            planificaRegistro(filas, {"ACTUALIZACION DE FACTURAS", "PACTUALI", "", "ANA"});
        QVERIFY(!p.admitido);
        QCOMPARE(p.conflicto->usu, QString("ZOE"));
    }

    void usuariosEnElMenuNoBloquean() {
        // Menu rows carry whatever option code was active when the company was opened.
        const QList<FilaLisErr> filas = {fila(1, "BEA", "PCONFAC", "MENU"),
                                         fila(2, "CARLOS", "EMP1", "MENU")};
        const PlanRegistro p =
            planificaRegistro(filas, {"SUPRESION CONTAB. EFECTOS", "PSUPCONEFE", "", "ANA"});
        QVERIFY(p.admitido);
        QVERIFY(p.agregaFila);  // ANA has no row of her own: one is added
    }

    void nadaDeOtroUsuarioSeToca() {
        // "AAA" sorts before everybody and has no row: nothing of another user is reused.
        const QList<FilaLisErr> filas = {fila(1, "BEA", "EMP1", "MENU"),
                                         fila(2, "BEA", "PCIERRE", "MENU", kMarcaExclusivo)};
        PlanRegistro p = planificaRegistro(filas, {"CLIENTES", "PCLIENTE", "", "AAA"});
        QVERIFY(p.admitido);
        QVERIFY(!p.reutiliza);
        QVERIFY(p.agregaFila);
        QCOMPARE(p.borrar, QList<qint64>({2}));  // the stale marker only

        // Closing a window removes the user's own row and marker, never another user's.
        const QList<FilaLisErr> abiertas = {
            fila(1, "ANA", "PCIERRE", "CIERRE DE GESTION"),
            fila(2, "ANA", "PCIERRE", "CIERRE DE GESTION", kMarcaExclusivo),
            fila(3, "LUIS", "PCIERRE", "CIERRE DE GESTION", kMarcaExclusivo),
            fila(4, "LUIS", "PCIERRE", "CIERRE DE GESTION")};
        p = planificaRegistro(abiertas, {"MENU", "PCIERRE", "CIERRE DE GESTION", "ANA"});
        QCOMPARE(p.borrar, QList<qint64>({1, 2}));
        // The same with a stale option code: the rows are found by their title.
        p = planificaRegistro(abiertas, {"MENU", "PCABECE", "CIERRE DE GESTION", "LUIS"});
        QCOMPARE(p.borrar, QList<qint64>({3, 4}));

        // "BORRAR": the user's rows and rows without an owner.
        const QList<FilaLisErr> varias = {fila(1, "", "X", "A"), fila(2, "      ", "X", "B"),
                                          fila(3, "ana", "X", "MENU"), fila(4, "LUIS", "X", "C")};
        p = planificaRegistro(varias, {"BORRAR", "", "", "ANA"});
        QCOMPARE(p.borrar, QList<qint64>({1, 2, 3}));
    }

    void ventanaAbiertaConservaSuFila() {
        // A window of the same title closed earlier must not hand its title's row over: the
        // row of the window still open stays its own.
        const QList<FilaLisErr> filas = {fila(7, "ANA", "PCABECE", "ALBARANES")};
        const PlanRegistro p = planificaRegistro(filas, {"CLIENTES", "PCLIENTE", "ALBARANES", "ANA"});
        QVERIFY(p.admitido);
        QVERIFY(!p.reutiliza);
        QVERIFY(p.agregaFila);
    }
};

QTEST_GUILESS_MAIN(TestTablaConflictos)
#include "test_tabla_conflictos.moc"
