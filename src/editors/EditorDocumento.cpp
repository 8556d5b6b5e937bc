/*
 * Runs the entry window of one document, header, lines and footer, for the customer, supplier and
 * operator editors, whose differences come from m_d. construye creates the controls and enlaza
 * ties their events to the steps, which read and write the boxes by name. The steps go from
 * series, party and number to the line grid, from a grid row to the strip of boxes, and on to the
 * engine, which stores and recalculates. m_guardada and m_cabeceraGrabada tell what is on file,
 * while the session's recordsets and codes are shared with other windows, so bookmarks are kept
 * and restored.
 */
#include "editors/EditorDocumento.h"

#include <algorithm>


#include <QApplication>
#include <QScopeGuard>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "editors/PanelesLinea.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "engine/Calcul.h"
#include "engine/Impresion.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Geometria.h"
#include "platform/forms/Registro.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Permisos.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"
#include "shell/fMenu.h"

Q_LOGGING_CATEGORY(lcEditors, "telvar.editors")

namespace editors {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// The hexadecimal value lists blue first and red last: FF is the blue part, the two C0 are green
// and red, while QColor takes red, green, blue. marcaAlSalir and dejaClave paint a code that is
// not on file with it.
const QColor kAzulClaro(0xC0, 0xC0, 0xFF); // &HFFC0C0 (BGR)

// Writes today in the two-digit-year form that fechaDeTexto reads back, so a box filled with it
// gives the same day when the header or the line is collected from the boxes.
QString hoy() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy"));
}

// Qt reads a two-digit year as 19yy, so years before 1950 are moved on by a century: "05/03/24" is
// read as 1924 and becomes 2024, "05/03/75" stays 1975. A text that is no such date comes back as
// an invalid date, which callers test with isValid().
QDate fechaDeTexto(const QString& t) {
    const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("dd/MM/yy"));
    return d.isValid() ? d.addYears(d.year() < 1950 ? 100 : 0) : d;
}

// A master window opened modally with a code handed over, when it is part of the program.
void abreMaestro(const char* ventana, const QString& codigo, const QString& codigo2 = {}) {
    // The codes travel through the session, where the opened window finds them. They are set even
    // when the window does not exist; then nothing opens and they are just cleared again below.
    ses().CodigoPasado = codigo;
    ses().CodigoPasado2 = codigo2;
    if (forms::existeFormulario(QLatin1String(ventana)))
        forms::abreFormulario(QLatin1String(ventana), true);
    // Cleared once the window has closed, so that the next window opened does not take these codes
    // for its own.
    ses().CodigoPasado.clear();
    ses().CodigoPasado2.clear();
}

// The line grid's columns, in order.
QList<forms::ColumnaRejilla> columnasLineas() {
    const auto c = [](const char* campo, const char* titulo, const QString& formato = {},
                      bool oculta = false) { return ColumnaFija(campo, titulo, formato, oculta); };
    // The number formats are copied into the columns when the list is made, so they are those of
    // the company in use at that moment.
    const db::Sesion& s = ses();
    // cargaLineas appends its values in this same order, and construye takes the field names of
    // the memory source from here. A column added, moved or dropped needs the same change in
    // cargaLineas, or values land under the wrong caption.
    return {c("IdHis", "IdHis", {}, true),
            c("HisTLin", "Tipo"),
            c("HisAlm", "Almacén"),
            c("HisRef", "Referencia"),
            c("HisDes", "Descripción"),
            c("HisCan", "Cantidad", s.FormatoCantidad),
            c("HisPre", "Precio", s.FormatoPrecio),
            c("HisDto", "% Dto.", s.FormatoPorcentaje),
            c("HisCom", "% Com.", s.FormatoPorcentaje),
            c("HisImp", "Importe", s.FormatoImporte),
            c("HisApl", "Ref.Com."),
            c("HisIva", "HisIva"),
            c("HisRec", "HisRec")};
}

const char* const kCajasCabecera[] = {"CabSer", "CabPer", "CabNum", "CabFec", "CabAge",
                                      "CabTar", "CabPag", "CabCon", "CabEnv", "CabFis",
                                      "CabSPed", "CabPre", "CabTex"};
// The boxes that give the line grid back on Esc when the editor has escapeDejaPie set.
const char* const kCajasPie[] = {"CabPor", "CabGas", "CabBul", "CabKil", "CabEnt", "CabDEsp"};

} // namespace

// Looks at the first four characters without regard to case: "Caja2" counts, "CAJ" does not. For
// such a user muestraArticulo leaves the cost price and the last purchase price blank.
bool UsuarioDeCaja() {
    return ses().UsuarioActual.left(4).toUpper() == QLatin1String("CAJA");
}

// The base class reads d.nombre before `d` is moved into m_d, because bases are built before
// members. construye must run before enlaza, which looks controls up by name, sets their tooltips
// and tests whether m_agenda was created.
EditorDocumento::EditorDocumento(DiferenciasEditor d, QWidget* parent)
    : VentanaDocumento(d.nombre, parent), m_d(std::move(d)) {
    setCaption(m_d.caption);
    setVentanaTwips(m_d.modo1, m_d.modo2);
    setTituloProceso(m_d.tituloProceso);
    construye();
    enlaza();
}

// Writes the cleaned code back into the box as well as returning it, so the text on screen and the
// key used in the search agree: " ab " becomes "AB" in both.
QString EditorDocumento::normaliza(const char* caja) {
    const QString codigo = texto(QLatin1String(caja)).trimmed().toUpper();
    setTexto(QLatin1String(caja), codigo);
    return codigo;
}

// Selects the whole text so that the next key typed replaces it. Controls that are not line edits
// just get the focus.
void EditorDocumento::selecciona(const QString& nombre) {
    enfoca(nombre);
    if (auto* caja = control<QLineEdit>(nombre)) caja->selectAll();
}

