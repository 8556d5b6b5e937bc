// The agents' commission bands. Lineal: one agent, one tariff, one article per row with an
// amount band and a discount band. Mensual: the agent's general amount bands, kept under the
// reserved tariff "TABLAS".
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace masters {

namespace {
// Column positions in the grid, counted from 0 with the hidden ones included: IdCom, ComCod and
// ComTar take 0 to 2, the reference is 3 and the first band limit 4. They must follow the column
// list in the constructor.
constexpr int kRef = 3, kPrimeraBanda = 4;
const char* const kBandas[6] = {"ComCan1", "ComCan2", "ComComI", "ComDes1", "ComDes2", "ComComD"};
}  // namespace

// One class serves both windows. With lineal the path is agent, tariff, grid; without it there is
// no tariff box, and a valid agent opens the grid directly. Escape goes back the same way: from
// the grid to the agent box, and from there out of the window.
FComAge::FComAge(bool lineal)
    : forms::FormBase(lineal ? QStringLiteral("FComAge1") : QStringLiteral("FComAge2")), m_lineal(lineal) {
    setCaption(lineal ? QStringLiteral("Gestión de Comisiones Lineales de Agentes")
                      : QStringLiteral("Gestión de Comisiones Mensuales de Agentes"));
    if (lineal) setVentanaTwips({6510, 10770, 1400, 2000}, {10470, 13200, 1400, 2000});
    else setVentanaTwips({6225, 7485, 1400, 2000}, {10470, 8655, 1400, 2000});
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    auto* barra = forms::toolBar("Toolbar1");
    // Separators take a position of their own, so adding or removing one here moves the numbers
    // that clicBarra expects.
    barra->agregaSeparador();
    barra->agregaBoton("Grabar", "Grabar Registro");
    barra->agregaBoton("Borrar", "Borrar Registro");
    barra->agregaSeparador();
    barra->agregaBoton("Calculadora", "Calculadora");
    barra->agregaSeparador();
    barra->agregaBoton("Ayuda", "Ayuda");
    barra->agregaSeparador();
    barra->agregaBoton("Buscar", "Búsqueda por Nombre");
    barra->agregaSeparador();
    barra->agregaBoton("Salir", "Salir");
    raiz->addWidget(barra);

    auto* g = new QGridLayout;
    fila(g, 0, "Agente", {caja("Agente1", 6, 8), lupa("BuscaAge", "Agentes"), forms::label("NomAge1")});
    if (lineal)
        fila(g, 1, "Tarífa", {caja("Tarifa1", 6, 8), lupa("BuscaTar", "Tarifas"), forms::label("NomTar1")});
    raiz->addLayout(g);

    m_dbg = new forms::Rejilla("TDBGCom");
    const QString& imp = db::sesion().FormatoImporte;
    const QString& por = db::sesion().FormatoPorcentaje;
    // The monthly window hides the reference and discount columns instead of leaving them out, so
    // kRef and kPrimeraBanda hold for both windows. The key columns are hidden because
    // onBeforeInsert fills them, not the user.
    QList<forms::ColumnaRejilla> cols = {columna("IdCom", "IdCom", {}, 0, true), columna("ComCod", "ComCod", {}, 0, true),
                                         columna("ComTar", "ComTar", {}, 0, true),
                                         columna("ComRef", "Referencia", {}, 130, !lineal),
                                         columna("ComCan1", "Desde Importe", imp, 100),
                                         columna("ComCan2", "Hasta Importe", imp, 100),
                                         columna("ComComI", "% Comisión", por, 80),
                                         columna("ComDes1", "Desde Dto.", por, 80, !lineal),
                                         columna("ComDes2", "Hasta Dto.", por, 80, !lineal),
                                         columna("ComComD", "% Comisión", por, 80, !lineal)};
    m_dbg->setColumnas(cols);
    m_dbg->setFilaNueva(true);
    // The grid stays closed until abreRejilla has an accepted agent and, in the lineal window, a
    // tariff; a row typed earlier would have no owner.
    m_dbg->setEnabled(false);
    raiz->addWidget(m_dbg, 1);

    onClick("Toolbar1", [this](forms::Evento& e) { clicBarra(e.indice); });
    onKeyPress("Agente1", [this](forms::Evento& e) { entraAgente(e); });
    if (lineal) onKeyPress("Tarifa1", [this](forms::Evento& e) { entraTarifa(e); });
    onClick("BuscaAge", [this] {
        if (forms::existeFormulario("FAge")) forms::abreFormulario("FAge", true);
        foco("Agente1");
    });
    onClick("BuscaTar", [this] {
        if (forms::existeFormulario("FichNom")) forms::abreFormulario("FichNom", true);
        foco("Tarifa1");
    });
    onKeyDown("TDBGCom", [this](forms::Evento& e) {
        // Remembers where the user was, so that BorrarRegistro can return there after a deletion.
        m_filaTocada = m_dbg->filaActual();
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            cierraRejilla();
        }
    });
    onMouseDown("TDBGCom", [this] { m_filaTocada = m_dbg->filaBajoPuntero(); });
    onBeforeColUpdate("TDBGCom", [this](forms::Evento& e) { antesDeCelda(e); });
    onBeforeInsert("TDBGCom", [this](forms::Evento& e) {
        // A new row carries the agent, the tariff and its bands at 0 from the start.
        QVariantMap v = e.valor.toMap();
        // These values must equal the filter used in abreRejilla, trimmed and upper-cased in the
        // same way; otherwise the new row would be stored but disappear from the grid at the next
        // refresh.
        v["ComCod"] = texto("Agente1").trimmed().toUpper();
        v["ComTar"] = tarifa();
        if (!m_lineal) v["ComRef"] = QString();
        // Only the missing bands get 0, so a value already typed in the cell that started the row
        // is kept.
        for (const char* b : kBandas)
            if (!v.contains(b)) v[b] = 0.0;
        e.valor = v;
    });
}

