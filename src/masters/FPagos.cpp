// Payment terms: the kind of deferral (instalments, fixed amount, percentages) with its figures
// on the tab of that kind, whether receipts are issued and how the due dates step.
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"
#include "platform/forms/Controles.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace masters {

namespace {

// The whole number a day or count box starts with ("12 días" -> 12; no leading digits -> 0).
int digitosIniciales(const QString& t) {
    // Stopping at nine digits keeps n inside an int: "1234567890" gives 123456789. A sign counts
    // as no digit, so "-5" gives 0.
    int n = 0, i = 0;
    const QString s = t.trimmed();
    while (i < s.size() && s[i].isDigit() && i < 9) n = n * 10 + s[i++].digitValue();
    return n;
}

// Builds the names of a numbered series of six, "PagDia" giving PagDia1 to PagDia6; the same names
// serve for the boxes and for the recordset fields.
QStringList campos(const QString& prefijo) {
    QStringList l;
    for (int i = 1; i <= 6; ++i) l << prefijo + QString::number(i);
    return l;
}

}  // namespace

DefinicionMaestro FPagos::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FPagos");
    d.caption = QStringLiteral("Formas de Pago");
    d.modo1 = {6870, 10035, 1200, 2000};
    d.modo2 = {7320, 11145, 1500, 2500};
    d.tabla = QStringLiteral("Pagos");
    d.recordset = &db::Sesion::rsPagos;
    d.indiceCodigo = QStringLiteral("PagCodKey");
    d.claves = {QStringLiteral("PagCod")};
    d.campoNombre = QStringLiteral("PagNom");
    d.indiceNombre = QStringLiteral("PagNomKey");
    // The down payment and the deferred amount are written only for their own kind; the day
    // boxes are read from their leading digits.
    d.soloLectura = QStringList{"PagEnt", "PagImp"} + campos("PagDia");
    // These eight names are also the ones that antesDeGrabar fills with 0 when blank and that the
    // constructor gives the amount key filter, so the three lists have to stay equal.
    d.cifras = campos("PagPor") + QStringList{"PagEnt", "PagImp"};
    d.barra = barraCodigos(GrupoBarra::SinGrafico, QStringLiteral("FLisPag"));
    return d;
}

