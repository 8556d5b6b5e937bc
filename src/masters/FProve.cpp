/*
 * Runs the supplier window: seven tabs of boxes, lists and grids over one Prove record.
 * MaestroBase works from the tables in definicion, while ListasTercero provides the searches, the
 * movement extract, the agenda and the accounting link. The constructor builds the tabs first and
 * then hangs the key, click and focus rules on the boxes by name. Fields that are not a plain copy
 * of one box, such as the option buttons, the IBAN and the monthly purchases, are shown by
 * editarPropio, and those the user can change are written back by despuesDelEnlace. Windows opened
 * from here receive the supplier through shared session fields set just before.
 */
#include "masters/FProve.h"

#include "db/EnlaceContable.h"
#include "masters/Disposicion.h"
#include "masters/FClien.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/VentasAnuales.h"
#include "shell/Consultas.h"
#include "shell/Identificadores.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

namespace {

// These numbers must follow the order of the addTab calls in the constructor; the Enter steps, the
// list definition and the tab-change rule all go by them.
constexpr int kTabGenerales = 0, kTabPedidos = 1, kTabBanco = 2, kTabAcumulados = 3, kTabComentarios = 4,
              kTabBusquedas = 5, kTabExtractos = 6;
// Has to match an entry of the country lists as written. It holds a non-ASCII letter, so it is
// read with fromUtf8.
const char* const kEspana = "ES ESPAÑA";
// Option buttons and the value each one stands for.
const char* const kIva[3] = {"G", "E", "R"};
// The position is the link to the button: kIva[i] belongs to Option(i + 1) and kFac[i] to Option(i
// + 4), so "R" is Option3 for the tax regime and Option6 for the invoicing.
const char* const kFac[4] = {"F", "A", "R", "S"};
constexpr int kPrimerVen = 38;  // ProVen1 .. ProVen12 are fields 38 to 49

// Tells the shared ListasTercero how a supplier differs from other third parties: its table and
// field prefix, movement kinds, report, tab numbers and button names. The names given here must be
// those of the controls built below, such as VerExtracto.
DefinicionTercero definicionTercero() {
    DefinicionTercero d;
    d.tabla = QStringLiteral("Prove");
    d.prefijo = QStringLiteral("Pro");
    d.tipo = QStringLiteral("P");
    d.internos = QStringLiteral("'EV', 'SA'");
    d.normales = {QStringLiteral("EV"), QStringLiteral("EP")};
    // The movement code is the first two characters of each entry; the entry for all the movements
    // has blanks there.
    d.tiposMovimiento = {"     TODOS LOS MOVIMIENTOS          ", "PP | Linea de Pedido a Proveedor    ",
                         "EP | Entrada por Pedido a Proveedor ", "EV | Entradas varias de almacén     ",
                         "SA | Salida por devolución a Provee."};
    d.informe = QStringLiteral("ExtPro.rpt");
    d.palabra = QStringLiteral("Proveedor");
    d.extractoPideCodigo = true;
    d.mensajeSinCodigo = QString::fromUtf8(kMsgSinProveedor);
    d.pestanaBusquedas = kTabBusquedas;
    d.pestanaExtractos = kTabExtractos;
    d.agenda1 = {2235, 240, 2880, 10785};
    d.agenda2 = {4395, 240, 3110, 18585};
    d.botonExtracto = QStringLiteral("VerExtracto");
    d.ventanaDocumentos = QStringLiteral("FQryDoc4");
    d.tipoGrafico = QStringLiteral("rsPro");
    d.graficoSinCodigo = true;
    return d;
}

QString textoImporte(double v) { return vb::Format(v, db::sesion().FormatoImporte); }

}  // namespace

