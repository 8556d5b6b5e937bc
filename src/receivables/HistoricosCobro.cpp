/*
 * Builds six listing windows from one class, each shaped by a constant descriptor. The
 * descriptor's flags decide which ranges, boxes and option groups the constructor creates, and
 * cargaVentana() fills in their starting values. On printing, the options chosen are turned into a
 * report file by archivoInforme() and into a record filter by formulaSeleccion(), and imprime()
 * puts both into a request and launches it. The option groups are read by position, so the order
 * of their captions, the filter and the report choice must be kept in step.
 */
#include "receivables/HistoricosCobro.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/Registro.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "receivables/ListaRemesas.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace receivables {

// The four flags stand in this order: agentes, zonasBancos, remesa, modelo. This window sets the
// second, which adds the zone and bank ranges and the due-date limit.
const MiembroHistorico kFHisCob{"FHisCob", "Listados Históricos de Cobros", "LISTADO HISTORICO DE COBROS",
                                {7095, 10470, 1300, 1200}, {8220, 11820, 2700, 2300},
                                false, true, false, false, "C", "A"};
const MiembroHistorico kFHisFac{"FHisFac", "Listados Históricos de Facturación",
                                "LISTADO HISTORICO DE FACTURACION", {5475, 10215, 1500, 1200},
                                {6195, 12315, 2700, 2300}, false, false, false, false, "C", "A"};
// The one descriptor with agentes set: its range box is "Agente" in place of "Cliente", and the
// filter uses that same name.
const MiembroHistorico kFHisLiq{"FHisLiq", "Listados Históricos de Liquidaciones",
                                "LISTADO HISTORICO DE LIQUIDACIONES", {6120, 9720, 1500, 1200},
                                {7080, 11670, 2700, 2300}, true, false, false, false, nullptr, nullptr};
const MiembroHistorico kFDiaRec{"FDiaRec", "Diario de Documentos de Cobros", "DIARIO DE RECIBOS",
                                {3720, 10380, 2010, 1200}, {4215, 11805, 2010, 1700},
                                false, false, false, false, "C", nullptr};
const MiembroHistorico kFLisReme{"FLisReme", "Listados Históricos de Remesas", "LISTADO HISTORICO DE REMESAS",
                                 {4785, 11820, 1300, 1200}, {4785, 11820, 2700, 2300},
                                 false, false, true, false, "C", "A"};
// Shares the zone, bank and due-date boxes with kFHisCob, but prints on a model file chosen by the
// user and has no option group.
const MiembroHistorico kFMailCob{"FMailCob", "Mailing de Facturas Impagadas", "MAILING DE FACTURAS IMPAGADAS",
                                 {5760, 10515, 1050, 1200}, {7320, 11940, 4000, 2500},
                                 false, true, false, true, "C", "A"};

namespace {

constexpr const char* kFaltanDatos = "Introduzca los datos de pantalla.";

// Compares addresses, not contents, so a copied descriptor would match none of the windows.
// registraHistoricos() therefore passes on the global objects themselves.
bool es(const MiembroHistorico& m, const MiembroHistorico& otro) { return &m == &otro; }

QString hoy() {
    // The short date as the workstation writes it, cut to 8 characters and padded with "0".
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy")).left(8).rightJustified(8, u'0');
}

// The names given to the pairs, such as "Cliente" or "Banco", are used again by formulaSeleccion()
// to read the limits, so they must be renamed in both places. A window has either agents or
// customers, not both.
QList<reports::ParRango> paresDe(const MiembroHistorico& m) {
    using reports::ParRango;
    QList<ParRango> p;
    if (m.agentes)
        p << ParRango{QStringLiteral("Agente"), QStringLiteral("NomAge"), QStringLiteral("Agente"), 6,
                      QStringLiteral("rsAge"), reports::ValidaAgente};
    else
        p << ParRango{QStringLiteral("Cliente"), QStringLiteral("NomCli"), QStringLiteral("Cliente"), 10,
                      QStringLiteral("rsCli"), reports::ValidaCliente};
    if (m.zonasBancos) {
        p << ParRango{QStringLiteral("Zona"), QStringLiteral("NomZon"), QStringLiteral("Zona"), 6,
                      QStringLiteral("rsZon"), reports::ValidaZona, ParRango::Defecto::SoloHasta,
                      ParRango::Ausente::VaciaAmbosYSigue};
        p << ParRango{QStringLiteral("Banco"), QStringLiteral("NomBan"), QStringLiteral("Banco"), 6,
                      QStringLiteral("rsBan"), reports::ValidaBanco, ParRango::Defecto::SoloHasta,
                      ParRango::Ausente::VaciaAmbosYSigue};
    }
    return p;
}

// The group takes the name given and its frame adds "Marco": "TipoFac" sits in "TipoFacMarco". The
// rest of the class asks for the choice by the group's name.
QGroupBox* opciones(const QString& nombre, const QString& caption, const QStringList& captions) {
    return forms::frameOpciones(nombre + QStringLiteral("Marco"), caption, nombre, captions, Qt::Horizontal);
}

}  // namespace

