/*
 * Builds and wires the customer header of the windows that turn orders, quotes and proformas into
 * another document, on top of editors::VentanaConversion. A table of names and captions goes to
 * the base constructor, and each window's own constructor then calls inicia(). Boxes are looked up
 * by name, so the strings used to build, wire, load, clear and read the header have to agree. The
 * quote and proforma windows add a choice of target, which the base asks for through comoPedido().
 */
#include "sales/FActCli.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"

namespace sales {

namespace {

// Takes what differs between the three windows as parameters and fixes the rest, such as tipo "C"
// and the SerAlb counter. A value set here reaches orders, quotes and proformas alike.
editors::TablaConversion tablaCliente(const char* nombre, const char* caption, const char* titulo,
                                      const char* programa, const char* clase, const char* linea,
                                      const char* documento, const char* listar,
                                      const char* programaListar, const char* editor) {
    editors::TablaConversion t;
    t.nombre = QLatin1String(nombre);
    // The caption carries accents, so it is decoded as UTF-8. The texts read as Latin-1 must stay
    // plain ASCII, or an accented letter would come out as two characters.
    t.caption = QString::fromUtf8(caption);
    t.tituloProceso = QLatin1String(titulo);
    t.programa = QLatin1String(programa);
    t.tipo = QStringLiteral("C");
    t.clase = QLatin1String(clase);
    t.linea = QLatin1String(linea);
    t.contador = QStringLiteral("SerAlb");
    t.etiquetaPersona = QStringLiteral("Cliente");
    t.etiquetaDocumento = QLatin1String(documento);
    t.ventanaConsulta = QStringLiteral("FQryAlb");
    t.ventanaListar = QLatin1String(listar);
    t.programaListar = QLatin1String(programaListar);
    t.programaEditor = QLatin1String(editor);
    t.etiquetaTotal = QStringLiteral("Total ") + QLatin1String(documento);
    t.cajaFecha = QStringLiteral("CabPre");
    t.cajaConcepto = QStringLiteral("CabCon");
    t.entradasMenu = {QStringLiteral("&Facturación")};
    t.conEntrada = true;
    return t;
}

} // namespace

// Lays labels in the even columns and their boxes in the odd ones, and appends the editable boxes
// to escape row by row, as they stand on screen.
void ConversionCliente::construyeCabecera(QGridLayout* g, QStringList& escape) {
    const auto etiqueta = [](const char* t) { return new QLabel(QString::fromUtf8(t)); };
    const auto codigo = [g](int fila, int col, const char* caja, int largo, const char* boton,
                            const char* tip) {
        auto* h = new QHBoxLayout;
        h->setSpacing(1);
        auto* t = forms::textBox(QLatin1String(caja), largo);
        // The width grows with the length: a box of 6 is capped at 16 + 66 = 82 pixels, one of 2
        // at 38.
        t->setMaximumWidth(16 + 11 * largo);
        h->addWidget(t);
        // A null boton leaves the box without a search button, and tip is then not read.
        if (boton) h->addWidget(forms::pictureButton(QLatin1String(boton), QString::fromUtf8(tip)));
        g->addLayout(h, fila, col);
    };
    g->addWidget(etiqueta("Agente"), 0, 0);
    codigo(0, 1, "CabAge", 6, "BuscaAge", "Acceso a Agentes");
    g->addWidget(etiqueta("Tarifa"), 0, 2);
    codigo(0, 3, "CabTar", 2, "BuscaTar", "Acceso a Tarífas");
    g->addWidget(etiqueta("Forma de Pago"), 0, 4);
    codigo(0, 5, "CabPag", 6, "BuscaPag", "Acceso a Formas de Pago");
    g->addWidget(etiqueta("Conc.Alm."), 0, 6);
    codigo(0, 7, "CabCon", 6, "BuscaCon", "Acceso a Conceptos Almacén");
    g->addWidget(etiqueta("Dir. Envío"), 1, 0);
    codigo(1, 1, "CabEnv", 6, "BuscaEnv", "Acceso a Direcciones de Envío");
    g->addWidget(etiqueta("Dir. Fiscal"), 1, 2);
    codigo(1, 3, "CabFis", 6, "BuscaFis", "Acceso a Direcciones Fiscales");
    g->addWidget(etiqueta("Su Pedido"), 1, 4);
    g->addWidget(forms::textBox(QStringLiteral("CabSPed"), 15), 1, 5);
    g->addWidget(etiqueta("Fecha de Entrega"), 1, 6);
    g->addWidget(forms::dateBox(QStringLiteral("CabPre")), 1, 7);
    g->addWidget(etiqueta("Texto del Documento"), 2, 0);
    // Spans columns 1 to 5, which leaves 6 and 7 of the same row for the delivery note number.
    g->addWidget(forms::textBox(QStringLiteral("CabTex"), 50), 2, 1, 1, 5);
    g->addWidget(etiqueta("Nº de Albarán"), 2, 6);
    auto* alb = forms::textBox(QStringLiteral("Albaran"), 6);
    alb->setMaximumWidth(80);
    // Only the window and the conversion write the target's number.
    forms::setSoloMostrar(alb);
    g->addWidget(alb, 2, 7);
    // Column 8 holds nothing and takes the spare width, so the fields stay together on the left
    // when the window grows.
    g->setColumnStretch(8, 1);
    // Albaran is left out because it only displays; a new editable box has to be added here by
    // hand.
    escape << QStringLiteral("CabAge") << QStringLiteral("CabTar") << QStringLiteral("CabPag")
           << QStringLiteral("CabCon") << QStringLiteral("CabEnv") << QStringLiteral("CabFis")
           << QStringLiteral("CabSPed") << QStringLiteral("CabPre") << QStringLiteral("CabTex");
}

// Gives each code box the same table and key for its search and for Enter, so a code picked in the
// search is checked against the same table. The two address boxes use their own pair of helpers.
void ConversionCliente::enlazaCabecera() {
    consultaCodigo("CabAge", "AgeCodKey", "Agentes");
    consultaCodigo("CabTar", "NTarCodKey", "NomTar");
    consultaCodigo("CabPag", "PagCodKey", "Pagos");
    alIntro("CabAge", [this] { codigoMaestro("CabAge", "Agentes", "AgeCodKey", "FAge", true); });
    alIntro("CabTar", [this] { codigoMaestro("CabTar", "NomTar", "NTarCodKey", "FichNom", false); });
    alIntro("CabPag", [this] { codigoMaestro("CabPag", "Pagos", "PagCodKey", "FPagos", true); });
    consultaDireccion("CabEnv", "EnvCodKey", "Envios");
    consultaDireccion("CabFis", "FisCodKey", "Fiscal");
    alIntro("CabEnv", [this] { direccionMaestro("CabEnv", "Envios", "EnvCodKey", "FEnvio"); });
    alIntro("CabFis", [this] { direccionMaestro("CabFis", "Fiscal", "FisCodKey", "FFiscal"); });
    // Only the first row spells std::tuple, and the others take their type from it. The handler
    // copies the pointers, which stay valid after the loop because they point to string literals.
    for (auto [boton, ventana, caja] :
         {std::tuple{"BuscaAge", "FAge", "CabAge"}, {"BuscaTar", "FTarifa", "CabTar"},
          {"BuscaPag", "FPagos", "CabPag"}, {"BuscaEnv", "FEnvio", "CabEnv"},
          {"BuscaFis", "FFiscal", "CabFis"}})
        onClick(QLatin1String(boton), [this, ventana, caja] {
            // The session is shared with other windows, so the party type is set on every click,
            // before the master window opens.
            db::sesion().TipoTercero = QStringLiteral("C");
            abreMaestro(ventana, QString());
            foco(QLatin1String(caja));
        });
}

// The base loads its part first, then the three codes are added. The pairs hold addresses of
// fields of c, which outlives the loop.
void ConversionCliente::cargaCabecera(const engine::CabeceraDocumento& c) {
    VentanaConversion::cargaCabecera(c);
    for (auto [v, caja] : {std::pair{&c.CabAge, "CabAge"}, {&c.CabTar, "CabTar"},
                           {&c.CabPag, "CabPag"}})
        setTexto(QLatin1String(caja), *v);
}

// Empties what cargaCabecera adds, so that one document's agent, rate and payment codes do not
// stay for the next.
void ConversionCliente::limpiaCabecera() {
    VentanaConversion::limpiaCabecera();
    for (const char* c : {"CabAge", "CabTar", "CabPag", "CabFac"})
        setTexto(QLatin1String(c), QString());
}

// Normalises the codes on the way out: " ag1 " is handed over as "AG1". The boxes themselves are
// not changed.
void ConversionCliente::datosCabecera(engine::DatosConversion& d) const {
    d.CabAge = texto(QStringLiteral("CabAge")).trimmed().toUpper();
    d.CabTar = texto(QStringLiteral("CabTar")).trimmed().toUpper();
    d.CabPag = texto(QStringLiteral("CabPag")).trimmed().toUpper();
}

FActCli::FActCli(QWidget* parent)
    : ConversionCliente(tablaCliente("FActCli", "Actualización de Pedidos de Clientes",
                                     "ACTUALIZACION DE PEDIDOS DE CLIENTE", "PACTCLI", "P", "PCL",
                                     "Pedido", "FEmiCli", "PEMICLI", "PPEDCLI"),
                        parent) {
    // Called here and not in a base constructor, where virtual calls would not yet reach the
    // overrides of ConversionCliente.
    inicia();
}

// The delivery note starts checked, so comoPedido() answers false until the user chooses the
// order.
void ConversionPresupuesto::construyeOpciones(QHBoxLayout* opciones) {
    auto* alb = forms::optionButton(QStringLiteral("OptAlb"), QStringLiteral("Actualizar como &Albarán"));
    auto* ped = forms::optionButton(QStringLiteral("OptPed"), QStringLiteral("Actualizar como &Pedido"));
    alb->setChecked(true);
    opciones->addWidget(alb);
    opciones->addWidget(ped);
}

// It is not virtual, so each final constructor has to call it, after inicia().
void ConversionPresupuesto::enlazaOpciones() {
    // The target's number follows the kind chosen.
    for (const char* op : {"OptAlb", "OptPed"})
        onClick(QLatin1String(op), [this] { proponeNumero(); });
}

bool ConversionPresupuesto::comoPedido() const {
    return marcado(QStringLiteral("OptPed"));
}

FActPre::FActPre(QWidget* parent)
    : ConversionPresupuesto(tablaCliente("FActPre", "Actualización de Presupuestos de Clientes",
                                         "ACTUALIZACION DE PRESUPUESTOS", "PACTPRE", "N", "PRE",
                                         "Presupuesto", "FEmiPre", "PEMIPRE", "PPRESU"),
                            parent) {
    // The table from tablaCliente names only the delivery note counter. The one for the order
    // target is added before inicia(), so that the setup already finds it.
    m_tabla.contadorPedido = QStringLiteral("SerPCli");
    inicia();
    enlazaOpciones();
}

// Follows the same steps as FActPre, in the same order; only the table differs, for instance clase
// "E" in place of "N".
FActFor::FActFor(QWidget* parent)
    : ConversionPresupuesto(tablaCliente("FActFor", "Actualización de Facturas Proformas ",
                                         "ACTUALIZACION DE PROFORMAS", "PACTFOR", "E", "PRO",
                                         "Proforma", "FEmiFor", "PEMIFOR", "PPROFOR"),
                            parent) {
    m_tabla.contadorPedido = QStringLiteral("SerPCli");
    inicia();
    enlazaOpciones();
}

// Each window is registered under the same name its table carries. The factories create a new
// window per call and keep no pointer to it.
void registraConversiones() {
    forms::registraFormulario(QStringLiteral("FActCli"), [] { return new FActCli; });
    forms::registraFormulario(QStringLiteral("FActPre"), [] { return new FActPre; });
    forms::registraFormulario(QStringLiteral("FActFor"), [] { return new FActFor; });
}

} // namespace sales
