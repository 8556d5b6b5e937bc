/*
 * Drives a tabbed window of record lists from which the picked record is printed, shown on screen
 * or mailed as a PDF. A DefinicionConsulta describes the tabs; the constructor builds the controls
 * from it, and formLoad fills the grids and then enters the starting tab through cambiaPestana.
 * Picking a row runs eligeActual, which passes the key to MovActual and keeps it in m_id, where
 * zero means nothing is picked and the actions stay disabled. Printing and mailing both call
 * MovActual again and select the report's rows by the current user in CabAux. The chosen report
 * model is kept in m_modelo, and the session carries the active program code, which is put back on
 * unload.
 */
#include "reports/ConsultaDocumentos.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cstdio>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "reports/Impresora.h"

namespace reports {

namespace {

constexpr const char* kAsunto = "ENVIO DE DOCUMENTO";
// Has an accented letter, so it is read with fromUtf8; the other two texts are plain ASCII and go
// through fromLatin1.
constexpr const char* kSinCorreo = "No existe correo electrónico definido. ";
// Attachment name handed over in both ways of sending, whatever the file on disk is called.
constexpr const char* kAdjunto = "DOCUMEN.PDF";

}  // namespace

// The base class is initialised before m_d, so d.nombre is read while d is still whole; after the
// move the body has to use m_d and not d. Controls are found later by the names given here, in
// control(), habilita() and texto(), so renaming one means changing those calls too.
ConsultaDocumentos::ConsultaDocumentos(DefinicionConsulta d) : FormBase(d.nombre), m_d(std::move(d)) {
    setCaption(m_d.titulo);
    setVentanaTwips(m_d.modo1, m_d.modo2);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    auto* tb = forms::toolBar(QStringLiteral("Toolbar1"));
    tb->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    tb->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(tb);

    auto* cuerpo = new QHBoxLayout;
    auto* tabs = forms::tabControl(QStringLiteral("SSTab1"));
    for (int i = 0; i < m_d.pestanas.size(); ++i) {
        const PestanaConsulta& p = m_d.pestanas[i];
        auto* pagina = new QWidget;
        auto* pv = new QVBoxLayout(pagina);
        pv->setContentsMargins(2, 2, 2, 2);
        auto* g = new forms::Rejilla(p.rejilla);
        g->setColumnas(p.columnas);
        g->setSoloLectura(true);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        pv->addWidget(g, 1);
        if (!p.editor.isEmpty()) {
            auto* b = forms::commandButton(p.editor, p.ayudaEditor);
            b->setToolTip(p.ayudaEditor);
            pv->addWidget(b, 0, Qt::AlignLeft);
            // The tab index is captured by value, because the handler runs long after the loop
            // variable has gone.
            onClick(p.editor, [this, i] { abreEditor(i); });
        }
        m_paginas << pv;
        tabs->addTab(pagina, p.titulo);

        onKeyDown(p.rejilla, [this, i](forms::Evento& e) {
            // teclaRejilla sees the key first; when it returns true, the Enter and Esc handling
            // below is skipped for that key.
            if (teclaRejilla(i, e)) return;
            if (e.esEnter()) {
                e.descartar();
                e.detener();
                eligeActual();
            } else if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                e.detener();
                descargar();
            }
        });
        onClick(p.rejilla, [this] { eligeActual(); });
    }
    cuerpo->addWidget(tabs, 3);

