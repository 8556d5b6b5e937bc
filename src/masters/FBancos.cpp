// The company's banks: the branch's address, the account as an IBAN in six boxes completed by
// the window, the BIC, and the presenter and creditor data of SEPA remittances.
#include "masters/Disposicion.h"
#include "masters/FClien.h"
#include "masters/TablasCodigo.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Identificadores.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace masters {

// Completes the IBAN boxes in place for the bank's country. A Spanish account is left to
// CompletaIban; for another country the check digits are computed here and written to the first
// box. A country text of two characters or fewer, an empty one included, counts as Spain, while
// "PT Portugal" gives PT.
EstadoIban CompletaIbanBanco(CajasIban& cajas, const QString& pais) {
    const QString p = pais.trimmed();
    const QString codigoPais = p.size() > 2 ? p.left(2).toUpper() : QStringLiteral("ES");
    if (codigoPais == QLatin1String("ES")) return CompletaIban(cajas, p.size() > 2 ? p : QStringLiteral("ES"));
    // The first box counts too, so Vacio means that nothing at all was typed, and it is returned
    // before a box has been changed.
    bool vacias = true;
    for (const QString& c : cajas)
        if (!c.trimmed().isEmpty()) vacias = false;
    if (vacias) return EstadoIban::Vacio;
    QString cuenta;
    // The first box is left out because it is the one being worked out. A box of digits only is
    // padded to four, so "35" and "0651" add "00350651"; a box with letters keeps its length, and
    // an empty one starts with numero false, so it does not become "0000".
    for (int i = 1; i < 6; ++i) {
        QString& c = cajas[size_t(i)];
        bool numero = !c.trimmed().isEmpty();
        for (QChar ch : c.trimmed())
            if (!ch.isDigit()) numero = false;
        if (numero) c = c.trimmed().rightJustified(4, u'0');
        cuenta += c.trimmed().toUpper();
    }
    // The check digits are computed with 00 in their place, as the IBAN standard requires: the
    // account above goes in as "PT0000350651" and so on. An empty answer leaves the first box as
    // it was.
    const QString iban = shell::DigitosControlIBAN(codigoPais + "00" + cuenta);
    if (iban.isEmpty()) return EstadoIban::NoSonDigitos;
    cajas[0] = iban;
    return EstadoIban::Completo;
}

DefinicionMaestro FBancos::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FBancos");
    d.caption = QStringLiteral("Gestión de Bancos de la Empresa");
    d.modo1 = {7590, 11190, 1300, 2000};
    d.modo2 = {9240, 13275, 1800, 2000};
    d.tabla = QStringLiteral("Bancos");
    d.recordset = &db::Sesion::rsBancos;
    d.indiceCodigo = QStringLiteral("BanCodKey");
    d.claves = {QStringLiteral("BanCod")};
    d.campoNombre = QStringLiteral("BanNom");
    d.indiceNombre = QStringLiteral("BanNomKey");
    // BuscaPos2 goes with the postal code and BuscaPos with the town; the names must match those
    // the constructor gives to its boxes and buttons.
    d.postales = {{"BanPos", "BanPob", "BuscaPos2", "BuscaPos"}};
    d.camposEscape = {"BanPos", "BanPob", "IBAN1", "IBAN2"};
    d.barra = barraCodigos(GrupoBarra::SinGrafico, {});
    return d;
}

