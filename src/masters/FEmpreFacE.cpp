/*
 * Edits the invoice data of one company at a time, a FacturaE row per company code, on top of the
 * shared master window. A code that has its row is loaded from it; a code without one is prefilled
 * from the Empresas table. The constructor names the boxes after the table's fields, and the other
 * methods reach them by those names. Before a save the boxes are gathered into a map and checked
 * field by field, and the first message found stops it. The person type and the residence are
 * chosen in controls that are not fields, so they are translated to stored codes on saving and
 * back on loading.
 */
#include "masters/FEmpreFacE.h"

#include "db/Sesion.h"
#include "masters/Disposicion.h"
#include "masters/FClien.h"
#include "platform/db/Dao.h"
#include "platform/db/Database.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

namespace {

constexpr const char* kPaisInicial = "ES ESPAÑA";
// The residence list's entries and their codes.
const char* const kResidencias[3][2] = {{"Extranjero", "E"}, {"Residente", "R"}, {"Residente en la UE", "U"}};

// The caller trims first: "08001" passes, " 08001" and "0800" do not.
bool cincoDigitos(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{5}$"));
    return re.match(t).hasMatch();
}

}  // namespace

// Works on a map instead of the window, so the rules need no open form. A key missing from the map
// reads as empty text and gives that field's message.
QString CompruebaEmpresaFacE(const QVariantMap& c, bool fisica) {
    const auto vacio = [&c](const char* campo) { return c.value(QString::fromLatin1(campo)).toString().trimmed().isEmpty(); };
    // The order of the rows is the order of the messages: with EmpDom and EmpMail both empty, only
    // the one for EmpDom is returned. A field added here must also be added to the list in
    // antesDeGrabar.
    const struct {
        const char* campo;
        const char* mensaje;
    } obligatorios[] = {
        {"EmpNom", "El campo Nombre de la Empresa es obligatorio"},
        {"EmpRaz", "El campo Razón Social de la Empresa es obligatorio"},
        {"EmpDom", "El campo Domicilio de la Empresa es obligatorio"},
        {"EmpPob", "El campo Población de la Empresa es obligatorio"},
        {"EmpPro", "El campo Provincia de la Empresa es obligatorio"},
        {"EmpPos", "El campo Código Postal de la Empresa es obligatorio"},
        {"EmpNPais", "El campo Pais de la Empresa es obligatorio"},
        {"EmpCIF", "El campo CIF de la Empresa es obligatorio"},
        {"EmpMail", "El campo Correo Electrónico es obligatorio"},
        {"EmpPer", "El campo Persona de Contacto es obligatorio"},
    };
    // The shape of the postcode is tested in its own turn, so "0800" is reported ahead of an empty
    // EmpNPais or EmpCIF.
    for (const auto& o : obligatorios) {
        if (vacio(o.campo)) return QString::fromUtf8(o.mensaje);
        // The electronic invoice takes only a Spanish postcode of five digits.
        if (QLatin1String(o.campo) == QLatin1String("EmpPos") && !cincoDigitos(c.value("EmpPos").toString().trimmed()))
            return QString::fromUtf8("El campo Código Postal de la Empresa tiene que tener obligatoriamente 5 dígitos");
    }
    // The activity code of the file is five digits exactly.
    if (!cincoDigitos(c.value("EmpCNAE").toString().trimmed()))
        return QString::fromUtf8("El campo CNAE tiene que tener obligatoriamente 5 dígitos");
    // The name parts count only for a natural person. The second surname is required like the
    // other two, and whichever is missing gives the same message.
    if (fisica && (vacio("EmpNombre") || vacio("EmpApellido1") || vacio("EmpApellido2")))
        return QString::fromUtf8("Los datos de la persona Física son obligatorios");
    return {};
}

// Static because the constructor hands the result to MaestroBase before the members of this class
// exist.
DefinicionMaestro FEmpreFacE::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FEmpreFacE");
    d.caption = QString::fromUtf8("Fichero de Empresas Facturación Electrónica");
    d.modo1 = {8100, 10500, 1500, 1200};
    d.modo2 = {9600, 12600, 2500, 2000};
    d.tabla = QStringLiteral("FacturaE");
    d.recordset = &db::Sesion::rsFacturaE;
    d.indiceCodigo = QStringLiteral("FacECodKey");
    d.claves = {QStringLiteral("EmpCod")};
    d.campoNombre = QStringLiteral("EmpNom");
    d.indiceNombre = QStringLiteral("FacENomKey");
    // Kept by the options and the residence list.
    d.soloLectura = {"EmpTipo", "EmpRes"};
    d.conservaAlLimpiar = {"EmpNPais"};
    d.consultas = {{"EmpBan", "Bancos", "BanCodKey", "FBancos", false, {}, {}}};
    d.camposEscape = {"EmpBan", "Combo1", "EmpOtros", "EmpRegistro", "EmpLibro", "EmpHoja", "EmpTomo", "EmpFolio",
                      "EmpSeccion", "EmpVar"};
    // Each step leads from the last box of a tab to the first box of the next: Combo1 to tab 1 and
    // EmpRegistro, EmpVar to tab 2 and EmpPer. The numbers follow the order of the addTab calls in
    // the constructor, so moving a tab means changing them here.
    d.pasos = {
        {"Combo1", "SSTab1", 1, "EmpRegistro"},
        {"EmpVar", "SSTab1", 2, "EmpPer"},
        {"EmpOtros", "SSTab1", 0, "EmpCod", true},
    };
    d.barra = barraFichero(QString());
    // Index 9 here is position 10 in botonPropio, which counts the buttons from one.
    d.barra[9] = BotonBarra(Rol::Propio, "Listados");
    return d;
}

