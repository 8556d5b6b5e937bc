/*
 * Runs three invoice windows on one document editor: a delivery note turned into an invoice, its
 * reverse-charge counterpart, and an invoice typed directly. The variant fixes captions, layout
 * and handlers, and overrides add its steps to those of EditorDocumento. A note ends in
 * validaAlbaran, which makes the invoice and opens the print frame; a direct invoice ends in
 * Correcto, which posts, prints and clears. m_guardada holds the stored header, m_rechazado bars
 * storing, and m_factura is the invoice to print. Document keys reach the engine through the
 * shared session, so they are set before its calls.
 */
#include "sales/FFactura.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/FacturasEditor.h"
#include "engine/Impresion.h"
#include "engine/Numeracion.h"
#include "platform/db/Database.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Geometria.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Impresora.h"
#include "sales/GeneraFactura.h"
#include "reports/VentanasDocumentos.h"
#include "sales/ImpresionFactura.h"
#include "shell/Consultas.h"
#include "shell/UtilidadesShell.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// The year has two digits: 5 March 2024 gives "05/03/24". The text is meant for the date boxes,
// not for comparing or sorting.
QString hoy() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy"));
}

// Indexed by int(VarianteFactura) in diferenciasDe, so the entries must keep the order of that
// enum. The chosen text becomes the window's program code, which formLoad puts in ProgramaActivo
// and the posting request carries as programa.
const char* const kOpcion[] = {"PALBAFAC", "PFACISP", "PFACDIR"};

// The menu entries an invoice editor disables while another window is active: the order,
// note and invoicing entries, and the other two invoice editors.
QStringList entradasBloqueadas(VarianteFactura v) {
    QStringList l{QStringLiteral("&Pedidos"),
                  QStringLiteral("&Gestión de albaranes"),
                  QStringLiteral("Albaranes e&Xpres"),
                  QStringLiteral("Facturación a&Utomática"),
                  QStringLiteral("emisión de &Facturas"),
                  QStringLiteral("&Actualización de facturas"),
                  QStringLiteral("Co&Nsulta de Facturas"),
                  QStringLiteral("&Traspaso de Albaranes"),
                  QStringLiteral("&Supresión de Facturas")};
    // A variant leaves its own entry out, so a window gets the nine common entries plus the two of
    // its siblings, eleven in all. A further variant would need its own line here.
    if (v != VarianteFactura::AlbaFac) l << QStringLiteral("Al&barán/Factura");
    if (v != VarianteFactura::ISP) l << QStringLiteral("Facturas de &Inversión de Sujeto Pasivo");
    if (v != VarianteFactura::Directa) l << QStringLiteral("facturación &Directa");
    return l;
}

// Called from the constructor's initialiser list, before the base class exists, so it works from
// the variant alone and touches no control. What is set before the switch holds for the three
// variants; a case then adds to it. A field that a case leaves alone keeps the default of
// DiferenciasEditor, as clase does for the two note variants.
editors::DiferenciasEditor diferenciasDe(VarianteFactura v) {
    editors::DiferenciasEditor d;
    d.programa = QLatin1String(kOpcion[int(v)]);
    d.completo = true;
    d.lineas.HisTMov = QStringLiteral("SF");
    d.lineas.bultosAlPar = true;
    d.entradasMenu = entradasBloqueadas(v);
    d.modo2 = {12105, 19125, 1200, 500};
    d.modo1 = {8415, 14055, 1200, 500};
    switch (v) {
    case VarianteFactura::AlbaFac:
        d.nombre = QStringLiteral("FAlbaFac");
        d.caption = QStringLiteral("Gestión de ALBARAN / FACTURA");
        d.tituloProceso = QStringLiteral("ALBARANES/FACTURAS");
        d.etiquetaTotal = QStringLiteral("TOTAL ALBARAN");
        d.modelos = QStringLiteral("*.Fac");
        break;
    case VarianteFactura::ISP:
        d.nombre = QStringLiteral("FFacISP");
        d.caption = QStringLiteral("FACTURAS DE INVERSION DE SUJETO PASIVO");
        d.tituloProceso = QStringLiteral("FACTURAS ISP");
        d.etiquetaTotal = QStringLiteral("TOTAL ALBARAN");
        d.lineas.sinIva = true;
        d.modelos = QStringLiteral("*.ISP");
        break;
    case VarianteFactura::Directa:
        d.nombre = QStringLiteral("FFacDir");
        d.caption = QStringLiteral("Facturación Directa");
        d.tituloProceso = QStringLiteral("FACTURACION DIRECTA");
        // The class is part of the key by which documents are looked up, next to side, series,
        // customer and number. Correcto writes the same "F" into the session by hand, so the two
        // must stay equal.
        d.clase = QStringLiteral("F");
        d.contador = QStringLiteral("SerFac");
        d.etiquetaNumero = QStringLiteral("Factura");
        d.etiquetaTotal = QStringLiteral("Total Bruto");
        d.nombreDocumento = QStringLiteral("Factura");
        d.sinLineas = QStringLiteral("No pueden grabarse facturas sin lineas.");
        d.lineas.HisLin = QStringLiteral("FAC");
        d.lineas.palabra = QStringLiteral("FAC");
        d.lineas.matriculaTalCual = true;
        d.lineas.numeroDeFactura = true;
        d.modelos = QStringLiteral("*.Fad");
        d.barra = QStringList{"Grabar", "Borrar", "-",      "Calcula", "-",    "Etiquetas",
                              "Ayuda",  "Buscar", "F7",     "-",       "Matri", "Salir"};
        break;
    }
    return d;
}

// Opens a master window modally on a code, as the header boxes do for a code not on file.
void abreMaestro(const char* ventana, const QString& codigo) {
    // The window opens modally, so CodigoPasado stays set while it is up and is cleared once it
    // closes; a code left behind would reach the next window that reads it. A window that is not
    // registered is skipped without a message, and the code is cleared all the same.
    ses().CodigoPasado = codigo;
    if (forms::existeFormulario(QLatin1String(ventana)))
        forms::abreFormulario(QLatin1String(ventana), true);
    ses().CodigoPasado.clear();
}

} // namespace

