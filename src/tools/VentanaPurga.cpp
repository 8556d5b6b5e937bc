/*
 * Builds and drives a purge window: a search fills a list of candidate rows, the user ticks rows
 * in a grid, and the deletion runs once the supervisor's password is given. The ticks live in a
 * column of the list table, not in the grid, so a change of tick is an UPDATE followed by a
 * refresh. Table, fields, conditions, search and deletion come from the subclass through virtual
 * methods. MovActual has to find a row before CambiaMarca can toggle it, and suprime deletes only
 * while the authorisation raised in formLoad's callback stands.
 */
#include "tools/VentanaPurga.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"

namespace tools {

// Keeps the texts for construye instead of building here: during a base constructor the subclass's
// virtual methods can't be reached yet, and the layout needs them.
VentanaPurga::VentanaPurga(const QString& nombre, const QString& caption, const QString& titulo,
                           const QString& textoBusca, const QStringList& explicacion,
                           const QStringList& avisos)
    : forms::DialogBase(nombre), m_titulo(titulo), m_textoBusca(textoBusca),
      m_explicacion(explicacion), m_avisos(avisos) {
    setCaption(caption);
}

void VentanaPurga::construye() {
    const QString textoBusca = m_textoBusca;
    const QStringList explicacion = m_explicacion, avisos = m_avisos;
    setTituloProceso(m_titulo);
    setVentanaTwips({9600, 11400, 600, 900}, {10800, 13200, 600, 1200});
    auto* v = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // Gaps and separators count as positions, starting at 1, so the click handler below finds the
    // calculator at 2, the search at 6 and the exit at 8. Adding or moving an item means
    // renumbering that handler.
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    barra->agregaSeparador();
    barra->agregaHueco();
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por nombre"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(barra);
    for (int i = 0; i < explicacion.size(); ++i) {
        auto* l = forms::label(QStringLiteral("Text1"), explicacion[i]);
        forms::setIndiceControl(l, i);
        l->setWordWrap(true);
        v->addWidget(l);
    }
    seleccion(v);
    v->addWidget(forms::commandButton(QStringLiteral("cmnBusca"), textoBusca));
    lista(v);
    auto* h = new QHBoxLayout;
    h->addWidget(forms::checkBox(QStringLiteral("Puntear"), QStringLiteral("&Puntear Todos")));
    h->addStretch(1);
    h->addWidget(forms::commandButton(QStringLiteral("Ordena1"), QStringLiteral("Ordena de &Menor a Mayor")));
    h->addWidget(forms::commandButton(QStringLiteral("Ordena2"), QStringLiteral("Ordena de Ma&yor a Menor")));
    h->addWidget(forms::commandButton(QStringLiteral("Anular"), QStringLiteral("Supresión de &Registros")));
    h->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir del proc&eso")));
    v->addLayout(h);

    auto* borra = forms::frame(QStringLiteral("Frame1"));
    auto* vb = new QVBoxLayout(borra);
    for (int i = 0; i < avisos.size(); ++i) {
        auto* l = forms::label(QStringLiteral("Label5"), avisos[i]);
        forms::setIndiceControl(l, i);
        vb->addWidget(l);
    }
    extrasBorrado(vb);
    auto* peligro = forms::frame(QStringLiteral("Peligro"));
    auto* g = new QGridLayout(peligro);
    g->addWidget(forms::label(QStringLiteral("Label3"),
                              QStringLiteral("Este proceso necesita clave del supervisor")),
                 0, 0, 1, 3);
    g->addWidget(forms::label(QStringLiteral("Label4"), QStringLiteral("Clave del Supervisor")), 1, 0);
    g->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 10), 1, 1);
    g->addWidget(forms::commandButton(QStringLiteral("Anular2"), QStringLiteral("Supresión de Registros")),
                 1, 2);
    vb->addWidget(peligro);
    v->addWidget(borra);

    onClick(QStringLiteral("cmnBusca"), [this] { busca(); });
    onClick(QStringLiteral("Puntear"), [this] {
        // The box's state is bound first because its placeholder stands in SET, ahead of those in
        // the condition that valoresLista fills. The three texts go in through one arg call, so a
        // percent sign and digit inside the condition isn't taken for another marker.
        db::sesion().dbEmpresa.execute(
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                .arg(tablaLista(), campoMarca(), condicionLista()),
            QVariantList{marcado(QStringLiteral("Puntear"))} + valoresLista());
        if (rejilla()) rejilla()->refresca();
    });
    onClick(QStringLiteral("Ordena1"), [this] { OrdenaLista(true); });
    onClick(QStringLiteral("Ordena2"), [this] { OrdenaLista(false); });
    onClick(QStringLiteral("Anular"), [this] {
        muestra(QStringLiteral("Frame1"), true);
        QApplication::beep();
        foco(QStringLiteral("SupPass"));
    });
    onClick(QStringLiteral("Anular2"), [this] { suprime(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.indice == 2) shell::Calculadora();
        else if (e.indice == 6) shell::ConsultaF6(this, controlActivo());
        else if (e.indice == 8) descargar();
    });
}

void VentanaPurga::preparaRejilla(forms::Rejilla* r) {
    r->setSoloLectura(true);
    r->setDescartarPrimeraTecla(true);
    onClick(r->objectName(), [this](forms::Evento& e) { marcaFila(e.fila); });
    onKeyDown(r->objectName(), [this](forms::Evento& e) { teclaRejilla(e); });
}

