/*
 * Builds the behaviour that the two price windows share in MaestroPrecios, then the tariff window
 * FTarifa on top of it. Code and article form the key: Enter in each box checks it against its own
 * table, and once the article is resolved the pair is sought and its price is loaded or cleared.
 * Look-ups hand back a choice through the session's CodigoElegido, and the article window receives
 * a code through CodigoPasado. The shared methods read the definition's claves by position, so the
 * code must come first and the article second.
 */
#include "masters/FTarifa.h"

#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/RegistroProcesos.h"
#include "shell/UtilidadesShell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace masters {

namespace {

const char* const kMsgPrecio = "Introduzca un precio numérico. Pulse una tecla. ";
const char* const kMsgTarifaNoExiste = "Esta Tarífa no existe. Pulse una tecla. ";
const char* const kMsgArticuloNoExiste = "Este Artículo no existe. Pulse una tecla. ";

}  // namespace

// ---- shared with the special prices ---------------------------------------------------------

QList<BotonBarra> MaestroPrecios::barraPrecios(const QString& listado) {
    // The Propio buttons are told apart by their tooltip in botonPropio, so a text changed here
    // must be changed there too. Separators take up a position as well: Ultimo Registro is 4 and
    // Búsqueda de Artículos is 16.
    return {
        {Rol::Propio, "Primer Registro"},
        {Rol::Anterior, "Registro Anterior"},
        {Rol::Siguiente, "Siguiente Registro"},
        {Rol::Propio, "Ultimo Registro"},
        {Rol::Separador},
        {Rol::Grabar, "Grabar Registro"},
        {Rol::Borrar, "Borrar Registro"},
        {Rol::Separador},
        {Rol::Calculadora, "Calculadora"},
        {Rol::Ventana, "Listados", listado},
        {Rol::Separador},
        {Rol::Ayuda, "Ayuda"},
        {Rol::Separador},
        {Rol::BusquedaNombre, "Búsqueda por Nombre"},
        {Rol::Separador},
        {Rol::Propio, "Búsqueda de Artículos"},
        {Rol::Separador},
        {Rol::Salir, "Salir"},
    };
}

// Works on a recordset of its own, so the seek does not move the row on which the form stands. An
// empty code and a code not found both give an empty name.
QString MaestroPrecios::nombreDe(const QString& tabla, const QString& indice, const QString& campo,
                                 const QString& cod) {
    if (cod.isEmpty()) return {};
    dao::Recordset r = db::sesion().dbEmpresa.openTable(tabla);
    // A seek runs on the current index, so the index has to be set first.
    r.setIndex(indice);
    r.seek(dao::SeekOp::Equal, {cod});
    return r.noMatch() ? QString() : r.field(campo).toString();
}

// An empty code counts as not existing and opens no table; this is how a blank key box is refused
// when FTarifa tests a row before saving.
bool MaestroPrecios::existe(const QString& tabla, const QString& indice, const QString& cod) {
    if (cod.isEmpty()) return false;
    dao::Recordset r = db::sesion().dbEmpresa.openTable(tabla);
    r.setIndex(indice);
    r.seek(dao::SeekOp::Equal, {cod});
    return !r.noMatch();
}

bool MaestroPrecios::resuelveArticulo(const QString& campo, const QString& nombre) {
    QString cod = texto(campo).trimmed().toUpper();
    shell::BuscaCodigoEAN(cod);
    // Written back only after the EAN step, so the box shows the very code that is sought and
    // later used in the key.
    setTexto(campo, cod);
    if (existe("Articulo", "ArtCodKey", cod)) {
        setTexto(nombre, nombreDe("Articulo", "ArtCodKey", "ArtNom", cod));
        return true;
    }
    // The unknown code travels in CodigoPasado and is cleared when the window closes, so it does
    // not linger in the session for another window. Both callbacks capture by copy because the
    // locals do not outlive this call.
    abreVentana(
        "FArti", true, [cod] { db::sesion().CodigoPasado = cod; },
        [this, campo] {
            db::sesion().CodigoPasado.clear();
            foco(campo);
        });
    return false;
}

