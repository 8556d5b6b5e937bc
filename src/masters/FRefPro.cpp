/*
 * Keeps, for one supplier at a time, the articles with their reference, prices, discount and
 * units, in a grid directly over the RefPro table. Control starts in the Prove1 box: Enter looks
 * the code up in Prove and cargaFilas loads its rows, while an unknown code opens FProve. From
 * then on m_codigo is the supplier that inserts, the duplicate test and the reload work with. Cell
 * edits pass through antesDeCelda, which checks or replaces the value, and then despuesDeCelda,
 * which recalculates the net price. Escape returns to the supplier box through saleDeRejilla.
 */
#include "masters/FRefPro.h"

#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace masters {

namespace {
const char* const kMsgSinReferencia = "El campo de Referencia no puede estar vacío. Pulse una tecla. ";
const char* const kMsgArticuloNoExiste = "Este Artículo no existe. Pulse una tecla. ";
const char* const kMsgDuplicada = "Esta Referencia ya existe. No pueden duplicarse. Pulse una tecla. ";
}  // namespace

// The discount is a percentage, not a fraction: 80 gross with 12.5 gives 80 - 80 * 12.5 / 100 =
// 70. The range is not checked, so a negative discount raises the price.
double PrecioNeto(double bruto, double descuento) {
    return descuento == 0 ? bruto : bruto - bruto * descuento / 100.0;
}

DefinicionMaestro FRefPro::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FRefPro");
    d.caption = QStringLiteral("Gestión de Referencias de Proveedores");
    d.modo1 = {5565, 11115, 1200, 2000};
    d.modo2 = {6975, 12795, 2500, 3000};
    d.tabla = QStringLiteral("RefPro");
    d.recordset = &db::Sesion::rsRefPro;
    d.indiceCodigo = QStringLiteral("RefArtKey");
    d.claves = {QStringLiteral("Prove1")};
    d.claveManual = true;
    // The order matters: botonPropio compares positions that start at 1 and count the separators,
    // so Grabar Registro is 2 and Borrar Registro is 3. An entry added before them shifts both
    // numbers.
    d.barra = {
        {Rol::Separador},
        {Rol::Propio, "Grabar Registro"},
        {Rol::Propio, "Borrar Registro"},
        {Rol::Separador},
        {Rol::Calculadora, "Calculadora"},
        {Rol::Ventana, "Listados", "FLisRef"},
        {Rol::Separador},
        {Rol::Ayuda, "Ayuda"},
        {Rol::Separador},
        {Rol::BusquedaNombre, "Búsqueda por Nombre"},
        {Rol::Separador},
        {Rol::Salir, "Salir"},
    };
    return d;
}