// Describes the record to MaestroBase as data. The box names are the field names, so a field
// renamed in the table has to be renamed here, in the tab that holds its box and in the rules that
// mention it.
DefinicionMaestro FProve::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FProve");
    d.caption = QStringLiteral("Gestión de Proveedores");
    d.modo1 = {7500, 14370, 1300, 500};
    d.modo2 = {10365, 20595, 1800, 1000};
    d.tabla = QStringLiteral("Prove");
    d.recordset = &db::Sesion::rsProve;
    d.indiceCodigo = QStringLiteral("ProCodKey");
    d.claves = {QStringLiteral("ProCod")};
    d.campoNombre = QStringLiteral("ProNom");
    d.indiceNombre = QStringLiteral("ProNomKey");
    d.opcion = QStringLiteral("PPROVE");
    // A range of field positions, first and last included: 38 to 49, the twelve monthly purchases
    // that rellenaActual adds up.
    d.acumulados = {{kPrimerVen, kPrimerVen + 11}};
    d.mensajeAcumulados = QString::fromUtf8(kMsgAcumuladosProveedor);
    d.tipoSaldo = QStringLiteral("P");
    // Kept by the postings and by this window's own rules.
    d.soloLectura = {"ProCop", "ProIBAN", "ProEnt", "ProOfi", "ProDC", "ProCue", "ProIva", "ProFac", "OldEMail"};
    for (int m = 1; m <= 12; ++m) d.soloLectura << QStringLiteral("ProVen%1").arg(m);
    d.camposEscape = {"ProPob", "ProPos", "ProPobBan", "ProPosBan", "ProCat", "ProZon", "ProPag", "ProTra",
                      "ProCta", "ProDia1", "ProDia2", "ProMes", "ProDto1", "ProDto2", "ProFax", "ProEMail"};
    // Enter walks every box of a tab before the next one: the zone ends the general tab and the
    // accounting account the orders tab (FProve::instalaReglas, after their own look-ups).
    d.pasos = {
        {"ProClaBan", "SSTab1", kTabComentarios, "ProMemo"},
        {"ProMemo", "SSTab1", kTabGenerales, "ProCod", true},
    };
    d.consultas = {
        {"ProCat", "NomCat", "NCatCodKey", "FichNom", false, "FichNom", "BuscaCat"},
        {"ProZon", "Zonas", "ZonCodKey", "FZonas", true, "FZonas", "BuscaZon"},
        {"ProPag", "Pagos", "PagCodKey", "FPagos", true, "FPagos", "BuscaPag"},
        {"ProTra", "Traspo", "TrasCodKey", "FTraspo", true, "FTraspo", "BuscaTra"},
    };
    // Each row gives the postal code box, the town box and then their buttons in the same order:
    // BuscaPos2 stands beside ProPos and BuscaPos beside ProPob.
    d.postales = {{"ProPos", "ProPob", "BuscaPos2", "BuscaPos"}, {"ProPosBan", "ProPobBan", "BuscaPos4", "BuscaPos3"}};
    d.barra = barraMaestro("FQryDoc4", "FGrafBar", "FLisPro", "FEtiPro", "FOutLookPro");
    // Goes by position, so it must come after barraMaestro has filled the bar and changes with any
    // button put in before it.
    d.barra[14].tooltip = QStringLiteral("Mailing por OutLook");
    return d;
}

// ---- building ------------------------------------------------------------------------------

FProve::FProve() : MaestroBase(definicion()), m_listas(std::make_unique<ListasTercero>(this, definicionTercero())) {
    // The tabs come first because the rules find their controls by name. The tab-change rule is
    // connected in instalaReglas, so the signal Qt sends when the first page is added does not
    // reach it. ProCta has an Enter rule in both of the last two calls, and this order hangs the
    // accounting one before the jump to the bank tab.
    QVBoxLayout* raiz = montaRaiz(10, 12, 45);
    m_tabs = forms::tabControl("SSTab1");
    m_tabs->addTab(creaGenerales(), "&Generales");
    m_tabs->addTab(creaPedidos(), "&Pedidos");
    m_tabs->addTab(creaBanco(), "&Banco");
    m_tabs->addTab(creaAcumulados(), "&Acumulados");
    m_tabs->addTab(creaComentarios(), "&Comentarios");
    m_tabs->addTab(m_listas->creaBusquedas(), "Bús&Quedas");
    m_tabs->addTab(m_listas->creaExtractos(), "&Extractos");
    raiz->addWidget(m_tabs, 1);
    m_listas->instala(m_tabs);
    instalaReglas();
    instalaEnter();
}

