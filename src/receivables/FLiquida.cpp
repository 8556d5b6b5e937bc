/*
 * Takes one agent through listing, ticking, printing and settling commission rows. A valid agent
 * moves the focus to the date, and a valid date makes lista() bind the grid to the Liquida table
 * and lock the agent and date boxes. The ticks live in the field LiqSel of that table, so the
 * grid, the report and the settling all work from the same stored mark. imprime() remembers the
 * ids it selected in m_impresas, and liquida() later settles those ids, or the rows ticked at that
 * moment when nothing was printed.
 */
#include "receivables/FLiquida.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/FicheroContable.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "reports/PeticionInforme.h"
#include "reports/VentanasDocumentos.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace receivables {

using namespace engine;

// Reads the ticks from the table, not from the grid, which is why imprime() refreshes the grid
// before calling it. The query filters by agent and tick and has no date condition. An agent
// without ticked rows gives an empty list.
QList<qint64> LiquidacionesMarcadas(const QString& agente) {
    QList<qint64> ids;
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT IdLiq FROM Liquida WHERE LiqAge = ? AND LiqSel <> 0 ORDER BY IdLiq"),
        {agente});
    for (; !q.eof(); q.moveNext()) ids << q["IdLiq"].toLong();
    return ids;
}

// Looks each id up again by key and changes it if it still exists and is still ticked. An id
// repeated in the list is counted once, because its first pass clears the tick. For example, with
// ids 4, 7 and 9, where 7 was un-ticked after the print, rows 4 and 9 are changed and the result
// is 2.
int LiquidaSeleccionados(const QList<qint64>& ids) {
    int hechas = 0;
    ContabilizaConFicheros([&] {
        // Resetting inside the body keeps the count right if the body is run again: the total is
        // that of the last run, not the sum of several.
        hechas = 0;
        dao::Recordset& rs = tabla(db::sesion().rsLiquida, "Liquida");
        for (const qint64 id : ids) {
            // The order matters: buscaIgual places the recordset on the row, and marca then reads
            // the tick of that current row.
            if (!buscaIgual(rs, "IdLiqKey", {id}) || !marca(rs, "LiqSel")) continue;
            // The edit belongs to one turn of the loop, so it has to start after the row is found
            // and end with actualiza() before the next search moves the recordset.
            EdicionBloqueada edicion(rs);
            rs.setValue(QStringLiteral("LiqSel"), false);
            // A row in a state other than "P" keeps that state and just loses its tick, yet it is
            // still counted in the result.
            if (rs["LiqEst"].toString() == QLatin1String("P"))
                rs.setValue(QStringLiteral("LiqEst"), QStringLiteral("L"));
            edicion.actualiza();
            ++hechas;
        }
    });
    return hechas;
}

