/*
 * Edits the addresses of customers and suppliers, with one class serving two tables: Envios for
 * shipping addresses and Fiscal for tax addresses. The variant given to the constructor chooses
 * the table, the captions and the field prefix. An address is identified by party type, party code
 * and its own code, entered in that order, and the party is validated before the address is looked
 * up. A party and an address can also be handed over through the session; they are picked up when
 * the party box gets the focus.
 */
#include "masters/FEnvio.h"

#include "db/Sesion.h"
#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Identificadores.h"
#include "shell/RegistroProcesos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace masters {

// Field and index names are built from the prefix: Envio gives EnvTip, EnvCli, EnvCod and
// EnvCodKey, the other variant FisTip and so on.
DefinicionMaestro FEnvio::definicion(Variante v) {
    const bool env = v == Variante::Envio;
    const QString x = env ? QStringLiteral("Env") : QStringLiteral("Fis");
    DefinicionMaestro d;
    d.nombre = env ? QStringLiteral("FEnvio") : QStringLiteral("FFiscal");
    d.caption = env ? QStringLiteral("Gestión de Códigos de Direcciones de Envio")
                    : QStringLiteral("Gestión de Códigos de Direcciones Fiscales");
    d.modo1 = env ? forms::VentanaTwips{6930, 9180, 1400, 1200} : forms::VentanaTwips{5865, 11235, 1400, 1200};
    d.modo2 = {6795, 13140, 2700, 2300};
    d.tabla = env ? QStringLiteral("Envios") : QStringLiteral("Fiscal");
    d.recordset = env ? &db::Sesion::rsEnvios : &db::Sesion::rsFiscal;
    d.indiceCodigo = x + "CodKey";
    // The seeks in primeroUltimo pass their values in this same order, so the two must change
    // together.
    d.claves = {x + "Tip", x + "Cli", x + "Cod"};
    d.entradaEnUltimaClave = true;
    // The name and tax code proposed from the party stay for a new address.
    d.conservaAlLimpiar = {x + "Nom", x + "Dni"};
    d.camposEscape = {x + "Pob", x + "Pos"};
    // The button names must match those the constructor gives to lupa: for Envio, BuscaPos6 beside
    // the postcode and BuscaPos5 beside the town.
    d.postales = {{x + "Pos", x + "Pob", env ? "BuscaPos6" : "BuscaPos8", env ? "BuscaPos5" : "BuscaPos7"}};
    d.barra = barraFichero(env ? "FLisEnv" : "FLisFis");
    return d;
}

FEnvio::FEnvio(Variante v)
    : MaestroBase(definicion(v)), m_variante(v), m_pre(v == Variante::Envio ? "Env" : "Fis") {
    const bool env = v == Variante::Envio;
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    raiz->addWidget(montaBarra());

    auto* cab = new QGridLayout;
    fila(cab, 0, "Tipo (Cliente/Proveedor)", {caja(c("Tip"), 1, 2)});
    fila(cab, 1, "Cliente/Prove.", {caja(c("Cli"), 10, 12),
                                    forms::pictureButton("BuscaCli", "Acceso a Clientes", forms::iconoPara("Buscar", "Acceso a Clientes")),
                                    forms::label("NomCli1")});
    fila(cab, 2, env ? "Código Envio" : "Código Fiscal", {caja(c("Cod"), 6, 8)});
    cab->setColumnStretch(4, 1);
    raiz->addLayout(cab);

    auto* marco = forms::frame("Frame1");
    auto* g = new QGridLayout(marco);
    g->setVerticalSpacing(3);
    fila(g, 0, "Nombre", {caja(c("Nom"), 50, 45)}, 3);
    fila(g, 1, "Razón Social", {caja(c("Raz"), 50, 45)}, 3);
    fila(g, 2, "Domicilio", {caja(c("Dom"), 50, 45)}, 3);
    fila(g, 3, "Población", {caja(c("Pob"), 50, 30), lupa(env ? "BuscaPos5" : "BuscaPos7", "Acceso a Códigos Postales")}, 3);
    fila(g, 4, "Provincia", {caja(c("Pro"), 50, 30)}, 3);
    fila(g, 5, "Código Postal", {caja(c("Pos"), 5, 6), lupa(env ? "BuscaPos6" : "BuscaPos8", "Acceso a Códigos Postales")}, 3);
    fila(g, 6, "C.I.F.", {caja(c("Dni"), 15, 14), forms::pictureButton("NIF", "Validación del NIF/CIF", forms::iconoPara("Aceptar", "NIF"))}, 3);
    fila(g, 7, "Persona Contacto", {caja(c("Per"), 50, 40)}, 3);
    auto* tel = forms::frame("frmTelefonos", "Teléfonos y Fax ");
    auto* ht = new QHBoxLayout(tel);
    for (const char* t : {"Tel1", "Tel2", "Fax"}) ht->addWidget(caja(c(t), 15, 13));
    ht->addStretch();
    g->addWidget(tel, 8, 0, 1, 4);
    g->setColumnStretch(3, 1);
    raiz->addWidget(marco, 1);

    // Enter turns "c" into "C" in the box itself, so the upper-case letter is also what gets
    // saved.
    onKeyPress(c("Tip"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.caracter = QChar();
        setTexto(c("Tip"), texto(c("Tip")).trimmed().toUpper());
    });
    onGotFocus(c("Cli"), [this] { entraParte(); });
    onKeyPress(c("Cli"), [this](forms::Evento& e) {
        // Enter validates the typed party and "?" asks for the lookup; other keys pass through. A
        // party not accepted stops the event, because validaTercero has already placed the cursor.
        if (!e.esEnter() && !e.esCaracter('?')) return;
        const bool consulta = e.esCaracter('?');
        e.descartar();
        if (!validaTercero(consulta)) e.detener();
    });
    onKeyPress(c("Cod"), [this](forms::Evento& e) {
        if (e.esCaracter('?')) {
            e.descartar();
            consultaDireccion();
            return;
        }
        if (!e.esEnter()) return;
        // The shared code entry has run: an empty code keeps the cursor; a new address is
        // saved with Enter in the fax box, so Enter alone does not enable Save.
        if (codigo().isEmpty() || texto(c("Cod")).isEmpty()) e.detener();
        // For a new address the Save button returns to the state it had before Enter, which
        // formKeyDown noted.
        m_encontrado = rs().hasCurrent() && !rs().noMatch();
        if (!m_encontrado) habilitaBoton(Rol::Grabar, m_grabarAntes);
    });
    // Enter in the last box saves and goes back to the party, ready for another address.
    onKeyPress(c("Fax"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        GrabarRegistro();
        foco(c("Cli"));
    });
    onClick("NIF", [this] { botonNif(); });
    onClick("BuscaCli", [this] { buscaTercero(); });
}