// Creates the controls from top to bottom of the window. The names given here are the keys by
// which the rest of the class finds the boxes, so a box an editor does not show is still created
// and hidden: cabecera, Editar, LimpiaCampos and muestraArticulo read or write it in every
// variant. The panels that float over the window are children of it but stay out of the layout.
void EditorDocumento::construye() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 2, 4, 4);
    raiz->setSpacing(3);

    m_barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // Serves twice: as the default order of the toolbar and as the source of the tips when the
    // editor brings its own list in m_d.barra.
    static const std::pair<const char*, const char*> kBotones[] = {
        {"Grabar", "Grabar"},
        {"Borrar", "Borrar"},
        {"Eliminar", "Eliminar Documento"},
        {"-", ""},
        {"Docum", "Consultar Documentos"},
        {"Listar", "Listar Documentos"},
        {"-", ""},
        {"Calcula", "Calculadora"},
        {"Impresora", "Imprimir Documento"},
        {"Etiquetas", "Impresión de Etiquetas de Envio"},
        {"Etiquetas2", "Impresión de Etiquetas de Envio de Artículos"},
        {"Ayuda", "Ayuda"},
        {"Buscar", "Búsqueda por Nombre"},
        {"F7", "Búsqueda de Artículos"},
        {"-", ""},
        {"Matri", "Histórico de Matrículas"},
        {"Salir", "Salir"}};
    QStringList claves = m_d.barra;
    if (claves.isEmpty()) {
        for (const auto& [clave, tip] : kBotones)
            claves << QLatin1String(clave);
        if (m_d.proveedor) {
            // Supplier documents have no shipping labels and no serial-number history button.
            claves.removeAll(QStringLiteral("Etiquetas"));
            claves.removeAll(QStringLiteral("Etiquetas2"));
            // The separator before the button goes with it. After the two label buttons are
            // removed, "Matri" is entry 13 and the separator entry 12; removing two entries from
            // 12 leaves "F7" followed by "Salir", without a separator left over.
            const int matri = claves.indexOf(QStringLiteral("Matri"));
            claves.remove(matri - 1, 2);
        }
    }
    for (const QString& clave : claves) {
        if (clave == QLatin1String("-")) {
            m_barra->agregaSeparador();
            continue;
        }
        // The key is matched against the table, so a key the table lacks gets no button. A tip
        // given in m_d.consejosBarra wins over the one of the table.
        for (const auto& [k, tip] : kBotones)
            if (clave == QLatin1String(k))
                m_barra->agregaBoton(clave, m_d.consejosBarra.value(clave, QString::fromUtf8(tip)));
    }
    raiz->addWidget(m_barra);

    const auto etiqueta = [](const char* texto) { return new QLabel(QString::fromUtf8(texto)); };

    // Header key frame.
    auto* f1 = forms::frame(QStringLiteral("Frame1"));
    auto* g1 = new QGridLayout(f1);
    g1->setContentsMargins(6, 4, 6, 4);
    g1->addWidget(etiqueta("Serie"), 0, 0);
    g1->addWidget(forms::textBox(QStringLiteral("CabSer"), 2), 0, 1);
    g1->addWidget(forms::pictureButton(QStringLiteral("BuscaSer"), QStringLiteral("Series")), 0, 2);
    // One box, CabPer, holds the party whichever kind it is; the caption and the name of the
    // look-up button change, and enlaza ties the button that exists in each variant.
    g1->addWidget(etiqueta(m_d.operario ? "Operador" : m_d.proveedor ? "Proveedor" : "Cliente"), 0, 3);
    g1->addWidget(forms::textBox(QStringLiteral("CabPer"), 10), 0, 4);
    if (m_d.operario)
        g1->addWidget(forms::pictureButton(QStringLiteral("BuscaOpe"), QStringLiteral("Operarios")), 0, 5);
    else if (m_d.proveedor)
        g1->addWidget(forms::pictureButton(QStringLiteral("BuscaPro"), QStringLiteral("Proveedores")), 0, 5);
    else
        g1->addWidget(forms::pictureButton(QStringLiteral("BuscaCli"), QStringLiteral("Clientes")), 0, 5);
    g1->addWidget(new QLabel(m_d.etiquetaNumero), 0, 6);
    g1->addWidget(forms::textBox(QStringLiteral("CabNum"), 6), 0, 7);
    g1->addWidget(forms::pictureButton(QStringLiteral("BuscaDoc"), QStringLiteral("Documentos")), 0, 8);
    g1->addWidget(etiqueta("Fecha"), 0, 9);
    g1->addWidget(forms::dateBox(QStringLiteral("CabFec")), 0, 10);
    // The operator editor has this box here, the others in the detail frame below. Since boxes are
    // found by name, a layout must create it in one place.
    if (m_d.operario) g1->addWidget(forms::dateBox(QStringLiteral("CabPre")), 0, 11);
    if (m_d.validaCab)
        g1->addWidget(forms::pictureButton(QStringLiteral("ValidaCab"), QStringLiteral("Valida datos"),
                                           forms::iconoPara(QStringLiteral("Grabar"))),
                      0, 11);
    auto* nombre = forms::label(QStringLiteral("Nombre"));
    nombre->setMinimumWidth(260);
    nombre->setFrameShape(QFrame::Panel);
    nombre->setFrameShadow(QFrame::Sunken);
    g1->addWidget(nombre, 1, 1, 1, 6);
    // The two labels have other names in the operator editor. LimpiaCampos makes the same choice
    // when it blanks them, so both places must change together.
    auto* dni = forms::label(QLatin1String(m_d.operario ? "Cate" : "Dni"));
    dni->setFrameShape(QFrame::Panel);
    dni->setFrameShadow(QFrame::Sunken);
    g1->addWidget(dni, 1, 7, 1, 2);
    auto* observa = forms::label(QLatin1String(m_d.operario ? "Depar" : "observa"));
    observa->setStyleSheet(QStringLiteral("color: #800000"));
    g1->addWidget(observa, 1, 9, 1, 3);
    g1->setColumnStretch(12, 1);
    for (auto [caja, ancho] : {std::pair{"CabSer", 40}, {"CabPer", 110}, {"CabNum", 70}})
        f1->findChild<QLineEdit*>(QLatin1String(caja))->setMaximumWidth(ancho);
    raiz->addWidget(f1);

    // The previous-VAT mark travels with the header and is never shown.
    if (m_d.completo) {
        auto* fIva = forms::frame(QStringLiteral("FrameIva"));
        auto* l = new QHBoxLayout(fIva);
        // Has no place on screen but is still a real check box: Editar ticks it when CabIva is
        // "R", cabecera turns it back into "R" or an empty text, and ActualizaLineaAlbaran hands
        // it to the engine with each line.
        l->addWidget(forms::checkBox(QStringLiteral("AbonoIva"),
                                     QStringLiteral("  &ABONO CON IVA ANTERIOR")));
        fIva->hide();
        raiz->addWidget(fIva);
    }

    // Header detail frame.
    auto* f3 = forms::frame(QStringLiteral("Frame3"));
    auto* g3 = new QGridLayout(f3);
    g3->setContentsMargins(6, 4, 6, 4);
    // Puts the caption in `col` and the box with its button in `col` + 1, which is why the calls
    // below advance by two columns. A null `boton` leaves the button out.
    const auto codigo = [&](int fila, int col, const char* caption, const char* caja,
                            const char* boton) {
        g3->addWidget(etiqueta(caption), fila, col);
        auto* h = new QHBoxLayout;
        h->setSpacing(1);
        auto* t = forms::textBox(QLatin1String(caja), 6);
        // Six capitals show whole whatever the font.
        const int seis = t->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")) + 12;
        // The upper limit can never fall below the lower one: six capitals of 60 pixels give 72 as
        // minimum and 80 as maximum, while 84 pixels give 96 for both.
        t->setMinimumWidth(seis);
        t->setMaximumWidth(std::max(80, seis));
        h->addWidget(t);
        if (boton) h->addWidget(forms::pictureButton(QLatin1String(boton), QString::fromUtf8(caption)));
        g3->addLayout(h, fila, col + 1);
    };
    if (m_d.operario) {
        // The customer's boxes travel hidden: the header save writes them empty.
        for (const char* oculta : {"CabAge", "CabTar", "CabPag", "CabEnv", "CabFis", "CabSPed"}) {
            // The hidden boxes share one grid cell; that is harmless because a hidden widget takes
            // no room in a Qt layout. They have to exist for the reading and writing by name.
            auto* t = forms::textBox(QLatin1String(oculta));
            t->hide();
            g3->addWidget(t, 2, 0);
        }
        codigo(0, 0, "Concepto Almacén", "CabCon", "BuscaCon");
        g3->addWidget(etiqueta("Texto del Documento"), 0, 2, 1, 1, Qt::AlignRight);
        g3->addWidget(forms::textBox(QStringLiteral("CabTex"), 50), 0, 3, 1, 9);
    } else if (m_d.proveedor) {
        // The customer's boxes travel hidden: the header save writes them empty.
        for (const char* oculta : {"CabAge", "CabTar", "CabPag"}) {
            // Same arrangement as in the operator editor, with fewer boxes: the address codes and
            // the order text are shown for a supplier.
            auto* t = forms::textBox(QLatin1String(oculta));
            t->hide();
            g3->addWidget(t, 2, 0);
        }
        codigo(0, 0, "Cod.Fiscal", "CabFis", "BuscaFis");
        codigo(0, 2, "Cod.Envio", "CabEnv", "BuscaEnv");
        codigo(0, 4, "Concepto Almacén", "CabCon", "BuscaCon");
        g3->addWidget(etiqueta("N/ Pedido"), 0, 6, 1, 1, Qt::AlignRight);
        g3->addWidget(forms::textBox(QStringLiteral("CabSPed"), 15), 0, 7, 1, 2);
        g3->addWidget(etiqueta("Fecha Prevista Recepción"), 0, 9, 1, 2, Qt::AlignRight);
        g3->addWidget(forms::dateBox(QStringLiteral("CabPre")), 0, 11);
        g3->addWidget(etiqueta("Texto del Documento"), 1, 0, 1, 2);
        g3->addWidget(forms::textBox(QStringLiteral("CabTex"), 50), 1, 2, 1, 10);
    } else {
    codigo(0, 0, "Agente", "CabAge", "BuscaAge");
    codigo(0, 2, "Tarifa", "CabTar", "BuscaTar");
    codigo(0, 4, "F. Pago", "CabPag", "BuscaPag");
    codigo(0, 6, "Conc.Alm.", "CabCon", "BuscaCon");
    codigo(0, 8, "Cod.Envio", "CabEnv", "BuscaEnv");
    codigo(0, 10, "Cod.Fiscal", "CabFis", "BuscaFis");
    g3->addWidget(etiqueta("Su Pedido"), 1, 0);
    g3->addWidget(forms::textBox(QStringLiteral("CabSPed"), 15), 1, 1, 1, 2);
    g3->addWidget(etiqueta("Fecha Prevista Entrega"), 1, 3, 1, 2, Qt::AlignRight);
    g3->addWidget(forms::dateBox(QStringLiteral("CabPre")), 1, 5);
    // The caption takes the width of the warehouse concept's caption and box above it, so it
    // shows whole whatever the font of the layout mode.
    g3->addWidget(etiqueta("Texto del Documento"), 1, 6, 1, 2, Qt::AlignRight);
    g3->addWidget(forms::textBox(QStringLiteral("CabTex"), 50), 1, 8, 1, 4);
    }
    raiz->addWidget(f3);

    auto* comen = forms::frame(QStringLiteral("CliComen"));
    auto* lc = new QHBoxLayout(comen);
    auto* comen2 = forms::label(QStringLiteral("CliComen2"));
    comen2->setWordWrap(true);
    lc->addWidget(comen2);
    // Shown by muestraCliente when the customer has a memo, and hidden again for the next
    // customer.
    comen->hide();
    raiz->addWidget(comen);

    // Line grid and the strip of the open line.
    m_rejilla = new forms::Rejilla(QStringLiteral("dbgHisto"));
    m_rejilla->setColumnas(columnasLineas());
    // The source holds the columns of the grid followed by three more fields that have no column,
    // so a row has 16 values. cargaLineas must supply them in this order.
    QStringList campos;
    for (const auto& c : columnasLineas())
        campos << c.campo;
    // Internal notes show each line's movement, concept and counterparty.
    campos << QStringLiteral("HisTMov") << QStringLiteral("HisTex") << QStringLiteral("HisPer2");
    m_fuente = std::make_shared<forms::FuenteMemoria>(campos);
    m_rejilla->setFuente(m_fuente);
    // Nothing is typed in the grid itself; a line is edited in the strip. The extra empty row is
    // the way to a new line, and the grid stays disabled until pasaALineas hands the entry to it.
    m_rejilla->setSoloLectura(true);
    m_rejilla->setFilaNueva(true);
    m_rejilla->setEnabled(false);
    raiz->addWidget(m_rejilla, 1);

    m_tira = forms::frame(QStringLiteral("VenHis"));
    auto* gt = new QGridLayout(m_tira);
    gt->setContentsMargins(4, 2, 4, 2);
    gt->setHorizontalSpacing(2);
    gt->setVerticalSpacing(0);
    // One entry per box of the strip, from left to right: the length passed to textBox, the
    // stretch of its column in the fixed strip, and the tag, which also decides the alignment.
    const struct {
        const char *caja, *caption;
        int ancho, estira;
        const char* tag;
    } cajas[] = {{"HisTLin", "Tipo ", 1, 0, ""},        {"HisAlm", " Almacén", 6, 0, ""},
                 {"HisRef", "Referencia", 15, 2, ""},  {"HisDes", "Descripción", 0, 5, ""},
                 {"HisCan", "Cantidad", 0, 1, "C"},    {"HisPre", "Precio", 0, 1, "P"},
                 {"HisDto", "% Dto.", 0, 1, "%"},      {"HisCom", "% Com.", 0, 1, "%"},
                 {"HisImp", "Importe", 0, 1, "I"},     {"HisApl", "Ref.Com.", 6, 0, ""}};
    int col = 0;
    // The internal notes' own boxes, each before the strip box it precedes.
    const auto propias = [&](const char* antes) {
        // Places one box with its caption and, when given, a name label under it, and moves `col`
        // on. Without moving on, the next box of the strip would fall into the same column.
        const auto pon = [&](const char* caption, QWidget* w, QLabel* nombre = nullptr) {
            gt->addWidget(new QLabel(QString::fromUtf8(caption)), 0, col);
            if (nombre) {
                auto* v = new QVBoxLayout;
                v->setSpacing(0);
                v->addWidget(w);
                // The name under a box never widens its column.
                nombre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                v->addWidget(nombre);
                gt->addLayout(v, 1, col, 2, 1, Qt::AlignTop);
            } else {
                gt->addWidget(w, 1, col);
            }
            ++col;
        };
        if (!qstrcmp(antes, "HisAlm") && m_d.movimientoPorLinea) {
            auto* tipo = forms::comboBox(QStringLiteral("TipoM"));
            tipo->setMinimumContentsLength(22);
            tipo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            pon("Tipo de Movimiento", tipo, forms::label(QStringLiteral("TipoMovi")));
            // This hidden box carries the movement code: lineaDeCajas takes its first two
            // characters for the line. The combo box beside it is what the user sees.
            auto* mov = forms::textBox(QStringLiteral("HisTMov"), 2);
            mov->hide();
            gt->addWidget(mov, 3, 0);
        }
        if (!qstrcmp(antes, "HisRef") && m_d.segundoAlmacen) {
            auto* destino = forms::textBox(QStringLiteral("Destino"), 6);
            destino->setMaximumWidth(88);
            auto* etiq = new QLabel(QStringLiteral(" Almacén Destino"));
            etiq->setObjectName(QStringLiteral("EtiDestino"));
            gt->addWidget(etiq, 0, col);
            gt->addWidget(destino, 1, col++);
        }
        if (!qstrcmp(antes, "HisCan") && m_d.contrapartida) {
            auto* con = forms::textBox(QStringLiteral("HisTex"), 6);
            con->setMaximumWidth(88);
            pon("Concepto", con, forms::label(QStringLiteral("NomCon")));
            auto* per = forms::textBox(QStringLiteral("HisPer2"), 10);
            per->setMaximumWidth(110);
            pon("Cli / Pro.", per, forms::label(QStringLiteral("NomCli")));
        }
    };
    for (const auto& c : cajas) {
        propias(c.caja);
        // Captions are made for the fixed strip alone. The floating strip lies over the grid,
        // whose own column headings already name the boxes.
        QLabel* caption = m_d.tiraFija ? new QLabel(QString::fromUtf8(c.caption)) : nullptr;
        if (caption) gt->addWidget(caption, 0, col);
        auto* caja = forms::textBox(QLatin1String(c.caja), c.ancho, QLatin1String(c.tag));
        if (QLatin1String(c.tag).size()) caja->setAlignment(Qt::AlignRight);
        if (!qstrcmp(c.caja, "HisImp")) forms::setSoloMostrar(caja);
        // Short codes get a width of 12 pixels per character plus 16: one character gives 28, six
        // give 88, the same 88 that the internal notes' own code boxes have. A length of 0 leaves
        // the width free.
        if (c.ancho > 0 && c.ancho <= 6) caja->setMaximumWidth(12 * c.ancho + 16);
        // Supplier lines carry no commission and no commercial reference.
        if ((m_d.proveedor || m_d.operario) &&
            (!qstrcmp(c.caja, "HisCom") || !qstrcmp(c.caja, "HisApl")))
            caja->hide();
        // Every line of an internal note is an article line: its kind box travels hidden.
        if (m_d.movimientoPorLinea && !qstrcmp(c.caja, "HisTLin")) caja->hide();
        // The same condition as the two tests above, kept in a value so that a caption disappears
        // together with its box; a hidden box with a visible caption would leave a heading over
        // nothing.
        const bool oculta = ((m_d.proveedor || m_d.operario) &&
                             (!qstrcmp(c.caja, "HisCom") || !qstrcmp(c.caja, "HisApl"))) ||
                            (m_d.movimientoPorLinea && !qstrcmp(c.caja, "HisTLin"));
        if (caption && oculta) caption->hide();
        gt->addWidget(caja, 1, col);
        gt->setColumnStretch(col, c.estira);
        ++col;
    }
    if (m_d.tiraFija) {
        raiz->addWidget(m_tira);
    } else {
        // The full editor opens the strip over the grid row of the line.
        gt->setContentsMargins(0, 0, 0, 0);
        // No gaps and no stretch, so that the widths PasaDatosHisto copies from the grid columns
        // place each box under its heading. The empty column after the last box takes up the
        // remaining width.
        gt->setHorizontalSpacing(0);
        for (int c = 0; c < col; ++c)
            gt->setColumnStretch(c, 0);
        gt->setColumnStretch(col, 1);
        m_tira->setParent(this);
        // Without its own background the grid row would show through between the boxes.
        m_tira->setAutoFillBackground(true);
        m_tira->hide();
    }
    // The enabled state of the strip is also the sign that a line is open: SuprimeLinea tests it.
    // PasaDatosHisto enables the strip, RefrescaLineas disables it.
    m_tira->setEnabled(false);
    // The line's long description, typed in a box laid over the window under the description.
    auto* libro = forms::memoBox(QStringLiteral("Libro"));
    // Parented to the window and kept out of the layout, because MuestraLibro places it by
    // coordinates next to the description box.
    libro->setParent(this);
    libro->hide();
    // Supplier lines type their description in the strip itself.
    if (!m_d.proveedor) forms::setSoloMostrar(control<QLineEdit>(QStringLiteral("HisDes")));

    // Serial number, second description and article information.
    auto* fila = new QHBoxLayout;
    auto* mat = forms::frame(QStringLiteral("FrameMat"));
    auto* lm = new QHBoxLayout(mat);
    lm->setContentsMargins(4, 2, 4, 2);
    lm->addWidget(etiqueta("Matrícula"));
    auto* hisMat = forms::textBox(QStringLiteral("HisMat"), 20);
    hisMat->setMinimumWidth(110);
    lm->addWidget(hisMat);
    lm->addWidget(etiqueta("Fecha Garantía"));
    lm->addWidget(forms::dateBox(QStringLiteral("HisFec2")));
    lm->addWidget(forms::pictureButton(QStringLiteral("TablaMat"), QStringLiteral("Tabla de Matrículas")));
    mat->hide();
    // On its own row: beside the article figures it would squeeze them.
    auto* filaMat = new QHBoxLayout;
    filaMat->addWidget(mat);
    filaMat->addStretch(1);
    raiz->addLayout(filaMat);
    auto* nombre2 = forms::frame(QStringLiteral("Nombre2"));
    auto* ln2 = new QHBoxLayout(nombre2);
    ln2->setContentsMargins(4, 2, 4, 2);
    ln2->addWidget(forms::label(QStringLiteral("Nombre2Text")));
    nombre2->hide();
    fila->addWidget(nombre2);
    auto* info = forms::frame(QStringLiteral("FrameArticulo"));
    auto* li = new QHBoxLayout(info);
    li->setContentsMargins(4, 2, 4, 2);
    // Makes one read-only figure with its caption, which m_d.titulosStock may replace. An empty
    // caption gives no label. Figures the editor does not show are created and hidden, since
    // muestraArticulo fills them by name in any case.
    const auto dato = [&](const char* caption, const char* caja) {
        QLabel* l = *caption ? etiqueta(caption) : nullptr;
        if (l && m_d.titulosStock.contains(QLatin1String(caja)))
            l->setText(m_d.titulosStock.value(QLatin1String(caja)));
        if (l) li->addWidget(l);
        auto* t = forms::textBox(QLatin1String(caja), 0);
        forms::setSoloMostrar(t);
        t->setMaximumWidth(90);
        li->addWidget(t);
        // The last purchase price and the location only where the editor shows them.
        if (!m_d.ultimaCompra && (!qstrcmp(caja, "AlmPreU") || !qstrcmp(caja, "Ubicacion"))) {
            if (l) l->hide();
            t->hide();
        }
    };
    dato("Stock Act.", "AlmSAct");
    // Internal notes also show the minimum stock of the warehouse row.
    if (m_d.movimientoPorLinea) dato("Stock Mínimo", "AlmSMin");
    dato("P.Venta", "AlmPreV");
    dato("P.Coste", "AlmPreM");
    dato("P.Ult.Com.", "AlmPreU");
    dato("Ubicación", "Ubicacion");
    li->addWidget(forms::pictureButton(QStringLiteral("TablaPre"), QStringLiteral("Tabla de Precios")));
    li->addWidget(forms::pictureButton(QStringLiteral("TablaAlt"),
                                       QStringLiteral("Tabla de Referencias Alternativas")));
    fila->addWidget(info, 1);
    raiz->addLayout(fila);

    // Footer, withholding, total and block.
    auto* pie = new QHBoxLayout;
    auto* f5 = forms::frame(QStringLiteral("Frame5"));
    auto* g5 = new QGridLayout(f5);
    g5->setContentsMargins(6, 4, 6, 4);
    const struct {
        const char *caja, *caption, *tag;
    } pies[] = {{"CabPor", "Portes", "I"}, {"CabGas", "Gastos", "I"},   {"CabBul", "Bultos", "C"},
                {"CabKil", "Kilos", "C"},  {"CabEnt", "Entrada", "I"}, {"CabDEsp", "% Dto.Esp.", "%"}};
    // The counter of the strip is used again for the columns of the footer; from here on it has
    // nothing to do with the strip.
    col = 0;
    for (const auto& p : pies) {
        auto* caja = forms::textBox(QLatin1String(p.caja), 9, QLatin1String(p.tag));
        caja->setAlignment(Qt::AlignRight);
        caja->setMaximumWidth(90);
        // qstrcmp gives 0 for equal texts, so the second condition reads "neither CabBul nor
        // CabKil": the operator editor shows just those two. The others are hidden in a far column
        // and stay readable, because cabecera collects them for every editor.
        if ((m_d.proveedor && !qstrcmp(p.caja, "CabEnt")) ||
            (m_d.operario && qstrcmp(p.caja, "CabBul") && qstrcmp(p.caja, "CabKil"))) {
            caja->hide();
            g5->addWidget(caja, 1, 99);
            continue;
        }
        g5->addWidget(etiqueta(p.caption), 0, col);
        g5->addWidget(caja, 1, col++);
    }
    auto* tablaRet = forms::pictureButton(QStringLiteral("TablaRet"), QStringLiteral("Retenciones"));
    g5->addWidget(tablaRet, 1, col++);
    // The button bears one of several names depending on the editor. enlaza ties the known names
    // to validaAlbaran, so a new name in m_d.botonValida also needs its click and key handlers
    // there and an entry in the focus list below.
    g5->addWidget(forms::pictureButton(!m_d.botonValida.isEmpty() ? m_d.botonValida
                                       : QLatin1String(m_d.proveedor ? "ValidaDocumento" : "ValidaAlbaran"),
                                       QStringLiteral("Valida datos"),
                                       forms::iconoPara(QStringLiteral("Grabar"))),
                  1, col++);
    auto* etiquetaRet = etiqueta("% RETENCION");
    g5->addWidget(etiquetaRet, 0, col);
    auto* ret = new QHBoxLayout;
    // The withholding code travels hidden: it is taken from the withholding panel only, and
    // its rate shows beside the panel's button.
    auto* cabRet = forms::textBox(QStringLiteral("CabRet"), 6);
    cabRet->hide();
    auto* retePor = forms::textBox(QStringLiteral("RetePor"), 6);
    ret->addWidget(cabRet);
    ret->addWidget(retePor);
    g5->addLayout(ret, 1, col);
    // Enter walks the footer on to the withholding button and the validation, which Enter
    // (or the space bar) then presses.
    for (const char* boton : {"TablaRet", "ValidaAlbaran", "ValidaDocumento", "ValidaProforma"})
        if (auto* b = f5->findChild<QWidget*>(QLatin1String(boton))) {
            b->setFocusPolicy(Qt::StrongFocus);
            b->setProperty(forms::kPropFueraDelRecorrido, false);
        }
    // Hides the withholding controls without removing them: LimpiaCampos and Editar still write to
    // the code and rate boxes when the editor keeps a withholding.
    if (m_d.proveedor || !m_d.retencion)
        for (QWidget* w : std::initializer_list<QWidget*>{tablaRet, etiquetaRet, cabRet, retePor})
            w->hide();
    // The footer opens in salirDeRejilla once the header is on file; until then there is no stored
    // document to which its figures could belong.
    f5->setEnabled(false);
    pie->addWidget(f5);
    cajaTotal(pie, m_d.etiquetaTotal)->setEnabled(false);
    if (m_d.completo) {
        auto* fb = forms::frame(QStringLiteral("FrameBloqueo"));
        auto* lb = new QHBoxLayout(fb);
        lb->addWidget(forms::checkBox(QStringLiteral("CabBlo"), QStringLiteral(" BLOQUEAR ALBARAN")));
        pie->addWidget(fb);
    }
    raiz->addLayout(pie);
    // The rate cannot be typed: it follows the code taken from the panel, and typing it would let
    // the two disagree.
    control<QLineEdit>(QStringLiteral("RetePor"))->setEnabled(false);

    // The withholding types, over the window when asked for.
    m_retenciones = new forms::Rejilla(QStringLiteral("dbgRete"), this);
    {
        // The order counts: tomaRetencion takes a row when the click falls on columns 0 to 2, the
        // code, the rate and the name, and merely closes the panel on the two account columns.
        m_retenciones->setColumnas({ColumnaFija("ReteCod", "Codigo"),
                                    ColumnaFija("RetePor", "% Retención", "##0.00"),
                                    ColumnaFija("ReteNom", "Definición"),
                                    ColumnaFija("ReteCtaIng", "ReteCtaIng"),
                                    ColumnaFija("ReteCtaRet", "ReteCtaRet")});
        m_retenciones->setSoloLectura(true);
        m_retenciones->hide();
        connect(m_retenciones->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int columna) {
                    // A click on the captions clears the withholding: code and rate go
                    // together.
                    if (columna <= 2) {
                        setTexto(QStringLiteral("CabRet"), QString());
                        setTexto(QStringLiteral("RetePor"), QStringLiteral("0.00"));
                    }
                    // Row -1 stands for "no row": tomaRetencion then copies nothing, closes the
                    // panel and gives the focus to the special discount, so the values cleared
                    // above stay cleared.
                    tomaRetencion(-1, columna);
                });
    }

    // The customer's earlier prices of the article, over the window when asked for.
    m_precios = new forms::Rejilla(QStringLiteral("dbgPrecios"), this);
    {
        // The work table EtiArt serves several panels with the same columns: here EtiCanS is a
        // quantity and EtiCanE a discount, while the serial-number grid shows them as units out
        // and in. The EtiPro value in the queries (PRECIO, ALTERN, MATRIC) keeps the lists apart.
        m_precios->setColumnas({ColumnaFija("EtiAlm", "Almacen"),
                                ColumnaFija("EtiRef", "Referencia"),
                                ColumnaFija("EtiMemo", "Descripción"),
                                ColumnaFija("EtiCanS", "Cantidad", ses().FormatoCantidad),
                                ColumnaFija("EtiPre", "Precio", ses().FormatoPrecio),
                                ColumnaFija("EtiCanE", "% Dto", ses().FormatoPorcentaje),
                                ColumnaFija("EtiFec1", "Fecha")});
        m_precios->setSoloLectura(true);
        m_precios->hide();
        connect(m_precios->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] {
            m_precios->hide();
            enfoca(QStringLiteral("HisPre"));
        });
    }

    // The article's alternative references, over the window when asked for.
    m_alternas = new forms::Rejilla(QStringLiteral("dbgAlterna"), this);
    {
        m_alternas->setColumnas({ColumnaFija("IdEti", "IdEti", {}, true),
                                 ColumnaFija("EtiAlm", "Almacen"),
                                 ColumnaFija("EtiRef", "Referencia"),
                                 ColumnaFija("EtiMemo", "Comentarios"),
                                 ColumnaFija("EtiCanS", "Stock", ses().FormatoCantidad),
                                 ColumnaFija("EtiPre", "Precio", ses().FormatoPrecio),
                                 ColumnaFija("EtiCanE", "% Dto", ses().FormatoPorcentaje),
                                 ColumnaFija("EtiFec1", "Fecha", QStringLiteral("dd/mm/yy"))});
        m_alternas->setSoloLectura(true);
        m_alternas->hide();
        connect(m_alternas->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] {
            m_alternas->hide();
            if (control<QWidget>(QStringLiteral("HisRef"))->isEnabled())
                enfoca(QStringLiteral("HisRef"));
        });
    }

    // The serial-number movements of the line's article, over the window when asked for.
    m_matriculas = new forms::Rejilla(QStringLiteral("dbgMat"), this);
    {
        const auto oculta = [](const char* campo) { return ColumnaFija(campo, campo, {}, true); };
        // The full editor offers a "VALIDAR" column; nothing is kept in it.
        auto validar = ColumnaFija("EtiPre", "VALIDAR");
        validar.valores.insert(QStringLiteral("0"), QString());
        validar.oculta = !m_d.completo;
        m_matriculas->setColumnas({oculta("IdEti"), validar, oculta("EtiCli"),
                                   ColumnaFija("EtiCanE", "Entrada", ses().FormatoCantidad),
                                   ColumnaFija("EtiCanS", "Salida", ses().FormatoCantidad),
                                   ColumnaFija("EtiMemo", "Matricula"),
                                   ColumnaFija("EtiFec1", "Fecha", QStringLiteral("dd/mm/yy")),
                                   ColumnaFija("EtiFec2", "Garantía", QStringLiteral("dd/mm/yy")),
                                   oculta("EtiPun")});
        m_matriculas->setSoloLectura(true);
        m_matriculas->hide();
        // Serial numbers sold more often than bought in white on red; entries not yet
        // settled on light green.
        m_matriculas->setEstiloFila([this](int, const QVariantList& valores) {
            forms::EstiloCelda estilo;
            const forms::FuenteFilas* f = m_matriculas->fuente();
            if (!f) return estilo;
            // The values are looked up by field name, so the style does not depend on the order of
            // the query. A name that is missing gives index -1, for which value() returns an empty
            // variant, and the row keeps the normal style.
            const QStringList campos = f->campos();
            const QString cli = valores.value(int(campos.indexOf(QStringLiteral("EtiCli")))).toString();
            const bool punteada = valores.value(int(campos.indexOf(QStringLiteral("EtiPun")))).toBool();
            // The error mark is tested first, so it shows whether or not the movement is settled;
            // the settled flag matters for entries alone.
            if (cli == QLatin1String("ERRONEO")) {
                estilo.fondo = QColor(255, 0, 0);
                estilo.texto = QColor(255, 255, 255);
            } else if (cli == QLatin1String("ENTRADA") && !punteada) {
                estilo.fondo = QColor(192, 255, 192);
            }
            return estilo;
        });
        connect(m_matriculas->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] {
            m_matriculas->hide();
            if (control<QWidget>(QStringLiteral("HisMat"))->isVisible())
                enfoca(QStringLiteral("HisMat"));
        });
    }

    // The customer's comments of the work agenda (full editor).
    if (m_d.completo) {
        // In the other editors this pointer stays null, which is why the code that uses the panel
        // tests it first.
        m_agenda = new forms::Rejilla(QStringLiteral("dbgAgenda"), this);
        m_agenda->setColumnas({ColumnaFija("IdAge", "IdAge", {}, true),
                               ColumnaFija("FecApunte", "Fecha", QStringLiteral("dd/mm/yy")),
                               ColumnaFija("Descripcion", "Descripcion"),
                               ColumnaFija("Documento", "Documento"),
                               ColumnaFija("Notas", "Notas")});
        m_agenda->setSoloLectura(true);
        m_agenda->hide();
    }

    // Hidden header boxes.
    for (const char* oculta : {"CabTip", "CabDef", "CabEst", "CabFac", "CabDto2", "HisTip"}) {
        // These boxes hold state rather than input: LimpiaCampos and Editar write CabEst and
        // CabFac, cabecera reads them back, and aplicaEstado decides from CabEst what may be
        // changed.
        auto* t = forms::textBox(QLatin1String(oculta));
        t->hide();
        raiz->addWidget(t);
    }
}

