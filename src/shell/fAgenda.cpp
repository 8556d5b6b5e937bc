/*
 * Keeps the work diary: a grid of filtered entries, a frame to edit one of them, and a second tab
 * that prepares a printed listing. FiltraAgenda turns the filter controls into a condition,
 * parameters and order kept in members, and consulta loads the grid from them, so sorting or
 * saving can reload without building the filter again. Editing goes through m_rs, a table
 * recordset separate from the grid's source: abreFila locks the row, MuestraAnotacion fills the
 * frame, and grabar or borrar writes and reloads through trasEscribir. m_abierta and m_id say
 * whether an existing row is held for editing, and every way out of an edit must clear them.
 */
#include "shell/fAgenda.h"

#include "db/Instalacion.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Calendar.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/fCalen.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {

namespace {

// User entry that means no restriction. FiltraAgenda and listado compare the combo text with it,
// so the list and both tests must use this same constant.
const char* const kTodos = "<Todos>";

// Ties the one-letter state stored in the table to the filter option that selects it and the text
// shown for it.
struct Estado {
    const char* codigo;
    const char* opcion;   // option of the state filter
    const char* texto;    // shown when an entry is opened
};
// The constructor binds a click to each option named here and FiltraAgenda looks for the marked
// one, so a new state also needs its radio button in frmEstado and a case in codigoEstado.
const Estado kEstados[] = {{"P", "optPen", "Pendiente"},
                           {"R", "optRea", "Realizado"},
                           {"E", "optCur", "En Curso"},
                           {"D", "optDes", "Descartada"},
                           {"X", "optComen", "Comentarios"}};

// A code outside the table, an empty one included, is shown as Pendiente.
QString textoEstado(const QString& codigo) {
    for (const Estado& e : kEstados)
        if (codigo == QLatin1String(e.codigo)) return QString::fromUtf8(e.texto);
    return QStringLiteral("Pendiente");
}

// Only the first letter counts, in either case: "Realizado" and "Realizada" both give R and "En
// Curso" gives E. "Comentarios" starts with C but is stored as X, hence its own line. Anything
// else, empty text included, becomes P.
QString codigoEstado(const QString& texto) {
    const QString l = texto.left(1).toUpper();
    if (l == "E" || l == "R" || l == "D") return l;
    if (l == "C") return QStringLiteral("X");
    return QStringLiteral("P");
}

bool esSupervisor(const QString& usuario) {
    return usuario.compare(QLatin1String(db::kUsuarioSupervisor), Qt::CaseInsensitive) == 0;
}

// Doubles single quotes so that a value can stand inside a quoted literal of the report formula:
// D'1 becomes D''1. Without it the quote would end the literal early.
QString comillas(const QString& t) {
    QString r = t;
    return r.replace(QLatin1Char('\''), QLatin1String("''"));
}

void errorBase(const dao::DaoError& e) {
    vb::MsgBox("Número de error: " + QString::number(e.number()) + "\r" + e.description(),
               vb::vbCritical);
}

forms::DateBox* fecha(const QString& nombre) { return forms::dateBox(nombre); }

}  // namespace

// Returns a reference to a static function object, so a caller can replace the file dialog by
// assigning to it; the replacement then serves every later fAgenda window. An empty result means
// nothing was chosen.
std::function<QString(QWidget*, const QString&)>& fAgenda::selectorDocumento() {
    static std::function<QString(QWidget*, const QString&)> f = [](QWidget* padre, const QString& carpeta) {
        return QFileDialog::getOpenFileName(
            padre, QStringLiteral("Documentos de cliente"), carpeta,
            QStringLiteral("Documentos Word (*.doc);;Hojas de cálculo (*.xls);;"
                           "Documentos Adobe (*.pdf);;Todos los archivos (*.*)"));
    };
    return f;
}

// Replaceable in the same way as selectorDocumento. The result must be false when the document
// could not be opened, since verDocumento shows its message on that.
std::function<bool(const QString&)>& fAgenda::abridorDocumento() {
    static std::function<bool(const QString&)> f = [](const QString& ruta) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
    };
    return f;
}

// Starts empty, unlike the other two hooks: until something is assigned, imprimir only reports
// that the listing is not available.
std::function<void(const ListadoAgenda&)>& fAgenda::impresor() {
    static std::function<void(const ListadoAgenda&)> f;
    return f;
}

