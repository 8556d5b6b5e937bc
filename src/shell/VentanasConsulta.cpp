/*
 * Shows the look-up pop-ups and leaves the chosen row in db::sesion(), in CodigoElegido and, for
 * most windows, NombreElegido. The grid windows take their search from estadoConsulta() and the
 * list windows their ready-made lines from lineasPendientes(), so the caller must fill these
 * before opening one. Each base class handles the keys, and the derived windows supply the
 * statement or decide what a choice stores. On Esc a grid window leaves the session's values as
 * they were, while a list window clears those it would have set.
 */
#include "shell/VentanasConsulta.h"

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace shell {

namespace {

QLabel* pie(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setObjectName("qt_pie");
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    l->setStyleSheet("color: #505050;");
    return l;
}

void muestraError(const dao::DaoError& e) {
    vb::MsgBox("Número de error: " + QString::number(e.number()) + "\r" + e.description(),
               vb::vbCritical);
}

QString formatoCantidad() {
    const QString f = db::sesion().FormatoCantidad;
    return f.isEmpty() ? QStringLiteral("#,##0.00") : f;
}

// Heads the first column of the FQueryF6 grids, which may hold a name instead of a code: "ArtNom"
// gives "Nombre", a field without that ending gives "Código".
QString titulo(const QString& campo) {
    if (campo.endsWith("Nom", Qt::CaseInsensitive)) return QStringLiteral("Nombre");
    return QStringLiteral("Código");
}

}  // namespace

// ---- grid pop-ups ----------------------------------------------------------------------------

VentanaConsultaRejilla::VentanaConsultaRejilla(const QString& nombre, const QString& rejilla)
    : DialogBase(nombre) {
    // Enter and Esc mean choosing and leaving in this window and are handled by formKeyDown, so
    // the common keys are turned off.
    setTeclasComunes(false);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 4);
    lay->setSpacing(4);
    m_rejilla = new forms::Rejilla(rejilla);
    m_rejilla->setSoloLectura(true);
    // Pairs with consumePrimeraTecla in formKeyDown, which can then swallow a first Enter instead
    // of taking it as a choice.
    m_rejilla->setDescartarPrimeraTecla(true);
    lay->addWidget(m_rejilla, 1);
    m_pie = pie("Intro: elegir      Esc: salir sin elegir");
    lay->addWidget(m_pie);
    // A look-up that found nothing says so, instead of an empty grid.
    connect(this, &forms::FormBase::abierto, this, [this] {
        if (m_rejilla->numeroFilas() == 0) m_pie->setText(QString::fromUtf8(kConsultaSinFilas));
    });
}

// Both keys are discarded before anything else happens, so they are not handled again after the
// window unloads. Enter chooses only on an existing row: a negative index (no current row) and the
// grid's new row are passed over.
void VentanaConsultaRejilla::formKeyDown(forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
    } else if (e.esEnter()) {
        e.descartar();
        // The first key only gives the grid the focus; Esc closes all the same.
        if (m_rejilla->consumePrimeraTecla()) return;
        if (m_rejilla->filaActual() >= 0 && !m_rejilla->esFilaNueva(m_rejilla->filaActual()))
            elige(m_rejilla->filaActual());
    }
}

FQueryF6::FQueryF6() : FQueryF6("FQueryF6") {}

// The name passed by the derived class decides the placement here and the caption in formLoad, so
// a new variant with its own name gets the FQueryF6 treatment unless both places learn it.
FQueryF6::FQueryF6(const QString& nombre) : VentanaConsultaRejilla(nombre, "dbgTmp") {
    if (nombre == "FQueryF11")
        setVentanaTwips({4230, 8430, 1300, 500}, {4590, 9315, 1500, 1000});
    else
        setVentanaTwips({4230, 8400, 1300, 500}, {4590, 9315, 1500, 1000});
}

