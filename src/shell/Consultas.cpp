/*
 * Turns a look-up key pressed in a text box into a search window and puts the chosen code back in
 * the box. The box's name leads to a table through kGrupos; the dispatchers tidy the text and call
 * a look-up, which leaves its criteria in estadoConsulta or its lines in the window class and
 * opens the window as modal. The choice comes back in the session's CodigoElegido and
 * NombreElegido. An empty CodigoElegido means that nothing was chosen, so it is cleared before
 * each search window opens.
 */
#include "shell/Consultas.h"

#include "db/Catalogo.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "engine/Bloqueos.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"
#include "shell/VentanasConsulta.h"

#include <QApplication>
#include <QLineEdit>

namespace shell {

namespace {

// Ties one table, with its code column, name column and name index, to the box names that search
// it. The names are separated by blanks.
struct EntradaGrupo {
    GrupoConsulta grupo;
    const char* campos;    // F6, F11 and direct calls
    const char* directas;  // only in direct calls
};

// Rows are tried from the top and the first match wins. The look-ups return pointers into this
// table, so they stay valid for the whole run.
const EntradaGrupo kGrupos[] = {
    {{"Articulo", "ArtCod", "ArtNom", "ArtNomKey"},
     "ArtCod ArtCodKey HisRef AlmArt TarRef TarERef Articulo Articulo1 Articulo11 Articulo2 "
     "Articulo21 MiArti PLRef", ""},
    {{"NomAlm", "NAlmCod", "NAlmNom", "NAlmCodKey"},
     "NAlmCod AlmCod HisAlm Almacen Almacen1 Almacen2 Almacen11 Almacen21", "NAlmCodKey"},
    {{"Clientes", "CliCod", "CliNom", "CliNomKey"},
     "CliCod CobCli EmiCli FacCli LiqCli RecCli HisPer Cliente1 Cliente2 PCCli MiCliente MiCli "
     "TarECod", "CliCodKey"},
    {{"Prove", "ProCod", "ProNom", "ProNomKey"}, "ProCod Prove1 Prove2 PedPro", "ProCodKey HisPer22"},
    {{"Familias", "FamCod", "FamNom", "FamNomKey"}, "FamCod ArtFam HisFam Familia1 Familia2", "FamCodKey"},
    {{"Zonas", "ZonCod", "ZonNom", "ZonNomKey"}, "ZonCod CliZon ProZon HisZon Zona1 Zona2", "ZonCodKey"},
    {{"NomCat", "NCatCod", "NCatNom", "NCatNomKey"}, "NCatCod CliCat ProCat Cate1 Cate2", "NCatCodKey"},
    {{"NomCon", "NConCod", "NConNom", "NConNomKey"}, "NConCod CabCon HisTex", "NConCodKey HisTex2"},
    {{"NomPla", "NPlaCod", "NPlaNom", "NPlaNomKey"}, "NPlaCod PCCod PLCod Planti1 Planti2", "NPlaCodKey"},
    {{"NomRef", "NRefCod", "NRefNom", "NRefNomKey"}, "NRefCod HisApl Refer1 Refer2", "NRefCodKey"},
    {{"NomTab", "NTabCod", "NTabNom", "NTabNomKey"}, "NTabCod CliTab Tabla1 Tabla2", "NTabCodKey"},
    {{"NomTar", "NTarCod", "NTarNom", "NTarNomKey"}, "NTarCod CliTar Tarifa1 Tarifa2 CabTar",
     "NTarCodKey TarCod"},
    {{"NomImp", "NImpCod", "NImpNom", "NImpNomKey"}, "NImpCod CliCodImp CodImp1 CodImp2", "NImpCodKey"},
    {{"Traspo", "TrasCod", "TrasNom", "TrasNomKey"}, "TrasCod CliTra ProTra", "TrasCodKey"},
    {{"Bancos", "BanCod", "BanNom", "BanNomKey"}, "BanCod Banco1 EmpBan", "BanCodKey CobBan CobBan2"},
    {{"Agentes", "AgeCod", "AgeNom", "AgeNomKey"},
     "AgeCod CliAge CabAge HisAge Agente1 Agente2 PLAge", "AgeCodKey"},
    {{"Operario", "OpeCod", "OpeNom", "OpeNomKey"}, "OpeCod Operario1 Operario2", "OpeCodKey Operario"},
    {{"Pagos", "PagCod", "PagNom", "PagNomKey"},
     "PagCod CliPag ProPag CabPag PagoNew Pago1 Pago2 PLPag", "PagCodKey"},
    {{"Series", "SerCod", "SerNom", "SerNomKey"}, "SerCod CabSer SeriePan", "SerCodKey"},
};

// Case counts here, unlike in box names; a table without a row gives null.
const GrupoConsulta* grupoDeTabla(const char* tabla) {
    for (const auto& e : kGrupos)
        if (qstrcmp(e.grupo.tabla, tabla) == 0) return &e.grupo;
    return nullptr;
}

// Splitting into words makes the match a whole one: "CliCod" is not found inside "CliCodKey".
bool enLista(const char* lista, const QString& campo) {
    const QStringList l = QString::fromLatin1(lista).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return l.contains(campo, Qt::CaseInsensitive);
}

bool es(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The counterpart of the document by TipoTercero: customers, suppliers or operators.
const GrupoConsulta* grupoTercero() {
    // Any other value gives null, and the callers then open no search.
    const QString t = db::sesion().TipoTercero;
    if (t == "C") return grupoDeTabla("Clientes");
    if (t == "P") return grupoDeTabla("Prove");
    if (t == "O") return grupoDeTabla("Operario");
    return nullptr;
}

// Trims the text and removes one "?" at its end.
void preparaTexto(QString& texto) {
    texto = vb::Trim(texto);
    if (texto.endsWith(QLatin1Char('?'))) texto.chop(1);
    texto = vb::Trim(texto);
}

void limpiaEleccion() {
    db::sesion().CodigoElegido.clear();
    db::sesion().NombreElegido.clear();
}

// When nothing was chosen the text stays as the caller left it, already tidied.
void aplicaEleccion(QString& texto) {
    if (!db::sesion().CodigoElegido.isEmpty()) texto = db::sesion().CodigoElegido;
}

// A box without a name is of no use here, as the name is what selects the table; ConsultaCodigo
// then works from the index it was given.
QLineEdit* cajaConFoco() {
    auto* le = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return (le && !le->objectName().isEmpty()) ? le : nullptr;
}

// Joins "no company open" and "no database" in a single null, so the callers have one case to
// test.
dao::Database* baseEmpresa() {
    auto& p = db::sesion().dbEmpresa;
    return p.isOpen() ? &p : nullptr;
}

// Modal, because the callers read the session's choice on the very next lines.
void abreModal(const char* ventana) { forms::abreFormulario(QString::fromLatin1(ventana), true); }

// Strips the characters the F11 searches drop.
void quitaSignos(QString& texto) {
    for (const char c : {'-', '\'', '=', '*', '+'}) QuitaCaracter(texto, QLatin1Char(c));
}

}  // namespace

// One state for the whole program: a new look-up overwrites the criteria of the one before, so
// each has to set what its window reads.
EstadoConsulta& estadoConsulta() {
    static EstadoConsulta e;
    return e;
}

namespace {
// The group whose code index ("ArtCodKey") or name index ("ArtNomKey") this is.
const GrupoConsulta* grupoDeIndice(const QString& indice) {
    // The table stores no code index; its name is the code column plus "Key", so "ArtCod" gives
    // "ArtCodKey".
    for (const auto& e : kGrupos)
        if (es(indice, e.grupo.indiceNombre) || es(indice, (QByteArray(e.grupo.codigo) + "Key").constData()))
            return &e.grupo;
    return nullptr;
}
}  // namespace

// A box of the convention, or (from a grid cell, where no box has the focus) an index.
static const GrupoConsulta* grupoDeCampoOIndice(const QString& campo) {
    const GrupoConsulta* g = GrupoDeCampo(campo);
    return g ? g : grupoDeIndice(campo);
}

const GrupoConsulta* GrupoDeCampo(const QString& campo, bool directa) {
    // These boxes come before the table because their meaning depends on the session, not on their
    // name alone.
    if (es(campo, "CabPer") || es(campo, "HisPer2")) return grupoTercero();
    // The agenda's entry code and the code range of its listing: customers or suppliers.
    if (es(campo, "AgendaCod") || es(campo, "MaeLis")) {
        // Outside the agenda program these two names belong to no group and open nothing.
        if (db::sesion().ProgramaActivo != "PAGENDA") return nullptr;
        return grupoDeTabla(db::sesion().TipoTercero == "C" ? "Clientes" : "Prove");
    }
    for (const auto& e : kGrupos) {
        // The names for direct calls, and the index names at the end, count only when `directa` is
        // set; a plain key press on such a box finds no group.
        if (enLista(e.campos, campo)) return &e.grupo;
        if (directa && enLista(e.directas, campo)) return &e.grupo;
    }
    return directa ? grupoDeIndice(campo) : nullptr;
}

namespace {

// The order of the search in anchoDeColumna: if two databases declare the same text column, the
// earlier one gives the width.
const db::BaseDatos kBases[] = {db::BaseDatos::Empresa, db::BaseDatos::Acceso, db::BaseDatos::Empresas,
                                db::BaseDatos::Postal, db::BaseDatos::Agenda};

// The width of a text column as its table declares it; 0 when no table has it as text.
int anchoDeColumna(const QString& columna) {
    // A column of that name that is not text, or has no size, does not end the search; later
    // tables are still tried.
    for (db::BaseDatos b : kBases)
        for (const db::DefTabla& t : db::tablasDe(b))
            if (const db::DefCampo* c = t.campo(columna); c && c->tipo == db::TipoCampo::Texto && c->tam > 0)
                return c->tam;
    return 0;
}

// The width of the first column of a table of `base` (the code the list look-up hands back).
int anchoPrimeraColumna(db::BaseDatos base, const QString& tabla) {
    // An unknown table, one without columns or a first column that is not text gives 0, and
    // ConsultaLista then takes six characters.
    const db::DefTabla* t = db::tabla(base, tabla);
    if (!t || t->campos.isEmpty()) return 0;
    const db::DefCampo& c = t->campos.first();
    return c.tipo == db::TipoCampo::Texto ? c.tam : 0;
}

}  // namespace

QString CortaAlAnchoDeClave(const QString& codigo, const QString& columna, bool f6) {
    // Codes of these columns come back whole, whatever width their tables declare.
    static const QStringList enteros = {"AlmCod", "TarCod", "TarECod", "ArtCod", "ArtNom"};
    // Names that stand for the code in the look-up keep the ten characters of the code.
    static const QStringList nombresDiez = {"CliNom", "ProNom"};
    if (enteros.contains(columna, Qt::CaseInsensitive)) return codigo;
    if (nombresDiez.contains(columna, Qt::CaseInsensitive) || (f6 && es(columna, "EmpNom")))
        return codigo.left(10);
    // Every other code as wide as its column (operators have ten characters, series two).
    const int ancho = anchoDeColumna(columna);
    // A column that no table declares as text falls back to six characters: "12345678" comes back
    // as "123456". An empty code stays empty, so a cancelled search still reads as cancelled.
    return codigo.left(ancho > 0 ? ancho : 6);
}

// ---- key handlers ---------------------------------------------------------------------------

void ConsultaF6(forms::FormBase*, QWidget* control) {
    auto* caja = qobject_cast<QLineEdit*>(control);
    if (!caja) return;
    QString texto = caja->text();
    const QString campo = caja->objectName();
    // Reset because BuscaPorNombre can end without a look-up that sets it, and a true left by an
    // earlier search by code would remain.
    estadoConsulta().ConsultaPorCodigo = false;
    BuscaPorNombre(texto, campo);
    // In the agenda program the entry code is put back with its blanks; elsewhere they are
    // trimmed.
    if (es(campo, "AgendaCod") && db::sesion().ProgramaActivo == "PAGENDA") caja->setText(texto);
    else caja->setText(vb::Trim(texto));
    caja->setFocus();
}

void ConsultaF11(forms::FormBase*, QWidget* control) {
    auto* caja = qobject_cast<QLineEdit*>(control);
    if (!caja) return;
    QString texto = caja->text();
    const QString campo = caja->objectName();
    // The signs are gone from the box even when nothing is chosen: "A-12" comes back as "A12".
    quitaSignos(texto);
    BuscaPorCodigo(texto, campo);
    caja->setText(vb::Trim(texto));
    // After a search from this box the focus stays wherever the window left it.
    if (!es(campo, "BuscaClien")) caja->setFocus();
}

void ConsultaF7(forms::FormBase*, QWidget* control) {
    auto* caja = qobject_cast<QLineEdit*>(control);
    if (!caja) return;
    QString texto = caja->text();
    BuscaArticulo(texto, caja->objectName());
    // If the focus has gone to a control that is not a text box, the box keeps its old text and
    // does not pull the focus back.
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) || !QApplication::focusWidget()) {
        caja->setText(texto);
        caja->setFocus();
    }
}