// Defined here, where ListasTercero is a complete type, because the unique_ptr that owns it needs
// that to delete it.
FProve::~FProve() = default;

QWidget* FProve::creaGenerales() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    g->setVerticalSpacing(3);
    fila(g, 0, "Razón Social", {caja("ProRaz", 50, 45)}, 3);
    fila(g, 1, "Domicilio", {caja("ProDom", 50, 45)}, 3);
    fila(g, 2, "Población", {caja("ProPob", 50, 30), lupa("BuscaPos", "Consulta de Poblaciones")}, 3);
    fila(g, 3, "Provincia", {caja("ProPro", 50, 30)}, 3);
    auto* pais = forms::comboBox("ProNPais");
    pais->setMinimumWidth(220);
    fila(g, 4, "Código Postal", {caja("ProPos", 5, 6), lupa("BuscaPos2", "Consulta de Códigos Postales"),
                                 etiquetaDe("  País"), pais}, 3);
    fila(g, 5, "C.I.F.", {caja("ProDni", 15, 14), forms::commandButton("NIF", "NIF")}, 3);
    fila(g, 6, "Persona Contacto", {caja("ProPer", 50, 40)}, 3);
    fila(g, 7, "Teléfonos y Fax ", {caja("ProTel1", 15, 12), caja("ProTel2", 15, 12), caja("ProFax", 15, 12)}, 3);
    fila(g, 8, "e-mail", {caja("ProEMail", 200, 45)}, 3);
    fila(g, 9, "Página WEB", {caja("ProWeb", 50, 45)}, 3);
    fila(g, 10, "Observaciones", {caja("ProObs", 50, 45)}, 3);
    fila(g, 11, "Categoría", {caja("ProCat", 6, 7), lupa("BuscaCat"), etiquetaDe("   Zona"), caja("ProZon", 6, 7),
                             lupa("BuscaZon")}, 3);
    auto* cmd = new QVBoxLayout;
    auto* agenda = forms::commandButton("VerAgenda", "Agenda");
    agenda->setToolTip("Agenda del proveedor");
    auto* conta = forms::commandButton("ActConta", "Contabilidad");
    conta->setToolTip("Actualiza datos en Contabilidad");
    auto* pedido = forms::commandButton("Pedido", "PEDIDOS");
    pedido->setToolTip("Gestión de Pedidos");
    for (QWidget* w : std::initializer_list<QWidget*>{pedido, forms::commandButton("Documentos", "DOCUMENTOS"), agenda, conta})
        cmd->addWidget(w);
    cmd->addStretch();
    // The buttons take a column of their own beside the twelve rows of boxes, 0 to 11; row 12 is
    // left empty to absorb the spare height.
    g->addLayout(cmd, 0, 5, 12, 1);
    g->setRowStretch(12, 1);
    g->setColumnStretch(4, 1);
    m_listas->creaAgenda(p);
    return p;
}

