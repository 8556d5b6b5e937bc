/*
 * Asks for ranges and a period of dates, turns the boxes into a report selection formula over
 * Histo and launches the report. ListadoHistorico adds the date frame to what ListadoMaestro lays
 * out, gives the dates their starting values and supplies the date term that closes both formulas.
 * FRota and FTopVen each add their own ranges, their handling of Esc and an imprime that opens a
 * request, fills it and then launches it. State lives in the boxes, which are read by name at
 * print time, so a name used in a constructor must match the one used in formula().
 */
#include "analysis/Historico.h"

#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/os/Clock.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "platform/vb/Format.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace analysis {

using reports::ParRango;

namespace {

// Today as the workstation's short date, 8 characters.
QString hoyTexto() { return vb::fechaCorta(os::hoy()).left(8).trimmed().rightJustified(8, u'0'); }

}  // namespace

int diasPeriodo(const QDate& desde, const QDate& hasta)
{
    // Qt's daysTo gives 0 for an invalid date, so without this test a missing date would come out
    // as a period of 1 day.
    if (!desde.isValid() || !hasta.isValid())
        return 0;
    // daysTo counts the steps between two dates, hence the 1 added: 01/01 to 31/01 is 30 steps and
    // 31 days. The same dates swapped give -30 + 1 = -29.
    return int(desde.daysTo(hasta)) + 1;
}

// ---- the period listings ------------------------------------------------------------------------

ListadoHistorico::ListadoHistorico(const QString& nombre, const QString& caption, const QList<ParRango>& rangos,
                                   const QString& tituloProceso, bool seleccionaFecha2)
    : ListadoMaestro(nombre, caption, rangos, false, tituloProceso)
{
    auto* marco = forms::frame(QStringLiteral("frmFechas"));
    auto* g = new QGridLayout(marco);
    cuerpo()->addWidget(marco);
    // Label and box take two columns per turn: Fecha1 uses columns 0 and 1, Fecha2 uses 2 and 3.
    // The handler captures the box name by value because it runs long after the loop has ended.
    for (int i = 0; i < 2; ++i) {
        const QString caja = QStringLiteral("Fecha%1").arg(i + 1);
        g->addWidget(forms::label(QString(), i == 0 ? QStringLiteral("Desde Fecha") : QStringLiteral("Hasta Fecha")), 0,
                     i * 2);
        auto* f = forms::dateBox(caja);
        f->setFixedWidth(80);
        g->addWidget(f, 0, i * 2 + 1);
        if (i == 0 || seleccionaFecha2)
            onGotFocus(caja, [this, caja] { control<QLineEdit>(caja)->selectAll(); });
    }
    // Column 4 lies past the four in use and takes the spare width, which keeps the boxes together
    // on the left.
    g->setColumnStretch(4, 1);
    conectaFechas();
}

void ListadoHistorico::cargaVentana()
{
    // Both texts have the dd/mm/yy shape of 8 characters; in 2024 the first is "01/01/24". A
    // derived window that overrides this method must call it to get the dates.
    setTexto(QStringLiteral("Fecha1"), QStringLiteral("01/01/") + os::hoy().toString(QStringLiteral("yy")));
    setTexto(QStringLiteral("Fecha2"), hoyTexto());
}

QString ListadoHistorico::terminoFechas() const
{
    // The term has no "and" of its own: both formulas put it last, after their own connector.
    return QStringLiteral("{Histo.HisFec} in ") + formulaFecha(QStringLiteral("Fecha1")) + QStringLiteral(" to ")
           + formulaFecha(QStringLiteral("Fecha2"));
}

// ---- rotation ------------------------------------------------------------------------------------

FRota::FRota()
    : ListadoHistorico(QStringLiteral("FRota"), QStringLiteral("Listado de Rotación de Artículos"),
                       {pares::conBusca(pares::almacen(), "BuscaAlm", "FichNom"),
                        pares::conBusca(pares::articulo(), "BuscaArt", "FArti")})
{
    // FRota adds this for Almacen1 itself; the base constructor does it for the date boxes.
    onGotFocus(QStringLiteral("Almacen1"), [this] { control<QLineEdit>(QStringLiteral("Almacen1"))->selectAll(); });
    agregaImprimir();
}

void FRota::formKeyDown(forms::Evento& e)
{
    // Esc in a date box does nothing; elsewhere it closes the window.
    if (e.tecla == Qt::Key_Escape) {
        // The active control decides, so the key has to be dropped here, before the inherited
        // handler gets to see it.
        const QString activo = nombreControlActivo();
        if (activo == QLatin1String("Fecha1") || activo == QLatin1String("Fecha2")) {
            e.descartar();
            return;
        }
    }
    ListadoHistorico::formKeyDown(e);
}

