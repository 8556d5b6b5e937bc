/*
 * Prepares and prints internal stock notes or entry labels for a range of documents, operators and
 * dates. The two option buttons decide which kind of model is listed, and m_modelo holds the model
 * file that the data check and the print both read. When printing, the session is first told which
 * kind of document is running. The engine then prepares the rows, and the report is launched with
 * a formula that picks out the rows of the current user. A failed check or a failed preparation
 * ends the print before any report is requested.
 */
#include "stock/FEmiInte.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Documento.h"
#include "engine/EtiquetasEntrada.h"
#include "engine/Impresion.h"
#include "platform/forms/Controles.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "shell/Utilidades.h"

namespace stock {

namespace {

constexpr const char* kProceso = "EMISION DE ALBARANES INTERNOS";

} // namespace

FEmiInte::FEmiInte()
    : reports::VentanaRangoDocumentos(
          QStringLiteral("FEmiInte"), QStringLiteral("Emisión de Albaranes Internos"),
          {6660, 10380, 1500, 1200}, {7860, 11415, 2500, 2000}, QString::fromLatin1(kProceso),
          {{QStringLiteral("Operario"), QStringLiteral("NomOpe"), QStringLiteral("Operario"), 10,
            QStringLiteral("rsOpe"), reports::ValidaOperario}},
          {"Desde Albaran", "Hasta Albaran", "A", "PEMIINTE", "I", "Operario"}) {
    auto* h = new QHBoxLayout;
    auto* opciones = new QVBoxLayout;
    opciones->addWidget(forms::optionButton(QStringLiteral("Option1"), QStringLiteral("Emitir &Albaranes")));
    opciones->addWidget(forms::optionButton(QStringLiteral("Option2"),
                                            QStringLiteral("Emitir &Etiquetas de entrada de artículos")));
    auto* copias = new QHBoxLayout;
    copias->addWidget(new QLabel(QStringLiteral("Nº de Copias")));
    auto* numCopias = forms::textBox(QStringLiteral("NumCopias"), 3);
    numCopias->setMaximumWidth(50);
    copias->addWidget(numCopias);
    copias->addStretch();
    opciones->addLayout(copias);
    opciones->addStretch();
    h->addLayout(opciones);
    auto* marco = marcoModelo();
    h->addWidget(marco, 1);
    cuerpo()->addLayout(h);

    // The printer part gets the same completeness check that imprime() runs, so both apply one
    // rule about missing numbers or a missing model.
    agregaImpresora([this] { return datosCompletos(); });
    agregaImprimir();

    onClick(QStringLiteral("Option1"), [this] { cambiaOpcion(); });
    onClick(QStringLiteral("Option2"), [this] { cambiaOpcion(); });
    onClick(QStringLiteral("File1"), [this] {
        m_modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    });
    // Enter is let through untouched; the other keys go through the integer filter. The filter
    // works on keys only, so imprime() still checks the finished text.
    onKeyPress(QStringLiteral("NumCopias"), [](forms::Evento& e) {
        if (!e.esEnter()) shell::SoloEnteros(e);
    });
}

void FEmiInte::cargaVentana() {
    // Opened from the menu or from the editor's "Listar" (which registered it), the window
    // ends its process when it closes.
    setTituloProceso(QString::fromLatin1(kProceso));
    reports::VentanaRangoDocumentos::cargaVentana();
    setTexto(QStringLiteral("NumCopias"), QStringLiteral("1"));
    // Option1 is marked first because cambiaOpcion() reads the buttons to decide the pattern. The
    // explicit call gives m_modelo its first value without waiting for a click.
    setMarcado(QStringLiteral("Option1"), true);
    cambiaOpcion();
    muestraImpresora();
}

// Changing the option replaces m_modelo with what listaModelos() returns for the new pattern, so a
// "*.Int" model chosen earlier is not kept for a label run.
void FEmiInte::cambiaOpcion() {
    m_modelo = listaModelos(marcado(QStringLiteral("Option2")) ? QStringLiteral("*.Ear")
                                                               : QStringLiteral("*.Int"));
}

// Only the two document numbers and the model are required here; empty operators or dates do not
// stop the print at this point.
bool FEmiInte::datosCompletos() {
    if (numeroDocumento(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        numeroDocumento(QStringLiteral("Docum2")).trimmed().isEmpty() || m_modelo.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla y seleccione el modelo."));
        return false;
    }
    return true;
}

void FEmiInte::imprime() {
    if (!datosCompletos()) return;
    db::Sesion& s = db::sesion();
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    // These session fields are set before the branch because both kinds of print work on the same
    // series, type "I" and class "A". They stay set if a later check returns.
    s.SerieDocumento = serie;
    s.TipoDocumento = QStringLiteral("I");
    s.ClaseDocumento = QStringLiteral("A");
    const QDate f1 = shell::LeeFecha(texto(QStringLiteral("Fecha1")));
    const QDate f2 = shell::LeeFecha(texto(QStringLiteral("Fecha2")));
    const QString usuario = report::formulaLiteral(s.UsuarioActual);
    const QString operario1 = texto(QStringLiteral("Operario1")).trimmed().toUpper();
    const QString operario2 = texto(QStringLiteral("Operario2")).trimmed().toUpper();
    QString formula;
    if (marcado(QStringLiteral("Option2"))) {
        // The labels are counted in whole copies: anything else is asked for again.
        bool entero = false;
        // toInt() accepts the text only when all of it is an integer: "2" gives 2, while "1.5" or
        // an empty box leaves entero false. Zero and negative numbers are refused by the second
        // half of the test.
        const int copias = texto(QStringLiteral("NumCopias")).trimmed().toInt(&entero);
        if (!entero || copias < 1) {
            vb::Beep();
            vb::MsgBox(QStringLiteral("Introduzca un número de copias entero."));
            foco(QStringLiteral("NumCopias"));
            return;
        }
        engine::RangoEtiquetas r;
        r.tipo = QStringLiteral("I");
        r.serie = serie;
        r.persona1 = operario1;
        r.persona2 = operario2;
        r.docum1 = numeroDocumento(QStringLiteral("Docum1"));
        r.docum2 = numeroDocumento(QStringLiteral("Docum2"));
        r.fecha1 = f1;
        r.fecha2 = f2;
        r.copias = copias;
        // A negative result stops the run before a report request is created; zero goes on to the
        // report.
        if (engine::PreparaEtiquetasEntrada(r) < 0) return;
        // Both ends of the range are the same user literal, so the range holds just that user. The
        // second condition keeps label rows prepared under another EtiPro value out of this
        // report.
        formula = QStringLiteral("{EtiArt.EtiUsu} in ") + usuario + QStringLiteral(" to ") + usuario +
                  QStringLiteral(" and {EtiArt.EtiPro} = 'EMIINT'");
    } else {
        engine::ContextoDocumento ctx;
        ctx.programa = QStringLiteral("PEMIINTE");
        ctx.usuario = s.UsuarioActual;
        ctx.tipo = QStringLiteral("I");
        ctx.clase = QStringLiteral("A");
        ctx.serie = serie;
        ctx.empresa = engine::DatosEmpresa::actual();
        // The notes take the operators, numbers and dates as separate arguments, while the labels
        // carry them in RangoEtiquetas. A false result ends the print with nothing launched.
        if (!engine::PreparaEmision(ctx, operario1, operario2, numeroDocumento(QStringLiteral("Docum1")),
                                    numeroDocumento(QStringLiteral("Docum2")), f1, f2))
            return;
        formula = QStringLiteral("{CabAux.AuxUsu} in ") + usuario + QStringLiteral(" to ") + usuario;
    }
    // The request is filled only after the rows are ready, since its formula selects among them.
    // The model name is joined to the Modelos folder under CarpetaDatos.
    reports::PeticionInforme& p = nuevaPeticion(m_modelo);
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
    p.FormulaSeleccion = formula;
    lanzaInforme(true);
}

} // namespace stock
