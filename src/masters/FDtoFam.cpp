/*
 * Edits the discount rows of one customer or one discount table, a choice fixed when the window is
 * built. Enter or ? in the code box reaches entraSeleccion, which validates the code and hands it
 * to cargaFilas; that keeps it in m_codigo and binds the grid to the matching rows. From then on
 * the grid's events stamp m_codigo on new rows, check cells in antesDeCelda and show the current
 * row's family through MovActual. Escape runs saleDeRejilla, which returns control to the box. The
 * session's EnRejilla flag is true between loading and leaving.
 */
#include "masters/FDtoFam.h"

#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace masters {

namespace {
const char* const kMsgSinFamilia = "El campo de Familia no puede estar vacío. Pulse una tecla. ";
const char* const kMsgFamiliaNoExiste = "Esta Familia no existe. Pulse una tecla. ";
const char* const kMsgSuprimido = "Movimiento suprimido por otro usuario";
}  // namespace

DefinicionMaestro FDtoFam::definicion(bool tablas) {
    DefinicionMaestro d;
    d.nombre = tablas ? QStringLiteral("FDtoFam2") : QStringLiteral("FDtoFam1");
    d.caption = tablas ? QStringLiteral("Gestión de Tablas de Descuentos por Familias")
                       : QStringLiteral("Gestión de Descuentos de Clientes por Familias");
    d.modo1 = tablas ? forms::VentanaTwips{7605, 8340, 1300, 2000} : forms::VentanaTwips{7530, 8325, 1300, 2000};
    d.modo2 = tablas ? forms::VentanaTwips{10620, 9420, 1600, 2200} : forms::VentanaTwips{10620, 9735, 1500, 2000};
    d.tabla = QStringLiteral("DtoFam");
    // Both variants work on the same table and the same session recordset; only the names, sizes,
    // key box and companion windows depend on the flag.
    d.recordset = &db::Sesion::rsDtoFam;
    d.indiceCodigo = QStringLiteral("IdDtoKey");
    d.claves = {tablas ? QStringLiteral("Tabla1") : QStringLiteral("Cliente1")};
    d.claveManual = true;
    d.barra = {
        {Rol::Separador},
        {Rol::Calculadora, "Calculadora"},
        {Rol::Ventana, "Listados", tablas ? "FLisDto2" : "FLisDto1"},
        {Rol::Separador},
        {Rol::Ayuda, "Ayuda"},
        {Rol::Separador},
        {Rol::BusquedaNombre, "Búsqueda por Nombre"},
        {Rol::Separador},
        {Rol::Ventana, tablas ? "Anular Tablas" : "Anular Registros", tablas ? "FSupDto2" : "FSupDto1"},
        {Rol::Separador},
        {Rol::Salir, "Salir"},
    };
    return d;
}