fAgenda::fAgenda() : FormBase("fAgenda") {
    setCaption("Agenda de Trabajo");
    setVentanaTwips({7560, 12270, 1050, 70}, {8265, 14790, 2050, 1070});
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 4);
    lay->setSpacing(4);

    auto* barra = forms::toolBar("tlbAge");
    barra->agregaBoton("OrdenAZ", "Ordena de Menor a Mayor");
    barra->agregaBoton("OrdenZA", "Ordena de Mayor a Menor");
    barra->agregaSeparador();
    barra->agregaBoton("Aviso", "Avisos hasta una fecha");
    barra->agregaBoton("Vencimiento", "Vencimientos hasta una fecha");
    barra->agregaBoton("Buscar", "Buscar");
    barra->agregaSeparador();
    barra->agregaBoton("Salir", "Salir");
    lay->addWidget(barra);

    auto* tabs = forms::tabControl("tabAge");
    lay->addWidget(tabs, 1);

    // ---- tab 0: the entries ----
    auto* pagina = new QWidget;
    auto* pl = new QVBoxLayout(pagina);
    pl->setContentsMargins(6, 6, 6, 6);
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(forms::label("Label1", "Usuario:"));
    filtros->addWidget(forms::comboBox("cbUseCod"));
    filtros->addWidget(forms::frameOpciones("frmEstado", "Estado",
                                            {{"optPen", "&Pendientes"}, {"optRea", "&Realizadas"},
                                             {"optCur", "&En curso"}, {"optDes", "&Descartadas"},
                                             {"optComen", "&Comentarios"}},
                                            Qt::Horizontal));
    filtros->addWidget(forms::checkBox("chkPri", "mostrar &Privados"));
    filtros->addStretch();
    pl->addLayout(filtros);

    m_rejilla = new forms::Rejilla("dbgAge");
    m_rejilla->setSoloLectura(true);
    // The extra last row stands for a new entry; abreFila recognises it with esFilaNueva and opens
    // the frame blank.
    m_rejilla->setFilaNueva(true);
    {
        struct Col {
            const char* campo;
            const char* titulo;
            int ancho;
        };
        // The position of each column matters: the cell style below and OrdenaAgenda refer to
        // columns by number, counting from 0 (Tipo 4, AgendaCod 5, FecApunte 7, FecAviso 8,
        // Descripcion 10, Estado 13). Moving or inserting a column means changing those numbers
        // too.
        const Col cols[] = {{"IdAge", "IdAge", 45}, {"EmpCod", "EmpCod", 80},
                            {"UseCod", "UseCod", 60}, {"Privado", "Privado", 50},
                            {"Tipo", "Tipo", 35}, {"AgendaCod", "Codigo", 70},
                            {"AgendaNom", "Nombre", 170}, {"FecApunte", "FecApunte", 70},
                            {"FecAviso", "Aviso", 70}, {"FecVto", "FecVto", 70},
                            {"Descripcion", "Descripción", 220}, {"Documento", "Documento", 120},
                            {"Notas", "Notas", 120}, {"Estado", "Est", 30}};
        QList<forms::ColumnaRejilla> columnas;
        for (const Col& c : cols) {
            forms::ColumnaRejilla col;
            col.campo = c.campo;
            col.titulo = QString::fromUtf8(c.titulo);
            col.ancho = c.ancho;
            columnas.append(col);
        }
        m_rejilla->setColumnas(columnas);
    }
    // Today's entry and reminder dates stand out: bold, yellow on the highlight colour.
    m_rejilla->setEstiloCelda([this](int, int columna, const QVariant& v) {
        forms::EstiloCelda e;
        // Columns 7 and 8 are FecApunte and FecAviso. An empty cell gives an invalid date, which
        // never equals today.
        if ((columna == 7 || columna == 8) && v.toDate() == QDate::currentDate()) {
            e.fondo = palette().color(QPalette::Highlight);
            e.texto = QColor(0xFF, 0xFF, 0x00);
            e.negrita = true;
        }
        return e;
    });
    pl->addWidget(m_rejilla, 1);

    auto* datos = forms::frame("frmDatos", "Anotación");
    auto* dl = new QGridLayout(datos);
    dl->setContentsMargins(8, 4, 8, 6);
    dl->setHorizontalSpacing(8);
    dl->setVerticalSpacing(4);
    auto* tipo = forms::frameOpciones("frmTipo", "", "Tipo", {"Cliente", "Proveedor"}, Qt::Horizontal);
    tipo->setFlat(true);
    dl->addWidget(tipo, 0, 0, 1, 2);
    dl->addWidget(forms::label("Label2", "Código:"), 0, 2);
    dl->addWidget(forms::textBox("AgendaCod", 10), 0, 3);
    auto* nombre = forms::label("AgendaNom");
    nombre->setMinimumWidth(220);
    nombre->setFrameShape(QFrame::StyledPanel);
    dl->addWidget(nombre, 0, 4, 1, 3);
    dl->addWidget(forms::checkBox("Privado", "Privado"), 0, 7);
    auto* usuario = forms::label("Usuario");
    usuario->setToolTip("Usuario de la anotación");
    dl->addWidget(usuario, 0, 8);
    dl->addWidget(forms::label("Label3", "Estado:"), 1, 0);
    auto* estado = forms::comboBox("Estado", true);
    // The first letters must stay distinct and known to codigoEstado, which derives the stored
    // state from them.
    estado->addItems({"Pendiente", "Realizada", "En Curso", "Descartada", "Comentarios"});
    dl->addWidget(estado, 1, 1);
    dl->addWidget(forms::label("Label4", "Apunte:"), 1, 2);
    dl->addWidget(fecha("FecApunte"), 1, 3);
    dl->addWidget(forms::label("Label5", "Aviso:"), 1, 4);
    dl->addWidget(fecha("FecAviso"), 1, 5);
    dl->addWidget(forms::label("Label6", "Vencimiento:"), 1, 6);
    dl->addWidget(fecha("FecVto"), 1, 7);
    dl->addWidget(forms::label("Label7", "Descripción:"), 2, 0);
    dl->addWidget(forms::textBox("Descripcion", 255), 2, 1, 1, 7);
    dl->addWidget(forms::label("Label8", "Documento:"), 3, 0);
    auto* doc = new QHBoxLayout;
    doc->addWidget(forms::textBox("Documento", 255), 1);
    doc->addWidget(forms::pictureButton("cmnBuscaDoc", "Buscar documento"));
    doc->addWidget(forms::commandButton("cmnVerDocu", "Ver documento"));
    dl->addLayout(doc, 3, 1, 1, 7);
    dl->addWidget(forms::label("Label9", "Notas:"), 4, 0, Qt::AlignTop);
    auto* notas = forms::memoBox("Notas");
    notas->setFixedHeight(48);
    dl->addWidget(notas, 4, 1, 1, 7);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton("cmnOK", "&Aceptar"));
    botones->addWidget(forms::commandButton("cmnBorrar", "&Borrar"));
    dl->addLayout(botones, 5, 0, 1, 9);
    // The frame stays hidden until MuestraAnotacion shows it. formKeyDown relies on this
    // visibility to know whether Esc has an entry to close.
    datos->hide();
    pl->addWidget(datos);
    tabs->addTab(pagina, "Agenda");

    // ---- tab 1: the listing ----
    auto* lis = new QWidget;
    auto* ll = new QGridLayout(lis);
    ll->setContentsMargins(10, 10, 10, 10);
    ll->addWidget(forms::frameOpciones("frmTipoLis", "Agenda de",
                                       {{"optCli", "Agenda de &Clientes"},
                                        {"optPro", "Agenda de &Proveedores"}},
                                       Qt::Horizontal),
                  0, 0, 1, 4);
    const char* const desdeHasta[] = {"Desde", "Hasta"};
    // Both bounds share one control name and differ by index: 0 is the lower bound and 1 the
    // upper. The date boxes further down follow the same scheme, and listado reads them that way.
    for (int i = 0; i < 2; ++i) {
        ll->addWidget(forms::label(QString("LabelLis%1").arg(i), desdeHasta[i]), 1 + i, 0);
        auto* mae = forms::textBox("MaeLis", 10);
        forms::setIndiceControl(mae, i);
        ll->addWidget(mae, 1 + i, 1);
        auto* nom = forms::label("NomCue");
        forms::setIndiceControl(nom, i);
        ll->addWidget(nom, 1 + i, 2);
        auto* use = forms::comboBox("cbUseLis");
        forms::setIndiceControl(use, i);
        ll->addWidget(use, 1 + i, 3);
    }
    const char* const fechas[] = {"FecApuLis", "FecAviLis", "FecVtoLis"};
    const char* const titulos[] = {"Fecha de apunte", "Fecha de aviso", "Fecha de vencimiento"};
    for (int f = 0; f < 3; ++f) {
        ll->addWidget(forms::label(QString("LabelFec%1").arg(f), titulos[f]), 3 + f, 0);
        for (int i = 0; i < 2; ++i) {
            auto* d = forms::dateBox(fechas[f]);
            forms::setIndiceControl(d, i);
            ll->addWidget(d, 3 + f, 1 + i);
        }
    }
    ll->addWidget(forms::checkBox("chkPriLis", "&Privadas"), 6, 0);
    ll->addWidget(forms::frameOpciones("frmEstLis", "Estado",
                                       {{"optAllL", "&Todas"}, {"optPenL", "Pe&ndientes"},
                                        {"optCurL", "En c&urso"}, {"optDesL", "De&scartadas"},
                                        {"optReaL", "Rea&lizadas"}}),
                  7, 0);
    ll->addWidget(forms::frameOpciones("frmOrdLis", "Orden",
                                       {{"optCueL", "&Código"}, {"optApuL", "Fecha A&punte"},
                                        {"optAviL", "Fecha &Aviso"}, {"optVtoL", "Fecha &Vencimiento"},
                                        {"optUseL", "&Usuario"}}),
                  7, 1);
    ll->addWidget(forms::frameOpciones("frmDetLis", "Detalle",
                                       {{"optDesN", "&Comentarios"}, {"optDesR", "&Resumido"}}),
                  7, 2);
    auto* bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(forms::commandButton("cmnImp", "&Imprimir"));
    bl->addWidget(forms::commandButton("cmnExitL", "&Salir"));
    ll->addLayout(bl, 8, 0, 1, 4);
    ll->setRowStretch(9, 1);
    tabs->addTab(lis, "Listado");

    // ---- handlers ----
    onClick("tlbAge", [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == "OrdenAZ") OrdenaAgenda(true);
        else if (clave == "OrdenZA") OrdenaAgenda(false);
        else if (clave == "Aviso") filtroPorFecha(true);
        else if (clave == "Vencimiento") filtroPorFecha(false);
        else if (clave == "Salir") descargar();
    });
    for (const Estado& es : kEstados) onClick(QString::fromLatin1(es.opcion), [this] { FiltraAgenda(); });
    onClick("chkPri", [this] { FiltraAgenda(); });
    onClick("cbUseCod", [this] { FiltraAgenda(); });
    onClick("dbgAge", [this](forms::Evento& e) { abreFila(e.fila); });
    // Enter opens the current row just as a click does. Delete acts only on a row with a positive
    // IdAge, so the blank new row is left alone.
    onKeyDown("dbgAge", [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            abreFila(m_rejilla->filaActual());
        } else if (e.tecla == Qt::Key_Delete) {
            e.descartar();
            const int fila = m_rejilla->filaActual();
            if (m_rejilla->valor(fila, "IdAge").toInt() > 0) m_rejilla->borraFila(fila);
        }
    });
    // The session's TipoTercero follows the client or supplier choice. It is set again when the
    // code box gets the focus, because the listing tab writes the same session field for its own
    // side.
    onClick("Tipo", [this] { db::sesion().TipoTercero = esCliente() ? "C" : "P"; });
    onGotFocus("AgendaCod", [this] { db::sesion().TipoTercero = esCliente() ? "C" : "P"; });
    // Enter checks the typed code and '?' opens the look-up first. Other keys pass through as
    // normal typing. The key is discarded in both cases, so the question mark does not end up in
    // the code.
    onKeyPress("AgendaCod", [this](forms::Evento& e) {
        const bool consulta = e.esCaracter('?');
        if (!e.esEnter() && !consulta) return;
        e.descartar();
        if (!validaTercero("AgendaCod", "AgendaNom", esCliente(), consulta)) e.detener();
    });
    onLostFocus("Descripcion", [this] { limpiaTexto("Descripcion"); });
    onLostFocus("Notas", [this] { limpiaTexto("Notas"); });
    // The dialog starts in the folder of the document already entered. A cancelled choice leaves
    // the box as it was.
    onClick("cmnBuscaDoc", [this] {
        const QString actual = texto("Documento");
        const QString elegido = selectorDocumento()(this, QFileInfo(actual).absolutePath());
        if (!elegido.isEmpty()) setTexto("Documento", elegido);
    });
    onClick("cmnVerDocu", [this] { verDocumento(); });
    onClick("cmnOK", [this] { grabar(); });
    onClick("cmnBorrar", [this] { borrar(); });
    // Changing side reloads the code range, because the old bounds belong to the other table.
    onClick("optCli", [this] { IniciaListadoAgenda(); foco("MaeLis", 0); });
    onClick("optPro", [this] { IniciaListadoAgenda(); foco("MaeLis", 0); });
    onKeyPress("MaeLis", [this](forms::Evento& e) {
        const bool consulta = e.esCaracter('?');
        if (!e.esEnter() && !consulta) return;
        e.descartar();
        // The look-up follows the listing's side; an unknown code leaves the box empty.
        const bool cliente = marcado("optCli");
        db::sesion().TipoTercero = cliente ? "C" : "P";
        if (!validaTercero("MaeLis", "NomCue", cliente, consulta, e.indice)) e.detener();
    });
    onClick("cmnImp", [this] { imprimir(); });
    onClick("cmnExitL", [this] { descargar(); });
}

