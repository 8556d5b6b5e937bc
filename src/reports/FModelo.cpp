/*
 * Prints, previews, files as PDF or mails the document rows already prepared in the user's print
 * buffer, with a model file picked from a list. Loading settles the session's FiltroModelos first,
 * because the model list, the customer or supplier lookup, the invoice options and the file names
 * all depend on it. Screen and printer output go through a report request kept in the window,
 * while mailing first exports a PDF into the documents folder and then sends that file. Filing and
 * mailing find the document through one helper, which also leaves the shared buffer on its row.
 * The caller must fill the buffer and set PersonaDocumento and FiltroModelos before the window
 * loads.
 */
#include "reports/FModelo.h"

#include "db/Sesion.h"
#include "engine/FacturaPDF.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/mail/ClienteCorreo.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "reports/Impresora.h"
#include "reports/VentanasDocumentos.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace reports {

namespace {

constexpr const char* kAsunto = "ENVIO DE DOCUMENTO";
// Holds an accented letter, so it must be read with fromUtf8; the two plain ASCII texts beside it
// can go through fromLatin1.
constexpr const char* kSinCorreo = "No existe correo electrónico definido. ";
constexpr const char* kAdjunto = "DOCUMEN.PDF";

// A failure while the window loads: the number and the description, as the load reports it.
void errorCarga(int numero, const QString& descripcion)
{
    vb::MsgBox(QStringLiteral("Error nº: %1\nDescripción: %2").arg(numero).arg(descripcion), vb::vbCritical);
}

// The user's print row the outputs refer to: the current row of the print buffer when it is
// the user's (the caller leaves it on the row it prepared), else the user's last row.
struct FilaBuffer {
    qint64 id = 0;
    QString persona, serie, numero, factura;
};

// Tries the open buffer first and queries the table only when its current row is missing or
// belongs to another user. Returns false, with f untouched, when the user has no row, the company
// database is closed or the database fails.
bool filaBuffer(FilaBuffer& f)
{
    auto& s = db::sesion();
    dao::Recordset& aux = s.rsCabAux;
    try {
        // The user name is compared without outer spaces or case, so a stored "ANA " matches the
        // user "ana".
        if (aux.isOpen() && aux.hasCurrent()
            && QString::compare(aux["AuxUsu"].toString().trimmed(), s.UsuarioActual, Qt::CaseInsensitive) == 0) {
            f = {aux["IdAux"].toLong(), aux["AuxPer"].toString(), aux["AuxSer"].toString(),
                 aux["AuxNum"].toString(), aux["AuxFac"].toString()};
            return true;
        }
        if (!s.dbEmpresa.isOpen())
            return false;
        // Descending order puts the highest IdAux first: of the user's rows 12, 15 and 19, only 19
        // is read.
        dao::Recordset q = s.dbEmpresa.openRecordset(
            QStringLiteral("SELECT IdAux, AuxPer, AuxSer, AuxNum, AuxFac FROM CabAux WHERE AuxUsu = ? "
                           "ORDER BY IdAux DESC"),
            {s.UsuarioActual}, dao::RecordsetType::Snapshot);
        if (q.eof())
            return false;
        f = {q["IdAux"].toLong(), q["AuxPer"].toString(), q["AuxSer"].toString(), q["AuxNum"].toString(),
             q["AuxFac"].toString()};
        // The register marks read the current print row: put the buffer on this one.
        if (aux.isOpen()) {
            // Seek searches through the current index, so the index has to be set before it.
            aux.setIndex(QStringLiteral("IdCabKey"));
            aux.seek(QStringLiteral("="), f.id);
        }
        return true;
    } catch (const dao::DaoError&) {
        // A database error counts as no row: mailing then says that no document is prepared, and
        // filing after printing is skipped.
        return false;
    }
}

}  // namespace