FPagos::FPagos() : TablaCodigos(definicion(), {}, {}) {
    QVBoxLayout* raiz = montaCabecera(6);
    raiz->addWidget(forms::frameOpciones("fraTipo", "Tipo de Aplazamiento ",
                                         {{"Option1", "Pago a p&lazos"}, {"Option2", "Impor&te Fijo"},
                                          {"Option3", "Importe porcent&ual"}},
                                         Qt::Horizontal));
    auto* medio = new QHBoxLayout;

    // The pages must be added in the order of Option1 to Option3, since eligeTipo opens page tipo
    // - 1 and despuesDelEnlace picks the fields to write from the page index.
    m_tabs = forms::tabControl("SSTab1");
    auto* t1 = new QWidget;
    auto* g1 = new QGridLayout(t1);
    fila(g1, 0, "Nº de Vencimientos", {caja("PagVto1", 2, 4)});
    fila(g1, 1, "Desplazamiento", {caja("PagDes", 3, 5)});
    fila(g1, 2, "Intervalo de Días", {caja("PagInt1", 3, 5)});
    fila(g1, 3, "Porcentaje  de Entrada", {caja("PagEnt", 5, 7, "%")});
    g1->setRowStretch(4, 1);
    g1->setColumnStretch(1, 1);

    auto* derecha = new QVBoxLayout;
    derecha->addWidget(forms::frameOpciones("fraEmite", "Emite Recibo ", {{"Option6", "&Si"}, {"Option7", "&No"}},
                                            Qt::Horizontal));
    derecha->addWidget(forms::frameOpciones("fraCalculo", "Cálculo de los Vencimientos ",
                                            {{"Option4", "&Meses completos"}, {"Option5", "Pago al &vencimiento"}}));
    derecha->addStretch();

    auto* t2 = new QWidget;
    auto* g2 = new QGridLayout(t2);
    fila(g2, 0, "Intervalo de Días", {caja("PagInt2", 3, 5)});
    fila(g2, 1, "Importe Aplazado", {caja("PagImp", 12, 12, "I")});
    g2->setRowStretch(2, 1);
    g2->setColumnStretch(1, 1);

    auto* t3 = new QWidget;
    auto* v3 = new QVBoxLayout(t3);
    auto* g3a = new QGridLayout;
    fila(g3a, 0, "Nº de Vencimientos", {caja("PagVto2", 2, 4)});
    v3->addLayout(g3a);
    auto* marco = forms::frame("fraPor", "Importes Porcentuales ");
    auto* g3 = new QGridLayout(marco);
    for (int i = 1; i <= 6; ++i) {
        // Fills two columns of three pairs, each pair taking two grid rows: i = 2 gives r = 1, c =
        // 0, and i = 6 gives r = 2, c = 2, so its boxes go to column 3, rows 4 and 5.
        const int r = (i - 1) % 3, c = (i - 1) / 3 * 2;
        auto* por = caja("PagPor" + QString::number(i), 5, 7, "%");
        auto* dia = caja("PagDia" + QString::number(i), 3, 5);
        g3->addWidget(etiquetaDe("% Aplazamiento " + QString::number(i)), r * 2, c);
        g3->addWidget(por, r * 2, c + 1);
        g3->addWidget(etiquetaDe("Días Aplazamiento " + QString::number(i)), r * 2 + 1, c);
        g3->addWidget(dia, r * 2 + 1, c + 1);
    }
    v3->addWidget(marco);
    v3->addStretch();

    m_tabs->addTab(t1, "&Pagos Aplazados");
    m_tabs->addTab(t2, "Importes &Fijos");
    m_tabs->addTab(t3, "&Importes Porcentuales");
    medio->addWidget(m_tabs, 1);
    medio->addLayout(derecha);
    raiz->addLayout(medio, 1);

    for (int i = 1; i <= 3; ++i) onClick("Option" + QString::number(i), [this, i] { eligeTipo(i); });
    exigeCodigoYNombre("Option1");
    for (const QString& c : campos("PagPor") + QStringList{"PagEnt", "PagImp"})
        onKeyPress(c, [](forms::Evento& e) {
            if (!e.esEnter() && e.tecla != Qt::Key_Escape) shell::SoloImportes(e);
        });
    // The last box of each kind ends the entry of a term: leaving it saves.
    for (const char* c : {"PagEnt", "PagImp", "PagDia6"})
        onLostFocus(QString::fromLatin1(c), [this] { grabaYVuelve(); });
    // Leaving a calculation option saves the option chosen: moving from one to the other waits
    // for the click that chooses it.
    for (const char* c : {"Option4", "Option5"}) {
        const QString yo = QString::fromLatin1(c);
        const QString otra = yo == QLatin1String("Option4") ? QStringLiteral("Option5") : QStringLiteral("Option4");
        onLostFocus(yo, [this, otra] {
            // No focus widget at all, as when another application comes to the front, is taken as
            // leaving, so the term is saved; only a move to the other option waits.
            QWidget* nuevo = QApplication::focusWidget();
            if (nuevo && nuevo->objectName() == otra) {
                m_opcionPendiente = true;
                return;
            }
            grabaYVuelve();
        });
        onClick(yo, [this] {
            // A click that does not follow a move between the two options only marks the button;
            // the save then comes when the option loses the focus.
            if (!m_opcionPendiente) return;
            m_opcionPendiente = false;
            grabaYVuelve();
        });
    }
}

void FPagos::grabaYVuelve() {
    // The focus can also be lost while the window is being hidden or before a code is typed, and
    // neither may start a save.
    if (codigo().isEmpty() || !isVisible()) return;
    if (GrabarRegistro()) foco("PagCod");
}

// There are no dependent rows to write; the hook is used only to bring the focus back to the code.
void FPagos::grabaAsociados() { foco("PagCod"); }

void FPagos::formLoad() {
    // A new term starts as instalments, whole months, with receipts.
    limpiarPropio(false);
    // Comes after the defaults, so that whatever the base class shows as it loads replaces them
    // and not the reverse.
    MaestroBase::formLoad();
}

// Keeps the option button, the enabled page and the current page in step, for tipo 1 to 3: 2 marks
// Option2 and leaves only page 1 enabled. Saving relies on this, because the kind is stored from
// the option and its figures are chosen by the page.
void FPagos::eligeTipo(int tipo) {
    setMarcado("Option" + QString::number(tipo), true);
    for (int i = 0; i < 3; ++i) m_tabs->setTabEnabled(i, i == tipo - 1);
    m_tabs->setCurrentIndex(tipo - 1);
}

