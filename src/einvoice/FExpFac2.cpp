/*
 * Builds the window that sends invoices by e-mail and runs the sending loop behind its two
 * buttons. The window moves through stages by showing and hiding panels: ranges and grid first,
 * then the message and password panel after Escape in the grid, then the send panel once the
 * supervisor's password is accepted. Envia takes the marked invoices one by one, makes the PDF,
 * hands it to the chosen mail route and records the sending on the invoice. Marks travel in
 * Factu.FacMar, and the work rows in CabAux belong to the session's current user. A failure on one
 * invoice goes into the summary and the loop carries on.
 */
#include "einvoice/FExpFac2.h"

#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/Supervisor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace einvoice {

// The strings given to the controls are the keys by which marcado, muestra, foco and onClick find
// them later, so a renamed control has to be renamed in those calls too.
FExpFac2::FExpFac2()
    : VentanaFacturasCorreo(QStringLiteral("FExpFac2"), QStringLiteral("PEXPFAC2"),
                            QStringLiteral("FACTURACION E-MAIL"), false) {
    setCaption(QStringLiteral("Envio de Facturas por E-MAIL"));
    setVentanaTwips({9300, 14500, 1000, 500}, {11200, 16500, 1200, 800});

    QVBoxLayout* raiz = creaRaizConBarra();

    QGridLayout* g = nullptr;
    // panelRangos creates the grid layout and hands it back through g, which is null until then;
    // the option boxes can be added only after this call.
    auto* rangos = panelRangos(g);
    g->addWidget(
        forms::checkBox(QStringLiteral("Check4"), QStringLiteral("&Solo Clientes con &E-Mail")), 0,
        6);
    g->addWidget(
        forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Marcar todas las facturas")), 1,
        6);
    g->addWidget(
        forms::checkBox(QStringLiteral("Check2"), QStringLiteral("&Generar solo archivo PDF")), 2,
        6);
    g->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("Generar Datos")), 4,
                 6);
    raiz->addWidget(rangos);
    raiz->addWidget(panelRejilla(), 1);

    // Supervisor panel: the message, the naming and the password.
    auto* peligro = forms::frame(QStringLiteral("Peligro"));
    auto* gp = new QGridLayout(peligro);
    gp->addWidget(new QLabel(QStringLiteral("Asunto del Mensaje")), 0, 0);
    auto* asunto = forms::textBox(QStringLiteral("Asunto"), 100);
    asunto->setText(QStringLiteral("ENVIO DE FACTURA"));
    gp->addWidget(asunto, 0, 1);
    gp->addWidget(new QLabel(QStringLiteral("E-Mail Origen")), 1, 0);
    gp->addWidget(forms::comboBox(QStringLiteral("Combo1")), 1, 1);
    gp->addWidget(new QLabel(QStringLiteral("Texto del Mensaje")), 2, 0);
    auto* libro = forms::memoBox(QStringLiteral("Libro"));
    libro->setPlainText(QStringLiteral("ENVIO DE FACTURA\n"));
    libro->setMaximumHeight(60);
    gp->addWidget(libro, 2, 1);
    gp->addWidget(
        forms::checkBox(QStringLiteral("Check3"),
                        QString::fromUtf8("Solicitar confirmación de &lectura de E-Mail")),
        3, 1);
    auto* nombres =
        forms::frame(QStringLiteral("Frame4"), QStringLiteral("Grabar Nombre del Archivo"));
    auto* vn = new QVBoxLayout(nombres);
    auto* porCodigo =
        forms::optionButton(QStringLiteral("Option2"), QString::fromUtf8("Por &Código de Cliente"));
    // With this option ticked from the start Option1 is off, so Envia names the PDFs by customer
    // code unless the user changes it.
    porCodigo->setChecked(true);
    vn->addWidget(porCodigo);
    vn->addWidget(
        forms::optionButton(QStringLiteral("Option1"), QStringLiteral("Por CIF de la &Empresa")));
    auto* nota = new QLabel(QString::fromUtf8("Los Archivos quedarán guardados en la carpeta "
                                              "DOCUMENTOS dentro de la carpeta de la empresa"));
    nota->setWordWrap(true);
    vn->addWidget(nota);
    gp->addWidget(nombres, 0, 2, 3, 1);
    auto* clave = forms::frame(QStringLiteral("Frame5"), QStringLiteral("Clave del Supervisor"));
    auto* hc = new QVBoxLayout(clave);
    hc->addWidget(new QLabel(QStringLiteral("Este proceso necesita clave del supervisor")));
    hc->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 10));
    gp->addWidget(clave, 0, 3, 3, 1);
    raiz->addWidget(peligro);

    // Send panel.
    auto* envio = forms::frame(QStringLiteral("Frame2"));
    auto* he = new QHBoxLayout(envio);
    he->addWidget(new QLabel(QString::fromUtf8("Modelo de Impresión")));
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(70);
    he->addWidget(lista, 1);
    he->addWidget(forms::commandButton(QStringLiteral("cmnSend2"),
                                       QStringLiteral("Enviar Mensaje SIN OUTLOOK")));
    he->addWidget(forms::commandButton(QStringLiteral("cmnSend"),
                                       QStringLiteral("Enviar Mensaje CON OUTLOOK")));
    auto* para = forms::textBox(QStringLiteral("txtPara"));
    para->setReadOnly(true);
    he->addWidget(para);
    raiz->addWidget(envio);

    // The argument is the mail route: true for the desktop mail client, false for direct sending.
    onClick(QStringLiteral("cmnSend"), [this] { Envia(true); });
    onClick(QStringLiteral("cmnSend2"), [this] { Envia(false); });
}