    auto* derecha = new QVBoxLayout;
    auto* f2 = forms::frame(QStringLiteral("Frame2"), QStringLiteral("Modelo de Impresión"));
    auto* f2v = new QVBoxLayout(f2);
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(80);
    f2v->addWidget(lista);
    auto* botones = new QHBoxLayout;
    botones->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")));
    botones->addWidget(forms::commandButton(QStringLiteral("Pantalla"), QStringLiteral("Pantalla")));
    f2v->addLayout(botones);
    derecha->addWidget(f2);
    auto* f3 = forms::frame(QStringLiteral("Frame3"));
    auto* g3 = new QGridLayout(f3);
    g3->addWidget(forms::label(QString(), QStringLiteral("E-Mail Destino")), 0, 0);
    g3->addWidget(forms::textBox(QStringLiteral("Correo"), 200), 0, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("E-Mail Origen")), 1, 0);
    g3->addWidget(forms::comboBox(QStringLiteral("Combo1")), 1, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("Asunto del Mensaje")), 2, 0);
    g3->addWidget(forms::textBox(QStringLiteral("Asunto"), 200), 2, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("Texto del Mensaje")), 3, 0, Qt::AlignTop);
    auto* libro = forms::memoBox(QStringLiteral("Libro"));
    libro->setMaximumHeight(70);
    g3->addWidget(libro, 3, 1);
    g3->addWidget(forms::checkBox(QStringLiteral("Check3"), QStringLiteral("&Solicitar confirmación de lectura de E-Mail")),
                  4, 0, 1, 2);
    auto* s1 = forms::commandButton(QStringLiteral("cmnSend"), QStringLiteral("Enviar con programa de correo"));
    s1->setToolTip(QStringLiteral("Enviar Documento CON OUTLOOK"));
    auto* s2 = forms::commandButton(QStringLiteral("cmnSend2"), QStringLiteral("Enviar"));
    s2->setToolTip(QStringLiteral("Enviar Mensaje SIN OUTLOOK"));
    g3->addWidget(s1, 5, 0, 1, 2);
    g3->addWidget(s2, 6, 0, 1, 2);
    g3->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir")), 7, 0, 1, 2);
    derecha->addWidget(f3);
    derecha->addStretch(1);
    cuerpo->addLayout(derecha, 2);
    v->addLayout(cuerpo, 1);

    // Connected after the tabs have been added: the first addTab changes the current index, and
    // cambiaPestana would then run before formLoad has given the grids their data.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { cambiaPestana(); });
    onClick(QStringLiteral("File1"), [this] {
        m_modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    });
    onClick(QStringLiteral("Imprimir"), [this] { imprime(false); });
    onClick(QStringLiteral("Pantalla"), [this] { imprime(true); });
    onClick(QStringLiteral("cmnSend"), [this] { envia(true); });
    onClick(QStringLiteral("cmnSend2"), [this] { envia(false); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Orden1") || clave == QLatin1String("Orden2"))
            ordena(clave == QLatin1String("Orden1"));
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
}

// An index out of range gives a null pointer here, whereas rejilla() indexes m_d.pestanas directly
// and needs a valid one.
QVBoxLayout* ConsultaDocumentos::pagina(int p) const { return m_paginas.value(p); }

// The grid is looked up by its control name, so every tab's definition needs a different one.
forms::Rejilla* ConsultaDocumentos::rejilla(int p) const { return control<forms::Rejilla>(m_d.pestanas[p].rejilla); }

int ConsultaDocumentos::pestana() const { return control<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex(); }

// Default hook: false means the key was not used, so the grid's own Enter and Esc handling goes
// on.
bool ConsultaDocumentos::teclaRejilla(int, forms::Evento&) { return false; }

// Turns a grid field into the one to sort by; an empty result makes ordena leave the list as it
// is. The test is a case-sensitive prefix: "IdCli" gives an empty string and "Importe" comes back
// unchanged, but a field such as "Idioma" would be refused as well.
QString ConsultaDocumentos::campoOrden(int, const QString& campo) const {
    if (campo.startsWith(QLatin1String("Id"))) return {};
    return campo;
}

void ConsultaDocumentos::cargaLista(int p, const QString& orden) {
    const PestanaConsulta& d = m_d.pestanas[p];
    QVariantList valores;
    // The ORDER BY is appended here, so the text from sentencia has to end before that clause.
    // Without an order the key field is used; ordena passes, for example, "Fecha DESC".
    const QString sql = sentencia(p, valores) + QStringLiteral(" ORDER BY ") + (orden.isEmpty() ? d.campoId : orden);
    forms::Rejilla* g = rejilla(p);
    g->setFuente(forms::FuenteDao::consulta(engine::baseEmpresa(), sql, valores));
    if (d.campoImporte.isEmpty()) return;
    // The position is resolved once per load and captured by value. If the field is not in the
    // source it is -1, and the style function then leaves the rows in their default colour.
    const int c = g->fuente()->campos().indexOf(d.campoImporte);
    g->setEstiloFila([c](int, const QVariantList& fila) {
        forms::EstiloCelda e;
        if (c < 0 || c >= fila.size() || fila[c].isNull()) return e;
        // Negative amounts are red and the rest, zero included, dark blue: -0.01 is red, 0 is
        // blue. Null has already returned with the default style.
        e.texto = fila[c].toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
        return e;
    });
}

// The order matters: the program code is saved before it is replaced, alCargar runs before the
// first call to cargaLista, and the grids and the model folder are ready before cambiaPestana
// picks a row and a model.
void ConsultaDocumentos::formLoad() {
    db::Sesion& s = db::sesion();
    m_programaAnterior = s.ProgramaActivo;
    s.ProgramaActivo = m_d.programa;
    m_id = 0;
    habilitaAcciones(false);
    for (const PestanaConsulta& p : m_d.pestanas)
        if (!p.editor.isEmpty() && m_d.editoresSegunRegistro)
            habilita(p.editor, forms::existeFormulario(p.ventanaEditor));
    alCargar();
    for (int p = 0; p < m_d.pestanas.size(); ++p) cargaLista(p);

    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    const QString carpeta = os::buscaRutaExistente(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos"));
    if (!carpeta.isEmpty()) lista->setCarpeta(carpeta);
    // The address is taken from the card window if it is open at this moment; otherwise the box is
    // left for the user to fill, and envia refuses to go on while it is empty.
    if (forms::FormBase* card = forms::formularioAbierto(m_d.ficha))
        setTexto(QStringLiteral("Correo"), card->texto(m_d.campoCorreo).trimmed());
    // No accounts to choose: the desktop mail program sends from its own.
    habilita(QStringLiteral("Combo1"), false);
    setTexto(QStringLiteral("Asunto"), QString::fromLatin1(kAsunto) +
                                           (s.NombreEmpresa.isEmpty() ? QString() : u' ' + s.NombreEmpresa));
    setTexto(QStringLiteral("Libro"), QString::fromLatin1(kAsunto) + u'\n');

    auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
    {
        // Setting the index emits a signal only if it really changes. Blocking it and calling
        // cambiaPestana by hand runs the tab's start exactly once, whether or not pestanaInicial
        // is already the current tab.
        const QSignalBlocker b(tabs);
        tabs->setCurrentIndex(m_d.pestanaInicial);
    }
    cambiaPestana();
}

// Clears the values passed through the session, so that the next window does not pick up this
// one's, and restores the program code saved by formLoad.
void ConsultaDocumentos::formUnload(bool&) {
    db::Sesion& s = db::sesion();
    s.SeriePasada.clear();
    s.ClientePasado.clear();
    s.ProveedorPasado.clear();
    s.NumeroPasado.clear();
    s.ProgramaActivo = m_programaAnterior;
}

// Refilters the model list and takes its first entry. m_modelo is read back explicitly instead of
// relying on the list's click handler; while it is empty, imprime and envia stop without doing
// anything.
void ConsultaDocumentos::listaModelos(const QString& patron) {
    db::sesion().FiltroModelos = patron;
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    lista->setPatron(patron);
    lista->refresca();
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modelo = lista->fichero().trimmed();
}

void ConsultaDocumentos::habilitaAcciones(bool si) {
    for (const char* b : {"Imprimir", "Pantalla", "cmnSend", "cmnSend2"}) habilita(QString::fromLatin1(b), si);
    // The mail program button needs a second condition, so it is set again after the loop;
    // disabling needs no such check.
    if (si) habilita(QStringLiteral("cmnSend"), HayProgramaCorreo());
}

// Drops the previous tab's record before anything else, since m_id belongs to the grid it was
// picked in. On an empty grid it stays zero and the actions remain disabled.
void ConsultaDocumentos::cambiaPestana() {
    const int p = pestana();
    m_id = 0;
    habilitaAcciones(false);
    listaModelos(m_d.pestanas[p].patron);
    alCambiarPestana();
    forms::Rejilla* g = rejilla(p);
    if (g->numeroFilas() > 0) {
        // A grid that already has a current row keeps it, so going back to a tab picks the same
        // row again.
        if (g->filaActual() < 0) g->setFilaActual(0);
        eligeActual();
    }
}

void ConsultaDocumentos::eligeActual() {
    const int p = pestana();
    forms::Rejilla* g = rejilla(p);
    if (g->filaActual() < 0 || g->filaActual() >= g->numeroFilas()) return;
    // The key is read through the tab's campoId, so sentencia has to return that field.
    qint64 id = g->valor(g->filaActual(), m_d.pestanas[p].campoId).toLongLong();
    MovActual(id);
    m_id = id;
    habilitaAcciones(id != 0);
}

// A range whose two ends are the same literal, so it selects just the current user's rows in
// CabAux.
QString ConsultaDocumentos::seleccion() const {
    const QString u = report::formulaLiteral(db::sesion().UsuarioActual);
    return QStringLiteral("{CabAux.AuxUsu} in ") + u + QStringLiteral(" to ") + u;
}

// Builds the name from the current user's first row in CabAux by IdAux: with series "A" and number
// 125 the name ends in "-A125.PDF", after the code as CodigoParaFichero returns it. With no rows
// it is empty, and envia gives up.
QString ConsultaDocumentos::nombrePDF() const {
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT AuxPer, AuxSer, AuxNum FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux"),
        {db::sesion().UsuarioActual}, dao::RecordsetType::Snapshot);
    if (rs.eof()) return {};
    return engine::CodigoParaFichero(rs["AuxPer"].toString()) + u'-' + rs["AuxSer"].toString() +
           rs["AuxNum"].toString() + QStringLiteral(".PDF");
}

void ConsultaDocumentos::imprime(bool pantalla) {
    if (m_id == 0) return;
    qint64 id = m_id;
    // The record is moved to again just before printing, and the key is taken back and tested for
    // zero, because the selection made earlier may no longer hold.
    MovActual(id);
    m_id = id;
    habilitaAcciones(id != 0);
    if (id == 0 || m_modelo.isEmpty()) return;
    const db::Sesion& s = db::sesion();
    PeticionInforme& p = m_rptLis1;
    // The request is a member used again on each printing; resetting it keeps formulas of another
    // tab out of this report.
    p = PeticionInforme{};
    for (const auto& [nombre, valor] : m_d.pestanas[pestana()].formulas) p.Formulas[nombre] = valor;
    // 0 is the screen and 1 the printer, matching the choice between CRXI and ImprimeInforme
    // below.
    p.Destino = pantalla ? 0 : 1;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    p.FormulaSeleccion = seleccion();
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
    // The open tables stay open: closing them would also drop the user's process rows.
    setEnabled(false);
    // InformeActual keeps only a pointer, so the request has to outlive the call that reads it,
    // which a member does. The viewer is shown modally, so the window is enabled again once it
    // closes.
    InformeActual = &p;
    if (pantalla)
        CRXI::muestra(true);
    else
        ImprimeInforme();
    setEnabled(true);
}

bool ConsultaDocumentos::exportaPDF(const QString& ruta, QString* error) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Written under a temporary name and put in place when whole: a failed export leaves no file.
    const bool ok = engine::ExportaModeloPDF(m_modelo, seleccion(), m_d.pestanas[pestana()].formulas, ruta, error);
    QApplication::restoreOverrideCursor();
    return ok;
}