// Shows the fields that need more than a copy into the box of their own name. Any PagMes but "M"
// shows as Option5 and any PagEmi but "S" as Option7; a PagTip outside 1 to 3 leaves the kind as
// it was.
void FPagos::editarPropio() {
    const dao::Recordset& r = rs();
    const QString tipo = r.field("PagTip").toString();
    if (tipo == "1" || tipo == "2" || tipo == "3") eligeTipo(tipo.toInt());
    setMarcado(r.field("PagMes").toString() == "M" ? "Option4" : "Option5", true);
    setMarcado(r.field("PagEmi").toString() == "S" ? "Option6" : "Option7", true);
    // One field feeds a box on two pages, because a count or an interval is entered on the page of
    // its kind; only the box on the current page is read back.
    for (const char* c : {"PagVto1", "PagVto2"}) setTexto(c, vb::Format(r.field("PagVto").toDouble()));
    for (const char* c : {"PagInt1", "PagInt2"}) setTexto(c, vb::Format(r.field("PagInt").toDouble()));
    setTexto("PagEnt", vb::Format(r.field("PagEnt").toDouble(), db::sesion().FormatoPorcentaje));
    setTexto("PagImp", vb::Format(r.field("PagImp").toDouble(), db::sesion().FormatoImporte));
    for (const QString& c : campos("PagDia")) setTexto(c, vb::Format(r.field(c).toDouble()));
}

void FPagos::limpiarPropio(bool) {
    for (const char* c : {"PagVto1", "PagVto2", "PagInt1", "PagInt2", "PagDes", "PagEnt", "PagImp"}) setTexto(c, "0");
    for (const QString& c : campos("PagDia")) setTexto(c, "0");
    eligeTipo(1);
    setMarcado("Option4", true);
    setMarcado("Option6", true);
}

// The kind of a stored term cannot be changed here.
void FPagos::cargaAsociados() { habilita("fraTipo", false); }
void FPagos::limpiaAsociados() { habilita("fraTipo", true); }

bool FPagos::antesDeGrabar() {
    // Blanks become 0 first, so that compruebaCifras and the sum below find a number in each of
    // these boxes.
    for (const QString& c : campos("PagPor") + QStringList{"PagEnt", "PagImp"})
        if (texto(c).trimmed().isEmpty()) setTexto(c, "0");
    if (!compruebaCifras()) return false;
    if (marcado("Option3")) {
        // Compared in hundredths: 67,89 + 28,35 + 3,76 is 100.
        qint64 centesimas = 0;
        // Each box is rounded on its own, so no binary fraction can spoil the comparison: 33,33
        // three times gives 9999 and is refused, while 33,33 + 33,33 + 33,34 gives 10000 and
        // passes.
        for (const QString& c : campos("PagPor")) centesimas += std::llround(vb::numeroDesdeTexto(texto(c)) * 100);
        if (centesimas != 10000) {
            vb::MsgBox(QString::fromUtf8(kMsgPorcentajes), vb::vbInformation);
            foco("PagPor1");
            return false;
        }
    }
    return true;
}

void FPagos::despuesDelEnlace(dao::Recordset& r) {
    for (const QString& c : campos("PagDia")) r.setValue(c, double(digitosIniciales(texto(c))));
    // Both are zeroed first so that a field the kind does not use keeps no old figure: a fixed
    // amount ends with PagVto 0 and percentages with PagInt 0.
    r.setValue("PagVto", 0.0);
    r.setValue("PagInt", 0.0);
    const int tab = m_tabs->currentIndex();
    if (tab == 0) {
        r.setValue("PagVto", double(digitosIniciales(texto("PagVto1"))));
        r.setValue("PagInt", double(digitosIniciales(texto("PagInt1"))));
        r.setValue("PagEnt", vb::numeroDesdeTexto(texto("PagEnt")));
    } else if (tab == 1) {
        r.setValue("PagInt", double(digitosIniciales(texto("PagInt2"))));
        r.setValue("PagImp", vb::numeroDesdeTexto(texto("PagImp")));
    } else {
        r.setValue("PagVto", double(digitosIniciales(texto("PagVto2"))));
    }
    r.setValue("PagDes", double(digitosIniciales(texto("PagDes"))));
    r.setValue("PagTip", marcado("Option1") ? "1" : marcado("Option2") ? "2" : "3");
    r.setValue("PagMes", marcado("Option4") ? "M" : "V");
    r.setValue("PagEmi", marcado("Option6") ? "S" : "N");
}

}  // namespace masters