// Gives a code box its "?" key, which opens the list of the given table. The handler copies the
// pointers, so the arguments must outlive the window; the callers pass string literals, which do.
void EditorDocumento::consultaCodigo(const char* caja, const char* indice, const char* tabla,
                                     bool direccion) {
    onKeyPress(QLatin1String(caja), [=, this](forms::Evento& e) {
        if (!e.esCaracter('?')) return;
        // The character is dropped before the list opens, so it does not end up in the box.
        e.descartar();
        db::Sesion& s = ses();
        // Emptied first, so that closing the list without a choice leaves the box alone instead of
        // repeating the code chosen the time before.
        s.CodigoElegido.clear();
        // Addresses belong to a party of one side, so their list is asked for with the side and
        // the party typed above; the other tables are searched from the text already in the box.
        if (direccion)
            shell::ConsultaCodigo(QLatin1String(indice), m_d.lado, texto(QStringLiteral("CabPer")),
                                  QLatin1String(tabla), true);
        else
            shell::ConsultaCodigo(QLatin1String(indice), texto(QLatin1String(caja)), QString(),
                                  QLatin1String(tabla), true);
        if (!s.CodigoElegido.isEmpty()) setTexto(QLatin1String(caja), s.CodigoElegido);
        foco(QLatin1String(caja));
    });
}

// Takes over a document or a party that another window left in the session. It runs on loading and
// again when the series box gets the focus, so it must do no harm when there is nothing to take.
void EditorDocumento::tomaTraspaso() {
    // With the key frame disabled the user is in the lines or the footer, and a document loaded
    // now would replace the one being edited.
    if (!control<QWidget>(QStringLiteral("Frame1"))->isEnabled()) return;
    m_barra->setHabilitado(QStringLiteral("Salir"), true);
    db::Sesion& s = ses();
    // The full editor, the supplier editors and the pending documents without sinTraspaso accept a
    // hand-over; the others leave the session codes untouched.
    if (!m_d.completo && !m_d.proveedor && !(m_d.pendiente && !m_d.sinTraspaso)) return;
    QString& pasado = m_d.proveedor ? s.ProveedorPasado : s.ClientePasado;
    if (!s.NumeroPasado.isEmpty()) {
        // The hand-over stays while the document is on screen: the series box then proposes
        // no number over it.
        const QString serie = s.SeriePasada, cliente = pasado,
                      numero = s.NumeroPasado;
        // Searched before anything is written to the boxes. When the document is not on file,
        // cabeceraVacia also clears the hand-over, so the next focus on the series box does not
        // try it again.
        if (!busca(s.rsCabece, "CabCodNumKey", {m_d.lado, m_d.clase, serie, cliente, numero})) {
            cabeceraVacia();
            return;
        }
        // Repeats what the user would do: series, party, number, each with its Enter step. The
        // local copies are needed because a step may clear the session codes, as aplicaEstado does
        // for a closed document in the full editor.
        setTexto(QStringLiteral("CabSer"), serie);
        serieIntro();
        setTexto(QStringLiteral("CabPer"), cliente);
        clienteIntro();
        setTexto(QStringLiteral("CabNum"), numero);
        numeroIntro();
        enfoca(QStringLiteral("CabNum"));
    } else if (!pasado.isEmpty()) {
        // A party without a number fills the party box and its name, and leaves the document still
        // to be chosen.
        setTexto(QStringLiteral("CabPer"), pasado);
        clienteIntro();
        if (m_d.proveedor) enfoca(QStringLiteral("CabSer"));
    }
}

void EditorDocumento::enlaza() {
    // A series or customer left with a code not on file is shown light blue.
    const auto marcaAlSalir = [this](const char* caja, dao::Recordset db::Sesion::*rs,
                                     const char* indice) {
        onLostFocus(QLatin1String(caja), [this, caja, rs, indice] {
            auto* w = control<QLineEdit>(QLatin1String(caja));
            const QString cod = w->text().trimmed().toUpper();
            // An empty box and a disabled one are not judged, so moving past an empty series does
            // not colour it.
            if (cod.isEmpty() || !w->isEnabled()) return;
            forms::pintaFondo(w, busca(ses().*rs, indice, {cod}) ? QColor(Qt::white) : kAzulClaro);
        });
    };
    if (m_d.proveedor) {
        marcaAlSalir("CabSer", &db::Sesion::rsSeries, "SerCodKey");
        marcaAlSalir("CabPer", &db::Sesion::rsProve, "ProCodKey");
        consultaCodigo("CabPer", "ProCodKey", "Prove", false);
    } else if (m_d.operario) {
        consultaCodigo("CabPer", "OpeCodKey", "Operario", false);
        onGotFocus("CabNum", [this] {
            if (texto(QStringLiteral("CabPer")).trimmed().isEmpty() &&
                control<QWidget>(QStringLiteral("CabPer"))->isEnabled())
                foco(QStringLiteral("CabPer"));
        });
    } else {
        // The customer editors check both key boxes in one routine, because the series and the
        // customer depend on each other when the focus moves between them.
        onLostFocus("CabSer", [this] { dejaClave(true); });
        onLostFocus("CabPer", [this] { dejaClave(false); });
        // A number is never typed before a customer.
        onGotFocus("CabNum", [this] {
            if (texto(QStringLiteral("CabPer")).trimmed().isEmpty() &&
                control<QWidget>(QStringLiteral("CabPer"))->isEnabled())
                foco(QStringLiteral("CabPer"));
        });
        // Typing the document's text: the agenda and, in the smaller layout, the memo make room.
        onKeyDown("CabTex", [this](forms::Evento&) {
            if (m_agenda) m_agenda->hide();
            if (forms::modoPantalla() == 1) muestra(QStringLiteral("CliComen"), false);
        });
        consultaCodigo("CabPer", "CliCodKey", "Clientes", false);
    }
    consultaCodigo("CabSer", "SerCodKey", "Series", false);
    consultaCodigo("CabAge", "AgeCodKey", "Agentes", false);
    consultaCodigo("CabTar", "NTarCodKey", "NomTar", false);
    consultaCodigo("CabPag", "PagCodKey", "Pagos", false);
    consultaCodigo("CabCon", "NConCodKey", "NomCon", false);
    consultaCodigo("CabEnv", "EnvCodKey", "Envios", true);
    consultaCodigo("CabFis", "FisCodKey", "Fiscal", true);
    alIntro("CabSer", [this] { serieIntro(); });
    onGotFocus("CabSer", [this] { tomaTraspaso(); });
    alIntro("CabPer", [this] { clienteIntro(); });
    alIntro("CabNum", [this] { numeroIntro(); });
    alIntro("CabAge", [this] { codigoIntro("CabAge", "Agentes", "AgeCodKey", "FAge", "Agentes"); });
    alIntro("CabTar", [this] { codigoIntro("CabTar", "NomTar", "NTarCodKey", "FichNom", "NomTar"); });
    alIntro("CabPag", [this] { codigoIntro("CabPag", "Pagos", "PagCodKey", "FPagos", "Pagos"); });
    alIntro("CabCon", [this] { codigoIntro("CabCon", "NomCon", "NConCodKey", "FichNom", nullptr); });
    alIntro("CabEnv", [this] { direccionIntro("CabEnv", "Envios", "EnvCodKey", "FEnvio"); });
    alIntro("CabFis", [this] { direccionIntro("CabFis", "Fiscal", "FisCodKey", "FFiscal"); });
    onKeyPress("CabTex", [this](forms::Evento& e) {
        if (e.esEnter()) {
            // textoIntro decides where the entry goes next, to the grid or back to a key box, so
            // the key must not also move the focus to the following box.
            textoIntro();
            e.detener();
        }
    });
    onClick("ValidaCab", [this] { textoIntro(); });
    onClick("ValidaAlbaran", [this] { validaAlbaran(); });
    onClick("ValidaDocumento", [this] { validaAlbaran(); });
    onClick("ValidaProforma", [this] { validaAlbaran(); });
    onClick("TablaRet", [this] { muestraRetenciones(); });
    onClick("dbgRete", [this](forms::Evento& e) { tomaRetencion(e.fila, e.columna); });
    // Enter takes the current row; another key that reaches this handler closes the panel without
    // a choice. Column 0 is passed because the key has no clicked column, and tomaRetencion
    // accepts a row through columns 0 to 2.
    onKeyDown("dbgRete", [this](forms::Evento& e) {
        if (e.esEnter()) {
            tomaRetencion(m_retenciones->filaActual(), 0);
        } else {
            m_retenciones->hide();
            selecciona(QStringLiteral("CabDEsp"));
        }
        e.descartar();
    });
    onClick("TablaPre", [this] {
        // Earlier prices exist for an article line, kind "1", alone. A second press of the button
        // closes the panel.
        if (texto(QStringLiteral("HisTLin")) != QLatin1String("1")) return;
        if (m_precios->isVisible()) m_precios->hide();
        else CargaHistoricoPrecios();
    });
    onClick("dbgPrecios", [this](forms::Evento& e) { tomaPrecio(e.fila); });
    onKeyDown("dbgPrecios", [this](forms::Evento& e) {
        if (e.esEnter()) {
            tomaPrecio(m_precios->filaActual());
        } else {
            m_precios->hide();
            selecciona(QStringLiteral("HisPre"));
        }
        e.descartar();
    });
    // Numbers only in the number, value and footer boxes; "?" in the number box lists the
    // customer's documents of the series (none chosen: the counter again).
    onKeyPress("CabNum", [this](forms::Evento& e) {
        if (e.esCaracter('?')) {
            e.descartar();
            consultaNumero();
        } else if (!e.esEnter()) {
            shell::SoloEnteros(e);
        }
    });
    // The customer documents' picture buttons beside the header boxes open their master
    // windows (the supplier documents' are wired below).
    if (m_d.operario) {
        onClick("BuscaDoc", [this] { buscaDocumento(); });
        for (auto [boton, ventana, caja] : {std::tuple{"BuscaSer", "FSeries", "CabSer"},
                                            {"BuscaOpe", "FOpe", "CabPer"},
                                            {"BuscaCon", "FichNom", "CabCon"}})
            onClick(QLatin1String(boton), [this, ventana, caja] {
                abreMaestro(ventana, QString());
                if (control<QWidget>(QLatin1String(caja))->isEnabled()) enfoca(QLatin1String(caja));
            });
    } else if (!m_d.proveedor) {
        onClick("BuscaDoc", [this] { buscaDocumento(); });
        // The array must be static: the click handlers below capture its entries by reference and
        // run long after this method has returned.
        static const struct {
            const char *boton, *tip, *ventana, *caja;
        } maestros[] = {{"BuscaSer", "Acceso a Series", "FSeries", "CabSer"},
                        {"BuscaCli", "Acceso a Clientes", "FClien", "CabPer"},
                        {"BuscaAge", "Acceso a Agentes", "FAge", "CabAge"},
                        {"BuscaTar", "Acceso a Tarífas", "FTarifa", "CabTar"},
                        {"BuscaPag", "Acceso a Formas de Pago", "FPagos", "CabPag"},
                        {"BuscaCon", "Acceso a Conceptos Almacén", "FichNom", "CabCon"},
                        {"BuscaEnv", "", "FEnvio", "CabEnv"},
                        {"BuscaFis", "", "FFiscal", "CabFis"}};
        for (const auto& m : maestros) {
            control<QWidget>(QLatin1String(m.boton))->setToolTip(QString::fromUtf8(m.tip));
            onClick(QLatin1String(m.boton), [this, &m] {
                // The opened window gets the side of the party from the session, because the code
                // handed over is empty here.
                ses().TipoTercero = m_d.lado;
                abreMaestro(m.ventana, QString());
                auto* caja = control<QWidget>(QLatin1String(m.caja));
                if (caja->isEnabled() && caja->isVisible()) enfoca(QLatin1String(m.caja));
            });
        }
    }
    for (const char* caja : {"HisCan", "HisPre", "HisDto", "HisCom", "CabPor", "CabGas", "CabBul",
                             "CabKil", "CabEnt", "CabDEsp"}) {
        onKeyPress(QLatin1String(caja), [](forms::Evento& e) {
            // Enter and Esc (character 27) are let through, since other handlers act on them; the
            // remaining characters go to the amount filter.
            if (!e.esEnter() && e.caracter != QChar(27)) shell::SoloImportes(e);
        });
    }
    // The date boxes: Up and Down leave only a valid date; a box left holding an invalid one
    // takes the focus back.
    for (const char* caja : {"CabFec", "CabPre"}) {
        onKeyDown(QLatin1String(caja), [this, caja](forms::Evento& e) {
            if ((e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) &&
                !shell::ValidaFecha(texto(QLatin1String(caja)), control<QWidget>(QLatin1String(caja)))
                     .isValid())
                e.descartar();
        });
        onLostFocus(QLatin1String(caja), [this, caja] {
            auto* w = control<QWidget>(QLatin1String(caja));
            // While the window closes, or when the box has been disabled or hidden, the check is
            // skipped; otherwise an invalid date could pull the focus back to a box the user can
            // no longer correct.
            if (m_cerrando || !w->isEnabled() || !w->isVisible()) return;
            shell::ValidaFecha(texto(QLatin1String(caja)), w);
        });
    }
    // An amount received on delivery above a positive total is not taken.
    alIntro("CabEnt", [this] {
        // With a total of 100, an amount of 120 is erased and the focus goes where
        // entregaRechazada says, while 100 is accepted. A total of zero or below sets no limit
        // here.
        if (valor("CabTot") > 0 && valor("CabEnt") > valor("CabTot")) {
            setTexto(QStringLiteral("CabEnt"), QString());
            enfoca(entregaRechazada());
        }
    });
    // Up from the first footer box gives the line grid back.
    const auto devuelveRejilla = [this] {
        // Enabled before the focus is asked for, because a disabled widget cannot take it.
        // m_enRejilla goes with it, since formKeyDown reads that flag to decide who gets the keys.
        m_rejilla->setEnabled(true);
        m_enRejilla = true;
        m_rejilla->setColumnaActual(1);
        m_rejilla->setFocus();
    };
    onKeyDown("CabPor", [devuelveRejilla](forms::Evento& e) {
        if (e.tecla != Qt::Key_Up) return;
        e.descartar();
        devuelveRejilla();
    });
    // The withholding button passes Enter on; the validation button takes it.
    onKeyDown("TablaRet", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        siguienteCampo();
    });
    for (const char* boton : {"ValidaAlbaran", "ValidaDocumento", "ValidaProforma"}) {
        onKeyDown(QLatin1String(boton), [this](forms::Evento& e) {
            if (!e.esEnter()) return;
            e.descartar();
            validaAlbaran();
        });
    }
    // Esc leaves the delivery note's footer for its lines; what was typed stays on screen
    // until the note is stored.
    if (m_d.escapeDejaPie) {
        for (const char* caja : kCajasPie)
            onKeyDown(QLatin1String(caja), [devuelveRejilla](forms::Evento& e) {
                if (e.tecla != Qt::Key_Escape) return;
                e.descartar();
                devuelveRejilla();
            });
        for (const char* boton : {"TablaRet", "ValidaAlbaran"})
            onKeyDown(QLatin1String(boton), [devuelveRejilla](forms::Evento& e) {
                if (e.tecla != Qt::Key_Escape) return;
                e.descartar();
                devuelveRejilla();
            });
    }
    // The warehouse is typed only on article lines, the article only with a warehouse.
    onGotFocus("HisAlm", [this] {
        // A warehouse is refused when the line is not of kind "1": the kind box is emptied and
        // gets the focus, so that the user states the kind first.
        if (texto(QStringLiteral("HisTLin")).trimmed() == QLatin1String("1")) return;
        engine::avisos().pitido();
        setTexto(QStringLiteral("HisTLin"), QString());
        if (control<QWidget>(QStringLiteral("HisTLin"))->isEnabled()) foco(QStringLiteral("HisTLin"));
    });
    consultaCodigo("HisAlm", "NAlmCodKey", "NomAlm", false);
    onGotFocus("HisRef", [this] {
        muestra(QStringLiteral("TablaAlt"), true);
        if (texto(QStringLiteral("HisTLin")).trimmed() == QLatin1String("1") &&
            texto(QStringLiteral("HisAlm")).trimmed().isEmpty()) {
            engine::avisos().pitido();
            if (control<QWidget>(QStringLiteral("HisAlm"))->isEnabled()) foco(QStringLiteral("HisAlm"));
        }
    });
    onClick("TablaAlt", [this] {
        if (texto(QStringLiteral("HisTLin")) != QLatin1String("1")) return;
        if (m_alternas->isVisible()) m_alternas->hide();
        else CargaReferenciasAlternativas();
    });
    onClick("dbgAlterna", [this](forms::Evento& e) { tomaAlternativa(e.fila, e.columna); });
    onKeyDown("dbgAlterna", [this](forms::Evento& e) {
        const bool enter = e.esEnter(); // the key is gone once discarded
        e.descartar();
        if (enter) {
            tomaAlternativa(m_alternas->filaActual(), m_alternas->indiceColumna(QStringLiteral("EtiRef")));
        } else {
            m_alternas->hide();
            selecciona(QStringLiteral("HisRef"));
        }
    });
    onClick("TablaMat", [this] {
        if (m_matriculas->isVisible()) {
            m_matriculas->hide();
            return;
        }
        // The work rows must be prepared first: CargaMatriculas merely reads what EtiArt holds for
        // this user.
        engine::PreparaMatriculas(normaliza("HisAlm"), normaliza("HisRef"));
        CargaMatriculas();
    });
    onClick("dbgMat", [this](forms::Evento& e) { tomaMatricula(e.fila, e.columna); });
    onKeyDown("dbgMat", [this](forms::Evento& e) {
        const bool enter = e.esEnter(); // the key is gone once discarded
        e.descartar();
        if (enter) {
            tomaMatricula(m_matriculas->filaActual(), m_matriculas->indiceColumna(QStringLiteral("EtiMemo")));
        } else if (m_d.completo) {
            // The full editor leaves the serial number for now and goes on to the quantity.
            m_matriculas->hide();
            muestra(QStringLiteral("FrameMat"), false);
            // Cleared before the focus moves: the quantity box asks for the serial number on
            // getting the focus, and with the flag still set the frame just hidden would open
            // again.
            m_pedirMatricula = false;
            selecciona(QStringLiteral("HisCan"));
        } else {
            m_matriculas->hide();
            selecciona(QStringLiteral("HisMat"));
        }
    });
    if (m_agenda) {
        onKeyDown("dbgAgenda", [this](forms::Evento& e) {
            e.descartar();
            m_agenda->hide();
        });
        onClick("dbgAgenda", [this] { m_agenda->hide(); });
    }
    onClick("Toolbar1", [this](forms::Evento& e) { botonBarra(e.valor.toString()); });
    if (m_d.proveedor) {
        // The look-up buttons of the header: the master window opens (nothing comes back) and
        // the focus returns to the box.
        const auto maestro = [this](const char* boton, const char* ventana, const char* caja) {
            onClick(QLatin1String(boton), [this, ventana, caja] {
                ses().TipoTercero = m_d.lado;
                // Addresses are kept per party, so these two windows are given the party typed in
                // the header; the other masters open without a code.
                if (!qstrcmp(ventana, "FEnvio") || !qstrcmp(ventana, "FFiscal"))
                    abreMaestro(ventana, texto(QStringLiteral("CabPer")).trimmed().toUpper());
                else
                    abreMaestro(ventana, QString());
                if (control<QWidget>(QLatin1String(caja))->isEnabled()) foco(QLatin1String(caja));
            });
        };
        maestro("BuscaSer", "FSeries", "CabSer");
        maestro("BuscaPro", "FProve", "CabPer");
        maestro("BuscaCon", "FichNom", "CabCon");
        maestro("BuscaEnv", "FEnvio", "CabEnv");
        maestro("BuscaFis", "FFiscal", "CabFis");
        onClick("BuscaDoc", [this] {
            if (texto(QStringLiteral("CabPer")).trimmed().isEmpty()) {
                vb::MsgBox(QStringLiteral("Debe introducir la SERIE y el PROVEEDOR"));
                foco(QStringLiteral("CabSer"));
                return;
            }
            const QString numero = documentoElegido();
            if (numero.isEmpty()) {
                foco(QStringLiteral("CabNum"));
                return;
            }
            setTexto(QStringLiteral("CabNum"), numero);
            numeroIntro();
            foco(QStringLiteral("CabNum"));
        });
    }

    // The line grid: Enter or a click opens the row (the empty last row: a new line).
    onKeyDown("dbgHisto", [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            salirDeRejilla();
        } else if (e.esEnter()) {
            e.descartar();
            abreFila(m_rejilla->filaActual());
        }
    });
    // A negative row means the click fell outside the rows. It is turned into the row after the
    // last one, which abreFila takes as a new line.
    onDblClick("dbgHisto", [this](forms::Evento& e) { abreFila(e.fila < 0 ? m_rejilla->numeroFilas() : e.fila); });

    // The line strip.
    const auto alEnter = [this](const char* caja, void (EditorDocumento::*paso)()) {
        onKeyPress(QLatin1String(caja), [this, paso](forms::Evento& e) {
            if (e.esEnter()) {
            // The flag is cleared before the step and read after it, so it tells whether this step
            // placed the focus itself. Then the key is stopped; otherwise Enter would move on from
            // the box the step has just chosen.
            m_focoFijado = false;
            (this->*paso)();
            if (m_focoFijado) e.detener();
        }
        });
    };
    alEnter("HisTLin", &EditorDocumento::tipoIntro);
    alEnter("HisAlm", &EditorDocumento::almacenIntro);
    alEnter("HisRef", &EditorDocumento::referenciaIntro);
    alEnter("HisCan", &EditorDocumento::cantidadIntro);
    onKeyDown("Libro", [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            // Leaves the line as it is stored: RefrescaLineas closes the strip and reads the lines
            // again, so the text typed is dropped.
            RefrescaLineas();
            return;
        }
        if (!e.esEnter() || (e.mods & Qt::ShiftModifier)) return; // Shift+Enter: a new line
        e.descartar();
        setTexto(QStringLiteral("HisDes"), texto(QStringLiteral("Libro")).trimmed());
        // Set before the focus moves on, because the quantity box looks at it on getting the focus
        // and then opens the serial-number frame when the line needs one.
        m_pedirMatricula = true;
        muestra(QStringLiteral("Libro"), false);
        // A text line, kind "3", has no figures and goes straight to the commercial reference.
        // Otherwise the internal notes ask for the concept first, and the remaining editors go to
        // the quantity.
        enfoca(texto(QStringLiteral("HisTLin")) == QLatin1String("3") ? QStringLiteral("HisApl")
               : m_d.contrapartida                                 ? QStringLiteral("HisTex")
                                                                   : QStringLiteral("HisCan"));
    });
    onGotFocus("HisCan", [this] {
        muestra(QStringLiteral("Libro"), false);
        muestra(QStringLiteral("Nombre2"), false);
        muestraMatricula();
    });
    // On the description of an article line: the stock panel and the article's second name.
    onGotFocus("Libro", [this] {
        if (texto(QStringLiteral("HisTLin")) != QLatin1String("1")) return;
        muestraArticulo();
        // The article is searched again because the shared recordset may stand on another row; an
        // article not found gives an empty name, and the frame stays hidden.
        dao::Recordset& art = ses().rsArticulo;
        const QString nombre2 = busca(art, "ArtCodKey", {texto(QStringLiteral("HisRef"))})
                                    ? engine::texto(art, "ArtNom2")
                                    : QString();
        setTexto(QStringLiteral("Nombre2Text"), nombre2);
        muestra(QStringLiteral("Nombre2"), !nombre2.isEmpty());
    });
    alIntro("HisMat", [this] {
        // Serial numbers are trimmed and put in capitals unless the editor asks for them exactly
        // as typed.
        if (!m_d.lineas.matriculaTalCual) normaliza("HisMat");
        enfoca(QStringLiteral("HisFec2"));
    });
    alIntro("HisFec2", [this] {
        if (!fechaDeTexto(texto(QStringLiteral("HisFec2"))).isValid()) {
            engine::avisos().pitido();
            enfoca(QStringLiteral("HisFec2"));
            return;
        }
        // The flag goes off before the focus moves, so that the focus on the quantity box does not
        // ask for the serial number a second time.
        m_pedirMatricula = false;
        enfoca(QStringLiteral("HisCan"));
        muestra(QStringLiteral("FrameMat"), false);
    });
    alEnter("HisPre", &EditorDocumento::precioIntro);
    alEnter("HisDto", &EditorDocumento::descuentoIntro);
    alEnter("HisCom", &EditorDocumento::calculaImporte);
    if (m_d.proveedor) {
        // A text line is committed from its description.
        alIntro("HisDes", [this] {
            // Lines of another kind are not touched here; they are stored later, from the discount
            // box.
            if (texto(QStringLiteral("HisTLin")).trimmed() != QLatin1String("3")) return;
            for (const char* c : {"HisAlm", "HisRef", "HisCan", "HisPre", "HisDto"})
                setTexto(QLatin1String(c), QString());
            ActualizaLineaAlbaran();
        });
    }
    onKeyPress("HisApl", [this](forms::Evento& e) {
        // Enter in this box ends a customer line: referenciaComercialIntro checks the code and
        // stores the line, and the key must not walk on from whatever box is active afterwards.
        if (!e.esEnter()) return;
        e.detener();
        referenciaComercialIntro();
    });
    consultaCodigo("HisApl", "NRefCodKey", "NomRef", false);
    for (const char* caja : {"HisTLin", "HisAlm", "HisRef", "HisDes", "HisCan", "HisPre", "HisDto",
                             "HisCom", "HisApl"}) {
        onKeyDown(QLatin1String(caja), [this](forms::Evento& e) {
            if (e.tecla == Qt::Key_Escape) {
                // Cancels the open line. What was typed is not kept, because RefrescaLineas
                // reloads the lines from the database.
                e.descartar();
                RefrescaLineas();
            }
        });
    }
    // Esc in the serial-number frame drops it together with the line.
    for (const char* caja : {"HisMat", "HisFec2"}) {
        onKeyDown(QLatin1String(caja), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            // Cleared together with the frame, so that the cancelled line does not leave a request
            // for a serial number behind for the next one.
            m_pedirMatricula = false;
            muestra(QStringLiteral("FrameMat"), false);
            RefrescaLineas();
        });
    }
    // Esc in a header box closes the window.
    for (const char* caja : {"CabSer", "CabPer", "CabNum", "CabFec", "CabAge", "CabTar", "CabPag",
                             "CabCon", "CabEnv", "CabFis", "CabTex"}) {
        onKeyDown(QLatin1String(caja), [this](forms::Evento& e) {
            if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                SalirPrograma();
            }
        });
    }
}

