/*
 * Builds the window that exports marked invoices to PDF and then sends those documents by e-mail.
 * The search options decide which invoices start out marked, and the options of the second tab
 * replace those marks before sending. Both runs work through the marked rows of the grid and
 * record each success in Factu: the export stores the document name in FacDocum, and the sending
 * looks that name up in the documents folder and sets FacEnv. Sending therefore depends on an
 * earlier export, while one failing invoice is noted in the summary and the run goes on with the
 * next.
 */
#include "einvoice/FGesDocum.h"

#include "db/Sesion.h"
#include "engine/FacturaPDF.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace einvoice {

// Builds the controls and connects them. The names given here are the keys by which the other
// methods reach each control, so renaming one means changing every lookup of it too.
FGesDocum::FGesDocum()
    : VentanaFacturasCorreo(QStringLiteral("FGesDocum"), QStringLiteral("PGESDOCUM"),
                            QStringLiteral("GESTION DOCUMENTAL"), true) {
    setCaption(QString::fromUtf8("Gestión Documental"));
    setVentanaTwips({9600, 14500, 1000, 500}, {11400, 16500, 1200, 800});

    QVBoxLayout* raiz = creaRaizConBarra();

    QGridLayout* g = nullptr;
    auto* rangos = panelRangos(g);
    auto* manual = forms::optionButton(QStringLiteral("Option5"),
                                       QStringLiteral("Marcar las Facturas &Manualmente"));
    // Manual marking is the starting choice, so a search leaves the invoices unmarked unless the
    // user picks another option first.
    manual->setChecked(true);
    g->addWidget(manual, 0, 6);
    g->addWidget(forms::optionButton(QStringLiteral("Option2"),
                                     QStringLiteral("Marcar &Todas las Facturas")),
                 1, 6);
    g->addWidget(forms::optionButton(
                     QStringLiteral("Option1"),
                     QString::fromUtf8("Marcar Facturas que no existan en &Gestión Documental")),
                 2, 6);
    g->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("Generar Datos")), 4,
                 6);
    raiz->addWidget(rangos);
    raiz->addWidget(panelRejilla(), 1);

    auto* tabs = forms::tabControl(QStringLiteral("SSTab1"));
    // Export tab.
    auto* t0 = new QWidget;
    auto* g0 = new QGridLayout(t0);
    g0->addWidget(new QLabel(QString::fromUtf8("Modelo de Impresión")), 0, 0);
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(70);
    g0->addWidget(lista, 1, 0, 2, 1);
    g0->addWidget(
        forms::commandButton(QStringLiteral("Exportar"), QStringLiteral("Exportar Facturas")), 1,
        1);
    auto* progreso =
        forms::frame(QStringLiteral("Frame5"), QString::fromUtf8("Proceso de Exportación "));
    auto* gp = new QGridLayout(progreso);
    // Puts a title in row 0 and the named value label under it in row 1 of the same column.
    // Exporta fills these labels as it goes; the customer's name has no title because it continues
    // the customer code beside it.
    const auto etiqueta = [gp](int col, const QString& titulo, const QString& nombre) {
        gp->addWidget(new QLabel(titulo), 0, col);
        gp->addWidget(forms::label(nombre), 1, col);
    };
    etiqueta(0, QStringLiteral("Cliente"), QStringLiteral("ClienExp"));
    etiqueta(1, QString(), QStringLiteral("NomCliExp"));
    etiqueta(2, QStringLiteral("Serie"), QStringLiteral("SerieExp"));
    etiqueta(3, QStringLiteral("Factura"), QStringLiteral("FactuExp"));
    etiqueta(4, QStringLiteral("Fecha"), QStringLiteral("FechaExp"));
    g0->addWidget(progreso, 1, 2, 2, 1);
    g0->addWidget(forms::label(QStringLiteral("Espera"), QStringLiteral("PROCESO FINALIZADO")), 0,
                  2);
    g0->addWidget(forms::commandButton(QStringLiteral("cmnSalir1"), QStringLiteral("Salir")), 2, 1);
    g0->setColumnStretch(2, 1);
    tabs->addTab(t0, QStringLiteral("EXPORTAR FACTURAS"));

    // Send tab.
    auto* t1 = new QWidget;
    auto* v1 = new QVBoxLayout(t1);
    auto* frame2 = forms::frame(QStringLiteral("Frame2"));
    auto* g1 = new QGridLayout(frame2);
    // These options sit in their own frame, apart from those of the search panel, so choosing one
    // here leaves the search choice as it is.
    auto* manual2 = forms::optionButton(QStringLiteral("Option6"),
                                        QStringLiteral("Marcar las Facturas &Manualmente"));
    g1->addWidget(manual2, 0, 0);
    g1->addWidget(forms::optionButton(QStringLiteral("Option4"),
                                      QStringLiteral("Marcar &Todas las Facturas ")),
                  1, 0);
    g1->addWidget(forms::optionButton(QStringLiteral("Option3"),
                                      QStringLiteral("Marcar las Facturas NO &Enviadas")),
                  2, 0);
    g1->addWidget(new QLabel(QStringLiteral("Asunto del Mensaje")), 0, 1);
    auto* asunto = forms::textBox(QStringLiteral("Asunto"), 100);
    asunto->setText(QStringLiteral("ENVIO DE FACTURA"));
    g1->addWidget(asunto, 0, 2);
    g1->addWidget(new QLabel(QStringLiteral("E-Mail Origen")), 1, 1);
    g1->addWidget(forms::comboBox(QStringLiteral("Combo1")), 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("Texto del Mensaje")), 2, 1);
    auto* libro = forms::memoBox(QStringLiteral("Libro"));
    libro->setPlainText(QStringLiteral("ENVIO DE FACTURA\n"));
    libro->setMaximumHeight(50);
    g1->addWidget(libro, 2, 2);
    g1->addWidget(
        forms::checkBox(QStringLiteral("Check3"),
                        QString::fromUtf8("&Solicitar confirmación de lectura de E-Mail")),
        3, 2);
    auto* para = forms::textBox(QStringLiteral("txtPara"));
    para->setReadOnly(true);
    g1->addWidget(para, 3, 1);
    g1->addWidget(
        new QLabel(QString::fromUtf8(" Se enviarán las facturas que estén marcadas, tengan "
                                     "definido E-Mail y estén en Gestión Documental")),
        4, 0, 1, 3);
    auto* botones = new QVBoxLayout;
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSend"),
                                            QStringLiteral("Enviar Mensaje CON OUTLOOK")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSend2"),
                                            QStringLiteral("Enviar Mensaje SIN OUTLOOK")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir2"), QStringLiteral("Salir")));
    g1->addLayout(botones, 0, 3, 4, 1);
    g1->setColumnStretch(2, 1);
    v1->addWidget(frame2);
    // Added second, so its index is 1; escEnRejilla relies on that order to choose where the focus
    // goes.
    tabs->addTab(t1, QStringLiteral("ENVIAR FACTURAS POR E-MAIL"));
    raiz->addWidget(tabs);

    onClick(QStringLiteral("Exportar"), [this] { Exporta(); });
    // The flag selects the way of sending: true goes through Outlook, false without it.
    onClick(QStringLiteral("cmnSend"), [this] { Envia(true); });
    onClick(QStringLiteral("cmnSend2"), [this] { Envia(false); });
    onClick(QStringLiteral("cmnSalir1"), [this] { descargar(); });
    onClick(QStringLiteral("cmnSalir2"), [this] { descargar(); });
    // The numbers are the choices MarcaEnvio understands: 0 clears the marks, 1 marks every
    // sendable invoice, 2 only those not sent yet. Each click acts at once on the stored marks.
    onClick(QStringLiteral("Option6"), [this] { MarcaEnvio(0); });
    onClick(QStringLiteral("Option4"), [this] { MarcaEnvio(1); });
    onClick(QStringLiteral("Option3"), [this] { MarcaEnvio(2); });
    for (const char* caja : {"Fecha1", "Fecha2"}) {
        // A QString of its own is captured by value in both handlers, because they run long after
        // this loop has ended.
        const QString nombreCaja = QString::fromLatin1(caja);
        // Up and Down move on only from a valid date; leaving a wrong one keeps the focus.
        onKeyDown(nombreCaja, [this, nombreCaja](forms::Evento& e) {
            if ((e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) &&
                !shell::ValidaFecha(texto(nombreCaja), control(nombreCaja)).isValid()) {
                e.descartar();
                e.detener();
            }
        });
        onLostFocus(nombreCaja, [this, nombreCaja] {
            auto* caja = control(nombreCaja);
            // A disabled box or a hidden window is let go without a check; otherwise a wrong date
            // would pull the focus back while the window is closing.
            if (!caja->isEnabled() || !isVisible()) return;
            if (!shell::ValidaFecha(texto(nombreCaja), caja).isValid()) foco(nombreCaja);
        });
    }
}

