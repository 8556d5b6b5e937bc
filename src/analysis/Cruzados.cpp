/*
 * Builds the selective and commercial listing windows over the movement history: cross tables of
 * sales or purchases, and two listings of commercial references. Each window declares its pairs of
 * range boxes when it is constructed, adds its option groups and sets their defaults in
 * cargaVentana(). On printing, informe() turns the chosen options into a report file name,
 * formula() turns the ranges into a selection formula, and both go into a request that
 * lanzaInforme() sends. Box and option group names tie the constructors to these later steps, so
 * both sides must agree.
 */
#include "analysis/Cruzados.h"

#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"

#include <QGroupBox>
#include <QHBoxLayout>

namespace analysis {

using reports::ParRango;

namespace {

const QString kSelectivos = QStringLiteral("LISTADOS SELECTIVOS");
const QString kComerciales = QStringLiteral("LISTADOS COMERCIALES");

constexpr auto kSigue = ParRango::Ausente::VaciaAmbosYSigue;

ParRango almacenes() {
    return pares::conBusca({"Almacen", "NomAlm", "Almacén", 6, "rsNAlm", reports::ValidaAlmacen,
                            ParRango::Defecto::Completo, kSigue},
                           "BuscaAlm", "FichNom");
}

// The discount tables: Tabla1 empty at opening, a code not found held in the box.
ParRango tablas() {
    return pares::conBusca({"Tabla", "NomTabla", "Tabla Dto.", 6, "rsNTab", reports::ValidaTabla,
                            ParRango::Defecto::SoloHasta, ParRango::Ausente::VaciaCaja},
                           "BuscaTab", "FichNom");
}

ParRango referencias() {
    return pares::conBusca({"RefCom", "NomRef", "Ref. Comercial", 6, "rsNRef",
                            reports::ValidaReferencia, ParRango::Defecto::Completo, kSigue},
                           "BuscaRef", "FichNom");
}

// Takes the flag as a parameter because it runs while the base constructor's arguments are
// evaluated, before m_compras is set. Purchases get five pairs and sales get eight, with the
// supplier pair giving way to the customer pair. FCruzado::formula() reads the boxes by the names
// of these pairs, so a pair removed here needs its term removed there.
QList<ParRango> rangosCruzados(bool compras) {
    QList<ParRango> r;
    r << (compras ? pares::conBusca(pares::proveedor(true), "BuscaPro", "FProve")
                  : pares::conBusca(pares::cliente(true), "BuscaCli", "FClien"))
      << pares::conBusca(pares::articulo(true), "BuscaArt", "FArti") << almacenes()
      << pares::conBusca(pares::zona(true), "BuscaZon", "FZonas")
      << pares::conBusca(pares::familia(true), "BuscaFam", "FFami");
    if (!compras)
        r << pares::conBusca(pares::agente(true), "BuscaAge", "FAge")
          << pares::conBusca(pares::tarifa(true), "BuscaTar", "FichNom") << tablas();
    return r;
}

// The dimension codes of the report names, by option index.
QString dimension(int indice, bool compras) {
    static const char* const codigos[] = {"Cli", "Art", "Fam", "Zon", "Age"};
    // Only the first dimension depends on the side: index 0 is Pro in purchases and Cli in sales.
    if (indice == 0 && compras) return QStringLiteral("Pro");
    // The bound keeps an index outside the table on its nearest end, so -1 reads Cli and 7 reads
    // Age.
    return QString::fromLatin1(codigos[qBound(0, indice, 4)]);
}

// The pair's boxes must both be filled for an order by it; false after the message.
bool rangoLleno(const ListadoHistorico* w, const char* par, const char* mensaje) {
    // The two box names come from the pair's name, so "Familia" checks Familia1 and Familia2. One
    // empty box is enough to refuse.
    const QString p = QString::fromLatin1(par);
    if (!w->texto(p + u'1').isEmpty() && !w->texto(p + u'2').isEmpty()) return true;
    vb::Beep();
    vb::MsgBox(QString::fromUtf8(mensaje), vb::vbInformation);
    return false;
}

const char* const kMsgFamilias =
    "Para ordenar el listado por Familias debe introducir valores en los rangos de pantalla.";
const char* const kMsgZonas =
    "Para ordenar el listado por Zonas debe introducir valores en los rangos de pantalla.";
const char* const kMsgAgentes =
    "Para ordenar el listado por Agentes debe introducir valores en los rangos de pantalla.";

// Puts the cursor back on the first date once a report has been launched, and does nothing when
// that box does not exist or is disabled.
void focoEnFecha1(ListadoHistorico* w) {
    if (QWidget* f = w->buscaControl(QStringLiteral("Fecha1")); f && f->isEnabled())
        w->foco(QStringLiteral("Fecha1"));
}

}  // namespace

// ---- cross tables
// ---------------------------------------------------------------------------------

FCruzado::FCruzado(bool compras)
    : ListadoHistorico(
          compras ? QStringLiteral("FCruzCom") : QStringLiteral("FCruzVen"),
          compras ? QStringLiteral("Listado Cruzado de Compras del Histórico de Movimientos")
                  : QStringLiteral("Listado Cruzado de Ventas del Histórico de Movimientos"),
          rangosCruzados(compras), kSelectivos),
      m_compras(compras) {
    // Positions in this list are the option indexes: 0 customer or supplier, 1 article, 2 family,
    // 3 zone, 4 agent. dimension() and imprime() depend on that order.
    QStringList dimensiones{compras ? QStringLiteral("&Proveedor") : QStringLiteral("&Cliente"),
                            QStringLiteral("&Artículo"), QStringLiteral("&Familia"),
                            QStringLiteral("&Zona")};
    if (!compras) dimensiones << QStringLiteral("a&Gente");
    // Option2 gets as many buttons as Option1 but without captions, five in sales and four in
    // purchases, so that the same index means the same dimension in both groups.
    QStringList sinTexto;
    for (int i = 0; i < dimensiones.size(); ++i)
        sinTexto << QString();
    auto* marco =
        forms::frame(QStringLiteral("frmSeleccion"), QStringLiteral("Selección del Listado "));
    auto* h = new QHBoxLayout(marco);
    h->addWidget(forms::frameOpciones(QStringLiteral("frmOrden1"), QStringLiteral("Orden 1"),
                                      QStringLiteral("Option1"), dimensiones));
    h->addWidget(forms::frameOpciones(QStringLiteral("frmOrden2"), QStringLiteral("Orden 2"),
                                      QStringLiteral("Option2"), sinTexto));
    h->addWidget(forms::frameOpciones(
                     QStringLiteral("frmTipo"), QString(), QStringLiteral("Option3"),
                     {QStringLiteral("Listado &Desglosado"), QStringLiteral("Listado  &Resumido")}),
                 0, Qt::AlignTop);
    h->addStretch(1);
    cuerpo()->addWidget(marco);
    agregaImprimir();
}

// The base class loads first and the options are chosen after it. Option1 and Option2 start on
// different indexes, customer or supplier by article, because imprime() refuses two equal ones.
void FCruzado::cargaVentana() {
    ListadoHistorico::cargaVentana();
    forms::eligeOpcion(this, QStringLiteral("Option1"), 0);
    forms::eligeOpcion(this, QStringLiteral("Option2"), 1);
    forms::eligeOpcion(this, QStringLiteral("Option3"), 0);
}

void FCruzado::formKeyDown(forms::Evento& e) {
    // Esc in Fecha1 closes the window as in any range box; in Fecha2 it does nothing.
    if (e.tecla == Qt::Key_Escape && nombreControlActivo() == QLatin1String("Fecha2")) {
        e.descartar();
        return;
    }
    ListadoHistorico::formKeyDown(e);
}

// Joins an optional P for purchases, the codes of both orders and D or R for detailed or
// summarised. With family first, customer second and the summary chosen, sales give FamCliR.rpt;
// purchases with family, supplier and summary give PFamProR.rpt.
QString FCruzado::informe() const {
    const int o1 = forms::opcionElegida(this, QStringLiteral("Option1"));
    const int o2 = forms::opcionElegida(this, QStringLiteral("Option2"));
    const bool resumido = forms::opcionElegida(this, QStringLiteral("Option3")) == 1;
    return (m_compras ? QStringLiteral("P") : QString()) + dimension(o1, m_compras) +
           dimension(o2, m_compras) + (resumido ? QStringLiteral("R") : QStringLiteral("D")) +
           QStringLiteral(".rpt");
}

// Writes the party range twice from the same two literals, because a row may hold the party in
// either of two fields: rows with HisTip 'I' are compared by HisPer2, and rows with 'C' (sales) or
// 'P' (purchases) by HisPer. The outer parentheses keep that `or` together, so the movement types
// and the other ranges restrict both kinds of row.
QString FCruzado::formula() const {
    const QString parte = m_compras ? QStringLiteral("Prove") : QStringLiteral("Cliente");
    const QString d1 = report::formulaLiteral(texto(parte + u'1'));
    const QString d2 = report::formulaLiteral(texto(parte + u'2'));
    const QString y = QStringLiteral(" and ");
    QString f =
        QStringLiteral("(({Histo.HisTip} = 'I' and {Histo.HisPer2} in ") + d1 +
        QStringLiteral(" to ") + d2 +
        (m_compras ? QStringLiteral(") or ({Histo.HisTip} = 'P' and {Histo.HisPer} in ")
                   : QStringLiteral(") or ({Histo.HisTip} = 'C' and {Histo.HisPer} in ")) +
        d1 + QStringLiteral(" to ") + d2 +
        (m_compras ? QStringLiteral(")) and ({Histo.HisTMov}='EP' or {Histo.HisTMov}='EV')")
                   : QStringLiteral(")) and ({Histo.HisTMov}='SD' or {Histo.HisTMov}='SV' or "
                                    "{Histo.HisTMov}='SF')")) +
        QStringLiteral(" and {Histo.HisTLin} in '1' to '2'  and ") +
        termino(QStringLiteral("{Histo.HisAlm}"), QStringLiteral("Almacen")) + y +
        termino(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo")) + y +
        termino(QStringLiteral("{Histo.HisZon}"), QStringLiteral("Zona")) + y +
        termino(QStringLiteral("{Histo.HisFam}"), QStringLiteral("Familia")) + y;
    if (!m_compras)
        f += termino(QStringLiteral("{Histo.HisAge}"), QStringLiteral("Agente")) + y +
             termino(QStringLiteral("{Clientes.CliTar}"), QStringLiteral("Tarifa")) + y +
             termino(QStringLiteral("{Clientes.CliTab}"), QStringLiteral("Tabla")) + y;
    // The text so far ends in " and " whether or not the sales terms were added, so the date
    // condition has to close it.
    return f + terminoFechas();
}

void FCruzado::imprime() {
    const int o1 = forms::opcionElegida(this, QStringLiteral("Option1"));
    const int o2 = forms::opcionElegida(this, QStringLiteral("Option2"));
    auto elegida = [&](int i) { return o1 == i || o2 == i; };
    // A family, zone or agent order needs both boxes of its range, whether chosen first or second.
    // Choosing family twice with an empty range therefore gives the family message, not the one
    // about equal orders.
    if (elegida(2) && !rangoLleno(this, "Familia", kMsgFamilias)) return;
    if (elegida(3) && !rangoLleno(this, "Zona", kMsgZonas)) return;
    // Purchases have neither the agent option nor the agent boxes, hence the extra condition.
    if (!m_compras && elegida(4) && !rangoLleno(this, "Agente", kMsgAgentes)) return;
    if (o1 == o2) {
        vb::Beep();
        vb::MsgBox(
            QStringLiteral(
                "La ordenación del Listado que ha solicitado es incoherente. Solicitelo de nuevo."),
            vb::vbInformation);
        return;
    }
    auto& p = nuevaPeticion(informe());
    p.FormulaSeleccion = formula();
    lanzaInforme();
    focoEnFecha1(this);
}

// ---- commercial references ----------------------------------------------------------------------

ListadoReferencias::ListadoReferencias(const QString& nombre, const QString& caption)
    : ListadoHistorico(nombre, caption,
                       {referencias(), pares::conBusca(pares::articulo(true), "BuscaArt", "FArti"),
                        pares::conBusca(pares::cliente(true), "BuscaCli", "FClien"),
                        pares::conBusca(pares::zona(true), "BuscaZon", "FZonas"),
                        pares::conBusca(pares::agente(true), "BuscaAge", "FAge"),
                        pares::conBusca(pares::familia(true), "BuscaFam", "FFami")},
                       kComerciales, false) {}

void ListadoReferencias::formKeyDown(forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape && nombreControlActivo() == QLatin1String("Fecha2")) {
        e.descartar();
        return;
    }
    ListadoHistorico::formKeyDown(e);
}

// Common last step of both reference windows. The caller passes the finished file name and
// formula, so any check that can stop the printing has to be made before the call.
void ListadoReferencias::lanza(const QString& archivo, const QString& formula) {
    auto& p = nuevaPeticion(archivo);
    p.FormulaSeleccion = formula;
    lanzaInforme();
    focoEnFecha1(this);
}

// There is a single order here, so the groups are Option1 and Option3 and no Option2 exists. The
// order of the captions must match the codes in informe() and the indexes tested in imprime().
FAplCruz::FAplCruz()
    : ListadoReferencias(QStringLiteral("FAplCruz"),
                         QStringLiteral("Listado Cruzado de Ventas de Referencias Comerciales")) {
    auto* h = new QHBoxLayout;
    h->addWidget(forms::frameOpciones(
        QStringLiteral("frmOrden"), QStringLiteral("Ordenación del Listado"),
        QStringLiteral("Option1"),
        {QStringLiteral("&Cliente"), QStringLiteral("&Artículo"), QStringLiteral("&Familia"),
         QStringLiteral("&Zona"), QStringLiteral("a&Gente")}));
    h->addWidget(forms::frameOpciones(
                     QStringLiteral("frmTipo"), QString(), QStringLiteral("Option3"),
                     {QStringLiteral("Listado &Desglosado"), QStringLiteral("Listado  &Resumido")}),
                 0, Qt::AlignTop);
    h->addStretch(1);
    cuerpo()->addLayout(h);
    agregaImprimir();
}

void FAplCruz::cargaVentana() {
    ListadoReferencias::cargaVentana();
    forms::eligeOpcion(this, QStringLiteral("Option1"), 0);
    forms::eligeOpcion(this, QStringLiteral("Option3"), 0);
}

// Builds names such as comclid.rpt for the defaults, or comzonr.rpt for the zone order summarised.
// The codes are lower case and separate from those of dimension().
QString FAplCruz::informe() const {
    static const char* const codigos[] = {"cli", "art", "fam", "zon", "age"};
    const int o = qBound(0, forms::opcionElegida(this, QStringLiteral("Option1")), 4);
    const bool resumido = forms::opcionElegida(this, QStringLiteral("Option3")) == 1;
    return QStringLiteral("com") + QString::fromLatin1(codigos[o]) +
           (resumido ? QStringLiteral("r") : QStringLiteral("d")) + QStringLiteral(".rpt");
}

// Selects customer rows (HisTip 'C') of movement type SF only, so one comparison with HisPer
// covers the customer range, unlike the two-sided test in FCruzado.
QString FAplCruz::formula() const {
    const QString y = QStringLiteral(" and ");
    return QStringLiteral("{Histo.HisTip} = 'C'  and ") +
           termino(QStringLiteral("{Histo.HisPer}"), QStringLiteral("Cliente")) +
           QStringLiteral(" and {Histo.HisTMov}='SF' and {Histo.HisTLin} in '1' to '2' and ") +
           termino(QStringLiteral("{Histo.HisApl}"), QStringLiteral("RefCom")) + y +
           termino(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo")) + y +
           termino(QStringLiteral("{Histo.HisZon}"), QStringLiteral("Zona")) + y +
           termino(QStringLiteral("{Histo.HisFam}"), QStringLiteral("Familia")) + y +
           termino(QStringLiteral("{Histo.HisAge}"), QStringLiteral("Agente")) + y +
           terminoFechas();
}

void FAplCruz::imprime() {
    const int o = forms::opcionElegida(this, QStringLiteral("Option1"));
    if (o == 2 && !rangoLleno(this, "Familia", kMsgFamilias)) return;
    if (o == 3 && !rangoLleno(this, "Zona", kMsgZonas)) return;
    if (o == 4 && !rangoLleno(this, "Agente", kMsgAgentes)) return;
    lanza(informe(), formula());
}

FAplEst::FAplEst()
    : ListadoReferencias(
          QStringLiteral("FAplEst"),
          QStringLiteral("Listado de Estados de Ventas de Referencias Comerciales")) {
    auto* h = new QHBoxLayout;
    h->addWidget(forms::frameOpciones(
        QStringLiteral("frmEstado"), QStringLiteral("Estados de Ventas"), QStringLiteral("Option1"),
        {QStringLiteral("&Pedidos"), QStringLiteral("&Albaranes"), QStringLiteral("&Facturado"),
         QStringLiteral("&Todo")}));
    h->addStretch(1);
    cuerpo()->addLayout(h);
    agregaImprimir();
}

void FAplEst::cargaVentana() {
    ListadoReferencias::cargaVentana();
    forms::eligeOpcion(this, QStringLiteral("Option1"), 0);
}

QString FAplEst::informe() const {
    const int o = qBound(0, forms::opcionElegida(this, QStringLiteral("Option1")), 3);
    return QStringLiteral("comest%1.rpt").arg(o + 1);
}

QString FAplEst::formula() const {
    // One fragment per option, in the order of the captions. Each starts with " and " because it
    // is appended after the date condition. The last one takes both movement types whatever HisEst
    // holds, and its parentheses keep the `or` from reaching the earlier conditions.
    static const char* const estados[] = {
        " and ({Histo.HisTMov}='PC')",
        " and {Histo.HisTMov}='SF' and {Histo.HisEst}='A'",
        " and {Histo.HisTMov}='SF' and {Histo.HisEst}='F'",
        " and ({Histo.HisTMov}='PC' or {Histo.HisTMov}='SF')",
    };
    const int o = qBound(0, forms::opcionElegida(this, QStringLiteral("Option1")), 3);
    const QString y = QStringLiteral(" and ");
    return QStringLiteral("({Histo.HisTip} = 'C' and ") +
           termino(QStringLiteral("{Histo.HisPer}"), QStringLiteral("Cliente")) +
           QStringLiteral(") and {Histo.HisTLin} in '1' to '2'  and ") +
           termino(QStringLiteral("{Histo.HisApl}"), QStringLiteral("RefCom")) + y +
           termino(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo")) + y +
           termino(QStringLiteral("{Histo.HisZon}"), QStringLiteral("Zona")) + y +
           termino(QStringLiteral("{Histo.HisFam}"), QStringLiteral("Familia")) + y +
           termino(QStringLiteral("{Histo.HisAge}"), QStringLiteral("Agente")) + y +
           terminoFechas() + QString::fromLatin1(estados[o]);
}

void FAplEst::imprime() {
    lanza(informe(), formula());
}

// ---- registration -------------------------------------------------------------------------------

void registraCruzados() {
    // FCruzado serves two registered names; the flag must match the name that its constructor
    // gives the window, false for FCruzVen and true for FCruzCom.
    forms::registraFormulario(QStringLiteral("FCruzVen"), [] { return new FCruzado(false); });
    forms::registraFormulario(QStringLiteral("FCruzCom"), [] { return new FCruzado(true); });
    forms::registraFormulario(QStringLiteral("FAplCruz"), [] { return new FAplCruz; });
    forms::registraFormulario(QStringLiteral("FAplEst"), [] { return new FAplEst; });
}

}  // namespace analysis
