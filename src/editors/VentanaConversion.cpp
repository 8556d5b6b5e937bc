/*
 * Converts a loaded source document into a target document, whole or line by line, in a window
 * whose wording and tables come from m_tabla. The header runs serieIntro, personaIntro and
 * numeroIntro in that order; textoIntro then opens the options and continuar picks the route. The
 * whole route hands datos() to the engine once; the other repeats abreFila, confirmaLinea and
 * ActualizaLineaPedido, and ends in the footer with validaDatos. State travels in the named boxes
 * and in the session's recordsets, whose current record one method sets and the next reads.
 */
#include "editors/VentanaConversion.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "engine/Calcul.h"
#include "editors/PanelesLinea.h"
#include "engine/Totales.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Permisos.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"
#include "shell/fMenu.h"

namespace editors {

namespace {


db::Sesion& ses() {
    return db::sesion();
}

QString hoy() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy"));
}

// Text that holds no date is expected back as an invalid QDate, which textoIntro tests before it
// lets a conversion start.
QDate fechaDeTexto(const QString& t) {
    return shell::LeeFecha(t);
}

QString fechaTexto(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString();
}


const char* const kMovimientoSuprimido = "Movimiento suprimido por otro usuario";

} // namespace

// ---- records shared by the conversion windows ------------------------------------------------

engine::CabeceraDocumento BuscaDocumento(const QString& tipo, const QString& clase,
                                         const QString& serie, const QString& persona,
                                         const QString& numero) {
    // The search moves the session's own Cabece recordset, so a caller that relies on its current
    // record must look that record up again. When the key is absent a default header comes back,
    // and callers recognise it by IdCab being 0.
    dao::Recordset& cab = engine::tabla(db::sesion().rsCabece, "Cabece");
    if (!engine::buscaIgual(cab, "CabCodNumKey", {tipo, clase, serie, persona, numero})) return {};
    return engine::CabeceraDocumento::desdeCabece(cab);
}

// Writes the footer figures of nota into the target's stored header and recomputes its total from
// the lines. The result is true when the posting went through and the header was found;
// nota.CabTot changes in that case alone, so after a failure the caller keeps the total it had.
bool CierraDocumentoDestino(engine::CabeceraDocumento& nota) {
    bool encontrada = false;
    double total = 0;
    const bool hecho = engine::Contabilizacion::ejecuta([&] {
        // Both results are set anew inside the body, so that if the body is run more than once no
        // flag or sum from an earlier run survives.
        encontrada = false;
        dao::Recordset& cab = engine::tabla(db::sesion().rsCabece, "Cabece");
        if (!engine::buscaIgual(cab, "CabCodNumKey",
                                {nota.CabTip, nota.CabDef, nota.CabSer, nota.CabPer, nota.CabNum}))
            return;
        encontrada = true;
        total = 0;
        // Text lines are left out. The amounts are added as stored and the sum is rounded once at
        // the end, so binary residues of the additions do not reach CabTot.
        for (const engine::LineaDocumento& l : engine::LineasDeDocumento(nota))
            if (!l.linea.esTexto()) total += l.linea.HisImp;
        total = engine::Redondea(total, engine::RedondeoImporte);
        // The values go into the record that the search made current. They have to be set between
        // the opening of the edit and actualiza(), which stores them.
        engine::EdicionBloqueada ed(cab);
        cab.setValue(QStringLiteral("CabDEsp"), nota.CabDEsp);
        cab.setValue(QStringLiteral("CabDto2"), nota.CabDto2);
        cab.setValue(QStringLiteral("CabPor"), nota.CabPor);
        cab.setValue(QStringLiteral("CabGas"), nota.CabGas);
        cab.setValue(QStringLiteral("CabBul"), nota.CabBul);
        cab.setValue(QStringLiteral("CabKil"), nota.CabKil);
        cab.setValue(QStringLiteral("CabEnt"), engine::Redondea(nota.CabEnt, engine::RedondeoImporte));
        cab.setValue(QStringLiteral("CabEnv"), nota.CabEnv);
        cab.setValue(QStringLiteral("CabFis"), nota.CabFis);
        cab.setValue(QStringLiteral("CabISP"), QString());
        cab.setValue(QStringLiteral("CabTot"), total);
        ed.actualiza();
    });
    if (hecho && encontrada) nota.CabTot = total;
    return hecho && encontrada;
}

bool BorraRestoDocumento(const engine::CabeceraDocumento& origen, const QString& programaEditor) {
    // The context is held by value, so the change of programa below concerns this deletion alone.
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    // The postings are taken back as the source's editor made them.
    ctx.programa = programaEditor;
    return engine::SuprimeDocumentoCompleto(ctx, origen);
}

// ---- the window -----------------------------------------------------------------------------

VentanaConversion::VentanaConversion(TablaConversion tabla, QWidget* parent)
    : VentanaDocumento(tabla.nombre, parent), m_tabla(std::move(tabla)) {
    // From here on m_tabla is the one to read: tabla was moved into it, after the base class had
    // taken the name.
    setCaption(m_tabla.caption);
    setVentanaTwips({7905, 14055, 1200, 500}, {12105, 19125, 1200, 500});
    setTituloProceso(m_tabla.tituloProceso);
}

// Kept apart from the constructor, since a virtual call made there would not reach a derived
// class's override. construye goes first: enlaza looks for controls such as CliComen and binds
// Escape to the names gathered in m_cajasEscape.
void VentanaConversion::inicia() {
    construye();
    enlaza();
}

// The codes travel to the master window through the session. They are emptied once it returns, so
// that a master window opened later from elsewhere does not start on this code. A window that is
// not registered is skipped, and the codes are emptied all the same.
void VentanaConversion::abreMaestro(const char* ventana, const QString& codigo,
                                    const QString& codigo2) {
    ses().CodigoPasado = codigo;
    ses().CodigoPasado2 = codigo2;
    if (forms::existeFormulario(QLatin1String(ventana)))
        forms::abreFormulario(QLatin1String(ventana), true);
    ses().CodigoPasado.clear();
    ses().CodigoPasado2.clear();
}

// Type P means suppliers; whatever else m_tabla.tipo holds falls to customers. maestroPersona
// makes the same choice, and the two must agree or a missing code would open the wrong master
// window.
dao::Recordset& VentanaConversion::rsPersona() const {
    return m_tabla.tipo == QLatin1String("P") ? ses().rsProve : ses().rsClientes;
}

QString VentanaConversion::maestroPersona() const {
    return m_tabla.tipo == QLatin1String("P") ? QStringLiteral("FProve") : QStringLiteral("FClien");
}