FBancos::FBancos() : TablaCodigos(definicion(), {}, QStringLiteral("\\Reports\\LisBan.rpt")) {
    QVBoxLayout* raiz = montaCabecera(6);
    // Address and accounting on the left, web and telephones on the right; below, the
    // presenter beside the account.
    auto* g = new QGridLayout;
    // Each call uses two grid columns, the label in col and the boxes in col + 1, so the left half
    // starts at 0 and the right half at 2. The closing stretch keeps the boxes together on the
    // left.
    const auto pon = [g](int fila, int col, const QString& caption, std::initializer_list<QWidget*> ws) {
        g->addWidget(etiquetaDe(caption), fila, col);
        auto* h = new QHBoxLayout;
        h->setSpacing(2);
        for (QWidget* w : ws) h->addWidget(w);
        h->addStretch();
        g->addLayout(h, fila, col + 1);
    };
    pon(0, 0, "Domicilio", {caja("BanDom", 50, 30)});
    pon(1, 0, "Población", {caja("BanPob", 50, 26), lupa("BuscaPos", "Acceso a Códigos Postales")});
    pon(2, 0, "Provincia", {caja("BanPro", 50, 26)});
    pon(3, 0, "Cod. Postal", {caja("BanPos", 5, 6), lupa("BuscaPos2", "Acceso a Códigos Postales")});
    pon(0, 2, "Cuenta Contable", {caja("BanCta", 12, 13)});
    pon(1, 2, "Página WEB", {caja("BanWeb", 50, 24)});
    auto* tel = forms::frame("fraTel", "Teléfonos y Fax ");
    auto* ht = new QHBoxLayout(tel);
    for (const char* c : {"BanTel1", "BanTel2", "BanFax"}) ht->addWidget(caja(c, 15, 10));
    g->addWidget(tel, 2, 2, 2, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    raiz->addLayout(g);

    auto* abajo = new QHBoxLayout;
    auto* pres = forms::frame("fraPresentador", "Datos de Presentador ");
    auto* gp = new QGridLayout(pres);
    fila(gp, 0, "Nombre", {caja("BanNom2", 50, 22)});
    fila(gp, 1, "DNI/C.I.F.", {caja("BanDni", 15, 13), etiquetaDe("Sufijo"), caja("BanSuf", 3, 4)});
    gp->setRowStretch(2, 1);
    abajo->addWidget(pres);
    auto* iban = forms::frame("fraIBAN", " Datos IBAN de la cuenta ");
    auto* gi = new QGridLayout(iban);
    auto* hi = new QHBoxLayout;
    hi->setSpacing(3);
    // Six boxes of four make 24 characters, the length of a Spanish IBAN.
    for (int i = 1; i <= 6; ++i) hi->addWidget(caja("IBAN" + QString::number(i), 4, 4));
    gi->addWidget(etiquetaDe("Cuenta"), 1, 0);
    gi->addLayout(hi, 1, 1);
    gi->addWidget(etiquetaDe("Referencia"), 2, 0);
    gi->addWidget(caja("BanRef", 20, 22), 2, 1, Qt::AlignLeft);
    auto* swift = new QHBoxLayout;
    swift->addWidget(caja("BanSWIFT", 11, 13));
    swift->addStretch();
    gi->addWidget(etiquetaDe(" Código SWIFT "), 3, 0);
    gi->addLayout(swift, 3, 1);
    // The country is chosen with the mouse; Enter goes from the account to the reference.
    auto* pais = forms::comboBox("BanNPais");
    pais->setMinimumWidth(220);
    gi->addWidget(etiquetaDe("País"), 0, 0);
    gi->addWidget(pais, 0, 1, Qt::AlignLeft);
    abajo->addWidget(iban, 1);
    raiz->addLayout(abajo);
    raiz->addStretch();

    exigeCodigoYNombre("BanDom");
    // An empty text is ignored, so blanking the combo does not lose the country that limpiarPropio
    // puts back.
    const auto recuerdaPais = [this] {
        if (!texto("BanNPais").isEmpty()) m_pais = texto("BanNPais");
    };
    onChange("BanNPais", recuerdaPais);
    onClick("BanNPais", recuerdaPais);
    // The creditor reference is rebuilt from the tax code and the suffix each time the suffix box
    // is left, replacing what BanRef held.
    onLostFocus("BanSuf", [this] { setTexto("BanRef", ReferenciaAcreedor(texto("BanDni"), texto("BanSuf"))); });
    // Focus also leaves the box when the window is hidden; without the test, closing it there
    // would check the account and save the record.
    onLostFocus("IBAN6", [this] {
        if (isVisible()) saleIban6();
    });
    for (int caja : {1, 2}) {
        onKeyPress("IBAN" + QString::number(caja), [this, caja](forms::Evento& e) {
            if (e.esEnter()) {
                // An entity the table does not hold (it starts empty) is kept as typed.
                entraEntidad(caja, false);
            } else if (e.esCaracter('?')) {
                // The "?" is only a request for the look-up, so it is dropped before it can enter
                // the box.
                e.descartar();
                entraEntidad(caja, true);
            }
        });
    }
    onKeyPress("BanSWIFT", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        if (GrabarRegistro()) foco("BanCod");
    });
}

