// Every window of the principal menu, opened and closed as a user does, with the whole program
// registered as the program registers it:
//   - the process registry is as it was before the window opened, whichever way it was left
//     (the close box or Esc);
//   - no Alt letter is claimed twice inside one window while it is open;
//   - no grid shows a bare field name as a column caption.

#include "analysis/Analisis.h"
#include "analysis/ListadosMaestros.h"
#include "tools/fRecup.h"
#include <QtTest>

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>

#include "db/Sesion.h"
#include "einvoice/FFacturaE.h"
#include "masters/FClien.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "purchases/Compras2.h"
#include "purchases/FPedPro.h"
#include "receivables/FCobros.h"
#include "reports/CRXI.h"
#include "sales/FAlba.h"
#include "shell/AvisosMotor.h"
#include "shell/MenuPrincipal.h"
#include "shell/fMenu.h"
#include "shell/fUserNew.h"
#include "stock/FEntrada.h"
#include "stock/ListadosAlmacen.h"
#include "support/ArranquePrueba.h"
#include "support/ScriptedMsgBox.h"

using namespace shell;

namespace {

// The registry's process rows and markers of the company (the rows of users who are only in
// the principal menu left out), as "user|name|title" sorted.
QStringList registro() {
    QStringList r;
    dao::Recordset q = db::sesion().dbEmpresa.openRecordset(
        QStringLiteral("SELECT LisUsu, LisNom, LisTex FROM LisErr WHERE LisTex <> ? AND "
                       "(LisCif <> ? OR LisCif IS NULL)"),
        {QStringLiteral("MENU"), QStringLiteral("INCIDENCIA")}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        r << q.value(0).toString().trimmed() + '|' + q.value(1).toString() + '|' +
                 q.value(2).toString();
    r.sort();
    return r;
}

bool abreVentana(const EntradaMenu& e) {
    switch (e.accion) {
    case AccionMenu::Ventana:
    case AccionMenu::FacturaISP:
    case AccionMenu::AdaptacionIva:
    case AccionMenu::GestionDocumental:
        return e.registra && *e.ventana && forms::existeFormulario(QString::fromLatin1(e.ventana));
    default:
        return false;
    }
}

// The Alt letters of the controls of `f` a user can reach now: "&Aceptar" gives 'a'.
QMultiMap<QChar, QString> letrasAlt(forms::FormBase* f) {
    QMultiMap<QChar, QString> r;
    auto letra = [](const QString& texto) -> QChar {
        for (int i = 0; i + 1 < texto.size(); ++i) {
            if (texto[i] != QLatin1Char('&')) continue;
            if (texto[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return texto[i + 1].toLower();
        }
        return {};
    };
    auto nota = [&](const QString& texto, QWidget* w) {
        const QChar c = letra(texto);
        if (!c.isNull()) r.insert(c, w->objectName() + " \"" + texto + '"');
    };
    for (QWidget* w : f->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled()) continue;
        // Controls of a window opened inside this one count for that window.
        bool propio = true;
        for (QWidget* p = w->parentWidget(); p && p != f; p = p->parentWidget())
            if (qobject_cast<forms::FormBase*>(p)) propio = false;
        if (!propio) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) nota(b->text(), w);
        else if (auto* g = qobject_cast<QGroupBox*>(w); g && g->isCheckable()) nota(g->title(), w);
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) nota(l->text(), w);
        else if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabEnabled(i)) nota(t->tabText(i), w);
    }
    return r;
}

// Visible grid columns whose caption is a bare field name ("HisIva", "CobMar").
QStringList titulosDeCampo(forms::FormBase* f) {
    static const QRegularExpression nombreDeCampo(QStringLiteral("^[A-Z][a-z]+[A-Z][A-Za-z0-9]*$"));
    QStringList r;
    for (auto* g : f->findChildren<QTableView*>()) {
        if (!g->isVisible() || !g->model()) continue;
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            if (g->isColumnHidden(c)) continue;
            const QString t = g->model()->headerData(c, Qt::Horizontal).toString().trimmed();
            if (nombreDeCampo.match(t).hasMatch())
                r << f->objectName() + '/' + g->objectName() + ": " + t;
        }
    }
    return r;
}

QStringList choques(forms::FormBase* f) {
    QStringList r;
    const QMultiMap<QChar, QString> letras = letrasAlt(f);
    for (const QChar c : letras.uniqueKeys())
        if (letras.count(c) > 1)
            r << f->objectName() + ": Alt+" + c + " en " + QStringList(letras.values(c)).join(", ");
    return r;
}

// A few windows pictured as they open, the focus in sight.
void retrata(forms::FormBase* f) {
    static const QStringList kRetratos = {"FConFac", "FClien", "FVerFac", "FDiafac", "FCobros",
                                          "FPlan2008", "FAlba"};
    if (!kRetratos.contains(f->objectName())) return;
    QCoreApplication::processEvents();
    const QString carpeta = QString(APP_TEST_OUTPUT_DIR) + "/shell/";
    QDir().mkpath(carpeta);
    f->window()->grab().save(carpeta + "ventana_" + f->objectName() + ".png");
}

void pulsaEsc(forms::FormBase* f) {
    QWidget* foco = f->window()->focusWidget();
    QTest::keyClick(foco ? foco : f, Qt::Key_Escape);
}

}  // namespace