void VentanaPurga::formLoad() {
    muestra(QStringLiteral("Frame1"), false);
    m_autorizado = false;
    // The callback is the one place that raises m_autorizado; suprime lowers it again.
    shell::ProtegeConSupervisor(this, [this] {
        m_autorizado = true;
        foco(QStringLiteral("Anular2"));
    });
}

void VentanaPurga::formKeyDown(forms::Evento& e) {
    // Keys in a grid are the grid's.
    forms::Rejilla* r = rejilla();
    if (r && (e.control == r || (e.control && r->isAncestorOf(e.control)))) return;
}

// The order goes into the SQL as plain text, so callers pass field names from the subclass, not
// typed text; an empty one means ordenLista.
void VentanaPurga::cargaLista(const QString& orden) {
    forms::Rejilla* r = rejilla();
    if (!r) return;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                            .arg(columnasLista(), tablaLista(), condicionLista(),
                                 orden.isEmpty() ? ordenLista() : orden);
    r->setFuente(forms::FuenteDao::consulta(db::sesion().dbEmpresa, sql, valoresLista()));
    // The whole list read, no row current.
    if (r->numeroFilas() > 1) r->setFilaActual(-1);
}

void VentanaPurga::busca() {
    setMarcado(QStringLiteral("Puntear"), false);
    bool hay = false;
    try {
        hay = ejecutaBusqueda();
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
                   vb::vbExclamation);
        return;
    }
    if (!hay) return;
    cargaLista();
    foco(QStringLiteral("Puntear"));
}

// Checks against the database that the row still exists, since the grid may show rows removed in
// the meantime. m_actual becomes the id, or 0 for no row, which is what makes CambiaMarca do
// nothing.
bool VentanaPurga::MovActual(qint64 id) {
    dao::Recordset q = db::sesion().dbEmpresa.openRecordset(
        QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(campoId(), tablaLista()), {id},
        dao::RecordsetType::Snapshot);
    if (q.eof()) {
        m_actual = 0;
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"), vb::vbOKOnly);
        return false;
    }
    m_actual = id;
    return true;
}

// The database flips the stored value itself, so the result doesn't depend on what the grid shows:
// 0 or NULL becomes 1, and any other value, such as -1, becomes 0.
void VentanaPurga::CambiaMarca() {
    if (m_actual == 0) return;
    db::sesion().dbEmpresa.execute(
        QStringLiteral("UPDATE %1 SET %2 = CASE WHEN %2 <> 0 THEN 0 ELSE 1 END WHERE %3 = ?")
            .arg(tablaLista(), campoMarca(), campoId()),
        {m_actual});
    if (rejilla()) rejilla()->refresca();
}

void VentanaPurga::marcaFila(int fila) {
    forms::Rejilla* r = rejilla();
    if (!r || fila < 0 || fila >= r->numeroFilas()) return;
    r->selectRow(fila);
    if (MovActual(r->valor(fila, campoId()).toLongLong())) CambiaMarca();
}

void VentanaPurga::teclaRejilla(forms::Evento& e) {
    forms::Rejilla* r = rejilla();
    if (!r || e.tecla == 0) return;
    // Esc leaves the list: the key is consumed here, the grid refreshed and the focus sent back to
    // primerCampo.
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        e.detener();
        r->refresca();
        if (ocultaListaConEsc()) muestra(QStringLiteral("FrameEti"), false);
        foco(primerCampo());
        return;
    }
    // Moving keys move; any other key ticks or unticks the current row, once.
    switch (e.tecla) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Tab:
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt:
        return;
    default:
        break;
    }
    e.descartar();
    e.detener();
    marcaFila(r->filaActual());
}

// Sorts by the grid's current column, translated by ordenables into the field for ORDER BY; a
// column missing from that map leaves the list alone. The direction is added once at the end, so
// in a value of several fields it would govern just the last.
void VentanaPurga::OrdenaLista(bool ascendente) {
    forms::Rejilla* r = rejilla();
    if (!r) return;
    const int col = r->columnaActual();
    if (col < 0 || col >= r->columnas().size()) return;
    const QString campo = r->columnas().at(col).campo;
    const QHash<QString, QString> o = ordenables();
    if (!o.contains(campo)) return;
    cargaLista(o.value(campo) + (ascendente ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
}

void VentanaPurga::suprime() {
    if (!m_autorizado) {
        foco(QStringLiteral("SupPass"));
        return;
    }
    // One password is good for one attempt: the flag drops before the deletion starts, so a
    // failure or a second press needs the password again.
    m_autorizado = false;
    QStringList guardados;
    try {
        guardados = ejecutaBorrado();
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
                   vb::vbExclamation);
    }
    setTexto(QStringLiteral("SupPass"), QString());
    if (!guardados.isEmpty())
        vb::MsgBox(QStringLiteral("No se han suprimido, porque han cambiado desde la búsqueda:\r") +
                       guardados.join(QStringLiteral("\r")),
                   vb::vbInformation);
    // Searches again, after a failed deletion too, so the list is rebuilt from what is left. The
    // focus is set again below because busca may return early.
    busca();
    muestra(QStringLiteral("Frame1"), false);
    setMarcado(QStringLiteral("Puntear"), false);
    foco(QStringLiteral("Puntear"));
}

} // namespace tools