FDtoFam::FDtoFam(bool tablas) : MaestroBase(definicion(tablas)), m_tablas(tablas) {
    // The box name is read back from the definition so that the two cannot drift apart. The call
    // is qualified because the static definicion(bool) of this class hides the base one.
    m_caja = MaestroBase::definicion().claves[0];
    m_nombre = tablas ? QStringLiteral("NomTab1") : QStringLiteral("NomCli1");
    m_boton = tablas ? QStringLiteral("BuscaTab") : QStringLiteral("BuscaCli");
    m_etiquetaFamilia = tablas ? QStringLiteral("NomFamilia") : QStringLiteral("Familia");

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    raiz->addWidget(montaBarra());
    auto* h = new QHBoxLayout;
    h->addWidget(etiquetaDe(tablas ? "Tabla Descuento" : "Cliente"));
    h->addWidget(caja(m_caja, tablas ? 6 : 10, 12));
    h->addWidget(lupa(m_boton, tablas ? "Acceso a Tablas" : "Acceso a Clientes"));
    auto* nom = forms::label(m_nombre);
    nom->setMinimumWidth(300);
    h->addWidget(nom);
    h->addStretch();
    raiz->addLayout(h);

    m_rejilla = new forms::Rejilla("TDBGDto");
    const db::Sesion& s = db::sesion();
    // The zero-width columns are still needed: the row-change handler reads IdDto from the grid to
    // find the record. The session formats are read once, here, so an open window keeps those it
    // was built with.
    m_rejilla->setColumnas({columna("IdDto", "IdDto", {}, 0, true), columna("DtoCli", "DtoCli", {}, 0, true),
                            columna("DtoFam", "Familia", {}, 90), columna("DtoTab", "DtoTab", {}, 0, true),
                            columna("DtoImp1", "Desde Importe", s.FormatoImporte, 130),
                            columna("DtoImp2", "Hasta Importe", s.FormatoImporte, 130),
                            columna("DtoDes", "% Dto.", s.FormatoPorcentaje, 80)});
    m_rejilla->setFilaNueva(true);
    m_rejilla->setBorraConTecla(true);  // the grid's own deletion, without a question
    m_rejilla->setDescartarPrimeraTecla(true);
    // The grid stays disabled until a code has been accepted; before that m_codigo is empty and a
    // new row would have no owner.
    m_rejilla->setEnabled(false);
    raiz->addWidget(m_rejilla, 1);
    auto* fam = forms::label(m_etiquetaFamilia);
    fam->setMinimumHeight(fam->fontMetrics().height() + 6);
    raiz->addWidget(fam);

    onKeyPress(m_caja, [this](forms::Evento& e) { entraSeleccion(e); });
    onBeforeColUpdate("TDBGDto", [this](forms::Evento& e) { antesDeCelda(e); });
    onBeforeInsert("TDBGDto", [this](forms::Evento& e) {
        // The window fills the keys: a customer's rows carry no table, a table's no customer.
        QVariantMap v = e.valor.toMap();
        v.insert("DtoCli", m_tablas ? QString() : m_codigo);
        v.insert("DtoTab", m_tablas ? m_codigo : QString());
        // Only missing amounts become 0, so a value already typed in the cell that started the row
        // is kept.
        for (const char* c : {"DtoImp1", "DtoImp2", "DtoDes"})
            if (!v.contains(c)) v.insert(c, 0.0);
        // The map is a copy of the event's value, so it must be put back for the added fields to
        // count.
        e.valor = v;
    });
    onRowColChange("TDBGDto", [this] {
        const int f = m_rejilla->filaActual();
        // The row being added has no stored identifier yet, so it is not looked up.
        if (f >= 0 && !m_rejilla->esFilaNueva(f)) MovActual(m_rejilla->valor(f, "IdDto").toLongLong());
    });
    onKeyDown("TDBGDto", [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        saleDeRejilla();
    });
    if (tablas) enlazaVentana(m_boton, "FichNom", true, {}, [this] { foco(m_caja); });
    else enlazaVentana(m_boton, "FClien", true, {}, [this] { foco(m_caja); });
}

void FDtoFam::entraSeleccion(forms::Evento& e) {
    // Enter and ? are translated to the codes the validators take; another key gives 0 and is left
    // to the box untouched.
    int tecla = e.esEnter() ? reports::kTeclaEnter : e.esCaracter('?') ? reports::kTeclaInterrogacion : 0;
    if (tecla == 0) return;
    e.descartar();
    e.detener();
    QString cod = texto(m_caja);
    QString nom;
    bool encontrado = false;
    if (m_tablas) reports::ValidaTabla(tecla, cod, nom, encontrado);
    else reports::ValidaCliente(tecla, cod, nom, encontrado);
    // A code that is blank or not found empties the box and returns before m_codigo or the grid's
    // rows are changed.
    if (cod.trimmed().isEmpty() || !encontrado) {
        setTexto(m_caja, QString());
        foco(m_caja);
        return;
    }
    setTexto(m_caja, cod.trimmed());
    m_rejilla->setEnabled(true);
    if (m_tablas) QApplication::processEvents();
    setTexto(m_nombre, nom);
    cargaFilas(cod.trimmed());
}

void FDtoFam::cargaFilas(const QString& codigo) {
    // Set before the source is bound, because the insert handler copies this value into each new
    // row.
    m_codigo = codigo;
    // The code is a value of the selection, whatever quotes it holds.
    const QString donde = m_tablas ? "DtoTab = ? AND (DtoCli = '' OR DtoCli IS NULL)"
                                   : "DtoCli = ? AND (DtoTab = '' OR DtoTab IS NULL)";
    // Rows come sorted by family and then by identifier. For customer C01 the filter asks for
    // DtoCli = C01 with a blank or null DtoTab, which matches what the insert handler writes.
    m_rejilla->setFuente(forms::FuenteDao::tabla(db::sesion().dbEmpresa, "DtoFam", donde, {codigo}, "DtoFam, IdDto"));
    m_rejilla->setEnabled(true);
    m_rejilla->setFocus();
    shell::RefrescaRejillaFinal(m_rejilla);
    // Row indexes start at 0, so the row count points just past the last counted row: with 3 rows
    // counted the index is 3.
    m_rejilla->setFilaActual(m_rejilla->numeroFilas());
    m_rejilla->setDescartarPrimeraTecla(true);  // the key that loaded the rows is not the grid's
    db::sesion().EnRejilla = true;
}