void FEnvio::formLoad() {
    MaestroBase::formLoad();
    foco(c("Tip"));
}

void FEnvio::formKeyDown(forms::Evento& e) {
    const QString activo = nombreControlActivo();
    // The key-down event comes before the key press, so this sees the Save button before the code
    // entry can change it.
    if (activo == c("Cod") && e.esEnter()) m_grabarAntes = barra() && barra()->habilitado(posicion(Rol::Grabar));
    // Escape in one of the three key boxes goes straight to SalirEscape; in the other boxes the
    // base decides.
    if (e.tecla == Qt::Key_Escape && (activo == c("Tip") || activo == c("Cli") || activo == c("Cod"))) {
        e.descartar();
        SalirEscape();
        return;
    }
    MaestroBase::formKeyDown(e);
}

void FEnvio::editarPropio() { m_encontrado = true; }

// ---- handed codes and the party ------------------------------------------------------------

void FEnvio::entraParte() {
    db::Sesion& s = db::sesion();
    if (!s.CodigoPasado.isEmpty()) {
        setTexto(c("Tip"), s.TipoTercero.trimmed().toUpper());
        setTexto(c("Cli"), s.CodigoPasado.trimmed().toUpper());
        // Emptied before validating: a rejected party puts the focus back on this box, which can
        // run this method again, and the same code would be taken once more.
        s.CodigoPasado.clear();
        habilitaBoton(Rol::Grabar, true);
        validaTercero(false);
    }
    if (!s.CodigoPasado2.isEmpty()) {
        setTexto(c("Cod"), s.CodigoPasado2.trimmed().toUpper());
        s.CodigoPasado2.clear();
        habilitaBoton(Rol::Grabar, true);
        cargaCodigo();
        // Enabled again because loading the address may have changed the button.
        habilitaBoton(Rol::Grabar, true);
    }
    // The type decides between customers and suppliers, so without "C" or "P" the cursor goes back
    // to it.
    const QString tipo = texto(c("Tip")).trimmed().toUpper();
    if (tipo != QLatin1String("C") && tipo != QLatin1String("P")) {
        foco(c("Tip"));
        return;
    }
    if (auto* le = control<QLineEdit>(c("Cli"))) le->selectAll();
}

