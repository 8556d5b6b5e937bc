/*
 * Imports a chosen .vs file into a table, a history table or the documents of the company in use.
 * The group buttons lead to eligeGrupo(), which shows the matching frames and drops the earlier
 * choice; the file buttons lead to eligeTabla(), which records the choice in m_tabla or
 * m_documento. importa() checks that choice and its confirmations, asks for the path and calls the
 * import function of the group. muestraResultado() turns the outcome into one message. The group
 * number 0 to 3 ties all this together: masters, auxiliaries, histories, documents.
 */
#include "tools/fImpor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "tools/ProcesoLargo.h"

namespace tools {

namespace {

// One button of a table group. The caption and the label hold accented letters and are read as
// UTF-8, while the table name is plain Latin-1 and also forms the proposed file name.
struct TablaImportable {
    const char* caption;
    const char* tabla;
    const char* etiqueta; // lblGen
};

// The position in the array is the index of the button in its group, and eligeTabla() uses that
// index to come back to the row. Rows may be added or moved without touching other code, since the
// sizes are taken from the array.
const TablaImportable kMaestros[] = {
    {"&Clientes", "Clientes", "Importación Fichero de Clientes"},
    {"A&Gentes", "Agentes", "Importación Fichero de Agentes"},
    {"&Zonas", "Zonas", "Importación Fichero de Zonas"},
    // The original "Formas de Pa&Go" shares its Alt letter with "A&Gentes".
    {"F&ormas de Pago", "Pagos", "Importación Fichero de Formas de Pago"},
    {"&Proveedores", "Prove", "Importación Fichero de Proveedores"},
    {"&Artículos", "Articulo", "Importación Fichero de Artículos"},
    {"A&Lmacenes", "Almacen", "Importación Fichero de Almacenes"},
    {"&Familias", "Familias", "Importación Fichero de Familias"},
    {"&Tarífas", "Tarifas", "Importación Fichero de Tarífas"},
    {"&Referencias de Proveedor", "RefPro", "Importación Fichero de Ref.Proveedor"},
};

// Group 1. Its 13 rows fill two columns of the frame: rows 0 to 6 in the first, 7 to 12 in the
// second.
const TablaImportable kAuxiliares[] = {
    {"&Comisiones", "Comision", "Importación Fichero de Comisiones"},
    {"&Descuentos", "DtoFam", "Importación Fichero de Descuentos"},
    {"&Impuestos", "Iva", "Importación Fichero de Impuestos"},
    {"&Series", "Series", "Importación Fichero de Series"},
    {"&Operadores", "Operario", "Importación Fichero de Operadores"},
    {"&Transportistas", "Traspo", "Importación Fichero de Transportistas"},
    {"&Entidades Bancarias", "Bancos", "Importación Fichero de Bancos"},
    {"Nombres de &Almacén", "NomAlm", "Importación Fichero de Nombres de Almacén"},
    {"&Nombres de Conceptos", "NomCon", "Importación Fichero de Nombres de Conceptos"},
    {"Nombres de Tari&Fas", "NomTar", "Importación Fichero de Nombres de Tarifas"},
    {"Nombres de Cate&Gorías", "NomCat", "Importación Fichero de Nombres de Categorías"},
    {"Nombres de &Ref.Comer.", "NomRef", "Importación Fichero de Nombres de Ref.Com."},
    {"Nombres de &Palntillas", "NomPla", "Importación Fichero de Nombres de Plantillas"},
};

// Group 2. These tables go to ImportaHistorico(), which is given no add-or-replace choice, unlike
// the two lists above.
const TablaImportable kHistoricos[] = {
    {"Histórico de &Movimientos", "Histo", "Importación Histórico de Movimientos"},
    {"&Facturas &Emitidas", "EmiFac", "Importación Facturas Emitidas"},
    {"Histórico de &Facturación", "Factu", "Importación Histórico de Facturación"},
    {"Histórico de &Cobros", "Cobros", "Importación Histórico de Cobros"},
    {"Histórico de &Liquidaciones", "Liquida", "Importación Histórico de Liquidaciones"},
    {"Histórico de &Recibos", "Recibos", "Importación Histórico de Recibos"},
};

// One button of the documents group. The file name is written out because there is no single table
// to derive it from, and clase is what ImportaDocumentos() receives.
struct DocumentoImportable {
    const char* caption;
    const char* etiqueta;
    const char* fichero;
    ClaseDocumentoImportado clase;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The index is not checked here: callers must keep it from 0 to kDocumentos - 1.
const DocumentoImportable& documento(int i) {
    static const DocumentoImportable d[] = {
        {"&Pedidos a Proveedor",
         "Importación Pedidos a Proveedor",
         "PedPro.vs",
         {QStringLiteral("P"), QStringLiteral("P"), QStringLiteral("PPEDPRO"),
          QStringLiteral("PPR")}},
        {"Pedidos de &Clientes",
         "Importación Pedidos de Clientes",
         "PedCli.vs",
         {QStringLiteral("C"), QStringLiteral("P"), QStringLiteral("PPEDCLI"),
          QStringLiteral("PCL")}},
        {"Pre&Supuestos de Clientes",
         "Importación Presupuestos de Clientes",
         "Presu.vs",
         {QStringLiteral("C"), QStringLiteral("N"), QStringLiteral("PPRESU"),
          QStringLiteral("PRE")}},
        {"&Facturas Proforma",
         "Importación Facturas Proformas",
         "Profor.vs",
         {QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("PPROFOR"),
          QStringLiteral("PRO")}},
        {"&Albaranes de Clientes",
         "Importación Fichero de Albaranes",
         "Albaran.vs",
         {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("PCABECE"),
          QStringLiteral("ALB")}},
    };
    return d[i];
}
// Has to match the number of rows in documento(); it bounds both the loop that creates the buttons
// and the check in eligeTabla().
constexpr int kDocumentos = 5;

// Both arrays are indexed by group number, so their order must agree with each other and with the
// button names listed in the constructor.
const char* const kGrupos[] = {"FrameMae", "FrameAux", "FrameHis", "FrameDoc"};
// The numbers in the names do not follow the groups: histories use Option4 and documents use
// Option3.
const char* const kOpciones[] = {"Option1", "Option2", "Option4", "Option3"};

// A list box used as a fixed block of text. It needs at least one line, since the height is taken
// from the first row.
QListWidget* aviso(const QString& nombre, const QStringList& lineas) {
    auto* l = forms::listBox(nombre);
    l->addItems(lineas);
    // Keeps the text out of the Tab order, so the keyboard goes straight to the controls that can
    // be changed.
    l->setFocusPolicy(Qt::NoFocus);
    // Height of all the lines plus both frame edges and 4 spare pixels, so nothing scrolls. Four
    // rows of 16 pixels with a frame of 1 give 64 + 2 + 4 = 70.
    l->setFixedHeight(l->sizeHintForRow(0) * int(lineas.size()) + 2 * l->frameWidth() + 4);
    return l;
}

// N is deduced from the array, so the frame gets exactly one button per row. The buttons share one
// name and differ by index.
template <size_t N>
QGroupBox* marco(const char* nombre, const char* opcion, const TablaImportable (&t)[N]) {
    auto* g = forms::frame(QString::fromLatin1(nombre), QStringLiteral(" Seleccione Fichero "));
    auto* l = new QGridLayout(g);
    // Fills downwards, seven buttons to a column: index 9 goes to row 2, column 1, both counted
    // from 0.
    for (size_t i = 0; i < N; ++i)
        l->addWidget(forms::optionButton(QString::fromLatin1(opcion),
                                         QString::fromUtf8(t[i].caption), int(i)),
                     int(i % 7), int(i / 7));
    return g;
}

} // namespace

fImpor::fImpor() : forms::DialogBase(QStringLiteral("fImpor")) {
    setCaption(QStringLiteral("Importación de Datos"));
    setTituloProceso(QStringLiteral("IMPORTACION DE DATOS"));
    setVentanaTwips({8400, 9000, 600, 1200}, {9600, 10200, 600, 1500});
    // The file dialog is held in a member that importa() calls, so it can be replaced. It must
    // return the chosen path, or an empty string when the user cancels.
    eligeFichero = [this](const QString& titulo, const QString& propuesto) {
        return QFileDialog::getOpenFileName(this, titulo, propuesto,
                                            QStringLiteral("Archivos Vorn Soft (*.vs)"));
    };

    auto* v = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    auto* sel = forms::frame(QStringLiteral("frSelec"), QStringLiteral(" Seleccione Opción "));
    auto* sv = new QVBoxLayout(sel);
    // Shown "Ficheros &Maestros": a caption "&&Ficheros ..." would show its ampersand.
    sv->addWidget(
        forms::optionButton(QStringLiteral("optMae"), QStringLiteral("Ficheros &Maestros")));
    // "Ficheros &Auxiliares" would share its Alt letter with "&Artículos", shown beside it.
    sv->addWidget(
        forms::optionButton(QStringLiteral("optAux"), QStringLiteral("Ficheros A&uxiliares")));
    sv->addWidget(forms::optionButton(QStringLiteral("optHis"), QStringLiteral("&Históricos")));
    sv->addWidget(forms::optionButton(QStringLiteral("optDoc"), QStringLiteral("&Documentos")));
    arriba->addWidget(sel);

    auto* tablas = new QVBoxLayout;
    tablas->addWidget(marco("FrameMae", "Option1", kMaestros));
    tablas->addWidget(marco("FrameAux", "Option2", kAuxiliares));
    tablas->addWidget(marco("FrameHis", "Option4", kHistoricos));
    auto* fd = forms::frame(QStringLiteral("FrameDoc"), QStringLiteral(" Seleccione Documento "));
    auto* fdl = new QVBoxLayout(fd);
    for (int i = 0; i < kDocumentos; ++i)
        fdl->addWidget(forms::optionButton(QStringLiteral("Option3"),
                                           QString::fromUtf8(documento(i).caption), i));
    tablas->addWidget(fd);
    arriba->addLayout(tablas, 1);
    v->addLayout(arriba);

    auto* f1 = forms::frame(QStringLiteral("Frame1"));
    // Stops the frame from growing in height, which leaves the spare room to the stretch lower
    // down.
    f1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* f1l = new QHBoxLayout(f1);
    f1l->addWidget(forms::optionButton(QStringLiteral("optBor1"),
                                       QStringLiteral("&Sin suprimir registros existentes")));
    f1l->addWidget(forms::optionButton(QStringLiteral("optBor2"),
                                       QStringLiteral("&Borrando registros existentes")));
    v->addWidget(f1);

    auto* f2 = forms::frame(QStringLiteral("Frame2"), QStringLiteral("Confirmación"));
    auto* f2l = new QVBoxLayout(f2);
    f2l->addWidget(aviso(QStringLiteral("List1"),
                         {QStringLiteral("     Ha solicitado la importación de datos con"),
                          QStringLiteral("BORRADO de registros. En este caso todos los"),
                          QStringLiteral("datos existentes en el fichero serán ELIMINADOS"),
                          QStringLiteral("antes de la importación.")}));
    f2l->addWidget(forms::checkBox(QStringLiteral("chkSup"),
                                   QStringLiteral("Suprimir registros e&xistentes")));
    v->addWidget(f2);

    auto* fh = forms::frame(QStringLiteral("FrameHisOK"), QStringLiteral("Confirmación"));
    auto* fhl = new QVBoxLayout(fh);
    fhl->addWidget(aviso(QStringLiteral("List3"),
                         {QStringLiteral("  El proceso de importación de datos de los"),
                          QStringLiteral("  Ficheros Históricos se realiza borrando las "),
                          QStringLiteral("  bases de datos de los ficheros seleccionados"),
                          QStringLiteral("  existentes y reemplanzandolas en su totalidad"),
                          QStringLiteral("  por el fichero que se importa."), QString(),
                          QStringLiteral("  No se actualizan los ficheros dependientes, por "),
                          QStringLiteral("  lo cual aconsejamos realizar una recuperación"),
                          QStringLiteral("  completa de la empresa en curso."), QString(),
                          QStringLiteral("  Por ser un proceso muy peligroso, aconsejamos"),
                          QStringLiteral("  que sea realizado por personal autorizado.")}));
    fhl->addWidget(forms::checkBox(QStringLiteral("Check2"),
                                   QStringLiteral("&SI Deseo realizar la importación")));
    v->addWidget(fh);

    auto* fdo = forms::frame(QStringLiteral("FrameDocOK"), QStringLiteral("Confirmación"));
    auto* fdol = new QVBoxLayout(fdo);
    fdol->addWidget(aviso(QStringLiteral("List2"),
                          {QStringLiteral(" La importación de los ficheros de documentos "),
                           QStringLiteral(" se realiza añadiendo nuevos registros a los"),
                           QStringLiteral(" ficheros ya existentes, nunca regrabando los "),
                           QStringLiteral(" datos de dichos ficheros."), QString(),
                           QStringLiteral(" A continuación, puede cambiar si lo desea la"),
                           QStringLiteral(" fecha de importación de los nuevos documentos."),
                           QStringLiteral(" De lo contrario, éstos se importarán con la fecha"),
                           QStringLiteral(" que contengan en los datos exportados.")}));
    auto* fechaFila = new QHBoxLayout;
    fechaFila->addWidget(
        forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Cambiar Fecha ")));
    fechaFila->addWidget(forms::dateBox(QStringLiteral("Fecha")));
    fechaFila->addStretch();
    fdol->addLayout(fechaFila);
    v->addWidget(fdo);

    auto* gen = forms::label(QStringLiteral("lblGen"));
    QFont f = gen->font();
    f.setBold(true);
    gen->setFont(f);
    v->addWidget(gen);
    v->addStretch();
    auto* abajo = new QHBoxLayout;
    auto* barra = forms::progressBar(QStringLiteral("PrgBar"));
    barra->setVisible(false);
    abajo->addWidget(barra, 1);
    // "&Aceptar" and "&Salir" would share their Alt letters with the table buttons.
    abajo->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Ejecutar")));
    abajo->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("Sal&ir")));
    v->addLayout(abajo);