// Works as ConsultaF11, but the caller supplies the warehouse and the search is limited to the
// boxes that BuscaArticuloAlmacen accepts.
void ConsultaF11Almacen(QWidget* control, const QString& almacen) {
    auto* caja = qobject_cast<QLineEdit*>(control);
    if (!caja) return;
    QString texto = caja->text();
    quitaSignos(texto);
    BuscaArticuloAlmacen(almacen, texto, caja->objectName());
    caja->setText(vb::Trim(texto));
    caja->setFocus();
}

// The same steps as ConsultaF11Almacen; the difference is that BuscaStockAlmacen lists the table
// Almacen instead of Articulo.
void ConsultaF12Almacen(QWidget* control, const QString& almacen) {
    auto* caja = qobject_cast<QLineEdit*>(control);
    if (!caja) return;
    QString texto = caja->text();
    quitaSignos(texto);
    BuscaStockAlmacen(almacen, texto, caja->objectName());
    caja->setText(vb::Trim(texto));
    caja->setFocus();
}

// ---- dispatchers ----------------------------------------------------------------------------

void BuscaPorNombre(QString& texto, const QString& campo) {
    preparaTexto(texto);
    limpiaEleccion();
    if (es(campo, "EmpNom") || es(campo, "EmpCod")) {
        ConsultaLista("EmpNomKey", texto, "", "Empresas", false);
    } else if (es(campo, "CliPos") || es(campo, "ProPos") || es(campo, "AgePos")) {
        // Towns beginning with the text; the postal code goes back into the box.
        ConsultaLista("PosNomKey", texto, "", "Postal", false);
        // For towns ConsultaLista returns the pair swapped, the name in CodigoElegido and the
        // postal code in NombreElegido. The code is moved over here, or aplicaEleccion would write
        // the town into the box.
        if (!db::sesion().CodigoElegido.isEmpty())
            db::sesion().CodigoElegido = db::sesion().NombreElegido;
    } else if (es(campo, "IBAN2")) {
        ConsultaLista("EntNomKey", texto, "", "Entidades", false);
    } else if (const GrupoConsulta* g = grupoDeCampoOIndice(campo)) {
        // The name index makes this a search by name, though the box itself holds a code.
        ConsultaCodigo(QString::fromLatin1(g->indiceNombre), texto, "",
                       QString::fromLatin1(g->tabla), false);
    }
    aplicaEleccion(texto);
}