// The key boxes take their names from claves, while Nombre1, Nombre2 and BuscaArt are fixed names.
// The subclasses fill and clear the two name labels by those names.
void MaestroPrecios::montaCajas(const QString& rotulo, int ancho, const QString& boton, const QString& tooltip,
                                const QString& ventanaBoton, const QList<QWidget*>& cifras) {
    const QString cod = definicion().claves[0], ref = definicion().claves[1];
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    raiz->addWidget(montaBarra());
    auto* g = new QGridLayout;
    auto* n1 = forms::label("Nombre1");
    auto* n2 = forms::label("Nombre2");
    for (QLabel* l : {n1, n2}) l->setMinimumWidth(360);
    fila(g, 0, rotulo, {caja(cod, ancho, ancho + 2), lupa(boton, tooltip), n1});
    fila(g, 1, "Artículo", {caja(ref, 15, 16), lupa("BuscaArt", "Acceso a Artículos"), n2});
    g->addWidget(etiquetaDe("Precio"), 2, 0);
    auto* h = new QHBoxLayout;
    for (QWidget* w : cifras) {
        // Captions mixed in with the figures, such as the discount label of FTarifaE, fail this
        // cast and are simply laid out.
        if (auto* le = qobject_cast<QLineEdit*>(w)) {
            le->setAlignment(Qt::AlignRight);
            // A figure belongs to a complete key. The code is tested before the article, so with
            // both boxes empty the focus goes to the code.
            onGotFocus(le->objectName(), [this, cod, ref] {
                if (texto(cod).trimmed().isEmpty()) foco(cod);
                else if (texto(ref).trimmed().isEmpty()) foco(ref);
            });
        }
        h->addWidget(w);
    }
    h->addStretch();
    g->addLayout(h, 2, 1);
    g->setColumnStretch(1, 1);
    raiz->addLayout(g);
    raiz->addStretch();
    enlazaVentana(boton, ventanaBoton, true, {}, [this, cod] { foco(cod); });
    enlazaVentana("BuscaArt", "FArti", true, {}, [this, ref] { foco(ref); });
}

// Enter goes through when the code is found, and also after a database error has been shown. For
// an empty or unknown code it is discarded and stopped, which keeps the user in the box.
void MaestroPrecios::entraCodigoClave(forms::Evento& e, const QString& indice, const QString& tabla,
                                      const QString& campoNombre, const QString& ventana) {
    const QString campo = definicion().claves[0];
    if (e.esCaracter('?')) {
        e.descartar();
        e.detener();
        const QString t = texto(campo).trimmed();
        foco(campo);
        shell::ConsultaCodigo(indice, t, QString(), tabla, true);
        // With nothing chosen the text already typed is kept.
        if (!db::sesion().CodigoElegido.isEmpty()) setTexto(campo, db::sesion().CodigoElegido.trimmed());
        foco(campo);
        return;
    }
    if (!e.esEnter()) return;
    const QString cod = codigo();
    setTexto(campo, cod);
    if (!cod.isEmpty()) {
        try {
            if (existe(tabla, indice, cod)) {
                setTexto("Nombre1", nombreDe(tabla, indice, campoNombre, cod));
                return;
            }
        } catch (const dao::DaoError& ex) {
            shell::MuestraErroresRegistro(ex);
            return;
        }
    }
    e.descartar();
    e.detener();
    // An empty code gets this far too, but opens no window.
    if (!cod.isEmpty()) abreVentana(ventana, true, {}, [this, campo] { foco(campo); });
}