    // Only the masters group at first: the window takes the size of what it shows.
    for (QWidget* w : {static_cast<QWidget*>(f2), static_cast<QWidget*>(fh),
                       static_cast<QWidget*>(fdo), static_cast<QWidget*>(fd)})
        w->setVisible(false);
    // marco() returned these two frames straight into the layout, so they are looked up by name.
    // That works because the layouts already belong to the window and have made the frames its
    // descendants.
    for (const char* n : {"FrameAux", "FrameHis"})
        if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(n))) w->setVisible(false);

    // In group order, the same as kGrupos and kOpciones; the loop passes the position on as the
    // group number.
    const char* grupos[] = {"optMae", "optAux", "optHis", "optDoc"};
    for (int g = 0; g < 4; ++g) {
        onClick(QString::fromLatin1(grupos[g]), [this, g] { eligeGrupo(g); });
        // One handler serves all the buttons of a group; e.indice tells which row was clicked.
        onClick(QString::fromLatin1(kOpciones[g]),
                [this, g](forms::Evento& e) { eligeTabla(g, e.indice); });
    }
    onClick(QStringLiteral("optBor1"), [this] { muestra(QStringLiteral("Frame2"), false); });
    // Choosing deletion shows the warning and clears its check box, so the replacement has to be
    // confirmed afresh after each click here.
    onClick(QStringLiteral("optBor2"), [this] {
        muestra(QStringLiteral("Frame2"), true);
        setMarcado(QStringLiteral("chkSup"), false);
    });
    onClick(QStringLiteral("cmnOk"), [this] { importa(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    // importa() ends by focusing this button, and that hides the bar once a run is over.
    onGotFocus(QStringLiteral("cmnSalir"), [this] { muestra(QStringLiteral("PrgBar"), false); });
    // Enter on an invalid date is discarded and the focus stays in the field. Leaving by other
    // means is not checked here, which is why importa() validates the date again.
    onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha"))).isValid()) {
            e.descartar();
            e.detener();
            foco(QStringLiteral("Fecha"));
        }
    });
}