// The base builds the common editor first, because construyeFactura alters controls it finds
// there. enlazaFactura comes last: it attaches handlers to controls that construyeFactura has only
// just added, such as File1 or Correcto.
FFactura::FFactura(VarianteFactura v, QWidget* parent)
    : EditorDocumento(diferenciasDe(v), parent), m_v(v) {
    construyeFactura();
    enlazaFactura();
}

// Only warns; the caller does the blocking. formUnload sets cancelar and the footer's Escape
// handler discards the key. That handler captures no object, so this method has to stay static.
void FFactura::AvisoFacturaSinGrabar() {
    vb::MsgBox(QStringLiteral("Tiene que grabar los datos de la factura. No puede salir. Pulse "
                              "una tecla. "),
               vb::vbCritical);
}

// ---- layout ---------------------------------------------------------------------------------

void FFactura::construyeFactura() {
    // The note's block box belongs to the delivery-note editors.
    muestra(QStringLiteral("FrameBloqueo"), false);
    if (m_v == VarianteFactura::Directa) {
        // The direct invoice's stock panel: stock, sale price and cost only.
        auto* panel = control<QWidget>(QStringLiteral("FrameArticulo"));
        // The labels are found by their caption, not by a name. If a caption changes in the base
        // editor, the comparison here must change with it, or the label keeps its old text or
        // stays visible.
        for (QLabel* l : panel->findChildren<QLabel*>()) {
            if (l->text() == QLatin1String("Stock Act.")) l->setText(QStringLiteral("Stock Actual"));
            else if (l->text() == QLatin1String("P.Venta")) l->setText(QStringLiteral("Precio de Venta"));
            else if (l->text() == QLatin1String("P.Coste")) l->setText(QStringLiteral("Precio de Coste"));
            else if (l->text() == QLatin1String("P.Ult.Com.") || l->text() == QStringLiteral("Ubicación"))
                l->hide();
        }
        // The boxes are hidden rather than removed, so code that looks them up by name still finds
        // them.
        muestra(QStringLiteral("AlmPreU"), false);
        muestra(QStringLiteral("Ubicacion"), false);
    }
    if (m_v == VarianteFactura::Directa) {
        // The direct invoice prints no articles' labels, only the packages'.
        if (QAction* etiquetas = m_barra->boton(QStringLiteral("Etiquetas")))
            etiquetas->setToolTip(QStringLiteral("Impresión de Etiquetas"));
        construyePieDirecta();
    } else {
        construyeModelo();
    }
}

void FFactura::construyePieDirecta() {
    // Both casts depend on how the base editor lays itself out: a vertical box for the window and
    // a grid for Frame5. qobject_cast yields null for any other layout class, so a change there
    // has to be followed here.
    auto* raiz = qobject_cast<QVBoxLayout*>(layout());
    auto* f5 = control<QGroupBox>(QStringLiteral("Frame5"));
    auto* g5 = qobject_cast<QGridLayout*>(f5->layout());
    // The special discount's caption, and the early-payment discount typed after it.
    for (QLabel* l : f5->findChildren<QLabel*>())
        if (l->text() == QLatin1String("% Dto.Esp.")) l->setText(QStringLiteral("% Dto.Especial"));
    // This box already exists in the editor. It is only restyled, shown and moved into the footer
    // grid, so its name stays the one by which Editar and clienteIntro fill it.
    auto* dto2 = control<QLineEdit>(QStringLiteral("CabDto2"));
    forms::setEtiqueta(dto2, QStringLiteral("%"));
    dto2->setAlignment(Qt::AlignRight);
    dto2->setMaxLength(6);
    dto2->setMaximumWidth(90);
    dto2->show();
    // Read once before anything is added, since widgets placed beyond the last column raise
    // columnCount(). With seven columns, 0 to 6, the discount goes to column 7, the net to 8 and
    // the total to 9, with captions in row 0 and boxes in row 1.
    const int col = g5->columnCount();
    g5->addWidget(new QLabel(QStringLiteral("% Dto.P.Pago")), 0, col);
    g5->addWidget(dto2, 1, col);
    g5->addWidget(new QLabel(QStringLiteral("NETO FRA.")), 0, col + 1);
    auto* neto = forms::textBox(QStringLiteral("Neto"), 14);
    neto->setAlignment(Qt::AlignRight);
    neto->setEnabled(false);
    neto->setMaximumWidth(110);
    g5->addWidget(neto, 1, col + 1);
    g5->addWidget(new QLabel(QStringLiteral("TOTAL FACTURA")), 0, col + 2);
    auto* tot2 = forms::textBox(QStringLiteral("CabTot2"), 14);
    tot2->setAlignment(Qt::AlignRight);
    tot2->setEnabled(false);
    tot2->setMaximumWidth(110);
    g5->addWidget(tot2, 1, col + 2);

    // Three more columns share the footer row: each box still shows an amount whole, and the
    // window keeps its width.
    for (const char* c : {"CabPor", "CabGas", "CabBul", "CabKil", "CabEnt", "CabDEsp", "CabDto2",
                          "Neto", "CabTot2"}) {
        auto* caja = control<QLineEdit>(QLatin1String(c));
        // Measured with the box's own font, so the sample amount fits whatever font is in use; the
        // 10 extra pixels leave room for the frame and margins.
        caja->setMinimumWidth(caja->fontMetrics().horizontalAdvance(QStringLiteral("9.999,99")) + 10);
    }

    // The accounting-portfolio options and the posting command.
    auto* f7 = forms::frame(QStringLiteral("Frame7"));
    auto* g7 = new QGridLayout(f7);
    g7->setContentsMargins(6, 2, 6, 2);
    g7->setVerticalSpacing(2);
    g7->addWidget(forms::checkBox(QStringLiteral("PasaConta"),
                                  QStringLiteral("Pasar Efectos Impagados a Cartera de &Contabilidad")),
                  0, 0, 1, 4);
    // These codes end up between the commas of the accounting posting file.
    const auto sinSeparadores = [](QLineEdit* caja) {
        // The pattern has to match the whole text, so a typed comma or line break is refused at
        // the keystroke, while an empty box remains acceptable. The box owns its validator and
        // destroys it with itself.
        caja->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[^,\\r\\n]*")), caja));
        return caja;
    };
    g7->addWidget(new QLabel(QStringLiteral("Código de Cartera Contable")), 1, 0);
    g7->addWidget(sinSeparadores(forms::textBox(QStringLiteral("Cartera"), 6)), 1, 1);
    g7->addWidget(new QLabel(QStringLiteral("Código de Diario Contable")), 1, 2);
    g7->addWidget(sinSeparadores(forms::textBox(QStringLiteral("Diario"), 6)), 1, 3);
    g7->addWidget(new QLabel(QStringLiteral("Fecha de Contabilización")), 1, 4);
    g7->addWidget(forms::dateBox(QStringLiteral("FechaCon")), 1, 5);
    g7->addWidget(forms::commandButton(QStringLiteral("Correcto"), QStringLiteral("&Actualizar")), 0, 7, 2, 1);
    g7->setColumnStretch(6, 1);
    raiz->addWidget(f7);
    for (const char* c : {"Cartera", "Diario", "FechaCon"}) {
        auto* w = control<QLineEdit>(QLatin1String(c));
        w->setMaximumWidth(80);
        // Closed until PasaConta is ticked: pasaContaClic opens the three boxes together and
        // closes them again when the tick is removed.
        w->setEnabled(false);
    }
    // Stays hidden until salirDeRejilla finds a stored header, and Correcto hides it again after
    // posting, so the posting command is not offered before there is something to post.
    f7->hide();

    // Typing order of the footer: shipping, expenses, advance, packages, weight, discounts,
    // then the portfolio options and the posting command.
    QStringList orden{"CabPor", "CabGas", "CabEnt", "CabBul", "CabKil", "CabDEsp", "CabDto2",
                      "PasaConta", "Cartera", "Diario", "FechaCon", "Correcto"};
    // setTabOrder links two widgets at a time, so the chain is made from neighbouring pairs: the
    // 12 names give 11 calls. The loop stops one short of the end because it reads orden[i + 1].
    for (int i = 0; i + 1 < orden.size(); ++i)
        QWidget::setTabOrder(buscaControl(orden[i]), buscaControl(orden[i + 1]));
    // The number is not typed in this variant; clienteIntro proposes it once the customer is
    // known.
    habilita(QStringLiteral("CabNum"), false);
    // The direct invoice is closed by its posting command, not by the note's validation.
    muestra(QStringLiteral("ValidaAlbaran"), false);
}