// The tabs stay hidden until Esc in the grid brings them up, and the "finished" label until an
// export ends.
void FGesDocum::despuesDeCargar() {
    muestra(QStringLiteral("SSTab1"), false);
    muestra(QStringLiteral("Espera"), false);
}

// Moves on from marking to acting: shows the tabs and puts the focus on the first choice of
// whichever tab is current, the marking options for sending or the print model for exporting.
void FGesDocum::escEnRejilla() {
    auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
    muestra(QStringLiteral("SSTab1"), true);
    if (tabs->currentIndex() == 1)
        foco(QStringLiteral("Option6"));
    else
        foco(QStringLiteral("File1"));
}

// Marks the invoices that match the search condition. The values in `valores` belong to the
// placeholders in `donde`, in the same order; it only sets marks and never clears any.
void FGesDocum::marcaAlGenerar(const QString& donde, const QVariantList& valores) {
    // "Manualmente" leaves every invoice unmarked (the marks were cleared already).
    if (marcado(QStringLiteral("Option5"))) return;
    QString condicion = donde;
    // NULL and the empty text both count as "no document yet". The added text has no placeholder,
    // so `valores` still fits the statement unchanged.
    if (marcado(QStringLiteral("Option1")))
        condicion += QStringLiteral(" AND COALESCE(Factu.FacDocum, '') = ''");
    db::sesion().dbEmpresa.execute(
        QStringLiteral(
            "UPDATE Factu SET FacMar = 1 WHERE IdFac IN (SELECT Factu.IdFac FROM Factu WHERE ") +
            condicion + QStringLiteral(")"),
        valores);
}