// ---- lifecycle ------------------------------------------------------------------------------

void EditorDocumento::formLoad() {
    // Prepares the window in a fixed order: the hand-over codes are copied, the boxes cleared, the
    // codes put back, and tomaTraspaso then tries to load what they name. The clearing empties
    // those codes, so without the copies a document handed over would be lost.
    db::Sesion& s = ses();
    s.TipoTercero = m_d.operario ? QStringLiteral("O") : m_d.lado;
    m_marcas.clear();
    // The document or party handed over by the opener survives the first clearing.
    const QString serie = s.SeriePasada, cliente = s.ClientePasado, numero = s.NumeroPasado,
                  proveedor = s.ProveedorPasado;
    LimpiaCampos(true);
    s.SeriePasada = serie;
    s.ClientePasado = cliente;
    s.ProveedorPasado = proveedor;
    s.NumeroPasado = numero;
    // Stays off until numeroIntro has dealt with a number, which is when there is a document to
    // list.
    m_barra->setHabilitado(QStringLiteral("Listar"), false);
    // Cleared so that the value read after tomaTraspaso tells whether the hand-over has already
    // placed the focus.
    m_focoFijado = false;
    tomaTraspaso();
    const bool cargado = m_focoFijado; // a document handed over leaves the entry on its number
    m_barra->setHabilitado(QStringLiteral("Docum"), forms::existeFormulario(m_d.consultaDocumentos));
    m_barra->setHabilitado(QStringLiteral("Matri"), forms::existeFormulario(QStringLiteral("FQryMat")));
    if (m_d.proveedor)
        // A supplier order handed over waits in its number box.
        enfoca(QLatin1String(cargado && !numero.isEmpty() ? "CabNum" : "CabSer"));
    else if (!cargado)
        enfoca(QStringLiteral("CabSer"));
}

// Another window comes to the front. The session flag tells formActivate, on the way back, that
// the shared recordsets may have been moved in the meantime.
void EditorDocumento::formDeactivate() {
    if (m_cerrando) return; // closing: the entries stay available
    habilitaMenu(false);
    ses().FormDesactivado = true;
}

void EditorDocumento::formActivate() {
    db::Sesion& s = ses();
    s.TipoTercero = m_d.operario ? QStringLiteral("O") : m_d.lado;
    // Runs after a real deactivation, not on the first activation: the menu entries return to use
    // and the shared recordsets go back to the rows this editor was working on.
    if (s.FormDesactivado) {
        s.FormDesactivado = false;
        habilitaMenu(true);
        restauraMarcas();
    }
    // Set on each activation, since other windows put their own program name there.
    s.ProgramaActivo = m_d.programa;
}

void EditorDocumento::formUnload(bool&) {
    // Set before anything else: the lost-focus handlers test it and would otherwise check codes
    // and dates, and move the focus, while the window is going away.
    m_cerrando = true;
    db::Sesion& s = ses();
    s.FormDesactivado = false;
    s.SeriePasada.clear();
    s.ClientePasado.clear();
    // The supplier code belongs to the supplier editors, so a customer editor that closes leaves
    // it for whoever set it.
    if (m_d.proveedor) s.ProveedorPasado.clear();
    s.NumeroPasado.clear();
    liberaRecordsetsDocumento();
    habilitaMenu(true);
}

// The article look-up has the first word and ends the handling when it takes the key. After it,
// the full editor leaves the remaining keys to its grid while the grid has the entry.
void EditorDocumento::formKeyDown(forms::Evento& e) {
    if (consultaArticuloLinea(e)) return;
    if (m_enRejilla && m_d.completo) return;
    if (e.tecla == Qt::Key_F6 || e.tecla == Qt::Key_F11) ses().TipoTercero = m_d.lado;
    // The express editor keeps its look-up keys while the line grid has the focus (the full
    // one leaves every key to its grid): the grid holds no code to look up, and never acts
    // on them.
    if (e.nombre == QLatin1String("dbgHisto") &&
        (e.tecla == Qt::Key_F6 || e.tecla == Qt::Key_F7 || e.tecla == Qt::Key_F11 ||
         e.tecla == Qt::Key_F12))
        e.descartar();
}

void EditorDocumento::habilitaMenu(bool habilitado) {
    habilitaEntradasMenu(m_d.entradasMenu, habilitado);
}

void EditorDocumento::guardaMarca(const char* tabla, dao::Recordset& rs) {
    // A bookmark can be read on a current row alone, so a closed recordset, or one past either
    // end, leaves the earlier mark as it is.
    if (rs.isOpen() && !rs.eof() && !rs.bof()) m_marcas[QLatin1String(tabla)] = rs.bookmark();
}

// Puts the shared recordsets back on the rows noted by guardaMarca. A table without a mark or with
// a closed recordset is passed over; a deleted row is skipped, while another database error is
// logged and ends the loop, leaving the later tables where they are.
void EditorDocumento::restauraMarcas() {
    db::Sesion& s = ses();
    const std::pair<const char*, dao::Recordset*> orden[] = {
        {"Clientes", &s.rsClientes}, {"Prove", &s.rsProve},     {"Series", &s.rsSeries},
        {"Agentes", &s.rsAgentes},
        {"NomTar", &s.rsNomTar},     {"Pagos", &s.rsPagos},     {"Cabece", &s.rsCabece},
        {"Articulo", &s.rsArticulo}, {"Almacen", &s.rsAlmacen}};
    for (const auto& [nombre, rs] : orden) {
        const auto it = m_marcas.constFind(QLatin1String(nombre));
        if (it == m_marcas.constEnd() || !rs->isOpen()) continue;
        try {
            rs->setBookmark(*it);
        } catch (const dao::DaoError& e) {
            if (e.number() == 3167) continue; // the row has gone: the others are restored
            qCWarning(lcEditors) << "restoring" << nombre << e.number() << e.description();
            return;
        }
    }
}

// ---- header ---------------------------------------------------------------------------------

engine::CabeceraDocumento EditorDocumento::cabecera() const {
    // Starts from the stored header and lays the boxes over it, so fields without a box, such as
    // IdCab, keep the value read by Editar. Starting from an empty header would lose them on the
    // next save.
    engine::CabeceraDocumento c = m_guardada;
    c.CabTip = m_d.lado;
    c.CabDef = m_d.clase;
    // A document whose state box is empty counts as new.
    c.CabEst = texto(QStringLiteral("CabEst")).isEmpty() ? m_d.estadoNuevo
                                                          : texto(QStringLiteral("CabEst"));
    c.CabFac = texto(QStringLiteral("CabFac"));
    c.CabSer = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    c.CabPer = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    c.CabNum = texto(QStringLiteral("CabNum"));
    // The boxes hold text, so an unreadable date becomes an invalid QDate here and is passed on as
    // such.
    c.CabFec = fechaDeTexto(texto(QStringLiteral("CabFec")));
    c.CabPre = fechaDeTexto(texto(QStringLiteral("CabPre")));
    for (auto [campo, caja] : {std::pair{&c.CabAge, "CabAge"}, {&c.CabTar, "CabTar"},
                               {&c.CabPag, "CabPag"}, {&c.CabCon, "CabCon"},
                               {&c.CabTex, "CabTex"}, {&c.CabSPed, "CabSPed"},
                               {&c.CabEnv, "CabEnv"}, {&c.CabFis, "CabFis"}})
        *campo = texto(QLatin1String(caja));
    c.CabPor = valor("CabPor");
    c.CabGas = valor("CabGas");
    c.CabBul = valor("CabBul");
    c.CabKil = valor("CabKil");
    c.CabEnt = valor("CabEnt");
    c.CabDEsp = valor("CabDEsp");
    c.CabDto2 = valor("CabDto2");
    c.CabTot = valor("CabTot");
    c.CabISP.clear();
    // Editors that do not handle the withholding leave the stored code as it came from m_guardada;
    // reading their empty box would erase it.
    if (m_d.completo || m_d.guardaRetencion) c.CabRet = texto(QStringLiteral("CabRet"));
    if (m_d.completo) {
        // The mark is kept as "R" or empty text, the form Editar tests. The other editors keep the
        // stored value of both marks.
        c.CabIva = marcado(QStringLiteral("AbonoIva")) ? QStringLiteral("R") : QString();
        c.CabBlo = marcado(QStringLiteral("CabBlo"));
    }
    return c;
}

// Enter on the series: leaves the grid, checks the code and proposes a number. A code not on file
// opens the series window, and the step ends without touching the number.
void EditorDocumento::serieIntro() {
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    const QString serie = normaliza("CabSer");
    dao::Recordset& rs = ses().rsSeries;
    if (!claveEnFichero(rs, "SerCodKey", serie, "FSeries", "CabSer")) return;
    guardaMarca("Series", rs);
    // With a document handed over its number must stay, so the counter of the series is proposed
    // only without one. The counter is just read here, not moved on.
    if (ses().NumeroPasado.isEmpty()) {
        setTexto(QStringLiteral("CabNum"), rs[m_d.contador].toString());
        for (const char* f : {"CabFec", "CabPre", "HisFec2"})
            setTexto(QLatin1String(f), hoy());
    }
}

// Enter on the party box, for customers and suppliers. Finding the code also leaves the shared
// recordset on the party's row, which documentoNuevo and aplicaEstado later read without searching
// again for a customer.
void EditorDocumento::clienteIntro() {
    const QString cliente = normaliza("CabPer");
    if (cliente.isEmpty()) {
        engine::avisos().pitido();
        return;
    }
    if (m_d.proveedor) {
        ses().TipoTercero = m_d.lado;
        dao::Recordset& pro = ses().rsProve;
        if (!claveEnFichero(pro, "ProCodKey", cliente, "FProve", "CabPer")) return;
        guardaMarca("Prove", pro);
        setTexto(QStringLiteral("Nombre"), engine::texto(pro, "ProNom"));
        setTexto(QStringLiteral("Dni"), engine::texto(pro, "ProDni"));
        setTexto(QStringLiteral("observa"), engine::texto(pro, "ProObs"));
        shell::MensajeEstado(-1, engine::texto(pro, "ProObs"));
        return;
    }
    dao::Recordset& rs = ses().rsClientes;
    if (!claveEnFichero(rs, "CliCodKey", cliente, "FClien", "CabPer")) return;
    guardaMarca("Clientes", rs);
    // Shown before the block is tested, so the customer's name is on screen while the message is
    // read.
    muestraCliente(rs);
    if (engine::marca(rs, "CliBlo")) {
        vb::MsgBox(QStringLiteral("CLIENTE BLOQUEADO ") + engine::texto(rs, "CliBloObs"),
                   vb::vbCritical);
        setTexto(QStringLiteral("CabPer"), QString());
        enfoca(QStringLiteral("CabPer"));
    }
}

void EditorDocumento::muestraCliente(const dao::Recordset& rs) {
    setTexto(QStringLiteral("Nombre"), engine::texto(rs, "CliNom"));
    setTexto(QStringLiteral("Dni"), engine::texto(rs, "CliDni"));
    setTexto(QStringLiteral("observa"), engine::texto(rs, "CliObs"));
    shell::MensajeEstado(-1, engine::texto(rs, "CliObs"));
    if (m_agenda && !forms::formularioAbierto(QStringLiteral("FQuery"))) {
        // Hidden first, because CargaAgenda returns without showing anything when the customer has
        // no notes, and the previous customer's would stay.
        m_agenda->hide();
        CargaAgenda();
    }
    // Same reason: the frame is closed and emptied first, so a customer without a memo does not
    // show the one before.
    muestra(QStringLiteral("CliComen"), false);
    setTexto(QStringLiteral("CliComen2"), QString());
    const QString memo = engine::texto(rs, "CliMemo");
    if (!memo.isEmpty()) {
        engine::avisos().pitido();
        muestra(QStringLiteral("CliComen"), true);
        setTexto(QStringLiteral("CliComen2"), memo);
    }
}