// Option 0 of Tipo is Cliente and option 1 Proveedor, in the order given to frameOpciones.
bool fAgenda::esCliente() const { return marcado("Tipo", 0); }

// The order counts: the options are marked first and the user lists filled next, because
// FiltraAgenda reads both to build the first query. The session's agenda recordset is used when it
// is open; otherwise the table is opened here. With neither, m_rs stays closed and the editing
// methods return without doing anything.
void fAgenda::formLoad() {
    auto& s = db::sesion();
    s.ProgramaActivo = "PAGENDA";
    s.TipoTercero = "C";
    if (s.rsAgenda.isOpen()) m_rs = s.rsAgenda;
    else if (s.dbAgenda.isOpen()) m_rs = s.dbAgenda.openTable("Agenda");
    setMarcado("optPen", true);
    setMarcado("Tipo", true, 0);
    setMarcado("optCli", true);
    setMarcado("optAllL", true);
    setMarcado("optCueL", true);
    setMarcado("optDesR", true);
    CargaUsuariosAgenda();
    setTexto("cbUseCod", s.UsuarioActual);
    FiltraAgenda();
    // The keyboard starts in the list of entries (Enter opens one, or a new one on the last
    // line), not on the tabs.
    m_rejilla->setFocus(Qt::OtherFocusReason);
}