ListadoHistorico::ListadoHistorico(const MiembroHistorico& m)
    : reports::ListadoRango(QString::fromLatin1(m.nombre), QString::fromUtf8(m.caption), m.modo1, m.modo2,
                            QString::fromLatin1(m.proceso)),
      m_m(m) {
    QGridLayout* g = agregaRangos(paresDe(m));
    // The returned row is the first free one in the grid. Each optional block below uses it and
    // moves it on, so blocks can be present or absent without overlapping.
    int fila = agregaSerieDocumentos(g, g->rowCount(), "Desde Factura", "Hasta Factura", [this] { serieIntro(); });
    if (m.zonasBancos) {
        // Its own row, so that its long caption does not widen the captions' column.
        auto* h = new QHBoxLayout;
        h->addWidget(forms::label(QString(), QStringLiteral("Fecha Tope de Vencimiento")));
        auto* f3 = forms::dateBox(QStringLiteral("Fecha3"));
        f3->setFixedWidth(80);
        h->addWidget(f3);
        h->addStretch();
        g->addLayout(h, fila, 0, 1, 7);
        ++fila;
    }
    // The remittance box is editable, so a code can be typed as well as picked.
    if (m.remesa) {
        auto* h = new QHBoxLayout;
        h->addWidget(forms::label(QString(), QStringLiteral("Código de Remesa")));
        auto* cb = forms::comboBox(QStringLiteral("cbRemesa"), true);
        cb->setMinimumWidth(220);
        h->addWidget(cb);
        h->addStretch();
        g->addLayout(h, fila, 0, 1, 7);
        ++fila;
    }

    // The positions run from 0 to 4 in this order. formulaSeleccion() switches on them and
    // archivoInforme() tests for 4, "Todas".
    if (es(m, kFHisCob)) {
        cuerpo()->addWidget(opciones(QStringLiteral("TipoFac"), QStringLiteral("Tipo de Facturación"),
                                     {QStringLiteral("&No Vencidas"), QStringLiteral("Impa&gadas"),
                                      QStringLiteral("&Cobradas"), QStringLiteral("contabili&Zadas"),
                                      QStringLiteral("&Todas")}));
    } else if (es(m, kFHisFac)) {
        // TipoFac has three choices here, so position 2 is "Todas". The position in TipoTot picks
        // one of the three HisFac reports.
        auto* h = new QHBoxLayout;
        h->addWidget(opciones(QStringLiteral("TipoFac"), QStringLiteral("Tipo de Facturación"),
                              {QStringLiteral("&Actualizadas"), QStringLiteral("contabili&Zadas"),
                               QStringLiteral("&Todas")}));
        h->addWidget(opciones(QStringLiteral("TipoTot"), QStringLiteral("Subtotales"),
                              {QStringLiteral("f&Echas"), QStringLiteral("&Meses"), QStringLiteral("c&Lientes")}));
        cuerpo()->addLayout(h);
        cuerpo()->addWidget(forms::checkBox(QStringLiteral("Valorado"), QStringLiteral("Imprimir CIF del cliente")));
    } else if (es(m, kFHisLiq)) {
        // Positions 0 to 2 of TipoFac match the letters I, C and Z in formulaSeleccion(), and
        // position 3 adds no condition. TipoCom works likewise with P and L, and position 2 for
        // all.
        cuerpo()->addWidget(opciones(QStringLiteral("TipoFac"), QStringLiteral("Tipo de Facturación"),
                                     {QStringLiteral("Impa&gadas"), QStringLiteral("&Cobradas"),
                                      QStringLiteral("contabili&Zadas"), QStringLiteral("&Todas")}));
        cuerpo()->addWidget(opciones(QStringLiteral("TipoCom"), QStringLiteral("Importe de Comisiones"),
                                     {QStringLiteral("&Pendientes"), QStringLiteral("&Liquidadas"),
                                      QStringLiteral("Toda&s")}));
    }
    if (m.modelo) {
        auto* marco = forms::frame(QStringLiteral("frmModelo"), QStringLiteral("Modelo de Impresión"));
        auto* v = new QVBoxLayout(marco);
        auto* lista = forms::fileList(QStringLiteral("File1"));
        lista->setMaximumHeight(60);
        v->addWidget(lista);
        cuerpo()->addWidget(marco);
        onClick(QStringLiteral("File1"), [this] {
            m_modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
        });
    }
    agregaImprimir();
    setPrimerCampo(QStringLiteral("SeriePan"));

    conectaNumerosDocumento();
    // Fecha3 exists just in the windows with zones and banks, so its handlers are connected under
    // the same flag.
    QStringList fechas{QStringLiteral("Fecha1"), QStringLiteral("Fecha2")};
    if (m.zonasBancos) fechas << QStringLiteral("Fecha3");
    for (const QString& f : fechas) {
        onKeyDown(f, [this, f](forms::Evento& e) {
            // The letters' due-date limit is the last box: Down does nothing there.
            if (m_m.modelo && f == QLatin1String("Fecha3") && e.tecla == Qt::Key_Down) {
                e.descartar();
                e.detener();
                return;
            }
            // Enter is checked here for Fecha3 alone; for Fecha1 and Fecha2 a wrong date is caught
            // by the lost-focus handler below.
            const bool enter = e.esEnter() && f == QLatin1String("Fecha3");
            if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down && !enter) return;
            // With an invalid date the key is both discarded and stopped, so that nothing else
            // moves the focus on, and the box gets the focus again.
            if (!fechaValida(f)) {
                e.descartar();
                e.detener();
                foco(f);
            }
        });
        onLostFocus(f, [this, f] {
            QWidget* w = buscaControl(f);
            // A box also loses the focus when it is disabled or when its window is hidden or
            // disabled. Pulling the focus back then would be wrong, so those cases are left out.
            if (!w || !w->isEnabled() || !isVisible() || !isEnabled()) return;
            // The text is first read quietly, and the full validation runs if that reading fails.
            if (!shell::LeeFecha(texto(f)).isValid() && !fechaValida(f)) foco(f);
        });
    }
}