// Sets the starting state: masters, adding without deletion, today's date and no file chosen. The
// buttons are marked before eligeGrupo() runs because it reads optBor2 to decide about Frame2.
void fImpor::formLoad() {
    setMarcado(QStringLiteral("optMae"), true);
    setMarcado(QStringLiteral("optBor1"), true);
    setTexto(QStringLiteral("Fecha"), QDate::currentDate().toString(QStringLiteral("dd/MM/yy")));
    eligeGrupo(0);
    muestra(QStringLiteral("Frame2"), false);
}

// Makes the visible frames follow the group and forgets the previous choice, so importa() cannot
// run on a table whose button is no longer shown.
void fImpor::eligeGrupo(int grupo) {
    m_grupo = grupo;
    for (int g = 0; g < 4; ++g)
        muestra(QString::fromLatin1(kGrupos[g]), g == grupo);
    // Adding or replacing is a choice for masters and auxiliaries alone; just ImportaTabla() takes
    // it as an argument.
    muestra(QStringLiteral("Frame1"), grupo <= 1);
    // Between groups 0 and 1 the choice of deletion is kept, so its warning has to reappear with
    // it.
    if (grupo > 1)
        muestra(QStringLiteral("Frame2"), false);
    else
        muestra(QStringLiteral("Frame2"), marcado(QStringLiteral("optBor2")));
    muestra(QStringLiteral("FrameHisOK"), grupo == 2);
    muestra(QStringLiteral("FrameDocOK"), grupo == 3);
    // The table of another group is no longer chosen.
    m_tabla.clear();
    m_documento = -1;
    setTexto(QStringLiteral("lblGen"), QString());
    // Unmarks the buttons of all four groups, so that no button looks chosen while m_tabla is
    // empty and m_documento is -1.
    for (int g = 0; g < 4; ++g)
        forms::limpiaOpciones(this, QString::fromLatin1(kOpciones[g]));
}