// These spellings are the reference ones: carga rewrites the session's pattern to one of them, and
// the later tests compare against it exactly.
const QStringList& FModelo::patrones()
{
    static const QStringList p = {"*.Alb", "*.Fac", "*.Fad", "*.ISP", "*.Int",
                                  "*.Pcl", "*.Ppr", "*.Pre", "*.Pro", "*.Env"};
    return p;
}

// Builds the controls and connects them; data comes in only with carga. The name given to each
// control is the key by which the other methods find it, so renaming one means changing those
// calls too.
FModelo::FModelo() : forms::DialogBase(QStringLiteral("FModelo"))
{
    setCaption(QStringLiteral("Impresión de Documentos"));
    setVentanaTwips({4740, 13410, 1300, 1200}, {5520, 15195, 1800, 1200});
    setTituloProceso(QStringLiteral("EMISION DE DOCUMENTOS"));

    // The models and the outputs.
    auto* lista = new QVBoxLayout;
    lista->addWidget(forms::label(QStringLiteral("Label1"), QStringLiteral("Modelo de Impresión")));
    auto* file1 = forms::fileList(QStringLiteral("File1"));
    lista->addWidget(file1, 1);

    auto* salidas = new QVBoxLayout;
    auto* contacto = forms::label(QStringLiteral("Contacto"), QStringLiteral("Cliente / Proveedor"));
    QFont negrita = contacto->font();
    negrita.setBold(true);
    contacto->setFont(negrita);
    contacto->setWordWrap(true);
    salidas->addWidget(contacto);
    auto* impresora = new QGridLayout;
    impresora->addWidget(new QLabel(QStringLiteral("Impresora:")), 0, 0);
    impresora->addWidget(forms::label(QStringLiteral("Impresora")), 0, 1);
    impresora->addWidget(new QLabel(QStringLiteral("Puerto:")), 1, 0);
    impresora->addWidget(forms::label(QStringLiteral("Puerto")), 1, 1);
    impresora->setColumnStretch(1, 1);
    salidas->addLayout(impresora);
    auto* botones = new QHBoxLayout;
    botones->addWidget(forms::commandButton(QStringLiteral("Pantalla"), QStringLiteral("&Pantalla")));
    botones->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("&Imprimir")));
    botones->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("&Configurar")));
    salidas->addLayout(botones);
    salidas->addWidget(forms::checkBox(QStringLiteral("ExportaPDF"), QStringLiteral("&Grabar Gestión Documental")));
    salidas->addStretch(1);
    auto* salir = forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir"));
    auto* filaSalir = new QHBoxLayout;
    filaSalir->addStretch(1);
    filaSalir->addWidget(salir);
    salidas->addLayout(filaSalir);

    // The mail.
    auto* correo = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Envío por correo electrónico"));
    auto* g = new QGridLayout(correo);
    g->addWidget(new QLabel(QStringLiteral("E-Mail Destino")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("Correo"), 200), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("E-Mail Origen")), 1, 0);
    g->addWidget(forms::comboBox(QStringLiteral("Combo1")), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Asunto del Mensaje")), 2, 0);
    g->addWidget(forms::textBox(QStringLiteral("Asunto"), 200), 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Texto del Mensaje")), 3, 0, Qt::AlignTop);
    auto* libro = forms::memoBox(QStringLiteral("Libro"));
    libro->setTabChangesFocus(true);
    g->addWidget(libro, 3, 1);
    g->setRowStretch(3, 1);
    auto* envio = new QHBoxLayout;
    envio->addWidget(forms::checkBox(QStringLiteral("Check3"),
                                     QStringLiteral("&Solicitar confirmación de lectura de E-Mail")), 1);
    auto* send = forms::commandButton(QStringLiteral("cmnSend"), QStringLiteral("Enviar con programa de &correo"));
    send->setToolTip(QStringLiteral("Enviar Documento CON PROGRAMA DE CORREO"));
    auto* send2 = forms::commandButton(QStringLiteral("cmnSend2"), QStringLiteral("&Enviar"));
    send2->setToolTip(QStringLiteral("Enviar Mensaje SIN PROGRAMA DE CORREO"));
    envio->addWidget(send);
    envio->addWidget(send2);
    g->addLayout(envio, 4, 0, 1, 2);
    g->setColumnStretch(1, 1);

    auto* cuerpo = new QHBoxLayout(this);
    cuerpo->setSpacing(14);
    cuerpo->addLayout(lista, 3);
    cuerpo->addLayout(salidas, 4);
    cuerpo->addWidget(correo, 7);

    // The message starts with the plain subject and a line break; carga later adds the company
    // name to the subject box only.
    setTexto(QStringLiteral("Libro"), QString::fromLatin1(kAsunto) + u'\n');
    setTexto(QStringLiteral("Asunto"), QString::fromLatin1(kAsunto));
    setMarcado(QStringLiteral("Check3"), true);
    muestra(QStringLiteral("ExportaPDF"), false);

    onClick(QStringLiteral("File1"), [this] {
        if (auto* l = control<forms::ListaFicheros>(QStringLiteral("File1")))
            m_modelo = l->fichero().trimmed();
    });
    // Moving through the list with the arrow keys changes the current row without a click, so this
    // signal keeps m_modelo in step too. With no current row the text is empty, and the outputs
    // then only beep.
    connect(file1, &QListWidget::currentTextChanged, this, [this](const QString& t) { m_modelo = t.trimmed(); });
    onClick(QStringLiteral("Pantalla"), [this] { muestraOImprime(true); });
    onClick(QStringLiteral("Imprimir"), [this] { muestraOImprime(false); });
    onClick(QStringLiteral("Configurar"), [this] { configura(); });
    onClick(QStringLiteral("cmnSend"), [this] { envia(true); });
    onClick(QStringLiteral("cmnSend2"), [this] { envia(false); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
}

void FModelo::formKeyDown(forms::Evento& e)
{
    if (e.tecla == Qt::Key_Escape) {
        // The key is discarded before unloading, so that Escape is not handled further once the
        // window is closing.
        e.descartar();
        descargar();
    }
}

void FModelo::formLoad() { carga(); }

// Runs the load in a fixed order and stops at the first missing folder, empty model list or failed
// party query. The steps after that point are then not done, so the printer labels, the invoice
// box and the mail button keep the state they had.
void FModelo::carga()
{
    auto& s = db::sesion();
    // Step 2: the pattern of the document kind and its models.
    bool conocido = false;
    // Case and outer spaces are ignored here and the listed spelling is stored, so "*.fac "
    // becomes "*.Fac". Without this, esFactura would answer false for it.
    for (const QString& p : patrones())
        if (QString::compare(p, s.FiltroModelos.trimmed(), Qt::CaseInsensitive) == 0) {
            s.FiltroModelos = p;
            conocido = true;
        }
    // An unknown pattern is treated as delivery notes, which also makes esValorado true.
    if (!conocido)
        s.FiltroModelos = QStringLiteral("*.Alb");
    const QString carpeta = os::buscaRutaExistente(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos"));
    if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) {
        errorCarga(76, QStringLiteral("No se encuentra la carpeta de modelos %1.")
                           .arg(QDir::toNativeSeparators(s.CarpetaDatos + QStringLiteral("/Modelos"))));
        return;
    }
    auto* file1 = control<forms::ListaFicheros>(QStringLiteral("File1"));
    file1->setCarpeta(carpeta);
    file1->setPatron(s.FiltroModelos);
    if (file1->count() == 0) {
        errorCarga(380, QStringLiteral("No hay modelos de impresión %1 en %2.")
                            .arg(s.FiltroModelos, QDir::toNativeSeparators(carpeta)));
        return;
    }
    // Needs the non-empty list checked above; the first model is chosen so that the outputs work
    // without a click.
    file1->setCurrentRow(0);
    m_modelo = file1->fichero().trimmed();

    // Step 3: the party and its address.
    setTexto(QStringLiteral("Correo"), QString());
    // Only "*.Ppr" looks in the suppliers; the other nine patterns look in the customers. Both
    // queries return code, name and address in that order, so the same column positions serve
    // either table.
    const bool proveedor = s.FiltroModelos == u"*.Ppr";
    try {
        if (s.dbEmpresa.isOpen()) {
            dao::Recordset q = s.dbEmpresa.openRecordset(
                proveedor ? QStringLiteral("SELECT ProCod, ProNom, ProEMail FROM Prove WHERE ProCod = ?")
                          : QStringLiteral("SELECT CliCod, CliNom, CliEMail FROM Clientes WHERE CliCod = ?"),
                {s.PersonaDocumento}, dao::RecordsetType::Snapshot);
            // When the code is not found the address stays blank, and mailing asks for one until
            // the user types it.
            if (!q.eof()) {
                setTexto(QStringLiteral("Correo"), q[2].toString().trimmed());
                m_codigoPersona = q[0].toString();
                setTexto(QStringLiteral("Contacto"), q[1].toString());
            }
        }
    } catch (const dao::DaoError& e) {
        errorCarga(e.number(), e.description());
        return;
    }

    // Step 4: the printer.
    setTexto(QStringLiteral("Impresora"), impresoraActual());
    setTexto(QStringLiteral("Puerto"), puertoImpresora());

    // Step 5: the documents folder, for the invoices of a company that keeps them.
    const bool factura = esFactura();
    // Two conditions apart: an invoice pattern shows the box, and the company's EmpFacE enables
    // it. A company without EmpFacE sees it greyed out on invoices.
    muestra(QStringLiteral("ExportaPDF"), factura);
    bool guarda = false;
    try {
        if (s.rsEmpresas.isOpen() && s.rsEmpresas.hasCurrent())
            guarda = s.rsEmpresas["EmpFacE"].toBool();
    } catch (const dao::DaoError&) {
        guarda = false;
    }
    // Cleared on each load, so a PDF is filed only when the user ticks the box in this window.
    setMarcado(QStringLiteral("ExportaPDF"), false);
    habilita(QStringLiteral("ExportaPDF"), guarda);
    if (factura && guarda) {
        const QString documentos = engine::CarpetaDocumentos();
        if (!documentos.isEmpty())
            QDir().mkpath(documentos);  // an existing folder is fine
    }

    // Step 6: the subject names the company.
    try {
        // With no current company, or on a database error, the plain subject set by the
        // constructor stays and the load goes on.
        if (s.rsEmpresas.isOpen() && s.rsEmpresas.hasCurrent())
            setTexto(QStringLiteral("Asunto"),
                     QString::fromLatin1(kAsunto) + u' ' + s.rsEmpresas["EmpNom"].toString());
    } catch (const dao::DaoError&) {
    }

    // Step 7.
    Which_Account_Number();
}

void FModelo::Which_Account_Number()
{
    // The sender list is left empty and disabled, and envia does not read it. The button that uses
    // the mail program is enabled only where one is found.
    auto* combo = control<QComboBox>(QStringLiteral("Combo1"));
    combo->clear();
    combo->setEnabled(false);
    habilita(QStringLiteral("cmnSend"), HayProgramaCorreo());
}

bool FModelo::esFactura() const
{
    // Exact comparisons, valid only after carga has normalised the pattern. The answer decides
    // whether the PDF box shows, how the mailed file is named and whether the invoice is marked as
    // sent.
    const QString& p = db::sesion().FiltroModelos;
    return p == u"*.Fac" || p == u"*.Fad" || p == u"*.ISP";
}

bool FModelo::esValorado() const
{
    const QString& p = db::sesion().FiltroModelos;
    return p == u"*.Alb" || p == u"*.Int";
}

QString FModelo::seleccionUsuario() const
{
    // A range with equal ends, so both places of %1 take the same user name. It selects all the
    // user's buffer rows, whereas filaBuffer picks a single one for names and marks.
    const QString u = report::formulaLiteral(db::sesion().UsuarioActual);
    return QStringLiteral("{CabAux.AuxUsu} in %1 to %1").arg(u);
}

void FModelo::muestraOImprime(bool pantalla)
{
    auto& s = db::sesion();
    if (m_modelo.isEmpty()) {
        vb::Beep();
        return;
    }
    // Starts from an empty request so that no formula or path from an earlier run carries over
    // into this one.
    m_rptLis1 = PeticionInforme{};
    // The single quotes belong to the value: the report receives a formula, and 'S' is a text
    // literal in it.
    if (esValorado())
        m_rptLis1.Formulas[QStringLiteral("AValorado")] = QStringLiteral("'S'");
    m_rptLis1.Destino = pantalla ? 0 : 1;
    m_rptLis1.TituloVentana = s.NombreEmpresa;
    m_rptLis1.ArchivoDatos = s.RutaBaseEmpresa;
    m_rptLis1.FormulaSeleccion = seleccionUsuario();
    m_rptLis1.ArchivoInforme = s.CarpetaDatos + QStringLiteral("\\Modelos\\") + m_modelo;

    // Disabled during the output so that a second click cannot rebuild m_rptLis1 while the report
    // is using it.
    setEnabled(false);
    // Neither output call takes a request as argument, so the pointer must be set before them.
    InformeActual = &m_rptLis1;
    if (pantalla)
        CRXI::muestra(true);
    else
        ImprimeInforme();
    setEnabled(true);

    // Being ticked is not enough: the box must also be enabled, which carga allows only with
    // EmpFacE.
    if (marcado(QStringLiteral("ExportaPDF")) && control<QCheckBox>(QStringLiteral("ExportaPDF"))->isEnabled()) {
        habilita(QStringLiteral("cmnSalir"), false);
        FilaBuffer f;
        // Only a Fallo result is reported to the user; any other result passes in silence.
        if (filaBuffer(f)) {
            QString error;
            if (engine::GeneraFacturaPDF(f.persona, f.factura, f.numero, m_modelo, &error)
                == engine::ResultadoPDF::Fallo)
                vb::MsgBox(error, vb::vbExclamation);
        }
        // Clicks made on the exit button during the export are delivered now, while it is still
        // disabled, and so are lost instead of closing the window.
        QApplication::processEvents();
        habilita(QStringLiteral("cmnSalir"), true);
    }
    if (auto* b = control<QPushButton>(QStringLiteral("cmnSalir")); b && b->isEnabled())
        b->setFocus();
}

void FModelo::configura()
{
    ConfiguraImpresora(this);
}

// Exports the same user rows with the same 'S' formula as the screen output, but leaves m_rptLis1
// alone. It reports its own failure, so the caller just stops on false.
bool FModelo::ExportToPDFModelo(const QString& ruta)
{
    engine::FormulasModelo formulas;
    if (esValorado())
        formulas[QStringLiteral("AValorado")] = QStringLiteral("'S'");
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = engine::ExportaModeloPDF(m_modelo, seleccionUsuario(), formulas, ruta, &error);
    // Restored before any message, so the error box does not appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok)
        vb::MsgBox(error, vb::vbExclamation);
    return ok;
}

// Checks the address, model, buffer row and folder before exporting, then sends, and marks an
// invoice only once the sending has succeeded. Each failure ends the method, so a later step can
// rely on the earlier ones.
void FModelo::envia(bool programaCorreo)
{
    auto& s = db::sesion();
    const QString destino = texto(QStringLiteral("Correo")).trimmed();
    if (destino.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kSinCorreo), vb::vbExclamation);
        foco(QStringLiteral("Correo"));
        return;
    }
    if (m_modelo.isEmpty()) {
        vb::Beep();
        return;
    }
    // The row supplies the series and number for the file name. Outside invoices, a code that
    // converts to "C12" with series "A" and number "45" gives "C12-A45.PDF", so mailing the same
    // document again uses the same file name.
    FilaBuffer f;
    if (!filaBuffer(f)) {
        vb::MsgBox(QStringLiteral("No hay ningún documento preparado para enviar."), vb::vbExclamation);
        return;
    }
    // The file of this document in the documents folder.
    const QString nombre = esFactura()
        ? engine::NombreFacturaPDF(m_codigoPersona, f.serie, f.factura)
        : engine::CodigoParaFichero(m_codigoPersona) + u'-' + f.serie + f.numero + QStringLiteral(".PDF");
    const QString carpeta = engine::CarpetaDocumentos();
    // mkpath also succeeds when the folder already exists, so only an empty path or a folder that
    // cannot be created stops here.
    if (carpeta.isEmpty() || !QDir().mkpath(carpeta)) {
        vb::MsgBox(QStringLiteral("No se puede crear la carpeta de documentos %1.")
                       .arg(QDir::toNativeSeparators(carpeta)),
                   vb::vbExclamation);
        return;
    }
    s.RutaFichero = carpeta + u'/' + nombre;
    // The session keeps the path twice: in full, and relative to the data folder with backslashes.
    // A file X.PDF in a subfolder Docs of the data folder becomes "Docs\X.PDF".
    s.NombreFichero = QDir(os::aBarras(s.CarpetaDatos)).relativeFilePath(s.RutaFichero).replace(u'/', u'\\');
    if (!ExportToPDFModelo(s.RutaFichero))
        return;
    QApplication::processEvents();

    mail::Mensaje m;
    // The whole box is passed as one recipient; the text is not split into several addresses.
    m.para = {destino};
    // The two ways differ in their defaults. The mail program gets a standard body when the text
    // is empty, plus the read receipt choice; direct sending gets a standard subject when it is
    // blank, and no receipt request is set.
    if (programaCorreo) {
        m.asunto = texto(QStringLiteral("Asunto"));
        m.cuerpo = texto(QStringLiteral("Libro"));
        if (m.cuerpo.isEmpty())
            m.cuerpo = QString::fromLatin1(kAsunto) + u' ';
        m.acuseLectura = marcado(QStringLiteral("Check3"));
    } else {
        // The subject the box shows; the usual one when the user left it blank.
        m.asunto = texto(QStringLiteral("Asunto"));
        if (m.asunto.trimmed().isEmpty())
            m.asunto = QString::fromLatin1(kAsunto);
        m.cuerpo = texto(QStringLiteral("Libro"));
    }
    QString error;
    if (!EnviaDocumentoPDF(m, s.RutaFichero, programaCorreo, QString::fromLatin1(kAdjunto), &error)) {
        vb::MsgBox(error, vb::vbExclamation);
        return;
    }
    if (esFactura()) {
        // The flag is up only while the invoice is marked, and comes down before the result is
        // tested, so the error exit cannot leave it set.
        s.EnviandoCorreo = true;
        // Called again to put the buffer back on the user's row after the export and the events
        // processed since, because MarcaFacturaEnviada is given no row.
        filaBuffer(f);
        const bool marcada = engine::MarcaFacturaEnviada(&error);
        s.EnviandoCorreo = false;
        // The message has already gone out at this point; only the mark failed, so the error
        // replaces the confirmation.
        if (!marcada) {
            vb::MsgBox(error, vb::vbExclamation);
            return;
        }
    }
    QApplication::processEvents();
    // Only direct sending is confirmed here; after handing over to the mail program the window
    // stays silent.
    if (!programaCorreo)
        vb::MsgBox(QStringLiteral("Documento enviado a %1.").arg(destino), vb::vbInformation);
}

}  // namespace reports