void BuscaPorCodigo(QString& texto, const QString& campo) {
    preparaTexto(texto);
    limpiaEleccion();
    const GrupoConsulta* g = nullptr;
    // This box follows TipoDocumento, not the TipoTercero used by grupoTercero: "C" searches
    // customers and any other value suppliers.
    if (es(campo, "BuscaClien"))
        g = grupoDeTabla(db::sesion().TipoDocumento == "C" ? "Clientes" : "Prove");
    else
        g = GrupoDeCampo(campo);
    // A box without a group opens no window; its text is just tidied.
    if (g) MuestraConsultaF11(g->codigo, g->nombre, texto, g->tabla);
    aplicaEleccion(texto);
}

void BuscaArticulo(QString& texto, const QString& campo) {
    preparaTexto(texto);
    // The caller gets upper-case text back even when nothing is chosen or the box is not an
    // article's.
    texto = texto.toUpper();
    limpiaEleccion();
    const GrupoConsulta* g = GrupoDeCampo(campo);
    if (g && qstrcmp(g->tabla, "Articulo") == 0) ConsultaCodigo("ArtCodKey", texto, "", "Articulo", true);
    aplicaEleccion(texto);
}

void BuscaPorCampo(QString& texto, const QString& campo) {
    limpiaEleccion();
    // The wide form of the search, so that index names and the boxes for direct calls are accepted
    // too. The text is not tidied here; ConsultaCodigo has done that before it calls.
    if (const GrupoConsulta* g = GrupoDeCampo(campo, true))
        MuestraConsultaF6(g->codigo, g->nombre, texto, g->tabla);
    aplicaEleccion(texto);
}