// Replaces the marks for sending. They are cleared first, so going from option 1 to option 2 does
// not keep invoices already sent; with option 0 or an empty filter the clearing is all that
// happens to them.
void FGesDocum::MarcaEnvio(int opcion) {
    borraMarcas();
    if (opcion > 0 && !m_filtro.vacio) {
        FiltroEnvio f = filtroVentana();
        QVariantList valores;
        // `donde` fills `valores` while it builds its text, so it has to run before the statement
        // is executed. Only invoices with both a document and an address qualify, as the others
        // could not be sent.
        QString condicion =
            f.donde(valores) +
            QStringLiteral(
                " AND COALESCE(Factu.FacDocum, '') <> '' AND COALESCE(Factu.FacEMail, '') <> ''");
        // A FacEnv of NULL counts as not sent, like 0. Of three invoices with NULL, 0 and 1, the
        // first two are marked.
        if (opcion == 2)
            condicion += QStringLiteral(" AND (Factu.FacEnv IS NULL OR Factu.FacEnv = 0)");
        db::sesion().dbEmpresa.execute(QStringLiteral("UPDATE Factu SET FacMar = 1 WHERE IdFac IN "
                                                      "(SELECT Factu.IdFac FROM Factu WHERE ") +
                                           condicion + QStringLiteral(")"),
                                       valores);
    }
    m_rejilla->refresca();
    m_rejilla->setEnabled(true);
}

// Blocks or frees the ways out of the window during a run. Exporta handles pending events between
// invoices, so without this a click on "Salir" could unload the window in the middle of its loop.
void FGesDocum::ocupado(bool si) {
    habilita(QStringLiteral("cmnSalir1"), !si);
    habilita(QStringLiteral("cmnSalir2"), !si);
    if (auto* barra = control<forms::BarraHerramientas>(QStringLiteral("Toolbar1")))
        barra->setHabilitado(8, !si);
}