FRefPro::FRefPro() : MaestroBase(definicion()) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    raiz->addWidget(montaBarra());
    auto* h = new QHBoxLayout;
    h->addWidget(etiquetaDe("Proveedor"));
    h->addWidget(caja("Prove1", 10, 12));
    h->addWidget(lupa("BuscaPro", "Acceso a Proveedores"));
    auto* nom = forms::label("NomPro1");
    nom->setMinimumWidth(300);
    h->addWidget(nom);
    h->addStretch();
    raiz->addLayout(h);

    const db::Sesion& s = db::sesion();
    m_rejilla = new forms::Rejilla("TDBGRef");
    auto neto = columna("RefPre", "Precio Neto", s.FormatoPrecio, 110);
    neto.bloqueada = true;  // worked out from the gross price and the discount
    m_rejilla->setColumnas({columna("RefArt", "Artículo", {}, 120), columna("RefPro", "RefPro", {}, 0, true),
                            columna("RefRef", "Referencia Provee.", {}, 140),
                            columna("RefPreB", "Precio Bruto", s.FormatoPrecio, 110),
                            columna("RefDto", "% Dto.", s.FormatoPorcentaje, 70), neto,
                            columna("RefUni", "Unidades", s.FormatoCantidad, 90)});
    m_rejilla->setFilaNueva(true);
    m_rejilla->setBorraConTecla(true);  // the grid's own deletion, without a question
    m_rejilla->setEnabled(false);
    raiz->addWidget(m_rejilla, 1);

    onKeyPress("Prove1", [this](forms::Evento& e) { entraProveedor(e); });
    onBeforeColUpdate("TDBGRef", [this](forms::Evento& e) { antesDeCelda(e); });
    onAfterColUpdate("TDBGRef", [this](forms::Evento& e) { despuesDeCelda(e); });
    // A new row needs an article, and its pair with the supplier must not exist yet. Otherwise the
    // insert is cancelled, without a message when the article is blank.
    onBeforeInsert("TDBGRef", [this](forms::Evento& e) {
        QVariantMap v = e.valor.toMap();
        const QString art = v.value("RefArt").toString().trimmed();
        if (art.isEmpty()) {
            e.cancelar = true;
            return;
        }
        if (existePar(art)) {
            vb::MsgBox(QString::fromUtf8(kMsgDuplicada), vb::vbCritical);
            e.cancelar = true;
            return;
        }
        // The supplier code is not asked for in the grid, so it is added here; without it the row
        // would fall outside the filter of cargaFilas. Numbers already in the map are kept, the
        // rest start at 0.
        v.insert("RefPro", m_codigo);
        for (const char* c : {"RefPreB", "RefDto", "RefPre", "RefUni"})
            if (!v.contains(c)) v.insert(c, 0.0);
        e.valor = v;
    });
    onKeyDown("TDBGRef", [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            saleDeRejilla();
            return;
        }
        // The article look-ups of the article column: by name, by code, the article list.
        const int f = m_rejilla->filaActual(), c = m_rejilla->columnaActual();
        if (f < 0 || m_rejilla->columnas().value(c).campo != QLatin1String("RefArt")) return;
        if (e.tecla != Qt::Key_F6 && e.tecla != Qt::Key_F11 && e.tecla != Qt::Key_F7) return;
        e.descartar();
        // A new row has no stored article, so the search starts from empty text. The choice comes
        // back in CodigoElegido; if that is empty the cell stays as it was.
        QString t = m_rejilla->esFilaNueva(f) ? QString() : m_rejilla->valor(f, "RefArt").toString();
        if (e.tecla == Qt::Key_F6) shell::BuscaPorNombre(t, "Articulo1");
        else if (e.tecla == Qt::Key_F11) shell::BuscaPorCodigo(t, "Articulo1");
        else shell::BuscaArticulo(t, "Articulo1");
        const QString elegido = db::sesion().CodigoElegido.trimmed();
        if (!elegido.isEmpty()) m_rejilla->escribeCelda(f, c, elegido);
    });
    enlazaVentana("BuscaPro", "FProve", true, {}, [this] { foco("Prove1"); });
}

// A '?' opens the supplier list starting from the text in the box, Enter takes the code as typed,
// and other keys pass through. The code is trimmed and upper-cased, so p01 is sought as P01.
void FRefPro::entraProveedor(forms::Evento& e) {
    const bool consulta = e.esCaracter('?');
    if (!consulta && !e.esEnter()) return;
    e.descartar();
    e.detener();
    QString cod = texto("Prove1").trimmed().toUpper();
    if (consulta) {
        foco("Prove1");
        shell::ConsultaCodigo("ProCodKey", cod, QString(), "Prove", true);
        cod = db::sesion().CodigoElegido.trimmed().toUpper();
    }
    setTexto("Prove1", cod);
    if (cod.isEmpty()) return;
    QString nombre;
    bool existe = false;
    try {
        dao::Recordset r = db::sesion().dbEmpresa.openTable("Prove");
        r.setIndex("ProCodKey");
        r.seek(dao::SeekOp::Equal, {cod});
        existe = !r.noMatch();
        if (existe) nombre = r.field("ProNom").toString();
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
        return;
    }
    if (!existe) {
        // The supplier is created with the code typed.
        abreVentana(
            "FProve", true, [cod] { db::sesion().CodigoPasado = cod; },
            [this] {
                // Cleared so that a later opening of FProve does not pick up this code. No rows
                // are loaded here: the user presses Enter in Prove1 again.
                db::sesion().CodigoPasado.clear();
                foco("Prove1");
            });
        return;
    }
    if (consulta) return;  // the rows load on the next Enter
    setTexto("NomPro1", nombre);
    cargaFilas(cod);
}

// Sets m_codigo before the grid takes the focus, since inserts and existePar read it. Grabar
// Registro also calls this for the supplier already shown, so it must work as a reload too.
void FRefPro::cargaFilas(const QString& codigo) {
    m_codigo = codigo;
    m_rejilla->setFuente(forms::FuenteDao::tabla(db::sesion().dbEmpresa, "RefPro", "RefPro = ?", {codigo}, "RefArt"));
    m_rejilla->setEnabled(true);
    m_rejilla->setFocus();
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setFilaActual(m_rejilla->numeroFilas());
    m_rejilla->setDescartarPrimeraTecla(true);
    db::sesion().EnRejilla = true;
}

// Reverses the grid state set by cargaFilas so another supplier can be typed. The rows and
// m_codigo stay, so Grabar Registro can still reload them after Escape.
void FRefPro::saleDeRejilla() {
    db::sesion().EnRejilla = false;
    habilita("Prove1", true);
    habilita("BuscaPro", true);
    m_rejilla->setEnabled(false);
    foco("Prove1");
}