void BuscaArticuloAlmacen(const QString& almacen, QString& texto, const QString& campo) {
    preparaTexto(texto);
    limpiaEleccion();
    // Any other box gets its text tidied and no window.
    if (es(campo, "HisRef") || es(campo, "AlmArt"))
        MuestraConsultaF11Almacen("ArtCod", "ArtNom", almacen, texto, "Articulo");
    aplicaEleccion(texto);
}

void BuscaStockAlmacen(const QString& almacen, QString& texto, const QString& campo) {
    preparaTexto(texto);
    limpiaEleccion();
    // The same two boxes as in BuscaArticuloAlmacen.
    if (es(campo, "HisRef") || es(campo, "AlmArt"))
        MuestraConsultaF12Almacen("AlmCod", "AlmArt", almacen, texto, "Almacen");
    aplicaEleccion(texto);
}

// ---- generic look-ups -----------------------------------------------------------------------

void ConsultaCodigo(const QString& indice, const QString& clave, const QString& extra,
                    const QString& tabla, bool porCodigo) {
    EstadoConsulta& st = estadoConsulta();
    st.ConsultaPorCodigo = porCodigo;
    // The focused box has priority: its text replaces `clave` as the search text and its name
    // selects the table. Without one, `clave` and `indice` take their place. `clave` still serves
    // as the fixed key part of the statements below.
    QLineEdit* caja = cajaConFoco();
    QString texto = caja ? caja->text() : clave;
    const QString campo = caja ? caja->objectName() : indice;
    preparaTexto(texto);

    static const QStringList deLista = {"EmpCodKey", "EmpNomKey", "UseCodKey", "UseNomKey",
                                        "PosCodKey", "PosNomKey", "EntCodKey", "FacECodKey",
                                        "FacENomKey"};
    // These go to the plain list, which reads the table by its index. Its choice stays in the
    // session and this path writes nothing into the box.
    if (es(campo, "Key1") || es(campo, "Key2") || deLista.contains(indice, Qt::CaseInsensitive)) {
        ConsultaLista(indice, texto, extra, tabla, porCodigo);
        return;
    }

    // The searches over two tables or with a fixed key part. Values go as parameters.
    QString sql, codigo, nombre;
    QVariantList params;
    // Escaping makes wildcards typed by the user count as plain characters; the "*" added after it
    // asks for codes that begin with the text, so "AB" becomes "AB*". In PPLANTI the beginning
    // comes from `extra` for warehouse searches.
    const QString patron = dao::likeEscape(
        (es(indice, "AlmCodKey") && db::sesion().ProgramaActivo == "PPLANTI") ? extra : texto) + "*";
    if (es(indice, "AlmCodKey")) {
        // `clave` fixes the warehouse. The join brings the article's name and leaves out warehouse
        // rows whose article does not exist.
        sql = "SELECT Almacen.AlmArt, Articulo.ArtNom FROM Almacen, Articulo WHERE Almacen.AlmArt = "
              "Articulo.ArtCod AND Almacen.AlmCod = ? AND Almacen.AlmArt LIKE ? ORDER BY AlmArt";
        params = {clave, patron};
        codigo = "AlmArt";
        nombre = "ArtNom";
    } else if (es(indice, "TarCodKey")) {
        // The same join for the rates: `clave` is the rate and the pattern applies to the article
        // reference.
        sql = "SELECT Tarifas.TarRef, Articulo.ArtNom FROM Tarifas, Articulo WHERE Tarifas.TarRef = "
              "Articulo.ArtCod AND Tarifas.TarCod = ? AND Tarifas.TarRef LIKE ? ORDER BY TarRef";
        params = {clave, patron};
        codigo = "TarRef";
        nombre = "ArtNom";
    } else if (es(indice, "TarECodKey")) {
        sql = "SELECT TarifasE.TarERef, Articulo.ArtNom FROM TarifasE, Articulo WHERE "
              "TarifasE.TarERef = Articulo.ArtCod AND TarifasE.TarECod = ? AND TarifasE.TarERef "
              "LIKE ? ORDER BY TarERef";
        params = {clave, patron};
        codigo = "TarERef";
        nombre = "ArtNom";
    } else if (es(indice, "EnvCodKey")) {
        sql = "SELECT EnvCod, EnvNom FROM Envios WHERE EnvTip = ? AND EnvCli = ? AND EnvCod LIKE ? "
              "ORDER BY EnvCod";
        // Parameters are bound by position, so they have to follow the question marks: type,
        // owner, beginning of the code.
        params = {clave, extra, patron};
        codigo = "EnvCod";
        nombre = "EnvNom";
    } else if (es(indice, "FisCodKey")) {
        sql = "SELECT FisCod, FisNom FROM Fiscal WHERE FisTip = ? AND FisCli = ? AND FisCod LIKE ? "
              "ORDER BY FisCod";
        params = {clave, extra, patron};
        codigo = "FisCod";
        nombre = "FisNom";
    }
    if (!sql.isEmpty()) {
        // The window takes its rows from this statement, so the table name is emptied.
        // muestraRejilla does the reverse; whichever runs last leaves no criteria of the other
        // behind.
        st.CampoCodigoConsulta = codigo;
        st.CampoNombreConsulta = nombre;
        st.TablaConsulta.clear();
        st.TextoConsulta = texto;
        st.sentencia = sql;
        st.parametros = params;
        limpiaEleccion();
        abreModal("FQueryF6");
        if (!db::sesion().CodigoElegido.isEmpty()) texto = db::sesion().CodigoElegido;
        // This path writes the box itself and keeps the code at full length, whereas the searches
        // by group pass theirs through CortaAlAnchoDeClave.
        if (caja) {
            caja->setText(vb::Trim(texto));
            caja->setFocus();
        }
        return;
    }
    // A box outside the convention (a name box, a grid cell's editor): the index says the table.
    BuscaPorCampo(texto, GrupoDeCampo(campo, true) ? campo : indice);
}