// Builds the controls and connects their events. The text names given here are the keys that the
// other methods use to reach the controls, so a renamed control must be renamed there too.
FLiquida::FLiquida() : forms::DialogBase(QStringLiteral("FLiquida")) {
    setCaption(QStringLiteral("Gestión de Liquidaciones de Agentes"));
    setVentanaTwips({7905, 14055, 1200, 500}, {10140, 16600, 1800, 1500});
    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // Gaps take up a position, and the click handler below recognises buttons by position: 2 is
    // Calculadora, 3 Historico, 7 Consulta and 9 Salir. Adding or removing a gap or a button
    // shifts the numbers that follow it.
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    barra->agregaBoton(QStringLiteral("Historico"), QStringLiteral("Listado histórico de liquidaciones"));
    for (int i = 4; i <= 6; ++i) barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Consulta"), QStringLiteral("Consulta por nombre"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    // Position 3 is the history button, which is usable if the window FHisLiq exists in this
    // program.
    barra->setHabilitado(3, forms::existeFormulario(QStringLiteral("FHisLiq")));
    principal->addWidget(barra);

    auto* sel = new QHBoxLayout;
    sel->addWidget(new QLabel(QStringLiteral("Agente")));
    sel->addWidget(forms::textBox(QStringLiteral("Agente1"), 10));
    auto* buscaAge = forms::pictureButton(QStringLiteral("BuscaAge"), QStringLiteral("Acceso a Agentes"));
    buscaAge->setEnabled(forms::existeFormulario(QStringLiteral("FAge")));
    sel->addWidget(buscaAge);
    sel->addWidget(forms::label(QStringLiteral("NomAge1")), 1);
    sel->addWidget(new QLabel(QStringLiteral("Hasta Fecha")));
    sel->addWidget(forms::dateBox(QStringLiteral("Fecha")));
    principal->addLayout(sel);

    m_rejilla = new forms::Rejilla(QStringLiteral("TDBGrid1"));
    // A session without its own amount format falls back to two decimals with thousands
    // separators.
    const QString fmt = db::sesion().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00")
                                                              : db::sesion().FormatoImporte;
    // The order is significant, because the lines below address columns by index, counted from 0:
    // 12 is LiqCob and 15 is LiqSel.
    QList<forms::ColumnaRejilla> cols{
        {QStringLiteral("IdLiq"), QStringLiteral("IdLiq")},
        {QStringLiteral("LiqSer"), QStringLiteral("Serie")},
        {QStringLiteral("LiqFac"), QStringLiteral("Factura")},
        {QStringLiteral("LiqAlb"), QStringLiteral("Albarán")},
        {QStringLiteral("LiqEst"), QStringLiteral("Estado")},
        {QStringLiteral("LiqCli"), QStringLiteral("Cliente")},
        {QStringLiteral("LiqAge"), QStringLiteral("LiqAge")},
        {QStringLiteral("LiqASup"), QStringLiteral("LiqASup")},
        {QStringLiteral("LiqFec"), QStringLiteral("Fecha"), QStringLiteral("dd/mm/yy")},
        {QStringLiteral("LiqCue"), QStringLiteral("LiqCue")},
        {QStringLiteral("LiqNet"), QStringLiteral("Neto"), fmt},
        {QStringLiteral("LiqCom"), QStringLiteral("Comisión"), fmt},
        {QStringLiteral("LiqCob"), QStringLiteral("Cob./Impa.")},
        {QStringLiteral("LiqRet"), QStringLiteral("% Rete."), fmt},
        {QStringLiteral("LiqTot"), QStringLiteral("Total"), fmt},
        {QStringLiteral("LiqSel"), QStringLiteral("Liquidar")}};
    // Everything is locked first and the tick column unlocked afterwards, so a column added to the
    // list is read-only by default.
    for (auto& c : cols) c.bloqueada = true;
    // The stored letter stays in the table; the grid shows the word in its place.
    cols[12].valores = {{QStringLiteral("I"), QStringLiteral("IMPAGADA")},
                        {QStringLiteral("C"), QStringLiteral("COBRADA")}};
    cols[15].bloqueada = false;
    cols[15].marca = true;
    m_rejilla->setColumnas(cols);
    m_rejilla->setDescartarPrimeraTecla(true);
    // Colours the whole row by the sign of the net amount: -12.50 is red, 0 or more is dark blue.
    // The position of LiqNet is looked up on each call because the grid has no source until
    // lista() binds one; in that case the style is left at its default.
    m_rejilla->setEstiloFila([this](int, const QVariantList& v) {
        forms::EstiloCelda e;
        const int i = m_rejilla->fuente() ? m_rejilla->fuente()->campos().indexOf("LiqNet") : -1;
        if (i >= 0 && i < v.size())
            e.texto = v[i].toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
        return e;
    });
    principal->addWidget(m_rejilla, 1);

    auto* pie = new QHBoxLayout;
    auto* marco1 = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Cliente"));
    (new QHBoxLayout(marco1))->addWidget(forms::label(QStringLiteral("Label2")));
    pie->addWidget(marco1, 1);
    auto* marco2 = forms::frame(QStringLiteral("Frame2"));
    auto* g = new QGridLayout(marco2);
    g->addWidget(new QLabel(QStringLiteral("Modelo de Impresión")), 0, 0);
    auto* modelos = forms::fileList(QStringLiteral("File1"));
    modelos->setMaximumHeight(70);
    g->addWidget(modelos, 1, 0, 3, 1);
    g->addWidget(forms::label(QStringLiteral("Impresora")), 0, 1, 1, 2);
    g->addWidget(forms::label(QStringLiteral("Puerto")), 1, 1, 1, 2);
    g->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("Configurar")), 2, 1);
    g->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")), 2, 2);
    g->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")), 3, 2);
    pie->addWidget(marco2, 1);
    principal->addLayout(pie);

    // Enter checks the code as typed, passed on as key 13, while "?" is passed on as the query
    // key. Both are discarded so that the character does not reach the box.
    onKeyPress(QStringLiteral("Agente1"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            agenteIntro(13);
        } else if (e.esCaracter('?')) {
            e.descartar();
            agenteIntro(reports::kTeclaInterrogacion);
        }
    });
    onClick(QStringLiteral("BuscaAge"), [this] {
        forms::abreFormulario(QStringLiteral("FAge"), true);
        foco(QStringLiteral("Agente1"));
    });
    onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        if (shell::ValidaFecha(texto(QStringLiteral("Fecha"))).isValid()) lista();
    });
    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            saleRejilla();
        }
    });
    onRowColChange(QStringLiteral("TDBGrid1"), [this] { muestraCliente(); });
    onClick(QStringLiteral("File1"), [this] {});
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
    onClick(QStringLiteral("Configurar"), [this] { reports::ConfiguraImpresora(this); });
    // This button does not close the window: leaving the print frame settles the rows. The window
    // is closed by toolbar position 9, or by Escape in the agent or date box.
    onClick(QStringLiteral("cmnSalir"), [this] { liquida(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.indice == 2) {
            shell::Calculadora();
        } else if (e.indice == 7) {
            shell::ConsultaF6(this, controlActivo());
        } else if (e.indice == 3) {
            // ProgramaActivo is shared by the whole session, so the value is saved and put back
            // once the call that opens the history window returns.
            const QString antes = db::sesion().ProgramaActivo;
            db::sesion().ProgramaActivo = QStringLiteral("PHISLIQ");
            forms::abreFormulario(QStringLiteral("FHisLiq"), true);
            db::sesion().ProgramaActivo = antes;
        } else if (e.indice == 9)
            descargar();
    });
}