// Enter on the number decides what the entry becomes: the number of another party is refused, an
// unknown one starts a new document, and one on file is loaded and then limited by its state.
// CabSer and CabPer must hold their codes by now.
void EditorDocumento::numeroIntro() {
    QString numero = texto(QStringLiteral("CabNum")).trimmed();
    if (numero.isEmpty()) {
        engine::avisos().pitido();
        m_barra->setHabilitado(QStringLiteral("Listar"), listarDisponible());
        return;
    }
    if (!shell::ValidaNumeroDocumento(numero)) {
        // A refused number is typed again in its box.
        selecciona(QStringLiteral("CabNum"));
        return;
    }
    // Written back after the check, so the box and the searches below use the same text.
    setTexto(QStringLiteral("CabNum"), numero);
    const QString serie = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    const QString cliente = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    dao::Recordset& cab = ses().rsCabece;
    // This first search leaves the party out. A number that exists in the series under another
    // party is found here; the search further down, which includes the party, would miss it and
    // treat the number as free.
    if (busca(cab, "CabNumKey", {m_d.lado, m_d.clase, serie, numero}) &&
        !engine::mismoCodigo(engine::texto(cab, "CabPer"), cliente)) {
        vb::MsgBox(QStringLiteral("Este %1 corresponde a otro %2")
                       .arg(m_d.nombreDocumento,
                            m_d.operario    ? QStringLiteral("operador")
                            : m_d.proveedor ? QStringLiteral("proveedor")
                                            : QStringLiteral("cliente")));
        dao::Recordset& series = ses().rsSeries;
        if (!busca(series, "SerCodKey", {serie})) {
            enfoca(QStringLiteral("CabSer"));
            return;
        }
        guardaMarca("Series", series);
        // The counter of the series replaces the refused number, selected so that typing
        // overwrites it.
        setTexto(QStringLiteral("CabNum"), series[m_d.contador].toString());
        selecciona(QStringLiteral("CabNum"));
        return;
    }
    if (!busca(cab, "CabCodNumKey", {m_d.lado, m_d.clase, serie, cliente, numero})) {
        documentoNuevo();
    } else if (rechazaDocumento(cab)) {
        return;
    } else {
        m_cabeceraGrabada = true;
        Editar();
        // Comes after Editar, because the state it judges is read from the box that Editar fills.
        aplicaEstado();
    }
    m_barra->setHabilitado(QStringLiteral("Listar"), listarDisponible());
}

// Documents that are not pending can be listed in any case; for pending ones the listing window
// must exist.
bool EditorDocumento::listarDisponible() const {
    return !m_d.pendiente || forms::existeFormulario(m_d.ventanaListar);
}

// Gives true when the document must not be opened here, after telling the user. numeroIntro then
// stops before loading anything, so the boxes and the recorded state stay as they were.
bool EditorDocumento::rechazaDocumento(dao::Recordset& cab) {
    if (engine::texto(cab, "CabISP") != QLatin1String("ISP")) return false;
    vb::MsgBox(QStringLiteral("Este Albarán corresponde a un documento de INVERSION DE SUJETO "
                              "PASIVO. No puede modificarlo en esta opción. "));
    m_barra->setHabilitado(QStringLiteral("Listar"), true);
    return true;
}

// Starts a document under the series, party and number already typed. m_guardada is emptied, so
// cabecera no longer carries the ids of a document shown before.
void EditorDocumento::documentoNuevo() {
    m_cabeceraGrabada = false;
    m_guardada = {};
    LimpiaCampos(false);
    if (m_d.completo) habilita(QStringLiteral("FrameBloqueo"), true);
    // aplicaEstado may have locked these boxes for the document shown before.
    for (const char* c : {"CabTar", "CabPag", "CabAge", "CabFec"})
        habilita(QLatin1String(c), true);
    dao::Recordset& pro = ses().rsProve;
    if (m_d.proveedor && busca(pro, "ProCodKey", {texto(QStringLiteral("CabPer"))}))
        ponValor("CabDEsp", engine::numero(pro, "ProDto2"), ses().FormatoPorcentaje);
    dao::Recordset& cli = ses().rsClientes;
    // Uses the row on which clienteIntro left the shared recordset and makes no search of its own,
    // so the customer step must come first. With no current row the proposals are left out.
    if (!m_d.proveedor && !m_d.operario && cli.isOpen() && !cli.eof() && !cli.bof()) {
        setTexto(QStringLiteral("CabAge"), engine::texto(cli, "CliAge"));
        setTexto(QStringLiteral("CabTar"), engine::texto(cli, "CliTar"));
        setTexto(QStringLiteral("CabPag"), engine::texto(cli, "CliPag"));
        const QString modo = engine::texto(cli, "CliFac");
        // For these two values of CliFac the way of payment comes from the customer and cannot be
        // changed on the document.
        if (modo == QLatin1String("R") || modo == QLatin1String("A"))
            habilita(QStringLiteral("CabPag"), false);
        ponValor("CabDEsp", engine::numero(cli, "CliDto2"), ses().FormatoPorcentaje);
    }
    // LimpiaCampos does not touch the dates, so those of the document shown before are replaced
    // here.
    for (const char* f : {"CabFec", "CabPre", "HisFec2"})
        setTexto(QLatin1String(f), hoy());
}

// Limits what can be changed in a loaded document according to CabEst. Supplier and operator
// documents just lock the date; customer documents also lock tariff and agent, and states "C", "Z"
// and "F" bring a message.
void EditorDocumento::aplicaEstado() {
    const QString estado = texto(QStringLiteral("CabEst"));
    if (m_d.proveedor || m_d.operario) {
        habilita(QStringLiteral("CabFec"), false);
        return;
    }
    if (m_d.completo) habilita(QStringLiteral("FrameBloqueo"), estado == QLatin1String("A"));
    for (const char* c : {"CabFec", "CabTar", "CabAge"})
        habilita(QLatin1String(c), false);
    // A stored document leaves the way of payment open for CliFac "F" alone, whereas a new one
    // closes it for "R" and "A".
    dao::Recordset& cli = ses().rsClientes;
    if (cli.isOpen() && !cli.eof() && engine::texto(cli, "CliFac") != QLatin1String("F"))
        habilita(QStringLiteral("CabPag"), false);
    if (estado == QLatin1String("C") || estado == QLatin1String("Z")) {
        vb::MsgBox(QStringLiteral("Este %1 esta %2. No puede modificarlo. Pulse una tecla. ")
                       .arg(m_d.nombreDocumento,
                            estado == QLatin1String("C") ? QStringLiteral("Contabilizado")
                                                         : QStringLiteral("Actualizado")),
                   vb::vbCritical);
        // A document in one of these states is shown but gives no access to its lines.
        m_rejilla->setEnabled(false);
        m_enRejilla = false;
        // The full editor also drops the keys and the hand-over. The focus goes to the series box
        // next, and tomaTraspaso would otherwise load the same closed document again.
        if (m_d.completo) {
            ses().SeriePasada.clear();
            ses().ClientePasado.clear();
            ses().NumeroPasado.clear();
            for (const char* c : {"CabSer", "CabPer", "CabNum"})
                setTexto(QLatin1String(c), QString());
        }
        enfoca(QStringLiteral("CabSer"));
    } else if (estado == QLatin1String("F")) {
        // A warning without a lock: the entry goes on to the text box, from which Enter leads to
        // the lines.
        vb::MsgBox(QStringLiteral("Este %1 esta Facturado. Si lo modifica deberá facturarlo de "
                                  "nuevo. Pulse una tecla. ")
                       .arg(m_d.nombreDocumento),
                   vb::vbInformation);
        enfoca(QStringLiteral("CabTex"));
    }
}

// Loads the header on which the shared recordset stands, so the caller must have found it just
// before. The row is kept whole in m_guardada and the boxes are filled from it.
void EditorDocumento::Editar() {
    dao::Recordset& rs = ses().rsCabece;
    m_guardada = engine::CabeceraDocumento::desdeCabece(rs);
    guardaMarca("Cabece", rs);
    const engine::CabeceraDocumento& c = m_guardada;
    // textoIntro compares the key boxes with these three values, to notice a key changed after the
    // document was loaded.
    m_serieCargada = c.CabSer;
    m_clienteCargado = c.CabPer;
    m_numeroCargado = c.CabNum;
    setTexto(QStringLiteral("CabPer"), c.CabPer);
    setTexto(QStringLiteral("CabNum"), c.CabNum);
    setTexto(QStringLiteral("CabEst"), c.CabEst);
    setTexto(QStringLiteral("CabFac"), c.CabFac);
    setTexto(QStringLiteral("CabFec"), c.CabFec.toString(QStringLiteral("dd/MM/yy")));
    setTexto(QStringLiteral("CabPre"), c.CabPre.toString(QStringLiteral("dd/MM/yy")));
    for (auto [v, caja] : {std::pair{&c.CabAge, "CabAge"}, {&c.CabTar, "CabTar"},
                           {&c.CabPag, "CabPag"}, {&c.CabCon, "CabCon"}, {&c.CabTex, "CabTex"},
                           {&c.CabSPed, "CabSPed"}, {&c.CabEnv, "CabEnv"}, {&c.CabFis, "CabFis"}})
        setTexto(QLatin1String(caja), *v);
    const db::Sesion& s = ses();
    ponValor("CabPor", c.CabPor, s.FormatoImporte);
    ponValor("CabGas", c.CabGas, s.FormatoImporte);
    ponValor("CabBul", c.CabBul, s.FormatoCantidad);
    ponValor("CabKil", c.CabKil, s.FormatoCantidad);
    ponValor("CabEnt", c.CabEnt, s.FormatoImporte);
    ponValor("CabDEsp", c.CabDEsp, s.FormatoPorcentaje);
    ponValor("CabTot", c.CabTot, s.FormatoImporte);
    // Kept without a display format, because the box is hidden and serves to carry the value back
    // to cabecera.
    setTexto(QStringLiteral("CabDto2"), QString::number(c.CabDto2));
    if (m_d.completo || m_d.guardaRetencion) {
        // The withholding with its rate; a code no longer on file loads blank.
        dao::Recordset rete = engine::baseEmpresa().openTable(QStringLiteral("Rete"));
        // The rate is not part of the header, so it is looked up by the code on each load.
        if (!c.CabRet.trimmed().isEmpty() && busca(rete, "ReteCodKey", {c.CabRet.trimmed()})) {
            setTexto(QStringLiteral("CabRet"), c.CabRet);
            ponValor("RetePor", engine::numero(rete, "RetePor"), s.FormatoPorcentaje);
        } else {
            setTexto(QStringLiteral("CabRet"), QString());
            setTexto(QStringLiteral("RetePor"), QString());
        }
    }
    if (m_d.completo) {
        setMarcado(QStringLiteral("AbonoIva"), c.CabIva == QLatin1String("R"));
        setMarcado(QStringLiteral("CabBlo"), c.CabBlo);
    }
    m_barra->setHabilitado(QStringLiteral("Grabar"), true);
    m_barra->setHabilitado(QStringLiteral("Borrar"), true);
    // Comes last: cargaLineas builds its key from the boxes through cabecera, so they must already
    // hold this document.
    cargaLineas();
}

void EditorDocumento::LimpiaCampos(bool todos) {
    db::Sesion& s = ses();
    if (todos) {
        muestra(QStringLiteral("CliComen"), false);
        setTexto(QStringLiteral("CliComen2"), QString());
        s.SeriePasada.clear();
        s.ClientePasado.clear();
        if (m_d.proveedor) s.ProveedorPasado.clear();
        s.NumeroPasado.clear();
        for (const char* c : {"CabPer", "CabNum", "CabSer", "Nombre", "AlmSAct", "AlmPreV",
                              "AlmPreM", "AlmPreU", "Ubicacion"})
            setTexto(QLatin1String(c), QString());
        setTexto(QLatin1String(m_d.operario ? "Cate" : "Dni"), QString());
        setTexto(QLatin1String(m_d.operario ? "Depar" : "observa"), QString());
    }
    // Taken after the clearing on purpose. After a full clearing the three are empty; otherwise
    // they hold the keys just typed, so textoIntro accepts a new document without reporting a
    // change.
    m_serieCargada = texto(QStringLiteral("CabSer"));
    m_clienteCargado = texto(QStringLiteral("CabPer"));
    m_numeroCargado = texto(QStringLiteral("CabNum"));
    setTexto(QStringLiteral("CabTip"), m_d.lado);
    setTexto(QStringLiteral("CabEst"), m_d.estadoNuevo);
    setTexto(QStringLiteral("CabDef"), m_d.clase);
    setTexto(QStringLiteral("HisTip"), m_d.lado);
    for (const char* c : {"CabFac", "CabSPed", "CabTex", "CabCon", "CabAge", "CabTar", "CabPag",
                          "CabEnv", "CabFis"})
        setTexto(QLatin1String(c), QString());
    for (const char* c : {"CabDEsp", "CabDto2", "CabPor", "CabGas", "CabBul", "CabKil", "CabTot",
                          "CabEnt"})
        setTexto(QLatin1String(c), QStringLiteral("0"));
    if (m_d.completo || m_d.guardaRetencion) {
        setTexto(QStringLiteral("CabRet"), QString());
        setTexto(QStringLiteral("RetePor"), QString());
    }
    if (m_d.completo) {
        // A new document never inherits the previous one's credit or block marks.
        setMarcado(QStringLiteral("AbonoIva"), false);
        setMarcado(QStringLiteral("CabBlo"), false);
    }
    // Emptied before the lines are read, because cabecera starts from it. With the key boxes empty
    // cargaLineas makes no query and simply empties the grid.
    m_guardada = {};
    cargaLineas();
    m_barra->setHabilitado(QStringLiteral("Borrar"), false);
}

// Stores the header as it stands in the boxes. False means nothing was stored, and then neither
// m_guardada nor the screen is changed, so the user can correct and try again.
bool EditorDocumento::GrabaDocumento() {
    engine::CabeceraDocumento c = cabecera();
    const engine::ResultadoGrabacion r =
        engine::GrabaCabecera(engine::ContextoDocumento::actual(), c, m_d.lineas.palabra, false,
                              m_d.lineas.numeroDeFactura);
    if (r == engine::ResultadoGrabacion::NoGrabada) return false;
    // The header goes back into m_guardada as the call left it, and the number in it is then
    // written to the box.
    m_guardada = c;
    m_cabeceraGrabada = true;
    tomaCabeceraNueva(c);
    m_barra->setHabilitado(QStringLiteral("Borrar"), true);
    return true;
}

// Brings the boxes and the three remembered keys into line with the header just stored. Without
// this, textoIntro would take a number given on saving for a key changed by the user. The date is
// locked, as for a loaded document.
void EditorDocumento::tomaCabeceraNueva(const engine::CabeceraDocumento& c) {
    setTexto(QStringLiteral("CabNum"), c.CabNum);
    m_numeroCargado = c.CabNum;
    m_serieCargada = c.CabSer;
    m_clienteCargado = c.CabPer;
    habilita(QStringLiteral("CabFec"), false);
    m_barra->setHabilitado(QStringLiteral("Grabar"), true);
}

// True leaves `rs` on the row found. Otherwise the master window opens with the code and the
// answer is still false, even when the record was added there: the user presses Enter in the box
// again.
bool EditorDocumento::claveEnFichero(dao::Recordset& rs, const char* indice, const QString& codigo,
                                     const char* ventana, const char* caja) {
    if (busca(rs, indice, {codigo})) return true;
    abreMaestro(ventana, codigo);
    enfoca(QLatin1String(caja));
    return false;
}

void EditorDocumento::codigoIntro(const char* caja, const char* tabla, const char* indice,
                                  const char* ventana, const char* marca) {
    const QString cod = normaliza(caja);
    // These codes are optional, so an empty box passes without a search.
    if (cod.isEmpty()) return;
    // The check uses a recordset of its own, so a wrong code does not move the shared one.
    dao::Recordset rs = engine::baseEmpresa().openTable(QLatin1String(tabla));
    if (busca(rs, indice, {cod})) {
        if (marca) {
            dao::Recordset* compartido = nullptr;
            db::Sesion& s = ses();
            if (!qstrcmp(tabla, "Agentes")) compartido = &s.rsAgentes;
            else if (!qstrcmp(tabla, "NomTar")) compartido = &s.rsNomTar;
            else if (!qstrcmp(tabla, "Pagos")) compartido = &s.rsPagos;
            // With a known code the shared recordset is moved to the same row and marked, so that
            // restauraMarcas can bring it back after another window has used it.
            if (compartido && busca(*compartido, indice, {cod})) guardaMarca(marca, *compartido);
        }
        return;
    }
    // FichNom opens without a code; the other master windows get the one that was not found.
    abreMaestro(ventana, qstrcmp(ventana, "FichNom") ? cod : QString());
    enfoca(QLatin1String(caja));
}

void EditorDocumento::direccionIntro(const char* caja, const char* tabla, const char* indice,
                                     const char* ventana) {
    const QString cod = normaliza(caja);
    if (cod.isEmpty()) return;
    dao::Recordset rs = engine::baseEmpresa().openTable(QLatin1String(tabla));
    // An address is identified by side, party and code together, so the same code under another
    // party does not count.
    if (busca(rs, indice, {m_d.lado, texto(QStringLiteral("CabPer")), cod})) return;
    ses().TipoTercero = m_d.lado;
    // The party goes as the first code and the missing address as the second.
    abreMaestro(ventana, texto(QStringLiteral("CabPer")), cod);
    enfoca(QLatin1String(caja));
}

// The gate between header and lines: it needs a party, a number and keys that are still those of
// the document prepared by numeroIntro. If one is missing, the focus goes to the box that can
// supply it.
void EditorDocumento::textoIntro() {
    if (texto(QStringLiteral("CabPer")).isEmpty()) {
        enfoca(QStringLiteral("CabPer"));
        return;
    }
    if (texto(QStringLiteral("CabNum")).trimmed().isEmpty()) {
        // A number that is never typed (proposed from the series) sends back to the series.
        enfoca(control<QWidget>(QStringLiteral("CabNum"))->isEnabled() ? QStringLiteral("CabNum")
                                                                        : QStringLiteral("CabSer"));
        return;
    }
    // Example: Enter on 120 prepares document 120; typing 121 and going to the text box without
    // Enter would put the lines of one document under the number of another. The difference is
    // found here and the screen is cleared.
    if (texto(QStringLiteral("CabSer")) != m_serieCargada ||
        texto(QStringLiteral("CabPer")) != m_clienteCargado ||
        texto(QStringLiteral("CabNum")) != m_numeroCargado) {
        vb::MsgBox(QStringLiteral("Se han cambiado los datos originales de la pantalla. Pulse una "
                                  "tecla. "),
                   vb::vbCritical);
        LimpiaCampos(true);
        m_rejilla->setEnabled(false);
        m_enRejilla = false;
        enfoca(QStringLiteral("CabSer"));
        return;
    }
    pasaALineas();
}

// Hands the entry to the lines: the three frames are closed, so the keys of the document cannot
// change while lines are being edited, and the exit button is off until tomaTraspaso turns it on
// again from an open key frame.
void EditorDocumento::pasaALineas() {
    m_barra->setHabilitado(QStringLiteral("Salir"), false);
    m_rejilla->setEnabled(true);
    m_enRejilla = true;
    habilita(QStringLiteral("Frame1"), false);
    habilita(QStringLiteral("Frame3"), false);
    habilita(QStringLiteral("Frame5"), false);
    // Goes to the empty row after the stored lines, so that Enter starts a new line at once.
    m_rejilla->setFilaActual(m_rejilla->numeroFilas());
    m_rejilla->setColumnaActual(1);
    m_rejilla->setFocus();
}

// Where Esc leads depends on whether the header is on file. Once it is, the footer opens and the
// key frames stay closed; if no line was stored, the entry returns to the header with what was
// typed.
void EditorDocumento::salirDeRejilla() {
    m_enRejilla = false;
    m_rejilla->setEnabled(false);
    if (m_cabeceraGrabada) {
        habilita(QStringLiteral("Frame5"), true);
        enfoca(QStringLiteral("CabPor"));
    } else {
        habilita(QStringLiteral("Frame1"), true);
        habilita(QStringLiteral("Frame3"), true);
        habilita(QStringLiteral("Frame5"), false);
        enfoca(QStringLiteral("CabSer"));
    }
}