// Checks the address first, then the record, the model and the folder, and only then writes a
// file. From the temporary file onwards, removing it is this method's job.
void ConsultaDocumentos::envia(bool programaCorreo) {
    db::Sesion& s = db::sesion();
    const QString destino = texto(QStringLiteral("Correo")).trimmed();
    if (destino.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kSinCorreo), vb::vbExclamation);
        foco(QStringLiteral("Correo"));
        return;
    }
    if (m_id == 0) return;
    qint64 id = m_id;
    MovActual(id);
    m_id = id;
    habilitaAcciones(id != 0);
    if (id == 0 || m_modelo.isEmpty()) return;
    const QString nombre = nombrePDF();
    const QString carpeta = engine::CarpetaDocumentos();
    // An empty document name, an empty folder and a failed mkpath all end in the same message.
    if (nombre.isEmpty() || carpeta.isEmpty() || !QDir().mkpath(carpeta)) {
        vb::MsgBox(QStringLiteral("No se puede crear la carpeta de documentos."), vb::vbExclamation);
        return;
    }
    const QString ruta = carpeta + u'/' + nombre;
    s.RutaFichero = ruta;
    // The session gets the path twice: in full, and relative to the data folder with backslashes.
    // With data in "/datos" and the file "/datos/Docs/X-A125.PDF", the second is
    // "Docs\X-A125.PDF".
    s.NombreFichero = QDir(os::aBarras(s.CarpetaDatos)).relativeFilePath(ruta).replace(u'/', u'\\');

    // This sending's own copy: a quote, an order and a note may share a file name, and another
    // workstation may be writing the same name right now.
    QString propia;
    {
        // Opening the file reserves a unique name, and the inner block closes it before the export
        // writes there. Automatic removal is off because the file must survive the block. It lies
        // in the document's own folder so that the later rename stays within one file system.
        QTemporaryFile t(carpeta + QStringLiteral("/.envio-XXXXXX.PDF"));
        t.setAutoRemove(false);
        if (!t.open()) {
            vb::MsgBox(QStringLiteral("No se puede crear la carpeta de documentos."), vb::vbExclamation);
            return;
        }
        propia = t.fileName();
    }
    QString error;
    if (!exportaPDF(propia, &error)) {
        QFile::remove(propia);
        vb::MsgBox(error, vb::vbExclamation);
        return;
    }
    mail::Mensaje m;
    m.para = {destino};
    m.asunto = texto(QStringLiteral("Asunto"));
    m.cuerpo = texto(QStringLiteral("Libro"));
    if (m.cuerpo.isEmpty()) m.cuerpo = QString::fromLatin1(kAsunto) + u' ';
    // The read receipt is asked for only through the mail program; in direct sending the check box
    // has no effect.
    m.acuseLectura = programaCorreo && marcado(QStringLiteral("Check3"));
    const auto enSuSitio = [&] {
        // The whole file takes the document's name in one step.
        return std::rename(QFile::encodeName(propia).constData(), QFile::encodeName(ruta).constData()) == 0;
    };
    bool hecho = false;
    if (programaCorreo) {
        // The desktop program reads the file later: it gets the document under its own name.
        hecho = enSuSitio() && EnviaDocumentoPDF(m, ruta, true, QString::fromLatin1(kAdjunto), &error);
    } else {
        // Direct sending reads this sending's own copy, so another workstation replacing the
        // shared name cannot change what is attached. The copy is moved into place afterwards
        // whether or not the mail went out, and a failed move does not count as a failed sending.
        hecho = EnviaDocumentoPDF(m, propia, false, QString::fromLatin1(kAdjunto), &error);
        if (!enSuSitio()) QFile::remove(propia);
    }
    if (!hecho) {
        // If the rename fails, EnviaDocumentoPDF is not called and leaves no text, hence the
        // general message.
        if (error.isEmpty()) error = QStringLiteral("No se ha podido enviar el documento.");
        vb::MsgBox(error, vb::vbExclamation);
        return;
    }
    // Pending events are handled before the enviado hook runs.
    QApplication::processEvents();
    enviado();
}

