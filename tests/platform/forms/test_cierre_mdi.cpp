// The principal window closing or going away while child windows are still open: every child
// runs its unload once (and ends its process) while the principal window is still whole, and
// nothing is freed twice.
#include "platform/forms/FormBase.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/forms/Registro.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace forms;

namespace {

QStringList g_diario;

// A child window that writes down its moments and, on unloading, reaches for the principal
// window the way program windows do (its status bar, its list of children).
class FHija : public FormBase {
public:
    explicit FHija(const QString& nombre, bool rehusa = false)
        : FormBase(nombre), m_rehusa(rehusa) {
        setTituloProceso("PROCESO " + nombre);
        auto* lay = new QVBoxLayout(this);
        auto* campo = new QLineEdit;
        campo->setObjectName("Campo");
        lay->addWidget(campo);
        auto* salir = new QPushButton("Salir");
        salir->setObjectName("cmnSalir");
        lay->addWidget(salir);
    }
    bool m_rehusa;

protected:
    void formUnload(bool& cancelar) override {
        QString nota = "unload " + nombre();
        if (FormularioMdi* p = FormularioMdi::principal()) {
            // Reaching the principal window is what crashed when it was half destroyed.
            nota += QString(" hijas=%1").arg(p->hijas().size());
            if (auto* estado = p->findChild<QLabel*>("Estado")) estado->setText(nota);
        }
        g_diario << nota;
        cancelar = m_rehusa;
    }
    void formDeactivate() override { g_diario << "deactivate " + nombre(); }
};

class FPrincipal : public FormularioMdi {
public:
    FPrincipal() : FormularioMdi("fMenu") {
        auto* estado = new QLabel;
        estado->setObjectName("Estado");
        agregaBarraInferior(estado);
        resize(900, 650);
    }
    bool rehusa = false;

protected:
    void formUnload(bool& cancelar) override {
        g_diario << "unload fMenu";
        cancelar = rehusa;
    }
};

}  // namespace

class TestCierreMdi : public QObject {
    Q_OBJECT

    QStringList m_fines;

    FPrincipal* abrePrincipal() {
        auto* p = new FPrincipal;
        p->show();
        if (!QTest::qWaitForWindowExposed(p)) return nullptr;
        return p;
    }
    static QList<QPointer<FormBase>> abreHijas(const QStringList& nombres) {
        QList<QPointer<FormBase>> r;
        for (const QString& n : nombres) {
            abreFormulario(n);
            r << formularioAbierto(n);
        }
        return r;
    }

private slots:
    void initTestCase() {
        for (const char* n : {"FClien", "FArti", "FZonas"})
            registraFormulario(n, [n] { return new FHija(n); });
        registraFormulario("FRehusa", [] { return new FHija("FRehusa", true); });
    }
    void init() {
        g_diario.clear();
        m_fines.clear();
        setFinDeProceso([this](FormBase* f, const QString& t) { m_fines << f->nombre() + ":" + t; });
    }
    void cleanup() {
        setFinDeProceso({});
        for (FormBase* f : formulariosAbiertos()) delete f;
        QCoreApplication::processEvents();
    }

    // Deleting the principal window with children open (the end of the program, a test's
    // fixture): each child unloads once, before the principal window is taken apart.
    void borrarPrincipalConHijasAbiertas_data() {
        QTest::addColumn<QStringList>("hijas");
        QTest::addColumn<bool>("minimizada");
        QTest::newRow("una") << QStringList{"FClien"} << false;
        QTest::newRow("dos") << QStringList{"FClien", "FArti"} << false;
        QTest::newRow("tres, una minimizada") << QStringList{"FClien", "FArti", "FZonas"} << true;
    }
    void borrarPrincipalConHijasAbiertas() {
        QFETCH(QStringList, hijas);
        QFETCH(bool, minimizada);
        QPointer<FPrincipal> p = abrePrincipal();
        QVERIFY(p);
        const auto abiertas = abreHijas(hijas);
        QCOMPARE(p->hijas().size(), hijas.size());
        if (minimizada) abiertas.first()->parentWidget()->showMinimized();
        QCoreApplication::processEvents();
        g_diario.clear();

        delete p.data();

        QVERIFY(p.isNull());
        for (const auto& h : abiertas) QVERIFY(h.isNull());
        QVERIFY(formulariosAbiertos().isEmpty());
        QStringList fines;
        for (const QString& n : hijas) {
            QCOMPARE(g_diario.filter(QRegularExpression("^unload " + n + "\\b")).size(), 1);
            fines << n + ":PROCESO " + n;
        }
        m_fines.sort();
        fines.sort();
        QCOMPARE(m_fines, fines);
        // The principal window was still whole when they unloaded: it still listed them.
        QVERIFY2(g_diario.filter(QRegularExpression("^unload F\\w+ hijas=\\d")).size() == hijas.size(),
                 qPrintable(g_diario.join(" | ")));
        QCoreApplication::processEvents();
    }