namespace {
void muestraRejilla(const char* ventana, const QString& codigo, const QString& nombre,
                    const QString& texto, const QString& tabla) {
    EstadoConsulta& st = estadoConsulta();
    st.CampoCodigoConsulta = codigo;
    st.CampoNombreConsulta = nombre;
    st.TextoConsulta = texto;
    st.TablaConsulta = tabla;
    // A statement left by an earlier search of ConsultaCodigo would otherwise still be there
    // beside the table.
    st.sentencia.clear();
    st.parametros.clear();
    limpiaEleccion();
    abreModal(ventana);
}
}  // namespace

void MuestraConsultaF6(const QString& codigo, const QString& nombre, const QString& texto,
                       const QString& tabla) {
    muestraRejilla("FQueryF6", codigo, nombre, texto, tabla);
    auto& s = db::sesion();
    // Cut after the window has closed, because the row chosen there may be wider than the key it
    // goes into. The last argument adds "EmpNom" to the columns held to ten characters.
    s.CodigoElegido = CortaAlAnchoDeClave(s.CodigoElegido, codigo, true);
}

void MuestraConsultaF11(const QString& codigo, const QString& nombre, const QString& texto,
                        const QString& tabla) {
    // Set here because callers such as BuscaPorCodigo do not set it; MuestraConsultaF6 leaves the
    // value chosen by its caller.
    estadoConsulta().ConsultaPorCodigo = false;
    muestraRejilla("FQueryF11", codigo, nombre, texto, tabla);
    auto& s = db::sesion();
    s.CodigoElegido = CortaAlAnchoDeClave(s.CodigoElegido, codigo, false);
}