// Opens the list of documents for the series and party in the boxes and returns the number chosen.
// The session code is emptied first, so an empty result means that nothing was chosen.
QString EditorDocumento::documentoElegido() {
    db::Sesion& s = ses();
    s.CodigoElegido.clear();
    shell::ConsultaDocumentos(QStringLiteral("CabCodNumKey"), m_d.lado, m_d.clase,
                              texto(QStringLiteral("CabSer")).trimmed().toUpper(),
                              texto(QStringLiteral("CabPer")).trimmed().toUpper(),
                              QStringLiteral("Cabece"));
    return s.CodigoElegido;
}

void EditorDocumento::consultaNumero() {
    const QString elegido = documentoElegido();
    dao::Recordset& series = ses().rsSeries;
    if (!elegido.isEmpty())
        setTexto(QStringLiteral("CabNum"), elegido);
    else if (series.isOpen() && !series.eof() && !series.bof())
        setTexto(QStringLiteral("CabNum"), series[m_d.contador].toString());
    foco(QStringLiteral("CabNum"));
}

void EditorDocumento::buscaDocumento() {
    if (texto(QStringLiteral("CabPer")).trimmed().isEmpty()) {
        vb::MsgBox(QStringLiteral("Debe introducir la SERIE y el CLIENTE"));
        enfoca(QStringLiteral("CabSer"));
        return;
    }
    // The list returns the number alone; series and customer remain those of the boxes, which is
    // why the customer is required before it opens.
    const QString numero = documentoElegido();
    if (numero.isEmpty()) {
        enfoca(QStringLiteral("CabNum"));
        return;
    }
    setTexto(QStringLiteral("CabNum"), numero);
    dao::Recordset& cab = ses().rsCabece;
    if (cab.isOpen()) shell::LiberaRecordset(cab);
    // The state rules apply when Enter is then pressed in the number box.
    if (!busca(cab, "CabCodNumKey",
               {m_d.lado, m_d.clase, texto(QStringLiteral("CabSer")).trimmed().toUpper(),
                texto(QStringLiteral("CabPer")).trimmed().toUpper(), numero})) {
        // The number chosen may be gone by the time it is searched; the entry then goes on as a
        // new document with its date open.
        m_cabeceraGrabada = false;
        LimpiaCampos(false);
        habilita(QStringLiteral("CabFec"), true);
        enfoca(QStringLiteral("CabFec"));
        return;
    }
    m_cabeceraGrabada = true;
    Editar();
    habilita(QStringLiteral("CabFec"), false);
    enfoca(QStringLiteral("CabNum"));
}

// Brings the window back to its starting point. Clearing with `true` also empties the hand-over
// codes, so the focus on the series box finds nothing to load.
void EditorDocumento::cabeceraVacia() {
    m_cabeceraGrabada = false;
    LimpiaCampos(true);
    habilita(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Frame3"), true);
    habilita(QStringLiteral("Frame5"), false);
    enfoca(QStringLiteral("CabSer"));
}

// Ends the document: stores header and footer, has the totals worked out again and clears the
// window for the next one. When the header is not stored, the screen stays as it is.
void EditorDocumento::validaAlbaran() {
    if (!GrabaDocumento()) return;
    // Works on a copy, because cabeceraVacia empties m_guardada right afterwards and the
    // recalculated figures are not shown again.
    engine::CabeceraDocumento c = m_guardada;
    engine::RecalculaCabecera(c);
    cabeceraVacia();
}

void EditorDocumento::grabar() {
    // The lines are read again from the database, so the test below counts what is really stored
    // and not what the grid last showed.
    cargaLineas();
    if (m_lineas.isEmpty()) {
        engine::avisos().pitido();
        vb::MsgBox(m_d.sinLineas);
        return;
    }
    if (!GrabaDocumento()) return;
    engine::CabeceraDocumento c = m_guardada;
    // The new total reaches the screen and m_guardada only when the recalculation succeeds;
    // otherwise the header as stored stays in use.
    if (engine::RecalculaCabecera(c)) {
        m_guardada = c;
        ponValor("CabTot", c.CabTot, ses().FormatoImporte);
    }
}

void EditorDocumento::botonBarra(const QString& clave) {
    // The key frame is open while neither lines nor footer are being edited. Several buttons do
    // nothing outside that moment, because they would replace or remove the document in use.
    const bool cabeceraActiva = control<QWidget>(QStringLiteral("Frame1"))->isEnabled();
    if (clave == QLatin1String("Grabar")) {
        grabar();
    } else if (clave == QLatin1String("Borrar")) {
        SuprimeLinea();
    } else if (clave == QLatin1String("Eliminar")) {
        if (!cabeceraActiva) return;
        SuprimeDocumento();
        // The codes are dropped even when the user refused the deletion, so the document is not
        // taken over again through the series box.
        if (m_d.completo || m_d.proveedor || (m_d.pendiente && !m_d.sinTraspaso)) {
            ses().SeriePasada.clear();
            ses().ClientePasado.clear();
            ses().ProveedorPasado.clear();
            ses().NumeroPasado.clear();
        }
    } else if (clave == QLatin1String("Listar")) {
        db::Sesion& s = ses();
        if (m_d.completo || m_d.pendiente) {
            s.SeriePasada.clear();
            s.ClientePasado.clear();
            s.NumeroPasado.clear();
        }
        // Customer and operator editors list from the header alone; supplier editors may also do
        // it with the lines open.
        if (!cabeceraActiva && !m_d.proveedor) return;
        s.TipoDocumento = m_d.lado;
        s.ClaseDocumento = m_d.clase;
        s.SerieDocumento = texto(QStringLiteral("CabSer")).trimmed().toUpper();
        s.PersonaDocumento = texto(QStringLiteral("CabPer")).trimmed().toUpper();
        s.ProgramaActivo = m_d.programaListar;
        // Opened from here the printing window registers nothing unless the editor says so.
        bool permitido = true;
        // An editor that names a process for its listing registers it first, and a refusal there
        // keeps the window closed. Without a name there is nothing to ask.
        if (!m_d.procesoListar.isEmpty()) {
            s.ProcesoActual = m_d.procesoListar;
            permitido = shell::ControlProcesoRed();
        }
        if (permitido && forms::existeFormulario(m_d.ventanaListar))
            forms::abreFormulario(m_d.ventanaListar, true);
        // The listing ran under its own program name, so the editor's is put back, and the shared
        // recordsets return to their rows.
        s.ProgramaActivo = m_d.programa;
        restauraMarcas();
    } else if (clave == QLatin1String("Docum")) {
        if (!cabeceraActiva || !forms::existeFormulario(m_d.consultaDocumentos)) return;
        db::Sesion& s = ses();
        s.TipoDocumento = m_d.lado;
        s.ClaseDocumento = m_d.clase;
        s.PersonaDocumento = texto(QStringLiteral("CabPer"));
        s.SerieDocumento = texto(QStringLiteral("CabSer"));
        // Must be empty before serieIntro and tomaTraspaso run again: a number left here would be
        // taken for a hand-over.
        s.NumeroPasado.clear();
        s.CodigoElegido.clear();
        if (m_d.consultaDocumentos == QLatin1String("FQryAlb")) {
            // The browse list shows the user's rows as they are now.
            engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
            if (!engine::CargaCabPan(ctx, s.PersonaDocumento)) return;
        }
        forms::abreFormulario(m_d.consultaDocumentos, true);
        if (s.CodigoElegido.isEmpty()) return;
        // The choice is played back as if typed, series, party and number with their steps, so it
        // passes the same checks and state rules as an entry by hand.
        setTexto(QStringLiteral("CabSer"), s.SerieDocumento);
        serieIntro();
        setTexto(QStringLiteral("CabPer"), s.PersonaDocumento);
        clienteIntro();
        setTexto(QStringLiteral("CabNum"), s.CodigoElegido);
        numeroIntro();
        if ((m_d.completo || m_d.pendiente) && m_cabeceraGrabada) {
            // The note chosen stays handed over while it is on screen.
            s.SeriePasada = texto(QStringLiteral("CabSer"));
            s.ClientePasado = texto(QStringLiteral("CabPer"));
            s.NumeroPasado = texto(QStringLiteral("CabNum"));
        }
        enfoca(QStringLiteral("CabNum"));
    } else if (clave == QLatin1String("Impresora") || clave == QLatin1String("Etiquetas") ||
               clave == QLatin1String("Etiquetas2")) {
        if (m_d.completo || m_d.proveedor || m_d.pendiente) {
            // The hand-over is dropped before printing, so that coming back to the series box does
            // not load the document again.
            ses().SeriePasada.clear();
            ses().ClientePasado.clear();
            ses().ProveedorPasado.clear();
            ses().NumeroPasado.clear();
        }
        imprime(clave);
        restauraMarcas();
    } else if (clave == QLatin1String("Calcula")) {
        shell::Calculadora();
    } else if (clave == QLatin1String("Matri")) {
        if (!cabeceraActiva || !forms::existeFormulario(QStringLiteral("FQryMat"))) return;
        db::Sesion& s = ses();
        s.TipoDocumento = m_d.lado;
        s.PersonaDocumento = texto(QStringLiteral("CabPer"));
        s.SerieDocumento = texto(QStringLiteral("CabSer"));
        forms::abreFormulario(QStringLiteral("FQryMat"), true);
    } else if (clave == QLatin1String("Salir")) {
        SalirPrograma();
    }
}

// Prepares the work rows of the document or of its labels, makes sure there are some, and then
// opens the model chooser. It needs a complete key and a stored header; what is on screen but not
// saved does not count as a document.
void EditorDocumento::imprime(const QString& clave) {
    const engine::CabeceraDocumento c = cabecera();
    if (c.CabSer.isEmpty() || c.CabPer.isEmpty() || c.CabNum.trimmed().isEmpty() ||
        !m_cabeceraGrabada) {
        engine::avisos().pitido();
        return;
    }
    db::Sesion& s = ses();
    s.TipoDocumento = m_d.lado;
    s.ClaseDocumento = m_d.clase;
    s.SerieDocumento = c.CabSer;
    s.ProgramaActivo = m_d.programa;
    // Besides refusing a party no longer on file, the search leaves the shared recordset of that
    // kind of party on its row.
    if (m_d.operario    ? !busca(s.rsOperario, "OpeCodKey", {c.CabPer})
        : m_d.proveedor ? !busca(s.rsProve, "ProCodKey", {c.CabPer})
                        : !busca(s.rsClientes, "CliCodKey", {c.CabPer})) {
        engine::avisos().pitido();
        return;
    }
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    // The document itself and the two kinds of labels fill CabAux through different calls; the
    // count below is the same for the three.
    const bool documento = clave == QLatin1String("Impresora");
    if (documento)
        engine::PreparaDocumento(ctx, c.CabPer, c.CabNum, c.CabFec);
    else if (clave == QLatin1String("Etiquetas"))
        engine::PreparaEtiquetasBultos(ctx, c.CabPer, c.CabNum);
    else
        engine::PreparaEtiquetasUnidades(ctx, c.CabPer, c.CabNum);
    // The chooser is opened only over rows of this document (never over an empty buffer).
    dao::Recordset filas = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT COUNT(*) AS n FROM CabAux WHERE AuxUsu = ? AND AuxSer = ? AND "
                       "AuxPer = ? AND AuxNum = ?"),
        {s.UsuarioActual, c.CabSer, c.CabPer, c.CabNum}, dao::RecordsetType::Snapshot);
    // An empty result ends in silence for labels and with a beep for the document.
    if (filas["n"].toInt() == 0) {
        if (documento) engine::avisos().pitido();
        return;
    }
    // The filter tells the chooser which models to offer: the editor's own for the document, the
    // label models otherwise.
    s.FiltroModelos = documento ? m_d.modelos : QStringLiteral("*.Env");
    s.ProcesoActual = QStringLiteral("EMISION DE DOCUMENTOS");
    if (!shell::ControlProcesoRed()) return;
    s.PersonaDocumento = c.CabPer;
    if (forms::existeFormulario(QStringLiteral("FModelo")))
        forms::abreFormulario(QStringLiteral("FModelo"), true);
}

// The button works as a switch: it hides the panel when it is open, and otherwise reads the table
// afresh, so types added meanwhile appear.
void EditorDocumento::muestraRetenciones() {
    if (m_retenciones->isVisible()) {
        m_retenciones->hide();
        return;
    }
    QList<QVariantList> filas;
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT ReteCod, RetePor, ReteNom, ReteCtaIng, ReteCtaRet FROM Rete "
                       "WHERE ReteCod <> ? ORDER BY ReteCod"),
        QVariantList{QString()}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        filas.append({q[0].value(), q[1].value(), q[2].value(), q[3].value(), q[4].value()});
    auto fuente = std::make_shared<forms::FuenteMemoria>(
        QStringList{"ReteCod", "RetePor", "ReteNom", "ReteCtaIng", "ReteCtaRet"}, filas);
    m_retenciones->setFuente(fuente);
    const forms::VentanaTwips sitio = forms::modoPantalla() == 2
                                          ? forms::VentanaTwips{1335, 8175, 6840, 9480}
                                          : forms::VentanaTwips{1575, 7695, 4320, 6120};
    // The places are kept in twips, 15 to a pixel, so 8175 becomes 545. Each screen mode has its
    // own place.
    m_retenciones->setGeometry(sitio.izquierda / 15, sitio.arriba / 15, sitio.ancho / 15,
                               sitio.alto / 15);
    m_retenciones->raise();
    m_retenciones->show();
    m_retenciones->setFocus();
}

// Used for clicks, for Enter and for the click on the headings, which passes -1. tomaFila refuses
// a row outside the list or deleted meanwhile; in every case the panel closes and the focus goes
// to the special discount.
void EditorDocumento::tomaRetencion(int fila, int columna) {
    // Code, rate and name take the row; the account columns only close the panel.
    if (columna <= 2 && fila >= 0 && tomaFila(m_retenciones, fila, "Rete", "ReteCod")) {
        setTexto(QStringLiteral("CabRet"),
                 m_retenciones->valor(fila, QStringLiteral("ReteCod")).toString());
        setTexto(QStringLiteral("RetePor"),
                 vb::Format(m_retenciones->valor(fila, QStringLiteral("RetePor")).toDouble(),
                            QStringLiteral("##0.00")));
    }
    m_retenciones->hide();
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    selecciona(QStringLiteral("CabDEsp"));
}

// Builds the list in the work table, copies it into memory and shows it over the strip. The user's
// old rows are removed first, otherwise the prices of the previous article would appear among the
// new ones.
void EditorDocumento::CargaHistoricoPrecios() {
    const QString usuario = ses().UsuarioActual;
    dao::Database& base = engine::baseEmpresa();
    // Only this list of the user goes: the other work lists of EtiArt are left alone.
    base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                 {usuario, QStringLiteral("PRECIO")});
    if (m_d.proveedor)
        engine::PreparaPreciosProveedor(texto(QStringLiteral("HisRef")).trimmed().toUpper(),
                                        texto(QStringLiteral("CabPer")).trimmed().toUpper());
    else
        engine::PreparaPreciosCliente(texto(QStringLiteral("CabTip")).isEmpty()
                                          ? m_d.lado
                                          : texto(QStringLiteral("CabTip")),
                                      texto(QStringLiteral("CabPer")), texto(QStringLiteral("HisRef")));
    const QStringList campos{"IdEti", "EtiAlm", "EtiRef", "EtiMemo", "EtiCanS", "EtiPre", "EtiCanE",
                             "EtiFec1"};
    QList<QVariantList> filas;
    dao::Recordset q = base.openRecordset(
        QStringLiteral("SELECT %1 FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? ORDER BY IdEti")
            .arg(campos.join(QLatin1String(", "))),
        {usuario, QStringLiteral("PRECIO")}, dao::RecordsetType::Snapshot);
    // The rows are copied, so the panel does not follow later changes in the table; tomaFila
    // checks a row again when it is taken.
    for (; !q.eof(); q.moveNext()) {
        QVariantList f;
        for (int i = 0; i < campos.size(); ++i)
            f << q[i].value();
        filas << f;
    }
    if (filas.isEmpty()) {
        m_precios->hide();
        enfoca(QStringLiteral("HisPre"));
        return;
    }
    m_precios->setFuente(std::make_shared<forms::FuenteMemoria>(campos, filas));
    colocaPanel(m_precios, m_d.sitioPrecios, m_tira, int(filas.size()));
    // The list opens on its last row.
    m_precios->setFilaActual(int(filas.size()) - 1);
    m_precios->setFocus();
}

// Copies price and discount of an earlier sale or purchase into the line. precioIntro then works
// out the amount and, if the discount taken is zero, may propose one.
void EditorDocumento::tomaPrecio(int fila) {
    if (!tomaFila(m_precios, fila, "EtiArt", "IdEti")) return;
    m_precios->hide();
    ponValor("HisPre", m_precios->valor(fila, QStringLiteral("EtiPre")).toDouble(),
             ses().FormatoPrecio);
    ponValor("HisDto", m_precios->valor(fila, QStringLiteral("EtiCanE")).toDouble(),
             ses().FormatoPorcentaje);
    precioIntro();
    selecciona(QStringLiteral("HisPre"));
}

// Confirms a row of a floating panel before its values are used. The panel may show rows that
// another user has removed since, so the key is counted in the table; a missing row brings a
// message and closes the panel. Table and field names are put into the SQL as text, so callers
// must pass fixed names; the key goes as a parameter.
bool EditorDocumento::tomaFila(forms::Rejilla* panel, int fila, const char* tabla,
                               const char* campo) {
    if (fila < 0 || fila >= panel->numeroFilas()) return false;
    panel->setFilaActual(fila);
    const QVariant clave = panel->valor(fila, QLatin1String(campo));
    bool existe = !clave.isNull() && !clave.toString().isEmpty();
    if (existe) {
        dao::Recordset q = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                .arg(QLatin1String(tabla), QLatin1String(campo)),
            {clave}, dao::RecordsetType::Snapshot);
        existe = q.value(0).toInt() > 0;
    }
    if (!existe) {
        vb::MsgBox(QStringLiteral("No existe esta linea. Probablemente ha sido suprimida por otro "
                                  "usuario"));
        panel->hide();
    }
    return existe;
}

// Gives the panel a height for its rows, at most 260 pixels, and a place near the anchor. With a
// heading of 26 and rows of 24, three rows give 26 + 4 + 24 * 4 = 126, one row being spare; twenty
// rows reach the limit of 260.
void EditorDocumento::colocaPanel(forms::Rejilla* panel, QWidget* ancla, int filas) {
    const int fila = panel->verticalHeader()->defaultSectionSize();
    const int alto = qMin(260, panel->horizontalHeader()->sizeHint().height() + 4 +
                                   fila * qMax(1, filas + 1));
    const int ancho = qMin(width() - 60, 820);
    const QPoint sitio = ancla->mapTo(this, QPoint(0, 0));
    // Over the anchor when there is room, else under it.
    const int arriba = sitio.y() - alto >= 0 ? sitio.y() - alto : sitio.y() + ancla->height();
    // The left edge is held between 0 and the last position at which the whole width still fits.
    panel->setGeometry(qBound(0, sitio.x() + 40, qMax(0, width() - ancho)), arriba, ancho, alto);
    panel->raise();
    panel->show();
}