void fAgenda::formUnload(bool&) {
    // A pending edit of the agenda row is given up, and its lock with it.
    try {
        if (m_rs.isOpen() && m_rs.editMode() != dao::EditMode::None) m_rs.cancelUpdate();
        // m_rs can be the recordset of the session, so the locking mode set by BloqueaAnotacion is
        // undone before the window goes. An error here is swallowed so that it cannot keep the
        // window from closing.
        if (m_rs.isOpen()) m_rs.setLockEdits(false);
    } catch (const dao::DaoError&) {
    }
}

void fAgenda::CargaUsuariosAgenda() {
    auto& s = db::sesion();
    QStringList usuarios;
    const bool supervisor = esSupervisor(s.UsuarioActual);
    if (supervisor) {
        usuarios << kTodos;
        if (s.dbAcceso.isOpen()) {
            try {
                dao::Recordset rs = s.dbAcceso.openRecordset("SELECT UseCod FROM Usuario ORDER BY UseCod");
                for (; !rs.eof(); rs.moveNext()) usuarios << rs.value(0).toString();
            } catch (const dao::DaoError& e) {
                errorBase(e);
            }
        }
        // Covers a closed access database, a failed read or an account missing from the table:
        // formLoad selects this name and needs it in the list.
        if (!usuarios.contains(s.UsuarioActual, Qt::CaseInsensitive)) usuarios << s.UsuarioActual;
    } else {
        usuarios << s.UsuarioActual;
    }
    auto llena = [&](QComboBox* cb) {
        if (!cb) return;
        cb->clear();
        cb->addItems(usuarios);
        cb->setCurrentIndex(0);
        cb->setEnabled(supervisor);
    };
    llena(control<QComboBox>("cbUseCod"));
    llena(control<QComboBox>("cbUseLis", 0));
    llena(control<QComboBox>("cbUseLis", 1));
}