// Reads the text in Spanish notation: dots are dropped as thousands separators and the comma
// becomes the decimal point. "1.234,56" is tested as 1234.56, and "12.5" as 125. An empty box is
// not a number and is refused.
bool MaestroPrecios::numeroValido(const QString& campo) {
    QString p = texto(campo).trimmed();
    p.remove(QLatin1Char('.'));
    p.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    p.toDouble(&ok);
    if (ok) return true;
    vb::MsgBox(QString::fromUtf8(kMsgPrecio), vb::vbCritical);
    foco(campo);
    return false;
}

// Positions count from 1 while the list counts from 0; one outside the bar is ignored.
void MaestroPrecios::botonPropio(int pos) {
    const auto& barra = definicion().barra;
    if (pos < 1 || pos > barra.size()) return;
    const QString t = barra[pos - 1].tooltip;
    if (t == QLatin1String("Primer Registro")) extremo(true);
    else if (t == QLatin1String("Ultimo Registro")) extremo(false);
    else if (t == QString::fromUtf8("Búsqueda de Artículos")) shell::ConsultaF7(this, controlActivo());
}

// Uses the form's own recordset, so the row reached becomes the current one. The subclass decides
// through claveExtremo between a seek and the plain ends of the table.
void MaestroPrecios::extremo(bool primero) {
    dao::Recordset& r = rs();
    const QVariantList k = claveExtremo(primero);
    try {
        r.setIndex(definicion().indiceCodigo);
        if (k.isEmpty()) {
            if (primero) r.moveFirst();
            else r.moveLast();
        } else {
            r.seek(primero ? dao::SeekOp::GreaterEqual : dao::SeekOp::LessEqual, k);
        }
        // An empty table, a seek without a match and a row that is not admitted all end in cleared
        // fields instead of a loaded row.
        if (!r.hasCurrent() || r.noMatch() || !filaAdmitida()) {
            LimpiaCampos(false);
            return;
        }
    } catch (const dao::DaoError&) {
        // The screen stays as it was, without a message.
        return;
    }
    cargaRegistroActual();
}

// ---- tariffs --------------------------------------------------------------------------------

DefinicionMaestro FTarifa::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FTarifa");
    d.caption = QStringLiteral("Gestión de Tarífas de Precios");
    // The sizes are given width first for this window.
    d.modo1 = {2985, 10575, 2500, 2000};
    d.modo2 = {3000, 12060, 4500, 3000};
    d.tabla = QStringLiteral("Tarifas");
    // A pointer to a member: it names which recordset of the session the base class has to use.
    d.recordset = &db::Sesion::rsTarifas;
    d.indiceCodigo = QStringLiteral("TarCodKey");
    // puedeGrabar also relies on this order when it takes k[0] as the tariff and k[1] as the
    // article.
    d.claves = {QStringLiteral("TarCod"), QStringLiteral("TarRef")};
    d.claveManual = true;
    d.barra = barraPrecios("FLisTar");
    return d;
}

FTarifa::FTarifa() : MaestroPrecios(definicion()) {
    montaCajas("Código", 6, "BuscaTar", "Acceso a Nombres de Tarífas", "FichNom", {caja("TarPre", 12, 14, "P")});
    onKeyPress("TarCod", [this](forms::Evento& e) { entraTarifa(e); });
    onKeyPress("TarRef", [this](forms::Evento& e) { entraArticulo(e); });
    onKeyPress("TarPre", [this](forms::Evento& e) {
        // Enter alone saves; other keys go through the amount filter. The focus returns to the
        // code only after a successful save, ready for the next price.
        if (!e.esEnter()) {
            shell::SoloImportes(e);
            return;
        }
        e.descartar();
        e.detener();
        if (GrabarRegistro()) foco("TarCod");
    });
}

void FTarifa::entraTarifa(forms::Evento& e) {
    // An unknown tariff is created among the name tables.
    entraCodigoClave(e, "NTarCodKey", "NomTar", "NTarNom", "FichNom");
}