// Creates the controls under the names by which texto, setTexto, control and the event bindings
// find them, so a name changed here must be changed there too. Three parts start disabled and are
// opened by later steps: the grid by numeroIntro, the line strip by PasaDatosHisto and the footer
// by Escape in the grid.
void VentanaConversion::construye() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 2, 4, 4);
    raiz->setSpacing(3);
    m_barra = forms::toolBar(QStringLiteral("Toolbar1"));
    m_barra->agregaBoton(QStringLiteral("Docum"), QStringLiteral("Consultar Documentos"));
    m_barra->agregaBoton(QStringLiteral("Listar"), QStringLiteral("Listar Documentos"));
    m_barra->agregaSeparador();
    m_barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    m_barra->agregaBoton(QStringLiteral("Ayuda"), QStringLiteral("Ayuda"));
    m_barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    raiz->addWidget(m_barra);

    const auto etiqueta = [](const char* t) { return new QLabel(QString::fromUtf8(t)); };
    // Places a code box and its search button in one cell. The box width follows the number of
    // characters: 2 give 38 pixels, 6 give 82 and 10 give 126.
    const auto codigo = [](QGridLayout* g, int fila, int col, const char* caja, int largo,
                           const char* boton, const char* tip) {
        auto* h = new QHBoxLayout;
        h->setSpacing(1);
        auto* t = forms::textBox(QLatin1String(caja), largo);
        t->setMaximumWidth(16 + 11 * largo);
        h->addWidget(t);
        if (boton) h->addWidget(forms::pictureButton(QLatin1String(boton), QString::fromUtf8(tip)));
        g->addLayout(h, fila, col);
    };

    // Source key.
    const bool prov = m_tabla.tipo == QLatin1String("P");
    auto* f1 = forms::frame(QStringLiteral("Frame1"));
    auto* g1 = new QGridLayout(f1);
    g1->setContentsMargins(6, 4, 6, 4);
    g1->addWidget(etiqueta("Serie"), 0, 0);
    codigo(g1, 0, 1, "CabSer", 2, "BuscaSer", "Series");
    g1->addWidget(new QLabel(m_tabla.etiquetaPersona), 0, 2);
    codigo(g1, 0, 3, "CabPer", 10, prov ? "BuscaPro" : "BuscaCli", prov ? "Proveedores" : "Clientes");
    g1->addWidget(new QLabel(m_tabla.etiquetaDocumento), 0, 4);
    codigo(g1, 0, 5, "CabNum", 6, "BuscaDoc", "Acceso a Documentos");
    g1->addWidget(etiqueta("Fecha"), 0, 6);
    g1->addWidget(forms::dateBox(QStringLiteral("CabFec")), 0, 7);
    for (auto [nombre, fila, col, span] :
         {std::tuple{"Nombre", 1, 1, 3}, {"Dni", 1, 4, 2}, {"observa", 1, 6, 3}}) {
        auto* l = forms::label(QLatin1String(nombre));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(nombre == QLatin1String("Nombre") ? 260 : 90);
        g1->addWidget(l, fila, col, 1, span);
    }
    g1->setColumnStretch(8, 1);
    raiz->addWidget(f1);
    // Supplier windows have no remarks panel, which is why the methods that use CliComen test for
    // it first.
    if (!prov) {
        // The customer's remarks memo, shown while his document is in hand.
        auto* comen = forms::frame(QStringLiteral("CliComen"));
        auto* lc = new QHBoxLayout(comen);
        lc->setContentsMargins(6, 2, 6, 2);
        auto* comen2 = forms::label(QStringLiteral("CliComen2"));
        comen2->setWordWrap(true);
        comen2->setStyleSheet(QStringLiteral("color: #800000"));
        lc->addWidget(comen2);
        comen->hide();
        raiz->addWidget(comen);
    }

    // The target's header.
    auto* f3 = forms::frame(QStringLiteral("Frame3"));
    auto* g3 = new QGridLayout(f3);
    g3->setContentsMargins(6, 4, 6, 4);
    // The window's own header boxes are added here. The names gathered in m_cajasEscape get their
    // Escape binding later, in enlaza.
    construyeCabecera(g3, m_cajasEscape);
    raiz->addWidget(f3);

    // Conversion options, shown when the header is complete.
    auto* op = forms::frame(QStringLiteral("Frame7"));
    auto* lo = new QHBoxLayout(op);
    lo->addWidget(forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Actualizar el Pedido Completo")));
    lo->addWidget(forms::checkBox(QStringLiteral("Check2"), QStringLiteral("&Mantener Resto de Pedido Pendiente")));
    construyeOpciones(lo);
    lo->addWidget(forms::commandButton(QStringLiteral("OK"), QStringLiteral("&Continuar")));
    lo->addWidget(forms::commandButton(QStringLiteral("Salir"), QStringLiteral("&Salir")));
    lo->addStretch(1);
    // Stays hidden until textoIntro has checked the key and the date; continuar and salirOpciones
    // hide it again.
    op->hide();
    raiz->addWidget(op);

    // Order lines.
    const db::Sesion& s = ses();
    // The column order is also the value order of the rows built in cargaLineas, ten of each, so
    // the two lists must change together. IdHis is hidden yet takes position 0, which is why
    // RefrescaLineas selects column 1.
    const QList<forms::ColumnaRejilla> cols{
        ColumnaFija("IdHis", "IdHis", {}, true), ColumnaFija("HisTLin", "Tipo"),
        ColumnaFija("HisAlm", "Almacén"),        ColumnaFija("HisRef", "Referencia"),
        ColumnaFija("HisDes", "Descripción"),
        ColumnaFija("HisCan", "Cantidad", s.FormatoCantidad),
        ColumnaFija("HisPre", "Precio", s.FormatoPrecio),
        ColumnaFija("HisDto", "% Dto.", s.FormatoPorcentaje),
        ColumnaFija("HisImp", "Importe", s.FormatoImporte), ColumnaFija("HisMat", "Matrícula")};
    m_rejilla = new forms::Rejilla(QStringLiteral("dbgHisto"));
    m_rejilla->setColumnas(cols);
    QStringList campos;
    for (const auto& c : cols)
        campos << c.campo;
    // The source is kept as a member: cargaLineas replaces its rows instead of building a new
    // source for each document.
    m_fuente = std::make_shared<forms::FuenteMemoria>(campos);
    m_rejilla->setFuente(m_fuente);
    m_rejilla->setSoloLectura(true);
    m_rejilla->setEnabled(false);
    raiz->addWidget(m_rejilla, 1);

    // The open line.
    auto* tira = forms::frame(QStringLiteral("VenHis"));
    auto* gt = new QGridLayout(tira);
    gt->setContentsMargins(4, 2, 4, 2);
    gt->setHorizontalSpacing(2);
    int col = 0;
    // Each entry is a caption with its box below: name, caption, maximum length, tag and stretch.
    // The description is edited in Libro, while datos() reads the hidden HisDes, which libroIntro
    // fills from it.
    for (auto [caja, caption, largo, tag, estira] :
         {std::tuple{"HisTLin", "Tipo", 1, "", 0}, {"HisAlm", "Almacén", 6, "", 0},
          {"HisRef", "Referencia", 15, "", 2}, {"Libro", "Descripción", 0, "", 5},
          {"HisCan", "Cantidad", 0, "C", 1}, {"HisPre", "Precio", 0, "P", 1},
          {"HisDto", "% Dto.", 0, "%", 1}, {"HisImp", "Importe", 0, "I", 1}}) {
        gt->addWidget(new QLabel(QString::fromUtf8(caption)), 0, col);
        auto* t = forms::textBox(QLatin1String(caja), largo, QLatin1String(tag));
        if (*tag) t->setAlignment(Qt::AlignRight);
        // Short codes get a width limit, 28 pixels for one character and 88 for six; the other
        // boxes take their share of the stretch.
        if (largo > 0 && largo <= 6) t->setMaximumWidth(16 + 12 * largo);
        // What identifies the article stays as the source line has it, and the amount is worked
        // out by calculaImporte, so these four can be read but not typed.
        if (!qstrcmp(caja, "HisTLin") || !qstrcmp(caja, "HisAlm") || !qstrcmp(caja, "HisRef") ||
            !qstrcmp(caja, "HisImp"))
            forms::setSoloMostrar(t);
        gt->addWidget(t, 1, col);
        gt->setColumnStretch(col++, estira);
    }
    gt->addWidget(forms::pictureButton(QStringLiteral("TablaPre"), QStringLiteral("Tabla de Precios")), 1, col);
    tira->setEnabled(false);
    raiz->addWidget(tira);

    auto* fila = new QHBoxLayout;
    // Serial number of the line.
    auto* matLinea = forms::frame(QStringLiteral("FrameMatLinea"));
    auto* lm = new QHBoxLayout(matLinea);
    lm->setContentsMargins(4, 2, 4, 2);
    lm->addWidget(etiqueta("Matrícula"));
    lm->addWidget(forms::textBox(QStringLiteral("HisMat"), 20));
    lm->addWidget(etiqueta("Fecha Garantía"));
    lm->addWidget(forms::dateBox(QStringLiteral("HisFec2")));
    lm->addWidget(forms::pictureButton(QStringLiteral("TablaMat"), QStringLiteral("Tabla de Matrículas")));
    matLinea->hide();
    fila->addWidget(matLinea);
    // Serial numbers unit by unit.
    auto* porUnidad = forms::frame(QStringLiteral("FrameMat"));
    auto* lu = new QGridLayout(porUnidad);
    lu->setContentsMargins(4, 2, 4, 2);
    lu->addWidget(forms::checkBox(QStringLiteral("MeterMat"),
                                  QStringLiteral("&Matricular el resto de las referencias")),
                  0, 0, 1, 2);
    lu->addWidget(forms::label(QStringLiteral("NumMat")), 0, 2, 1, 2);
    lu->addWidget(etiqueta("Matrícula"), 1, 0);
    lu->addWidget(forms::textBox(QStringLiteral("Matricula"), 20), 1, 1);
    lu->addWidget(etiqueta("Fecha Garantía"), 1, 2);
    lu->addWidget(forms::dateBox(QStringLiteral("FechaMat")), 1, 3);
    porUnidad->hide();
    fila->addWidget(porUnidad);
    // Stock of the line's warehouse article.
    auto* stock = forms::frame(QStringLiteral("FrameArticulo"));
    auto* ls = new QHBoxLayout(stock);
    ls->setContentsMargins(4, 2, 4, 2);
    for (auto [caption, caja] : {std::pair{"Stock Actual", "AlmSAct"}, {"Precio de Venta", "AlmPreV"},
                                 {"Precio de Coste", "AlmPreM"}}) {
        ls->addWidget(etiqueta(caption));
        auto* t = forms::textBox(QLatin1String(caja));
        forms::setSoloMostrar(t);
        t->setMaximumWidth(90);
        ls->addWidget(t);
    }
    ls->addStretch(1);
    fila->addWidget(stock, 1);
    raiz->addLayout(fila);

    // Footer and total.
    auto* pie = new QHBoxLayout;
    auto* f5 = forms::frame(QStringLiteral("Frame5"));
    auto* g5 = new QGridLayout(f5);
    g5->setContentsMargins(6, 4, 6, 4);
    col = 0;
    QList<std::tuple<const char*, const char*, const char*>> cajasPie{
        {"CabPor", "Portes", "I"}, {"CabGas", "Gastos", "I"}, {"CabBul", "Bultos", "C"},
        {"CabKil", "Kilos", "C"}};
    // When neither the header nor this row makes a CabEnt box, a hidden one is added below,
    // because Editar, datos and AgregarRegistro use it in any case.
    if (m_tabla.conEntrada) cajasPie.append({"CabEnt", "Entrada", "I"});
    cajasPie.append({"CabDEsp", "% Dto.Especial", "%"});
    for (auto [caja, caption, tag] : cajasPie) {
        g5->addWidget(etiqueta(caption), 0, col);
        auto* t = forms::textBox(QLatin1String(caja), 9, QLatin1String(tag));
        t->setAlignment(Qt::AlignRight);
        t->setMaximumWidth(90);
        g5->addWidget(t, 1, col++);
    }
    g5->addWidget(forms::pictureButton(QStringLiteral("ValidaDocumento"), QStringLiteral("Valida datos"),
                                       forms::iconoPara(QStringLiteral("Grabar"))),
                  1, col);
    f5->setEnabled(false);
    pie->addWidget(f5);
    forms::setSoloMostrar(cajaTotal(pie, m_tabla.etiquetaTotal));
    raiz->addLayout(pie);

    // This panel and the serial grid are children of the window but belong to no layout, so they
    // float over the rest and take their place from setGeometry when shown.
    m_precios = new forms::Rejilla(QStringLiteral("dbgPrecios"), this);
    m_precios->setColumnas({ColumnaFija("EtiAlm", "Almacen"), ColumnaFija("EtiRef", "Referencia"),
                            ColumnaFija("EtiMemo", "Descripción"),
                            ColumnaFija("EtiCanS", "Cantidad", s.FormatoCantidad),
                            ColumnaFija("EtiPre", "Precio", s.FormatoPrecio),
                            ColumnaFija("EtiCanE", "% Dto", s.FormatoPorcentaje),
                            ColumnaFija("EtiFec1", "Fecha")});
    m_precios->setSoloLectura(true);
    m_precios->hide();
    // The tick column is made for type C alone: divideEnMatriculas reads those ticks, while for
    // suppliers the serials are typed unit by unit.
    m_matriculas = CreaRejillaMatriculas(this, m_tabla.tipo == QLatin1String("C"));

    // Boxes the user does not see but the code reads or writes by name. The three names in the
    // loop join them when the header and footer have not made a visible one.
    QStringList ocultas{"CabTip", "CabDef", "CabEst", "CabDto2", "HisTip", "HisDes"};
    for (const char* c : {"CabEnv", "CabFis", "CabEnt"})
        if (!control<QWidget>(QLatin1String(c))) ocultas << QLatin1String(c);
    for (const QString& oculta : ocultas) {
        auto* t = forms::textBox(oculta);
        t->hide();
        raiz->addWidget(t);
    }
}

// A question mark typed in the box opens the code search instead of being entered. CodigoElegido
// is emptied first, so that leaving the search without a choice keeps the text as it was, and an
// earlier choice is not taken for a new one.
void VentanaConversion::consultaCodigo(const char* caja, const char* indice, const char* tabla) {
    onKeyPress(QLatin1String(caja), [=, this](forms::Evento& e) {
        if (!e.esCaracter('?')) return;
        e.descartar();
        ses().CodigoElegido.clear();
        shell::ConsultaCodigo(QLatin1String(indice), texto(QLatin1String(caja)), QString(),
                              QLatin1String(tabla), true);
        if (!ses().CodigoElegido.isEmpty()) setTexto(QLatin1String(caja), ses().CodigoElegido);
        foco(QLatin1String(caja));
    });
}