// Combo1, Option1 and Option2 are the controls without a field of their own name: despuesDelEnlace
// writes their state to EmpRes and EmpTipo, and editarPropio sets them from there.
FEmpreFacE::FEmpreFacE() : MaestroBase(definicion()) {
    QVBoxLayout* raiz = montaRaiz(10, 12, 40, QStringLiteral("Nombre"));
    auto* hr = new QHBoxLayout;
    hr->addWidget(etiquetaDe(QString::fromUtf8("Razón Social")));
    hr->addWidget(caja("EmpRaz", 100, 50), 1);
    raiz->addLayout(hr);

    m_tabs = forms::tabControl("SSTab1");
    // General data.
    auto* p0 = new QWidget;
    auto* g0 = new QGridLayout(p0);
    fila(g0, 0, "Domicilio", {caja("EmpDom", 100, 40)});
    fila(g0, 1, "Población", {caja("EmpPob", 50, 30)});
    fila(g0, 2, "Provincia", {caja("EmpPro", 50, 30)});
    fila(g0, 3, "Código Postal", {caja("EmpPos", 5, 6)});
    auto* pais = forms::comboBox("EmpNPais", true);
    pais->setMinimumWidth(220);
    fila(g0, 4, "País", {pais});
    fila(g0, 5, "Entidad Bancaria", {caja("EmpBan", 6, 8)});
    fila(g0, 6, "C.I.F./N.I.F.", {caja("EmpCIF", 15, 14)});
    auto* juridica = forms::optionButton("Option1", QString::fromUtf8("Persona &Jurídica"));
    auto* fisica = forms::optionButton("Option2", QString::fromUtf8("Persona &Física"));
    // One option has to be on from the start, since a save with Option1 off stores "F".
    juridica->setChecked(true);
    fila(g0, 7, QString(), {juridica, fisica});
    auto* persona = forms::frame("Frame1", QStringLiteral("DATOS DE LA PERSONA FISICA "));
    auto* gp = new QGridLayout(persona);
    fila(gp, 0, "Nombre de la Persona Física", {caja("EmpNombre", 50, 30)});
    fila(gp, 1, "Primer Apellido", {caja("EmpApellido1", 50, 30)});
    fila(gp, 2, "Segundo Apellido", {caja("EmpApellido2", 50, 30)});
    g0->addWidget(persona, 8, 0, 1, 3);
    auto* residencia = forms::comboBox("Combo1");
    // The list keeps the order of kResidencias, because editarPropio uses the array index as the
    // list index. Index 1, preselected below, is "Residente".
    for (const auto& r : kResidencias) residencia->addItem(QString::fromUtf8(r[0]));
    residencia->setCurrentIndex(1);
    fila(g0, 9, "Tipo de Residencia", {residencia});
    g0->setRowStretch(10, 1);
    g0->setColumnStretch(2, 1);
    m_tabs->addTab(p0, QStringLiteral("Datos &Generales"));

    auto* p1 = new QWidget;
    auto* g1 = new QGridLayout(p1);
    fila(g1, 0, "Registro Mercantil", {caja("EmpRegistro", 50, 30)});
    fila(g1, 1, "LIBRO", {caja("EmpLibro", 20, 14)});
    fila(g1, 2, "HOJA", {caja("EmpHoja", 20, 14)});
    fila(g1, 3, "TOMO", {caja("EmpTomo", 20, 14)});
    fila(g1, 4, "FOLIO", {caja("EmpFolio", 20, 14)});
    fila(g1, 5, "SECCION", {caja("EmpSeccion", 20, 14)});
    fila(g1, 6, "Otros Datos Registrales", {caja("EmpVar", 100, 40)});
    g1->setRowStretch(7, 1);
    g1->setColumnStretch(2, 1);
    m_tabs->addTab(p1, QStringLiteral("Datos del &Registro"));

    auto* p2 = new QWidget;
    auto* g2 = new QGridLayout(p2);
    fila(g2, 0, "Persona de contacto", {caja("EmpPer", 50, 30)});
    fila(g2, 1, "Teléfono", {caja("EmpTel", 15, 14)});
    fila(g2, 2, "Fax", {caja("EmpFax", 15, 14)});
    fila(g2, 3, "Página WEB", {caja("EmpWeb", 100, 40)});
    fila(g2, 4, "Correo electrónico", {caja("EmpMail", 100, 40)});
    fila(g2, 5, "CNAE", {caja("EmpCNAE", 5, 6)});
    fila(g2, 6, "Código INE", {caja("EmpINE", 9, 10)});
    fila(g2, 7, "Otros datos de Contacto", {caja("EmpOtros", 100, 40)});
    g2->setRowStretch(8, 1);
    g2->setColumnStretch(2, 1);
    m_tabs->addTab(p2, QStringLiteral("Datos de C&ontacto"));
    raiz->addWidget(m_tabs, 1);

    // The address cannot be filled in before the company is known: the cursor goes back to the
    // code, or to the name when only that is missing.
    onGotFocus("EmpDom", [this] {
        if (codigo().isEmpty()) foco("EmpCod");
        else if (texto("EmpNom").trimmed().isEmpty()) foco("EmpNom");
    });
    // Leaving the last box in any way goes back to the first tab and the code.
    onLostFocus("EmpOtros", [this] {
        // The focus is also lost when the window is hidden, and then neither the tab nor the
        // cursor should move.
        if (!isVisible()) return;
        m_tabs->setCurrentIndex(0);
        foco("EmpCod");
    });
}