// Builds the condition from the controls. With user U1, Pendientes marked, private entries off and
// a reminder date it gives "UseCod = ? AND Estado = 'P' AND Privado = 0 AND FecAviso <= ?" with U1
// and the date as parameters. Each value must be appended together with its "?", since they are
// matched by position.
void fAgenda::FiltraAgenda() {
    QStringList partes;
    m_params.clear();
    const QString usuario = texto("cbUseCod");
    if (usuario != kTodos) {
        partes << "UseCod = ?";
        m_params << usuario;
    }
    // P holds if no option is marked. The code put into the text comes from kEstados, not from
    // typed input, so it needs no parameter.
    QString estado = "P";
    for (const Estado& es : kEstados)
        if (marcado(QString::fromLatin1(es.opcion))) estado = QString::fromLatin1(es.codigo);
    partes << QStringLiteral("Estado = '%1'").arg(estado);
    if (!marcado("chkPri")) partes << "Privado = 0";
    if (m_filtroAviso) {
        partes << "FecAviso <= ?";
        m_params << m_fechaFiltro;
    } else if (m_filtroVto) {
        partes << "FecVto <= ?";
        m_params << m_fechaFiltro;
    }
    // The date condition is good for one call: the next click on a filter control builds the
    // condition without it. It still lives on in m_donde, so sorting or saving in the meantime
    // keeps the date filter.
    m_filtroAviso = m_filtroVto = false;
    m_donde = partes.join(" AND ");
    m_orden = QStringLiteral("IdAge, FecAviso ASC");
    IniciaListadoAgenda();
    consulta();
    RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setColumnaActual(0);
}

// Reloads the grid from m_donde, m_params and m_orden as they stand. An error is reported and does
// not reach the caller.
void fAgenda::consulta() {
    dao::Database& base = db::sesion().dbAgenda;
    if (!base.isOpen()) return;
    try {
        m_rejilla->setFuente(forms::FuenteDao::tabla(base, "Agenda", m_donde, m_params, m_orden));
    } catch (const dao::DaoError& e) {
        errorBase(e);
    }
}

// Sorts by the grid's current column, and only by those listed; on another column the button does
// nothing. With the cursor on column 8 and descending order, m_orden becomes "FecAviso DESC". It
// lasts until FiltraAgenda sets the default order again.
void fAgenda::OrdenaAgenda(bool ascendente) {
    static const QHash<int, QString> columnas = {
        {4, "Tipo"}, {5, "AgendaCod"}, {8, "FecAviso"}, {10, "Descripcion"}, {13, "Estado"}};
    const int col = m_rejilla->columnaActual();
    if (!columnas.contains(col)) return;
    m_orden = columnas.value(col) + (ascendente ? " ASC" : " DESC");
    consulta();
    // The cursor goes back to the sorted column, so pressing the opposite button reverses the same
    // sort.
    m_rejilla->setColumnaActual(col);
}

// Entries up to and including the chosen date. An invalid date from the calendar leaves the list
// untouched. Exactly one of the two flags is set, and right before FiltraAgenda, which uses and
// clears them.
void fAgenda::filtroPorFecha(bool aviso) {
    const QDate d = fvGetDate(QDate::currentDate());
    if (!d.isValid()) return;
    m_fechaFiltro = d;
    m_filtroAviso = aviso;
    m_filtroVto = !aviso;
    FiltraAgenda();
    m_rejilla->setFocus();
}

// Resets the listing's ranges: all dates to today and the codes to the first and last of the
// chosen table. It also runs on every FiltraAgenda, so bounds typed in the listing tab are lost
// when a filter on the first tab changes.
void fAgenda::IniciaListadoAgenda() {
    const bool cliente = marcado("optCli") || !marcado("optPro");
    dao::Database& base = db::sesion().dbEmpresa;
    const QString hoy = QDate::currentDate().toString("dd/MM/yy");
    for (const char* f : {"FecApuLis", "FecAviLis", "FecVtoLis"})
        for (int i = 0; i < 2; ++i) setTexto(f, hoy, i);
    if (!base.isOpen()) return;
    try {
        dao::Recordset rs = base.openTable(cliente ? "Clientes" : "Prove");
        // The code index makes the first and last records the lowest and highest codes, which is
        // what the two bounds need.
        rs.setIndex(cliente ? "CliCodKey" : "ProCodKey");
        for (int i = 0; i < 2; ++i) {
            if (i == 0) rs.moveFirst();
            else rs.moveLast();
            const bool hay = rs.hasCurrent();
            setTexto("MaeLis", hay ? rs.value(0).toString() : QString(), i);
            setTexto("NomCue", hay ? rs.value(1).toString() : QString(), i);
        }
    } catch (const dao::DaoError&) {
        // An empty table leaves the range empty.
    }
}

// Opens the row the user picked. A negative row is ignored, the blank row starts a new entry, and
// a real one is locked before it is shown. If the lock is not obtained, m_abierta is false and the
// frame opens blank as for a new entry.
void fAgenda::abreFila(int fila) {
    if (fila < 0) return;
    if (m_rejilla->esFilaNueva(fila)) {
        cierraAnotacion(false);
        MuestraAnotacion(0);
        return;
    }
    const int id = m_rejilla->valor(fila, "IdAge").toInt();
    if (id <= 0) {
        vb::MsgBox("No existe este movimiento. Probablemente ha sido suprimido por otro usuario");
        return;
    }
    // Drops an edit still pending from the entry opened before, since BloqueaAnotacion is about to
    // move the same recordset to another row.
    cierraAnotacion(false);
    BloqueaAnotacion(id);
    MuestraAnotacion(m_abierta ? id : 0);
}

