/*
 * Builds a range window for printing automatic invoicing templates and turns its boxes into a
 * report request. The constructor lays out paired boxes for customers, templates and control codes
 * and two option groups, and cargaVentana marks the starting options. On printing, imprime picks
 * the report file from the first group, takes its selection from formula and sets one sort field.
 * The box and option names given in the constructor are the link between these steps, since the
 * values are read back by name.
 */
#include "sales/FLisPlanti.h"

#include "platform/forms/Controles.h"
#include "reports/Listados.h"
#include "sales/FPlanti.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>

namespace sales {

FLisPlanti::FLisPlanti()
    : ListadoRango(QStringLiteral("FLisPlanti"), QStringLiteral("Listado de Plantillas de Facturación Automática"),
                   {5475, 11760, 4500, 2500}, {5475, 11760, 4500, 2500}) {
    using reports::ParRango;
    // The name box takes the last character of its code box, so "Planti2" is paired with
    // "NomPla2"; the lambda captures copies because both strings end with the loop pass.
    for (const char* c : {"Planti1", "Planti2"}) {
        const QString caja = QString::fromLatin1(c);
        const QString nombre = QStringLiteral("NomPla") + caja.right(1);
        onKeyPress(caja, [this, caja, nombre](forms::Evento& e) { teclaCodigoPlantilla(this, caja, nombre, e); });
    }
    // The template range passes no check function, unlike the customer range; its boxes go through
    // the key handler set above.
    QGridLayout* g = agregaRangos(
        {ParRango(QStringLiteral("Cliente"), QStringLiteral("NomCli"), QStringLiteral("Cliente"), 10,
                  QStringLiteral("rsCli"), reports::ValidaCliente),
         ParRango(QStringLiteral("Planti"), QStringLiteral("NomPla"), QStringLiteral("Plantilla"), 6,
                  QStringLiteral("rsNPla"), nullptr)});
    // The control codes: no check, empty at opening.
    const int fila = g->rowCount();
    // Both boxes go on one new row, because fila is read before either is added. Their names must
    // stay "Control" plus 1 or 2, the prefix that formula uses.
    for (int i = 1; i <= 2; ++i) {
        g->addWidget(forms::label(QString(), i == 1 ? QStringLiteral("Desde Control") : QStringLiteral("Hasta Control")),
                     fila, i == 1 ? 0 : 4);
        auto* c = forms::textBox(QStringLiteral("Control%1").arg(i), 2);
        c->setFixedWidth(50);
        g->addWidget(c, fila, i == 1 ? 1 : 5, Qt::AlignLeft);
    }
    auto* h = new QHBoxLayout;
    h->addWidget(forms::frameOpciones(QStringLiteral("frmImprimir"), QStringLiteral("Imprimir "),
                                      {{"Option4", "&Cabeceras"}, {"Option5", "&Lineas"}}));
    h->addWidget(forms::frameOpciones(QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación"),
                                      {{"Option1", "&Cliente"}, {"Option2", "&Plantilla"}, {"Option3", "&Control"}}));
    h->addStretch();
    cuerpo()->addLayout(h);
    agregaImprimir();
    setPrimerCampo(QStringLiteral("Cliente1"));
}

void FLisPlanti::cargaVentana() {
    setMarcado(QStringLiteral("Option4"), true);
    setMarcado(QStringLiteral("Option1"), true);
}

QString FLisPlanti::formula() const {
    return formulaRango(QStringLiteral("{PlanCab.PCCod}"), QStringLiteral("Planti")) + QStringLiteral(" and ") +
           formulaRango(QStringLiteral("{PlanCab.PCCli}"), QStringLiteral("Cliente")) + QStringLiteral(" and ") +
           formulaRango(QStringLiteral("{PlanCab.PCCon}"), QStringLiteral("Control"));
}

void FLisPlanti::imprime() {
    const bool lineas = marcado(QStringLiteral("Option5"));
    auto& p = nuevaPeticion(lineas ? QStringLiteral("PlanLin3.rpt") : QStringLiteral("PlanCab.rpt"));
    p.FormulaSeleccion = formula();
    // The order is cleared before its first slot is set, so that slot holds the one sort field
    // chosen here.
    p.limpiaOrden();
    // The lines report is sorted by template code whatever the order group says; that group counts
    // only for the header report, with customer as the fallback.
    if (lineas)
        p.CamposOrden[0] = QStringLiteral("+{PlanLin.PLCod}");
    else if (marcado(QStringLiteral("Option2")))
        p.CamposOrden[0] = QStringLiteral("+{PlanCab.PCCod}");
    else if (marcado(QStringLiteral("Option3")))
        p.CamposOrden[0] = QStringLiteral("+{PlanCab.PCCon}");
    else
        p.CamposOrden[0] = QStringLiteral("+{PlanCab.PCCli}");
    lanzaInforme(true);
}

}  // namespace sales
