/*
 * Configures the shared conversion window for receiving supplier orders. recepcionPedidos supplies
 * the texts, codes and box names that the base class works with, and construyeCabecera lays out
 * the receipt frame holding those boxes. The two are tied by control names, so a box renamed in
 * one must be renamed in the other.
 */
#include "purchases/FActPro.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "platform/forms/Controles.h"

namespace purchases {

namespace {

// cajaFecha and cajaConcepto name the receipt's own boxes, CabPre2 and CabCon2. The similar CabPre
// and CabCon made in construyeCabecera show the order's expected date and concept.
editors::TablaConversion recepcionPedidos() {
    editors::TablaConversion t;
    t.nombre = QStringLiteral("FActPro");
    t.caption = QStringLiteral("Actualización de Pedidos a Proveedores");
    t.tituloProceso = QStringLiteral("ACTUALIZACION DE PEDIDOS A PROVEEDOR");
    t.programa = QStringLiteral("PACTPRO");
    t.tipo = QStringLiteral("P");
    t.clase = QStringLiteral("P");
    t.linea = QStringLiteral("PPR");
    t.contador = QStringLiteral("SerAlbP");
    t.etiquetaPersona = QStringLiteral("Proveedor");
    t.etiquetaDocumento = QStringLiteral("Pedido");
    t.ventanaConsulta = QStringLiteral("FQryDoc2");
    t.ventanaListar = QStringLiteral("FEmiPro");
    t.programaListar = QStringLiteral("PEMIPRO");
    t.programaEditor = QStringLiteral("PPEDPRO");
    t.etiquetaTotal = QStringLiteral("Total Pedido");
    t.cajaFecha = QStringLiteral("CabPre2");
    t.cajaConcepto = QStringLiteral("CabCon2");
    t.entradasMenu = {QStringLiteral("&Facturación")};
    return t;
}

} // namespace

// inicia() runs from this constructor because a virtual call made while the base is still being
// constructed would not reach the construyeCabecera override.
FActPro::FActPro(QWidget* parent) : VentanaConversion(recepcionPedidos(), parent) {
    inicia();
}

void FActPro::construyeCabecera(QGridLayout* g3, QStringList& escape) {
    const auto etiqueta = [](const char* t) { return new QLabel(QString::fromUtf8(t)); };
    g3->addWidget(etiqueta("Nº de Albarán"), 0, 0);
    auto* alb = forms::textBox(QStringLiteral("Albaran"), 6);
    alb->setMaximumWidth(80);
    g3->addWidget(alb, 0, 1);
    g3->addWidget(etiqueta("Fecha de Recepción "), 0, 2);
    g3->addWidget(forms::dateBox(QStringLiteral("CabPre2")), 0, 3);
    g3->addWidget(etiqueta("Concepto Almacén Albarán"), 0, 4);
    auto* h = new QHBoxLayout;
    h->setSpacing(1);
    auto* con2 = forms::textBox(QStringLiteral("CabCon2"), 6);
    // 16 + 11 * 6 gives 82 pixels for the six characters, close to the 80 of the other short
    // boxes.
    con2->setMaximumWidth(16 + 11 * 6);
    h->addWidget(con2);
    h->addWidget(forms::pictureButton(QStringLiteral("BuscaCon"),
                                      QStringLiteral("Acceso a Conceptos Almacén")));
    g3->addLayout(h, 0, 5);
    g3->addWidget(etiqueta("Texto del Documento"), 1, 0);
    // The text box spans columns 1 to 5, the full width of the row above.
    g3->addWidget(forms::textBox(QStringLiteral("CabTex"), 50), 1, 1, 1, 5);
    g3->addWidget(etiqueta("Fecha Prevista Recepción"), 2, 0);
    g3->addWidget(forms::dateBox(QStringLiteral("CabPre")), 2, 1);
    g3->addWidget(etiqueta("N/ Pedido"), 2, 2);
    g3->addWidget(forms::textBox(QStringLiteral("CabSPed"), 15), 2, 3);
    g3->addWidget(etiqueta("Concepto Almacén Pedido"), 2, 4);
    auto* con = forms::textBox(QStringLiteral("CabCon"), 6);
    con->setMaximumWidth(80);
    forms::setSoloMostrar(con);
    g3->addWidget(con, 2, 5);
    // Column 6 holds no control; it takes the spare width so that the boxes stay packed to the
    // left.
    g3->setColumnStretch(6, 1);
    // Adds to the caller's list and leaves what is already in it.
    escape << QStringLiteral("CabPre2") << QStringLiteral("CabCon2") << QStringLiteral("CabTex");
}

} // namespace purchases