void FLiquida::formLoad() {
    if (!esModal()) setTituloProceso(QStringLiteral("LIQUIDACIONES DE AGENTES"));
    auto* modelos = control<forms::ListaFicheros>(QStringLiteral("File1"));
    modelos->setPatron(QStringLiteral("*.liq"));
    modelos->setCarpeta(db::sesion().CarpetaDatos + QStringLiteral("/Modelos"));
    // Preselecting the first model gives Imprimir something to print with. If the folder holds no
    // "*.liq" file, imprime() finds an empty name and skips the viewer.
    if (modelos->count() > 0) modelos->setCurrentRow(0);
    setTexto(QStringLiteral("Impresora"), reports::impresoraActual());
    setTexto(QStringLiteral("Puerto"), reports::puertoImpresora());
    control<forms::DateBox>(QStringLiteral("Fecha"))->setFecha(QDate::currentDate());
    m_rejilla->setEnabled(false);
    foco(QStringLiteral("Agente1"));
}

// Escape closes the window from the agent and date boxes. In the grid it has its own handler,
// which leaves the grid and keeps the window open.
void FLiquida::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    const QString activo = nombreControlActivo();
    if (activo == QLatin1String("Agente1") || activo == QLatin1String("Fecha")) {
        e.descartar();
        descargar();
    }
}

// ValidaAgente hands back the code, the name and whether the agent was found. If it was not, both
// texts are emptied and the focus stays on the agent, so the date is reached with a known code.
void FLiquida::agenteIntro(int tecla) {
    QString codigo = texto(QStringLiteral("Agente1")).trimmed();
    QString nombre;
    bool encontrado = false;
    reports::ValidaAgente(tecla, codigo, nombre, encontrado);
    setTexto(QStringLiteral("Agente1"), encontrado ? codigo : QString());
    setTexto(QStringLiteral("NomAge1"), encontrado ? nombre : QString());
    foco(encontrado ? QStringLiteral("Fecha") : QStringLiteral("Agente1"));
}

