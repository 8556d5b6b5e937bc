// Tax types: pick or type a code, edit its name and rates; Enter in the surcharge rate saves.
// The four VAT-book accumulators are shown, never written: invoice posting keeps them.
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace masters {

namespace {
// Each pair holds a name and its caption. The name serves both as the box name and as the field
// name in Iva, so muestraCodigo can fill the boxes in one loop.
const char* const kAcumulados[4][2] = {
    {"IvaBasI", "Base de Iva"}, {"IvaCuoI", "Cuota de Iva"}, {"IvaBasR", "Base de Recargo"}, {"IvaCuoR", "Cuota de Recargo"}};
}

FTipIva::FTipIva() : forms::FormBase(QStringLiteral("FTipIva")) {
    setCaption(QStringLiteral("Gestión del Fichero de Impuestos"));
    setVentanaTwips({4365, 9435, 1500, 1000}, {4965, 9990, 3500, 3000});
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    auto* barra = forms::toolBar("Toolbar1");
    barra->agregaSeparador();
    barra->agregaBoton("Calcula", "Calculadora");
    barra->agregaSeparador();
    barra->agregaBoton("Help", "Ayuda");
    barra->agregaSeparador();
    barra->agregaBoton("Salir", "Salir");
    raiz->addWidget(barra);

    auto* g = new QGridLayout;
    auto* cod = forms::comboBox("IvaCod", true);
    cod->setMinimumWidth(110);
    // Codes have at most six characters, the length of the fixed ones used below, such as ORDINA
    // and REDUC5.
    if (cod->lineEdit()) cod->lineEdit()->setMaxLength(6);
    fila(g, 0, "Código de Iva", {cod, caja("IvaNom", 50, 36)});
    fila(g, 1, "% de Iva", {caja("IvaPor", 6, 8, "%")});
    fila(g, 2, "% de Recargo", {caja("IvaRec", 6, 8, "%")});
    raiz->addLayout(g);
    auto* marco = forms::frame("fraAcumulados", "A C U M U L A D O S");
    auto* ga = new QGridLayout(marco);
    for (int i = 0; i < 4; ++i) {
        auto* c = caja(kAcumulados[i][0], 12, 14, "I");
        c->setAlignment(Qt::AlignRight);
        // Disabled, so the totals can be read but not typed over.
        c->setEnabled(false);
        // Two pairs to a row: i = 3 puts its caption in row 1, column 2 and its box in column 3.
        ga->addWidget(etiquetaDe(QString::fromUtf8(kAcumulados[i][1])), i / 2, (i % 2) * 2);
        ga->addWidget(c, i / 2, (i % 2) * 2 + 1);
    }
    raiz->addWidget(marco);
    raiz->addStretch();

    onClick("Toolbar1", [this](forms::Evento& e) {
        // Separators count as positions, so the calculator is 2 and the exit is 6. A button added
        // to the bar above shifts these numbers.
        if (e.indice == 2) shell::Calculadora();
        else if (e.indice == 6) descargar();
    });
    onChange("IvaCod", [this] { muestraCodigo(); });
    onKeyPress("IvaRec", [this](forms::Evento& e) {
        if (!e.esEnter()) {
            shell::SoloImportes(e);
            return;
        }
        e.descartar();
        // A refused save has already put the focus on the wrong box when the input was at fault,
        // so it is moved only on success.
        if (AgregarRegistro(true)) foco("IvaCod");
    });
}

void FTipIva::formLoad() {
    if (!esModal()) setTituloProceso(QString::fromLatin1(kProcesoFicheros));
    PreparaTiposIva();
    foco("IvaCod");
}

void FTipIva::formUnload(bool&) { shell::LiberaRecordset(db::sesion().rsIva); }

// Brings the table to the state the window expects, then refills the list: INCREM is removed,
// REDUC5 is added if absent, and ORDINA is selected when there is one. This happens on each load.
void FTipIva::PreparaTiposIva() {
    db::Sesion& s = db::sesion();
    auto* combo = control<QComboBox>("IvaCod");
    // Clearing and filling the combo would otherwise signal changes and run muestraCodigo on a
    // half-filled list. It is called once at the end instead.
    combo->blockSignals(true);
    combo->clear();
    try {
        s.dbEmpresa.execute("DELETE FROM Iva WHERE IvaCod = 'INCREM'");
        dao::Recordset& r = s.rsIva;
        r.setIndex("IvaCodKey");
        r.seek(dao::SeekOp::Equal, {"REDUC5"});
        // A REDUC5 already stored is left untouched, including its rates and accumulators.
        if (r.noMatch()) {
            r.addNew();
            r.setValue("IvaCod", "REDUC5");
            r.setValue("IvaNom", "REDUCIDO 5%");
            r.setValue("IvaPor", 5.0);
            for (const char* c : {"IvaRec", "IvaBasI", "IvaCuoI", "IvaBasR", "IvaCuoR"}) r.setValue(c, 0.0);
            r.update();
        }
        int ordinaria = -1;
        for (r.moveFirst(); !r.eof(); r.moveNext()) {
            const QString cod = r.field("IvaCod").toString();
            // The count before the item is added is the index it will get: with two codes already
            // listed, ORDINA gets index 2.
            if (cod == QLatin1String("ORDINA")) ordinaria = combo->count();
            combo->addItem(cod);
        }
        // Without ORDINA this is -1, which selects nothing, and the editable text is then emptied
        // too.
        combo->setCurrentIndex(ordinaria);
        if (ordinaria < 0) combo->setEditText({});
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
    // Placed after the catch so that the combo signals again even when the preparation failed.
    combo->blockSignals(false);
    muestraCodigo();
}

// Runs on each change of the code, so a code that is empty or only partly typed is normal here and
// gives no message.
void FTipIva::muestraCodigo() {
    db::Sesion& s = db::sesion();
    const QString cod = texto("IvaCod").trimmed().toUpper();
    bool hay = false;
    try {
        dao::Recordset& r = s.rsIva;
        r.setIndex("IvaCodKey");
        if (!cod.isEmpty()) {
            r.seek(dao::SeekOp::Equal, {cod});
            hay = !r.noMatch();
        }
        if (hay) {
            setTexto("IvaNom", r.field("IvaNom").toString());
            setTexto("IvaPor", vb::Format(r.field("IvaPor").toDouble(), s.FormatoPorcentaje));
            setTexto("IvaRec", vb::Format(r.field("IvaRec").toDouble(), s.FormatoPorcentaje));
            for (const auto& a : kAcumulados)
                setTexto(a[0], vb::Format(r.field(a[0]).toDouble(), s.FormatoImporte));
            return;
        }
    } catch (const dao::DaoError&) {
    }
    // Reached for an empty or unknown code and after a database error. It also overwrites whatever
    // was filled in before the error, so figures of different types are never left mixed.
    setTexto("IvaNom", {});
    for (const char* c : {"IvaPor", "IvaRec", "IvaBasI", "IvaCuoI", "IvaBasR", "IvaCuoR"}) setTexto(c, "0");
}

// The argument is not used. Both rates are read before the table is touched, so an invalid number
// leaves the stored row as it was.
bool FTipIva::AgregarRegistro(bool) {
    db::Sesion& s = db::sesion();
    const QString cod = texto("IvaCod").trimmed().toUpper();
    if (cod.isEmpty()) {
        foco("IvaCod");
        return false;
    }
    double tasas[2] = {0, 0};
    const char* cajas[2] = {"IvaPor", "IvaRec"};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        tasas[i] = vb::numeroDesdeTexto(texto(cajas[i]).trimmed(), &ok);
        if (!ok) {
            vb::MsgBox("El campo " + QString::fromLatin1(cajas[i]) + " no contiene un número válido. Corríjalo para grabar.",
                       vb::vbExclamation);
            foco(cajas[i]);
            return false;
        }
    }
    dao::Recordset& r = s.rsIva;
    // The block may run more than once, so each attempt starts afresh: it drops a pending edit,
    // seeks again and decides anew between adding and editing. A code stored by another
    // workstation between two attempts is then edited, not added twice.
    const bool ok = MaestroBase::reintenta([&] {
        if (r.editMode() != dao::EditMode::None) r.cancelUpdate();
        r.setIndex("IvaCodKey");
        r.seek(dao::SeekOp::Equal, {cod});
        if (r.noMatch()) {
            // A new code starts its accumulators at 0; a stored one keeps what posting has added.
            r.addNew();
            r.setValue("IvaCod", cod);
            for (const char* c : {"IvaBasI", "IvaCuoI", "IvaBasR", "IvaCuoR"}) r.setValue(c, 0.0);
        } else {
            r.edit();
        }
        r.setValue("IvaNom", texto("IvaNom"));
        r.setValue("IvaPor", tasas[0]);
        r.setValue("IvaRec", tasas[1]);
        r.update();
    });
    if (!ok) {
        // The last failed attempt may have left an addition or edit open on the shared recordset;
        // it is dropped before anyone else uses it.
        if (r.editMode() != dao::EditMode::None) r.cancelUpdate();
        return false;
    }
    // Shows the code in the upper-case form in which it was stored.
    setTexto("IvaCod", cod);
    return true;
}

}  // namespace masters