void FFactura::construyeModelo() {
    auto* raiz = qobject_cast<QVBoxLayout*>(layout());
    auto* fm = forms::frame(QStringLiteral("FrameModelo"));
    auto* l = new QHBoxLayout(fm);
    l->setContentsMargins(6, 2, 6, 2);
    auto* modelos = new QVBoxLayout;
    modelos->setSpacing(1);
    modelos->addWidget(forms::label(QStringLiteral("Label3"), QStringLiteral("Modelo de Impresión")));
    // The list is created empty here. formLoad gives it its folder and pattern and selects the
    // first model.
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(48);
    lista->setMaximumWidth(220);
    modelos->addWidget(lista);
    l->addLayout(modelos);
    auto* datos = new QGridLayout;
    datos->addWidget(new QLabel(QStringLiteral("Impresora")), 0, 0);
    datos->addWidget(forms::label(QStringLiteral("Impresora")), 0, 1);
    datos->addWidget(new QLabel(QStringLiteral("Puerto")), 1, 0);
    datos->addWidget(forms::label(QStringLiteral("Puerto")), 1, 1);
    l->addLayout(datos, 1);
    l->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("&Imprimir")));
    l->addWidget(forms::commandButton(QStringLiteral("Pantalla"), QStringLiteral("&Pantalla")));
    l->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("C&onfigurar")));
    if (m_v == VarianteFactura::AlbaFac) {
        auto* enviar = forms::commandButton(QStringLiteral("cmnSend"), QStringLiteral("&Enviar"));
        enviar->setToolTip(QStringLiteral("Enviar Documento CON OUTLOOK"));
        l->addWidget(enviar);
    }
    l->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    // Enabled once the document has been posted as an invoice.
    fm->setEnabled(false);
    raiz->addWidget(fm);
}

void FFactura::enlazaFactura() {
    // The price history stands where these windows keep it, by layout mode.
    onClick(QStringLiteral("TablaPre"), [this] {
        // A hidden price list is left where it is. The positions are in twips, 15 to a pixel at 96
        // dpi, and are divided as integers: 6120 becomes 408 pixels.
        if (!m_precios->isVisible()) return;
        const forms::VentanaTwips sitio =
            forms::modoPantalla() == 2           ? forms::VentanaTwips{1635, 12555, 6120, 840}
            : m_v == VarianteFactura::Directa ? forms::VentanaTwips{1875, 12105, 3120, 1320}
                                                 : forms::VentanaTwips{1875, 12435, 3120, 720};
        m_precios->setGeometry(sitio.izquierda / 15, sitio.arriba / 15, sitio.ancho / 15,
                               sitio.alto / 15);
    });
    if (m_v != VarianteFactura::Directa) {
        onKeyDown(QStringLiteral("CabNum"), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            SalirPrograma();
        });
        onClick(QStringLiteral("cmnSalir"), [this] { cmnSalir(); });
        auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
        onClick(QStringLiteral("File1"), [this, lista] { m_modelo = lista->fichero().trimmed(); });
        // The arrow keys change the row without a click, so the selection signal is followed as
        // well. imprimeFactura reads m_modelo and not the list, hence the two must not drift
        // apart.
        connect(lista, &QListWidget::currentTextChanged, this,
                [this](const QString& t) { m_modelo = t.trimmed(); });
        onClick(QStringLiteral("Imprimir"), [this] { imprimeFactura(false); });
        onClick(QStringLiteral("Pantalla"), [this] { imprimeFactura(true); });
        onClick(QStringLiteral("Configurar"), [this] { reports::ConfiguraImpresora(this); });
        // Sent as the document printing sends it: through the model chooser's mail.
        if (m_v == VarianteFactura::AlbaFac)
            onClick(QStringLiteral("cmnSend"), [this] { ImprimeDocumento(); });
        // The handlers below are for the direct invoice alone. They name controls such as Correcto
        // and PasaConta that construyePieDirecta builds, so they must not be reached by the note
        // variants.
        return;
    }
    // The direct invoice is left by posting it or from its header, never from its footer.
    for (const char* caja : {"CabPor", "CabGas", "CabEnt", "CabBul", "CabKil", "CabDEsp", "CabDto2"}) {
        onKeyDown(QLatin1String(caja), [](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            AvisoFacturaSinGrabar();
        });
    }
    // The posting date cannot be left wrong while it is asked for.
    onLostFocus(QStringLiteral("FechaCon"), [this] {
        auto* caja = control<QLineEdit>(QStringLiteral("FechaCon"));
        // The box is closed while PasaConta is unticked and hidden along with Frame7. Checking it
        // then would trouble the user about a date that he cannot correct.
        if (caja->isEnabled() && caja->isVisible()) shell::ValidaFecha(caja->text(), caja);
    });
    onClick(QStringLiteral("Correcto"), [this] { Correcto(); });
    onGotFocus(QStringLiteral("PasaConta"), [this] { pasaContaFoco(); });
    onClick(QStringLiteral("PasaConta"), [this] { pasaContaClic(); });
    onClick(QStringLiteral("AbonoIva"), [this] {
        if (control<QWidget>(QStringLiteral("CabFec"))->isEnabled())
            selecciona(QStringLiteral("CabFec"));
    });
}