class TestVentanasRegistradas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        shell::instalaAvisosMotor();
        stock::registraFormularios();
        stock::registraListados();
        ArranquePrueba::registraShell();
        shell::registraGestionUsuarios();
        reports::registraFormularios();
        masters::registraFormularios();
        sales::registraFormularios();
        purchases::registraFormularios();
        receivables::registraFormularios();
        einvoice::registraFormularios();
        purchases::registraFormulariosCompras2();
        analysis::registraListadosMaestros();
        analysis::registraFormularios();
        tools::registraFormularios();
    }

    // (First: the walk below answers modal windows its own way.)
    // In a window inside the principal one, the window's own Alt letter wins over the menu
    // bar's: Alt+A in the users window presses "Aceptar", it does not open "Archivos".
    void letraDeLaVentanaAntesQueElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->ejecutaEntrada(QStringLiteral("AuxUsu"));
        QPointer<forms::FormBase> f = forms::formularioAbierto(QStringLiteral("fUserNew"));
        QVERIFY(f);
        auto* aceptar = f->control<QAbstractButton>(QStringLiteral("cmnOk"));
        QVERIFY(aceptar);
        QSignalSpy pulsado(aceptar, &QAbstractButton::clicked);
        menu->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu));
        f->foco(QStringLiteral("UseCod"));
        QTRY_VERIFY(QApplication::focusWidget() == f->control(QStringLiteral("UseCod")));
        QTest::keyClick(f->window()->focusWidget(), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(pulsado.count(), 1);
        QVERIFY(!QApplication::activePopupWidget());
        QDir().mkpath(QString(APP_TEST_OUTPUT_DIR) + "/shell");
        QVERIFY(menu->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/shell/usuarios_alt_a.png"));
        if (f) f->descargar();
        cajas.answer(vb::vbYes);
        menu->close();
    }

    // Each window of the menu that registers a process, left by the close box and by Esc:
    // the registry is as before. Alt letters are read while each window is open.
    void registroComoAntes() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->refrescaDisponibles();

        QStringList fugas;
        int abiertas = 0;
        for (const bool conEsc : {false, true}) {
            for (const EntradaMenu& e : entradasMenu()) {
                if (!abreVentana(e)) continue;
                const QString nombre = QString::fromLatin1(e.ventana);
                const QStringList antes = registro();
                // A modal window is left from inside its own event loop, after anything it
                // opened over itself at opening has been left the same way.
                forms::setObservadorModal([&](forms::FormBase* f) {
                    if (!conEsc) m_letras << choques(f);
                    if (!conEsc) m_titulos << titulosDeCampo(f);
                    if (!conEsc) retrata(f);
                    QPointer<forms::FormBase> v(f);
                    if (conEsc) pulsaEsc(f);
                    if (v && !v->property("_cerrando").toBool()) {
                        v->setProperty("_cerrando", true);
                        v->descargar();
                    }
                });
                menu->ejecutaEntrada(QString::fromLatin1(e.nombre));
                forms::setObservadorModal({});
                if (QPointer<forms::FormBase> f = forms::formularioAbierto(nombre)) {
                    ++abiertas;
                    if (!conEsc) m_letras << choques(f);
                    if (!conEsc) m_titulos << titulosDeCampo(f);
                    if (!conEsc) retrata(f);
                    if (conEsc) pulsaEsc(f);
                    if (f) f->descargar();
                    QTRY_VERIFY2_WITH_TIMEOUT(!f || !f->isVisible(), qPrintable(nombre), 10000);
                }
                QCoreApplication::processEvents();
                const QStringList despues = registro();
                if (despues != antes) {
                    fugas << QString::fromLatin1(e.nombre) + " (" + nombre + "): " +
                                 despues.join("; ");
                    // A leak must not hide the entries after it.
                    db::sesion().dbEmpresa.execute("DELETE FROM LisErr WHERE LisTex <> 'MENU'");
                }
            }
        }
        QVERIFY(abiertas > 20);
        m_walked = true;
        for (const QString& f : fugas) qWarning().noquote() << f;
        QVERIFY2(fugas.isEmpty(), "registrations left behind (listed above)");
        cajas.answer(vb::vbYes);
        menu->close();
    }

    // No Alt letter claimed twice in one window, as the walk above found them.
    void letrasAltSinRepetir() {
        QVERIFY(m_walked);
        QStringList letras;
        for (const QString& l : m_letras)
            if (!letras.contains(l)) letras << l;
        for (const QString& l : letras) qWarning().noquote() << l;
        QVERIFY2(letras.isEmpty(), "Alt letters claimed twice in one window (listed above)");
    }

    // Grid columns show captions, not field names.
    void rejillasConTitulos() {
        QVERIFY(m_walked);
        m_titulos.removeDuplicates();
        for (const QString& t : m_titulos) qWarning().noquote() << t;
        QVERIFY2(m_titulos.isEmpty(), "grid columns captioned with field names (listed above)");
    }

private:
    QStringList m_titulos;
    QStringList m_letras;
    bool m_walked = false;
};

QTEST_MAIN(TestVentanasRegistradas)
#include "ventanas_registradas.moc"