// Both later panels start hidden, so the send buttons cannot be reached before the password has
// been accepted.
void FExpFac2::despuesDeCargar() {
    muestra(QStringLiteral("Peligro"), false);
    muestra(QStringLiteral("Frame2"), false);
    // The password opens the send panel; a wrong one keeps the focus in its box.
    shell::ProtegeConSupervisor(this, [this] {
        muestra(QStringLiteral("Peligro"), false);
        muestra(QStringLiteral("Frame2"), true);
        foco(QStringLiteral("File1"));
    });
}

// Ends the marking stage: with the grid disabled the ticks stay as they are while the message and
// the password are filled in.
void FExpFac2::escEnRejilla() {
    m_rejilla->setEnabled(false);
    muestra(QStringLiteral("Frame2"), false);
    muestra(QStringLiteral("Peligro"), true);
    foco(QStringLiteral("Option1"));
}

// `donde` becomes part of the statement as text while its values travel in `valores`, so both must
// come from the same filter. The statement adds marks and removes none.
void FExpFac2::marcaAlGenerar(const QString& donde, const QVariantList& valores) {
    if (!marcado(QStringLiteral("Check1"))) return;
    // The marks are exactly the invoices the grid shows.
    db::sesion().dbEmpresa.execute(
        QStringLiteral(
            "UPDATE Factu SET FacMar = 1 WHERE IdFac IN (SELECT Factu.IdFac FROM Factu WHERE ") +
            donde + QStringLiteral(")"),
        valores);
}

// Returns an empty summary when puedeEnviar refuses, with nothing touched. Otherwise `hechas`
// counts the finished invoices: of three marked, with one omitted, one refused by the mail route
// and one sent and recorded, it ends at 1.
ResumenEnvio FExpFac2::Envia(bool cliente) {
    ResumenEnvio r;
    if (!puedeEnviar(cliente)) return r;
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    // Rows left by an earlier run of this user would mix with the new ones; rows of other users
    // stay. The same delete after the loop clears what this run leaves.
    base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    // Other windows write these same session fields, so each run sets its own values before the
    // first PDF is prepared.
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.ProgramaActivo = m_codigo;
    const bool soloPdf = marcado(QStringLiteral("Check2"));
    const NombrePdf regla =
        marcado(QStringLiteral("Option1")) ? NombrePdf::EnvioPorCif : NombrePdf::EnvioPorCodigo;
    const QString modelo = this->modelo();
    // Declared outside the loop so that one object serves all the invoices of the run.
    SeriePdf serie;
    // The list is obtained once, before the first sending, so the updates below do not change
    // which invoices are walked. IdFac is read from each row without being asked for here;
    // marcadas has to supply it.
    for (const QVariantMap& f : marcadas(QStringLiteral("FacSer, FacNum, FacCli"), false)) {
        const PdfPreparado p =
            PreparaPdfFactura(f.value("IdFac").toLongLong(), regla, modelo, !soloPdf, &serie);
        // The window stays painted while the run goes on.
        QApplication::processEvents();
        // This exit and the next skip the sending and the UPDATE, so an invoice without a PDF
        // keeps its sent data unchanged.
        if (p.estado == PdfPreparado::Omitida) {
            noHecha(r, p.mensaje, false);
            continue;
        }
        if (p.estado != PdfPreparado::Hecho) {
            noHecha(r, p.mensaje, true);
            continue;
        }
        // A PDF that is not mailed counts as done but leaves FacEnv and FacEnvFec alone.
        if (soloPdf) {
            ++r.hechas;
            continue;
        }
        QString error;
        if (!envia(mensaje(p.destinatario, p.ruta), cliente, kServidorFacturas, &error)) {
            noHecha(r,
                    QStringLiteral("Factura %1/%2 (%3): %4")
                        .arg(f.value("FacSer").toString(), f.value("FacNum").toString(),
                             p.destinatario, error),
                    false);
            continue;
        }
        // The message has already gone at this point. Catching the database error here reports the
        // invoice as sent but not recorded and lets the remaining ones go on; uncaught, it would
        // also skip the clean-up after the loop.
        try {
            base.execute(
                QStringLiteral(
                    "UPDATE Factu SET FacDocum = ?, FacEnv = 1, FacEnvFec = ? WHERE IdFac = ?"),
                {p.documento, fechaEnvio(), f.value("IdFac")});
            ++r.hechas;
        } catch (const dao::DaoError& e) {
            noHecha(r,
                    QStringLiteral("Factura %1/%2 enviada sin poder anotarlo: %3")
                        .arg(f.value("FacSer").toString(), f.value("FacNum").toString(),
                             e.description()),
                    false);
        }
        m_rejilla->refresca();
    }
    base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    borraMarcas();
    // The filter is read again from the window and its document and print code limits are emptied
    // before the grid is rebuilt, because montaRejilla works from m_filtro.
    m_filtro = filtroVentana();
    m_filtro.docum1.clear();
    m_filtro.docum2.clear();
    m_filtro.codImp1.clear();
    m_filtro.codImp2.clear();
    montaRejilla();
    muestra(QStringLiteral("Frame2"), false);
    if (cliente) rellenaClientes();
    muestraResumen(r, soloPdf ? QStringLiteral("Archivos PDF generados")
                              : QStringLiteral("Facturas enviadas"));
    foco(QStringLiteral("SeriePan"));
    return r;
}

} // namespace einvoice