void FEmpreFacE::formLoad() {
    if (auto* c = control<QComboBox>("EmpNPais")) {
        QStringList paises;
        QString error;
        c->clear();
        // If the countries cannot be read the list still gets its initial entry, so there is a
        // country to propose. The search before the insert avoids a second copy when the list
        // already holds it.
        if (LeePaises(db::sesion().CarpetaDatos, paises, error)) c->addItems(paises);
        if (c->findText(QString::fromUtf8(kPaisInicial)) < 0) c->insertItem(0, QString::fromUtf8(kPaisInicial));
        c->setCurrentText(QString::fromUtf8(kPaisInicial));
    }
    MaestroBase::formLoad();
    m_tabs->setCurrentIndex(0);
    // The company in use is proposed.
    const dao::Recordset& empresas = db::sesion().rsEmpresas;
    QString cod;
    // If the company in use cannot be read, the code stays empty and the window opens without a
    // proposal.
    try {
        if (empresas.hasCurrent()) cod = empresas.value("EmpCod").toString().trimmed().toUpper();
    } catch (const dao::DaoError&) {
    }
    if (!cod.isEmpty()) {
        // The box is filled first because the search takes the code from it.
        setTexto("EmpCod", cod);
        cargaCodigo();
    }
    // Comes after the proposal, so it also takes back the Save button that antesDeBuscar may have
    // enabled.
    for (Rol r : {Rol::Grabar, Rol::Borrar, Rol::Anterior, Rol::Siguiente}) habilitaBoton(r, false);
}

// True means that the FacturaE row was found. For a code without a row the boxes are prefilled
// here and the result is false, as there is no row to load.
bool FEmpreFacE::antesDeBuscar() {
    // Blanks inside the code go too: "b 12" is the company B12.
    const QString cod = codigo().remove(u' ');
    setTexto("EmpCod", cod);
    if (cod.isEmpty()) return false;
    if (buscaClave({cod})) return true;
    // Has to come before the prefill, which it would otherwise wipe out.
    LimpiaCampos(false);
    // A query of its own, so that the session's rsEmpresas stays on the company in use.
    dao::Recordset e = db::sesion().dbEmpresas.openRecordset(
        QStringLiteral("SELECT EmpNom, EmpDom, EmpPob, EmpPro, EmpPos, EmpCIF, EmpPer, EmpFax, EmpTel1 FROM Empresas "
                       "WHERE EmpCod = ?"),
        {cod}, dao::RecordsetType::Snapshot);
    if (e.eof()) {
        vb::MsgBox(QString::fromUtf8(kMsgEmpresaNoExiste), vb::vbCritical);
    } else {
        setTexto("EmpNom", e.value("EmpNom").toString());
        // The query brings a single name, so it is proposed as the business name too.
        setTexto("EmpRaz", e.value("EmpNom").toString());
        // These columns have the same name in both tables. The telephone does not, EmpTel1 there
        // and EmpTel here, and is copied apart.
        for (const char* c : {"EmpDom", "EmpPob", "EmpPro", "EmpPos", "EmpCIF", "EmpPer", "EmpFax"})
            setTexto(QString::fromLatin1(c), e.value(c).toString());
        setTexto("EmpTel", e.value("EmpTel1").toString());
    }
    habilitaBoton(Rol::Grabar, true);
    return false;
}