// Records the file to import. Both members are cleared first, so after the call at most one of
// them is set: m_tabla for groups 0 to 2, m_documento for group 3. An index outside the list
// leaves both empty, and importa() then asks for a choice.
void fImpor::eligeTabla(int grupo, int indice) {
    db::Sesion& s = db::sesion();
    m_tabla.clear();
    m_documento = -1;
    const TablaImportable* t = nullptr;
    if (grupo == 0 && indice >= 0 && indice < int(std::size(kMaestros))) t = &kMaestros[indice];
    if (grupo == 1 && indice >= 0 && indice < int(std::size(kAuxiliares))) t = &kAuxiliares[indice];
    if (grupo == 2 && indice >= 0 && indice < int(std::size(kHistoricos))) t = &kHistoricos[indice];
    if (t) {
        m_tabla = QString::fromLatin1(t->tabla);
        // Table "Clientes" proposes the file "Clientes.vs".
        m_propuesto = m_tabla + QStringLiteral(".vs");
        setTexto(QStringLiteral("lblGen"), QString::fromUtf8(t->etiqueta));
    } else if (grupo == 3 && indice >= 0 && indice < kDocumentos) {
        m_documento = indice;
        const DocumentoImportable& d = documento(indice);
        m_propuesto = QString::fromLatin1(d.fichero);
        setTexto(QStringLiteral("lblGen"), QString::fromUtf8(d.etiqueta));
        // The session describes the chosen document kind from the moment of the click, before any
        // import starts.
        s.TipoDocumento = d.clase.tipo;
        s.ClaseDocumento = d.clase.clase;
        s.ProgramaActivo = d.clase.programa;
    } else {
        return;
    }
    // Just the proposed name for now; importa() overwrites it with the full path once a file has
    // been picked.
    s.NombreFichero = m_propuesto;
}

