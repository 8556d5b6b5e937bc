/*
 * Prints supplier delivery notes or goods-in labels for a range of suppliers, numbers and dates.
 * The two option buttons decide which model files are listed, and the chosen model is kept in
 * m_modelo. Printing first has the engine prepare the rows, then launches the report with a
 * formula that picks out the current user's rows. Delivery notes take their supplier range from
 * m_prove1 and m_prove2, while labels read the supplier boxes directly.
 */
#include "purchases/FEmiAPro.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Impresion.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "shell/Utilidades.h"

namespace purchases {

namespace {

// Type mark that the label formula in imprime compares with EtiPro.
constexpr const char* kTipoEtiqueta = "EMIINT";

} // namespace

FEmiAPro::FEmiAPro()
    : reports::VentanaRangoDocumentos(
          QStringLiteral("FEmiAPro"), QStringLiteral("Emisión de Albaranes de Proveedor"),
          {6660, 10485, 1400, 1200}, {7425, 11715, 1400, 1500},
          QStringLiteral("EMISION DE ALBARANES DE PROVEEDOR"),
          {{QStringLiteral("Prove"), QStringLiteral("NomPro"), QStringLiteral("Proveedor"), 10,
            QStringLiteral("rsPro"), reports::ValidaProveedor}},
          {"Desde Albaran", "Hasta Albaran", "A"}) {
    auto* h = new QHBoxLayout;
    auto* opciones = new QVBoxLayout;
    opciones->addWidget(forms::optionButton(QStringLiteral("Option1"), QStringLiteral("Emitir &Albaranes")));
    opciones->addWidget(forms::optionButton(QStringLiteral("Option2"),
                                            QStringLiteral("Emitir &Etiquetas de entrada de artículos")));
    opciones->addStretch();
    h->addLayout(opciones);
    h->addWidget(marcoModelo(), 1);
    cuerpo()->addLayout(h);
    // The printer controls get the same completeness check that imprime makes, so both refuse with
    // the same message.
    agregaImpresora([this] { return datosCompletos(); });
    agregaImprimir();

    onClick(QStringLiteral("Option1"), [this] { cambiaOpcion(); });
    onClick(QStringLiteral("Option2"), [this] { cambiaOpcion(); });
    // A click in the model list replaces the model that cambiaOpcion stored when it filled the
    // list.
    onClick(QStringLiteral("File1"), [this] {
        m_modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    });
}

// Text typed but not confirmed leaves both members as they were, so a delivery-note print keeps
// the earlier bound.
void FEmiAPro::cajaConfirmada(const QString& caja) {
    // A confirmed supplier box moves its bound of the delivery-note range.
    if (caja == QLatin1String("Prove1")) m_prove1 = texto(caja);
    else if (caja == QLatin1String("Prove2")) m_prove2 = texto(caja);
}

// The base load runs first, and the supplier bounds are read last, from the boxes as the load
// leaves them. cambiaOpcion is called directly so that a model list is there without waiting for a
// click.
void FEmiAPro::cargaVentana() {
    reports::VentanaRangoDocumentos::cargaVentana();
    setMarcado(QStringLiteral("Option1"), true);
    cambiaOpcion();
    muestraImpresora();
    m_prove1 = texto(QStringLiteral("Prove1"));
    m_prove2 = texto(QStringLiteral("Prove2"));
}

void FEmiAPro::serieConfirmada() {
    m_prove1 = texto(QStringLiteral("Prove1"));
    m_prove2 = texto(QStringLiteral("Prove2"));
}

// Changing the option also replaces m_modelo, so a label model cannot stay selected for a
// delivery-note print or the reverse.
void FEmiAPro::cambiaOpcion() {
    m_modelo = listaModelos(marcado(QStringLiteral("Option2")) ? QStringLiteral("*.Ear")
                                                               : QStringLiteral("*.APr"));
}

// Needs both document numbers and a model; suppliers and dates are not tested here. A refusal
// beeps and opens a message, so call it once per user action.
bool FEmiAPro::datosCompletos() {
    if (texto(QStringLiteral("Docum1")).isEmpty() || texto(QStringLiteral("Docum2")).isEmpty() ||
        m_modelo.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla y seleccione el modelo."));
        return false;
    }
    return true;
}

void FEmiAPro::imprime() {
    if (!datosCompletos()) return;
    db::Sesion& s = db::sesion();
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    // The series goes into the shared session before any preparation, trimmed and in capitals: " a
    // " becomes "A". It stays there even if the preparation then stops the print.
    s.SerieDocumento = serie;
    const QDate f1 = shell::LeeFecha(texto(QStringLiteral("Fecha1")));
    const QDate f2 = shell::LeeFecha(texto(QStringLiteral("Fecha2")));
    const QString usuario = report::formulaLiteral(s.UsuarioActual);
    QString formula;
    if (marcado(QStringLiteral("Option2"))) {
        // The labels take the boxes as they stand.
        engine::RangoEtiquetas r;
        r.serie = serie;
        r.persona1 = texto(QStringLiteral("Prove1"));
        r.persona2 = texto(QStringLiteral("Prove2"));
        r.docum1 = numeroDocumento(QStringLiteral("Docum1"));
        r.docum2 = numeroDocumento(QStringLiteral("Docum2"));
        r.fecha1 = f1;
        r.fecha2 = f2;
        // A negative result ends the print before a report is requested; zero goes on to the
        // report.
        if (engine::PreparaEtiquetasEntrada(r) < 0)
            return;
        // The range has the same user at both ends, which narrows it to that one user; the type
        // condition then leaves out that user's other label rows.
        formula = QStringLiteral("{EtiArt.EtiUsu} in ") + usuario + QStringLiteral(" to ") + usuario +
                  QStringLiteral(" and {EtiArt.EtiPro} = '") + QString::fromLatin1(kTipoEtiqueta) +
                  QStringLiteral("'");
    } else {
        engine::ContextoDocumento ctx;
        ctx.programa = QStringLiteral("PEMIAPRO");
        ctx.usuario = s.UsuarioActual;
        ctx.tipo = QStringLiteral("P");
        ctx.clase = QStringLiteral("A");
        ctx.serie = serie;
        // The bounds come from the members and not from the boxes, unlike the label branch. A
        // false result ends the print with no report requested.
        if (!engine::PreparaEmision(ctx, m_prove1, m_prove2, numeroDocumento(QStringLiteral("Docum1")),
                                    numeroDocumento(QStringLiteral("Docum2")), f1, f2))
            return;
        formula = QStringLiteral("{CabAux.AuxUsu} in ") + usuario + QStringLiteral(" to ") + usuario;
    }
    // p refers to the window's own request, so its fields must be filled before lanzaInforme. With
    // the data folder /datos and the model Alb.APr the report file is /datos/Modelos/Alb.APr.
    reports::PeticionInforme& p = nuevaPeticion(m_modelo);
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
    p.FormulaSeleccion = formula;
    lanzaInforme(true);
}

} // namespace purchases