// Prepares a PDF for each marked invoice and stores its name in FacDocum. An empty grid returns a
// summary with nothing done and leaves the database and the session untouched.
ResumenEnvio FGesDocum::Exporta() {
    ResumenEnvio r;
    if (m_rejilla->numeroFilas() == 0) return r;
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    // Only this user's rows of CabAux are removed, here and again after the loop, so the rows of
    // others remain.
    base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.ProgramaActivo = m_codigo;
    muestra(QStringLiteral("Espera"), false);
    ocupado(true);
    // Read once, so a change of the selected model while events are handled does not split the run
    // between two models. `this->` is required because the local variable hides the method of the
    // same name.
    const QString modelo = this->modelo();
    // Lives outside the loop, so all the invoices of one run share the same object.
    SeriePdf serie;
    for (const QVariantMap& f : marcadas(QStringLiteral("IdFac"), false)) {
        const PdfPreparado p = PreparaPdfFactura(f.value("IdFac").toLongLong(), NombrePdf::Gestion, modelo,
                                                 false, &serie);
        // An invoice without a finished PDF keeps its earlier FacDocum, and the progress labels
        // are not updated for it.
        if (p.estado != PdfPreparado::Hecho) {
            noHecha(r, p.mensaje, p.estado != PdfPreparado::Omitida);
            continue;
        }
        try {
            base.execute(QStringLiteral("UPDATE Factu SET FacDocum = ? WHERE IdFac = ?"),
                         {p.documento, f.value("IdFac")});
            // Reached only when the update succeeded, so `hechas` counts invoices whose document
            // was really recorded. A database error is noted and the loop continues.
            ++r.hechas;
        } catch (const dao::DaoError& e) {
            noHecha(r, e.description(), false);
        }
        m_rejilla->refresca();
        const QString cliente = f.value("FacCli").toString();
        setTexto(QStringLiteral("ClienExp"), cliente);
        dao::Recordset c =
            base.openRecordset(QStringLiteral("SELECT CliNom FROM Clientes WHERE CliCod = ?"),
                               {cliente}, dao::RecordsetType::Snapshot);
        // A customer that is no longer in Clientes shows an empty name instead of stopping the
        // export.
        setTexto(QStringLiteral("NomCliExp"), c.eof() ? QString() : c.value(0).toString());
        setTexto(QStringLiteral("SerieExp"), texto(QStringLiteral("SeriePan")));
        setTexto(QStringLiteral("FactuExp"), f.value("FacNum").toString());
        setTexto(QStringLiteral("FechaExp"), vb::fechaCorta(f.value("FacFec").toDate()));
        // Lets the labels and the grid repaint during the long loop; it also lets clicks through,
        // which is why `ocupado` was called first.
        QApplication::processEvents();
    }
    base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    muestra(QStringLiteral("Espera"), true);
    ocupado(false);
    rellenaClientes();
    muestraResumen(r, QStringLiteral("Facturas exportadas"));
    return r;
}

// Sends each marked invoice as a message with its document, through Outlook when `cliente` is
// true. Nothing is touched when `puedeEnviar` refuses.
ResumenEnvio FGesDocum::Envia(bool cliente) {
    ResumenEnvio r;
    if (!puedeEnviar(cliente)) return r;
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    ocupado(true);
    const QString carpeta = engine::CarpetaDocumentos();
    for (const QVariantMap& f : marcadas(QStringLiteral("IdFac"), true)) {
        const QString cliente_ = f.value("FacCli").toString();
        const QString email = f.value("FacEMail").toString().trimmed();
        const QString docum = f.value("FacDocum").toString();
        // Series and number for the messages to the user: series A and number 125 give "A/125".
        const QString ref = f.value("FacSer").toString() + u'/' + f.value("FacNum").toString();
        if (email.isEmpty()) {
            noHecha(r, QString::fromUtf8(kMsgSinEMail) + cliente_);
            continue;
        }
        // With no documents folder the path stays empty and every invoice is reported as lacking
        // its document. Testing for a file also rejects an empty FacDocum, since the path would
        // then be the folder itself, such as "docs/".
        const QString ruta = carpeta.isEmpty() ? QString() : carpeta + u'/' + docum;
        if (ruta.isEmpty() || !QFileInfo(ruta).isFile()) {
            // Both texts go into one `arg` call, so a "%2" that happens to be part of the path is
            // not taken for a placeholder.
            noHecha(r, QStringLiteral(
                           "No existe el documento %1 de la factura %2. No se enviará por E-Mail.")
                           .arg(QDir::toNativeSeparators(ruta.isEmpty() ? docum : ruta), ref));
            continue;
        }
        QString error;
        // A failed sending leaves FacEnv as it was, so option 2 can mark the invoice again for
        // another try.
        if (!envia(mensaje(email, ruta), cliente, kServidorDocumentos, &error)) {
            noHecha(r, QStringLiteral("Factura %1 (%2): %3").arg(ref, email, error), false);
            continue;
        }
        // Recorded only after the message has gone. If this update fails the invoice is not
        // counted as done, and its own text tells the user that it was sent all the same.
        try {
            base.execute(
                QStringLiteral("UPDATE Factu SET FacEnv = 1, FacEnvFec = ? WHERE IdFac = ?"),
                {fechaEnvio(), f.value("IdFac")});
            ++r.hechas;
        } catch (const dao::DaoError& e) {
            noHecha(r,
                    QStringLiteral("Factura %1 enviada sin poder anotarlo: %2")
                        .arg(ref, e.description()),
                    false);
        }
        m_rejilla->refresca();
    }
    rellenaClientes();
    ocupado(false);
    // Closes the sending stage: the tabs go away, the grid is disabled and the focus returns to
    // the series box for a new search. MarcaEnvio enables the grid again.
    muestra(QStringLiteral("SSTab1"), false);
    m_rejilla->setEnabled(false);
    muestraResumen(r, QStringLiteral("Facturas enviadas"));
    foco(QStringLiteral("SeriePan"));
    return r;
}

} // namespace einvoice