// Accepts a code that exists in the table. An unknown one opens the master window, with the code
// passed when pasaCodigo asks for it, and the focus returns to the box; the code is not looked up
// again until the next call.
void VentanaConversion::codigoMaestro(const char* caja, const char* tabla, const char* indice,
                                      const char* ventana, bool pasaCodigo) {
    const QString cod = texto(QLatin1String(caja)).trimmed().toUpper();
    setTexto(QLatin1String(caja), cod);
    // An empty code is accepted as it is.
    if (cod.isEmpty()) return;
    // A recordset of its own leaves the session's shared ones on their current records.
    dao::Recordset rs = engine::baseEmpresa().openTable(QLatin1String(tabla));
    if (busca(rs, indice, {cod})) return;
    abreMaestro(ventana, pasaCodigo ? cod : QString());
    enfoca(QLatin1String(caja));
}

void VentanaConversion::consultaDireccion(const char* caja, const char* indice,
                                          const char* tabla) {
    onKeyPress(QLatin1String(caja), [=, this](forms::Evento& e) {
        if (!e.esCaracter('?')) return;
        e.descartar();
        ses().CodigoElegido.clear();
        // The addresses of the document's party only.
        shell::ConsultaCodigo(QLatin1String(indice), m_tabla.tipo, texto(QStringLiteral("CabPer")),
                              QLatin1String(tabla), true);
        if (!ses().CodigoElegido.isEmpty()) setTexto(QLatin1String(caja), ses().CodigoElegido);
        foco(QLatin1String(caja));
    });
}

// Like codigoMaestro, but an address is looked up within its party, so the key has three parts:
// type, party and code. The type reaches the master window through TipoTercero, because
// abreMaestro carries just the two codes.
void VentanaConversion::direccionMaestro(const char* caja, const char* tabla, const char* indice,
                                         const char* ventana) {
    const QString cod = texto(QLatin1String(caja)).trimmed().toUpper();
    setTexto(QLatin1String(caja), cod);
    if (cod.isEmpty()) return;
    const QString persona = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    dao::Recordset rs = engine::baseEmpresa().openTable(QLatin1String(tabla));
    if (busca(rs, indice, {m_tabla.tipo, persona, cod})) return;
    ses().TipoTercero = m_tabla.tipo;
    abreMaestro(ventana, persona, cod);
    enfoca(QLatin1String(caja));
}

// Escape has a different meaning in each zone: from a header box it asks to leave the window, from
// the options it returns to an empty header, from the grid it goes to the footer, from the strip
// it drops the open line, and in a floating panel it closes the panel.
void VentanaConversion::enlaza() {
    const auto consulta = [this](const char* caja, const char* indice, const char* tabla) {
        consultaCodigo(caja, indice, tabla);
    };
    consulta("CabSer", "SerCodKey", "Series");
    const bool prov = m_tabla.tipo == QLatin1String("P");
    consulta("CabPer", prov ? "ProCodKey" : "CliCodKey", prov ? "Prove" : "Clientes");
    const QByteArray concepto = m_tabla.cajaConcepto.toLatin1();
    consulta(concepto.constData(), "NConCodKey", "NomCon");
    alIntro("CabSer", [this] { serieIntro(); });
    alIntro("CabPer", [this] { personaIntro(); });
    alIntro("CabNum", [this] { numeroIntro(); });
    alIntro("Albaran", [this] { albaranIntro(); });
    alIntro(concepto.constData(), [this] { conceptoIntro(); });
    onKeyPress("CabNum", [this](forms::Evento& e) {
        if (!e.esCaracter('?')) return;
        e.descartar();
        shell::ConsultaDocumentos(QStringLiteral("CabCodNumKey"), m_tabla.tipo,
                                  m_tabla.clase, texto(QStringLiteral("CabSer")),
                                  texto(QStringLiteral("CabPer")), QStringLiteral("Cabece"));
        if (!ses().CodigoElegido.isEmpty()) setTexto(QStringLiteral("CabNum"), ses().CodigoElegido);
        foco(QStringLiteral("CabNum"));
    });
    onKeyPress("CabTex", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.detener();
        textoIntro();
    });
    QStringList fechas{m_tabla.cajaFecha};
    // In windows whose date box is CabPre itself the name is listed once, or the check would be
    // bound twice to the same box.
    if (m_tabla.cajaFecha != QLatin1String("CabPre")) fechas << QStringLiteral("CabPre");
    for (const QString& fecha : fechas) {
        onLostFocus(fecha, [this, fecha] {
            auto* w = control<QWidget>(fecha);
            // The check is passed over for a disabled box or a hidden window, where a bad date
            // would otherwise send the focus to a box that cannot take it.
            if (w && w->isEnabled() && isVisible() && !shell::ValidaFecha(texto(fecha), w).isValid())
                foco(fecha);
        });
    }
    onClick("BuscaSer", [this] {
        abreMaestro("FSeries", QString());
        foco(QStringLiteral("CabSer"));
    });
    onClick(prov ? "BuscaPro" : "BuscaCli", [this] {
        abreMaestro(maestroPersona().toLatin1().constData(), QString());
        foco(QStringLiteral("CabPer"));
    });
    onClick("BuscaCon", [this] {
        abreMaestro("FichNom", QString());
        foco(m_tabla.cajaConcepto);
    });
    onClick("BuscaDoc", [this] {
        // The party is part of the document key, so the list is not opened until one is given.
        if (texto(QStringLiteral("CabPer")).trimmed().isEmpty()) {
            vb::MsgBox(m_tabla.tipo == QLatin1String("P")
                           ? QStringLiteral("Debe introducir la SERIE y el PROVEEDOR")
                           : QStringLiteral("Debe introducir la SERIE y el CLIENTE"));
            foco(QStringLiteral("CabSer"));
            return;
        }
        ses().CodigoElegido.clear();
        shell::ConsultaDocumentos(QStringLiteral("CabCodNumKey"), m_tabla.tipo,
                                  m_tabla.clase, texto(QStringLiteral("CabSer")),
                                  texto(QStringLiteral("CabPer")), QStringLiteral("Cabece"));
        if (ses().CodigoElegido.isEmpty()) return;
        setTexto(QStringLiteral("CabNum"), ses().CodigoElegido);
        // A number picked through the button is loaded at once, as if Enter had been pressed on
        // it.
        numeroIntro();
    });
    // Options.
    const auto reglaCompleto = [this] {
        // Converting everything and keeping the rest pending exclude each other. Ticking Check1
        // clears and disables Check2, and the focus goes to the control that can be used next.
        const bool completo = marcado(QStringLiteral("Check1"));
        if (completo) setMarcado(QStringLiteral("Check2"), false);
        habilita(QStringLiteral("Check2"), !completo);
        foco(QLatin1String(completo ? "OK" : "Check2"));
    };
    onClick("Check1", reglaCompleto);
    onClick("OK", [this] { continuar(); });
    onClick("Salir", [this] { salirOpciones(); });
    // The captured c points to a string literal, which lives as long as the program, so the
    // handlers can still compare it when a key arrives.
    for (const char* c : {"Check1", "Check2", "OK", "Salir"})
        onKeyDown(QLatin1String(c), [this, c, reglaCompleto](forms::Evento& e) {
            // Enter on the whole-conversion choice acts on its state as it stands.
            if (e.esEnter() && !qstrcmp(c, "Check1")) {
                e.descartar();
                reglaCompleto();
                return;
            }
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            salirOpciones();
        });
    // Footer.
    onGotFocus("CabPor", [this] { piePorte(); });
    onClick("ValidaDocumento", [this] { validaDatos(); });
    onClick("Toolbar1", [this](forms::Evento& e) { botonBarra(e.valor.toString()); });
    // Grid.
    onKeyDown("dbgHisto", [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            m_enRejilla = false;
            m_rejilla->setEnabled(false);
            // The footer has to be enabled before CabPor takes the focus, because piePorte does
            // nothing while Frame5 is disabled. piePorte then loads the target's figures, or
            // starts the window again when nothing was converted.
            habilita(QStringLiteral("Frame5"), true);
            foco(QStringLiteral("CabPor"));
        } else if (e.esEnter()) {
            e.descartar();
            abreFila(m_rejilla->filaActual());
        }
    });
    onDblClick("dbgHisto", [this](forms::Evento& e) { abreFila(e.fila); });
    // The open line.
    alIntro("Libro", [this] { libroIntro(); });
    onGotFocus("HisCan", [this] { cantidadFoco(); });
    // calculaImporte goes first because it also turns blank boxes into 0, and the stock check
    // reads the quantity after that.
    alIntro("HisCan", [this] {
        calculaImporte();
        cantidadIntro();
    });
    alIntro("HisPre", [this] { calculaImporte(); });
    // The discount is the last box of the line, so Enter here also commits the line.
    alIntro("HisDto", [this] {
        calculaImporte();
        confirmaLinea();
    });
    onClick("TablaPre", [this] {
        if (texto(QStringLiteral("HisTLin")) != QLatin1String("1")) return;
        if (m_precios->isVisible()) m_precios->hide();
        else CargaHistoricoPrecios();
    });
    onClick("dbgPrecios", [this](forms::Evento& e) { tomaPrecio(e.fila); });
    onClick("TablaMat", [this] {
        if (m_matriculas->isVisible()) m_matriculas->hide();
        else MuestraMatriculas(m_matriculas, this, texto(QStringLiteral("HisAlm")),
                                        texto(QStringLiteral("HisRef")));
    });
    onClick("dbgMat", [this](forms::Evento& e) { tomaMatricula(e.fila); });
    onKeyDown("dbgMat", [this](forms::Evento& e) {
        // The index is -1 in a grid made without ticks; there the space bar just closes the panel,
        // as a letter would.
        const int validar = m_matriculas->indiceColumna(QStringLiteral("EtiPre"));
        if (e.tecla == Qt::Key_Space && validar >= 0) {
            // The space marks or clears the serial for the split of the line.
            e.descartar();
            const int fila = m_matriculas->filaActual();
            if (fila >= 0 && fila < m_matriculas->numeroFilas())
                m_matriculas->escribeCelda(
                    fila, validar, !(m_matriculas->valor(fila, QStringLiteral("EtiPre")).toDouble() != 0));
            return;
        }
        // Up and Down are left to the grid for moving between rows. Enter takes the row, and what
        // remains closes the panel and gives the focus back to the serial box.
        if (e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) return;
        const bool intro = e.esEnter();
        e.descartar();
        if (intro) {
            tomaMatricula(m_matriculas->filaActual());
            return;
        }
        m_matriculas->hide();
        foco(QStringLiteral("HisMat"));
    });
    onKeyDown("dbgPrecios", [this](forms::Evento& e) {
        const bool intro = e.esEnter();
        e.descartar();
        if (intro) {
            tomaPrecio(m_precios->filaActual());
            return;
        }
        m_precios->hide();
        foco(QStringLiteral("HisPre"));
    });
    alIntro("HisMat", [this] {
        setTexto(QStringLiteral("HisMat"), texto(QStringLiteral("HisMat")).trimmed().toUpper());
        enfoca(QStringLiteral("HisFec2"));
    });
    alIntro("HisFec2", [this] {
        if (!shell::ValidaFecha(texto(QStringLiteral("HisFec2")), control<QWidget>(QStringLiteral("HisFec2")))
                 .isValid()) {
            enfoca(QStringLiteral("HisFec2"));
            return;
        }
        // The offer is withdrawn and the frame hidden before the focus reaches HisCan, because
        // cantidadFoco acts on either of them and would send the user round again.
        m_ofrecerMatricula = false;
        muestra(QStringLiteral("FrameMatLinea"), false);
        enfoca(QStringLiteral("HisCan"));
    });
    onKeyPress("MeterMat", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.detener();
        unidadMeterMat();
    });
    onClick("MeterMat", [this] {
        // Cleared while units wait: those units stay on the order line.
        if (marcado(QStringLiteral("MeterMat"))) return;
        muestra(QStringLiteral("FrameMat"), false);
        RefrescaLineas();
    });
    onGotFocus("Matricula", [this] {
        // With the tick cleared no more units are being given serials, so the box sends the focus
        // back.
        if (!marcado(QStringLiteral("MeterMat"))) foco(QStringLiteral("MeterMat"));
    });
    alIntro("Matricula", [this] {
        setTexto(QStringLiteral("Matricula"), texto(QStringLiteral("Matricula")).trimmed().toUpper());
        enfoca(QStringLiteral("FechaMat"));
    });
    alIntro("FechaMat", [this] { unidadFechaMat(); });
    // Escape drops what is left of the open line. Units already committed stay converted, and
    // RefrescaLineas reads the order again to show the rest.
    for (const char* caja : {"Libro", "HisCan", "HisPre", "HisDto", "HisMat", "HisFec2",
                             "Matricula", "FechaMat"})
        onKeyDown(QLatin1String(caja), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            m_ofrecerMatricula = false;
            muestra(QStringLiteral("FrameMat"), false);
            RefrescaLineas();
        });
    QStringList escape{"CabSer", "CabPer", "CabNum", "CabFec", "Albaran"};
    escape << m_cajasEscape;
    for (const QString& caja : escape)
        onKeyDown(caja, [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            SalirPrograma();
        });
    enlazaCabecera();
    if (control<QWidget>(QStringLiteral("CliComen"))) {
        // In the first layout the remarks give way as soon as the customer is typed again.
        onKeyPress("CabPer", [this](forms::Evento& e) {
            if (!e.esEnter() && forms::modoPantalla() == 1)
                muestra(QStringLiteral("CliComen"), false);
        });
    }
}