void FLiquida::lista() {
    const QString agente = texto(QStringLiteral("Agente1")).trimmed();
    const QDate hasta = shell::LeeFecha(texto(QStringLiteral("Fecha")));
    // The date limit is inclusive: with 31/03 as the limit, a row dated 31/03 is listed and one
    // dated 01/04 is not.
    m_rejilla->setFuente(forms::FuenteDao::tabla(baseEmpresa(), QStringLiteral("Liquida"),
                                                 QStringLiteral("LiqAge = ? AND LiqFec <= ?"),
                                                 {agente, hasta}, QStringLiteral("IdLiq")));
    m_rejilla->setEnabled(true);
    // The agent box is locked while its rows are in the grid, because imprime() and liquida() read
    // the agent from that box again. saleRejilla(), imprime() and liquida() unlock it.
    for (const char* c : {"Agente1", "Fecha", "BuscaAge"}) habilita(QString::fromLatin1(c), false);
    db::sesion().EnRejilla = true;
    m_rejilla->setFocus();
    shell::RefrescaRejillaFinal(m_rejilla);
}

// Runs on each change of row or column. A negative row means there is no current row, and the
// label is then left alone.
void FLiquida::muestraCliente() {
    const int fila = m_rejilla->filaActual();
    if (fila < 0) return;
    const QString cliente = m_rejilla->valor(fila, QStringLiteral("LiqCli")).toString();
    dao::Recordset& rs = tabla(db::sesion().rsClientes, "Clientes");
    if (buscaIgual(rs, "CliCodKey", {cliente})) setTexto(QStringLiteral("Label2"), rs["CliNom"].toString());
}

void FLiquida::saleRejilla() {
    if (m_rejilla->fuente()) m_rejilla->refresca();
    db::sesion().EnRejilla = false;
    // The boxes are enabled before the grid is disabled, and the focus then goes explicitly to
    // Imprimir, the next step of the work.
    for (const char* c : {"Agente1", "Fecha", "BuscaAge"}) habilita(QString::fromLatin1(c), true);
    m_rejilla->setEnabled(false);
    foco(QStringLiteral("Imprimir"));
}

void FLiquida::imprime() {
    const QString agente = texto(QStringLiteral("Agente1")).trimmed();
    if (m_rejilla->fuente()) m_rejilla->refresca();
    // What this print selects is what leaving the frame settles.
    m_impresas = LiquidacionesMarcadas(agente);
    // Set even when no model is chosen or no row is ticked. It tells "printed with nothing
    // ticked", where liquida() must settle nothing, from "not printed", where liquida() reads the
    // ticks itself.
    m_impreso = true;
    const QString modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    if (!modelo.isEmpty()) {
        // Static, because InformeActual keeps pointing at the request after this method returns.
        // For the same reason it is emptied before each use, or values of the previous print would
        // remain.
        static reports::PeticionInforme peticion;
        peticion = {};
        const db::Sesion& s = db::sesion();
        peticion.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + modelo;
        peticion.ArchivoDatos = s.RutaBaseEmpresa;
        peticion.TituloVentana = s.NombreEmpresa;
        // These are the same two conditions as in LiquidacionesMarcadas. Change both together, or
        // the rows settled would no longer be the rows printed.
        peticion.FormulaSeleccion = QStringLiteral("{Liquida.LiqAge} = ") +
                                    report::formulaLiteral(agente) +
                                    QStringLiteral(" AND {Liquida.LiqSel} = TRUE");
        reports::InformeActual = &peticion;
        // The window is disabled while the viewer is shown, so ticks cannot be changed here during
        // the print.
        setEnabled(false);
        reports::CRXI::muestra(true);
        setEnabled(true);
    }
    for (const char* c : {"Agente1", "Fecha", "BuscaAge"}) habilita(QString::fromLatin1(c), true);
    foco(QStringLiteral("Agente1"));
}

void FLiquida::liquida() {
    // Without a print, the agent's rows ticked now are the ones the print would select.
    const QList<qint64> ids =
        m_impreso ? m_impresas : LiquidacionesMarcadas(texto(QStringLiteral("Agente1")).trimmed());
    LiquidaSeleccionados(ids);
    // Forgetting the print makes the next settling start afresh: without a new print it takes the
    // rows ticked at that time, not this old list.
    m_impresas.clear();
    m_impreso = false;
    if (m_rejilla->fuente()) m_rejilla->refresca();
    for (const char* c : {"Agente1", "Fecha", "BuscaAge"}) habilita(QString::fromLatin1(c), true);
    foco(QStringLiteral("Agente1"));
}

} // namespace receivables