QString FComAge::tarifa() const { return m_lineal ? texto("Tarifa1").trimmed().toUpper() : QStringLiteral("TABLAS"); }

void FComAge::formLoad() {
    if (!esModal()) setTituloProceso(QString::fromLatin1(kProcesoFicheros));
    db::sesion().EnRejilla = false;
    // No row has a negative IdCom in normal numbering, so the grid gets its table and columns but
    // starts empty; abreRejilla then replaces this source with the filtered one.
    m_fuente = forms::FuenteDao::tabla(db::sesion().dbEmpresa, "Comision", "IdCom < 0", {}, "IdCom");
    // The key that opens the grid is the agent's or the tariff's own: the grid's first key is
    // the user's first entry in it.
    m_dbg->setFuente(m_fuente);
    foco("Agente1");
}

void FComAge::formKeyDown(forms::Evento& e) {
    // Escape inside the grid belongs to the grid's own handler, which only closes the grid.
    // Without this exit the same key could close the whole window.
    if (nombreControlActivo() == QLatin1String("TDBGCom")) return;
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
    }
}

void FComAge::entraAgente(forms::Evento& e) {
    if (!m_lineal) {
        // The validators work with their own key codes, so Enter and "?" are translated first; 0
        // marks a key that is ordinary typing and is let through.
        int tecla = e.esEnter() ? reports::kTeclaEnter : e.esCaracter('?') ? reports::kTeclaInterrogacion : 0;
        if (tecla == 0) return;
        e.descartar();
        QString cod = texto("Agente1"), nom;
        bool hay = false;
        reports::ValidaAgente(tecla, cod, nom, hay);
        // A refused agent empties both code and name, so the window never shows the name of one
        // agent beside the code of another.
        if (!hay || cod.isEmpty()) {
            setTexto("Agente1", {});
            setTexto("NomAge1", {});
            e.detener();
            foco("Agente1");
            return;
        }
        setTexto("Agente1", cod);
        setTexto("NomAge1", nom);
        // There is no tariff to ask for in the monthly window, so the grid opens at once.
        abreRejilla();
        return;
    }
    if (e.esCaracter('?')) {
        e.descartar();
        shell::ConsultaCodigo("AgeCodKey", texto("Agente1").trimmed(), QString(), "Agentes", true);
        setTexto("Agente1", db::sesion().CodigoElegido);
        foco("Agente1");
        return;
    }
    if (!e.esEnter()) return;
    e.descartar();
    const QString cod = texto("Agente1").trimmed().toUpper();
    setTexto("Agente1", cod);
    if (cod.isEmpty()) {
        e.detener();
        return;
    }
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT AgeCod, AgeNom FROM Agentes WHERE AgeCod = ?",
                                                             {cod}, dao::RecordsetType::Snapshot);
    if (r.hasCurrent()) {
        // The code is written back as the table holds it, since the comparison may accept a
        // different spelling, for example in its case.
        setTexto("Agente1", r.value(0).toString());
        setTexto("NomAge1", r.value(1).toString());
        siguienteCampo();
        return;
    }
    // An agent that does not exist can be created at once; Enter then takes him.
    e.detener();
    if (forms::existeFormulario("FAge")) {
        // Hands the typed code to the agents window, and is cleared on return so that a later
        // opening does not pick it up.
        db::sesion().CodigoPasado = cod;
        forms::abreFormulario("FAge", true);
        db::sesion().CodigoPasado.clear();
    }
    foco("Agente1");
}

void FComAge::entraTarifa(forms::Evento& e) {
    int tecla = e.esEnter() ? reports::kTeclaEnter : e.esCaracter('?') ? reports::kTeclaInterrogacion : 0;
    if (tecla == 0) return;
    e.descartar();
    QString cod = texto("Tarifa1"), nom;
    bool hay = false;
    reports::ValidaTarifa(tecla, cod, nom, hay);
    // The tariff is also refused while the agent box is blank, because the grid filters by both
    // and new rows take their owner from both boxes.
    if (!hay || cod.isEmpty() || texto("Agente1").trimmed().isEmpty()) {
        setTexto("Tarifa1", {});
        setTexto("NomTar1", {});
        e.detener();
        foco("Tarifa1");
        return;
    }
    setTexto("Tarifa1", cod);
    setTexto("NomTar1", nom);
    abreRejilla();
}