// Opens the pick list for the series and customer on screen and takes the answer from
// CodigoElegido. That field is emptied first, since a code left by an earlier query would pass for
// a choice. When it returns false, CabNum has not been touched.
bool FFactura::eligeDocumento() {
    db::Sesion& s = ses();
    s.CodigoElegido.clear();
    shell::ConsultaDocumentos(QStringLiteral("CabCodNumKey"), diferencias().lado,
                              diferencias().clase, texto(QStringLiteral("CabSer")).trimmed().toUpper(),
                              texto(QStringLiteral("CabPer")).trimmed().toUpper(),
                              QStringLiteral("Cabece"));
    if (s.CodigoElegido.isEmpty()) return false;
    setTexto(QStringLiteral("CabNum"), s.CodigoElegido);
    return true;
}

void FFactura::consultaNumero() {
    // The direct invoice takes its number when it is posted.
    if (m_v == VarianteFactura::Directa) return;
    // None chosen: the series counter.
    if (!eligeDocumento()) {
        // The box changes only if the series is on file. With rsSeries closed or the series
        // unknown, it keeps what it had; the isOpen test must come first so that a closed
        // recordset is not searched.
        dao::Recordset& series = ses().rsSeries;
        if (series.isOpen() &&
            engine::buscaIgual(series, "SerCodKey",
                               {texto(QStringLiteral("CabSer")).trimmed().toUpper()}))
            setTexto(QStringLiteral("CabNum"), engine::texto(series, "SerAlb"));
    }
    foco(QStringLiteral("CabNum"));
}

void FFactura::buscaDocumento() {
    if (m_v == VarianteFactura::Directa) return;
    if (texto(QStringLiteral("CabPer")).trimmed().isEmpty()) {
        vb::MsgBox(QStringLiteral("Debe introducir la SERIE y el CLIENTE"));
        foco(QStringLiteral("CabSer"));
        return;
    }
    if (!eligeDocumento()) {
        foco(QStringLiteral("CabNum"));
        return;
    }
    if (ses().rsCabece.isOpen()) shell::LiberaRecordset(ses().rsCabece);
    // The document picked is opened as its number typed would be: a note this window may not
    // change is refused here as well.
    m_focoFijado = false;
    // The flag is lowered just before this call so that only what numeroIntro does now counts. A
    // true left by an earlier step would keep the focus from going to CabNum below.
    numeroIntro();
    if (!m_focoFijado) foco(QStringLiteral("CabNum"));
}

// ---- lifecycle ------------------------------------------------------------------------------

void FFactura::formLoad() {
    // The session values are set before the base loads, so its loading already runs under them.
    // FacturaISP is shared by the whole session and outlives this method; formUnload lowers it.
    db::Sesion& s = ses();
    if (m_v == VarianteFactura::ISP) {
        s.FacturaISP = true;
        s.SerieConIva = false;
    }
    s.ProgramaActivo = diferencias().programa;
    EditorDocumento::formLoad();
    habilita(QStringLiteral("TablaRet"), true);
    if (m_v == VarianteFactura::Directa) {
        habilita(QStringLiteral("CabNum"), false);
        return;
    }
    // The same pattern stands as modelos in diferenciasDe; a change to one has to be made in the
    // other.
    s.FiltroModelos = m_v == VarianteFactura::ISP ? QStringLiteral("*.ISP") : QStringLiteral("*.Fac");
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    lista->setCarpeta(s.CarpetaDatos + QStringLiteral("/Modelos/"));
    lista->setPatron(s.FiltroModelos);
    lista->refresca();
    // A first model is selected so that the user can print without touching the list. m_modelo is
    // then read explicitly, because imprimeFactura only beeps while it is empty.
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modelo = lista->fichero().trimmed();
    setTexto(QStringLiteral("Impresora"), reports::impresoraActual());
    setTexto(QStringLiteral("Puerto"), reports::puertoImpresora());
}

// The tests run from left to right, so the engine is asked about m_guardada only for a direct
// invoice whose header has been stored. In the other two variants the answer is always false.
bool FFactura::facturaPendiente() const {
    return m_v == VarianteFactura::Directa && cabeceraGrabada() &&
           engine::FacturaSinContabilizar(m_guardada);
}

void FFactura::formUnload(bool& cancelar) {
    // A stored direct invoice is posted before the window goes: a header without its
    // register rows could never be reopened here.
    if (facturaPendiente()) {
        // Refusing before the base unloads leaves the window whole, so the user can go on and post
        // the invoice with Correcto.
        AvisoFacturaSinGrabar();
        cancelar = true;
        return;
    }
    EditorDocumento::formUnload(cancelar);
    if (m_v == VarianteFactura::ISP) ses().FacturaISP = false;
    if (m_v == VarianteFactura::Directa) ses().ProgramaActivo.clear();
}

// ---- header ---------------------------------------------------------------------------------

engine::CabeceraDocumento FFactura::cabecera() const {
    // Completes the header that the base reads from the screen with what the variant decides. The
    // ISP mark written here is what rechazaDocumento later tests to tell which window may open a
    // note. CabBlo comes from the stored header and not from the screen, because the block box is
    // hidden in these windows.
    engine::CabeceraDocumento c = EditorDocumento::cabecera();
    c.CabISP = m_v == VarianteFactura::ISP ? QStringLiteral("ISP") : QString();
    // A direct invoice's number is its invoice number.
    if (m_v == VarianteFactura::Directa) c.CabFac = c.CabNum;
    else c.CabIva.clear();
    c.CabBlo = m_guardada.CabBlo;
    return c;
}

