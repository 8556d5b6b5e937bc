// Agents: commission settings, the supervising agent, twelve monthly objectives, and what
// invoicing accumulates on the agent this year and in the five before (read, never written).
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

namespace {

// Starts of consecutive blocks of twelve: 8 to 19, 20 to 31 and so on. definicion declares 8 to 67
// (kObjetivos + 11) as accumulated and editarPropio passes the first four starts to rellenaMeses,
// so the values must move together.
constexpr int kVentas = 8, kComisiones = 20, kVentasSub = 32, kComisionesSub = 44, kObjetivos = 56;

// The names carry no leading zero and must match those the constructor gives to the twelve boxes.
QStringList objetivos() {
    QStringList l;
    for (int m = 1; m <= 12; ++m) l << "AgeObj" + QString::number(m);
    return l;
}

void marcaSinExclusion(QRadioButton* b, bool marcado) {
    if (!b) return;
    // Qt does not let the checked button of an auto-exclusive group be unchecked, so exclusivity
    // is lifted for the change. This is how both options can end up unmarked.
    b->setAutoExclusive(false);
    b->setChecked(marcado);
    b->setAutoExclusive(true);
}

}  // namespace

// Whether `supervisor` above `agente` would close a loop: he is the agent himself or stands
// somewhere below him in the chain of supervisors.
bool SupervisorEnCiclo(const QString& agente, const QString& supervisor) {
    // Guards against a loop already stored among the supervisors that does not include `agente`:
    // without it the walk would never end. Such a loop also answers true.
    QSet<QString> vistos;
    QString actual = supervisor.trimmed().toUpper();
    while (!actual.isEmpty()) {
        // With C proposed above A, and C under B under A, the walk goes C, B, A and answers true
        // here. `agente` is compared as given, so it must arrive trimmed and in upper case.
        if (actual == agente || vistos.contains(actual)) return true;
        vistos.insert(actual);
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT AgeSup FROM Agentes WHERE AgeCod = ?",
                                                                 {actual}, dao::RecordsetType::Snapshot);
        // A code with no row ends the chain just as an agent without supervisor does.
        actual = r.hasCurrent() ? r.value(0).toString().trimmed().toUpper() : QString();
    }
    return false;
}

DefinicionMaestro FAge::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FAge");
    d.caption = QStringLiteral("Gestión de Agentes");
    d.modo1 = {7995, 10920, 1250, 250};
    d.modo2 = {9480, 13440, 2250, 1250};
    d.tabla = QStringLiteral("Agentes");
    d.recordset = &db::Sesion::rsAgentes;
    d.indiceCodigo = QStringLiteral("AgeCodKey");
    d.claves = {QStringLiteral("AgeCod")};
    d.campoNombre = QStringLiteral("AgeNom");
    d.indiceNombre = QStringLiteral("AgeNomKey");
    d.acumulados = {{kVentas, kObjetivos + 11}};
    d.mensajeAcumulados = QString::fromUtf8(kMsgAcumAgente);
    d.tipoSaldoRef = QStringLiteral("G");
    d.cifras = QStringList{"AgeCSup", "AgeCom", "AgeRet"} + objetivos();
    d.camposEscape = {"AgeSup"};
    d.pasos = {{"AgeObj12", {}, 0, "AgeCod", true}};
    d.barra = barraCodigos(GrupoBarra::ConGrafico, QStringLiteral("FLisAge"));
    return d;
}

FAge::FAge() : TablaCodigos(definicion(), QStringLiteral("rsAge"), {}) {
    QVBoxLayout* raiz = montaCabecera(6, {});
    auto* cuerpo = new QHBoxLayout;
    auto* izq = new QVBoxLayout;
    auto* varios = forms::frame("fraVarios", "Datos Varios ");
    auto* g = new QGridLayout(varios);
    fila(g, 0, "Agente Superior", {caja("AgeSup", 6, 8)});
    const auto porcentaje = [](const char* nombre) {
        QLineEdit* c = caja(nombre, 5, 7, "%");
        c->setAlignment(Qt::AlignRight);
        return c;
    };
    fila(g, 1, "Comisión Age.Sup.", {porcentaje("AgeCSup")});
    fila(g, 2, "% Comisión", {porcentaje("AgeCom")});
    fila(g, 3, "% Retención", {porcentaje("AgeRet")});
    izq->addWidget(varios);
    izq->addWidget(forms::frameOpciones("fraVenta", "Tipo de Venta", {{"Option1", "&Lineal"}, {"Option2", "&Mensual"}},
                                        Qt::Horizontal));
    izq->addWidget(forms::frameOpciones("fraComision", "Tipo de Comisión ",
                                        {{"Option3", "M&ensual"}, {"Option4", "&Dtos."}}, Qt::Horizontal));
    auto* obj = forms::frame("fraObjetivos", "Objetivos");
    auto* go = new QGridLayout(obj);
    go->setVerticalSpacing(1);
    for (int m = 1; m <= 12; ++m) {
        auto* c = caja("AgeObj" + QString::number(m), 12, 12, "I");
        c->setAlignment(Qt::AlignRight);
        // Fills two columns of six rows downwards: month 7 goes to row 0 of column 1.
        go->addWidget(c, (m - 1) % 6, (m - 1) / 6);
    }
    izq->addWidget(obj);
    izq->addStretch();
    cuerpo->addLayout(izq);
    auto* der = new QVBoxLayout;
    der->addWidget(montaSaldos({"Ventas", "Comisiones", "Ventas SubAge.", "Comi.  SubAge."}, 4, true, 86), 1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(forms::commandButton("ListaSaldos", "Listado de Saldos Anuales"));
    der->addLayout(h);
    cuerpo->addLayout(der, 1);
    raiz->addLayout(cuerpo, 1);

    exigeCodigoYNombre("AgeSup");
    onKeyPress("AgeSup", [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            entraSupervisor(false);
            // An empty box has two meanings: no supervisor, which moves on to the next field, or a
            // code just refused by entraSupervisor, which keeps the user here. The supRechazado
            // property tells them apart.
            if (texto("AgeSup").isEmpty() && property("supRechazado").toBool()) e.detener();
            else siguienteCampo();
        } else if (e.esCaracter('?')) {
            e.descartar();
            entraSupervisor(true);
        }
    });
    for (const char* c : {"AgeCom", "AgeRet"})
        onKeyPress(QString::fromLatin1(c), [](forms::Evento& e) {
            if (!e.esEnter() && e.tecla != Qt::Key_Escape) shell::SoloImportes(e);
        });
    enlazaVentana("ListaSaldos", "FLisSalAnu", true, [] { db::sesion().OpcionExportar = "Agente"; },
                  [this] {
                      // OpcionExportar belongs to the session, so the value set by the other
                      // callback would outlive this window's use of it if it were not cleared.
                      db::sesion().OpcionExportar.clear();
                      foco("AgeCod");
                  });
}