// Finds the entry by IdAge and holds it for editing. True means m_rs stands on the row in edit
// mode, with m_abierta and m_id set; on false both stay cleared. The loop repeats only when the
// user answers Retry to a database error; a missing row or one locked by someone else ends it at
// once.
bool fAgenda::BloqueaAnotacion(int id) {
    m_abierta = false;
    m_id = 0;
    if (!m_rs.isOpen()) return false;
    for (;;) {
        try {
            m_rs.setIndex("AgeMovKey");
            m_rs.seek("=", id);
            if (m_rs.noMatch()) {
                vb::MsgBox("Este movimiento ha sido suprimido por otro usuario", vb::vbExclamation);
                return false;
            }
            // Must come before edit(): with lock edits on, DAO takes the lock when the edit
            // begins, so a conflict with another user shows up here as RowLocked and not after the
            // user has typed the changes.
            m_rs.setLockEdits(true);
            m_rs.edit();
            m_abierta = true;
            m_id = id;
            return true;
        } catch (const dao::DaoError& e) {
            if (e.number() == dao::err::RowLocked) {
                vb::MsgBox("Rango de movimientos está siendo modificado por otro usuario", vb::vbExclamation);
                return false;
            }
            // Starts as false, so an error that carries no items ends the loop instead of
            // repeating forever.
            bool reintentar = false;
            for (const dao::ErrorItem& item : e.errors()) {
                const int r = vb::MsgBox("Número de error: " + QString::number(item.number) + "\r" +
                                             item.description,
                                         vb::vbRetryCancel | vb::vbCritical);
                reintentar = (r == vb::vbRetry);
            }
            if (!reintentar) return false;
        }
    }
}

// Shows the frame, first with the values of a new entry and then, for an id above 0 with m_abierta
// set, with those of the row m_rs stands on. It does no search of its own, so BloqueaAnotacion
// must have succeeded first. A new entry keeps the client or supplier choice that was last marked.
void fAgenda::MuestraAnotacion(int id) {
    auto& s = db::sesion();
    setTexto("AgendaCod", QString());
    setTexto("Usuario", QString());
    setTexto("AgendaNom", QString());
    setMarcado("Privado", false);
    setTexto("Estado", "Pendiente");
    const QString hoy = QDate::currentDate().toString("dd/MM/yy");
    for (const char* f : {"FecApunte", "FecAviso", "FecVto"}) setTexto(f, hoy);
    for (const char* f : {"Descripcion", "Documento", "Notas"}) setTexto(f, QString());
    muestra("frmDatos", true);
    habilita("cmnBorrar", false);
    habilita("AgendaCod", true);
    if (id > 0 && m_abierta) {
        habilita("cmnBorrar", true);
        auto fechaTexto = [this](const char* campo) {
            const QDate d = m_rs.value(campo).toDate();
            // A date missing from the row leaves its box empty and not at today's date; grabar
            // then asks for it.
            return d.isValid() ? d.toString("dd/MM/yy") : QString();
        };
        for (const char* f : {"FecApunte", "FecAviso", "FecVto"}) setTexto(f, fechaTexto(f));
        setTexto("AgendaCod", m_rs["AgendaCod"].toString());
        setTexto("AgendaNom", m_rs["AgendaNom"].toString());
        setMarcado("Privado", m_rs["Privado"].toBool());
        setTexto("Estado", textoEstado(m_rs["Estado"].toString()));
        setTexto("Descripcion", m_rs["Descripcion"].toString());
        setTexto("Documento", m_rs["Documento"].toString());
        setTexto("Notas", m_rs["Notas"].toString());
        setMarcado("Tipo", true, m_rs["Tipo"].toString() == "P" ? 1 : 0);
        setTexto("Usuario", m_rs["UseCod"].toString());
    } else {
        setTexto("Usuario", s.UsuarioActual);
    }
    // While the list shows comments, a new entry also starts as a comment and so appears in that
    // list once saved.
    if (marcado("optComen")) setTexto("Estado", "Comentarios");
    // Comes after the row's Tipo has been marked, so the session follows the entry shown and not
    // the one before.
    s.TipoTercero = esCliente() ? "C" : "P";
    foco("AgendaCod");
}

// Gives up the edit in progress without saving and forgets the open row. abreFila passes false,
// because it shows the frame again straight away; Esc passes true to hide it.
void fAgenda::cierraAnotacion(bool ocultar) {
    try {
        if (m_rs.isOpen() && m_rs.editMode() != dao::EditMode::None) m_rs.cancelUpdate();
    } catch (const dao::DaoError&) {
    }
    m_abierta = false;
    m_id = 0;
    if (ocultar) muestra("frmDatos", false);
}

// Checks a client or supplier code and shows its name; serves both the entry frame and the two
// listing bounds. With consulta the look-up opens first, and if it ends without a choice the typed
// code is checked instead. An empty, unknown or unreadable code clears box and name, puts the
// focus back and returns false.
bool fAgenda::validaTercero(const QString& caja, const QString& etiqueta, bool cliente,
                            bool consulta, int indice) {
    auto& s = db::sesion();
    QString codigo = vb::Trim(texto(caja, indice));
    if (consulta) {
        ConsultaCodigo(cliente ? "CliCodKey" : "ProCodKey", codigo, "", cliente ? "Clientes" : "Prove", true);
        if (!s.CodigoElegido.isEmpty()) codigo = vb::Trim(s.CodigoElegido);
    }
    QString nombre;
    bool encontrado = false;
    if (s.dbEmpresa.isOpen() && !codigo.isEmpty()) {
        try {
            dao::Recordset rs = s.dbEmpresa.openRecordset(
                cliente ? "SELECT CliNom FROM Clientes WHERE CliCod = ?" : "SELECT ProNom FROM Prove WHERE ProCod = ?",
                {codigo});
            if (!rs.eof()) {
                encontrado = true;
                nombre = rs.value(0).toString();
            }
        } catch (const dao::DaoError& e) {
            errorBase(e);
        }
    }
    if (!encontrado) {
        setTexto(caja, QString(), indice);
        setTexto(etiqueta, QString(), indice);
        foco(caja, indice);
        return false;
    }
    setTexto(caja, codigo, indice);
    setTexto(etiqueta, nombre, indice);
    return true;
}