// True when the party exists, with its code, name and tax code then put in the boxes. On false the
// cursor is already on the box to correct, so the caller only has to stop.
bool FEnvio::validaTercero(bool consulta) {
    const QString tipo = texto(c("Tip")).trimmed().toUpper();
    if (tipo != QLatin1String("C") && tipo != QLatin1String("P")) {
        foco(c("Tip"));
        return false;
    }
    // The validation receives the key that caused it: the question mark for a lookup, Enter for a
    // plain check. The code it leaves in cod is the one put back in the box.
    int tecla = consulta ? reports::kTeclaInterrogacion : reports::kTeclaEnter;
    QString cod = texto(c("Cli")).trimmed();
    QString nombre;
    bool encontrado = false;
    if (tipo == QLatin1String("C")) reports::ValidaCliente(tecla, cod, nombre, encontrado);
    else reports::ValidaProveedor(tecla, cod, nombre, encontrado);
    if (!encontrado) {
        setTexto(c("Cli"), QString());
        foco(c("Cli"));
        return false;
    }
    setTexto(c("Cli"), cod);
    setTexto("NomCli1", nombre);
    // The name and the tax code are proposals. The address code is entered afterwards, and loading
    // an existing address replaces them with its own.
    setTexto(c("Nom"), nombre);
    try {
        const bool cliente = tipo == QLatin1String("C");
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
            cliente ? "SELECT CliDni FROM Clientes WHERE CliCod = ?" : "SELECT ProDni FROM Prove WHERE ProCod = ?",
            {cod}, dao::RecordsetType::Snapshot);
        setTexto(c("Dni"), r.hasCurrent() ? r.field(0).toString() : QString());
    } catch (const dao::DaoError& e) {
        // A failed read costs only the proposed tax code; the party stays accepted.
        shell::MuestraErroresRegistro(e);
    }
    return true;
}

void FEnvio::consultaDireccion() {
    QString t = texto(c("Cod")).trimmed();
    if (t.endsWith(u'?')) t.chop(1);
    db::Sesion& s = db::sesion();
    shell::ConsultaCodigo(MaestroBase::definicion().indiceCodigo, texto(c("Tip")).trimmed().toUpper(),
                          texto(c("Cli")).trimmed().toUpper(), MaestroBase::definicion().tabla, true);
    setTexto(c("Cod"), s.CodigoElegido.trimmed().toUpper());
    foco(c("Cod"));
    // A lookup that ends without a choice leaves the code empty and stops here.
    if (codigo().isEmpty() || texto(c("Cod")).isEmpty()) return;
    try {
        // The chosen code did not come through Enter in the box, so the search, the load and the
        // step to the next box are done here.
        if (!buscaClave(clave())) {
            LimpiaCampos(false);
            return;
        }
        cargaRegistroActual();
        siguienteCampo();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FEnvio::botonNif() {
    // An empty result leaves the typed tax code as it was.
    const QString r = shell::LetraNIF(texto(c("Dni")));
    if (!r.isEmpty()) setTexto(c("Dni"), r);
    foco(c("Dni"));
}

void FEnvio::buscaTercero() {
    const QString tipo = texto(c("Tip")).trimmed().toUpper();
    if (tipo == QLatin1String("C")) abreVentana("FClien", true);
    else if (tipo == QLatin1String("P")) abreVentana("FProve", true);
    else return;
    // Getting the focus runs entraParte, so a party left in the session by then is picked up.
    foco(c("Cli"));
}

// ---- moves ---------------------------------------------------------------------------------------

void FEnvio::PrimerRegistro() { primeroUltimo(true); }
void FEnvio::UltimoRegistro() { primeroUltimo(false); }

// With a party in the box the move looks for that party's addresses; with the box empty it covers
// the whole table.
void FEnvio::primeroUltimo(bool primero) {
    const QString tercero = texto(c("Cli")).trimmed().toUpper();
    if (tercero.isEmpty()) {
        primero ? MaestroBase::PrimerRegistro() : MaestroBase::UltimoRegistro();
        return;
    }
    // From the party's first address on, or back from its last one: a party without
    // addresses reaches the next (previous) party's.
    bool nada = false;
    const QString tipo = texto(c("Tip")).trimmed().toUpper();
    mueve(
        [&](dao::Recordset& r) {
            r.setIndex(MaestroBase::definicion().indiceCodigo);
            // An empty address code sorts before the others, and six letters z, the full width of
            // the box, sort after codes of digits and letters. With addresses 01 and 07, the first
            // seek lands on 01 and the second on 07.
            if (primero) r.seek(dao::SeekOp::GreaterEqual, {tipo, tercero, QString()});
            else r.seek(dao::SeekOp::LessEqual, {tipo, tercero, QStringLiteral("zzzzzz")});
            // Noted inside the move, right after the seek, and used once it ends: when no row lies
            // on that side of the key, the boxes are cleared.
            nada = r.noMatch();
        },
        false);
    if (nada) LimpiaCampos(false);
}

}  // namespace masters