void FFactura::Editar() {
    EditorDocumento::Editar();
    // A refusal belongs to the document shown before. Left standing, it would make GrabaDocumento
    // and pasaALineas turn the new one away too.
    m_rechazado = false;
    ponValor("CabDto2", m_guardada.CabDto2, ses().FormatoPorcentaje);
    if (m_v != VarianteFactura::Directa) setMarcado(QStringLiteral("AbonoIva"), false);
}

void FFactura::LimpiaCampos(bool todos) {
    EditorDocumento::LimpiaCampos(todos);
    m_rechazado = false;
    // For a direct invoice, clearing also restores state "F" and copies CabNum into CabFac. A
    // caller that has a new number must therefore write CabNum before calling, as clienteIntro
    // does. The totals are emptied only on a full clear.
    if (m_v != VarianteFactura::Directa) return;
    setTexto(QStringLiteral("CabEst"), QStringLiteral("F"));
    setTexto(QStringLiteral("CabFac"), texto(QStringLiteral("CabNum")));
    if (todos) {
        setTexto(QStringLiteral("Neto"), QString());
        setTexto(QStringLiteral("CabTot2"), QString());
    }
}

// While a document is refused, nothing is stored whichever path asks for it. guardaParaFacturar
// sees the false and returns nothing, so no invoice is made from a refused note either.
bool FFactura::GrabaDocumento() {
    if (m_rechazado) {
        engine::avisos().pitido();
        return false;
    }
    return EditorDocumento::GrabaDocumento();
}

// Leaves the document on screen but cuts it off from storage: no stored header is remembered, and
// saving and deleting are disabled. The flag covers the paths that do not pass through those
// buttons. It stays up until Editar, LimpiaCampos, documentoNuevo or aplicaEstado lowers it.
void FFactura::rechaza() {
    m_rechazado = true;
    m_cabeceraGrabada = false;
    m_guardada = {};
    m_barra->setHabilitado(QStringLiteral("Grabar"), false);
    m_barra->setHabilitado(QStringLiteral("Borrar"), false);
}

void FFactura::serieIntro() {
    EditorDocumento::serieIntro();
    if (m_v != VarianteFactura::Directa) return;
    if (m_focoFijado) { // the series is not on file
        m_barra->setHabilitado(QStringLiteral("Salir"), true);
        return;
    }
    // Reached only when the series was accepted. The invoice number shown follows the document
    // number, and the posting date starts as today.
    setTexto(QStringLiteral("CabFac"), texto(QStringLiteral("CabNum")));
    setTexto(QStringLiteral("FechaCon"), hoy());
}

void FFactura::clienteIntro() {
    if (m_v != VarianteFactura::Directa) {
        EditorDocumento::clienteIntro();
        return;
    }
    // The direct invoice replaces the base's step completely. The customer must be given, be on
    // file and not be blocked, and each failure returns with the focus back in CabPer. Only after
    // these checks is a number proposed and the header filled from the customer's row.
    const QString cliente = normaliza("CabPer");
    if (cliente.isEmpty()) {
        // A direct invoice cannot go on without its customer.
        engine::avisos().pitido();
        enfoca(QStringLiteral("CabPer"));
        return;
    }
    dao::Recordset& rs = ses().rsClientes;
    // An unknown code opens the customer master on that code. The user comes back to CabPer and
    // has to enter it again, so a customer created there passes through the same checks.
    if (!rs.isOpen() || !engine::buscaIgual(rs, "CliCodKey", {cliente})) {
        abreMaestro("FClien", cliente);
        enfoca(QStringLiteral("CabPer"));
        return;
    }
    guardaMarca("Clientes", rs);
    if (engine::marca(rs, "CliBlo")) {
        vb::MsgBox(QStringLiteral("CLIENTE BLOQUEADO ") + engine::texto(rs, "CliBloObs"),
                   vb::vbCritical);
        setTexto(QStringLiteral("CabPer"), QString());
        enfoca(QStringLiteral("CabPer"));
        return;
    }
    // The number proposed: a freed one of the series (the customer's reserved one first), else
    // the invoice counter. The number is drawn for good when the header is first stored.
    const QString serie = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    QString numero = NumeroFactura(serie, cliente);
    // An empty answer from NumeroFactura leaves the number already in the box. It has to be read
    // now, before the header is cleared and filled below.
    if (numero.trimmed().isEmpty()) numero = texto(QStringLiteral("CabNum"));
    muestraCliente(rs);
    m_cabeceraGrabada = false;
    // The number goes in before LimpiaCampos, which copies CabNum into CabFac; the other way round
    // CabFac would keep the previous number. The customer's defaults follow the clearing so that
    // it cannot wipe them.
    setTexto(QStringLiteral("CabNum"), numero);
    LimpiaCampos(false);
    setTexto(QStringLiteral("CabAge"), engine::texto(rs, "CliAge"));
    setTexto(QStringLiteral("CabTar"), engine::texto(rs, "CliTar"));
    setTexto(QStringLiteral("CabPag"), engine::texto(rs, "CliPag"));
    ponValor("CabDEsp", engine::numero(rs, "CliDto2"), ses().FormatoPorcentaje);
    ponValor("CabDto2", engine::numero(rs, "CliDto3"), ses().FormatoPorcentaje);
    habilita(QStringLiteral("CabFec"), true);
    for (const char* f : {"CabFec", "CabPre", "HisFec2", "FechaCon"})
        setTexto(QLatin1String(f), hoy());
    enfoca(QStringLiteral("CabFec"));
}

void FFactura::documentoNuevo() {
    EditorDocumento::documentoNuevo();
    m_rechazado = false;
    // Only reverse-charge customers invoiced by grouping or summary keep their payment term.
    if (m_v == VarianteFactura::AlbaFac) habilita(QStringLiteral("CabPag"), true);
}