void fAgenda::limpiaTexto(const QString& caja) {
    // Line breaks and other control characters become blanks; accented letters stay.
    QString t = texto(caja);
    for (QChar& c : t)
        if (c.unicode() < 32) c = QLatin1Char(' ');
    // Trimming comes after the replacement, so a line break at either end disappears completely: a
    // text of "a", tab, "b" and a line break ends as "a b".
    t = vb::Trim(t);
    // Writes the box only when something changed.
    if (t != texto(caja)) setTexto(caja, t);
}

// Saves the frame as a new row or over the locked one. All checks run before the recordset is
// touched, so a wrong date or an empty entry leaves nothing half written and the typed text stays
// on screen.
void fAgenda::grabar() {
    auto& s = db::sesion();
    if (!m_rs.isOpen()) return;
    QDate fechas[3];
    const char* const cajas[] = {"FecApunte", "FecAviso", "FecVto"};
    const char* const nombres[] = {"de apunte", "de aviso", "de vencimiento"};
    for (int i = 0; i < 3; ++i) {
        fechas[i] = LeeFecha(texto(cajas[i]));
        if (!fechas[i].isValid()) {
            vb::MsgBox(QStringLiteral("¡¡¡ FECHA INCORRECTA !!!\rRevise la fecha %1.")
                           .arg(QLatin1String(nombres[i])),
                       vb::vbExclamation);
            foco(cajas[i]);
            return;
        }
    }
    // Cleaned before the check below, so that a description made only of blanks and line breaks
    // counts as empty.
    limpiaTexto("Descripcion");
    limpiaTexto("Notas");
    // An entry must say about whom or about what it is.
    if (vb::Trim(texto("AgendaCod")).isEmpty() && texto("Descripcion").isEmpty()) {
        vb::MsgBox(kMsgAnotacionVacia, vb::vbExclamation);
        foco("AgendaCod");
        return;
    }
    // A copy is needed because trasEscribir clears m_abierta, and the code after it still has to
    // tell an edited entry from a new one.
    const bool abierta = m_abierta;
    try {
        // With an edit in progress the assignments go to the locked row. Otherwise addNew must
        // come first, since DAO accepts field values only inside an edit or an addition.
        if (!abierta || m_rs.editMode() == dao::EditMode::None) m_rs.addNew();
        m_rs["Tipo"] = esCliente() ? "C" : "P";
        m_rs["FecApunte"] = fechas[0];
        m_rs["FecAviso"] = fechas[1];
        m_rs["FecVto"] = fechas[2];
        m_rs["EmpCod"] = s.EmpresaActual;
        m_rs["AgendaCod"] = vb::Trim(texto("AgendaCod"));
        m_rs["AgendaNom"] = texto("AgendaNom");
        m_rs["Privado"] = marcado("Privado");
        m_rs["Estado"] = codigoEstado(texto("Estado"));
        m_rs["Descripcion"] = texto("Descripcion");
        m_rs["Documento"] = texto("Documento");
        m_rs["Notas"] = texto("Notas");
        m_rs["UseCod"] = s.UsuarioActual;
        m_rs.update();
        // Goes back to optimistic locking once the row is written, so the mode set for this edit
        // does not carry over to later ones.
        m_rs.setLockEdits(false);
    } catch (const dao::DaoError& e) {
        errorBase(e);
        return;
    }
    trasEscribir(abierta);
    // After a new entry the frame stays open with the code box focused, ready for the next one:
    // dates, state and type are kept, while code, name and texts are emptied. After a change
    // trasEscribir has already hidden the frame.
    if (!abierta) {
        setTexto("AgendaCod", QString());
        setTexto("AgendaNom", QString());
        foco("AgendaCod");
    }
    setMarcado("Privado", false);
    for (const char* f : {"Descripcion", "Documento", "Notas"}) setTexto(f, QString());
}

// Deletes the entry open in the frame; without a locked row it does nothing.
void fAgenda::borrar() {
    if (!m_abierta || !m_rs.isOpen()) return;
    try {
        // Ends the edit begun by BloqueaAnotacion. The recordset stays on the same row, which is
        // the one remove() then deletes.
        m_rs.cancelUpdate();
        m_rs.remove();
        m_rs.setLockEdits(false);
    } catch (const dao::DaoError& e) {
        errorBase(e);
        return;
    }
    trasEscribir(true);
}

// Common end of saving and deleting: forgets the open row and reloads the grid with the current
// filter and order. The focus goes to the grid only when the frame closes; otherwise grabar places
// it in the code box.
void fAgenda::trasEscribir(bool cierraMarco) {
    m_abierta = false;
    m_id = 0;
    consulta();
    if (cierraMarco) muestra("frmDatos", false);
    RefrescaRejillaFinal(m_rejilla);
    if (cierraMarco) m_rejilla->setFocus();
}

// An empty path is ignored silently. A missing file and a file that cannot be opened get different
// messages, so existence is tested before the opener is called.
void fAgenda::verDocumento() {
    const QString ruta = texto("Documento").trimmed();
    if (ruta.isEmpty()) return;
    if (!QFileInfo::exists(ruta)) {
        vb::MsgBox("Fichero que desea visualizar no encontrado.!!!");
        return;
    }
    if (!abridorDocumento()(ruta))
        vb::MsgBox("No se ha encontrado un programa ejecutable asociado a este fichero.");
}