void ConsultaDocumentos::ordena(bool ascendente) {
    const int p = pestana();
    forms::Rejilla* g = rejilla(p);
    const int c = g->columnaActual();
    if (c < 0 || c >= g->columnas().size()) return;
    const QString campo = campoOrden(p, g->columnas()[c].campo);
    if (campo.isEmpty()) return;
    cargaLista(p, campo + (ascendente ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    // Loading replaces the grid's source, so the column is set again; the next Orden1 or Orden2
    // then acts on the same one.
    g->setColumnaActual(c);
}

// Refuses a second copy of an editor that is already open and does nothing if its form is not
// registered. The editor is opened under its own program code, and this window's code is put back
// as soon as abreFormulario returns.
void ConsultaDocumentos::abreEditor(int p) {
    const PestanaConsulta& d = m_d.pestanas[p];
    db::Sesion& s = db::sesion();
    if (forms::formularioAbierto(d.ventanaEditor)) {
        vb::MsgBox(QStringLiteral("Ya tiene abierto el proceso de Gestión de ") + d.procesoEditor);
        return;
    }
    if (!forms::existeFormulario(d.ventanaEditor)) return;
    const QString anterior = s.ProgramaActivo;
    s.ProgramaActivo = d.programaEditor;
    forms::abreFormulario(d.ventanaEditor, true);
    s.ProgramaActivo = anterior;
}

}  // namespace reports