void ListadoHistorico::cargaVentana() {
    // Not all windows have Fecha3, hence the test before writing to it.
    for (const char* f : {"Fecha1", "Fecha2", "Fecha3"})
        if (buscaControl(QString::fromLatin1(f))) setTexto(QString::fromLatin1(f), hoy());
    // Starts on the unpaid documents. With the limit set to today above, the first listing shows
    // what was due up to today.
    if (es(m_m, kFHisCob)) forms::eligeOpcion(this, QStringLiteral("TipoFac"), 1);
    if (es(m_m, kFHisFac)) {
        // Starts on all invoices with subtotals by month.
        forms::eligeOpcion(this, QStringLiteral("TipoFac"), 2);
        forms::eligeOpcion(this, QStringLiteral("TipoTot"), 1);
    }
    if (es(m_m, kFHisLiq)) {
        forms::eligeOpcion(this, QStringLiteral("TipoFac"), 0);
        forms::eligeOpcion(this, QStringLiteral("TipoCom"), 0);
    }
    if (m_m.remesa) RellenaComboRemesas();
    if (m_m.modelo) {
        auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
        lista->setPatron(QStringLiteral("*.imp"));
        lista->setCarpeta(os::buscaRuta(db::sesion().CarpetaDatos, QStringLiteral("Modelos")));
        if (lista->count() > 0) lista->setCurrentRow(0);
        // The name is also taken here, so that printing works without a click in the list. With no
        // "*.imp" file it stays empty.
        m_modelo = lista->fichero().trimmed();
    }
}

void ListadoHistorico::RellenaComboRemesas() {
    if (auto* cb = control<QComboBox>(QStringLiteral("cbRemesa"))) {
        // The namespace is needed: inside the class the plain name would mean the member and not
        // the free function that fills the list.
        receivables::RellenaComboRemesas(cb);
        // The box starts empty, which formulaSeleccion() takes as "all remittances".
        cb->setEditText(QString());
    }
}

// The last argument names the party range of this window, and it has to match the name that
// paresDe() gave to it.
void ListadoHistorico::serieIntro() {
    confirmaSerieDocumentos(m_m.tipoDocumento, m_m.claseDocumento,
                            m_m.agentes ? QStringLiteral("Agente") : QStringLiteral("Cliente"));
    siguienteCampo();
}