QString FRota::formula() const
{
    // The three terms are joined by "and", so a movement must match warehouse, article and period
    // together.
    const QString y = QStringLiteral(" and ");
    return termino(QStringLiteral("{Histo.HisAlm}"), QStringLiteral("Almacen")) + y
           + termino(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo")) + y + terminoFechas();
}

int FRota::dias() const
{
    // Goes through the same two boxes as the formula, so the count and the selected period agree.
    // If LeeFecha yields an invalid date for either box, the result is 0.
    return diasPeriodo(shell::LeeFecha(texto(QStringLiteral("Fecha1"))),
                       shell::LeeFecha(texto(QStringLiteral("Fecha2"))));
}

void FRota::imprime()
{
    auto& p = nuevaPeticion(QStringLiteral("Rotacion.rpt"));
    // p is a reference to the request that lanzaInforme sends without taking arguments, so formula
    // and parameter must be set before that call.
    p.FormulaSeleccion = formula();
    // The day count travels as text in position 18, the parameter Dias of the report.
    p.Parametros[18] = QString::number(dias());
    lanzaInforme();
}

// ---- top sales -------------------------------------------------------------------------------------

namespace {

// The warehouse range of FTopVen has its own definition instead of the pares::almacen() used by
// FRota. Its base name "Almacen" is the one formula() passes to termino.
ParRango almacenes()
{
    return pares::conBusca({"Almacen", "NomAlm", "Almacén", 6, "rsNAlm", reports::ValidaAlmacen,
                            ParRango::Defecto::Completo, ParRango::Ausente::VaciaAmbosYSigue},
                           "BuscaAlm", "FichNom");
}

}  // namespace

FTopVen::FTopVen()
    : ListadoHistorico(QStringLiteral("FTopVen"), QStringLiteral("Listado TOP VENTAS del Histórico de Movimientos"),
                       {pares::conBusca(pares::cliente(true), "BuscaCli", "FClien"), almacenes(),
                        pares::conBusca(pares::articulo(true), "BuscaArt", "FArti"),
                        pares::conBusca(pares::zona(true), "BuscaZon", "FZonas"),
                        pares::conBusca(pares::familia(true), "BuscaFam", "FFami"),
                        pares::conBusca(pares::agente(true), "BuscaAge", "FAge"),
                        pares::conBusca(pares::tarifa(true), "BuscaTar", "FichNom")})
{
    auto* fila = new QHBoxLayout;
    fila->addWidget(forms::frameOpciones(QStringLiteral("frmSeleccion"), QStringLiteral("Selección del Listado "),
                                         {{"Option1", "TOP Ventas &Artículos"}, {"Option2", "TOP Ventas &Clientes"}}));
    fila->addStretch(1);
    cuerpo()->addLayout(fila);
    agregaImprimir();
}

void FTopVen::cargaVentana()
{
    // The inherited call fills the two dates; without it they would keep no starting value from
    // here.
    ListadoHistorico::cargaVentana();
    // With Option1 marked at the start, imprime finds Option2 unmarked and prints the ranking by
    // article unless the user changes it.
    setMarcado(QStringLiteral("Option1"), true);
}

void FTopVen::formKeyDown(forms::Evento& e)
{
    // Esc in Fecha1 closes the window as in any range box; in Fecha2 it does nothing.
    if (e.tecla == Qt::Key_Escape && nombreControlActivo() == QLatin1String("Fecha2")) {
        e.descartar();
        return;
    }
    ListadoHistorico::formKeyDown(e);
}

QString FTopVen::formula() const
{
    // The customer range is applied to a different field according to HisTip: HisPer2 for 'I',
    // HisPer for 'C'. With the range 100 to 200, an 'I' line passes if its HisPer2 is 150,
    // whatever its HisPer holds. The outer parentheses matter: they make the movement types and
    // the other ranges apply to both branches of the "or". The price list is compared in Clientes,
    // not in Histo.
    const QString c1 = report::formulaLiteral(texto(QStringLiteral("Cliente1")));
    const QString c2 = report::formulaLiteral(texto(QStringLiteral("Cliente2")));
    const QString y = QStringLiteral(" and ");
    return QStringLiteral("(({Histo.HisTip} = 'I' and {Histo.HisPer2} in ") + c1 + QStringLiteral(" to ") + c2
           + QStringLiteral(") or ({Histo.HisTip} = 'C' and {Histo.HisPer} in ") + c1 + QStringLiteral(" to ") + c2
           + QStringLiteral(")) and ({Histo.HisTMov}='SD' or {Histo.HisTMov}='SV' or {Histo.HisTMov}='SF')"
                            " and {Histo.HisTLin} in '1' to '2'  and ")
           + termino(QStringLiteral("{Histo.HisAlm}"), QStringLiteral("Almacen")) + y
           + termino(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo")) + y
           + termino(QStringLiteral("{Histo.HisZon}"), QStringLiteral("Zona")) + y
           + termino(QStringLiteral("{Histo.HisFam}"), QStringLiteral("Familia")) + y
           + termino(QStringLiteral("{Histo.HisAge}"), QStringLiteral("Agente")) + y
           + termino(QStringLiteral("{Clientes.CliTar}"), QStringLiteral("Tarifa")) + y + terminoFechas();
}

void FTopVen::imprime()
{
    // The first empty box ends the method before a request is opened, so the user gets one message
    // even when several boxes are empty.
    for (const char* caja : {"Cliente1", "Cliente2", "Articulo1", "Articulo2"}) {
        if (texto(QLatin1String(caja)).isEmpty()) {
            vb::Beep();
            vb::MsgBox(QStringLiteral("Los campos de Clientes y Artículos son obligatorios."), vb::vbInformation);
            return;
        }
    }
    // Option2 alone is asked; whatever else is marked leads to the report by article.
    auto& p = nuevaPeticion(marcado(QStringLiteral("Option2")) ? QStringLiteral("TopVentasClie.rpt")
                                                               : QStringLiteral("TopVentasArti.rpt"));
    p.FormulaSeleccion = formula();
    lanzaInforme();
    // Back to the first date, ready for another period, provided the box exists and can take the
    // focus.
    if (QWidget* w = buscaControl(QStringLiteral("Fecha1")); w && w->isEnabled())
        foco(QStringLiteral("Fecha1"));
}

// ---- registration -------------------------------------------------------------------------------

void registraHistorico()
{
    // The factories create a window when they are called, not here. The registered name equals the
    // one the constructor passes to its base.
    forms::registraFormulario(QStringLiteral("FRota"), [] { return new FRota; });
    forms::registraFormulario(QStringLiteral("FTopVen"), [] { return new FTopVen; });
}

}  // namespace analysis