void fAgenda::formKeyDown(forms::Evento& e) {
    // While the frame is visible, Esc closes just the entry and the key is used up. With the frame
    // hidden this method leaves the key untouched.
    if (e.tecla == Qt::Key_Escape && control("frmDatos")->isVisible()) {
        e.descartar();
        cierraAnotacion(true);
        m_rejilla->setFocus();
    }
}

// Turns the listing tab into a report request: row selection, sort field, heading and template.
// For clients with bounds 1 and 9 the selection starts as "{Agenda.AgendaCod} in '1' to '9' AND
// {Agenda.Tipo} = 'C'", and each further option adds its own AND. It only reads the controls;
// imprimir must have checked the codes.
ListadoAgenda fAgenda::listado() const {
    auto& s = db::sesion();
    ListadoAgenda l;
    const bool cliente = marcado("optCli");
    QString f = "{Agenda.AgendaCod} in '" + comillas(texto("MaeLis", 0)) + "' to '" +
                comillas(texto("MaeLis", 1)) + "'" + " AND {Agenda.Tipo} = '" + (cliente ? "C" : "P") + "'";
    if (texto("cbUseLis", 0) != kTodos && texto("cbUseLis", 1) != kTodos)
        f += " AND {Agenda.UseCod} in '" + comillas(texto("cbUseLis", 0)) + "' to '" +
             comillas(texto("cbUseLis", 1)) + "'";
    // The date ranges and the private condition are added only while optDesN is not marked.
    if (!marcado("optDesN")) {
        const char* const campos[] = {"FecApunte", "FecAviso", "FecVto"};
        const char* const cajas[] = {"FecApuLis", "FecAviLis", "FecVtoLis"};
        for (int i = 0; i < 3; ++i)
            f += QString(" AND {Agenda.%1} in Date('%2') to Date('%3')")
                     .arg(campos[i], comillas(texto(cajas[i], 0)), comillas(texto(cajas[i], 1)));
        if (!marcado("chkPriLis")) f += " AND {Agenda.Privado}=FALSE";
    }
    if (!marcado("optAllL")) {
        if (marcado("optPenL")) f += " AND {Agenda.Estado}='P'";
        else if (marcado("optCurL")) f += " AND {Agenda.Estado}='E'";
        else if (marcado("optDesL")) f += " AND {Agenda.Estado}='D'";
        else if (marcado("optReaL")) f += " AND {Agenda.Estado}='R'";
    }
    l.formula = f;
    QString titulo = " Codigo";
    // Order by code is the default. A marked option replaces both the sort field and the title,
    // which must change together so that the heading names the real order.
    l.orden = "+{Agenda.AgendaCod}";
    if (marcado("optApuL")) {
        l.orden = "+{Agenda.FecApunte}";
        titulo = " Fecha de Apunte";
    } else if (marcado("optAviL")) {
        l.orden = "+{Agenda.FecAviso}";
        titulo = " Fecha de Aviso";
    } else if (marcado("optVtoL")) {
        l.orden = "+{Agenda.FecVto}";
        titulo = " Fecha de Vencimiento";
    } else if (marcado("optUseL")) {
        l.orden = "+{Agenda.UseCod}";
        titulo = " Usuario";
    }
    l.parametro1 = "Listado de Agenda ordenada por" + titulo;
    l.informe = s.CarpetaDatos + (marcado("optDesR") ? "/Reports/Agenda.rpt" : "/Reports/AgendaC.rpt");
    l.datos = s.RutaAgenda;
    l.titulo = s.NombreEmpresa;
    return l;
}

void fAgenda::imprimir() {
    if (!impresor()) {
        vb::MsgBox("El listado de la agenda no está disponible en esta instalación.", vb::vbInformation);
        return;
    }
    // A bound typed without Enter is checked now: no listing runs from a code that does not
    // exist (the box is emptied and keeps the focus).
    const bool cliente = marcado("optCli");
    // An empty bound is let through unchecked. The first wrong one stops the loop, so the focus
    // stays in the box that has to be corrected.
    for (int i = 0; i < 2; ++i)
        if (!vb::Trim(texto("MaeLis", i)).isEmpty() &&
            !validaTercero("MaeLis", "NomCue", cliente, false, i))
            return;
    // The window is disabled while the report hook runs, so its controls cannot change or start a
    // second listing meanwhile.
    setEnabled(false);
    impresor()(listado());
    setEnabled(true);
}

// Tells whether the current user has pending entries with a reminder for today. A closed database
// or a failed query counts as none, so the caller gets no error.
bool HayAvisosAgenda() {
    auto& s = db::sesion();
    if (!s.dbAgenda.isOpen()) return false;
    try {
        const QDate hoy = QDate::currentDate();
        dao::Recordset rs = s.dbAgenda.openRecordset(
            "SELECT COUNT(*) FROM Agenda WHERE Estado = 'P' AND UseCod = ? AND FecAviso >= ? AND "
            "FecAviso < ?",
            {s.UsuarioActual, hoy, hoy.addDays(1)});
        return !rs.eof() && rs.value(0).toInt() > 0;
    } catch (const dao::DaoError&) {
        return false;
    }
}

// Registers the factories under the names by which the forms layer knows the diary and its
// calendar; each call to one makes a new window.
void registraAgenda() {
    forms::registraFormulario("fAgenda", [] { return new fAgenda; });
    forms::registraFormulario("fCalen", [] { return new fCalen; });
}

}  // namespace shell