// PEDIDOS and DOCUMENTOS are here a second time under names ending in 1, since controls are found
// by name; instalaReglas ties both buttons of each pair to the same action.
QWidget* FProve::creaPedidos() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    auto* pago = forms::frame("frmPago", "Forma de Pago ");
    auto* gp = new QGridLayout(pago);
    fila(gp, 0, "Código de Pago", {caja("ProPag", 6, 7), lupa("BuscaPag")});
    fila(gp, 1, "Dia 1", {caja("ProDia1", 2, 4), etiquetaDe("  Dia 2"), caja("ProDia2", 2, 4),
                          etiquetaDe("  Mes No Pago"), caja("ProMes", 2, 4)});
    auto* dtos = forms::frame("frmDtos", "Descuentos ");
    auto* gd = new QGridLayout(dtos);
    fila(gd, 0, "%  Dto. Lineal", {caja("ProDto1", 5, 6, "%")});
    fila(gd, 1, "%  Dto. Especial", {caja("ProDto2", 5, 6, "%")});
    fila(gd, 2, "%  Dto. P.Pago", {caja("ProDto3", 5, 6, "%")});
    auto* iva = forms::frame("frmIva", "Regimen de Iva ");
    auto* vi = new QVBoxLayout(iva);
    vi->addWidget(forms::optionButton("Option1", "Genera&l"));
    vi->addWidget(forms::optionButton("Option2", "E&xento"));
    vi->addWidget(forms::optionButton("Option3", "&Recargo"));
    auto* fac = forms::frame("frmFac", "Tipo de Facturación ");
    auto* vf = new QVBoxLayout(fac);
    vf->addWidget(forms::optionButton("Option4", "&Factura / Albarán"));
    vf->addWidget(forms::optionButton("Option5", "Albaranes agr&upados"));
    vf->addWidget(forms::optionButton("Option6", "Albaranes Resu&midos"));
    vf->addWidget(forms::optionButton("Option7", "&Selección albaranes"));
    auto* h = new QHBoxLayout;
    for (QWidget* w : {pago, dtos, iva, fac}) h->addWidget(w);
    h->addStretch();
    g->addLayout(h, 0, 0, 1, 4);
    fila(g, 1, "Transportista", {caja("ProTra", 6, 7), lupa("BuscaTra"), etiquetaDe("     "),
                                 forms::commandButton("Pedido1", "PEDIDOS"),
                                 forms::commandButton("Documentos1", "DOCUMENTOS")}, 3);
    auto* ver = forms::commandButton("VerExtracto", "Extracto de Contabilidad");
    fila(g, 2, "Cuenta Contable", {caja("ProCta", 12, 13), forms::label("LabelEmpCon", "Empresa Contable: "), ver}, 3);
    g->addWidget(m_listas->creaContable(), 3, 0, 1, 4);
    g->setRowStretch(3, 1);
    g->setColumnStretch(3, 1);
    return p;
}

QWidget* FProve::creaBanco() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    // The two buttons are passed in the opposite order to the bank row of d.postales, where
    // BuscaPos4 comes first.
    filasBanco(g, "Pro", "BuscaPos3", "BuscaPos4");
    // The name and flag must be the same as in kCajas, through which the boxes are later read and
    // filled.
    auto* iban = marcoIban({QStringLiteral("IBAN"), false});
    auto* swift = forms::frame("frmSWIFT", " Código SWIFT ");
    (new QHBoxLayout(swift))->addWidget(caja("ProSWIFT", 11, 12));
    auto* h = new QHBoxLayout;
    h->addWidget(iban);
    h->addWidget(swift);
    h->addStretch();
    g->addLayout(h, 6, 0, 1, 2);
    fila(g, 7, "Clausulas", {caja("ProClaBan", 50, 40)});
    g->setRowStretch(8, 1);
    g->setColumnStretch(1, 1);
    return p;
}

// Builds six grids of one shape: row 0 for headings, rows 1 to 12 for the months and row 13 for
// the total. The first, flAcum, is filled from the supplier record by rellenaActual; flAcum1 to
// flAcum5 are filled from the yearly balances by EditarSaldosProve.
QWidget* FProve::creaAcumulados() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    m_saldos = forms::tabControl("Saldos");
    for (int j = 0; j <= 5; ++j) {
        auto* r = new forms::RejillaFija(j == 0 ? QStringLiteral("flAcum") : QStringLiteral("flAcum%1").arg(j), 14, 2);
        r->setTexto(0, 1, "Compras");
        for (int m = 1; m <= 12; ++m) {
            QString mes;
            shell::NombreMes(QString::number(m), mes);
            r->setTexto(m, 0, mes);
        }
        r->setTexto(13, 0, "Totales");
        for (int m = 1; m <= 13; ++m) r->setTexto(m, 1, "0");
        r->setAnchoColumna(0, 110);
        r->setAnchoColumna(1, 160);
        // The five other tabs start without a caption. formLoad titles them, and the caption is
        // then used as the year to look up, so it is data and not just a label.
        m_saldos->addTab(r, j == 0 ? QStringLiteral("Actual") : QString());
    }
    v->addWidget(m_saldos, 1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    auto* lista = forms::commandButton("ListaSaldos", "Listado de Saldos Anuales");
    lista->setToolTip("Listado de Saldos Anuales");
    h->addWidget(lista);
    v->addLayout(h);
    return p;
}