QString FQueryF6::sentencia(QVariantList& params) const {
    const EstadoConsulta& st = estadoConsulta();
    // An empty TablaConsulta means the caller brings a finished statement with its parameters. Its
    // result must still contain the fields named in CampoCodigoConsulta and CampoNombreConsulta,
    // because the columns and elige read them.
    if (st.TablaConsulta.isEmpty()) {
        params = st.parametros;
        return st.sentencia;
    }
    const QString busca = st.ConsultaPorCodigo ? st.CampoCodigoConsulta : st.CampoNombreConsulta;
    // The trailing "*" finds texts that begin with what was typed: "AB" searches for "AB*". The
    // typed text travels as a parameter, but table and field names cannot, so they are set into
    // the statement and must be plain identifiers.
    params = {dao::likeEscape(st.TextoConsulta) + "*"};
    return QStringLiteral("SELECT [%1], [%2] FROM [%3] WHERE [%4] LIKE ? ORDER BY [%4]")
        .arg(st.CampoCodigoConsulta, st.CampoNombreConsulta, st.TablaConsulta, busca);
}

void FQueryF6::formLoad() {
    const EstadoConsulta& st = estadoConsulta();
    if (objectName() == "FQueryF11")
        setCaption("Búsqueda por parte del nombre");
    else
        setCaption(st.ConsultaPorCodigo ? "Búsqueda por código" : "Búsqueda por nombre");
    forms::ColumnaRejilla cod, nom;
    cod.campo = st.CampoCodigoConsulta;
    cod.titulo = titulo(cod.campo);
    nom.campo = st.CampoNombreConsulta;
    nom.titulo = QStringLiteral("Nombre");
    // The columns are defined before any database work, so the grid has its headings even when the
    // company database is closed or the query fails.
    m_rejilla->setColumnas({cod, nom});
    m_rejilla->setColumnWidth(0, 110);
    auto& base = db::sesion().dbEmpresa;
    if (!base.isOpen()) return;
    try {
        QVariantList params;
        // sentencia is virtual: FQueryF11 shares this whole method and changes just the statement.
        const QString sql = sentencia(params);
        m_rejilla->setFuente(forms::FuenteDao::consulta(base, sql, params));
    } catch (const dao::DaoError& e) {
        // The window stays open after an error, with no rows, and the user leaves it with Esc.
        muestraError(e);
    }
    m_rejilla->setFocus();
}

void FQueryF6::elige(int fila) {
    const EstadoConsulta& st = estadoConsulta();
    auto& s = db::sesion();
    // The values are read from the grid before descargar closes the window that owns it.
    s.CodigoElegido = m_rejilla->valor(fila, st.CampoCodigoConsulta).toString();
    s.NombreElegido = m_rejilla->valor(fila, st.CampoNombreConsulta).toString();
    // After an article look-up with a finished statement, the session's open article recordset is
    // also moved to the chosen code. An error in this step is ignored, because the choice is
    // already stored in the session.
    if (st.TablaConsulta.isEmpty() && st.CampoNombreConsulta == "ArtNom" && s.rsArticulo.isOpen()) {
        try {
            s.rsArticulo.setIndex("ArtCodKey");
            s.rsArticulo.seek("=", s.CodigoElegido);
        } catch (const dao::DaoError&) {
        }
    }
    descargar();
}

FQueryF11::FQueryF11() : FQueryF6("FQueryF11") {}

QString FQueryF11::sentencia(QVariantList& params) const {
    const EstadoConsulta& st = estadoConsulta();
    // Searches the name for the text at any position, not just at its start. There is no branch
    // for a finished statement here, so TablaConsulta must be filled.
    params = {dao::likeContains(st.TextoConsulta)};
    return QStringLiteral("SELECT [%1], [%2] FROM [%3] WHERE [%2] LIKE ? ORDER BY [%2]")
        .arg(st.CampoCodigoConsulta, st.CampoNombreConsulta, st.TablaConsulta);
}

FQueryF12::FQueryF12() : FQueryF12("FQueryF12") {}

FQueryF12::FQueryF12(const QString& nombre) : VentanaConsultaRejilla(nombre, "dbgEti") {
    if (nombre == "FQueryF11Alm")
        setVentanaTwips({4230, 9915, 1300, 500}, {4590, 11130, 1500, 1000});
    else
        setVentanaTwips({4230, 8640, 1300, 500}, {4590, 10125, 1500, 1000});
}