void FEmpreFacE::editarPropio() {
    const dao::Recordset& r = rs();
    // Only "J" selects the legal person; an empty value shows as a natural person, just as "F"
    // does.
    const bool juridica = r.value("EmpTipo").toString() == QLatin1String("J");
    control<QRadioButton>("Option1")->setChecked(juridica);
    control<QRadioButton>("Option2")->setChecked(!juridica);
    const QString res = r.value("EmpRes").toString();
    // For example "U" is found at index 2 and selects "Residente en la UE".
    for (int i = 0; i < 3; ++i)
        if (res == QLatin1String(kResidencias[i][1])) control<QComboBox>("Combo1")->setCurrentIndex(i);
    // Only the box gets the initial country; the row keeps its empty value until it is saved.
    if (texto("EmpNPais").isEmpty()) setTexto("EmpNPais", QString::fromUtf8(kPaisInicial));
}

void FEmpreFacE::limpiarPropio(bool) {
    setTexto("EmpNPais", QString::fromUtf8(kPaisInicial));
}

bool FEmpreFacE::antesDeGrabar() {
    QVariantMap campos;
    // These are the fields that CompruebaEmpresaFacE reads. One left out would count as empty
    // there and block the save even with its box filled in.
    for (const char* c : {"EmpNom", "EmpRaz", "EmpDom", "EmpPob", "EmpPro", "EmpPos", "EmpNPais", "EmpCIF", "EmpMail",
                          "EmpPer", "EmpCNAE", "EmpNombre", "EmpApellido1", "EmpApellido2"})
        campos.insert(QString::fromLatin1(c), texto(QString::fromLatin1(c)));
    const QString error = CompruebaEmpresaFacE(campos, marcado("Option2"));
    if (error.isEmpty()) return true;
    vb::MsgBox(error, vb::vbOKOnly);
    return false;
}

// EmpTipo and EmpRes are declared read-only in the definition, so their values are set here from
// the controls.
void FEmpreFacE::despuesDelEnlace(dao::Recordset& r) {
    r.setValue("EmpTipo", marcado("Option1") ? QStringLiteral("J") : QStringLiteral("F"));
    const QString entrada = texto("Combo1");
    // The match is by the visible text: "Extranjero" stores "E". A text outside the table leaves
    // EmpRes as it was.
    for (const auto& res : kResidencias)
        if (entrada == QString::fromUtf8(res[0])) r.setValue("EmpRes", QString::fromLatin1(res[1]));
}

// The return to the first tab and the code happens only after a good save; otherwise this method
// leaves the user on the tab being corrected.
bool FEmpreFacE::GrabarRegistro() {
    const bool ok = MaestroBase::GrabarRegistro();
    if (ok) {
        m_tabs->setCurrentIndex(0);
        foco("EmpCod");
    }
    return ok;
}

void FEmpreFacE::BorrarRegistro() {
    // The second button, No, is the default, so a plain Enter deletes nothing.
    if (vb::MsgBox(QString::fromUtf8(kMsgBorrarFacE), vb::vbYesNo | vb::vbDefaultButton2 | vb::vbCritical, QString()) !=
        vb::vbYes)
        return;
    try {
        // Searches again by the code in the box, so the row removed is that one and not whichever
        // the recordset stands on. Without a row nothing is removed and the window is cleared all
        // the same.
        if (buscaClave({codigo().remove(u' ')})) rs().remove();
    } catch (const dao::DaoError& e) {
        // Having no current row means there is nothing left to delete, so the clearing goes on.
        // Other errors are shown and the boxes keep their contents.
        if (e.number() != dao::err::NoCurrentRecord) {
            shell::MuestraErroresRegistro(e);
            return;
        }
    }
    LimpiaCampos(true);
    for (Rol r : {Rol::Grabar, Rol::Borrar, Rol::Anterior, Rol::Siguiente}) habilitaBoton(r, false);
    m_tabs->setCurrentIndex(0);
    foco("EmpCod");
}

void FEmpreFacE::botonPropio(int posicion) {
    if (posicion == 10) ListaEmpresasFacE();
}

void FEmpreFacE::ListaEmpresasFacE() {
    db::Sesion& s = db::sesion();
    reports::PeticionInforme p;
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.CarpetaDatos + "\\empresas.mdb";
    p.ArchivoInforme = s.CarpetaDatos + "\\Reports\\LisEmpFacE.rpt";
    m_peticion = p;
    // The pointer goes to the member because the local request ends with this method. The next
    // listing overwrites it.
    reports::InformeActual = &m_peticion;
    reports::CRXI::muestra(true);
}

}  // namespace masters