QWidget* FProve::creaComentarios() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    v->addWidget(etiquetaDe("Comentarios"));
    // ProMemo is the end of the Enter walk: its step in definicion leads back to the general tab
    // and the code.
    v->addWidget(forms::memoBox("ProMemo"));
    return p;
}

// ---- rules -----------------------------------------------------------------------------------

void FProve::instalaEnter() {
    // Enter walks the boxes; the buttons and lists between them are reached by Tab or their
    // keys, so that Enter never presses one on the way nor lands in the ledger list.
    const auto aPestana = [this](int tab) { return [this, tab] { m_tabs->setCurrentIndex(tab); }; };
    enterSalta("ProDni", "ProPer");
    // A box on a hidden page cannot take the focus, so the jump to another tab carries the action
    // that turns the page.
    enterSalta("ProZon", "ProPag", -1, aPestana(kTabPedidos));
    enterSalta("ProTra", "ProCta");
    // The bank tab from its first box: the country comes before the account boxes it enables.
    enterSalta("ProCta", "ProNomBan", -1, aPestana(kTabBanco));
}

void FProve::instalaReglas() {
    // A supplier is entered from the code onwards: reaching the first box of the tab without a
    // code or a name sends the user back to the one that is missing.
    onGotFocus("ProRaz", [this] {
        if (codigo().isEmpty()) foco("ProCod");
        else if (texto("ProNom").trimmed().isEmpty()) foco("ProNom");
    });
    for (const char* c : {"ProDia1", "ProDia2", "ProMes"}) {
        const QString campo = QString::fromLatin1(c);
        onKeyPress(campo, [this, campo](forms::Evento& e) {
            // Only Enter tidies the box. Leaving it by Tab or mouse keeps the text as typed, and
            // despuesDelEnlace then takes the whole number it starts with.
            if (e.esEnter()) setTexto(campo, diaDePago(texto(campo)));
        });
    }
    for (const char* c : {"ProDto1", "ProDto2", "ProDto3"}) {
        onKeyPress(c, [](forms::Evento& e) {
            if (!e.esEnter()) shell::SoloImportes(e);
        });
    }
    onLostFocus("ProEMail", [this] {
        QString t = texto("ProEMail");
        // A pasted address may bring line breaks with it, inside the text as well as at its ends,
        // where trimming alone would not be enough.
        t.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        setTexto("ProEMail", t.trimmed());
    });
    onClick("NIF", [this] {
        const QString r = shell::LetraNIF(texto("ProDni"));
        // An empty answer leaves the typed number alone instead of wiping it.
        if (!r.isEmpty()) setTexto("ProDni", r);
        foco("ProDni");
    });
    onKeyPress("IBAN2", [this](forms::Evento& e) {
        if (e.esEnter()) {
            // An entity the table does not hold (it starts empty) is kept as typed.
            entraEntidad(false);
        } else if (e.esCaracter('?')) {
            // The question mark is a request for the look-up and not part of the entity, so it
            // must not reach the box.
            e.descartar();
            entraEntidad(true);
        }
    });
    onLostFocus("IBAN6", [this] { completaCuenta(); });
    onClick("VerAgenda", [this] { m_listas->muestraAgenda(); });
    onClick("VerExtracto", [this] {
        // Checked at the click as well as in formLoad, which enables the button only with a linked
        // company and the accounting right.
        if (db::sesion().AccesoContable) m_listas->extractoContable(texto("ProCta").trimmed());
    });
    onClick("ActConta", [this] { cuentaContable(false); });
    // An empty account is let through without touching the accounting, so Enter can walk past the
    // box. The button passes false and Enter passes true, which goes on as siempre.
    onKeyPress("ProCta", [this](forms::Evento& e) {
        if (e.esEnter() && !texto("ProCta").trimmed().isEmpty()) cuentaContable(true);
    });
    // The order editor is opened for this supplier; the option code comes back whatever happens.
    for (const char* b : {"Pedido", "Pedido1"})
        enlazaVentana(
            b, "FPedPro", true,
            [this] {
                // The supplier travels in the session and not as an argument, so it has to be set
                // before the window opens and is emptied again when control returns.
                db::sesion().ProveedorPasado = codigo();
                db::sesion().ProgramaActivo = "PPEDPRO";
            },
            [] {
                // The same code as d.opcion in definicion; the two have to change together.
                db::sesion().ProgramaActivo = "PPROVE";
                db::sesion().ProveedorPasado.clear();
            },
            QString::fromUtf8(kMsgPedidosAbierto));
    for (const char* b : {"Documentos", "Documentos1"})
        enlazaVentana(b, "FQryDoc4", true, [this] {
            // The document window takes its filter from these shared fields. Class and series are
            // emptied so that values left by an earlier use do not go along with this supplier.
            db::Sesion& s = db::sesion();
            s.TipoDocumento = "P";
            s.ClaseDocumento.clear();
            s.SerieDocumento.clear();
            s.PersonaDocumento = codigo();
        });
    // The listing of yearly balances runs beside the supplier window.
    enlazaVentana("ListaSaldos", "FLisSalAnu", false, [] { db::sesion().OpcionExportar = "Proveedor"; },
                  [this] {
                      // The word is shared session state, so it is not left behind once the
                      // listing is done with.
                      db::sesion().OpcionExportar.clear();
                      foco("ProCod");
                  });
    // EnRejilla follows the tab, being true only on the two that hold lists. The extract is loaded
    // on entering its tab, so that walking through suppliers on other tabs does not query the
    // movements each time.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) {
        db::sesion().EnRejilla = i == kTabBusquedas || i == kTabExtractos;
        if (i == kTabExtractos) m_listas->EditarExtracto();
    });
}

