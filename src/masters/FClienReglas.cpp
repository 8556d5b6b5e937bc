// The customer window's own rules: coded fields, defaults, typing rules, look-ups, countries,
// addresses, the current-year balances and the commands.
#include "masters/FClien.h"

#include "db/EnlaceContable.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Enlace.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/VentasAnuales.h"
#include "shell/Consultas.h"
#include "shell/Identificadores.h"
#include "shell/RegistroProcesos.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>

namespace masters {

namespace {

// Tab positions counted from 0 as m_tabs holds them. The Enter jumps and the tab-change handler
// compare against these numbers, so inserting or moving a tab means correcting them here.
constexpr int kTabFacturacion = 1, kTabBanco = 2, kTabDirecciones = 4, kTabBusquedas = 6, kTabExtractos = 7;
// In these three lists the position is the option button's index and the text is what the record
// stores. Loading goes from code to index with indexOf and saving goes back by subscript: "R" in
// CliIva selects button 2 of optIva, and button 2 writes "R" again. The order must therefore
// follow the buttons in the window.
const QStringList kIva = {"G", "E", "R"};
const QStringList kPais = {"N", "I", "O"};
const QStringList kFac = {"F", "A", "R", "S"};
const char* const kEspana = "ES ESPAÑA";
const char* const kFechaMandato = "31/10/09";

// A company with no row and a failed read both give false, so saving a customer is not interrupted
// by this look-up; the criterion is then worked out as for a company outside the regime.
bool empresaCriterioCaja() {
    const db::Sesion& s = db::sesion();
    try {
        dao::Recordset r = s.dbEmpresas.openRecordset("SELECT EmpCriCaja FROM Empresas WHERE EmpCod = ?",
                                                      {s.EmpresaActual}, dao::RecordsetType::Snapshot);
        return r.hasCurrent() && r.field(0).toBool();
    } catch (const dao::DaoError&) {
        return false;
    }
}

}  // namespace

// ---- loading ---------------------------------------------------------------------------------

void FClien::formLoad() {
    db::Sesion& s = db::sesion();
    // The extract needs all three: the accounting folder, a linked company and the user's right.
    // The account button below does not ask for the folder.
    const bool enlace = !s.CarpetaContabilidad.isEmpty() && !s.EmpresaEnlazada.isEmpty() && s.AccesoContable;
    setTexto("LabelEmpCon", "Empresa Contable: " + s.EmpresaEnlazada);
    muestra("LabelEmpCon", enlace);
    habilita("cmdExtracto", enlace);
    // Creating an account in the accounting program needs the accounting right, like the extract.
    habilita("cmdCuenta", s.AccesoContable && !s.EmpresaEnlazada.isEmpty());

    // This comes before the defaults because it empties both country combos; a country set earlier
    // would be lost.
    CargaPaises();
    if (!m_paisesCargados) {
        // Without the country list the window does not open; the program goes on, and the
        // process the menu registered for the window ends with it.
        if (!esModal()) setTituloProceso(QString::fromLatin1(kProcesoFicheros));
        descargar();
        return;
    }
    m_primeraTecla = true;
    // EnRejilla is shared by the whole session, so a value left by another window is dropped here.
    // The tab-change handler would not do it: Qt emits currentChanged only when the index really
    // changes, and the window may already be on tab 0.
    s.EnRejilla = false;
    m_tabs->setCurrentIndex(0);
    m_saldos->setCurrentIndex(0);
    const bool supervisor = shell::EsSupervisor(s.UsuarioActual);
    // Besides locking the field, this state decides the Enter walk: formKeyDown asks whether
    // CliBlo is enabled to know where the invoicing boxes end.
    habilita("CliBlo", supervisor);
    habilita("CliBloObs", supervisor);
    reports::TitulaPestanasSaldos(this);
    forms::eligeOpcion(this, "optIva", 0);
    forms::eligeOpcion(this, "optFac", 0);
    forms::eligeOpcion(this, "optPais", 0);
    forms::eligeOpcion(this, "optBusqueda", 0);
    setTexto("cboPagFacE", QString::fromUtf8(kMediosPago[1]));
    setTexto("CliNPais", QString::fromUtf8(kEspana));
    setTexto("CliNPaisBan", QString::fromUtf8(kEspana));
    setTexto("CliFechaMandato", kFechaMandato);
    setTexto("CliSEPA", "CORE");
    if (auto* t = control<QComboBox>("TipoM")) t->setCurrentIndex(0);
    // Runs after the bank country has its default, as it also does after clearing and after
    // loading a record.
    aplicaMarcosBanco();
    m_listas->borraExtracto();
    MaestroBase::formLoad();
}

// The countries are read before any combo is touched, so on failure the user sees the message and
// the combos keep what they had. Names that match no combo of the window are skipped, which lets
// other windows share the function with their own lists.
bool CargaPaises(forms::FormBase* ventana, const QStringList& combos) {
    QStringList paises;
    QString error;
    if (!LeePaises(db::sesion().CarpetaDatos, paises, error)) {
        vb::MsgBox(error, vb::vbCritical);
        return false;
    }
    for (const QString& nombre : combos) {
        if (auto* c = ventana->control<QComboBox>(nombre)) {
            c->clear();
            c->addItems(paises);
        }
    }
    return true;
}

// The result is kept rather than returned, because formLoad tests it to decide whether the window
// may stay open.
void FClien::CargaPaises() { m_paisesCargados = masters::CargaPaises(this, {"CliNPais", "CliNPaisBan"}); }

void FClien::formUnloadPropio() {
    m_listas->detenBusqueda();
    m_listas->borraExtracto();
}

// ---- keys ---------------------------------------------------------------------------------------

void FClien::formKeyDown(forms::Evento& e) {
    // The lists have first claim on the key, and one they take goes no further. After that only
    // Enter on the last box of a tab is handled here; the other keys and boxes fall through to the
    // base class.
    if (m_listas->teclaVentana(e)) return;
    const QString activo = nombreControlActivo();
    if (e.esEnter()) {
        // Discards the key so that Enter is not handled a second time, and whitens the box being
        // left before the page changes. The tab is switched before the focus is set because a
        // widget on a hidden page cannot hold the focus. Switching also fires the currentChanged
        // handler, so the rules of the new tab have run by the time the focus arrives.
        auto salta = [&](int tab, const QString& campo, int indice = -1) {
            e.descartar();
            if (auto* w = controlActivo()) forms::pintaFondo(w, Qt::white);
            m_tabs->setCurrentIndex(tab);
            foco(campo, indice);
        };
        // The last box of the invoicing tab is the payment means of the electronic invoice;
        // the bank tab is walked from its first box, its country before the account boxes
        // that the country enables.
        if (activo == QLatin1String("cboPagFacE")) {
            salta(kTabBanco, "CliNomBan");
            return;
        }
        // The block fields, for the supervisor only, follow the granted risks.
        const bool bloqueo = control("CliBlo") && control("CliBlo")->isEnabled();
        // With CliBlo disabled, Enter on CliRie3C already leaves the tab; with it enabled the walk
        // goes on through the block fields and leaves from CliBloObs.
        if ((activo == QLatin1String("CliRie3C") && !bloqueo) || activo == QLatin1String("CliBloObs")) {
            // The inner tab goes back to the delivery address first, as it may have been left on
            // the fiscal one, where EnvCod is hidden.
            m_tabDir->setCurrentIndex(0);
            salta(kTabDirecciones, "EnvCod");
            return;
        }
        // Both addresses share the outer tab, so only the inner one changes here.
        if (activo == QLatin1String("EnvFax")) {
            e.descartar();
            m_tabDir->setCurrentIndex(1);
            foco("FisCod");
            return;
        }
    }
    MaestroBase::formKeyDown(e);
}

// ---- rules of single fields ------------------------------------------------------------------

void FClien::instalaReglas() {
    // Enter is kept out of the amount filter because in these boxes it is the key that moves on,
    // not text.
    for (const char* c : {"CliDto1", "CliDto2", "CliDto3", "CliRie1C", "CliRie2C", "CliRie3C"}) {
        onKeyPress(c, [](forms::Evento& e) {
            if (!e.esEnter()) shell::SoloImportes(e);
        });
    }
    for (const char* c : {"CliDia1", "CliDia2", "CliMes"}) {
        const QString campo = QString::fromLatin1(c);
        // The text is rewritten by diaDePago on Enter, and the key is not discarded, so the walk
        // to the next box still follows.
        onKeyPress(campo, [this, campo](forms::Evento& e) {
            if (e.esEnter()) setTexto(campo, diaDePago(texto(campo)));
        });
    }
    // Line breaks can arrive with pasted text and would be stored in the field. They are removed
    // before trimming, so a value with spaces in front and a break behind ends up bare; a break in
    // the middle joins the two pieces without a space.
    for (const char* c : {"CliEMail", "CliDomExt", "CliPobExt", "CliProExt"}) {
        const QString campo = QString::fromLatin1(c);
        onLostFocus(campo, [this, campo] {
            QString t = texto(campo);
            shell::QuitaCaracter(t, QLatin1Char('\r'));
            shell::QuitaCaracter(t, QLatin1Char('\n'));
            setTexto(campo, t.trimmed());
        });
    }
    // The letter buttons beside the tax codes of the customer and of both addresses.
    for (const char* x : {"", "Env", "Fis"}) {
        // The customer's own button has no suffix, so the field name is built apart: "" gives
        // cmdNIF and CliDni, while "Env" gives cmdNIFEnv and EnvDni.
        const QString boton = "cmdNIF" + QString::fromLatin1(x);
        const QString campo = *x ? QString::fromLatin1(x) + "Dni" : QStringLiteral("CliDni");
        onClick(boton, [this, campo] {
            const QString r = shell::LetraNIF(texto(campo));
            // An empty answer leaves the typed code as it was instead of wiping the box.
            if (!r.isEmpty()) setTexto(campo, r);
            foco(campo);
        });
    }
    // A blank tax code is not checked, since customers without one would all count as repeated.
    onLostFocus("CliDni", [this] {
        if (!texto("CliDni").trimmed().isEmpty()) CompruebaCifRepetido();
    });

    for (const char* x : {"Env", "Fis"}) {
        const QString pre = QString::fromLatin1(x);
        // One set of handlers serves both addresses. The flag is captured by value and picks the
        // recordset and the field prefix further down.
        const bool envio = pre == QLatin1String("Env");
        onKeyPress(pre + "Cod", [this, envio](forms::Evento& e) {
            if (e.esEnter()) {
                e.descartar();
                entraDireccion(envio, false);
            } else if (e.esCaracter('?')) {
                // Discarded before the look-up opens, so the question mark does not end up in the
                // code box.
                e.descartar();
                entraDireccion(envio, true);
            }
        });
        onClick("pic" + pre + "Cod", [this, envio] { entraDireccion(envio, true); });
    }

    // Commands.
    auto documentos = [this] {
        // The query windows receive their filter through the session. Class and series are emptied
        // so that values left by an earlier query do not carry over into this one.
        db::Sesion& s = db::sesion();
        s.TipoDocumento = "C";
        s.ClaseDocumento.clear();
        s.SerieDocumento.clear();
        s.PersonaDocumento = codigo();
    };
    // The document windows take the customer shown; the customer window's option code comes
    // back when they close, and also when one was already open elsewhere.
    const struct {
        const char *boton, *ventana, *opcion, *yaAbierta;
    } documentosCliente[] = {
        {"cmdFacturar", "FEmiFac3", "PEMIFAC3", "Ya tiene abierto el proceso de Facturar Clientes"},
        {"cmdAlbaranes", "FAlba", "PCABECE", "Ya tiene abierto el proceso de Gestión de Albaranes"},
        {"cmdPedidos", "FPedCli", "PPEDCLI", "Ya tiene abierto el proceso de Gestión de Pedidos"},
        {"cmdPresupuestos", "FPresu", "PPRESU", "Ya tiene abierto el proceso de Gestión de Presupuestos"},
    };
    for (const auto& c : documentosCliente) {
        // Copied out of the table because that array is local to instalaReglas, while the handlers
        // run long after it has returned.
        const QString opcion = QString::fromLatin1(c.opcion);
        enlazaVentana(
            c.boton, c.ventana, true,
            [this, opcion] {
                db::sesion().ClientePasado = codigo();
                db::sesion().ProgramaActivo = opcion;
            },
            [] {
                db::sesion().ProgramaActivo = "PCLIEN";
                db::sesion().ClientePasado.clear();
            },
            QString::fromUtf8(c.yaAbierta));
    }
    enlazaVentana("Documentos", "FQryDoc3", true, documentos);
    enlazaVentana("FacturasAnuales", "FQryFacAnu", false, documentos);
    enlazaVentana("ListaSaldos", "FLisSalAnu", true, [] { db::sesion().OpcionExportar = "Cliente"; },
                  [this] {
                      db::sesion().OpcionExportar.clear();
                      foco("CliCod");
                  });
    onClick("cmdAgenda", [this] { m_listas->muestraAgenda(); });
    onClick("picExtendidos", [this] { m_marcoExt->setVisible(!m_marcoExt->isVisible()); });
    onClick("cmdCuenta", [this] { cuentaContable(); });
    onKeyPress("CliCta", [this](forms::Evento& e) {
        if (e.esEnter()) cuentaContable();
    });
    onGotFocus("CliCta", [this] { forms::pintaFondo(control("CliCta"), QColor(0, 255, 255)); });
    onGotFocus("CliMemo", [this] { forms::pintaFondo(control("CliMemo"), QColor(0, 255, 255)); });
    onClick("cmdExtracto", [this] { m_listas->extractoContable(texto("CliCta").trimmed()); });

    // Enter walks the boxes; the buttons and lists between them are reached by Tab or their
    // keys, so that Enter never presses one on the way (the tax-code letter, the mandate forms,
    // the accounting commands) nor lands in the ledger list.
    const auto aPestana = [this](int tab) { return [this, tab] { m_tabs->setCurrentIndex(tab); }; };
    enterSalta("CliDni", "CliPer");
    onKeyPress("CliZon", [this](forms::Evento& e) {
        // Does nothing for a key that an earlier handler has already used up or stopped. The jump
        // is written out instead of using enterSalta because its target depends on whether the
        // extended-data frame is open: if it is, the walk goes through that frame first and
        // rejoins the invoicing tab from CliDniExt.
        if (!e.esEnter() || e.tecla == 0 || e.detenido) return;
        e.descartar();
        forms::pintaFondo(control("CliZon"), Qt::white);
        if (m_marcoExt->isVisible()) {
            foco("CliDomExt");
            return;
        }
        m_tabs->setCurrentIndex(kTabFacturacion);
        foco("CliAge");
    });
    // The page has to be brought to the front as well, since CliAge is on another tab than the box
    // being left.
    enterSalta("CliDniExt", "CliAge", -1, aPestana(kTabFacturacion));
    enterSalta("CliFechaMandato", "CliClaBan");
    enterSalta("CliCta", "CliRie1C");
    enterSalta("EnvDni", "EnvPer");
    enterSalta("FisDni", "FisPer");

    // Fires for clicks on a tab and for changes made by code, so the Enter jumps get the same
    // treatment. EnRejilla is true just while the search or extract tab is in front.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) {
        db::Sesion& s = db::sesion();
        s.EnRejilla = i == kTabBusquedas || i == kTabExtractos;
        if (i == kTabBanco) {
            reglaMandato(false);
            aplicaMarcosBanco();
        }
        // The extract is filled when its tab is shown rather than with each record; editarPropio
        // refills it if the tab is already in front when another customer is loaded.
        if (i == kTabExtractos) EditarExtracto();
    });
}