void FDtoFam::saleDeRejilla() {
    db::sesion().EnRejilla = false;
    // Undoes the state set by cargaFilas. The box is enabled before it is given the focus at the
    // end, since a disabled control cannot take it. The rows and m_codigo stay until another code
    // is loaded.
    habilita(m_caja, true);
    habilita(m_boton, true);
    m_rejilla->setEnabled(false);
    setTexto(m_etiquetaFamilia, QString());
    foco(m_caja);
}

void FDtoFam::antesDeCelda(forms::Evento& e) {
    const QString campo = m_rejilla->columnas().value(e.columna).campo;
    auto rechaza = [&e](const char* m) {
        vb::MsgBox(QString::fromUtf8(m), vb::vbCritical);
        e.cancelar = true;
    };
    if (campo == QLatin1String("DtoFam")) {
        QString v = e.valor.toString().trimmed().toUpper();
        QString elegido;
        try {
            // A trailing ? asks for the lookup, with the text before it as the start: "ab?"
            // searches from "AB". The code chosen there then goes through the same check as a
            // typed one.
            if (v.endsWith(u'?')) {
                shell::ConsultaCodigo("FamCodKey", v.chopped(1), QString(), "Familias", true);
                v = db::sesion().CodigoElegido.trimmed();
            }
            if (!v.isEmpty()) {
                dao::Recordset r = db::sesion().dbEmpresa.openTable("Familias");
                r.setIndex("FamCodKey");
                r.seek(dao::SeekOp::Equal, {v});
                if (!r.noMatch()) {
                    // The code stored is the one in Familias, not the text typed, and the family
                    // label is updated at the same time.
                    elegido = r.field("FamCod").toString().trimmed();
                    setTexto(m_etiquetaFamilia, r.field("FamNom").toString());
                }
            }
        } catch (const dao::DaoError& ex) {
            shell::MuestraErroresRegistro(ex);
        }
        // A blank cell, an unknown code and an error before the family is found all end here with
        // elegido empty, so the cell is refused.
        if (elegido.isEmpty()) return rechaza(kMsgFamiliaNoExiste);
        e.valor = elegido;
        return;
    }
    // The other columns need a family first: the row must already hold one before an amount or a
    // percentage is accepted.
    const QString fam = e.fila >= 0 ? m_rejilla->valor(e.fila, "DtoFam").toString().trimmed() : QString();
    if (fam.isEmpty()) return rechaza(kMsgSinFamilia);
    if (campo == QLatin1String("DtoImp1") || campo == QLatin1String("DtoImp2") || campo == QLatin1String("DtoDes")) {
        QString t = e.valor.toString().trimmed();
        // The text is normalised in place and only then turned into the value that the cell
        // receives.
        shell::NormalizaDecimal(t);
        e.valor = shell::ValorDeTexto(t);
    }
}

void FDtoFam::MovActual(qint64 id) {
    try {
        dao::Recordset& r = rs();
        // The index is chosen before the seek, which compares against the index in force. The
        // search moves the window's own recordset, while Familias is opened separately and leaves
        // that position alone.
        r.setIndex("IdDtoKey");
        r.seek(dao::SeekOp::Equal, {id});
        if (r.noMatch()) {
            vb::MsgBox(QString::fromUtf8(kMsgSuprimido), vb::vbOKOnly);
            return;
        }
        const QString fam = r.field("DtoFam").toString();
        dao::Recordset f = db::sesion().dbEmpresa.openTable("Familias");
        f.setIndex("FamCodKey");
        f.seek(dao::SeekOp::Equal, {fam});
        if (!f.noMatch()) setTexto(m_etiquetaFamilia, f.field("FamNom").toString());
    } catch (const dao::DaoError&) {
    }
}

}  // namespace masters