// The masters:: prefix is needed because the member of the same name hides the free function. The
// result is kept for formLoad, which does not go on without the countries.
void FProve::CargaPaises() { m_paisesCargados = masters::CargaPaises(this, {"ProNPais", "ProNPaisBan"}); }

// Prepares the window before the base class loads. The accounting link counts as present only with
// a folder, a linked company and the access right together; otherwise the ledger button is
// disabled and the company label hidden.
void FProve::formLoad() {
    db::Sesion& s = db::sesion();
    const bool enlace = !s.CarpetaContabilidad.isEmpty() && !s.EmpresaEnlazada.isEmpty() && s.AccesoContable;
    setTexto("LabelEmpCon", "Empresa Contable: " + s.EmpresaEnlazada);
    muestra("LabelEmpCon", enlace);
    habilita("VerExtracto", enlace);
    // Writing into the accounting program needs the accounting right, like reading its ledger.
    habilita("ActConta", s.AccesoContable);
    CargaPaises();
    // Without the countries the window unloads at once and returns before the base class loads
    // anything. A modal window leaves the process title alone.
    if (!m_paisesCargados) {
        if (!esModal()) setTituloProceso(QString::fromLatin1(kProcesoFicheros));
        descargar();
        return;
    }
    // Set by hand because turning to the general tab sends no change signal when that tab is
    // already the current one.
    s.EnRejilla = false;
    m_tabs->setCurrentIndex(kTabGenerales);
    m_saldos->setCurrentIndex(0);
    // Must come before a supplier is shown, since EditarSaldosProve takes the years from these
    // captions.
    reports::TitulaPestanasSaldos(this);
    forms::eligeOpcion(this, "optBusqueda", 0);
    if (auto* t = control<QComboBox>("TipoM")) t->setCurrentIndex(0);
    m_listas->borraExtracto();
    MaestroBase::formLoad();
    shell::MensajeEstado(0);
}

void FProve::formUnloadPropio() {
    // The search is stopped before the lists are cleared, so that it does not go on once the
    // window is closing.
    m_listas->detenBusqueda();
    m_listas->borraExtracto();
}