void FBancos::formLoad() {
    QStringList paises;
    QString error;
    // This runs before the base class load, so a missing list unloads the window without loading
    // the master.
    m_paises = LeePaises(db::sesion().CarpetaDatos, paises, error);
    if (!m_paises) {
        // Without the country list the window does not open; the program goes on.
        vb::MsgBox(error, vb::vbCritical);
        if (!esModal()) setTituloProceso(QString::fromLatin1(kProcesoFicheros));
        descargar();
        return;
    }
    if (auto* c = control<QComboBox>("BanNPais")) {
        c->clear();
        c->addItems(paises);
        // A new bank is proposed in Spain.
        for (int i = 0; i < c->count(); ++i)
            if (c->itemText(i).startsWith(QLatin1String("ES "))) c->setCurrentIndex(i);
        // Set before MaestroBase::formLoad, so that a clearing of the form from then on finds a
        // country to propose.
        m_pais = c->currentText();
    }
    MaestroBase::formLoad();
}

// Index 0 is the box IBAN1 and index 5 is IBAN6; ponCajas uses the same shift.
CajasIban FBancos::cajas() const {
    CajasIban c;
    for (int i = 0; i < 6; ++i) c[size_t(i)] = texto("IBAN" + QString::number(i + 1));
    return c;
}

void FBancos::ponCajas(const CajasIban& c) {
    for (int i = 0; i < 6; ++i) setTexto("IBAN" + QString::number(i + 1), c[size_t(i)]);
}

// The boxes are written back before the result is looked at, so the operator sees the completed
// account even when a message follows. A wrong control code returns to IBAN4; the remaining states
// short of Completo, an empty account included, return to IBAN2. Only a complete account is saved.
void FBancos::saleIban6() {
    CajasIban c = cajas();
    const EstadoIban estado = CompletaIbanBanco(c, texto("BanNPais"));
    ponCajas(c);
    if (estado == EstadoIban::ControlErroneo) {
        vb::MsgBox(QString::fromUtf8(kMsgControlErroneo), vb::vbExclamation);
        foco("IBAN4");
        return;
    }
    if (estado != EstadoIban::Completo) {
        vb::MsgBox(QString::fromUtf8(kMsgNoDigitos), vb::vbExclamation);
        foco("IBAN2");
        return;
    }
    if (GrabarRegistro()) foco("BanCod");
}

void FBancos::entraEntidad(int caja, bool consulta) {
    // The BIC comes with the entity typed in the second box only.
    entraEntidadBancaria("IBAN" + QString::number(caja), -1, consulta, "BanNom", caja == 2 ? "BanSWIFT" : "");
}

// The table keeps the IBAN as one text, which is split over the boxes here and joined again in
// despuesDelEnlace.
void FBancos::editarPropio() {
    ponCajas(CajasDeIban(rs().field("BanIBAN").toString()));
    if (!texto("BanNPais").isEmpty()) m_pais = texto("BanNPais");
}

// The country is not emptied: a new bank starts with the last one remembered, so after a
// Portuguese bank it is Portugal and no longer Spain.
void FBancos::limpiarPropio(bool) {
    ponCajas({});
    setTexto("BanNPais", m_pais);
}

// Joins the six boxes in order, "ES91", "2100" and so on giving "ES912100...", and stores the
// reference without spaces and in capitals, whatever way it was typed.
void FBancos::despuesDelEnlace(dao::Recordset& r) {
    QString iban;
    for (const QString& c : cajas()) iban += c;
    r.setValue("BanIBAN", iban);
    r.setValue("BanRef", texto("BanRef").remove(u' ').toUpper());
}

}  // namespace masters