void MuestraConsultaF11Almacen(const QString& codigo, const QString& nombre,
                               const QString& almacen, const QString& texto, const QString& tabla) {
    // Two values have to reach the window: the article text travels here and the warehouse takes
    // the place of the search text. muestraRejilla does not touch this field, so it can be set
    // first.
    estadoConsulta().ArticuloConsulta = texto;
    muestraRejilla("FQueryF11Alm", codigo, nombre, almacen, tabla);
}

void MuestraConsultaF12Almacen(const QString& codigo, const QString& nombre,
                               const QString& almacen, const QString& texto, const QString& tabla) {
    // Split in the same way as in MuestraConsultaF11Almacen. Neither of the two shortens the
    // chosen code.
    estadoConsulta().ArticuloConsulta = texto;
    muestraRejilla("FQueryF12", codigo, nombre, almacen, tabla);
}

void ConsultaLista(const QString& indice, const QString& textoDado, const QString& extra,
                   const QString& tabla, bool porCodigo) {
    auto& s = db::sesion();
    limpiaEleccion();
    // Upper case to agree with the names, which are raised in the same way before they are
    // compared below.
    const QString texto = textoDado.toUpper();
    Q_UNUSED(extra);
    estadoConsulta().ConsultaPorCodigo = porCodigo;

    // The index decides the database and the table. The caller's `tabla` counts only for an index
    // not named below, which is looked up in the company's database.
    dao::Database* base = nullptr;
    QString nombreTabla = tabla;
    db::BaseDatos origen = db::BaseDatos::Empresa;
    if (es(indice, "EmpCodKey") || es(indice, "EmpNomKey")) {
        base = &s.dbEmpresas;
        nombreTabla = "Empresas";
        origen = db::BaseDatos::Empresas;
    } else if (es(indice, "FacECodKey") || es(indice, "FacENomKey")) {
        // The separate database is preferred while it is open; otherwise the shared one serves.
        base = s.dbEmpresasFacE.isOpen() ? &s.dbEmpresasFacE : &s.dbEmpresas;
        nombreTabla = "FacturaE";
        origen = db::BaseDatos::Empresas;
    } else if (es(indice, "UseCodKey") || es(indice, "UseNomKey")) {
        base = &s.dbAcceso;
        nombreTabla = "Usuario";
        origen = db::BaseDatos::Acceso;
    } else if (es(indice, "PosCodKey") || es(indice, "PosNomKey")) {
        base = &s.dbPostal;
        nombreTabla = "Postal";
        origen = db::BaseDatos::Postal;
    } else if (es(indice, "EntCodKey") || es(indice, "EntNomKey")) {
        base = s.dbPostal2.isOpen() ? &s.dbPostal2 : &s.dbPostal;
        nombreTabla = "Entidades";
        origen = db::BaseDatos::Postal;
    } else {
        base = baseEmpresa();
    }
    // Ends without a message; the choice was cleared above, so the caller sees a cancelled search.
    if (!base || !base->isOpen()) return;

    QStringList lineas;
    try {
        dao::Recordset rs = base->openTable(nombreTabla);
        rs.setIndex(indice);
        // Starts at the first entry equal to or after the text. The index keeps the rows in order,
        // so the loop can stop at the first one past the upper bound.
        rs.seek(">=", texto);
        // The upper bound of "begins with": Ñ has a higher character code than A to Z. For "MAD"
        // the bound is "MADÑÑÑ...", so "MADRID" stays in and "MAE" ends the list.
        const QString cota = texto + QString(15, QChar(0xD1));  // "Ñ"
        for (; !rs.noMatch() && !rs.eof(); rs.moveNext()) {
            const QString primera = rs.value(0).toString();
            const QString segunda = rs.fieldCount() > 1 ? rs.value(1).toString() : QString();
            // The column compared has to be the one the index sorts by, or the loop would stop too
            // early or too late.
            const QString comparado = porCodigo ? primera : segunda.toUpper();
            if (QString::compare(comparado, cota) > 0) break;
            // Laid out in 15, 50 and 5 characters, 70 in all. The first column opens the line,
            // which lets the code be cut from its left part after the choice.
            lineas.append(vb::ajustaIzquierda(primera, 15) + vb::ajustaIzquierda(segunda, 50) +
                          QString(5, QLatin1Char(' ')));
        }
    } catch (const dao::DaoError& e) {
        vb::MsgBox("Número de error: " + QString::number(e.number()) + "\r" + e.description(),
                   vb::vbCritical);
        return;
    }
    if (lineas.isEmpty()) return;
    // Left in the class before opening, because the window is built by name, without arguments.
    FQuery::lineasPendientes() = lineas;
    abreModal("FQuery");
    if (s.CodigoElegido.isEmpty()) return;
    if (es(indice, "PosNomKey")) {
        // A town search is after the name, so the two values change places: the name becomes the
        // choice and the first six characters of the line, the postal code, go to NombreElegido.
        const QString codigo = s.CodigoElegido;
        s.CodigoElegido = vb::Trim(s.NombreElegido);
        s.NombreElegido = vb::Trim(codigo.left(6));
        return;
    }
    // The chosen line begins with the table's first column: the code, as wide as it is.
    const int ancho = anchoPrimeraColumna(origen, nombreTabla);
    // Without a declared text width the first six characters are taken as the code.
    s.CodigoElegido = vb::Trim(s.CodigoElegido.left(ancho > 0 ? ancho : 6));
    s.NombreElegido = vb::Trim(s.NombreElegido);
}