// Places the panel at the coordinates the editor gives for the screen mode, the second entry for
// mode 2 and the first otherwise. An editor without coordinates has a null rectangle and gets the
// placement by anchor.
void EditorDocumento::colocaPanel(forms::Rejilla* panel, const QRect (&sitios)[2], QWidget* ancla,
                                  int filas) {
    const QRect& t = sitios[forms::modoPantalla() == 2 ? 1 : 0];
    if (t.isNull()) {
        colocaPanel(panel, ancla, filas);
        return;
    }
    // In twips; kept inside the window.
    const int ancho = qMin(t.width() / 15, width());
    // The height is cut to what is left under the top edge, but not below 40: in a window of 600
    // with the top at 500, a panel of 200 becomes 100.
    const int alto = qMin(t.height() / 15, qMax(40, height() - t.top() / 15));
    panel->setGeometry(qBound(0, t.left() / 15, qMax(0, width() - ancho)),
                       qBound(0, t.top() / 15, qMax(0, height() - alto)), ancho, alto);
    panel->raise();
    panel->show();
}

void EditorDocumento::CargaReferenciasAlternativas() {
    const QString articulo = normaliza("HisRef");
    const int filas = engine::PreparaAlternativas(articulo, m_d.movimientoPorLinea);
    // A negative result means that there is no list to show; otherwise it is the number of rows,
    // which sets the height of the panel.
    if (filas < 0) {
        m_alternas->hide();
        vb::MsgBox(QStringLiteral("Este artículo no tiene referencias alternativas definidas."));
        return;
    }
    m_alternas->setFuente(forms::FuenteDao::consulta(
        engine::baseEmpresa(),
        QStringLiteral("SELECT IdEti, EtiAlm, EtiRef, EtiMemo, EtiCanS, EtiPre, EtiCanE, EtiFec1 "
                       "FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? ORDER BY IdEti"),
        {ses().UsuarioActual, QStringLiteral("ALTERN")}));
    colocaPanel(m_alternas, m_d.sitioAlternas, m_tira, filas);
    m_alternas->refrescaFinal();
    m_alternas->setFocus();
}

// Takes the warehouse and article of another reference into the line. A click on a column outside
// the short list, or a column that does not exist, just closes the panel.
void EditorDocumento::tomaAlternativa(int fila, int columna) {
    static const QStringList utiles{"EtiAlm", "EtiRef", "EtiMemo", "EtiCanS", "EtiPre"};
    const auto& columnas = m_alternas->columnas();
    if (columna < 0 || columna >= columnas.size() || !utiles.contains(columnas[columna].campo)) {
        m_alternas->hide();
        if (control<QWidget>(QStringLiteral("HisRef"))->isEnabled()) enfoca(QStringLiteral("HisRef"));
        return;
    }
    if (!tomaFila(m_alternas, fila, "EtiArt", "IdEti")) return;
    setTexto(QStringLiteral("HisAlm"), m_alternas->valor(fila, QStringLiteral("EtiAlm")).toString());
    setTexto(QStringLiteral("HisRef"), m_alternas->valor(fila, QStringLiteral("EtiRef")).toString());
    muestra(QStringLiteral("TablaAlt"), false);
    m_alternas->hide();
    // The article step leaves the entry in the description, or where it stopped (a master
    // window, a refused movement).
    almacenIntro();
    referenciaIntro();
}

// Shows the serial-number rows that PreparaMatriculas left for this user in the work table; the
// caller has to run that first. The query also sorts by EtiMat, which has no column of its own in
// the grid.
void EditorDocumento::CargaMatriculas() {
    m_matriculas->setFuente(forms::FuenteDao::consulta(
        engine::baseEmpresa(),
        QStringLiteral("SELECT IdEti, EtiPre, EtiCli, EtiCanE, EtiCanS, EtiMemo, EtiFec1, EtiFec2, "
                       "EtiPun, EtiMat FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? "
                       "ORDER BY EtiPun, EtiMat, EtiFec2, IdEti"),
        {ses().UsuarioActual, QStringLiteral("MATRIC")}));
    colocaPanel(m_matriculas, m_d.sitioMatriculas, control<QWidget>(QStringLiteral("FrameMat")),
                m_matriculas->numeroFilas());
    m_matriculas->refrescaFinal();
    m_matriculas->setFocus();
}

void EditorDocumento::tomaMatricula(int fila, int columna) {
    static const QStringList utiles{"EtiCanE", "EtiCanS", "EtiMemo", "EtiFec1", "EtiFec2", "EtiPun"};
    const auto& columnas = m_matriculas->columnas();
    // An index outside the grid gives an empty name, which is not among the useful columns, so
    // such a click ends by closing the panel.
    const QString campo = columna >= 0 && columna < columnas.size() ? columnas[columna].campo
                                                                    : QString();
    if (m_d.completo && campo == QLatin1String("EtiPre")) {
        // "VALIDAR": a movement already settled cannot be ticked.
        if (tomaFila(m_matriculas, fila, "EtiArt", "IdEti") &&
            m_matriculas->valor(fila, QStringLiteral("EtiPun")).toBool())
            vb::MsgBox(QStringLiteral("No puede puntear lineas utilizadas"));
        return;
    }
    if (!utiles.contains(campo)) {
        m_matriculas->hide();
        if (control<QWidget>(QStringLiteral("HisMat"))->isVisible()) enfoca(QStringLiteral("HisMat"));
        return;
    }
    if (!tomaFila(m_matriculas, fila, "EtiArt", "IdEti")) return;
    setTexto(QStringLiteral("HisMat"), m_matriculas->valor(fila, QStringLiteral("EtiMemo")).toString());
    const QDate garantia = m_matriculas->valor(fila, QStringLiteral("EtiFec2")).toDate();
    // A movement without a warranty date empties the box, so the date of another serial number
    // does not stay there.
    setTexto(QStringLiteral("HisFec2"),
             garantia.isValid() ? garantia.toString(QStringLiteral("dd/MM/yy")) : QString());
    m_matriculas->hide();
    normaliza("HisMat");
    selecciona(QStringLiteral("HisMat"));
}

// Shows the notes of this customer for the signed-on user over the line grid. Without an agenda
// database or without notes nothing is shown, which is why the caller hides the panel beforehand.
void EditorDocumento::CargaAgenda() {
    db::Sesion& s = ses();
    if (!m_agenda || !s.dbAgenda.isOpen()) return;
    auto fuente = forms::FuenteDao::consulta(
        s.dbAgenda,
        QStringLiteral("SELECT IdAge, FecApunte, Descripcion, Documento, Notas FROM Agenda "
                       "WHERE Tipo = ? AND AgendaCod = ? AND Estado = ? AND UseCod = ? "
                       "ORDER BY IdAge"),
        {m_d.lado, texto(QStringLiteral("CabPer")), QStringLiteral("X"), s.UsuarioActual});
    const int filas = fuente->numeroFilas();
    if (filas == 0) return;
    m_agenda->setFuente(fuente);
    const QRect r = m_rejilla->geometry();
    // Room for the heading plus 24 pixels a row: three notes give 40 + 72 = 112, unless the grid
    // is lower than that plus its margin.
    m_agenda->setGeometry(r.left() + 8, r.top() + 24, r.width() - 16,
                          qMin(r.height() - 30, 40 + 24 * filas));
    m_agenda->raise();
    m_agenda->show();
    if (filas > 1) m_agenda->refrescaFinal();
}

// Checks series and customer when the focus leaves either box. Moving the focus back from here
// makes the boxes lose it again, so the flag keeps the routine from entering itself, and the scope
// guard clears it on each of the returns.
void EditorDocumento::dejaClave(bool desdeSerie) {
    if (m_cerrando || m_dejandoClave) return;
    m_dejandoClave = true;
    const auto fin = qScopeGuard([this] { m_dejandoClave = false; });
    auto* serie = control<QLineEdit>(QStringLiteral("CabSer"));
    auto* cliente = control<QLineEdit>(QStringLiteral("CabPer"));
    const QString codSerie = serie->text().trimmed().toUpper();
    // Leaving the series box empty is not judged yet; leaving the customer box requires the series
    // to be on file.
    if (!desdeSerie || !codSerie.isEmpty()) {
        if (!busca(ses().rsSeries, "SerCodKey", {codSerie})) {
            if (serie->isEnabled()) {
                forms::pintaFondo(serie, kAzulClaro);
                foco(QStringLiteral("CabSer"));
                return;
            }
        } else {
            forms::pintaFondo(serie, Qt::white);
            // The series step runs again here, so the number and the dates are proposed also when
            // the user left the box with the mouse.
            serieIntro();
        }
    }
    const QString codCliente = cliente->text().trimmed().toUpper();
    if (codCliente.isEmpty()) {
        // Going back to the series box is let through; any other way needs the customer.
        QWidget* destino = QApplication::focusWidget();
        if (!desdeSerie && destino == serie) return;
        if (cliente->isEnabled() && (cliente->isVisible() || !m_d.completo))
            foco(QStringLiteral("CabPer"));
        return;
    }
    if (busca(ses().rsClientes, "CliCodKey", {codCliente})) {
        forms::pintaFondo(cliente, Qt::white);
        // The customer step fills in the name and the notes and tests the block, as Enter would.
        clienteIntro();
    } else if (cliente->isEnabled()) {
        forms::pintaFondo(cliente, kAzulClaro);
        foco(QStringLiteral("CabPer"));
    }
}

// ---- lines ----------------------------------------------------------------------------------

void EditorDocumento::cargaLineas() {
    // Reads the lines of the document named in the boxes. All three parts of the key and an open
    // database are needed; otherwise the list stays empty. m_lineas and the grid rows are filled
    // in the same order, and abreFila relies on that to go from a row to its line.
    const engine::CabeceraDocumento c = cabecera();
    m_lineas.clear();
    if (!c.CabSer.isEmpty() && !c.CabPer.isEmpty() && !c.CabNum.trimmed().isEmpty() &&
        engine::baseEmpresa().isOpen())
        m_lineas = engine::LineasDeDocumento(c, m_d.movimientoPorLinea);
    QList<QVariantList> filas;
    for (const engine::LineaDocumento& d : m_lineas) {
        const engine::LineaHisto& l = d.linea;
        // The order is that of columnasLineas, followed by the movement, concept and counterparty
        // fields that have no column.
        filas.append({l.IdHis, l.HisTLin, l.HisAlm, l.HisRef, d.HisDes, l.HisCan, l.HisPre,
                      l.HisDto, d.HisCom, l.HisImp, d.HisApl, l.HisIva, d.HisRec, l.HisTMov,
                      d.HisTex, l.HisPer2});
    }
    m_fuente->setFilas(filas);
    m_rejilla->setFuente(m_fuente);
}

// Opens a row of the grid for editing. With three stored lines, rows 0 to 2 are edited and row 3
// or beyond starts a new line.
void EditorDocumento::abreFila(int fila) {
    if (fila < 0) return;
    if (fila >= m_lineas.size()) {
        m_editandoLinea = false;
        PasaDatosHisto(false);
        return;
    }
    m_editandoLinea = true;
    m_idLineaActual = m_lineas[fila].linea.IdHis;
    dao::Recordset& rs = ses().rsHisto;
    // The line is searched again by its id, because another user may have deleted it since the
    // list was read; then the list is refreshed instead. PasaDatosHisto reads the row on which
    // this search leaves the recordset.
    if (!busca(rs, "IdHisKey", {m_idLineaActual})) {
        vb::MsgBox(QString::fromUtf8(engine::kMovimientoSuprimido), vb::vbExclamation);
        cargaLineas();
        return;
    }
    PasaDatosHisto(true);
}

// Empties the strip, fills it from the current row of rsHisto when `existe` is true, and gives it
// the entry, closing grid and frames.
void EditorDocumento::PasaDatosHisto(bool existe) {
    // The amount is computed, never typed: it stays disabled and out of the Enter walk.
    for (const char* caja : {"HisTLin", "HisAlm", "HisRef", "HisCan", "HisPre", "HisDto", "HisCom"})
        habilita(QLatin1String(caja), true);
    for (const char* c : {"HisRef", "HisDes", "HisApl", "HisMat", "HisCan", "HisPre", "HisDto",
                          "HisCom", "HisImp", "Libro"})
        setTexto(QLatin1String(c), QString());
    setTexto(QStringLiteral("HisFec2"), hoy());
    if (m_d.contrapartida)
        for (const char* c : {"HisTex", "HisPer2", "NomCon", "NomCli"})
            setTexto(QLatin1String(c), QString());
    if (m_d.segundoAlmacen) setTexto(QStringLiteral("Destino"), QString());
    // The other editors keep the warehouse and the kind of the line before as a proposal for the
    // next one; the internal notes start with an empty warehouse.
    if (m_d.movimientoPorLinea) setTexto(QStringLiteral("HisAlm"), QString());
    // These three remember the line as stored. cantidadIntro passes the old quantity to the stock
    // check, and the article checks compare with the old codes to see whether the line has become
    // a new movement.
    m_cantidadGuardada = 0;
    m_almacenGuardado.clear();
    m_referenciaGuardada.clear();
    if (existe) {
        const int i = m_rejilla->filaActual();
        const engine::LineaDocumento d =
            engine::LineaDocumento::desdeHisto(ses().rsHisto);
        Q_UNUSED(i);
        const engine::LineaHisto& l = d.linea;
        setTexto(QStringLiteral("HisTLin"), l.HisTLin);
        setTexto(QStringLiteral("HisAlm"), l.HisAlm);
        setTexto(QStringLiteral("HisRef"), l.HisRef);
        setTexto(QStringLiteral("HisDes"), d.HisDes);
        setTexto(QStringLiteral("Libro"), d.HisDes);
        setTexto(QStringLiteral("HisApl"), d.HisApl);
        setTexto(QStringLiteral("HisMat"), l.HisMat);
        if (d.HisFec2.isValid())
            setTexto(QStringLiteral("HisFec2"), d.HisFec2.toString(QStringLiteral("dd/MM/yy")));
        const db::Sesion& s = ses();
        ponValor("HisCan", l.HisCan, s.FormatoCantidad);
        ponValor("HisPre", l.HisPre, s.FormatoPrecio);
        ponValor("HisDto", l.HisDto, s.FormatoPorcentaje);
        ponValor("HisCom", d.HisCom, s.FormatoPorcentaje);
        ponValor("HisImp", l.HisImp, s.FormatoImporte);
        m_cantidadGuardada = l.HisCan;
        m_almacenGuardado = l.HisAlm;
        m_referenciaGuardada = l.HisRef;
        muestraArticulo();
    } else if (texto(QStringLiteral("HisTLin")).isEmpty()) {
        setTexto(QStringLiteral("HisTLin"), QStringLiteral("1"));
    }
    // A line can be deleted only when it exists on file.
    m_barra->setHabilitado(QStringLiteral("Borrar"), existe);
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    habilita(QStringLiteral("Frame1"), false);
    habilita(QStringLiteral("Frame3"), false);
    habilita(QStringLiteral("Frame5"), false);
    m_tira->setEnabled(true);
    if (m_d.tiraFija) {
        muestra(QStringLiteral("FrameArticulo"), true);
    } else {
        // The floating strip lies over the row being edited, or over the empty row for a new line;
        // the row is scrolled into view first, since its position on screen decides where the
        // strip goes.
        const int fila = existe ? qMax(0, m_rejilla->filaActual()) : m_rejilla->numeroFilas();
        m_rejilla->scrollTo(m_rejilla->model()->index(fila, 0));
        // Each box under its grid column.
        for (const char* caja : {"HisTLin", "HisAlm", "HisRef", "HisDes", "HisCan", "HisPre",
                                 "HisDto", "HisCom", "HisImp", "HisApl"}) {
            const int i = m_rejilla->indiceColumna(QLatin1String(caja));
            if (i >= 0)
                control<QWidget>(QLatin1String(caja))->setFixedWidth(m_rejilla->columnWidth(i));
        }
        m_rejilla->colocaSobreFila(m_tira, fila);
    }
    enfoca(QLatin1String(m_d.movimientoPorLinea ? "TipoM" : "HisTLin"));
}

// Closes the open line and returns to the grid with the lines as stored. It serves both after a
// save or deletion and on Esc, where reading the lines again is what discards the typing.
void EditorDocumento::RefrescaLineas() {
    dao::Recordset& rs = ses().rsHisto;
    if (rs.isOpen()) shell::LiberaRecordset(rs);
    muestra(QStringLiteral("Nombre2"), false);
    muestra(QStringLiteral("FrameMat"), false);
    muestra(QStringLiteral("Libro"), false);
    m_tira->setEnabled(false);
    if (!m_d.tiraFija) m_tira->hide();
    cargaLineas();
    m_rejilla->setEnabled(true);
    m_enRejilla = true;
    habilita(QStringLiteral("Frame1"), false);
    habilita(QStringLiteral("Frame3"), false);
    // After editing, the grid stays near the line; after a new line it goes to the empty row,
    // ready for another.
    m_rejilla->setFilaActual(m_editandoLinea ? qMax(0, m_rejilla->filaActual())
                                             : m_rejilla->numeroFilas());
    m_rejilla->setColumnaActual(1);
    m_rejilla->setFocus();
}

// Enter on the kind of line: "1" article, "2" amount, "3" text. Another value is erased and asked
// for again.
void EditorDocumento::tipoIntro() {
    const QString t = texto(QStringLiteral("HisTLin")).trimmed();
    if (t != QLatin1String("1") && t != QLatin1String("2") && t != QLatin1String("3")) {
        setTexto(QStringLiteral("HisTLin"), QString());
        engine::avisos().pitido();
        enfoca(QStringLiteral("HisTLin"));
        return;
    }
    // An amount line has no warehouse or article; a text line has no figures either.
    const bool articulo = t == QLatin1String("1"), textoSolo = t == QLatin1String("3");
    for (const char* caja : {"HisAlm", "HisRef"}) {
        // Values that the new kind cannot have are removed as well as locked, so a line changed
        // from article to text does not keep an old code or figure.
        if (!articulo) setTexto(QLatin1String(caja), QString());
        habilita(QLatin1String(caja), articulo);
    }
    for (const char* caja : {"HisCan", "HisPre", "HisDto", "HisCom", "HisImp"}) {
        if (textoSolo) setTexto(QLatin1String(caja), QString());
        // The amount is left out of the enabling, because it is always worked out from the other
        // figures.
        if (qstrcmp(caja, "HisImp")) habilita(QLatin1String(caja), !textoSolo);
    }
    if (articulo) return;
    if (m_d.proveedor) enfoca(QStringLiteral("HisDes"));
    else MuestraLibro();
}

// Opens the large description box beside the small one and copies the text in; it comes back to
// HisDes on Enter in the box.
void EditorDocumento::MuestraLibro() {
    auto* libro = control<QWidget>(QStringLiteral("Libro"));
    auto* des = control<QWidget>(QStringLiteral("HisDes"));
    setTexto(QStringLiteral("Libro"), texto(QStringLiteral("HisDes")));
    const QPoint sitio = des->mapTo(this, QPoint(0, des->height()));
    const int ancho = qMax(des->width(), 360), alto = 4 * des->height();
    // Under the description box when there is room, else over it.
    const int arriba = sitio.y() + alto <= height() ? sitio.y() : sitio.y() - des->height() - alto;
    libro->setGeometry(qMin(sitio.x(), width() - ancho), arriba, ancho, alto);
    libro->raise();
    libro->show();
    enfoca(QStringLiteral("Libro"));
    if (auto* memo = qobject_cast<QPlainTextEdit*>(libro)) memo->selectAll();
}

void EditorDocumento::almacenIntro() {
    const QString almacen = normaliza("HisAlm");
    if (almacen.isEmpty()) return; // the article box's guard sends the entry back
    dao::Recordset rs = engine::baseEmpresa().openTable(QStringLiteral("NomAlm"));
    if (busca(rs, "NAlmCodKey", {almacen})) return;
    abreMaestro("FichNom", QString());
    enfoca(QStringLiteral("HisAlm"));
}

