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

CajasIban FClien::cajasIban() const {
    CajasIban c;
    for (int i = 0; i < 6; ++i) c[size_t(i)] = texto("txtIBAN", i);
    return c;
}

void FClien::ponCajasIban(const CajasIban& c) {
    for (int i = 0; i < 6; ++i) setTexto("txtIBAN", c[size_t(i)], i);
}

void FClien::aplicaMarcosBanco() {
    const bool espana = texto("CliNPaisBan").trimmed().left(2).toUpper() == QLatin1String("ES");
    habilita("frmIBAN", espana);
    habilita("frmSWIFT", espana);
    habilita("frmIBANEX", !espana);
}

void FClien::instalaBanco() {
    if (auto* c = control<QComboBox>("CliNPaisBan"))
        connect(c, &QComboBox::currentIndexChanged, this, [this] { aplicaMarcosBanco(); });
    onGotFocus("txtIBAN", [this](forms::Evento& e) {
        if (e.indice != 0) return;
        forms::pintaFondo(e.control, QColor(0, 255, 255));
        reglaMandato(false);
    });
    onKeyPress("txtIBAN", [this](forms::Evento& e) {
        if (e.indice != 1) return;
        if (e.caracter == QChar(27)) {
            e.descartar();
            SalirEscape();
        } else if (e.esEnter()) {
            entraEntidad(false);
            if (db::sesion().CodigoElegido.isEmpty()) e.detener();
        } else if (e.esCaracter('?')) {
            e.descartar();
            entraEntidad(true);
        }
    });
    onClick("picEntidad", [this] { entraEntidad(true); });
    onLostFocus("txtIBAN", [this](forms::Evento& e) {
        if (e.indice == 5) completaCuenta();
    });
    onGotFocus("CliIBANEX", [this] { entraIbanExtranjero(); });
    onLostFocus("CliIBANEX", [this] { saleIbanExtranjero(); });
    onClick("cmdSepaCore", [this] { imprimeMandato(true); });
    onClick("cmdSepaB2B", [this] { imprimeMandato(false); });
}

void FClien::completaCuenta() {
    CajasIban c = cajasIban();
    switch (CompletaIban(c, texto("CliNPaisBan"))) {
    case EstadoIban::Vacio:
        setTexto("CliSWIFT", QString());
        return;
    case EstadoIban::NoSonDigitos:
        ponCajasIban(c);
        vb::MsgBox(QString::fromUtf8(kMsgNoDigitos), vb::vbExclamation);
        foco("txtIBAN", 1);
        return;
    case EstadoIban::ControlErroneo:
        ponCajasIban(c);
        vb::MsgBox(QString::fromUtf8(kMsgControlErroneo), vb::vbExclamation);
        foco("txtIBAN", 3);
        return;
    case EstadoIban::Completo:
        ponCajasIban(c);
        return;
    }
}

void FClien::entraEntidad(bool consulta) {
    db::Sesion& s = db::sesion();
    QString t = texto("txtIBAN", 1).trimmed();
    if (t.endsWith(u'?')) t.chop(1);
    if (consulta) {
        foco("txtIBAN", 1);
        shell::ConsultaCodigo("EntCodKey", t, QString(), "Entidades", true);
        if (!s.CodigoElegido.isEmpty()) {
            setTexto("txtIBAN", s.CodigoElegido, 1);
            setTexto("CliNomBan", s.NombreElegido);
        }
        foco("txtIBAN", 1);
        return;
    }
    t = t.toUpper();
    setTexto("txtIBAN", t, 1);
    s.CodigoElegido = t;
    if (t.isEmpty() || !s.rsEntidades.isOpen()) return;
    try {
        s.rsEntidades.setIndex("EntCodKey");
        s.rsEntidades.seek(dao::SeekOp::Equal, {t});
        if (s.rsEntidades.noMatch()) {
            s.CodigoElegido.clear();  // the focus stays in the box
            return;
        }
        setTexto("CliNomBan", s.rsEntidades.field("EntNom").toString());
        setTexto("CliSWIFT", s.rsEntidades.field("EntSWIFT").toString());
    } catch (const dao::DaoError&) {
    }
}

void FClien::entraIbanExtranjero() {
    auto* caja = control<QLineEdit>("CliIBANEX");
    forms::pintaFondo(caja, QColor(0, 255, 255));
    const QString pais = texto("CliNPaisBan").trimmed();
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
    if (m_paisIban.isEmpty() || iban.isEmpty() || iban.size() == m_longitudIban) return;
    vb::MsgBox("El IBAN del pais " + m_paisIban.toUpper() + " tiene que tener una longitud de " +
                   QString::number(m_longitudIban) + " dígitos",
               vb::vbExclamation);
    foco("CliIBANEX");
}

void FClien::reglaMandato(bool alGrabar) {
    const QString cod = codigo();
    const QString mandato = texto("CliMandato").trimmed();
    if (mandato.isEmpty() || (!cod.isEmpty() && mandato.startsWith(cod))) {
        setTexto("CliMandato", cod + "/" + texto("CliDni").trimmed());
        // A signature date already typed is kept: only an empty date takes the default.
        if (auto* d = control<forms::DateBox>("CliFechaMandato"); d && d->vacia())
            d->setTexto("31/10/09");
        setTexto("CliSEPA", "CORE");
    } else if (alGrabar) {
        setTexto("CliSEPA", "B2B");
    }
}

void FClien::imprimeMandato(bool core) {
    db::Sesion& s = db::sesion();
    const QString cod = codigo();
    reports::PeticionInforme p;
    p.ArchivoInforme = s.CarpetaDatos + (core ? "\\Modelos\\SEPACORE.ECL" : "\\Modelos\\SEPAB2B.ECL");
    p.FormulaSeleccion = "{Clientes.CliCod} in " + report::formulaLiteral(cod) + " to " +
                         report::formulaLiteral(cod);
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    try {
        dao::Recordset e = s.dbEmpresas.openRecordset(
            "SELECT EmpCIF, EmpDom, EmpNom, EmpPob, EmpPos, EmpPro FROM Empresas WHERE EmpCod = ?",
            {s.EmpresaActual}, dao::RecordsetType::Snapshot);
        const char* nombres[6] = {"EmpCIF", "EmpDomicilio", "EmpNombre", "EmpPoblacion", "EmpPostal", "EmpProvincia"};
        for (int i = 0; i < 6; ++i)
            p.Formulas[QString::fromLatin1(nombres[i])] =
                report::formulaLiteral(e.hasCurrent() ? e.field(i).toString() : QString());
    } catch (const dao::DaoError&) {
    }
    m_listas->peticion() = p;
    reports::InformeActual = &m_listas->peticion();
    reports::CRXI::muestra(true);
    if (auto* m = control("CliMandato"); m && m->isEnabled()) foco("CliMandato");
}

}  // namespace masters