void FProve::formKeyDown(forms::Evento& e) {
    // The lists see each key first; one they take does not go on to the base class.
    if (m_listas->teclaVentana(e)) return;
    MaestroBase::formKeyDown(e);
}

void FProve::ordena(bool ascendente) {
    // Sorting applies to the list in view; on the other five tabs the request does nothing.
    if (m_tabs->currentIndex() == kTabBusquedas) m_listas->OrdenaBusqueda(ascendente);
    else if (m_tabs->currentIndex() == kTabExtractos) m_listas->OrdenaMovimientos(ascendente);
}

bool FProve::ventanaBarra(const QString& ventana) { return m_listas->ventanaBarra(ventana); }

// ---- showing and writing the record ------------------------------------------------------------

void FProve::alCambiarRegistro() { m_listas->borraExtracto(); }

// Fills what the linked boxes do not cover: option buttons, IBAN boxes and balance grids. ProIva
// "E" is kIva[1] and marks Option2; ProFac "S" is kFac[3] and marks Option7.
void FProve::editarPropio() {
    const dao::Recordset& r = rs();
    for (int i = 0; i < 3; ++i)
        if (r.field("ProIva").toString() == QLatin1String(kIva[i])) setMarcado(QStringLiteral("Option%1").arg(i + 1), true);
    for (int i = 0; i < 4; ++i)
        if (r.field("ProFac").toString() == QLatin1String(kFac[i])) setMarcado(QStringLiteral("Option%1").arg(i + 4), true);
    ponCajasIban(CajasDeIban(r.field("ProIBAN").toString()));
    rellenaActual();
    // The code is taken from its box, which must already show the new record at this point.
    EditarSaldosProve("P", texto("ProCod"));
    // Reloaded only when the extract is in view; on any other tab the load waits until the user
    // turns to it.
    if (m_tabs->currentIndex() == kTabExtractos) m_listas->EditarExtracto();
}

// The argument is not used: the window is emptied the same way in either case, with Spain as both
// countries and zeros in the six grids, totals included.
void FProve::limpiarPropio(bool) {
    ponCajasIban({});
    setTexto("ProNPais", QString::fromUtf8(kEspana));
    setTexto("ProNPaisBan", QString::fromUtf8(kEspana));
    for (int j = 0; j <= 5; ++j)
        if (auto* r = control<forms::RejillaFija>(j == 0 ? QStringLiteral("flAcum") : QStringLiteral("flAcum%1").arg(j)))
            for (int m = 1; m <= 13; ++m) r->setTexto(m, 1, "0");
}

// Runs before the boxes are copied to the record, so a blank day, month or discount goes into its
// field as 0 and not as empty text.
void FProve::antesDelEnlace(dao::Recordset&) {
    for (const char* c : {"ProDia1", "ProDia2", "ProMes", "ProDto1", "ProDto2", "ProDto3"})
        if (texto(c).trimmed().isEmpty()) setTexto(c, "0");
}

// Runs after the linked boxes have been copied, so the values set here are the ones that stay. It
// covers the fields that have no box of their own and the day and month boxes, which may hold more
// than a number.
void FProve::despuesDelEnlace(dao::Recordset& r) {
    for (const char* c : {"ProDia1", "ProDia2", "ProMes"}) {
        // The leading whole number of the text.
        const QString t = texto(c).trimmed();
        // Counts the characters to keep; a minus is accepted only in first place. "15 y 30" gives
        // n = 2 and 15, "-3x" gives -3, and text with no leading number gives n = 0, an empty
        // string that converts to 0.
        int n = 0;
        while (n < t.size() && (t[n].isDigit() || (n == 0 && t[n] == QLatin1Char('-')))) ++n;
        r.setValue(c, t.left(n).toDouble());
    }
    for (int i = 0; i < 3; ++i)
        if (marcado(QStringLiteral("Option%1").arg(i + 1))) r.setValue("ProIva", QString::fromLatin1(kIva[i]));
    for (int i = 0; i < 4; ++i)
        if (marcado(QStringLiteral("Option%1").arg(i + 4))) r.setValue("ProFac", QString::fromLatin1(kFac[i]));
    // The IBAN and its four parts are written from the same boxes in one go, so the parts cannot
    // drift from the whole. This is why the five fields are among the read-only ones in
    // definicion.
    QString iban;
    for (const QString& c : cajasIban()) iban += c;
    const PartesCuenta p = PartesDeIban(iban);
    r.setValue("ProIBAN", iban);
    r.setValue("ProEnt", p.entidad);
    r.setValue("ProOfi", p.oficina);
    r.setValue("ProDC", p.control);
    r.setValue("ProCue", p.cuenta);
}