void ConsultaDocumentos(const QString& indice, const QString& lado, const QString& clase,
                        const QString& serie, const QString& tercero, const QString& tabla) {
    auto& s = db::sesion();
    s.CodigoElegido.clear();
    QStringList lineas;
    dao::Database* base = baseEmpresa();
    // Without an open company, or with another index, no lines are gathered and the user is told
    // below that there are no documents.
    if (base && base->isOpen() && es(indice, "CabCodNumKey")) {
        try {
            dao::Recordset rs = base->openTable(tabla.isEmpty() ? QStringLiteral("Cabece") : tabla);
            rs.setIndex(indice);
            // Goes to the first document of this side, class, series and counterpart. The index
            // keeps that group together, so the first row that differs in any of the four ends the
            // list.
            rs.seek(">=", lado, clase, serie, tercero);
            const QString formato = s.FormatoImporte.isEmpty() ? "#,##0.00" : s.FormatoImporte;
            for (; !rs.noMatch() && !rs.eof(); rs.moveNext()) {
                if (rs.value("CabTip").toString() != lado || rs.value("CabDef").toString() != clase ||
                    rs.value("CabSer").toString() != serie || rs.value("CabPer").toString() != tercero)
                    break;
                const QDate fecha = rs.value("CabFec").toDate();
                const QString linea =
                    vb::ajustaIzquierda(rs.value("CabNum").toString(), 6) + " | " +
                    vb::ajustaDerecha(fecha.isValid() ? fecha.toString("dd/MM/yy") : QString(), 8) +
                    " | " + vb::ajustaIzquierda(rs.value("CabEst").toString(), 1) + " | " +
                    vb::ajustaIzquierda(rs.value("CabFac").toString(), 6) + " | " +
                    vb::ajustaDerecha(vb::Format(rs.value(22).toDouble(), formato), 18);
                // The fields and their separators take 51 characters (6, 8, 1, 6 and 18, with four
                // separators of three); the rest is filled up to 70.
                lineas.append(vb::ajustaIzquierda(linea, 70));
            }
        } catch (const dao::DaoError& e) {
            vb::MsgBox("Número de error: " + QString::number(e.number()) + "\r" + e.description(),
                       vb::vbCritical);
            // Leaves here so that the message about missing documents does not follow the error.
            return;
        }
    }
    if (lineas.isEmpty()) {
        vb::MsgBox("No existen documentos a consultar");
        return;
    }
    FQryDoc::lineasPendientes() = lineas;
    abreModal("FQryDoc");
}