void FComAge::abreRejilla() {
    const QString age = texto("Agente1").trimmed().toUpper();
    // Lineal rows are listed by article reference; the monthly bands, which have none, are listed
    // by IdCom.
    m_fuente = m_lineal ? forms::FuenteDao::tabla(db::sesion().dbEmpresa, "Comision", "ComCod = ? AND ComTar = ?",
                                                  {age, tarifa()}, "ComRef")
                        : forms::FuenteDao::tabla(db::sesion().dbEmpresa, "Comision", "ComCod = ? AND ComTar = ?",
                                                  {age, QStringLiteral("TABLAS")}, "IdCom");
    m_dbg->setFuente(m_fuente);
    db::sesion().EnRejilla = true;
    // Enabled before asking for the focus, since Qt does not give the focus to a disabled widget.
    m_dbg->setEnabled(true);
    m_dbg->setFocus();
    shell::RefrescaRejillaFinal(m_dbg);
    // Puts the cursor on the first column the user fills in: the reference, or the first amount
    // limit where the reference is hidden.
    m_dbg->setColumnaActual(m_lineal ? kRef : kPrimeraBanda);
}

// Clears the session flag that abreRejilla set; the two must stay paired, as other windows share
// it.
void FComAge::cierraRejilla() {
    db::sesion().EnRejilla = false;
    for (const char* c : {"Agente1", "Tarifa1", "BuscaAge", "BuscaTar"}) habilita(c, true);
    m_dbg->setEnabled(false);
    foco("Agente1");
}

void FComAge::antesDeCelda(forms::Evento& e) {
    // Band columns are handled first for both windows. In the lineal one the check then goes on to
    // the end of the method, where the row must already have its reference.
    if (e.columna >= kPrimeraBanda) {
        // An empty band limit is 0.
        if (e.valor.toString().trimmed().isEmpty()) e.valor = 0.0;
    }
    if (!m_lineal) return;
    if (e.columna == kRef) {
        // A trailing "?" asks for the look-up starting from what was typed: "ab?" searches from
        // "AB". Anything else must be found in the article table, and no row leaves ref empty,
        // just as closing the look-up without a choice does.
        QString ref = e.valor.toString().trimmed().toUpper();
        if (ref.endsWith(u'?')) {
            ref.chop(1);
            shell::ConsultaCodigo("ArtCodKey", ref, QString(), "Articulo", true);
            ref = db::sesion().CodigoElegido;
        } else if (!ref.isEmpty()) {
            shell::BuscaCodigoEAN(ref);
            dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT ArtCod FROM Articulo WHERE ArtCod = ?",
                                                                     {ref}, dao::RecordsetType::Snapshot);
            ref = r.hasCurrent() ? r.value(0).toString() : QString();
        }
        if (ref.isEmpty()) {
            // By now ref is empty in every refused case, so the message is chosen from the text
            // originally typed: blank gives the empty-reference message, anything else the
            // unknown-article one. Cancelling keeps the value out of the row.
            vb::MsgBox(QString::fromUtf8(e.valor.toString().trimmed().isEmpty() ? kMsgReferenciaVacia : kMsgArticuloNoExiste),
                       vb::vbCritical);
            e.cancelar = true;
            return;
        }
        // The cell receives the article's code as found, not the text typed.
        e.valor = ref;
        return;
    }
    // The reference is the first thing typed in a row.
    const QString ref = e.fila < 0 ? QString() : m_dbg->valor(e.fila, "ComRef").toString().trimmed();
    if (ref.isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgReferenciaVacia), vb::vbCritical);
        e.cancelar = true;
    }
}

void FComAge::GrabarRegistro() {
    // Rows are written cell by cell as they are typed: saving shows them again as stored.
    if (!m_dbg->isEnabled()) return;
    shell::RefrescaRejillaFinal(m_dbg);
    m_dbg->setFocus();
}

void FComAge::BorrarRegistro() {
    if (vb::MsgBox(QString::fromUtf8(kMsgSuprimir), vb::vbYesNo | vb::vbQuestion, "Atención") != vb::vbYes) return;
    const int fila = m_dbg->filaActual();
    // The blank row at the end is not a stored record, so there is nothing to delete in it.
    if (fila < 0 || m_dbg->esFilaNueva(fila)) return;
    if (!m_dbg->borraFila(fila)) return;
    // The rows below have moved up after the deletion, so the remembered position may lie past the
    // end; it is used only if it still exists.
    if (m_filaTocada >= 0 && m_filaTocada < m_dbg->numeroFilas()) m_dbg->setFilaActual(m_filaTocada);
    m_dbg->setFocus();
}

void FComAge::clicBarra(int posicion) {
    // Positions count from 1 and include separators: the first separator is 1, Grabar 2, Borrar 3,
    // the next separator 4 and Calculadora 5.
    switch (posicion) {
    case 2: GrabarRegistro(); break;
    case 3: BorrarRegistro(); break;
    case 5: shell::Calculadora(); break;
    case 9: shell::ConsultaF6(this, controlActivo()); break;
    case 11: descargar(); break;
    default: break;
    }
}

}  // namespace masters