void VentanaConversion::formLoad() {
    ses().TipoTercero = m_tabla.tipo;
    // The options start at whole conversion with Check2 disabled, the same state that ticking
    // Check1 produces.
    setMarcado(QStringLiteral("Check1"), true);
    setMarcado(QStringLiteral("Check2"), false);
    habilita(QStringLiteral("Check2"), false);
    LimpiaCampos(true);
    for (const QString& f : {QStringLiteral("CabFec"), QStringLiteral("CabPre"), m_tabla.cajaFecha,
                             QStringLiteral("HisFec2")})
        setTexto(f, hoy());
    // The source's date is shown and not typed: Editar fills it from the stored document.
    habilita(QStringLiteral("CabFec"), false);
    m_barra->setHabilitado(QStringLiteral("Docum"), forms::existeFormulario(m_tabla.ventanaConsulta));
    enfoca(QStringLiteral("CabSer"));
}

void VentanaConversion::formDeactivate() {
    // formUnload gives the menu its entries back; a deactivation that arrives while the window
    // closes must not take them away again.
    if (m_cerrando) return;
    habilitaMenu(false);
    ses().FormDesactivado = true;
}

void VentanaConversion::formActivate() {
    db::Sesion& s = ses();
    s.TipoTercero = m_tabla.tipo;
    // formDeactivate raises this session flag. Testing it leaves the menu untouched when no
    // deactivation went before.
    if (s.FormDesactivado) {
        s.FormDesactivado = false;
        habilitaMenu(true);
    }
    s.ProgramaActivo = m_tabla.programa;
}

void VentanaConversion::formUnload(bool&) {
    m_cerrando = true;
    db::Sesion& s = ses();
    s.FormDesactivado = false;
    liberaRecordsetsDocumento();
    habilitaMenu(true);
}

void VentanaConversion::formKeyDown(forms::Evento& e) {
    // The session is shared between windows, so the program and the party type are set again
    // before the key is handled.
    ses().ProgramaActivo = m_tabla.programa;
    ses().TipoTercero = m_tabla.tipo;
    consultaArticuloLinea(e);
}

void VentanaConversion::habilitaMenu(bool habilitado) {
    habilitaEntradasMenu(m_tabla.entradasMenu, habilitado);
}

// ---- header ---------------------------------------------------------------------------------

void VentanaConversion::serieIntro() {
    // A series entered again sends the work back to the header, so the grid is closed until a
    // document has been found.
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    const QString serie = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    setTexto(QStringLiteral("CabSer"), serie);
    dao::Recordset& rs = ses().rsSeries;
    if (!busca(rs, "SerCodKey", {serie})) {
        abreMaestro("FSeries", serie);
        enfoca(QStringLiteral("CabSer"));
        return;
    }
    proponeNumero();
    // The dates return to today with each accepted series; Editar later replaces CabFec and CabPre
    // with those of the loaded document.
    for (const QString& f : {QStringLiteral("CabFec"), QStringLiteral("CabPre"), m_tabla.cajaFecha,
                             QStringLiteral("HisFec2")})
        setTexto(f, hoy());
}

// Proposes the target's number. The series counter goes into a full hand-over record first,
// because NumeroDocumentoDestino takes that record and not the bare counter. Which counter is read
// depends on whether the target is an order.
void VentanaConversion::proponeNumero() {
    dao::Recordset& rs = ses().rsSeries;
    const QString serie = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    // The series is looked up again, so the method does not depend on where rsSeries stands. An
    // empty or unknown series leaves the proposed number as it was.
    if (serie.isEmpty() || !busca(rs, "SerCodKey", {serie})) return;
    engine::DatosConversion d = datos();
    const QString contador = comoPedido() ? m_tabla.contadorPedido : m_tabla.contador;
    d.Albaran = engine::texto(rs, contador.toLatin1().constData());
    setTexto(QStringLiteral("Albaran"), engine::NumeroDocumentoDestino(d));
}

void VentanaConversion::personaIntro() {
    ses().TipoTercero = m_tabla.tipo;
    const QString codigo = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    setTexto(QStringLiteral("CabPer"), codigo);
    if (codigo.isEmpty()) {
        engine::avisos().pitido();
        enfoca(QStringLiteral("CabPer"));
        return;
    }
    const bool prov = m_tabla.tipo == QLatin1String("P");
    dao::Recordset& per = rsPersona();
    if (!busca(per, prov ? "ProCodKey" : "CliCodKey", {codigo})) {
        // The temporary byte array lives until this statement ends, and by then abreMaestro has
        // returned.
        abreMaestro(maestroPersona().toLatin1().constData(), codigo);
        enfoca(QStringLiteral("CabPer"));
        return;
    }
    setTexto(QStringLiteral("Nombre"), engine::texto(per, prov ? "ProNom" : "CliNom"));
    setTexto(QStringLiteral("Dni"), engine::texto(per, prov ? "ProDni" : "CliDni"));
    setTexto(QStringLiteral("observa"), engine::texto(per, prov ? "ProObs" : "CliObs"));
    shell::MensajeEstado(-1, engine::texto(per, prov ? "ProObs" : "CliObs"));
    // Suppliers pass an empty text, and muestraComentarios returns at once for them because their
    // window has no panel.
    muestraComentarios(prov ? QString() : engine::texto(per, "CliMemo"));
}

// An empty memo hides the panel, so the remarks of one customer do not stay on screen for the
// next.
void VentanaConversion::muestraComentarios(const QString& memo) {
    if (!control<QWidget>(QStringLiteral("CliComen"))) return;
    setTexto(QStringLiteral("CliComen2"), memo);
    if (!memo.isEmpty()) engine::avisos().pitido();
    muestra(QStringLiteral("CliComen"), !memo.isEmpty());
}

void VentanaConversion::numeroIntro() {
    QString numero = texto(QStringLiteral("CabNum")).trimmed();
    if (numero.isEmpty()) {
        engine::avisos().pitido();
        enfoca(QStringLiteral("CabNum"));
        return;
    }
    // The number is checked in a variable and then written back, because documents are keyed by
    // the padded form: 12 is kept as four blanks and 12.
    if (!shell::ValidaNumeroDocumento(numero)) {
        enfoca(QStringLiteral("CabNum"));
        return;
    }
    setTexto(QStringLiteral("CabNum"), numero);
    dao::Recordset& cab = ses().rsCabece;
    // The search leaves rsCabece on the document and Editar reads that current record, so nothing
    // may move it in between.
    if (busca(cab, "CabCodNumKey",
              {m_tabla.tipo, m_tabla.clase, texto(QStringLiteral("CabSer")),
               texto(QStringLiteral("CabPer")), numero})) {
        m_documentoGrabado = true;
        m_rejilla->setEnabled(true);
        Editar();
        m_barra->setHabilitado(QStringLiteral("Salir"), true);
    } else {
        // An unknown number clears the document's data but keeps the typed key. With this flag
        // false neither textoIntro nor continuar goes on to a conversion.
        m_documentoGrabado = false;
        LimpiaCampos(false);
        enfoca(QStringLiteral("CabPer"));
    }
}

void VentanaConversion::albaranIntro() {
    // A typed number is kept as documents keep theirs: right-aligned in six characters.
    QString numero = texto(QStringLiteral("Albaran")).trimmed();
    if (numero.isEmpty() || !shell::ValidaNumeroDocumento(numero)) {
        if (numero.isEmpty()) engine::avisos().pitido();
        enfoca(QStringLiteral("Albaran"));
        return;
    }
    setTexto(QStringLiteral("Albaran"), numero);
}