// Enter on the article. It must exist both as an article and in the warehouse of the line; then
// description, movement check and figures follow. A failed check leaves the focus on the article
// box.
void EditorDocumento::referenciaIntro() {
    QString ref = texto(QStringLiteral("HisRef")).trimmed().toUpper();
    if (texto(QStringLiteral("HisTLin")) != QLatin1String("1")) {
        setTexto(QStringLiteral("HisRef"), ref);
        return;
    }
    // The code typed may be a bar code, so the box is written again after this call, with the
    // reference used from here on.
    shell::BuscaCodigoEAN(ref);
    setTexto(QStringLiteral("HisRef"), ref);
    dao::Recordset& art = ses().rsArticulo;
    if (!busca(art, "ArtCodKey", {ref})) {
        engine::avisos().pitido();
        abreMaestro("FArti", ref);
        enfoca(QStringLiteral("HisRef"));
        return;
    }
    guardaMarca("Articulo", art);
    if (!busca(ses().rsAlmacen, "AlmCodKey", {texto(QStringLiteral("HisAlm")), ref})) {
        // The article is not held in that warehouse: its warehouse card opens on both codes
        // so that it can be stocked there.
        abreMaestro("FAlma", texto(QStringLiteral("HisAlm")).trimmed().toUpper(), ref);
        enfoca(QStringLiteral("HisRef"));
        return;
    }
    guardaMarca("Almacen", ses().rsAlmacen);
    // The description of the article is proposed for a new line or a changed article. On a stored
    // line with the same article the text stays, since the user may have edited it.
    if (!m_editandoLinea || ref != m_referenciaGuardada)
        setTexto(QStringLiteral("HisDes"), engine::texto(art, "ArtNom"));
    m_pedirMatricula = true;
    // A stored line moved to another article or warehouse is a new movement there.
    const bool movimientoNuevo = !m_editandoLinea || ref != m_referenciaGuardada ||
                                 texto(QStringLiteral("HisAlm")) != m_almacenGuardado;
    // Pending documents skip the movement check, as they do the stock check in cantidadIntro.
    if (movimientoNuevo && !m_d.pendiente &&
        !engine::ValidaMovimiento(QStringLiteral("1"), texto(QStringLiteral("HisAlm")), ref,
                                  texto(QStringLiteral("CabFec")))) {
        enfoca(QStringLiteral("HisRef"));
        return;
    }
    muestraArticulo();
    if (!m_d.proveedor) MuestraLibro();
}

// Called when the quantity box gets the focus. With the frame open it closes it; with the frame
// closed it opens it if the serial number is still to be asked for and the line needs one.
void EditorDocumento::muestraMatricula() {
    if (!control<QWidget>(QStringLiteral("FrameMat"))->isHidden()) {
        muestra(QStringLiteral("FrameMat"), false);
        return;
    }
    if (!m_pedirMatricula || !lineaConMatricula()) return;
    // A new line starts with an empty number and today's date; a stored line keeps the ones
    // loaded.
    if (!m_editandoLinea) {
        setTexto(QStringLiteral("HisFec2"), hoy());
        setTexto(QStringLiteral("HisMat"), QString());
    }
    muestra(QStringLiteral("FrameMat"), true);
    foco(QStringLiteral("HisMat"));
}

// Fills the figures beside the line from the warehouse row of its article. If the line is not an
// article line or the row is missing, they are blanked instead.
void EditorDocumento::muestraArticulo() {
    dao::Recordset& alm = ses().rsAlmacen;
    // The figures of the line's own warehouse article, never those of the article before.
    if (texto(QStringLiteral("HisTLin")).trimmed() != QLatin1String("1") ||
        !busca(alm, "AlmCodKey", {texto(QStringLiteral("HisAlm")), texto(QStringLiteral("HisRef"))})) {
        for (const char* c : {"AlmSAct", "AlmPreV", "AlmPreM", "AlmPreU", "Ubicacion"})
            setTexto(QLatin1String(c), QString());
        if (m_d.movimientoPorLinea) setTexto(QStringLiteral("AlmSMin"), QString());
        return;
    }
    guardaMarca("Almacen", alm);
    const db::Sesion& s = ses();
    ponValor("AlmSAct", engine::numero(alm, "AlmSAct"), s.FormatoCantidad);
    if (m_d.movimientoPorLinea) ponValor("AlmSMin", engine::numero(alm, "AlmSMin"), s.FormatoCantidad);
    // Editors that do not show the sale price still get the box emptied, so nothing from before
    // remains in it.
    if (m_d.precioVenta)
        ponValor("AlmPreV", engine::numero(alm, "AlmPreV"), s.FormatoPrecio);
    else
        setTexto(QStringLiteral("AlmPreV"), QString());
    setTexto(QStringLiteral("Ubicacion"), engine::texto(alm, "AlmUbi"));
    if (UsuarioDeCaja()) {
        setTexto(QStringLiteral("AlmPreM"), QString());
        setTexto(QStringLiteral("AlmPreU"), QString());
    } else {
        ponValor("AlmPreM", engine::numero(alm, "AlmPreM"), s.FormatoPrecio);
        ponValor("AlmPreU", engine::numero(alm, "AlmPreU"), s.FormatoPrecio);
    }
}

// Enter on the quantity. For an article line it checks the stock and then proposes price, discount
// and commission, replacing what those boxes held; for other kinds it just works out the amount.
void EditorDocumento::cantidadIntro() {
    const QString tipo = texto(QStringLiteral("HisTLin"));
    if (texto(QStringLiteral("HisCan")).trimmed().isEmpty())
        setTexto(QStringLiteral("HisCan"), QStringLiteral("0"));
    if (tipo == QLatin1String("1")) {
        const QString alm = texto(QStringLiteral("HisAlm"));
        const QString ref = texto(QStringLiteral("HisRef"));
        // The quantity already stored is passed only when warehouse and article are unchanged.
        // Raising a line from 5 to 7 hands over 7 and 5; moving it to another article hands over 7
        // and 0, because nothing of it is booked there.
        const bool mismaLinea = m_editandoLinea && alm == m_almacenGuardado &&
                                ref == m_referenciaGuardada;
        engine::ContextoContable cc = engine::ContextoContable::actual();
        if (!m_d.pendiente && engine::ControlStock(tipo, alm, ref, valor("HisCan"),
                                 mismaLinea ? m_cantidadGuardada : 0, {}, cc) < 0) {
            engine::avisos().pitido();
            engine::avisos().pitido();
            if (forms::existeFormulario(QStringLiteral("FEntrada"))) {
                // The entry window runs under another program name when the strip is fixed, so the
                // present name is kept and put back.
                const QString antes = ses().ProgramaActivo;
                if (m_d.tiraFija) ses().ProgramaActivo = QStringLiteral("PALBEXP");
                forms::abreFormulario(QStringLiteral("FEntrada"), true);
                ses().ProgramaActivo = antes;
            }
            // The stock may have changed in the window just closed, so the figures are read again
            // before the quantity is asked for once more.
            muestraArticulo();
            enfoca(QStringLiteral("HisCan"));
            return;
        }
        const db::Sesion& s = ses();
        if (m_d.proveedor) {
            // Supplier lines get their price from the purchase side and have no commission, so the
            // customer proposals below do not apply.
            propuestaProveedor(alm, ref);
            calculaImporte();
            return;
        }
        ponValor("HisPre",
                 engine::PrecioLinea(tipo, texto(QStringLiteral("CabTar")), alm, ref,
                                     texto(QStringLiteral("CabPer")), cc),
                 s.FormatoPrecio);
        dao::Recordset& cli = ses().rsClientes;
        // The line discount is changed only when the customer is found; otherwise the box keeps
        // its value.
        if (busca(cli, "CliCodKey", {texto(QStringLiteral("CabPer"))}))
            ponValor("HisDto", engine::numero(cli, "CliDto1"), s.FormatoPorcentaje);
        dao::Recordset& age = ses().rsAgentes;
        if (!texto(QStringLiteral("CabAge")).isEmpty() &&
            busca(age, "AgeCodKey", {texto(QStringLiteral("CabAge"))}))
            setTexto(QStringLiteral("HisCom"), QString::number(engine::numero(age, "AgeCom")));
    }
    calculaImporte();
}

// Fills price and discount together from one source. A supplier reference with gross price 10 and
// discount 5 gives exactly those; one with price 0 counts as having none, and its discount is
// ignored too.
void EditorDocumento::propuestaProveedor(const QString& almacen, const QString& articulo) {
    // The supplier's own gross price and discount for the article when it has one; otherwise
    // the last purchase price of the warehouse row and the supplier's line discount.
    const QString proveedor = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    double precio = 0, descuento = 0;
    dao::Recordset& ref = ses().rsRefPro;
    if (busca(ref, "RefArtKey", {articulo, proveedor}) && engine::numero(ref, "RefPreB") != 0) {
        precio = engine::numero(ref, "RefPreB");
        descuento = engine::numero(ref, "RefDto");
    } else {
        dao::Recordset& alm = ses().rsAlmacen;
        if (busca(alm, "AlmCodKey", {almacen, articulo})) precio = engine::numero(alm, "AlmPreU");
        dao::Recordset& pro = ses().rsProve;
        if (busca(pro, "ProCodKey", {proveedor})) descuento = engine::numero(pro, "ProDto1");
    }
    ponValor("HisDto", descuento, ses().FormatoPorcentaje);
    ponValor("HisPre", precio, ses().FormatoPrecio);
}

// Works out the amount and then looks for a line discount. One is proposed only when the box is at
// zero, so a discount typed by the user stays. The amount is worked out again on Enter in the
// discount box.
void EditorDocumento::precioIntro() {
    calculaImporte();
    const float dto = engine::DescuentoLinea(texto(QStringLiteral("HisTLin")), m_d.lado,
                                             texto(QStringLiteral("CabPer")), valor("HisCan"),
                                             valor("HisPre"), texto(QStringLiteral("HisRef")));
    if (dto != 0 && valor("HisDto") == 0) ponValor("HisDto", dto, ses().FormatoPorcentaje);
}

// Enter on the discount: a supplier line is stored at once, a customer line gets its commission
// proposed from agent, tariff, article and figures.
void EditorDocumento::descuentoIntro() {
    calculaImporte();
    if (m_d.proveedor) {
        // Supplier lines have no commission: the discount commits the line.
        ActualizaLineaAlbaran();
        return;
    }
    ponValor("HisCom",
             engine::ComisionLinea(texto(QStringLiteral("HisTLin")), texto(QStringLiteral("CabAge")),
                                   texto(QStringLiteral("CabTar")), texto(QStringLiteral("HisRef")),
                                   valor("HisCan"), valor("HisPre"), valor("HisDto")),
             ses().FormatoPorcentaje);
}

// Empty boxes are set to "0" first, so the figures on screen are the ones that enter the
// calculation.
void EditorDocumento::calculaImporte() {
    for (const char* c : {"HisCan", "HisPre", "HisDto"})
        if (texto(QLatin1String(c)).trimmed().isEmpty()) setTexto(QLatin1String(c), QStringLiteral("0"));
    ponValor("HisImp", engine::ImporteLinea(valor("HisCan"), valor("HisPre"), valor("HisDto")),
             ses().FormatoImporte);
}

// Collects the strip into a line for the engine. Fields without a box keep their default values,
// and the movement and counterparty fields are filled only for the editors that have those boxes.
engine::LineaDocumento EditorDocumento::lineaDeCajas() const {
    engine::LineaDocumento d;
    engine::LineaHisto& l = d.linea;
    l.HisTLin = texto(QStringLiteral("HisTLin"));
    l.HisAlm = texto(QStringLiteral("HisAlm"));
    l.HisRef = texto(QStringLiteral("HisRef"));
    l.HisMat = texto(QStringLiteral("HisMat"));
    l.HisCan = valor("HisCan");
    l.HisPre = valor("HisPre");
    l.HisDto = valor("HisDto");
    l.HisImp = valor("HisImp");
    d.HisDes = texto(QStringLiteral("HisDes"));
    d.HisApl = texto(QStringLiteral("HisApl"));
    d.HisCom = valor("HisCom");
    d.HisFec2 = fechaDeTexto(texto(QStringLiteral("HisFec2")));
    if (m_d.movimientoPorLinea) l.HisTMov = texto(QStringLiteral("HisTMov")).left(2);
    if (m_d.contrapartida) {
        l.HisPer2 = texto(QStringLiteral("HisPer2")).trimmed().toUpper();
        d.HisTex = texto(QStringLiteral("HisTex")).trimmed().toUpper();
    }
    return d;
}

// The last step of a customer line. An empty reference is accepted; one not on file opens its
// master window and the line is not stored yet.
void EditorDocumento::referenciaComercialIntro() {
    const QString referencia = normaliza("HisApl");
    if (!referencia.isEmpty()) {
        dao::Recordset rs = engine::baseEmpresa().openTable(QStringLiteral("NomRef"));
        if (!busca(rs, "NRefCodKey", {referencia})) {
            abreMaestro("FichNom", QString());
            enfoca(QStringLiteral("HisApl"));
            return;
        }
    }
    ActualizaLineaAlbaran();
}

// Repeats the checks of article and warehouse just before storing. Lines of another kind pass at
// once. On failure it opens the card that is missing, places the focus and returns false, and
// nothing is stored.
bool EditorDocumento::articuloDeLineaValido() {
    if (texto(QStringLiteral("HisTLin")).trimmed() != QLatin1String("1")) return true;
    const QString almacen = normaliza("HisAlm");
    const QString ref = normaliza("HisRef");
    dao::Recordset& art = ses().rsArticulo;
    if (!busca(art, "ArtCodKey", {ref})) {
        abreMaestro("FArti", ref);
        enfoca(QStringLiteral("HisRef"));
        return false;
    }
    guardaMarca("Articulo", art);
    dao::Recordset& alm = ses().rsAlmacen;
    if (!busca(alm, "AlmCodKey", {almacen, ref})) {
        abreMaestro("FAlma", almacen, ref);
        enfoca(QStringLiteral("HisAlm"));
        return false;
    }
    guardaMarca("Almacen", alm);
    // The article box may have been passed by (a click into a later box): a new movement is
    // checked again here, so that a line the movement check refuses is never stored.
    const bool movimientoNuevo = !m_editandoLinea || ref != m_referenciaGuardada ||
                                 almacen != m_almacenGuardado;
    if (movimientoNuevo && !m_d.pendiente &&
        !engine::ValidaMovimiento(QStringLiteral("1"), almacen, ref, texto(QStringLiteral("CabFec")))) {
        enfoca(QStringLiteral("HisRef"));
        return false;
    }
    return true;
}

// Stores the open line, and with the first line also the header. The checks come first, then the
// amount, and only a successful save changes the recorded state and the screen.
void EditorDocumento::ActualizaLineaAlbaran() {
    if (!articuloDeLineaValido()) return;
    calculaImporte();
    engine::CabeceraDocumento c = cabecera();
    // A header not yet stored must not carry an id left from before; 0 goes to the engine in its
    // place.
    if (!m_cabeceraGrabada) c.IdCab = 0;
    engine::LineaDocumento d = lineaDeCajas();
    // A copy, because the VAT mark belongs to this document and must not stay in the settings of
    // the editor.
    engine::ClaseEditor clase = m_d.lineas;
    clase.abonoIva = m_d.completo && marcado(QStringLiteral("AbonoIva"));
    const engine::ResultadoLinea r =
        m_d.movimientoPorLinea
            ? engine::GrabaLineaInterna(engine::ContextoDocumento::actual(), c, d,
                                        texto(QStringLiteral("Destino")).trimmed().toUpper(), clase)
            : engine::GrabaLineaDocumento(engine::ContextoDocumento::actual(), c, d,
                                          m_editandoLinea ? m_idLineaActual : 0, clase);
    if (r != engine::ResultadoLinea::Grabada) {
        // After a refusal the focus returns to the box from which the line is stored in this kind
        // of editor, so Enter tries again.
        enfoca(QLatin1String(m_d.movimientoPorLinea ? "HisCan"
                             : m_d.proveedor        ? "HisDto"
                                                    : "HisApl"));
        return;
    }
    // Noted before the flag is set below; afterwards there would be no way to tell that this line
    // created the header, and the number given to it would not reach the box.
    const bool nuevaCabecera = !m_cabeceraGrabada;
    m_guardada = c;
    m_cabeceraGrabada = true;
    if (nuevaCabecera) tomaCabeceraNueva(c);
    setTexto(QStringLiteral("HisTLin"), d.linea.HisTLin);
    ponValor("CabTot", c.CabTot, ses().FormatoImporte);
    ponValor("CabBul", c.CabBul, ses().FormatoCantidad);
    const bool editada = m_editandoLinea;
    muestraArticulo();
    RefrescaLineas();
    // Entering lines goes on without a break: after a new line another empty one opens, while
    // after an edited line the entry stays in the grid.
    if (!editada) {
        m_editandoLinea = false;
        PasaDatosHisto(false);
    }
}

// Deletes the line open in the strip. A new line that was never stored has nothing to delete, and
// rechazaSupresionLinea can also refuse. If the engine does not delete it, the strip stays open as
// it was.
void EditorDocumento::SuprimeLinea() {
    if (!m_tira->isEnabled()) {
        engine::avisos().pitido();
        vb::MsgBox(QStringLiteral("Active una linea para suprimirla."));
        return;
    }
    if (!m_editandoLinea || rechazaSupresionLinea()) return;
    engine::CabeceraDocumento c = cabecera();
    const engine::ResultadoSupresion r = engine::SuprimeLineaDocumento(
        engine::ContextoDocumento::actual(), c, m_idLineaActual, m_d.lineas);
    if (r == engine::ResultadoSupresion::NoSuprimida) return;
    // The header can go together with the line. The whole window then returns to its starting
    // state, and the header bookmark is dropped because its row no longer exists.
    if (r == engine::ResultadoSupresion::CabeceraSuprimida) {
        m_marcas.remove(QStringLiteral("Cabece"));
        m_tira->setEnabled(false);
        if (!m_d.tiraFija) m_tira->hide();
        LimpiaCampos(true);
        m_cabeceraGrabada = false;
        m_enRejilla = false;
        m_rejilla->setEnabled(false);
        habilita(QStringLiteral("Frame1"), true);
        habilita(QStringLiteral("Frame3"), true);
        habilita(QStringLiteral("Frame5"), false);
        enfoca(QStringLiteral("CabSer"));
        return;
    }
    // The engine has updated the header it was given, so the totals on screen are taken from it.
    m_guardada = c;
    ponValor("CabTot", c.CabTot, ses().FormatoImporte);
    ponValor("CabBul", c.CabBul, ses().FormatoCantidad);
    RefrescaLineas();
    // The line has gone: the stock and prices it showed no longer belong to an open line.
    for (const char* caja : {"AlmSAct", "AlmPreV", "AlmPreM", "AlmPreU", "Ubicacion"})
        setTexto(QLatin1String(caja), QString());
}

// Deletes the whole stored document. A header not on file is refused with a message.
void EditorDocumento::SuprimeDocumento() {
    if (!m_cabeceraGrabada) {
        engine::avisos().pitido();
        vb::MsgBox(QStringLiteral("No puede suprimir un documento que no está grabado"));
        return;
    }
    const engine::CabeceraDocumento c = cabecera();
    // The question is asked here for documents in the new state; for other states the call below
    // goes ahead directly. Its false answer leaves the document on screen, with the grid closed.
    if (c.CabEst == m_d.estadoNuevo &&
        vb::MsgBox(QStringLiteral("¿Desea suprimir todo el documento?"), vb::vbYesNo) != vb::vbYes)
        return;
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    if (!engine::SuprimeDocumentoCompleto(engine::ContextoDocumento::actual(), c))
        return;
    // The bookmark of a deleted header must not be restored later.
    m_marcas.remove(QStringLiteral("Cabece"));
    LimpiaCampos(true);
    m_cabeceraGrabada = false;
    habilita(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Frame3"), true);
    habilita(QStringLiteral("Frame5"), false);
    enfoca(QStringLiteral("CabSer"));
}

} // namespace editors
