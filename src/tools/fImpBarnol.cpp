/*
 * Asks for confirmation, runs the import of the DOS export file in one blocking call and shows its
 * progress and result. ejecuta() does the work: it locks both buttons, passes ImportaFicheroDOS()
 * a callback that moves the bar and the line counter, and keeps the outcome in m_ultimo for
 * ultimo(). While the call lasts m_enCurso is true, and both the exit button and formUnload()
 * consult it. Ending with the focus on cmnSalir is what hides the progress bar.
 */
#include "tools/fImpBarnol.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"

namespace tools {

namespace {

// Part of the process title, which the constructor and formUnload() build separately and which has
// to come out the same in both.
const QString kSistema = QStringLiteral("MS-DOS");

} // namespace

fImpBarnol::fImpBarnol() : forms::DialogBase(QStringLiteral("fImpBarnol")) {
    setCaption(QStringLiteral("Importación de datos ") + kSistema);
    setTituloProceso(QStringLiteral("IMPORTACION DE DATOS ") + kSistema);
    setVentanaTwips({3900, 7800, 600, 1200}, {4500, 9000, 600, 1500});
    auto* v = new QVBoxLayout(this);
    auto* explica = forms::label(
        QStringLiteral("List2"),
        QStringLiteral("Este proceso importa los datos de la versión ") + kSistema +
            QStringLiteral(" del programa de gestión comercial. Antes deben haberse exportado "
                           "los datos de la empresa desde el programa ") +
            kSistema + QStringLiteral(" (fichero TMP/BARNOL/EXPTLDOS.VS)."));
    explica->setWordWrap(true);
    v->addWidget(explica);
    auto* aviso =
        forms::label(QStringLiteral("Label1"),
                     QStringLiteral("Los datos existentes en la empresa actual serán BORRADOS"));
    QFont f = aviso->font();
    f.setBold(true);
    aviso->setFont(f);
    aviso->setStyleSheet(QStringLiteral("color: #b00000"));
    v->addWidget(aviso);
    QLabel* estado = forms::label(QStringLiteral("Label2"));
    // The label is addressed as a control with index 1, so the setTexto() calls for Label2 pass 1
    // as their last argument.
    forms::setIndiceControl(estado, 1);
    v->addWidget(estado);
    auto* barra = forms::progressBar(QStringLiteral("PrgBar"));
    barra->setVisible(false);
    v->addWidget(barra);
    auto* final =
        forms::label(QStringLiteral("Label3"),
                     QStringLiteral("Ahora debe realizar el proceso de Recuperación de datos."));
    final->setVisible(false);
    final->setFont(f);
    v->addWidget(final);
    v->addStretch();
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Importar")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addLayout(botones);

    onClick(QStringLiteral("cmnOk"), [this] { ejecuta(); });
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_enCurso) descargar();
    });
    // ejecuta() finishes by focusing this button, so the bar goes away at the end of a run without
    // a separate call.
    onGotFocus(QStringLiteral("cmnSalir"), [this] { muestra(QStringLiteral("PrgBar"), false); });
}

void fImpBarnol::ejecuta() {
    // The second button, No, is the default, so pressing Enter at once does not start the import.
    if (vb::MsgBox(
            QStringLiteral("¿Desea continuar con la importación de los datos del programa ") +
                kSistema + QStringLiteral("?"),
            vb::vbYesNo | vb::vbCritical | vb::vbDefaultButton2,
            QStringLiteral("Importación de datos")) != vb::vbYes) {
        foco(QStringLiteral("cmnSalir"));
        return;
    }
    // Takes away the closing advice of an earlier run, which would be untrue until this one
    // succeeds.
    muestra(QStringLiteral("Label3"), false);
    auto* barra = control<QProgressBar>(QStringLiteral("PrgBar"));
    if (barra) {
        barra->setValue(0);
        barra->setVisible(true);
    }
    setTexto(QStringLiteral("Label2"), QStringLiteral("Leyendo el fichero de exportación"), 1);
    // Paints the label and the bar before the blocking call; user input is held back so that no
    // click is handled here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_enCurso = true;
    habilita(QStringLiteral("cmnOk"), false);
    habilita(QStringLiteral("cmnSalir"), false);
    // -1 means that no progress has been drawn yet, which lets the first report through whatever
    // its line number.
    qint64 ultimo = -1;
    m_ultimo = ImportaFicheroDOS(FicheroExportacionDOS(), [&](qint64 n, qint64 total) {
        const qint64 paso = std::max<qint64>(1, total / 200);
        if (n != total && ultimo >= 0 && n - ultimo < paso) return;
        ultimo = n;
        if (barra) {
            // The bar takes int values, so the 64-bit counts are capped at 1 << 30 before the
            // conversion.
            barra->setMaximum(int(std::min<qint64>(total, 1 << 30)));
            barra->setValue(int(std::min<qint64>(n, 1 << 30)));
        }
        setTexto(QStringLiteral("Label2"), QStringLiteral("Leyendo línea: %1").arg(n), 1);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    m_enCurso = false;
    // Enabled again before the focus() call at the end, because a disabled button cannot take the
    // focus.
    habilita(QStringLiteral("cmnOk"), true);
    habilita(QStringLiteral("cmnSalir"), true);
    if (!m_ultimo.hecho) {
        setTexto(QStringLiteral("Label2"),
                 QStringLiteral("No se ha importado nada: la empresa no ha cambiado"), 1);
        vb::MsgBox(m_ultimo.error, vb::vbCritical, QStringLiteral("Importación de datos"));
    } else {
        setTexto(QStringLiteral("Label2"),
                 QStringLiteral("Registros importados: %1 de %2 líneas")
                     .arg(m_ultimo.registros)
                     .arg(m_ultimo.lineas),
                 1);
        muestra(QStringLiteral("Label3"), true);
        // The import can succeed and still leave records out. At most 20 are listed: with 25 the
        // message shows 20 lines and then "... y 5 más".
        if (!m_ultimo.omitidos.isEmpty()) {
            const int max = 20;
            QString t =
                QStringLiteral("Registros no importados: %1\n").arg(m_ultimo.omitidos.size()) +
                QStringList(m_ultimo.omitidos.mid(0, max)).join(QLatin1Char('\n'));
            if (m_ultimo.omitidos.size() > max)
                t += QStringLiteral("\n... y %1 más").arg(m_ultimo.omitidos.size() - max);
            vb::MsgBox(t, vb::vbExclamation, QStringLiteral("Importación de datos"));
        }
    }
    foco(QStringLiteral("cmnSalir"));
}

// Passes on the running flag together with cancelar, so the shared routine can refuse the unload.
void fImpBarnol::formUnload(bool& cancelar) {
    shell::TerminaVentanaExclusiva(m_enCurso, cancelar, QStringLiteral("IMPORTACION DE DATOS ") + kSistema);
}

} // namespace tools