// True means that the note was refused and closed to changes. The ordinary note window turns away
// notes marked "ISP", the reverse-charge window turns away those without the mark, and a direct
// invoice is never refused here.
bool FFactura::rechazaDocumento(dao::Recordset& cab) {
    const bool inversion = engine::texto(cab, "CabISP") == QLatin1String("ISP");
    if (m_v == VarianteFactura::AlbaFac && inversion) {
        vb::MsgBox(QStringLiteral("Este Albarán corresponde a un documento de INVERSION DE SUJETO "
                                  "PASIVO. No puede modificarlo en esta opción. "));
    } else if (m_v == VarianteFactura::ISP && !inversion) {
        vb::MsgBox(QStringLiteral("Este Albarán no corresponde a un documento de INVERSION DE "
                                  "SUJETO PASIVO."));
    } else {
        return false;
    }
    rechaza();
    return true;
}

// Decides what may still be changed in a document just opened. Date, rate and agent are closed in
// any case; then the state in CabEst decides about the rest. States C, Z and F each give a message
// and a refusal, while any other state returns early and leaves the document open.
void FFactura::aplicaEstado() {
    m_rechazado = false;
    for (const char* c : {"CabFec", "CabTar", "CabAge"})
        habilita(QLatin1String(c), false);
    // Stays true when the customer cannot be found, so the payment term is then left open.
    bool porNota = true;
    dao::Recordset& cli = ses().rsClientes;
    if (cli.isOpen() && engine::buscaIgual(cli, "CliCodKey", {texto(QStringLiteral("CabPer"))}))
        porNota = engine::texto(cli, "CliFac") == QLatin1String("F");
    // Closed in one case only: the reverse-charge window with a customer whose CliFac is not "F".
    // The ordinary note window opens it for every customer.
    habilita(QStringLiteral("CabPag"), m_v != VarianteFactura::ISP || porNota);
    const QString estado = texto(QStringLiteral("CabEst"));
    QString aviso;
    if (estado == QLatin1String("C"))
        aviso = QStringLiteral("Este Albarán esta Contabilizado. No puede modificarlo. Pulse una "
                               "tecla. ");
    else if (estado == QLatin1String("Z"))
        aviso = QStringLiteral("Este Albarán esta Actualizado. No puede modificarlo. Pulse una "
                               "tecla. ");
    else if (estado == QLatin1String("F"))
        aviso = QStringLiteral("Este Albarán esta Facturado. No puede modificarlo en esta opción "
                               "de programa. Pulse una tecla. ");
    if (aviso.isEmpty()) return;
    vb::MsgBox(aviso, vb::vbCritical);
    // Shown, never changed here: its lines stay closed and no row of it is held.
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    rechaza();
    enfoca(QStringLiteral("CabSer"));
}

void FFactura::pasaALineas() {
    // Lines entered under a refused header could not be stored, so the grid is not opened and the
    // user is sent back to the series.
    if (m_rechazado) {
        engine::avisos().pitido();
        enfoca(QStringLiteral("CabSer"));
        return;
    }
    EditorDocumento::pasaALineas();
}

void FFactura::salirDeRejilla() {
    EditorDocumento::salirDeRejilla();
    if (m_v != VarianteFactura::Directa) return;
    // Without a stored header there is nothing to post, so the window may be left. With one, Salir
    // is disabled and the posting frame appears, which leaves Correcto as the way on; formUnload
    // keeps the same rule when the window is closed by other means.
    if (!m_cabeceraGrabada) {
        m_barra->setHabilitado(QStringLiteral("Salir"), true);
        return;
    }
    muestra(QStringLiteral("Frame7"), true);
    habilita(QStringLiteral("Frame7"), true);
    habilita(QStringLiteral("Correcto"), true);
    setTexto(QStringLiteral("CabTot2"), texto(QStringLiteral("CabTot")));
    m_barra->setHabilitado(QStringLiteral("Salir"), false);
}

// ---- direct-invoice options -----------------------------------------------------------------

void FFactura::pasaContaClic() {
    // The focus follows the tick: to the first of the three opened boxes when set, or straight to
    // the posting command when removed.
    const bool pasa = marcado(QStringLiteral("PasaConta"));
    for (const char* c : {"Cartera", "Diario", "FechaCon"})
        habilita(QLatin1String(c), pasa);
    foco(pasa ? QStringLiteral("Cartera") : QStringLiteral("Correcto"));
}

// Works out the net when the user reaches the portfolio tick, which follows the last footer box in
// the typing order. The net box is emptied first, so if the preparation fails or gives no amount
// it stays blank instead of showing an old figure.
void FFactura::pasaContaFoco() {
    db::Sesion& s = ses();
    const engine::CabeceraDocumento c = cabecera();
    s.TipoDocumento = c.CabTip;
    s.ClaseDocumento = c.CabDef;
    s.SerieDocumento = c.CabSer;
    // The footer just typed goes into the stored header before its totals are worked out.
    if (m_cabeceraGrabada) GrabaDocumento();
    // The context is a copy of the session's, narrowed to this document. The same three values
    // went into the session above, so both describe the same invoice.
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.tipo = c.CabTip;
    ctx.clase = c.CabDef;
    ctx.serie = c.CabSer;
    setTexto(QStringLiteral("Neto"), QString());
    if (!engine::PreparaDocumento(ctx, c.CabPer, c.CabNum, c.CabFec)) return;
    if (const auto neto = engine::NetoImpreso(s.UsuarioActual, c))
        ponValor("Neto", *neto, s.FormatoImporte);
}

// ---- validation and posting -----------------------------------------------------------------

std::optional<DocumentoFactura> FFactura::guardaParaFacturar() {
    if (!GrabaDocumento()) return std::nullopt;
    engine::CabeceraDocumento c = m_guardada;
    // The recalculation works on a copy, which replaces m_guardada only if it succeeds; a failed
    // one leaves the stored header as it was.
    if (engine::RecalculaCabecera(c)) m_guardada = c;
    DocumentoFactura d;
    d.programa = diferencias().programa;
    d.usuario = ses().UsuarioActual;
    d.serie = m_guardada.CabSer;
    d.cliente = m_guardada.CabPer;
    d.numero = m_guardada.CabNum;
    d.fecha = m_guardada.CabFec;
    d.empresa = EmpresaFactura::actual();
    return d;
}