void FAge::formLoad() {
    reports::TitulaPestanasSaldos(this);
    if (auto* s = control<QTabWidget>("Saldos")) s->setCurrentIndex(0);
    setMarcado("Option1", true);
    setMarcado("Option3", true);
    // The defaults and this reset come before the base formLoad, so they cannot overwrite anything
    // that call shows.
    m_tCom.clear();
    MaestroBase::formLoad();
}

// Checks the typed supervisor, or one picked in the look-up when `consulta` is set, and leaves the
// result in the AgeSup box and the supRechazado property. A refused code empties the box, sets the
// property and takes the focus back; an accepted or blank one leaves the property false.
void FAge::entraSupervisor(bool consulta) {
    setProperty("supRechazado", false);
    QString cod = texto("AgeSup").trimmed().toUpper();
    if (cod.endsWith(u'?')) cod.chop(1);
    if (consulta) {
        shell::ConsultaCodigo("AgeCodKey", cod, QString(), "Agentes", true);
        cod = db::sesion().CodigoElegido.trimmed().toUpper();
        // Leaving the look-up without a choice also clears the code that was in the box before.
        if (cod.isEmpty()) {
            setTexto("AgeSup", {});
            setProperty("supRechazado", true);
            foco("AgeSup");
            return;
        }
    }
    setTexto("AgeSup", cod);
    if (cod.isEmpty()) return;  // no supervisor
    try {
        // The seek leaves the table on the supervisor, as the moves expect.
        dao::Recordset& r = rs();
        r.setIndex("AgeCodKey");
        r.seek(dao::SeekOp::Equal, {cod});
        if (!r.noMatch()) return;
    } catch (const dao::DaoError&) {
    }
    // Reached when the code is not on file and also when the seek fails with a DaoError; both
    // count as a refusal.
    setTexto("AgeSup", {});
    setProperty("supRechazado", true);
    foco("AgeSup");
}

void FAge::editarPropio() {
    const dao::Recordset& r = rs();
    // Anything other than "L" shows as Option2, and despuesDelEnlace will then store it as "M".
    setMarcado(r.field("AgeTVen").toString() == "L" ? "Option1" : "Option2", true);
    // A kind the window does not write ("M", monthly bands) shows neither option and is kept.
    m_tCom = r.field("AgeTCom").toString();
    marcaSinExclusion(control<QRadioButton>("Option3"), m_tCom == "I");
    marcaSinExclusion(control<QRadioButton>("Option4"), m_tCom == "D");
    rellenaMeses({kVentas, kComisiones, kVentasSub, kComisionesSub}, true);
    reports::RellenaVentasAnualesAgente("G", codigo(), codigo(), this);
}

void FAge::limpiarPropio(bool) {
    // Without this, the kind kept from the agent shown before could be written to the new record.
    m_tCom.clear();
    reports::SaldosACeros(this);
    for (const char* c : {"AgeCSup", "AgeCom", "AgeRet"}) setTexto(c, "0");
    for (const QString& c : objetivos()) setTexto(c, "0");
}

bool FAge::antesDeGrabar() {
    const QString sup = texto("AgeSup").trimmed().toUpper();
    bool ciclo = false;
    try {
        // Compares against the code on screen before the row is stored, since the walk reads only
        // saved supervisors and would not find the new link by itself.
        ciclo = !sup.isEmpty() && SupervisorEnCiclo(codigo(), sup);
    } catch (const dao::DaoError&) {
    }
    if (ciclo) {
        vb::MsgBox(QString::fromUtf8(kMsgSupervisorCiclo), vb::vbExclamation);
        foco("AgeSup");
        return false;
    }
    return true;
}

// Saved: ready for the next agent.
void FAge::grabaAsociados() { foco("AgeCod"); }

void FAge::despuesDelEnlace(dao::Recordset& r) {
    r.setValue("AgeSup", texto("AgeSup").trimmed().toUpper());
    // The supervisor's commission means nothing without a supervisor, so 0 is stored whatever the
    // box holds.
    if (texto("AgeSup").trimmed().isEmpty()) r.setValue("AgeCSup", 0.0);
    r.setValue("AgeTVen", marcado("Option1") ? "L" : "M");
    // A marked option wins. With none marked, a loaded "M" goes back as "M", and an empty kind, as
    // after limpiarPropio, becomes "I".
    if (marcado("Option3")) r.setValue("AgeTCom", "I");
    else if (marcado("Option4")) r.setValue("AgeTCom", "D");
    else r.setValue("AgeTCom", m_tCom.isEmpty() ? QStringLiteral("I") : m_tCom);
}

}  // namespace masters