void FTarifa::entraArticulo(forms::Evento& e) {
    if (e.esCaracter('?')) {
        e.descartar();
        e.detener();
        consultaArticulo();
        return;
    }
    if (!e.esEnter()) return;
    // Upper case and without outer blanks, so a box holding only spaces counts as empty and is
    // emptied below while Enter is dropped.
    QString cod = texto("TarRef").trimmed().toUpper();
    if (cod.isEmpty()) {
        setTexto("TarRef", cod);
        e.descartar();
        e.detener();
        return;
    }
    try {
        if (!resuelveArticulo("TarRef", "Nombre2")) {
            e.descartar();
            e.detener();
            return;
        }
        // Reached only with an existing article. Enter has not been discarded on this path, so its
        // usual handling follows.
        buscaPar();
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
    }
}

// A pair without a row is no error: the old price is cleared so that it cannot be taken for the
// price of the new pair.
void FTarifa::buscaPar() {
    if (buscaClave(clave())) {
        cargaRegistroActual();
    } else {
        LimpiaCampos(false);
    }
}

void FTarifa::consultaArticulo() {
    QString t = texto("TarRef").trimmed();
    // A question mark left at the end is not part of the code: "AB?" becomes "AB".
    if (t.endsWith(u'?')) t.chop(1);
    foco("TarRef");
    // The articles of this tariff whose code begins with the text typed.
    setTexto("TarRef", t);
    shell::ConsultaCodigo("TarCodKey", texto("TarCod").trimmed().toUpper(), QString(), "Tarifas", true);
    const QString elegido = db::sesion().CodigoElegido.trimmed();
    if (!elegido.isEmpty()) setTexto("TarRef", elegido);
    try {
        // The order of the test matters: without a choice the fields are cleared and no search is
        // made.
        if (elegido.isEmpty() || !buscaClave(clave())) LimpiaCampos(false);
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
    }
    foco("TarRef");
}

void FTarifa::editarPropio() { muestraNombres(); }

// Both names are looked up again from the key boxes. After a database error the labels not yet
// written keep their text.
void FTarifa::muestraNombres() {
    try {
        setTexto("Nombre1", nombreDe("NomTar", "NTarCodKey", "NTarNom", codigo()));
        setTexto("Nombre2", nombreDe("Articulo", "ArtCodKey", "ArtNom", texto("TarRef").trimmed().toUpper()));
    } catch (const dao::DaoError&) {
    }
}

// With bTodos false only the price goes, so names already resolved for the typed key stay on
// screen.
void FTarifa::limpiarPropio(bool bTodos) {
    setTexto("TarPre", QString());
    if (bTodos) {
        setTexto("Nombre1", QString());
        setTexto("Nombre2", QString());
    }
}

// The tests run in the order of the boxes and stop at the first failure, with the focus on the box
// to correct. A database error also refuses the save, since the codes could not be checked.
bool FTarifa::puedeGrabar() {
    // A price belongs to a known tariff and a known article, and is a number (0 included).
    const QVariantList k = clave();
    try {
        if (!existe("NomTar", "NTarCodKey", k[0].toString())) {
            vb::MsgBox(QString::fromUtf8(kMsgTarifaNoExiste), vb::vbCritical);
            foco("TarCod");
            return false;
        }
        if (!existe("Articulo", "ArtCodKey", k[1].toString())) {
            vb::MsgBox(QString::fromUtf8(kMsgArticuloNoExiste), vb::vbCritical);
            foco("TarRef");
            return false;
        }
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
        return false;
    }
    return numeroValido("TarPre");
}

// Limits First and Last to the area of the typed tariff; without a code the ends of the whole
// table are used.
QVariantList FTarifa::claveExtremo(bool primero) {
    const QString cod = codigo();
    if (cod.isEmpty()) return {};
    // An empty article sorts before the others and a run of z after ordinary upper-case codes. For
    // tariff T1 with articles A1 and B2, First seeks from (T1, "") and reaches A1, while Last
    // seeks back from (T1, zzz...) and reaches B2.
    return {cod, primero ? QString() : QStringLiteral("zzzzzzzzzzzzzzz")};
}

}  // namespace masters