// Makes the invoice of the note on screen. The session keys are set first, then the note is
// stored, then FacturaAlbaran draws the number and writes the invoice. Only after success does the
// screen take the final number and state "Z", and the print frame open.
void FFactura::validaAlbaran() {
    if (m_v == VarianteFactura::Directa) return;
    db::Sesion& s = ses();
    const QString serie = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    const QString cliente = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    s.SerieDocumento = serie;
    s.TipoDocumento = diferencias().lado;
    s.ClaseDocumento = diferencias().clase;
    // The number shown until the invoice is made; the one it gets is drawn when it is stored.
    if (m_v == VarianteFactura::AlbaFac && texto(QStringLiteral("CabFac")).trimmed().isEmpty())
        setTexto(QStringLiteral("CabFac"), NumeroFactura(serie, cliente));
    const auto noGenerada = [] {
        vb::MsgBox(QStringLiteral("No se ha generado la factura de este albarán."));
    };
    std::optional<DocumentoFactura> d = guardaParaFacturar();
    if (!d) {
        noGenerada();
        return;
    }
    s.TipoTercero = QStringLiteral("C");
    const QDate tecleada = shell::LeeFecha(texto(QStringLiteral("CabFec")));
    // The typed date wins over the stored one if it can be read as a date; otherwise the date of
    // the stored header stands.
    if (tecleada.isValid()) d->fecha = tecleada;
    const FacturaGenerada r = FacturaAlbaran(*d);
    if (!r.generada) {
        noGenerada();
        // A note without lines has gone: the window starts again.
        if (!r.error.isEmpty() && r.error.startsWith(QStringLiteral("Cabecera sin lineas")))
            cabeceraVacia();
        return;
    }
    setTexto(QStringLiteral("CabFac"), r.numero);
    setTexto(QStringLiteral("CabEst"), QStringLiteral("Z"));
    m_guardada.CabFac = r.numero;
    m_guardada.CabEst = QStringLiteral("Z");
    // The invoice is made: nothing of the note can be stored again from this window.
    m_rechazado = true;
    habilita(QStringLiteral("Frame5"), false);
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    abreImpresion({r.serie, r.numero, r.cliente, r.fecha});
    foco(QStringLiteral("File1"));
}