// Reads the months by field position: m = 0 is field 38 and goes to row 1, m = 11 is field 49 and
// goes to row 12. A column added to the table ahead of ProVen1 would shift them all.
void FProve::rellenaActual() {
    auto* r = control<forms::RejillaFija>("flAcum");
    if (!r) return;
    double total = 0;
    for (int m = 0; m < 12; ++m) {
        const double v = rs().field(kPrimerVen + m).toDouble();
        total += v;
        r->setTexto(m + 1, 1, textoImporte(v));
    }
    r->setTexto(13, 1, textoImporte(total));
}

// Fills the grids of the five other years with one look-up per year. They are set to zero first,
// so a year without a balance row, or a closed table, shows zeros and not the figures of the
// supplier shown before.
void FProve::EditarSaldosProve(const QString& Prefix, const QString& Codigo) {
    forms::RejillaFija* rejillas[6] = {};
    for (int k = 1; k <= 5; ++k) {
        rejillas[k] = control<forms::RejillaFija>(QStringLiteral("flAcum%1").arg(k));
        if (rejillas[k])
            for (int m = 1; m <= 13; ++m) rejillas[k]->setTexto(m, 1, "0");
    }
    dao::Recordset& sal = db::sesion().rsSalAnu;
    if (!sal.isOpen()) return;
    for (int k = 1; k <= 5; ++k) {
        const QString ano = m_saldos->tabText(k);
        // A caption of "0" stands for no year, so its grid keeps the zeros.
        if (ano == QLatin1String("0") || !rejillas[k]) continue;
        // The key values must follow the index: year, kind, code. The recordset belongs to the
        // session and may have been left on another index, so it is chosen before each seek.
        sal.setIndex("SalCodKey");
        sal.seek(dao::SeekOp::Equal, {ano, Prefix, Codigo});
        if (sal.noMatch()) continue;
        double total = 0;
        for (int m = 1; m <= 12; ++m) {
            const double v = sal.field(QStringLiteral("SalVen%1").arg(m)).toDouble();
            total += v;
            rejillas[k]->setTexto(m, 1, textoImporte(v));
        }
        rejillas[k]->setTexto(13, 1, textoImporte(total));
    }
}

// ---- bank account ---------------------------------------------------------------------------------

namespace {
// Names the IBAN boxes of this window for the shared helpers. The four methods below pass this one
// value, so reading, filling and completing always work on the same boxes.
const CajasVentana kCajas{QStringLiteral("IBAN"), false};
}

CajasIban FProve::cajasIban() const { return LeeCajasIban(this, kCajas); }
void FProve::ponCajasIban(const CajasIban& c) { PonCajasIban(this, kCajas, c); }
void FProve::completaCuenta() { CompletaCajasVentana(this, kCajas, "ProNPaisBan", "ProSWIFT"); }

void FProve::entraEntidad(bool consulta) { EntraEntidadVentana(this, kCajas, "ProNomBan", "ProSWIFT", consulta); }

// ---- accounting --------------------------------------------------------------------------------------

void FProve::cuentaContable(bool siempre) {
    // The account number is joined from the boxes as they stand now, not from the stored record,
    // so what has just been typed is what goes to the accounting.
    QString iban;
    for (const QString& c : cajasIban()) iban += c;
    m_listas->cuentaContable(iban, siempre);
}

}  // namespace masters