    // Closing the principal window: its own unload first; on accepting, each child unloads
    // once; the deferred deletion afterwards runs no unload again.
    void cerrarPrincipalConHijasAbiertas() {
        QPointer<FPrincipal> p = abrePrincipal();
        QVERIFY(p);
        const auto abiertas = abreHijas({"FClien", "FArti"});
        g_diario.clear();

        p->rehusa = true;  // declined: nothing else happens
        QVERIFY(!p->close());
        QCOMPARE(g_diario, QStringList{"unload fMenu"});
        QCOMPARE(p->hijas().size(), 2);
        QVERIFY(m_fines.isEmpty());

        g_diario.clear();
        p->rehusa = false;
        QVERIFY(p->close());
        QCOMPARE(g_diario.value(0), QString("unload fMenu"));
        QCOMPARE(g_diario.filter("unload FClien").size(), 1);
        QCOMPARE(g_diario.filter("unload FArti").size(), 1);
        QCOMPARE(m_fines.size(), 2);
        QTRY_VERIFY(p.isNull());
        for (const auto& h : abiertas) QVERIFY(h.isNull());
        QCOMPARE(g_diario.filter("unload").size(), 3);
        QCOMPARE(m_fines.size(), 2);
        QVERIFY(formulariosAbiertos().isEmpty());
    }

    // The exits close the children before they let go of the data the children use; the
    // request may come from a child's own button, which must outlive its handler.
    void cierraHijasDesdeElBotonDeUnaHija() {
        QPointer<FPrincipal> p = abrePrincipal();
        QVERIFY(p);
        const auto abiertas = abreHijas({"FClien", "FArti"});
        FormBase* arti = abiertas.at(1);
        arti->onClick("cmnSalir", [] { FormularioMdi::principal()->cierraHijas(); });
        arti->enganchaControles();
        QTest::mouseClick(arti->control<QPushButton>("cmnSalir"), Qt::LeftButton);
        QCOMPARE(g_diario.filter(QRegularExpression("^unload F")).size(), 2);
        QCOMPARE(m_fines.size(), 2);
        QVERIFY(p->hijas().isEmpty());
        QTRY_VERIFY(abiertas.at(0).isNull() && abiertas.at(1).isNull());
        QVERIFY(p->isVisible());  // the principal window itself stays
        QVERIFY(formulariosAbiertos() == QList<FormBase*>{p.data()});
        delete p.data();
        QCOMPARE(m_fines.size(), 2);
    }

    // Once the principal window goes, a child can no longer keep it: its refusal is not
    // honoured, it still unloads once and its process ends.
    void laPrincipalNoEsperaAUnaHijaQueRehusa() {
        QPointer<FPrincipal> p = abrePrincipal();
        QVERIFY(p);
        const auto abiertas = abreHijas({"FRehusa"});
        delete p.data();
        QVERIFY(abiertas.first().isNull());
        QCOMPARE(m_fines, QStringList{"FRehusa:PROCESO FRehusa"});
        QCOMPARE(g_diario.filter("unload FRehusa").size(), 1);
    }

    // A modal window over the principal window when the principal window goes: the call that
    // showed it returns instead of waiting for ever.
    void modalSobreLaPrincipalBorrada() {
        QPointer<FPrincipal> p = abrePrincipal();
        QVERIFY(p);
        abreHijas({"FClien"});
        auto* modal = new FHija("FModal");
        QPointer<FormBase> pm(modal);
        setObservadorModal([&p](FormBase*) { delete p.data(); });
        modal->mostrarModal();
        setObservadorModal({});
        QVERIFY(p.isNull());
        QVERIFY(pm.isNull());
        QCOMPARE(g_diario.filter("unload FClien").size(), 1);
    }

    // A child that already closed by itself, with its frame's deletion still pending, when the
    // principal window goes: no second unload, no double deletion.
    void hijaYaCerradaConBorradoPendiente() {
        QPointer<FPrincipal> p = abrePrincipal();
        QVERIFY(p);
        const auto abiertas = abreHijas({"FClien", "FArti"});
        QVERIFY(abiertas.first()->descargar());
        delete p.data();
        for (const auto& h : abiertas) QVERIFY(h.isNull());
        QCOMPARE(g_diario.filter("unload FClien").size(), 1);
        QCOMPARE(g_diario.filter("unload FArti").size(), 1);
        QCOMPARE(m_fines.size(), 2);
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestCierreMdi)
#include "test_cierre_mdi.moc"
