// The bank tab of the customer window: bank country frames, the six IBAN boxes, the bank
// entity, the foreign IBAN, the SEPA mandate and its printed forms.
#include "masters/FClien.h"

#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/Consultas.h"

#include <QComboBox>
#include <QLineEdit>

namespace masters {

namespace {
// Every helper call in this file passes this one descriptor, so reading, writing, completing the
// account and looking up the entity all address the same group of boxes.
const CajasVentana kCajas{QStringLiteral("txtIBAN"), true};
}

CajasIban FClien::cajasIban() const { return LeeCajasIban(this, kCajas); }
void FClien::ponCajasIban(const CajasIban& c) { PonCajasIban(this, kCajas, c); }

// Only the first two letters of the country entry count, in either case: "es España" enables the
// IBAN and SWIFT frames and disables the foreign one. An empty country is treated as not Spanish,
// so the foreign frame is the one left enabled.
void FClien::aplicaMarcosBanco() {
    const bool espana = texto("CliNPaisBan").trimmed().left(2).toUpper() == QLatin1String("ES");
    habilita("frmIBAN", espana);
    habilita("frmSWIFT", espana);
    habilita("frmIBANEX", !espana);
}

void FClien::instalaBanco() {
    if (auto* c = control<QComboBox>("CliNPaisBan"))
        connect(c, &QComboBox::currentIndexChanged, this, [this] { aplicaMarcosBanco(); });
    // Entering the first box also proposes a mandate. Passing false leaves CliSEPA alone when the
    // customer has a mandate text of their own.
    onGotFocus("txtIBAN", [this](forms::Evento& e) {
        if (e.indice != 0) return;
        forms::pintaFondo(e.control, QColor(0, 255, 255));
        reglaMandato(false);
    });
    // Only box 1 reacts to keys. Escape and "?" are discarded so that neither ends up in the box
    // as a typed character.
    onKeyPress("txtIBAN", [this](forms::Evento& e) {
        if (e.indice != 1) return;
        if (e.caracter == QChar(27)) {
            e.descartar();
            SalirEscape();
        } else if (e.esEnter()) {
            // An entity the table does not hold (it starts empty) is kept as typed.
            entraEntidad(false);
        } else if (e.esCaracter('?')) {
            e.descartar();
            entraEntidad(true);
        }
    });
    onClick("picEntidad", [this] { entraEntidad(true); });
    // Box 5 is the last of the six, so completion waits until the user has gone through the whole
    // account.
    onLostFocus("txtIBAN", [this](forms::Evento& e) {
        if (e.indice == 5) completaCuenta();
    });
    onGotFocus("CliIBANEX", [this] { entraIbanExtranjero(); });
    onLostFocus("CliIBANEX", [this] { saleIbanExtranjero(); });
    onClick("cmdSepaCore", [this] { imprimeMandato(true); });
    onClick("cmdSepaB2B", [this] { imprimeMandato(false); });
}

void FClien::completaCuenta() { CompletaCajasVentana(this, kCajas, "CliNPaisBan", "CliSWIFT"); }

void FClien::entraEntidad(bool consulta) { EntraEntidadVentana(this, kCajas, "CliNomBan", "CliSWIFT", consulta); }

// Prepares the state that saleIbanExtranjero checks on leaving the box: the country name and the
// IBAN length it requires.
void FClien::entraIbanExtranjero() {
    auto* caja = control<QLineEdit>("CliIBANEX");
    forms::pintaFondo(caja, QColor(0, 255, 255));
    const QString pais = texto("CliNPaisBan").trimmed();
    // Both fields are reset before any return, otherwise the previous country's length would still
    // be enforced. An empty m_paisIban switches the length check off; 34 is the longest IBAN the
    // standard allows.
    m_paisIban.clear();
    m_longitudIban = 34;
    if (pais.isEmpty()) {
        caja->setMaxLength(34);
        return;
    }
    db::Sesion& s = db::sesion();
    bool encontrado = false;
    try {
        if (s.rsIBANEX.isOpen()) {
            // The index has to be chosen before the seek, and noMatch must be tested before any
            // field is read.
            s.rsIBANEX.setIndex("CodPaisKey");
            s.rsIBANEX.seek(dao::SeekOp::Equal, {pais.left(2).toUpper()});
            if (!s.rsIBANEX.noMatch()) {
                encontrado = true;
                m_longitudIban = int(s.rsIBANEX.field("LonIban").toLong());
                m_paisIban = s.rsIBANEX.field("NomPais").toString();
            }
        }
    } catch (const dao::DaoError&) {
    }
    if (!encontrado) vb::MsgBox("El pais seleccionado NO utiliza IBAN", vb::vbInformation);
    caja->setMaxLength(m_longitudIban > 0 ? m_longitudIban : 34);
}

void FClien::saleIbanExtranjero() {
    const QString iban = texto("CliIBANEX");
    // An empty box passes, so the user can always leave by clearing it. With a required length of
    // 27, a text of 26 characters warns and takes the focus back. Spaces count, because the text
    // is not trimmed.
    if (m_paisIban.isEmpty() || iban.isEmpty() || iban.size() == m_longitudIban) return;
    vb::MsgBox("El IBAN del pais " + m_paisIban.toUpper() + " tiene que tener una longitud de " +
                   QString::number(m_longitudIban) + " dígitos",
               vb::vbExclamation);
    foco("CliIBANEX");
}

void FClien::reglaMandato(bool alGrabar) {
    const QString cod = codigo();
    const QString mandato = texto("CliMandato").trimmed();
    // A mandate that is empty or begins with the customer code counts as the generated one and is
    // rebuilt, so it follows a changed CliDni: code 00012 with CliDni X1 gives "00012/X1" and
    // CORE. The empty-code test is needed because startsWith is true for an empty prefix.
    if (mandato.isEmpty() || (!cod.isEmpty() && mandato.startsWith(cod))) {
        setTexto("CliMandato", cod + "/" + texto("CliDni").trimmed());
        // A signature date already typed is kept: only an empty date takes the default.
        if (auto* d = control<forms::DateBox>("CliFechaMandato"); d && d->vacia())
            d->setTexto("31/10/09");
        setTexto("CliSEPA", "CORE");
    } else if (alGrabar) {
        // Any other mandate text is kept, and it becomes B2B only when saving.
        setTexto("CliSEPA", "B2B");
    }
}

void FClien::imprimeMandato(bool core) {
    db::Sesion& s = db::sesion();
    const QString cod = codigo();
    reports::PeticionInforme p;
    p.ArchivoInforme = s.CarpetaDatos + (core ? "\\Modelos\\SEPACORE.ECL" : "\\Modelos\\SEPAB2B.ECL");
    // The range runs from the code to itself, which limits the form to this one customer.
    p.FormulaSeleccion = "{Clientes.CliCod} in " + report::formulaLiteral(cod) + " to " +
                         report::formulaLiteral(cod);
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    try {
        dao::Recordset e = s.dbEmpresas.openRecordset(
            "SELECT EmpCIF, EmpDom, EmpNom, EmpPob, EmpPos, EmpPro FROM Empresas WHERE EmpCod = ?",
            {s.EmpresaActual}, dao::RecordsetType::Snapshot);
        // These names pair by position with the SELECT columns, so both lists must keep the same
        // order: field 1, EmpDom, fills EmpDomicilio.
        const char* nombres[6] = {"EmpCIF", "EmpDomicilio", "EmpNombre", "EmpPoblacion", "EmpPostal", "EmpProvincia"};
        for (int i = 0; i < 6; ++i)
            p.Formulas[QString::fromLatin1(nombres[i])] =
                report::formulaLiteral(e.hasCurrent() ? e.field(i).toString() : QString());
    } catch (const dao::DaoError&) {
    }
    // The request is copied into m_listas before its address is published, since a pointer to the
    // local p would dangle once this method returns.
    m_listas->peticion() = p;
    reports::InformeActual = &m_listas->peticion();
    reports::CRXI::muestra(true);
    if (auto* m = control("CliMandato"); m && m->isEnabled()) foco("CliMandato");
}

}  // namespace masters