bool FClien::ventanaBarra(const QString& ventana) { return m_listas->ventanaBarra(ventana); }

void FClien::CompruebaCifRepetido() {
    const db::Sesion& s = db::sesion();
    try {
        // The customer's own code is excluded, otherwise leaving the box of a stored customer
        // would report the customer as a repeat of itself.
        auto fuente = forms::FuenteDao::consulta(
            s.dbEmpresa, "SELECT CliDni, CliCod FROM Clientes WHERE CliDni = ? AND CliCod <> ?",
            {texto("CliDni").trimmed(), codigo()});
        if (fuente->numeroFilas() == 0) return;
        m_lstCif->setFuente(fuente);
        m_lstCif->setColumnas({columna("CliDni", "Clientes con el mismo CIF"), columna("CliCod", QString(), QString(), 0, true)});
        m_lstCif->setGeometry(forms::twipsAPixeles(5520), forms::twipsAPixeles(960) / 3,
                              forms::twipsAPixeles(7185) / 2, forms::twipsAPixeles(1095));
        // The list stays on screen behind the modal message and is hidden once the message is
        // answered. The message itself takes the focus, which can bring this method in again;
        // finding the list visible, that second call does not warn twice.
        if (!m_lstCif->isVisible()) {
            m_lstCif->show();
            m_lstCif->raise();
            vb::MsgBox(QString::fromUtf8(kMsgCifRepetido), vb::vbExclamation);
            m_lstCif->hide();
            // The focus goes on where the user sent it: sending it back before the tax code
            // would bring the same warning at every pass and never let Enter leave the tab.
        }
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

// ---- showing and writing the record ------------------------------------------------------

void FClien::editarPropio() {
    // Options, IBAN boxes and payment means have no box that maps directly to a field, so they are
    // translated here. A stored code outside the lists gives index -1 and leaves the option
    // buttons as they were.
    const dao::Recordset& r = rs();
    if (const int i = kIva.indexOf(r.field("CliIva").toString()); i >= 0) forms::eligeOpcion(this, "optIva", i);
    if (const int i = kPais.indexOf(r.field("CliPais").toString()); i >= 0) forms::eligeOpcion(this, "optPais", i);
    setMarcado("chkCriterio", r.field("CliCriterio").toString() == QLatin1String("S"));
    if (const int i = kFac.indexOf(r.field("CliFac").toString()); i >= 0) forms::eligeOpcion(this, "optFac", i);
    ponCajasIban(CajasDeIban(r.field("CliIBAN").toString()));
    // The record holds only the code of the payment means; the combo shows its full text. Saving
    // cuts the first two characters out again.
    setTexto("cboPagFacE", medioDePago(r.field("CliPagFacE").toString()));
    rellenaActual();
    reports::RellenaVentasAnuales("C", texto("CliCod"), this);
    aplicaMarcosBanco();
    if (m_tabs->currentIndex() == kTabExtractos) EditarExtracto();
}

void FClien::limpiarPropio(bool) {
    // Gives a blank record the same country, mandate and SEPA defaults as formLoad, so both must
    // be changed together. The addresses are emptied too: saving writes any address whose code box
    // is filled, so one left on screen would be stored under the next customer.
    ponCajasIban({});
    setTexto("CliNPais", QString::fromUtf8(kEspana));
    setTexto("CliNPaisBan", QString::fromUtf8(kEspana));
    setTexto("CliFechaMandato", kFechaMandato);
    setTexto("CliSEPA", "CORE");
    aplicaMarcosBanco();
    reports::SaldosACeros(this);
    LimpiaEnvFis();
}

// The mandate rule is called with true on the way to the record, and with false when the bank tab
// is merely brought to the front.
void FClien::antesDelEnlace(dao::Recordset&) { reglaMandato(true); }

void FClien::despuesDelEnlace(dao::Recordset& r) {
    // An index below 0 means that no button is chosen; the matching field is then not written and
    // keeps what the record already had.
    const int iva = forms::opcionElegida(this, "optIva");
    const int pais = forms::opcionElegida(this, "optPais");
    const int fac = forms::opcionElegida(this, "optFac");
    if (iva >= 0) r.setValue("CliIva", kIva[iva]);
    if (pais >= 0) r.setValue("CliPais", kPais[pais]);
    // The cash-accounting criterion follows the company's regime, the VAT option and the origin.
    const QString criterio = criterioCaja(empresaCriterioCaja(), iva >= 0 ? kIva[iva] : QString(),
                                          pais >= 0 ? kPais[pais] : QString());
    // The box shows the calculated result, so a tick set by hand does not survive saving when the
    // rule says otherwise.
    setMarcado("chkCriterio", criterio == QLatin1String("S"));
    r.setValue("CliCriterio", criterio);
    if (fac >= 0) r.setValue("CliFac", kFac[fac]);
    QString iban;
    for (const QString& c : cajasIban()) iban += c;
    // The bank, branch, control and account fields are cut from the same joined IBAN that is
    // stored, so the two forms of the account cannot drift apart in the record.
    const PartesCuenta p = PartesDeIban(iban);
    r.setValue("CliIBAN", iban);
    r.setValue("CliEnt", p.entidad);
    r.setValue("CliOfi", p.oficina);
    r.setValue("CliDC", p.control);
    r.setValue("CliCue", p.cuenta);
    r.setValue("CliPagFacE", texto("cboPagFacE").left(2));
}

// Reads the twelve months by field position: sales in 47 to 58 and costs in 59 to 70, so December
// (m = 11) takes fields 58 and 70. A column added before these in the record would shift the
// months without any error.
void FClien::rellenaActual() {
    auto* r = control<forms::RejillaFija>("flAcum");
    if (!r) return;
    reports::Meses ventas{}, costes{};
    for (int m = 0; m < 12; ++m) {
        ventas[size_t(m)] = rs().field(47 + m).toDouble();
        costes[size_t(m)] = rs().field(59 + m).toDouble();
    }
    reports::RellenaRejillaMargen(r, ventas, costes);
}

// ---- addresses ------------------------------------------------------------------------------------

namespace {
// These recordsets belong to the session, not to the window: changing the index or seeking here
// moves them for whoever else uses them. For that reason each method sets its index again before a
// seek.
dao::Recordset& rsDireccion(bool envio) { return envio ? db::sesion().rsEnvios : db::sesion().rsFiscal; }
// The prefix works for both sides, because table fields and window controls share their names:
// EnvCod is a column and also a box.
QString prefijo(bool envio) { return envio ? QStringLiteral("Env") : QStringLiteral("Fis"); }
}  // namespace

void FClien::cargaAsociados() {
    cargaDireccion(true);
    cargaDireccion(false);
}

void FClien::limpiaAsociados() { LimpiaEnvFis(); }

// Shows the customer's first address. The key runs type, customer, address code, so seeking "at
// least" with just the first two parts lands on the lowest address code of that customer, if there
// is one.
void FClien::cargaDireccion(bool envio) {
    dao::Recordset& r = rsDireccion(envio);
    const QString x = prefijo(envio), cod = codigo();
    try {
        r.setIndex(x + "CodKey");
        r.seek(dao::SeekOp::GreaterEqual, {"C", cod});
        // Only this customer's rows: the seek may land on another customer's address, or on a
        // supplier's address with the same code.
        if (!r.noMatch() && r.hasCurrent() && r.field(x + "Tip").toString() == QLatin1String("C") &&
            r.field(x + "Cli").toString() == cod) {
            envio ? EditarEnvios() : EditarFiscal();
            return;
        }
    } catch (const dao::DaoError&) {
    }
    // Reached when the customer has no address and also after a database error: the boxes are
    // emptied in both cases, so the previous customer's address never stays on screen under the
    // new code.
    envio ? LimpiaEnvios(true) : LimpiaFiscal(true);
}

void FClien::EditarEnvios() { forms::CopiaCamposAControles(this, db::sesion().rsEnvios, 0); }
void FClien::EditarFiscal() { forms::CopiaCamposAControles(this, db::sesion().rsFiscal, 0); }

// With false the code box is spared, which lets the user go on typing a new address under the code
// just entered.
void FClien::LimpiaEnvios(bool bTodos) {
    forms::LimpiaControles(this, db::sesion().rsEnvios, 0, bTodos ? QStringList() : QStringList{"EnvCod"});
}
void FClien::LimpiaFiscal(bool bTodos) {
    forms::LimpiaControles(this, db::sesion().rsFiscal, 0, bTodos ? QStringList() : QStringList{"FisCod"});
}
void FClien::LimpiaEnvFis() {
    LimpiaEnvios(true);
    LimpiaFiscal(true);
}

void FClien::entraDireccion(bool envio, bool consulta) {
    const QString x = prefijo(envio);
    QString cod = texto(x + "Cod").trimmed();
    if (cod.endsWith(u'?')) cod.chop(1);
    // The look-up only fills the code box; the address itself is read when Enter is pressed on it.
    // An empty CodigoElegido means nothing was picked, and the typed code stays.
    if (consulta) {
        foco(x + "Cod");
        shell::ConsultaCodigo(x + "CodKey", "C", codigo(), envio ? "Envios" : "Fiscal", true);
        if (!db::sesion().CodigoElegido.isEmpty()) setTexto(x + "Cod", db::sesion().CodigoElegido);
        return;
    }
    cod = cod.toUpper();
    setTexto(x + "Cod", cod);
    if (cod.isEmpty()) return;
    dao::Recordset& r = rsDireccion(envio);
    try {
        r.setIndex(x + "CodKey");
        r.seek(dao::SeekOp::Equal, {"C", codigo(), cod});
        // The full three-part key is sought, so the answer is one exact address. If it is missing,
        // the other boxes are blanked but the code is kept, ready for a new address that
        // agregaDireccion will add on saving.
        if (!r.noMatch()) envio ? EditarEnvios() : EditarFiscal();
        else envio ? LimpiaEnvios(false) : LimpiaFiscal(false);
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FClien::AgregarRegistroEnv(bool graba) { agregaDireccion(true, graba); }
void FClien::AgregarRegistroFis(bool graba) { agregaDireccion(false, graba); }

void FClien::agregaDireccion(bool envio, bool graba) {
    const QString x = prefijo(envio);
    const QString cod = texto(x + "Cod").trimmed().toUpper();
    if (cod.isEmpty()) return;  // an address without a code is not written
    // An address without a name takes the customer's, and the box is filled so that the user sees
    // what is stored.
    if (texto(x + "Nom").trimmed().isEmpty()) setTexto(x + "Nom", texto("CliNom"));
    dao::Recordset& r = rsDireccion(envio);
    const QString cli = codigo();
    // The block may run more than once, so it starts from nothing each time: it cancels an edit
    // left by a failed attempt, sets the index and seeks again. Repeating the seek matters because
    // the address may have been added meanwhile, and then it must be edited rather than inserted
    // twice.
    const bool ok = reintenta([&] {
        if (r.editMode() != dao::EditMode::None) r.cancelUpdate();
        r.setIndex(x + "CodKey");
        r.seek(dao::SeekOp::Equal, {"C", cli, cod});
        const bool existe = !r.noMatch();
        if (existe) r.edit();
        else r.addNew();
        r.setValue(x + "Tip", "C");
        r.setValue(x + "Cli", cli);
        r.setValue(x + "Cod", cod);
        // The key fields are named so that the boxes do not overwrite them: the record must keep
        // the trimmed, upper-case code set above and not the text as typed.
        forms::CopiaControlesACampos(this, r, 0, {x + "Tip", x + "Cli", x + "Cod"});
        r.update();
        (void)graba;
    });
    if (!ok) {
        // When the attempts run out, the shared recordset must not be left in the middle of an
        // edit.
        if (r.editMode() != dao::EditMode::None) r.cancelUpdate();
        return;
    }
    try {
        // In DAO a row just added does not become the current one, so the recordset is moved to
        // the last modified row before its bookmark is kept. A failure here is ignored because the
        // address is already stored.
        r.setBookmark(r.lastModified());
        (envio ? m_marcaEnv : m_marcaFis) = r.bookmark();
    } catch (const dao::DaoError&) {
    }
}

void FClien::grabaAsociados() {
    agregaDireccion(true, true);
    agregaDireccion(false, true);
}

// ---- other commands --------------------------------------------------------------------------------

}  // namespace masters