// Copies the matching stock rows into the work table EtiArt under the current user and then shows
// them from there. TextoConsulta holds the warehouse code in this window, and ArticuloConsulta the
// part of the article to look for. porNombre() chooses whether that part is sought in the name or
// in the code.
void FQueryF12::formLoad() {
    const EstadoConsulta& st = estadoConsulta();
    auto& s = db::sesion();
    const QString almacen = st.TextoConsulta;
    setCaption((porNombre() ? "Artículos del almacén " : "Existencias del almacén ") + almacen);
    forms::ColumnaRejilla ref, nom, ent, sal;
    ref.campo = "EtiRef";
    ref.titulo = "Artículo";
    nom.campo = "EtiMemo";
    nom.titulo = "Nombre";
    ent.campo = "EtiCanE";
    ent.titulo = "Stock";
    ent.formato = formatoCantidad();
    sal.campo = "EtiCanS";
    sal.titulo = "Mínimo";
    sal.formato = formatoCantidad();
    // The minimum is shown only in the search by name; the search by code writes 0 into EtiCanS,
    // which would mislead if the column were visible.
    sal.oculta = !porNombre();
    m_rejilla->setColumnas({ref, nom, ent, sal});
    auto& base = s.dbEmpresa;
    if (!base.isOpen()) return;
    try {
        // The user's rows of an earlier look-up go first; then one row per candidate, in one
        // statement, so that a large warehouse opens at once.
        base.execute("DELETE * FROM EtiArt WHERE EtiUsu = ?", {s.UsuarioActual});
        const QDate hoy = QDate::currentDate();
        const QString patron = dao::likeContains(st.ArticuloConsulta);
        if (porNombre()) {
            // The values follow the order of the question marks: user, the two dates, warehouse,
            // pattern. A column added to the list needs its place in the SELECT and, if it is a
            // parameter, in the values too.
            base.execute(
                "INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiMat, EtiProv, "
                "EtiMemo, EtiFec1, EtiFec2, EtiCanE, EtiCanS, EtiPun) "
                "SELECT ?, 'QRYF12', Almacen.AlmCod, Almacen.AlmArt, Almacen.AlmSAct, 'QRYF12', '', '', "
                "Articulo.ArtNom, ?, ?, Almacen.AlmSAct, Almacen.AlmSMin, 0 FROM Articulo, Almacen "
                "WHERE Almacen.AlmArt = Articulo.ArtCod AND Almacen.AlmCod = ? AND Articulo.ArtNom "
                "LIKE ? ORDER BY Articulo.ArtNom ASC",
                {s.UsuarioActual, hoy, hoy, almacen, patron});
        } else {
            // Same columns and values as above, but the pattern is matched against the article
            // code, the rows are added in code order and EtiCanS gets 0.
            base.execute(
                "INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiMat, EtiProv, "
                "EtiMemo, EtiFec1, EtiFec2, EtiCanE, EtiCanS, EtiPun) "
                "SELECT ?, 'QRYF12', Almacen.AlmCod, Almacen.AlmArt, Almacen.AlmSAct, 'QRYF12', '', '', "
                "Articulo.ArtNom, ?, ?, Almacen.AlmSAct, 0, 0 FROM Almacen, Articulo "
                "WHERE Articulo.ArtCod = Almacen.AlmArt AND Almacen.AlmCod = ? AND Almacen.AlmArt "
                "LIKE ? ORDER BY Almacen.AlmArt ASC",
                {s.UsuarioActual, hoy, hoy, almacen, patron});
        }
        // EtiUsu keeps the rows of other users in the shared table out of the grid. Sorting by
        // IdEti repeats the order of the INSERT, by name or by code, as long as IdEti grows with
        // each added row.
        m_rejilla->setFuente(forms::FuenteDao::consulta(
            base,
            "SELECT EtiRef, EtiMemo, EtiCanE, EtiCanS FROM EtiArt WHERE EtiUsu = ? AND "
            "EtiPro = 'QRYF12' ORDER BY IdEti ASC",
            {s.UsuarioActual}));
    } catch (const dao::DaoError& e) {
        muestraError(e);
    }
    // With no rows, after an error as well, the grid is hidden and the footer text is what remains
    // to be read.
    if (m_rejilla->numeroFilas() == 0) m_rejilla->hide();
    else m_rejilla->setFocus();
}

void FQueryF12::elige(int fila) {
    db::sesion().CodigoElegido = m_rejilla->valor(fila, "EtiRef").toString();
    db::sesion().NombreElegido = m_rejilla->valor(fila, "EtiMemo").toString();
    descargar();
}