void VentanaConversion::conceptoIntro() {
    const QString cod = texto(m_tabla.cajaConcepto).trimmed().toUpper();
    setTexto(m_tabla.cajaConcepto, cod);
    if (cod.isEmpty()) return;
    dao::Recordset rs = engine::baseEmpresa().openTable(QStringLiteral("NomCon"));
    if (busca(rs, "NConCodKey", {cod})) return;
    abreMaestro("FichNom", QString());
    enfoca(m_tabla.cajaConcepto);
}

void VentanaConversion::Editar() {
    dao::Recordset& rs = ses().rsCabece;
    const engine::CabeceraDocumento c = engine::CabeceraDocumento::desdeCabece(rs);
    // The id and the key are remembered as loaded. continuar refuses to work without the id, and
    // textoIntro compares the key with the boxes to notice one that was retyped.
    m_idCabPedido = c.IdCab;
    m_serieCargada = c.CabSer;
    m_personaCargada = c.CabPer;
    m_numeroCargado = c.CabNum;
    setTexto(QStringLiteral("CabPer"), c.CabPer);
    setTexto(QStringLiteral("CabNum"), c.CabNum);
    setTexto(QStringLiteral("CabEst"), c.CabEst);
    setTexto(QStringLiteral("CabFec"), fechaTexto(c.CabFec));
    setTexto(QStringLiteral("CabPre"), fechaTexto(c.CabPre));
    setTexto(QStringLiteral("CabSer"), c.CabSer);
    cargaCabecera(c);
    const db::Sesion& s = ses();
    ponValor("CabDEsp", c.CabDEsp, s.FormatoPorcentaje);
    ponValor("CabDto2", c.CabDto2, s.FormatoPorcentaje);
    ponValor("CabPor", c.CabPor, s.FormatoImporte);
    ponValor("CabGas", c.CabGas, s.FormatoImporte);
    ponValor("CabTot", c.CabTot, s.FormatoImporte);
    ponValor("CabBul", c.CabBul, s.FormatoCantidad);
    ponValor("CabKil", c.CabKil, s.FormatoCantidad);
    ponValor("CabEnt", c.CabEnt, s.FormatoImporte);
    // This comes last because the lines are looked up by the key in the boxes filled above.
    cargaLineas();
}

void VentanaConversion::cargaCabecera(const engine::CabeceraDocumento& c) {
    for (auto [v, caja] : {std::pair{&c.CabSPed, "CabSPed"}, {&c.CabTex, "CabTex"},
                           {&c.CabCon, "CabCon"}, {&c.CabEnv, "CabEnv"}, {&c.CabFis, "CabFis"}})
        setTexto(QLatin1String(caja), *v);
}

void VentanaConversion::limpiaCabecera() {
    for (const char* c : {"CabSPed", "CabTex", "CabCon", "CabEnv", "CabFis"})
        setTexto(QLatin1String(c), QString());
}

// Adds nothing by default. datos() calls it after the common fields are filled, so a window that
// supplies its own version has the last word.
void VentanaConversion::datosCabecera(engine::DatosConversion&) const {}

// With bTodos false the key and the party's data stay, as numeroIntro needs when a number is not
// found. The Albaran box is not cleared here, so the target's number can still be read after a
// conversion.
void VentanaConversion::LimpiaCampos(bool bTodos) {
    if (bTodos) {
        for (const char* c : {"CabSer", "CabPer", "CabNum", "Nombre", "Dni", "observa"})
            setTexto(QLatin1String(c), QString());
        if (control<QWidget>(QStringLiteral("CliComen"))) {
            setTexto(QStringLiteral("CliComen2"), QString());
            muestra(QStringLiteral("CliComen"), false);
        }
    }
    // Taken after the clearing above, so that the remembered key matches what is on screen.
    m_serieCargada = texto(QStringLiteral("CabSer"));
    m_personaCargada = texto(QStringLiteral("CabPer"));
    m_numeroCargado = texto(QStringLiteral("CabNum"));
    m_idCabPedido = 0;
    setTexto(QStringLiteral("CabTip"), m_tabla.tipo);
    setTexto(QStringLiteral("HisTip"), m_tabla.tipo);
    // Every source kind is pending ("P") until converted, quotes and proformas too.
    setTexto(QStringLiteral("CabEst"), QStringLiteral("P"));
    setTexto(QStringLiteral("CabDef"), m_tabla.clase);
    limpiaCabecera();
    for (const char* c : {"CabDEsp", "CabDto2", "CabPor", "CabGas", "CabBul", "CabKil", "CabTot",
                          "CabEnt"})
        setTexto(QLatin1String(c), QStringLiteral("0"));
    // With an empty key this leaves the grid without rows.
    cargaLineas();
}

void VentanaConversion::textoIntro() {
    if (texto(QStringLiteral("CabPer")).isEmpty()) {
        foco(QStringLiteral("CabPer"));
        return;
    }
    if (texto(QStringLiteral("CabNum")).isEmpty()) {
        foco(QStringLiteral("CabNum"));
        return;
    }
    // A key box can be changed after loading without Enter being pressed. If 12 was loaded and the
    // box now reads 15, the lines on screen would belong to one document and the key given to the
    // engine to another, so everything is cleared.
    if (texto(QStringLiteral("CabSer")) != m_serieCargada ||
        texto(QStringLiteral("CabPer")) != m_personaCargada ||
        texto(QStringLiteral("CabNum")) != m_numeroCargado || !m_documentoGrabado) {
        vb::MsgBox(QStringLiteral("Se han cambiado los datos originales de la pantalla. Pulse una "
                                  "tecla. "),
                   vb::vbCritical);
        LimpiaCampos(true);
        m_documentoGrabado = false;
        m_rejilla->setEnabled(false);
        foco(QStringLiteral("CabSer"));
        return;
    }
    // The target's date has to be valid here, because datos() passes this box to the engine as
    // fecha.
    if (!fechaDeTexto(texto(m_tabla.cajaFecha)).isValid()) {
        shell::ValidaFecha(texto(m_tabla.cajaFecha), control<QWidget>(m_tabla.cajaFecha));
        foco(m_tabla.cajaFecha);
        return;
    }
    // The toolbar exit is closed while the options are open; estadoCabecera opens it again.
    m_barra->setHabilitado(QStringLiteral("Salir"), false);
    m_rejilla->setEnabled(true);
    m_rejilla->setFilaActual(0);
    engine::avisos().pitido();
    muestra(QStringLiteral("Frame7"), true);
    foco(QStringLiteral("Check1"));
}