// The checks come first and return early, leaving the options as the user set them. Once the file
// dialog has been reached, the options are reset at the end, even if no file was chosen.
void fImpor::importa() {
    db::Sesion& s = db::sesion();
    // Holds when nothing was clicked since the group was last changed, as eligeGrupo() clears both
    // members.
    if (m_tabla.isEmpty() && m_documento < 0) {
        vb::MsgBox(QStringLiteral("Elija el fichero que desea importar."), vb::vbExclamation);
        return;
    }
    // A history import needs its own confirmation box, because it replaces the table without
    // offering the add option.
    if (m_grupo == 2 && !marcado(QStringLiteral("Check2"))) {
        vb::MsgBox(QStringLiteral("Marque \"SI Deseo realizar la importación\" para importar un "
                                  "fichero histórico."),
                   vb::vbExclamation);
        foco(QStringLiteral("Check2"));
        return;
    }
    // Stays empty unless the user asked for another date; the documents then keep the dates found
    // in the file.
    std::optional<QDate> fecha;
    if (m_grupo == 3 && marcado(QStringLiteral("Check1"))) {
        const QDate d = shell::ValidaFecha(texto(QStringLiteral("Fecha")));
        if (!d.isValid()) {
            foco(QStringLiteral("Fecha"));
            return;
        }
        fecha = d;
    }
    auto* barra = control<QProgressBar>(QStringLiteral("PrgBar"));
    if (barra) barra->setValue(0);
    // Opens the dialog in the program folder with the proposed name filled in; without a folder
    // the bare name is proposed.
    const QString inicial =
        s.CarpetaPrograma.isEmpty() ? m_propuesto : QDir(s.CarpetaPrograma).filePath(m_propuesto);
    // A missing dialog function counts as a cancelled dialog: the path is empty and nothing is
    // imported.
    const QString ruta = eligeFichero
                             ? eligeFichero(QStringLiteral("Importación ") + m_propuesto, inicial)
                             : QString();
    if (!ruta.isEmpty()) {
        s.NombreFichero = ruta;
        if (barra) barra->setVisible(true);
        // The last drawn line is kept inside the lambda, hence mutable, and starts at -1 so that
        // the first report gets through.
        Progreso progreso = [barra, ultimo = qint64(-1)](qint64 n, qint64 total) mutable {
            if (!barra) return;
            // Draws about 200 times at most. A file of 1000 lines gives a step of 5; one of 50
            // gives 0, raised to 1, so each line is drawn. The last line passes the test below in
            // any case.
            const qint64 paso = std::max<qint64>(1, total / 200);
            if (n != total && ultimo >= 0 && n - ultimo < paso) return;
            ultimo = n;
            // Counts are capped at 1 << 30 because the bar works with int.
            barra->setMaximum(int(std::min<qint64>(total, 1 << 30)));
            barra->setValue(int(std::min<qint64>(n, 1 << 30)));
            // Lets the window repaint during the blocking import while holding back clicks and
            // keys, which could otherwise start a second one.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        QStringList avisos;
        {
            // The engine's notices while the lines are posted, gathered for one message.
            ProcesoLargo p(this);
            if (m_grupo <= 1) {
                // Replacing takes both the option and its confirmation. With optBor2 marked but
                // chkSup clear, the import adds to the existing rows.
                const bool reemplaza =
                    marcado(QStringLiteral("optBor2")) && marcado(QStringLiteral("chkSup"));
                m_ultimo = ImportaTabla(m_tabla, ruta, reemplaza, progreso);
            } else if (m_grupo == 2) {
                m_ultimo = ImportaHistorico(m_tabla, ruta, progreso);
            } else {
                // ProgramaActivo is put back after the call, whatever value the document import
                // leaves in it.
                const QString antes = s.ProgramaActivo;
                m_ultimo = ImportaDocumentos(documento(m_documento).clase, ruta, fecha, progreso);
                s.ProgramaActivo = antes;
            }
            // Has to be read inside the block, because p and its messages end with it.
            avisos = p.mensajes();
        }
        // Shown after the block, when the long process object has already been destroyed.
        muestraResultado(m_ultimo, avisos);
    }
    // The next import adds unless the replacement is asked for again.
    setMarcado(QStringLiteral("optBor1"), true);
    setMarcado(QStringLiteral("optBor2"), false);
    setMarcado(QStringLiteral("chkSup"), false);
    muestra(QStringLiteral("Frame2"), false);
    // Besides moving the focus, this hides the progress bar through the handler set in the
    // constructor.
    foco(QStringLiteral("cmnSalir"));
}

// The order of the tests matters: a missing file has its own message and is checked before the
// general failure, so it is not reported as an import error. Just a completed import reaches the
// counts.
void fImpor::muestraResultado(const ResultadoImportacion& r, const QStringList& avisos) {
    if (r.sinFichero) {
        vb::MsgBox(QString::fromLatin1(kNoSeEncuentra), vb::vbOKOnly);
        return;
    }
    if (!r.hecho) {
        vb::MsgBox(
            QStringLiteral("Errores en la importación de datos. No se ha importado nada.\n") +
                r.error,
            vb::vbCritical);
        return;
    }
    // The group is tested along with the index, and the same count is worded as documents or as
    // records.
    QString t = m_documento >= 0 && m_grupo == 3
                    ? QStringLiteral("Documentos importados: %1").arg(r.grabados)
                    : QStringLiteral("Registros importados: %1").arg(r.grabados);
    // Omitted records come first and the engine's notices after them, so the notices are the first
    // to be cut when the list is long.
    QStringList notas = r.omitidos;
    notas << avisos;
    if (!r.omitidos.isEmpty())
        t += QStringLiteral("\nRegistros no importados: %1").arg(r.omitidos.size());
    if (!notas.isEmpty()) {
        // The limit covers both kinds together, while the count above covers omitted records
        // alone. With 15 omitted and 10 notices the message says 15, lists those and 5 notices,
        // and ends with "... y 5 más".
        const int max = 20;
        t += QLatin1Char('\n') + QStringList(notas.mid(0, max)).join(QLatin1Char('\n'));
        if (notas.size() > max) t += QStringLiteral("\n... y %1 más").arg(notas.size() - max);
    }
    // The warning icon appears as soon as there is one note, even if no record was left out.
    vb::MsgBox(t, notas.isEmpty() ? vb::vbInformation : vb::vbExclamation);
}

// The name passed here is the same text as the process title set in the constructor; keep the two
// equal when changing either.
void fImpor::formUnload(bool&) {
    shell::FinProcesoExclusivo(QStringLiteral("IMPORTACION DE DATOS"));
}

} // namespace tools