// Passes the control along with its text to the validation. Callers rely just on whether the
// resulting date is valid.
bool ListadoHistorico::fechaValida(const QString& caja) {
    return shell::ValidaFecha(texto(caja), buscaControl(caja)).isValid();
}

QString ListadoHistorico::rango(const QString& campo, const QString& desde, const QString& hasta) const {
    return formulaRango(campo, desde, hasta);
}

// Joins conditions on party, series, document number and date, then adds those of the window at
// hand. Each branch returns, so the code after the last test serves kFLisReme alone. The field
// names must match the tables used in the report files.
QString ListadoHistorico::formulaSeleccion() const {
    const QString y = QStringLiteral(" and ");
    const QString serie = texto(QStringLiteral("SeriePan"));
    const QString d1 = numeroDocumento(QStringLiteral("Docum1")), d2 = numeroDocumento(QStringLiteral("Docum2"));
    const QString fechas = QStringLiteral(" in ") + formulaFecha(QStringLiteral("Fecha1")) + QStringLiteral(" to ") +
                           formulaFecha(QStringLiteral("Fecha2"));
    const QString parte = m_m.agentes ? QStringLiteral("Agente") : QStringLiteral("Cliente");
    // Party, series and document ranges, the start every member's formula shares.
    const auto comun = [&](const QString& t, const char* cli, const char* ser, const char* fac) {
        // Builds a field reference for the report: table "Cobros" and field "CobCli" give
        // "{Cobros.CobCli}".
        const auto campo = [&t](const char* f) { return QStringLiteral("{%1.%2}").arg(t, QLatin1String(f)); };
        // The series is a single value, passed as a range with equal ends; the party and document
        // conditions are true ranges.
        return formulaRango(campo(cli), parte) + y + rango(campo(ser), serie, serie) + y + rango(campo(fac), d1, d2);
    };
    const int tipo = forms::opcionElegida(this, QStringLiteral("TipoFac"));
    const auto estado = [](const char* campo, const char* valor) {
        return QStringLiteral(" and %1= '%2' ").arg(QLatin1String(campo), QLatin1String(valor));
    };
    if (m_m.zonasBancos) {
        QString f = comun(QStringLiteral("Cobros"), "CobCli", "CobSer", "CobFac") + y +
                    formulaRango(QStringLiteral("{Cobros.CobBan}"), QStringLiteral("Banco")) + y +
                    formulaRango(QStringLiteral("{Clientes.CliZon}"), QStringLiteral("Zona")) + y +
                    QStringLiteral("{Cobros.CobFec}") + fechas;
        const QString tope = formulaFecha(QStringLiteral("Fecha3"));
        // The letters leave before the switch, since their window has no TipoFac group. They take
        // state "I" documents due on or before the limit.
        if (m_m.modelo) return f + QStringLiteral(" and {cobros.CobEst}= 'I' and {cobros.CobVto} <= ") + tope;
        switch (tipo) {
        case 0: return f + QStringLiteral(" and {cobros.CobEst}= 'I' and {cobros.CobVto} >= ") + tope;
        case 1: return f + QStringLiteral(" and {cobros.CobEst}= 'I' and {cobros.CobVto} <= ") + tope;
        case 2: return f + QStringLiteral(" and {cobros.CobEst}= 'C'");
        case 3: return f + QStringLiteral(" and {cobros.CobEst}= 'Z'");
        // Position 4, "Todas", ends here: any state is accepted and the limit in Fecha3 is not
        // used.
        default: return f;
        }
    }
    if (es(m_m, kFHisFac)) {
        QString f = comun(QStringLiteral("factu"), "FacCli", "FacSer", "FacNum") + y +
                    QStringLiteral("{factu.FacFec}") + fechas + QStringLiteral(" and {factu.FacTip}='C' ");
        // State letters depend on the table. In factu "contabilizadas" is "C" and "actualizadas"
        // is "Z", whereas in Cobros "C" stands for collected and "Z" for "contabilizadas".
        if (tipo == 0) f += estado("{factu.FacEst}", "Z");
        if (tipo == 1) f += estado("{factu.FacEst}", "C");
        return f;
    }
    if (es(m_m, kFHisLiq)) {
        QString f = comun(QStringLiteral("Liquida"), "LiqAge", "LiqSer", "LiqFac") + y +
                    QStringLiteral("{Liquida.LiqFec}") + fechas;
        const char* const cobro[] = {"I", "C", "Z"};
        // The test keeps the index inside the array and also lets position 3, "Todas", pass
        // without a condition. Position 1, for instance, adds LiqCob = 'C'.
        if (tipo >= 0 && tipo < 3) f += estado("{liquida.LiqCob}", cobro[tipo]);
        const int com = forms::opcionElegida(this, QStringLiteral("TipoCom"));
        if (com == 0) f += estado("{liquida.LiqEst}", "P");
        if (com == 1) f += estado("{liquida.LiqEst}", "L");
        return f;
    }
    // The receipts listing offers no choice of state; it is fixed to "Z".
    if (es(m_m, kFDiaRec))
        return comun(QStringLiteral("recibos"), "RecCli", "RecSer", "RecFac") + y +
               QStringLiteral("{recibos.RecFec}") + fechas + QStringLiteral(" and {recibos.RecEst} ='Z'");
    // FLisReme
    QString f = comun(QStringLiteral("Cobros"), "CobCli", "CobSer", "CobFac") + y +
                QStringLiteral("{Cobros.CobFec}") + fechas;
    const QString remesa = texto(QStringLiteral("cbRemesa"));
    // The code may have been typed freely, so it goes through formulaLiteral to become a literal
    // of the formula.
    if (!remesa.isEmpty()) f += QStringLiteral(" and {Cobros.CobRem}= ") + report::formulaLiteral(remesa);
    return f;
}