// Tells whether the current supplier already has this article. The values must follow the order of
// the RefArtKey key, article first and supplier second; swapped, the seek would look for a
// different pair.
bool FRefPro::existePar(const QString& articulo) const {
    dao::Recordset r = db::sesion().dbEmpresa.openTable("RefPro");
    r.setIndex("RefArtKey");
    r.seek(dao::SeekOp::Equal, {articulo, m_codigo});
    return !r.noMatch();
}

// Accepts, replaces (through e.valor) or refuses a typed value; a refusal sets e.cancelar. The
// article must exist in Articulo, and the other columns are refused until the row has an article.
// Blank prices, discounts and units become 0.
void FRefPro::antesDeCelda(forms::Evento& e) {
    const QString campo = m_rejilla->columnas().value(e.columna).campo;
    auto rechaza = [&e](const char* m) {
        vb::MsgBox(QString::fromUtf8(m), vb::vbCritical);
        e.cancelar = true;
    };
    const QString artFila = e.fila >= 0 ? m_rejilla->valor(e.fila, "RefArt").toString().trimmed() : QString();
    try {
        if (campo == QLatin1String("RefArt")) {
            QString v = e.valor.toString().trimmed().toUpper();
            if (v.isEmpty() && artFila.isEmpty()) return rechaza(kMsgSinReferencia);
            // A final ? asks for the article list: AB? opens it from AB and the chosen code
            // replaces the text. With nothing chosen, v is empty and is refused as an unknown
            // article.
            if (v.endsWith(u'?')) {
                shell::ConsultaCodigo("ArtCodKey", v.chopped(1), QString(), "Articulo", true);
                v = db::sesion().CodigoElegido.trimmed();
            } else {
                shell::BuscaCodigoEAN(v);
            }
            QString hallado;
            if (!v.isEmpty()) {
                dao::Recordset r = db::sesion().dbEmpresa.openTable("Articulo");
                r.setIndex("ArtCodKey");
                r.seek(dao::SeekOp::Equal, {v});
                if (!r.noMatch()) hallado = r.field("ArtCod").toString();
            }
            if (hallado.isEmpty()) return rechaza(kMsgArticuloNoExiste);
            // The row's own article is let through, because existePar would find the row itself
            // and report a duplicate. What is stored is the code as Articulo spells it.
            if (e.fila >= 0 && hallado.compare(artFila, Qt::CaseInsensitive) != 0 && existePar(hallado))
                return rechaza(kMsgDuplicada);
            e.valor = hallado;
            return;
        }
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
        e.cancelar = true;
        return;
    }
    if (artFila.isEmpty()) return rechaza(kMsgSinReferencia);
    if (campo == QLatin1String("RefPreB") || campo == QLatin1String("RefDto") || campo == QLatin1String("RefUni")) {
        const QString t = e.valor.toString().trimmed();
        e.valor = t.isEmpty() ? 0.0 : shell::ValorDeTexto(t);
    }
}

// Either cell changes the net, so both are read again. With 200 gross, moving the discount from 10
// to 15 takes the net from 180 to 170.
void FRefPro::despuesDeCelda(forms::Evento& e) {
    const QString campo = m_rejilla->columnas().value(e.columna).campo;
    if (campo != QLatin1String("RefPreB") && campo != QLatin1String("RefDto")) return;
    const double neto = PrecioNeto(m_rejilla->valor(e.fila, "RefPreB").toDouble(),
                                   m_rejilla->valor(e.fila, "RefDto").toDouble());
    try {
        m_rejilla->fuente()->escribe(e.fila, "RefPre", neto);
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
    }
    m_rejilla->refresca();
}

void FRefPro::botonPropio(int pos) {
    const int f = m_rejilla->filaActual();
    if (pos == 2) {
        // Every cell is stored as it is accepted: the save shows the rows again in article order.
        if (!m_codigo.isEmpty()) cargaFilas(m_codigo);
        return;
    }
    if (pos != 3 || f < 0 || m_rejilla->esFilaNueva(f)) return;
    if (vb::MsgBox(QString::fromUtf8(kMsgSuprimir), vb::vbYesNo | vb::vbQuestion, "Atención") != vb::vbYes) return;
    try {
        // Tested after the answer, because the row may have left the table while the question was
        // open. In that case, or if the test fails, nothing is deleted.
        if (!existePar(m_rejilla->valor(f, "RefArt").toString())) return;
    } catch (const dao::DaoError&) {
        return;
    }
    m_rejilla->borraFila(f);
    m_rejilla->setFocus();
}

}  // namespace masters