FQueryF11Alm::FQueryF11Alm() : FQueryF12("FQueryF11Alm") {}

// ---- list pop-ups ----------------------------------------------------------------------------

namespace {
QListWidget* listaFija(const QString& nombre) {
    QListWidget* l = forms::listBox(nombre, true);
    // Lets the list measure one item for all of them, which is right as long as the lines have the
    // same height.
    l->setUniformItemSizes(true);
    return l;
}

QLabel* cabecera(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setObjectName("qt_cabecera");
    // A fixed-pitch font keeps each heading at its character position, above lines whose fields
    // are cut by position in elige.
    l->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
}  // namespace

// One list shared by all the list windows: the caller puts the lines in and the next window to
// load takes them. Filling it for two windows before the first has loaded would mix their lines.
QStringList& VentanaLista::lineasPendientes() {
    static QStringList l;
    return l;
}

VentanaLista::VentanaLista(const QString& nombre, const QString& lista, const QString& cab,
                           const QString& textoPie)
    : DialogBase(nombre) {
    setTeclasComunes(false);
    setSinCajaDeControl(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 4);
    lay->setSpacing(2);
    lay->addWidget(cabecera(cab));
    m_lista = listaFija(lista);
    lay->addWidget(m_lista, 1);
    m_pie = pie(textoPie);
    lay->addWidget(m_pie);
    // A double click follows the same path as Enter, including the refusal of blank lines.
    onDblClick(lista, [this] { eligeActual(); });
}

void VentanaLista::formLoad() {
    m_lista->addItems(lineasPendientes());
    // Emptied once copied, so the next list window does not show these lines again.
    lineasPendientes().clear();
    m_lista->setFocus();
    // Selecting the first line lets Enter choose it straight away.
    if (m_lista->count() > 0) m_lista->setCurrentRow(0);
    else m_pie->setText(QString::fromUtf8(kConsultaSinFilas));
}

void VentanaLista::eligeActual() {
    QListWidgetItem* it = m_lista->currentItem();
    // Without a current line, or on a blank one, nothing is stored and the window stays open.
    if (!it || it->text().trimmed().isEmpty()) return;
    elige(it->text());
    descargar();
}

void VentanaLista::formKeyDown(forms::Evento& e) {
    if (e.esEnter()) {
        e.descartar();
        eligeActual();
    } else if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        // Clears the earlier choice before closing, so the caller finds an empty code and can tell
        // that nothing was chosen.
        anula();
        descargar();
    }
}

FQuery::FQuery()
    : VentanaLista("FQuery", "LisQry", vb::ajustaIzquierda("       Código", 15) + "Nombre",
                   "Intro: elegir      Esc: salir sin elegir") {
    setCaption("Consulta");
    setVentanaTwips({3600, 8610, 1300 + 2500, 500 + 1200}, {4545, 9405, 1500 + 2500, 1000 + 1200});
}

void FQuery::elige(const QString& linea) {
    // A line is cut by position: characters 0 to 14 are the code and the next 50 the name. Blanks
    // used as padding stay in both, so the lines and the heading must keep the width of 15.
    db::sesion().CodigoElegido = linea.left(15);
    db::sesion().NombreElegido = linea.mid(15, 50);
}

void FQuery::anula() {
    db::sesion().CodigoElegido.clear();
    db::sesion().NombreElegido.clear();
}

FQryDoc::FQryDoc()
    : VentanaLista("FQryDoc", "LisQryDoc", "Albarán   Fecha   Estado Nº Factura       Importe",
                   "A = Albarán   F = Factura   Z = Actualizado   C = Contabilizado") {
    setCaption("Consulta de Documentos");
    // Placed at the principal window's top + 2000 and left + 4000.
    setVentanaTwips({3090, 7800, 2000, 4000});
}

// The number fills the first 6 characters, blanks included: a line starting "    42" gives "
// 42", the form ValidaNumeroDocumento also produces. NombreElegido is not touched by this window,
// neither here nor in anula.
void FQryDoc::elige(const QString& linea) { db::sesion().CodigoElegido = linea.left(6); }

void FQryDoc::anula() { db::sesion().CodigoElegido.clear(); }

}  // namespace shell