void BuscaCodigoEAN(QString& codigo) {
    auto& s = db::sesion();
    // Without an open article table the code stays as it was read.
    if (!s.rsArticulo.isOpen()) return;
    dao::Recordset& rs = s.rsArticulo;
    rs.setIndex("ArtCodKey");
    rs.seek("=", codigo);
    // The article's own code comes first: a text that is both one article's code and another's
    // second code stays unchanged.
    if (!rs.noMatch()) return;
    rs.setIndex("ArtCod2Key");
    rs.seek("=", codigo);
    // The second code is replaced by the article's own; one found in neither index stays as given.
    // The session's recordset is left on another index and row, so whoever uses it next has to set
    // both again.
    if (!rs.noMatch()) codigo = rs.value("ArtCod").toString();
}

// Must run before the first look-up: the search windows are opened by these names, which have to
// match those given to abreModal. A new window is built for each opening.
void registraVentanasConsulta() {
    forms::registraFormulario("FQueryF6", [] { return new FQueryF6; });
    forms::registraFormulario("FQueryF11", [] { return new FQueryF11; });
    forms::registraFormulario("FQueryF11Alm", [] { return new FQueryF11Alm; });
    forms::registraFormulario("FQueryF12", [] { return new FQueryF12; });
    forms::registraFormulario("FQuery", [] { return new FQuery; });
    forms::registraFormulario("FQryDoc", [] { return new FQryDoc; });
}

bool ConfirmaOperario(forms::FormBase* ventana, const QString& caja, bool consulta) {
    db::Sesion& s = db::sesion();
    // The box is rewritten with the tidied code even when the check fails later.
    const QString codigo = ventana->texto(caja).trimmed().toUpper();
    ventana->setTexto(caja, codigo);
    if (consulta) {
        s.CodigoElegido.clear();
        ConsultaCodigo(QStringLiteral("OpeCodKey"), codigo, QString(), QStringLiteral("Operario"), true);
        if (!s.CodigoElegido.isEmpty()) ventana->setTexto(caja, s.CodigoElegido.trimmed());
        ventana->foco(caja);
        // A choice made in the list does not confirm the operator by itself; the caller has to ask
        // again with `consulta` false.
        return false;
    }
    // An empty box is refused without a message and without moving the focus.
    if (codigo.isEmpty()) return false;
    dao::Recordset& rs = engine::tabla(s.rsOperario, "Operario");
    if (!engine::buscaIgual(rs, "OpeCodKey", {codigo})) {
        // Hands the unknown code to the operators' window. It is cleared afterwards so that a
        // later opening does not find it.
        s.CodigoPasado = codigo;
        forms::abreFormulario(QStringLiteral("FOpe"), true);
        s.CodigoPasado.clear();
        ventana->foco(caja);
        // False even if the operator was added in that window: true is returned only when a call
        // finds the code in the table straight away.
        return false;
    }
    return true;
}

}  // namespace shell