// The common way back to the start: after a whole conversion, on giving up the options and after
// the footer. It clears the loaded id and key, so nothing can be converted until numeroIntro finds
// a document. Frame7 is not hidden here; callers that come from the options do that first.
void VentanaConversion::estadoCabecera() {
    LimpiaCampos(true);
    m_documentoGrabado = false;
    m_enRejilla = false;
    m_rejilla->setEnabled(false);
    m_barra->setHabilitado(QStringLiteral("Salir"), true);
    habilita(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Frame3"), true);
    habilita(QStringLiteral("Frame5"), false);
    foco(QStringLiteral("CabSer"));
}

void VentanaConversion::continuar() {
    muestra(QStringLiteral("Frame7"), false);
    // Nothing is converted while no source is loaded.
    if (!m_documentoGrabado || m_idCabPedido == 0) {
        engine::avisos().pitido();
        estadoCabecera();
        return;
    }
    if (marcado(QStringLiteral("Check1"))) {
        // datos() has to be taken before estadoCabecera clears the boxes. The number that comes
        // back in the record is put in Albaran, where it outlasts the clearing.
        engine::DatosConversion d = datos();
        const bool recibido = engine::ActualizaDocumentoCompleto(d);
        setTexto(QStringLiteral("Albaran"), d.Albaran);
        estadoCabecera();
        // The whole order received: the run says it has ended (a refusal has said why).
        if (recibido) vb::MsgBox(QStringLiteral("Proceso finalizado"), vb::vbInformation);
        return;
    }
    // From here the lines are converted one at a time, and datos() reads the header boxes again
    // for each of them. Locking the header keeps the lines going to the same target.
    habilita(QStringLiteral("Frame1"), false);
    habilita(QStringLiteral("Frame3"), false);
    m_enRejilla = true;
    m_barra->setHabilitado(QStringLiteral("Salir"), false);
    m_rejilla->setEnabled(true);
    m_rejilla->setFilaActual(0);
    m_rejilla->setFocus();
}

void VentanaConversion::salirOpciones() {
    muestra(QStringLiteral("Frame7"), false);
    estadoCabecera();
}

void VentanaConversion::piePorte() {
    // Focus that arrives while the footer is disabled must not look for the target, since finding
    // none would reset the window.
    if (!control<QWidget>(QStringLiteral("Frame5"))->isEnabled()) return;
    const engine::CabeceraDocumento nota =
        BuscaDocumento(m_tabla.tipo, datos().claseDestino(), texto(QStringLiteral("CabSer")),
                       texto(QStringLiteral("CabPer")), texto(QStringLiteral("Albaran")));
    if (nota.IdCab == 0) {
        // Nothing has been received: the window starts again.
        estadoCabecera();
        return;
    }
    // The boxes may still hold the source's figures from Editar. The target's stored ones replace
    // them, because AgregarRegistro writes the boxes back into the target.
    const db::Sesion& s = ses();
    ponValor("CabDEsp", nota.CabDEsp, s.FormatoPorcentaje);
    ponValor("CabDto2", nota.CabDto2, s.FormatoPorcentaje);
    ponValor("CabPor", nota.CabPor, s.FormatoImporte);
    ponValor("CabGas", nota.CabGas, s.FormatoImporte);
    ponValor("CabBul", nota.CabBul, s.FormatoCantidad);
    ponValor("CabKil", nota.CabKil, s.FormatoCantidad);
    ponValor("CabEnt", nota.CabEnt, s.FormatoImporte);
    m_barra->setHabilitado(QStringLiteral("Salir"), false);
}

// Closes a line-by-line conversion. The footer goes into the target first, then the rest of the
// source is deleted unless Check2 keeps it pending. The boxes are cleared last, because both
// searches take their keys from them.
void VentanaConversion::AgregarRegistro(bool) {
    engine::CabeceraDocumento nota =
        BuscaDocumento(m_tabla.tipo, datos().claseDestino(), texto(QStringLiteral("CabSer")),
                       texto(QStringLiteral("CabPer")), texto(QStringLiteral("Albaran")));
    if (nota.IdCab != 0) {
        nota.CabDEsp = valor("CabDEsp");
        nota.CabDto2 = valor("CabDto2");
        nota.CabPor = valor("CabPor");
        nota.CabGas = valor("CabGas");
        nota.CabBul = valor("CabBul");
        nota.CabKil = valor("CabKil");
        nota.CabEnt = valor("CabEnt");
        nota.CabEnv = texto(QStringLiteral("CabEnv"));
        nota.CabFis = texto(QStringLiteral("CabFis"));
        CierraDocumentoDestino(nota);
    }
    if (!marcado(QStringLiteral("Check2"))) {
        const engine::CabeceraDocumento origen =
            BuscaDocumento(m_tabla.tipo, m_tabla.clase, texto(QStringLiteral("CabSer")),
                           texto(QStringLiteral("CabPer")), texto(QStringLiteral("CabNum")));
        // The source may already be gone when its last line was converted; then there is no rest
        // to delete.
        if (origen.IdCab != 0) BorraRestoDocumento(origen, m_tabla.programaEditor);
    }
    LimpiaCampos(true);
}

void VentanaConversion::validaDatos() {
    // With the party, number or date missing nothing is stored and the footer stays open.
    if (texto(QStringLiteral("CabPer")).isEmpty() || texto(QStringLiteral("CabNum")).isEmpty() ||
        texto(QStringLiteral("CabFec")).isEmpty())
        return;
    AgregarRegistro(m_documentoGrabado);
    estadoCabecera();
}

void VentanaConversion::botonBarra(const QString& clave) {
    // Frame1 is locked while lines are being converted, so its state tells whether the toolbar may
    // open the document query and the listing, which both work from the key in the header.
    const bool cabeceraActiva = control<QWidget>(QStringLiteral("Frame1"))->isEnabled();
    db::Sesion& s = ses();
    if (clave == QLatin1String("Docum")) {
        if (!cabeceraActiva || !forms::existeFormulario(m_tabla.ventanaConsulta)) return;
        s.TipoDocumento = m_tabla.tipo;
        s.ClaseDocumento = m_tabla.clase;
        s.PersonaDocumento = texto(QStringLiteral("CabPer"));
        s.SerieDocumento = texto(QStringLiteral("CabSer"));
        // Emptied so that a query closed without a choice can be told from one that picked a
        // document.
        s.CodigoElegido.clear();
        forms::abreFormulario(m_tabla.ventanaConsulta, true);
        if (s.CodigoElegido.isEmpty()) return;
        setTexto(QStringLiteral("CabSer"), s.SerieDocumento);
        // The choice is replayed through the steps that typing would run. The order matters:
        // numeroIntro searches with the series and the party already in the boxes.
        serieIntro();
        setTexto(QStringLiteral("CabPer"), s.PersonaDocumento);
        personaIntro();
        setTexto(QStringLiteral("CabNum"), s.CodigoElegido);
        numeroIntro();
    } else if (clave == QLatin1String("Listar")) {
        if (!cabeceraActiva) return;
        s.TipoDocumento = m_tabla.tipo;
        s.ClaseDocumento = m_tabla.clase;
        s.SerieDocumento = texto(QStringLiteral("CabSer"));
        s.PersonaDocumento = texto(QStringLiteral("CabPer"));
        // The listing runs under its own program name, and this window's name is put back as soon
        // as the listing returns.
        s.ProgramaActivo = m_tabla.programaListar;
        if (forms::existeFormulario(m_tabla.ventanaListar))
            forms::abreFormulario(m_tabla.ventanaListar, true);
        s.ProgramaActivo = m_tabla.programa;
    } else if (clave == QLatin1String("Calcula")) {
        shell::Calculadora();
    } else if (clave == QLatin1String("Salir")) {
        SalirPrograma();
    }
}

// ---- the engine's hand-over -----------------------------------------------------------------

engine::DatosConversion VentanaConversion::datos() const {
    // Gathers the screen into the record the engine works on. The line's quantity, price, discount
    // and amount are not part of it; ActualizaLineaPedido passes them separately. Series and party
    // are trimmed and put in capitals, while the number goes as it stands because its leading
    // blanks belong to the key.
    engine::DatosConversion d;
    d.programa = m_tabla.programa;
    d.comoPedido = comoPedido();
    d.CabTip = m_tabla.tipo;
    d.CabSer = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    d.CabPer = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    d.CabNum = texto(QStringLiteral("CabNum"));
    d.CabFec = fechaDeTexto(texto(QStringLiteral("CabFec")));
    d.Albaran = texto(QStringLiteral("Albaran"));
    // Two dates travel in the record: CabFec belongs to the source, and fecha comes from the box
    // that m_tabla names for the target.
    d.fecha = fechaDeTexto(texto(m_tabla.cajaFecha));
    d.CabSPed = texto(QStringLiteral("CabSPed"));
    d.CabTex = texto(QStringLiteral("CabTex"));
    d.CabCon = texto(m_tabla.cajaConcepto);
    d.CabEnt = valor("CabEnt");
    d.CabEnv = texto(QStringLiteral("CabEnv"));
    d.CabFis = texto(QStringLiteral("CabFis"));
    d.CabDEsp = valor("CabDEsp");
    d.CabDto2 = valor("CabDto2");
    d.CabPor = valor("CabPor");
    d.CabGas = valor("CabGas");
    d.CabKil = valor("CabKil");
    d.CabTot = valor("CabTot");
    d.CabBul = valor("CabBul");
    d.HisTLin = texto(QStringLiteral("HisTLin"));
    d.HisAlm = texto(QStringLiteral("HisAlm"));
    d.HisRef = texto(QStringLiteral("HisRef"));
    d.HisDes = texto(QStringLiteral("HisDes"));
    d.HisMat = texto(QStringLiteral("HisMat"));
    d.HisFec2 = fechaDeTexto(texto(QStringLiteral("HisFec2")));
    dao::Recordset& emp = ses().rsEmpresas;
    // Read only while the company recordset stands on a record; a DAO field cannot be read before
    // the first record or after the last.
    if (emp.isOpen() && !emp.eof() && !emp.bof()) d.EmpIvaLM = engine::texto(emp, "EmpIvaLM");
    datosCabecera(d);
    return d;
}

// Shows what the engine left in the record after a commit. The next datos() reads these boxes
// again, so they must be up to date before another unit is converted.
void VentanaConversion::tomaDatos(const engine::DatosConversion& d) {
    setTexto(QStringLiteral("Albaran"), d.Albaran);
    ponValor("CabTot", d.CabTot, ses().FormatoImporte);
    ponValor("CabBul", d.CabBul, ses().FormatoCantidad);
}

// ---- line receipt ---------------------------------------------------------------------------

void VentanaConversion::cargaLineas() {
    // m_lineas and the grid rows are filled in the same order, so a grid row is also an index into
    // m_lineas. abreFila, confirmaLinea and ActualizaLineaPedido rely on it.
    m_lineas.clear();
    engine::CabeceraDocumento c;
    c.CabTip = m_tabla.tipo;
    c.CabDef = m_tabla.clase;
    c.CabSer = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    c.CabPer = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    c.CabNum = texto(QStringLiteral("CabNum"));
    // With an incomplete key or no open company both lists stay empty, which is how
    // LimpiaCampos(true) empties the grid.
    if (!c.CabSer.isEmpty() && !c.CabPer.isEmpty() && !c.CabNum.trimmed().isEmpty() &&
        engine::baseEmpresa().isOpen())
        for (const engine::LineaDocumento& l : engine::LineasDeDocumento(c))
            if (l.linea.HisLin == m_tabla.linea) m_lineas << l;
    QList<QVariantList> filas;
    for (const engine::LineaDocumento& d : m_lineas) {
        const engine::LineaHisto& l = d.linea;
        filas.append({l.IdHis, l.HisTLin, l.HisAlm, l.HisRef, d.HisDes, l.HisCan, l.HisPre,
                      l.HisDto, l.HisImp, l.HisMat});
    }
    m_fuente->setFilas(filas);
    m_rejilla->setFuente(m_fuente);
}

bool VentanaConversion::MovHisActual(qint64 lRegHis) {
    // On success rsHisto stands on the line, and PasaDatosHisto reads it from there. On failure
    // the user has been told and the caller has to refresh the list.
    dao::Recordset& rs = ses().rsHisto;
    if (!busca(rs, "IdHisKey", {lRegHis})) {
        vb::MsgBox(QString::fromUtf8(kMovimientoSuprimido), vb::vbExclamation);
        return false;
    }
    return true;
}

void VentanaConversion::abreFila(int fila) {
    if (fila < 0 || fila >= m_lineas.size()) return;
    m_filaActual = fila;
    m_idLineaActual = m_lineas[fila].linea.IdHis;
    // The line may have been deleted since the list was read, so it is looked up again before it
    // is opened.
    if (!MovHisActual(m_idLineaActual)) {
        RefrescaLineas();
        return;
    }
    PasaDatosHisto(true);
}

void VentanaConversion::PasaDatosHisto(bool) {
    // The line is taken from the record MovHisActual has just found, so the boxes show it as
    // stored now. m_lineas keeps the earlier reading, which ActualizaLineaPedido hands to the
    // engine for comparison.
    const engine::LineaDocumento d = engine::LineaDocumento::desdeHisto(ses().rsHisto);
    const engine::LineaHisto& l = d.linea;
    // A line without a guarantee date proposes today.
    setTexto(QStringLiteral("HisFec2"), d.HisFec2.isValid() ? fechaTexto(d.HisFec2) : hoy());
    setTexto(QStringLiteral("HisTLin"), l.HisTLin);
    setTexto(QStringLiteral("HisAlm"), l.HisAlm);
    setTexto(QStringLiteral("HisRef"), l.HisRef);
    setTexto(QStringLiteral("HisDes"), d.HisDes);
    setTexto(QStringLiteral("Libro"), d.HisDes);
    setTexto(QStringLiteral("HisMat"), l.HisMat);
    const db::Sesion& s = ses();
    ponValor("HisCan", l.HisCan, s.FormatoCantidad);
    ponValor("HisPre", l.HisPre, s.FormatoPrecio);
    ponValor("HisDto", l.HisDto, s.FormatoPorcentaje);
    ponValor("HisImp", l.HisImp, s.FormatoImporte);
    // Grid, header and footer are closed while the strip is open, so that the line on screen
    // remains the one m_filaActual and m_idLineaActual refer to. RefrescaLineas closes the strip
    // and opens the grid again.
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    habilita(QStringLiteral("Frame1"), false);
    habilita(QStringLiteral("Frame3"), false);
    habilita(QStringLiteral("Frame5"), false);
    habilita(QStringLiteral("VenHis"), true);
    muestraStock();
    InicializaLinea();
    enfoca(QStringLiteral("Libro"));
}

void VentanaConversion::InicializaLinea() {
    // A type 3 line is text: there is no quantity, price or discount to enter, and libroIntro
    // converts it straight after the description.
    const bool texto3 = texto(QStringLiteral("HisTLin")) == QLatin1String("3");
    for (const char* c : {"HisCan", "HisPre", "HisDto"})
        habilita(QLatin1String(c), !texto3);
}

void VentanaConversion::muestraStock() {
    const bool articulo = texto(QStringLiteral("HisTLin")) == QLatin1String("1");
    dao::Recordset& alm = ses().rsAlmacen;
    // The type is tested first, so lines of other types start no search. A successful search
    // leaves rsAlmacen on the record that the figures below are read from.
    if (!articulo || !busca(alm, "AlmCodKey", {texto(QStringLiteral("HisAlm")), texto(QStringLiteral("HisRef"))})) {
        for (const char* c : {"AlmSAct", "AlmPreV", "AlmPreM"})
            setTexto(QLatin1String(c), QString());
        // An article with no record in that warehouse keeps the frame with blank figures; a line
        // of another type hides it.
        muestra(QStringLiteral("FrameArticulo"), articulo);
        return;
    }
    muestra(QStringLiteral("FrameArticulo"), true);
    const db::Sesion& s = ses();
    ponValor("AlmSAct", engine::numero(alm, "AlmSAct"), s.FormatoCantidad);
    ponValor("AlmPreV", engine::numero(alm, "AlmPreV"), s.FormatoPrecio);
    // Workstations of the till never see costs.
    if (s.UsuarioActual.left(4).toUpper() == QLatin1String("CAJA"))
        setTexto(QStringLiteral("AlmPreM"), QString());
    else
        ponValor("AlmPreM", engine::numero(alm, "AlmPreM"), s.FormatoPrecio);
}

void VentanaConversion::CargaHistoricoPrecios() {
    const QString articulo = texto(QStringLiteral("HisRef")).trimmed().toUpper();
    const QString persona = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    // The supplier's earlier receipts, or the customer's earlier notes and invoices.
    const int filasPrecio =
        m_tabla.tipo == QLatin1String("P")
            ? engine::PreparaPreciosProveedor(articulo, persona)
            : engine::PreparaPreciosCliente(m_tabla.tipo, persona, articulo);
    // Without earlier prices there is nothing to choose from, so the panel stays closed and the
    // price is typed.
    if (filasPrecio == 0) {
        m_precios->hide();
        foco(QStringLiteral("HisPre"));
        return;
    }
    // The price history uses the same EtiArt table as the serials, told apart by EtiPro. Under
    // PRECIO the field EtiPre holds the price and EtiCanE the discount, which is how tomaPrecio
    // reads them.
    const QStringList campos{"IdEti", "EtiAlm", "EtiRef", "EtiMemo", "EtiCanS", "EtiPre", "EtiCanE",
                             "EtiFec1"};
    QList<QVariantList> filas;
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT %1 FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? ORDER BY IdEti")
            .arg(campos.join(QLatin1String(", "))),
        {ses().UsuarioActual, QStringLiteral("PRECIO")}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        QVariantList f;
        for (int i = 0; i < campos.size(); ++i)
            f << q[i].value();
        filas << f;
    }
    m_precios->setFuente(std::make_shared<forms::FuenteMemoria>(campos, filas));
    const QRect tira = control<QWidget>(QStringLiteral("VenHis"))->geometry();
    // The height is 28 pixels plus 22 for each row, up to 240: three rows give 94, while ten would
    // need 248 and are held at 240.
    const int alto = qMin(240, 28 + 22 * int(filas.size()));
    // The panel's lower edge rests on the top of the line strip, so the line can still be read.
    // When there is too little room above, the panel starts at 0 instead.
    m_precios->setGeometry(tira.left() + 40, qMax(0, tira.top() - alto), qMin(760, width() - 60), alto);
    m_precios->raise();
    m_precios->show();
    // The rows are ordered by IdEti, so the one selected is the row with the highest id.
    m_precios->setFilaActual(int(filas.size()) - 1);
    m_precios->setFocus();
}

