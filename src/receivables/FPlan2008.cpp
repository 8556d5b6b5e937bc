/*
 * Asks for two digit counts and an operator, then runs the change of account code length over the
 * company's data. The boxes check their range as the user moves through them, and ejecuta() checks
 * the pair again before calling AdaptaPlanContable2008, which does the work and reports progress
 * through a callback. The window stays open after a rejected entry and closes after a run, whether
 * it succeeded or failed.
 */
#include "receivables/FPlan2008.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "receivables/Plan2008.h"
#include "shell/Consultas.h"

namespace receivables {

namespace {

// Text that is not a whole number becomes 0, which enRango rejects, so callers need no separate
// check for bad input. " 8 " gives 8, while "8a" and an empty box give 0.
int valorDe(const QString& t) {
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Both ends are accepted: 1 and 12 pass, 0 and 13 do not.
bool enRango(int v) {
    return v >= 1 && v <= 12;
}

} // namespace

FPlan2008::FPlan2008() : forms::DialogBase(QStringLiteral("FPlan2008")) {
    setCaption(QStringLiteral("Adaptación Nuevo Plan Contable 2008"));
    setVentanaTwips({5400, 9000, 1300, 1000}, {6400, 10500, 1300, 1000});
    auto* principal = new QVBoxLayout(this);
    auto* titulo = new QLabel(QStringLiteral("Definición del nuevo Plan Contable para el ejercicio 2.008"));
    QFont f = titulo->font();
    f.setBold(true);
    titulo->setFont(f);
    principal->addWidget(titulo);
    auto* aviso = forms::label(
        QStringLiteral("Label1"),
        QStringLiteral(" ATENCION: Este proceso realiza el cambio en las cuentas contables de los "
                       "ficheros de la empresa actual para adaptarlos al Nuevo PLAN GENERAL "
                       "CONTABLE del 2008.\nSi usted ya realizó este cambio en el cierre de "
                       "ejercicio del 2007, no hace falta que lo ejecute.\nAconsejamos realizar "
                       "una copia de seguridad antes de realizar este proceso."));
    aviso->setWordWrap(true);
    principal->addWidget(aviso);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Introduzca el Número de Dígitos de las Cuentas del Ultimo nivel de Mayor en el 2007")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("NumDigMay"), 2), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Introduzca el Nuevo Número de Dígitos de las Cuentas Contables Auxiliares")), 1, 0);
    g->addWidget(forms::textBox(QStringLiteral("NumDigAux"), 2), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Código del Operario")), 2, 0);
    g->addWidget(forms::textBox(QStringLiteral("HisPer"), 10), 2, 1);
    g->setColumnStretch(0, 1);
    principal->addLayout(g);
    principal->addWidget(forms::label(QStringLiteral("Label2")));
    principal->addStretch();
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Aceptar")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    principal->addLayout(botones);

    // Each box is checked on its own here. How the two numbers relate to each other is left to
    // CompruebaDigitosPlan when the process is started.
    for (const char* caja : {"NumDigMay", "NumDigAux"})
        onKeyPress(QString::fromLatin1(caja), [this, caja](forms::Evento& e) {
            if (!e.esEnter()) return;
            e.descartar();
            if (!enRango(valorDe(texto(QString::fromLatin1(caja))))) {
                QApplication::beep();
                return;
            }
            siguienteCampo();
        });
    // The operator box can be reached with the mouse without pressing Enter in the digit boxes, so
    // both are checked again here. The auxiliary digits come first, so when both are wrong the
    // focus goes to that box.
    onGotFocus(QStringLiteral("HisPer"), [this] {
        if (!enRango(valorDe(texto(QStringLiteral("NumDigAux"))))) {
            QApplication::beep();
            foco(QStringLiteral("NumDigAux"));
        } else if (!enRango(valorDe(texto(QStringLiteral("NumDigMay"))))) {
            QApplication::beep();
            foco(QStringLiteral("NumDigMay"));
        }
    });
    onKeyPress(QStringLiteral("HisPer"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            operarioIntro(false);
        } else if (e.esCaracter('?')) {
            e.descartar();
            operarioIntro(true);
        }
    });
    onClick(QStringLiteral("cmnOk"), [this] { ejecuta(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
}

void FPlan2008::formLoad() {
    // The starting 0 is out of range on purpose of the checks above: the operator box sends the
    // focus back until both numbers have been typed.
    setTexto(QStringLiteral("NumDigMay"), QStringLiteral("0"));
    setTexto(QStringLiteral("NumDigAux"), QStringLiteral("0"));
    foco(QStringLiteral("NumDigMay"));
}

void FPlan2008::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    // Escape closes the window from these three boxes; on the buttons it does nothing here.
    static const QStringList cajas{"NumDigMay", "NumDigAux", "HisPer"};
    if (!cajas.contains(nombreControlActivo())) return;
    e.descartar();
    descargar();
}

void FPlan2008::operarioIntro(bool consulta) {
    // The focus moves on to Aceptar once the operator is confirmed; otherwise it is not moved from
    // here.
    if (shell::ConfirmaOperario(this, QStringLiteral("HisPer"), consulta)) foco(QStringLiteral("cmnOk"));
}

void FPlan2008::ejecuta() {
    if (texto(QStringLiteral("HisPer")).trimmed().isEmpty()) {
        QApplication::beep();
        vb::MsgBox(QStringLiteral("Introduzca valores en los campos de pantalla."), vb::vbInformation);
        return;
    }
    const int m = valorDe(texto(QStringLiteral("NumDigMay")));
    const int n = valorDe(texto(QStringLiteral("NumDigAux")));
    // An empty text means that the pair is acceptable; otherwise it is the message to show. This
    // runs before any data is touched.
    const QString malo = CompruebaDigitosPlan(m, n);
    if (!malo.isEmpty()) {
        QApplication::beep();
        vb::MsgBox(malo, vb::vbExclamation);
        foco(QStringLiteral("NumDigMay"));
        return;
    }
    // The callback lets events be processed during the run, so the window is disabled first to
    // keep the process from being started twice or the boxes from changing.
    setEnabled(false);
    const ResultadoPlan2008 r = AdaptaPlanContable2008(m, n, [this](const QString& t) {
        setTexto(QStringLiteral("Label2"), t);
        // Lets the progress label repaint while the work holds this thread; clicks and keys are
        // held back until later.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    setEnabled(true);
    if (!r.bien) {
        vb::MsgBox(r.error, vb::vbCritical);
    } else {
        QString t = QStringLiteral("Adaptación terminada: %1 cuentas alargadas a %2 dígitos.").arg(r.alargadas).arg(n);
        // Codes shorter than the old ledger level are reported separately. With m = 4, n = 9 and
        // three such codes, the added line says that 3 accounts with fewer than 4 digits were left
        // as they were.
        if (r.cortas > 0)
            t += QStringLiteral("\n%1 cuentas con menos de %2 dígitos se han dejado como estaban.").arg(r.cortas).arg(m);
        vb::MsgBox(t, vb::vbInformation);
    }
    descargar();
}

} // namespace receivables