// Gives a file name without a folder. For the letters it is the chosen model, whose full path
// imprime() sets afterwards.
QString ListadoHistorico::archivoInforme() const {
    const int tipo = forms::opcionElegida(this, QStringLiteral("TipoFac"));
    if (m_m.modelo) return m_modelo;
    if (es(m_m, kFHisCob)) return tipo == 4 ? QStringLiteral("HisCob2.rpt") : QStringLiteral("HisCob1.rpt");
    if (es(m_m, kFHisFac)) {
        const char* const por[] = {"HisFac1.rpt", "HisFac2.rpt", "HisFac3.rpt"};
        const int t = forms::opcionElegida(this, QStringLiteral("TipoTot"));
        // A choice outside 0 to 2 falls back to index 1, the same monthly report that
        // cargaVentana() preselects: 2 gives HisFac3.rpt and -1 gives HisFac2.rpt.
        return QString::fromLatin1(por[t < 0 || t > 2 ? 1 : t]);
    }
    if (es(m_m, kFHisLiq))
        return forms::opcionElegida(this, QStringLiteral("TipoCom")) == 2 ? QStringLiteral("HisLiq2.rpt")
                                                                           : QStringLiteral("HisLiq1.rpt");
    if (es(m_m, kFDiaRec)) return QStringLiteral("Diarec.rpt");
    return QStringLiteral("HisReme.rpt");
}

void ListadoHistorico::imprime() {
    // Both document limits are required, because they go straight into the filter as the ends of a
    // range.
    if (texto(QStringLiteral("Docum1")).isEmpty() || texto(QStringLiteral("Docum2")).isEmpty()) {
        vb::Beep();
        vb::MsgBox(QString::fromLatin1(kFaltanDatos), vb::vbExclamation);
        return;
    }
    const db::Sesion& s = db::sesion();
    // The request is returned by reference, so the lines that follow fill in the object itself
    // before lanzaInforme() is called.
    reports::PeticionInforme& p = nuevaPeticion(archivoInforme());
    p.FormulaSeleccion = formulaSeleccion();
    if (es(m_m, kFHisFac))
        p.Formulas[QStringLiteral("AValorado")] =
            marcado(QStringLiteral("Valorado")) ? QStringLiteral("'S'") : QStringLiteral("'N'");
    if (m_m.modelo) {
        // Replaces the report path, since the models lie in the data folder's "Modelos" and not
        // with the fixed reports. This must come after nuevaPeticion, which was given just the
        // bare name.
        p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
        p.Formulas[QStringLiteral("Empresa")] = report::formulaLiteral(s.NombreEmpresa);
    }
    // The remittance listing and the letters open the viewer modally; so does a window that
    // was itself opened modally, which could not reach a modeless viewer.
    lanzaInforme(m_m.remesa || m_m.modelo || esModal());
}

// Registers one factory per descriptor under its own name. A new descriptor has to be added to
// this list as well, or its window cannot be opened by name.
void registraHistoricos() {
    for (const MiembroHistorico* m : {&kFHisCob, &kFHisFac, &kFHisLiq, &kFDiaRec, &kFLisReme, &kFMailCob})
        forms::registraFormulario(QString::fromLatin1(m->nombre), [m] { return new ListadoHistorico(*m); });
}

}  // namespace receivables