void VentanaConversion::tomaPrecio(int fila) {
    if (fila < 0 || fila >= m_precios->numeroFilas()) return;
    const QVariant id = m_precios->valor(fila, QStringLiteral("IdEti"));
    m_precios->hide();
    // A row without an id has no record behind it, so the line keeps its own price and discount.
    if (id.isNull() || id.toString().isEmpty()) {
        vb::MsgBox(QStringLiteral("No existe esta linea. Probablemente ha sido suprimida por otro "
                                  "usuario"));
        return;
    }
    ponValor("HisPre", m_precios->valor(fila, QStringLiteral("EtiPre")).toDouble(), ses().FormatoPrecio);
    ponValor("HisDto", m_precios->valor(fila, QStringLiteral("EtiCanE")).toDouble(),
             ses().FormatoPorcentaje);
    // Price and discount have both been replaced, so the amount shown must be worked out again.
    calculaImporte();
    foco(QStringLiteral("HisPre"));
}

void VentanaConversion::tomaMatricula(int fila) {
    if (fila < 0 || fila >= m_matriculas->numeroFilas()) return;
    const QVariant id = m_matriculas->valor(fila, QStringLiteral("IdEti"));
    m_matriculas->hide();
    if (id.isNull() || id.toString().isEmpty()) {
        vb::MsgBox(QStringLiteral("No existe esta linea. Probablemente ha sido suprimida por otro "
                                  "usuario"));
        return;
    }
    setTexto(QStringLiteral("HisMat"), m_matriculas->valor(fila, QStringLiteral("EtiMemo")).toString());
    // EtiFec2 is the guarantee date; a serial without one leaves the date already in the box.
    const QDate garantia = m_matriculas->valor(fila, QStringLiteral("EtiFec2")).toDate();
    if (garantia.isValid()) setTexto(QStringLiteral("HisFec2"), fechaTexto(garantia));
    foco(QStringLiteral("HisMat"));
}

void VentanaConversion::libroIntro() {
    // datos() reads HisDes and not Libro, so an edited description reaches the engine only through
    // this copy.
    setTexto(QStringLiteral("HisDes"), texto(QStringLiteral("Libro")));
    // Set before the focus moves on, because cantidadFoco reads it to decide whether to offer the
    // serial frame.
    m_ofrecerMatricula = true;
    if (texto(QStringLiteral("HisTLin")) == QLatin1String("3")) {
        ActualizaLineaPedido(true, true);
        // Set after the commit, whose RefrescaLineas has already moved the focus to the grid.
        m_focoFijado = true;
        return;
    }
    enfoca(QStringLiteral("HisCan"));
}

void VentanaConversion::cantidadFoco() {
    // isHidden() asks whether the frame itself was hidden, whereas isVisible() would also depend
    // on its parents. If the frame is still open, the user has come back to the quantity past the
    // serial, so it is closed and the quantity can be typed.
    if (!control<QWidget>(QStringLiteral("FrameMatLinea"))->isHidden()) {
        muestra(QStringLiteral("FrameMatLinea"), false);
        return;
    }
    if (!m_ofrecerMatricula) return;
    // Cleared before the focus moves to HisMat, so that coming back to the quantity does not offer
    // the serial a second time.
    m_ofrecerMatricula = false;
    if (!lineaConMatricula()) return;
    muestra(QStringLiteral("FrameMatLinea"), true);
    enfoca(QStringLiteral("HisMat"));
}

void VentanaConversion::calculaImporte() {
    // A blank box counts as 0 and is shown as 0, so the amount agrees with the figures that can be
    // read beside it.
    for (const char* c : {"HisCan", "HisPre", "HisDto"})
        if (texto(QLatin1String(c)).trimmed().isEmpty()) setTexto(QLatin1String(c), QStringLiteral("0"));
    ponValor("HisImp", engine::ImporteLinea(valor("HisCan"), valor("HisPre"), valor("HisDto")),
             ses().FormatoImporte);
}

void VentanaConversion::cantidadIntro() {
    // A delivery note of customer goods cannot take more than the warehouse holds.
    if (m_tabla.tipo != QLatin1String("C") || comoPedido() ||
        texto(QStringLiteral("HisTLin")) != QLatin1String("1"))
        return;
    // This early check sends the user back to the quantity. confirmaLinea repeats it before the
    // commit, because the quantity can be changed later and left without Enter.
    engine::ContextoContable cc = engine::ContextoContable::actual();
    cc.programa = m_tabla.programa;
    if (engine::ControlStock(QStringLiteral("1"), texto(QStringLiteral("HisAlm")),
                             texto(QStringLiteral("HisRef")), valor("HisCan"), 0, {}, cc) < 0) {
        vb::MsgBox(QStringLiteral("No Hay suficiente stock en almacén. Pulse una tecla. "),
                   vb::vbExclamation);
        enfoca(QStringLiteral("HisCan"));
    }
}

void VentanaConversion::confirmaLinea() {
    const double cantidad = valor("HisCan");
    // Nothing is converted for a quantity of 0: the line stays as it was.
    if (cantidad == 0 && texto(QStringLiteral("HisTLin")) != QLatin1String("3")) {
        RefrescaLineas();
        return;
    }
    if (m_tabla.tipo == QLatin1String("C") && !comoPedido() &&
        texto(QStringLiteral("HisTLin")) == QLatin1String("1")) {
        engine::ContextoContable cc = engine::ContextoContable::actual();
        cc.programa = m_tabla.programa;
        if (engine::ControlStock(QStringLiteral("1"), texto(QStringLiteral("HisAlm")),
                                 texto(QStringLiteral("HisRef")), cantidad, 0, {}, cc) < 0) {
            vb::MsgBox(QStringLiteral("No Hay suficiente stock en almacén. Pulse una tecla. "),
                       vb::vbExclamation);
            enfoca(QStringLiteral("HisCan"));
            return;
        }
    }
    // What the line had pending when the list was read. Taking 5 of 5 marks the line as used up,
    // taking 3 of 5 does not, and RefrescaLineas picks the next row by that mark.
    const double pendiente = m_filaActual < m_lineas.size() ? m_lineas[m_filaActual].linea.HisCan : 0;
    m_lineaAgotada = cantidad >= pendiente;
    dao::Recordset& art = ses().rsArticulo;
    // The order of the tests matters: ArtMat is read from the article record that busca has just
    // made current, and lines of other types skip both steps.
    const bool conMatricula = texto(QStringLiteral("HisTLin")) == QLatin1String("1") &&
                              busca(art, "ArtCodKey", {texto(QStringLiteral("HisRef"))}) &&
                              engine::numero(art, "ArtMat") == 1;
    // For customers the serials come from the ticks in the list. A quantity of 1 goes to the
    // ordinary commit below, with the serial in HisMat.
    if (conMatricula && cantidad > 1 && m_tabla.tipo == QLatin1String("C")) {
        divideEnMatriculas(cantidad);
        return;
    }
    if (conMatricula && cantidad > 1) {
        // One line per unit, each with its serial number; the first takes the line's own.
        m_unidadesTotales = int(std::trunc(cantidad));
        // The units still to be committed. The fraction was dropped above, since a serial belongs
        // to a whole unit: 3.5 counts as 3.
        m_unidadesPorMatricular = m_unidadesTotales;
        // The label starts at 2 because the first unit goes out with the serial in HisMat. A
        // quantity of 3 therefore opens with Matrícula 2 de 3.
        m_unidadActual = 2;
        setMarcado(QStringLiteral("MeterMat"), true);
        setTexto(QStringLiteral("FechaMat"), hoy());
        setTexto(QStringLiteral("Matricula"), QString());
        setTexto(QStringLiteral("NumMat"), QStringLiteral(" Matrícula %1 de %2")
                                               .arg(m_unidadActual)
                                               .arg(m_unidadesTotales));
        muestra(QStringLiteral("FrameMat"), true);
        enfoca(QStringLiteral("MeterMat"));
        return;
    }
    ActualizaLineaPedido(true, true);
    m_focoFijado = true;
}