// Posts the direct invoice, prints it and returns the window to the series for the next one. A
// failure at any step gives one message, reopens the command and leaves the typed data in place,
// so the user can correct it and try again.
void FFactura::Correcto() {
    if (m_v != VarianteFactura::Directa) return;
    db::Sesion& s = ses();
    // Disabled before any work so that a second click cannot post the invoice twice; falla opens
    // it again.
    habilita(QStringLiteral("Correcto"), false);
    s.TipoDocumento = texto(QStringLiteral("CabTip")).isEmpty() ? diferencias().lado
                                                                 : texto(QStringLiteral("CabTip"));
    s.ClaseDocumento = QStringLiteral("F");
    s.SerieDocumento = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    const auto falla = [this] {
        vb::MsgBox(QStringLiteral("No se ha generado esta factura."));
        habilita(QStringLiteral("Correcto"), true);
        foco(QStringLiteral("Correcto"));
    };
    std::optional<DocumentoFactura> d;
    // Without a stored header d stays empty, and the test below treats that just like a failed
    // store.
    if (m_cabeceraGrabada) d = guardaParaFacturar();
    if (!d) {
        falla();
        return;
    }
    // The three accounting values are read only when the tick is set. Without it the request keeps
    // its defaults, even if something was typed in those boxes before the tick was removed.
    d->cartera = marcado(QStringLiteral("PasaConta")) ? 1 : 0;
    if (d->cartera == 1) {
        d->parametros.Cartera = texto(QStringLiteral("Cartera")).trimmed();
        d->parametros.Diario = texto(QStringLiteral("Diario")).trimmed();
        d->parametros.FechaCon = texto(QStringLiteral("FechaCon")).trimmed();
    }
    const FacturaGenerada r = FacturaDirecta(*d);
    if (!r.generada) {
        falla();
        return;
    }
    m_factura = {r.serie, r.numero, r.cliente, r.fecha};
    m_guardada.CabEst = QStringLiteral("Z");
    setTexto(QStringLiteral("CabEst"), QStringLiteral("Z"));
    // The document printing of the invoice just posted.
    ImprimeDocumento();
    LimpiaCampos(true);
    // The posted invoice no longer counts as this window's stored header, so salirDeRejilla will
    // not offer posting again until a new one has been stored.
    m_cabeceraGrabada = false;
    muestra(QStringLiteral("Frame5"), false);
    muestra(QStringLiteral("Frame7"), false);
    m_barra->setHabilitado(QStringLiteral("Salir"), true);
    habilita(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Frame3"), true);
    habilita(QStringLiteral("Frame5"), false);
    enfoca(QStringLiteral("CabSer"));
}

// ---- print frame ----------------------------------------------------------------------------
// ---- deletion ------------------------------------------------------------------------------

bool FFactura::rechazaSupresionLinea() {
    // With two lines one may be deleted; with a single one the deletion is refused, since the
    // stored invoice would be left without lines. True means refused.
    if (m_v != VarianteFactura::Directa || m_lineas.size() > 1) return false;
    vb::MsgBox(QStringLiteral("No puede suprimir la única linea de la factura. Para eliminar la "
                              "factura completamente, debe hacerlo por el proceso de Supresión de "
                              "Facturas."));
    engine::avisos().pitido();
    return true;
}

// ---- toolbar --------------------------------------------------------------------------------

void FFactura::botonBarra(const QString& clave) {
    // Only this key is handled here; the others go to the base, including those sent by
    // ImprimeDocumento and the two label methods.
    if (clave == QLatin1String("Docum")) {
        consultaDocumentosBarra();
        return;
    }
    EditorDocumento::botonBarra(clave);
}

void FFactura::consultaDocumentosBarra() {
    const editors::DiferenciasEditor& d = diferencias();
    // The list opens only while the header frame is enabled, so a document in progress is not
    // replaced by another, and only if the list window is registered.
    if (!control<QWidget>(QStringLiteral("Frame1"))->isEnabled() ||
        !forms::existeFormulario(d.consultaDocumentos))
        return;
    db::Sesion& s = ses();
    s.TipoDocumento = d.lado;
    s.ClaseDocumento = d.clase;
    s.PersonaDocumento = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    s.SerieDocumento = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.programa = d.programa;
    engine::CargaCabPan(ctx, s.PersonaDocumento);
    s.CodigoElegido.clear();
    forms::abreFormulario(d.consultaDocumentos, true);
    const QString numero = s.CodigoElegido;
    // Written before the test, so leaving the list without a choice also empties the number box.
    setTexto(QStringLiteral("CabNum"), numero);
    if (numero.trimmed().isEmpty()) return;
    if (s.rsCabece.isOpen()) shell::LiberaRecordset(s.rsCabece);
    // The pick list may have moved to another customer or series.
    const QString serie = s.SerieDocumento, cliente = s.PersonaDocumento;
    setTexto(QStringLiteral("CabSer"), serie);
    setTexto(QStringLiteral("CabPer"), cliente);
    if (!s.rsCabece.isOpen() ||
        !engine::buscaIgual(s.rsCabece, "CabCodNumKey", {d.lado, d.clase, serie, cliente, numero})) {
        // Deleted by another workstation since the list was made.
        cabeceraVacia();
        return;
    }
    // Replays the steps of typing: series, customer, number. The customer and the number are
    // written again after the step before them, so whatever it put in those boxes does not replace
    // the document picked.
    serieIntro();
    setTexto(QStringLiteral("CabPer"), cliente);
    clienteIntro();
    setTexto(QStringLiteral("CabNum"), numero);
    m_focoFijado = false;
    numeroIntro();
    if (!m_focoFijado) enfoca(QStringLiteral("CabNum"));
}

// ---- printing -------------------------------------------------------------------------------

void FFactura::ImprimeDocumento() {
    // Goes through botonBarra like a press of the toolbar button, so printing has a single path
    // whether it starts from the toolbar, from Correcto or from cmnSend.
    botonBarra(QStringLiteral("Impresora"));
}

void FFactura::ImprimeEtiquetasBultos() {
    botonBarra(QStringLiteral("Etiquetas"));
}

void FFactura::ImprimeEtiquetasUnidades() {
    botonBarra(QStringLiteral("Etiquetas2"));
}

// Remembers the invoice that the print frame will work on and opens the frame. imprimeFactura and
// cmnSalir both read m_factura, so it has to be set before the user can press anything there.
void FFactura::abreImpresion(const FacturaValidada& factura) {
    m_factura = factura;
    habilita(QStringLiteral("FrameModelo"), true);
    enfoca(QStringLiteral("File1"));
}

void FFactura::imprimeFactura(bool pantalla) {
    db::Sesion& s = ses();
    if (!m_factura.valida() || m_modelo.isEmpty()) {
        engine::avisos().pitido();
        return;
    }
    s.TipoTercero = QStringLiteral("C");
    s.ProgramaActivo = diferencias().programa;
    QString albaran;
    // Fills the print tables and returns the note's number in albaran, needed further down for
    // filing. Like the test above, this exit comes before the tables are closed, so a failed
    // preparation leaves them open.
    if (!PreparaImpresionFactura(m_factura, albaran)) return;

    m_rptLis1 = reports::PeticionInforme{};
    m_rptLis1.Destino = pantalla ? 0 : 1;
    m_rptLis1.TituloVentana = s.NombreEmpresa;
    m_rptLis1.ArchivoDatos = s.RutaBaseEmpresa;
    const QString usuario = report::formulaLiteral(s.UsuarioActual);
    // One arg() call replaces both %1, so the range starts and ends at the same user and selects
    // only that user's print rows. formulaLiteral turns the name into a literal of the report
    // language.
    m_rptLis1.FormulaSeleccion =
        QStringLiteral("{CabAux.AuxUsu} in %1 to %1").arg(usuario);
    m_rptLis1.ArchivoInforme = s.CarpetaDatos + QStringLiteral("\\Modelos\\") + m_modelo;

    // Nothing of this window stays held while the report reads the tables.
    const std::pair<dao::Recordset*, const char*> leidas[] = {
        {&s.rsEmiFac, "EmiFac"}, {&s.rsCabAux, "CabAux"}, {&s.rsCabece, "Cabece"},
        {&s.rsHisto, "Histo"}};
    for (const auto& [rs, tabla] : leidas)
        db::CierraRecordset(*rs, QLatin1String(tabla));
    // The report code receives a pointer, so the request is a member and not a local: it still
    // exists after this method returns.
    reports::InformeActual = &m_rptLis1;
    if (pantalla)
        reports::CRXI::muestra(true);
    else
        reports::ImprimeInforme();
    // The same four tables are opened again from the same array, so a table added there is both
    // closed and reopened.
    for (const auto& [rs, tabla] : leidas)
        db::AbreRecordset(*rs, QLatin1String(tabla));

    if (!s.GestionDocumental) return;
    // The window is not left while its invoice is being filed.
    habilita(QStringLiteral("cmnSalir"), false);
    ArchivaFacturaPDF(m_factura, albaran, m_modelo);
    // Clicks made on Salir during the filing are delivered while the button is still disabled, and
    // so are dropped. Enabling it first would let them close the invoice at once.
    QCoreApplication::processEvents();
    habilita(QStringLiteral("cmnSalir"), true);
}

void FFactura::cmnSalir() {
    db::Sesion& s = ses();
    // The filed document belongs to the invoice validated here, whatever the user's print rows
    // hold by now.
    if (s.GestionDocumental && m_factura.valida())
        engine::MueveDocumentoFactura(m_factura.serie, m_factura.numero, m_factura.cliente);
    m_factura = {};
    LimpiaCampos(true);
    m_cabeceraGrabada = false;
    habilita(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Frame3"), true);
    habilita(QStringLiteral("Frame5"), false);
    // Nothing of the invoice just printed can be printed again from here.
    habilita(QStringLiteral("FrameModelo"), false);
    if (s.rsCabece.isOpen()) shell::LiberaRecordset(s.rsCabece);
    enfoca(QStringLiteral("CabSer"));
}

// Ties each form name to a function that creates the window when it is opened. The names are the
// same as the nombre values in diferenciasDe. This has to run before forms::abreFormulario is
// asked for any of the three.
void registraFacturas() {
    forms::registraFormulario(QStringLiteral("FAlbaFac"), [] { return new FAlbaFac; });
    forms::registraFormulario(QStringLiteral("FFacISP"), [] { return new FFacISP; });
    forms::registraFormulario(QStringLiteral("FFacDir"), [] { return new FFacDir; });
}

} // namespace sales