void VentanaConversion::divideEnMatriculas(double cantidad) {
    // The serials the user marked in the list of the line's article, in serial order: each
    // becomes a line of one unit.
    struct Marcada {
        QString matricula;
        QDate garantia;
    };
    QList<Marcada> marcadas;
    {
        // The enclosing braces end this recordset before the lines are converted. EtiPre is the
        // tick here, so a value other than 0 means marked, and rows with an empty serial are
        // passed over.
        dao::Recordset q = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT EtiMat, EtiFec2 FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? AND "
                           "EtiAlm = ? AND EtiRef = ? AND EtiPre <> 0 AND EtiMat <> '' "
                           "ORDER BY EtiMat, IdEti"),
            {ses().UsuarioActual, QStringLiteral("MATRIC"), texto(QStringLiteral("HisAlm")),
             texto(QStringLiteral("HisRef"))},
            dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            marcadas.append({q["EtiMat"].toString().trimmed(), q["EtiFec2"].value().toDate()});
    }
    // No serial marked: nothing is converted and the line stays open.
    if (marcadas.isEmpty()) {
        engine::avisos().pitido();
        enfoca(QStringLiteral("HisCan"));
        return;
    }
    const double precio = valor("HisPre"), descuento = valor("HisDto");
    int unidades = int(std::trunc(cantidad));
    // Units and marks limit each other: 3 units with 2 marks convert 2 and leave 1 pending, while
    // 2 units with 5 marks stop after the first two serials.
    for (const Marcada& m : marcadas) {
        if (unidades <= 0) break;
        setTexto(QStringLiteral("HisMat"), m.matricula);
        if (m.garantia.isValid()) setTexto(QStringLiteral("HisFec2"), fechaTexto(m.garantia));
        ponValor("HisCan", 1, ses().FormatoCantidad);
        ponValor("HisImp", engine::ImporteLinea(1, precio, descuento), ses().FormatoImporte);
        // The first argument takes the serial from HisMat, filled just above. The second leaves
        // the refresh of the list to the end of the loop.
        ActualizaLineaPedido(true, false);
        --unidades;
        // Used up (or gone meanwhile): the later units find nothing to convert.
        if (!busca(ses().rsHisto, "IdHisKey", {m_idLineaActual})) break;
    }
    // confirmaLinea judged this from the typed quantity, but fewer serials may have been marked,
    // so the stored line decides now. It has to be settled before RefrescaLineas, which uses the
    // flag and then clears it.
    m_lineaAgotada = !busca(ses().rsHisto, "IdHisKey", {m_idLineaActual});
    muestra(QStringLiteral("FrameMat"), false);
    RefrescaLineas();
    m_focoFijado = true;
}

void VentanaConversion::unidadMeterMat() {
    // Enter does nothing here when the tick is off or no unit is waiting.
    if (!marcado(QStringLiteral("MeterMat")) || m_unidadesPorMatricular <= 0) return;
    // The first unit, with the line's serial number.
    ponValor("HisCan", 1, ses().FormatoCantidad);
    calculaImporte();
    // The comparison is made before the count goes down, so the refresh is asked for with the last
    // unit alone.
    ActualizaLineaPedido(true, m_unidadesPorMatricular == 1);
    // A refusal inside the call sets the count to 0 and this line takes it to -1, so the check for
    // units left has to be > 0 and not a test against 0.
    --m_unidadesPorMatricular;
    // The serial and date just used are proposed for the next unit, for the user to change.
    setTexto(QStringLiteral("Matricula"), texto(QStringLiteral("HisMat")));
    setTexto(QStringLiteral("FechaMat"), texto(QStringLiteral("HisFec2")));
    if (m_unidadesPorMatricular > 0) foco(QStringLiteral("MeterMat"));
}

void VentanaConversion::unidadFechaMat() {
    if (!shell::ValidaFecha(texto(QStringLiteral("FechaMat")), control<QWidget>(QStringLiteral("FechaMat")))
             .isValid()) {
        enfoca(QStringLiteral("FechaMat"));
        return;
    }
    ponValor("HisCan", 1, ses().FormatoCantidad);
    calculaImporte();
    // With a quantity of 3 the first unit has left the count at 2, so this is not the last: the
    // count drops to 1 and the label moves to 3 de 3. The next call finds 1, asks for the refresh
    // and ends at 0.
    const bool ultima = m_unidadesPorMatricular <= 1;
    ActualizaLineaPedido(false, ultima);
    --m_unidadesPorMatricular;
    if (m_unidadesPorMatricular > 0) {
        ++m_unidadActual;
        setTexto(QStringLiteral("NumMat"), QStringLiteral(" Matrícula %1 de %2")
                                               .arg(m_unidadActual)
                                               .arg(m_unidadesTotales));
        enfoca(QStringLiteral("MeterMat"));
    } else {
        m_focoFijado = true;
    }
}

// Commits one line or one unit. With normal true the serial and guarantee date come from the
// line's own boxes, with false from Matricula and FechaMat. With primeraLin true the line is
// finished afterwards: the unit frame closes and the list is read again.
void VentanaConversion::ActualizaLineaPedido(bool normal, bool primeraLin) {
    engine::DatosConversion d = datos();
    if (!normal) {
        // datos() has already read the line's old serial, so the typed one must replace it in the
        // record. The boxes follow, so that they show the unit being committed.
        d.HisMat = texto(QStringLiteral("Matricula")).trimmed().toUpper();
        d.HisFec2 = fechaDeTexto(texto(QStringLiteral("FechaMat")));
        setTexto(QStringLiteral("HisMat"), d.HisMat);
        setTexto(QStringLiteral("HisFec2"), texto(QStringLiteral("FechaMat")));
    }
    double cantidad = valor("HisCan"), precio = valor("HisPre"), descuento = valor("HisDto"),
           comision = 0, importe = valor("HisImp");
    // The line as this window read it: the engine refuses it when another workstation has
    // received or changed it since.
    if (m_filaActual >= 0 && m_filaActual < m_lineas.size())
        d.lineaLeida = m_lineas[m_filaActual].linea;
    if (engine::ActualizaLineaParcial(d, m_idLineaActual, cantidad, precio, descuento, comision,
                                      importe)) {
        tomaDatos(d);
        // The rest left on the order line is what the next unit's commit expects.
        if (m_filaActual >= 0 && m_filaActual < m_lineas.size())
            m_lineas[m_filaActual].linea = d.lineaLeida;
    } else if (d.lineaCambiada) {
        // Told by the engine; the window shows the order as it is now (its figures as stored,
        // none when another workstation received all of it).
        const engine::CabeceraDocumento pedido =
            BuscaDocumento(m_tabla.tipo, m_tabla.clase, texto(QStringLiteral("CabSer")),
                           texto(QStringLiteral("CabPer")), texto(QStringLiteral("CabNum")));
        ponValor("CabTot", pedido.IdCab != 0 ? pedido.CabTot : 0.0, ses().FormatoImporte);
        ponValor("CabBul", pedido.IdCab != 0 ? pedido.CabBul : 0.0, ses().FormatoCantidad);
        // No further unit can be committed against the reading this window holds, so the count is
        // dropped and the refresh is forced even if the caller had put it off.
        m_unidadesPorMatricular = 0;
        primeraLin = true;
    } else if (!busca(ses().rsHisto, "IdHisKey", {m_idLineaActual})) {
        // The order line went meanwhile: nothing is received for it.
        vb::MsgBox(QString::fromUtf8(kMovimientoSuprimido), vb::vbExclamation);
        m_unidadesPorMatricular = 0;
        primeraLin = true;
    }
    if (primeraLin) {
        muestra(QStringLiteral("FrameMat"), false);
        RefrescaLineas();
    }
}

void VentanaConversion::RefrescaLineas() {
    dao::Recordset& rs = ses().rsHisto;
    // The line recordset is let go before the list is read again, so the position left by the
    // finished line is not carried on.
    if (rs.isOpen()) shell::LiberaRecordset(rs);
    muestra(QStringLiteral("FrameMatLinea"), false);
    habilita(QStringLiteral("VenHis"), false);
    // An offer left over from this line must not come up on the next one.
    m_ofrecerMatricula = false;
    cargaLineas();
    m_rejilla->setEnabled(true);
    m_enRejilla = true;
    const int filas = m_rejilla->numeroFilas();
    // A line that was used up has left the list and the next one has moved into its row, so the
    // row number stays; otherwise it goes up by one. With 5 lines and row 2 used up, 4 remain, 3 <
    // 5 holds and row 2 is selected. With row 4 used up, 5 < 5 fails and the other branch selects
    // row 3.
    if (m_filaActual + 1 < filas + (m_lineaAgotada ? 1 : 0))
        m_rejilla->setFilaActual(m_lineaAgotada ? m_filaActual : m_filaActual + 1);
    else if (filas > 0)
        m_rejilla->setFilaActual(qMin(m_filaActual, filas - 1));
    // The mark belongs to the line just finished; a later refresh, such as the one after Escape,
    // must not find it set.
    m_lineaAgotada = false;
    // Column 0 is the hidden IdHis, so the cursor goes to the first column that can be seen.
    m_rejilla->setColumnaActual(1);
    m_rejilla->setFocus();
}

} // namespace editors
