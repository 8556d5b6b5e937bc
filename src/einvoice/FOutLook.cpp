/*
 * Builds a mailing list from code, zone and category ranges and sends one message to each marked
 * row that has an address. GeneraListaMailing copies the parties accepted by ControlTopesOutLook
 * into EtiArt, and montaRejilla shows them for marking. Escape in the grid brings up the password
 * frame; the right password sets m_claveBien, without which habilitaEnvio keeps the send button
 * off. Envia reads the marks back from EtiArt, not from the grid, then deletes the list and drops
 * the password, so the next run starts again from the ranges. One class serves customers and
 * suppliers, with m_pro choosing control names, tables and texts.
 */
#include "einvoice/FOutLook.h"

#include "db/Sesion.h"
#include "platform/db/Collation.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"
#include "reports/CorreoDocumento.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace einvoice {

namespace {
constexpr const char* kRejilla = "TDBGrid1";
// Starting value of both the subject and the message text; the text box gets it back whenever it
// is left empty.
constexpr const char* kTexto = "ENVIO DE DOCUMENTO";
} // namespace

// The controls are created here under fixed names and reached later by those names through texto,
// setTexto, muestra and the on... handlers. A name changed here must be changed in each of those
// places too; the compiler will not notice a mismatch.
FOutLook::FOutLook(bool pro)
    : forms::FormBase(pro ? QStringLiteral("FOutLookPro") : QStringLiteral("FOutLook")),
      m_pro(pro) {
    setCaption(pro ? QStringLiteral("Mailing a Proveedores por OUTLOOK")
                   : QStringLiteral("Mailing a Clientes por OUTLOOK"));
    setVentanaTwips({8010, 13905, 1300, 500}, {11055, pro ? 15705 : 15855, 1500, 2500});
    setTituloProceso(QStringLiteral("MAILING POR OUTLOOK"));
    const QString quien = pro ? QStringLiteral("Proveedor") : QStringLiteral("Cliente");

    auto* raiz = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    barra->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    raiz->addWidget(barra);

    auto* rangos = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(rangos);
    // A field takes two grid columns, label and control, so the "Desde" fields use columns 0 and
    // 1, the "Hasta" fields 2 and 3, and the search buttons sit in column 4.
    const auto pon = [g](int fila, int col, const QString& etiqueta, QWidget* w) {
        g->addWidget(new QLabel(etiqueta), fila, col);
        g->addWidget(w, fila, col + 1);
    };
    pon(0, 0, QStringLiteral("Desde ") + quien, forms::textBox(caja(1), 10));
    pon(0, 2, QStringLiteral("Hasta ") + quien, forms::textBox(caja(2), 10));
    g->addWidget(forms::pictureButton(pro ? QStringLiteral("BuscaPro") : QStringLiteral("BuscaCli"),
                                      pro ? QStringLiteral("Acceso a Proveedores")
                                          : QStringLiteral("Acceso a Clientes")),
                 0, 4);
    // Only the supplier window shows the names beside the codes; the key handler of the code boxes
    // fills these two labels.
    if (pro) {
        g->addWidget(forms::label(QStringLiteral("NomPro1")), 1, 1);
        g->addWidget(forms::label(QStringLiteral("NomPro2")), 1, 3);
    }
    pon(2, 0, QStringLiteral("Desde Zona"), forms::textBox(QStringLiteral("Zona1"), 6));
    pon(2, 2, QStringLiteral("Hasta Zona"), forms::textBox(QStringLiteral("Zona2"), 6));
    g->addWidget(forms::pictureButton(QStringLiteral("BuscaZon"), QStringLiteral("Acceso a Zonas")),
                 2, 4);
    pon(3, 0, QString::fromUtf8("Desde Categoría"), forms::textBox(QStringLiteral("Cate1"), 6));
    pon(3, 2, QString::fromUtf8("Hasta Categoría"), forms::textBox(QStringLiteral("Cate2"), 6));
    g->addWidget(
        forms::pictureButton(QStringLiteral("BuscaCate"), QString::fromUtf8("Acceso a Categorías")),
        3, 4);
    if (!pro) {
        pon(4, 0, QString::fromUtf8("Desde Cod. Impresión"),
            forms::textBox(QStringLiteral("CodImp1"), 6));
        pon(4, 2, QString::fromUtf8("Hasta Cod. Impresión"),
            forms::textBox(QStringLiteral("CodImp2"), 6));
    }
    g->addWidget(forms::checkBox(QStringLiteral("Check2"),
                                 pro ? QStringLiteral("&Solo Proveedores con &E-Mail")
                                     : QStringLiteral("&Solo Clientes con &E-Mail")),
                 0, 6);
    g->addWidget(
        forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Marcar todos los registros")), 1,
        6);
    g->addWidget(forms::pictureButton(
                     QStringLiteral("cmnOK"), QStringLiteral("Generar Datos"),
                     forms::iconoPara(QStringLiteral("Aceptar"), QStringLiteral("Generar Datos"))),
                 2, 6);
    g->setColumnStretch(7, 1);
    raiz->addWidget(rangos);

    auto* medio = new QHBoxLayout;
    m_rejilla = new forms::Rejilla(QString::fromLatin1(kRejilla));
    QList<forms::ColumnaRejilla> cols;
    // The order of these fields is relied on twice: by the cols[] indexes below and by the campos
    // table in OrdenaRejilla. A column inserted in the middle must be added in both. EtiPun, the
    // mark, is the one field left open to editing.
    for (const char* c : {"IdEti", "EtiCli", "EtiNomCli", "EtiMemo", "EtiPun"}) {
        forms::ColumnaRejilla col;
        col.campo = QString::fromLatin1(c);
        col.bloqueada = col.campo != QLatin1String("EtiPun");
        cols << col;
    }
    cols[0].oculta = true;
    cols[1].titulo = quien;
    cols[2].titulo = QStringLiteral("Nombre del ") + quien;
    cols[2].ancho = 260;
    cols[3].titulo = QStringLiteral("E-MAIL");
    cols[3].ancho = 220;
    cols[4].titulo = QStringLiteral("Marca");
    cols[4].marca = true;
    m_rejilla->setColumnas(cols);
    m_rejilla->setDescartarPrimeraTecla(true);
    // Remembers the last header clicked, which OrdenaRejilla uses when the grid has no current
    // column.
    connect(m_rejilla->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int columna) { m_columnaOrden = columna; });
    medio->addWidget(m_rejilla, 2);

    auto* mensaje = forms::frame(QStringLiteral("Frame2"));
    auto* gm = new QGridLayout(mensaje);
    gm->addWidget(new QLabel(QStringLiteral("Asunto del Mensaje")), 0, 0);
    auto* asunto = forms::textBox(QStringLiteral("Asunto"), 100);
    asunto->setText(QString::fromLatin1(kTexto));
    gm->addWidget(asunto, 1, 0, 1, 2);
    gm->addWidget(new QLabel(QStringLiteral("Texto del Mensaje")), 2, 0);
    auto* libro = forms::memoBox(QStringLiteral("Libro"));
    libro->setPlainText(QString::fromLatin1(kTexto));
    gm->addWidget(libro, 3, 0, 1, 2);
    gm->addWidget(new QLabel(QStringLiteral("E-Mail Origen")), 4, 0);
    gm->addWidget(forms::comboBox(QStringLiteral("Combo1")), 5, 0, 1, 2);
    gm->addWidget(new QLabel(QStringLiteral("Adjuntar Archivo")), 6, 0);
    gm->addWidget(forms::textBox(QStringLiteral("NomFile")), 7, 0);
    gm->addWidget(
        forms::pictureButton(QStringLiteral("cmnNomFile"), QStringLiteral("Buscar documento")), 7,
        1);
    gm->addWidget(
        forms::checkBox(QStringLiteral("Check3"),
                        QString::fromUtf8("Solicitar confirmación de &lectura de E-Mail")),
        8, 0, 1, 2);
    // Read-only because Envia writes here the address it is working on; typing in it would have no
    // effect on who receives the message.
    auto* para = forms::textBox(QStringLiteral("txtPara"));
    para->setReadOnly(true);
    gm->addWidget(para, 9, 0);
    gm->addWidget(forms::pictureButton(
                      QStringLiteral("cmnSend"), QStringLiteral("Enviar Mensaje CON OUTLOOK"),
                      forms::iconoPara(QStringLiteral("Enviar"), QStringLiteral("Enviar Mensaje"))),
                  9, 1);
    // Stays hidden from formLoad until the user leaves the grid with Escape.
    auto* peligro = forms::frame(QStringLiteral("Peligro"), QStringLiteral("Clave del Supervisor"));
    auto* vp = new QVBoxLayout(peligro);
    vp->addWidget(new QLabel(QStringLiteral("Este proceso necesita clave del supervisor")));
    vp->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 10));
    gm->addWidget(peligro, 10, 0, 1, 2);
    gm->setRowStretch(3, 1);
    medio->addWidget(mensaje, 1);
    raiz->addLayout(medio, 1);

    // Range boxes.
    QStringList cajas{caja(1),
                      caja(2),
                      QStringLiteral("Zona1"),
                      QStringLiteral("Zona2"),
                      QStringLiteral("Cate1"),
                      QStringLiteral("Cate2")};
    if (!pro) cajas << QStringLiteral("CodImp1") << QStringLiteral("CodImp2");
    for (const QString& nombreCaja : cajas) {
        onKeyDown(nombreCaja, [this](forms::Evento& e) {
            if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                descargar();
            }
        });
        // Validates the code when the user presses Enter or types a question mark; other keys pass
        // through untouched. One handler serves all the range boxes and picks the validation by
        // the name of the box.
        onKeyPress(nombreCaja, [this, nombreCaja](forms::Evento& e) {
            if (!e.esEnter() && !e.esCaracter('?')) return;
            // A variable and not a constant, because it is handed to the validation functions with
            // the code, name and result they work on. 13 is the carriage return code, which stands
            // for Enter here.
            int tecla = e.esEnter() ? 13 : '?';
            // The question mark asks for a lookup, so it must not end up as part of the code.
            if (e.esCaracter('?')) e.descartar();
            QString codigo = texto(nombreCaja).trimmed(), nom;
            bool encontrado = false;
            const bool esCodigo = nombreCaja == caja(1) || nombreCaja == caja(2);
            // Enter on an empty box just moves on, leaving that limit open; a question mark on an
            // empty box still goes on to the lookup.
            if (codigo.isEmpty() && e.esEnter()) return;
            if (esCodigo && m_pro)
                reports::ValidaProveedor(tecla, codigo, nom, encontrado);
            else if (esCodigo)
                reports::ValidaCliente(tecla, codigo, nom, encontrado);
            else if (nombreCaja.startsWith(QLatin1String("Zona")))
                reports::ValidaZona(tecla, codigo, nom, encontrado);
            else if (nombreCaja.startsWith(QLatin1String("Cate")))
                reports::ValidaCategoria(tecla, codigo, nom, encontrado);
            else
                reports::ValidaImpuesto(tecla, codigo, nom, encontrado);
            // A code that was not found is wiped, so a range box validated this way does not keep
            // an unknown code.
            setTexto(nombreCaja, encontrado ? codigo : QString());
            if (esCodigo && m_pro)
                setTexto(nombreCaja == caja(1) ? QStringLiteral("NomPro1")
                                               : QStringLiteral("NomPro2"),
                         nom);
            // The party codes are required by GeneraListaMailing, so a wrong one keeps the focus
            // in its box. A wrong zone or category is only cleared and the user may go on, since
            // an empty limit is accepted there.
            if (esCodigo && !encontrado) {
                e.descartar();
                e.detener();
                foco(nombreCaja);
            }
        });
    }
    // In the customer window, going back to the first code box withdraws the password frame. The
    // frame is left as it is in the supplier window.
    onGotFocus(caja(1), [this] {
        if (!m_pro) muestra(QStringLiteral("Peligro"), false);
    });
    onLostFocus(QStringLiteral("Libro"), [this] {
        if (texto(QStringLiteral("Libro")).isEmpty())
            setTexto(QStringLiteral("Libro"), QString::fromLatin1(kTexto));
    });
    // Opens a maintenance window and then returns to the given box. When the form cannot be
    // created nothing opens, but the focus still moves. The handlers below capture this lambda by
    // copy because it is local to the constructor and they outlive it.
    const auto abre = [this](const char* ventana, QString destino) {
        if (auto* f = forms::creaFormulario(QString::fromLatin1(ventana))) f->mostrarModal();
        foco(destino);
    };
    onClick(m_pro ? QStringLiteral("BuscaPro") : QStringLiteral("BuscaCli"),
            [this, abre] { abre(m_pro ? "FProve" : "FClien", caja(1)); });
    onClick(QStringLiteral("BuscaZon"), [abre] { abre("FZonas", QStringLiteral("Zona1")); });
    onClick(QStringLiteral("BuscaCate"), [abre] { abre("FichNom", QStringLiteral("Cate1")); });
    onClick(QStringLiteral("cmnOK"), [this] { GeneraListaMailing(); });
    onClick(QStringLiteral("cmnSend"), [this] { Envia(); });
    onClick(QStringLiteral("cmnNomFile"),
            [this] { EligeAdjunto(texto(QStringLiteral("NomFile"))); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        auto* b = control<forms::BarraHerramientas>(QStringLiteral("Toolbar1"));
        // The click brings an index that is turned into the key given to agregaBoton. Without a
        // toolbar the key is empty and matches no branch.
        const QString clave = b ? b->clave(e.indice) : QString();
        if (clave == QLatin1String("Orden1"))
            OrdenaRejilla(true);
        else if (clave == QLatin1String("Orden2"))
            OrdenaRejilla(false);
        else if (clave == QLatin1String("Calcula"))
            shell::Calculadora();
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
    // Escape is the step from marking to sending: the grid is switched off, so the marks stay put
    // while the password is typed, and the password frame appears. To mark again, the list has to
    // be generated again, which is what switches the grid back on.
    onKeyDown(QString::fromLatin1(kRejilla), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        m_rejilla->refresca();
        db::sesion().EnRejilla = false;
        m_rejilla->setEnabled(false);
        muestra(QStringLiteral("Peligro"), true);
        foco(QStringLiteral("SupPass"));
    });
}

// Gives the code box its name, "Cliente1" or "Prove1" for 1. The constructor creates the boxes
// with it and the rest of the class reads them with it, so the shared code needs no branch of its
// own for each window.
QString FOutLook::caja(int n) const {
    return (m_pro ? QStringLiteral("Prove") : QStringLiteral("Cliente")) + QString::number(n);
}

// Sets the starting ranges and the locked state of the send button. The password handler is
// registered here, and the first call to habilitaEnvio that follows finds m_claveBien still false,
// so the button starts off.
void FOutLook::formLoad() {
    db::Sesion& s = db::sesion();
    // An in-memory source with the field names of the columns stands in until montaRejilla
    // connects the grid to EtiArt, so rows left by an earlier session are not shown on opening.
    m_rejilla->setFuente(std::make_shared<forms::FuenteMemoria>(
        QStringList{"IdEti", "EtiCli", "EtiNomCli", "EtiMemo", "EtiPun"}));
    rellenaCodigos();
    QString a, b, n1, n2;
    // The same variables are reused for each table and only the upper end is taken. The lower
    // boxes are not filled; an empty lower limit lets everything through in ControlTopesOutLook.
    reports::RangoDesdeHasta(a, b, n1, n2, QStringLiteral("rsZon"));
    setTexto(QStringLiteral("Zona2"), b);
    reports::RangoDesdeHasta(a, b, n1, n2, QStringLiteral("rsNCat"));
    setTexto(QStringLiteral("Cate2"), b);
    if (!m_pro) {
        reports::RangoDesdeHasta(a, b, n1, n2, QStringLiteral("rsNImp"));
        setTexto(QStringLiteral("CodImp2"), b);
    }
    s.EnRejilla = false;
    muestra(QStringLiteral("Peligro"), false);
    // The company name is an extra on the subject. If the record cannot be read, the window opens
    // with the default subject instead of failing.
    try {
        if (s.rsEmpresas.isOpen() && s.rsEmpresas.hasCurrent())
            setTexto(QStringLiteral("Asunto"), texto(QStringLiteral("Asunto")) + u' ' +
                                                   s.rsEmpresas["EmpNom"].toString().trimmed());
    } catch (const dao::DaoError&) {
    }
    Which_Account_Number();
    // The send waits for the supervisor's password.
    shell::ProtegeConSupervisor(this, [this] {
        // The one place where m_claveBien becomes true. It has to be set before habilitaEnvio,
        // which reads it, and the button has to be enabled before it is given the focus.
        m_claveBien = true;
        muestra(QStringLiteral("Peligro"), false);
        habilitaEnvio();
        foco(QStringLiteral("cmnSend"));
    });
    habilitaEnvio();
    foco(caja(1));
}

// Closing does not touch EtiArt: a list that was built but not sent stays there until this user
// next builds or sends one.
void FOutLook::formUnload(bool&) {}

// Proposes the code range for the party table; it runs on opening and again after a sending, when
// the old range has been used up.
void FOutLook::rellenaCodigos() {
    QString c1, c2, n1, n2;
    reports::RangoDesdeHasta(c1, c2, n1, n2,
                             m_pro ? QStringLiteral("rsPro") : QStringLiteral("rsCli"));
    setTexto(caja(1), c1);
    setTexto(caja(2), c2);
}

// Decides the sending route: true for the mail server, false for the desktop program. Both the
// send button and Envia go by this answer.
bool FOutLook::rutaServidor() const {
    return AjustesCorreoCompletos();
}

void FOutLook::Which_Account_Number() {
    // The namespace must be written out, because this method has the same name and hides the free
    // function.
    einvoice::Which_Account_Number(this);
    habilitaEnvio();
}

// The button needs the password and at least one way to send. Call it after any change to either;
// nothing refreshes the button by itself.
void FOutLook::habilitaEnvio() {
    habilita(QStringLiteral("cmnSend"),
             m_claveBien && (rutaServidor() || reports::HayProgramaCorreo()));
}

// The three answers drive the loop in GeneraListaMailing. With "0500" as last code, "0501" gives 2
// and ends the list, while a party inside the code range but outside the zones gives 1 and is
// passed over. The first code is not tested here because the query already starts from it.
int FOutLook::ControlTopesOutLook(const QString& codigo, const QString& zona,
                                  const QString& categoria, const QString& email) const {
    // Codes compare as the database orders them.
    const auto menor = [](const QString& a, const QString& b) {
        // Comparing in another order than the ORDER BY of the query could give a 2 too early and
        // cut off parties that belong in the list. The order is that of text, so "10" comes before
        // "9".
        return dao::compareText(a, b) < 0;
    };
    if (menor(texto(caja(2)).trimmed(), codigo)) return 2;
    const QString z1 = texto(QStringLiteral("Zona1")).trimmed(),
                  z2 = texto(QStringLiteral("Zona2")).trimmed();
    const QString c1 = texto(QStringLiteral("Cate1")).trimmed(),
                  c2 = texto(QStringLiteral("Cate2")).trimmed();
    // A party with no zone is not held to the zone range. For the others an empty upper box means
    // no limit: with "01" and an empty Zona2, zone "05" passes. Category follows the same two
    // rules below.
    if (!zona.isEmpty() && (menor(zona, z1) || (!z2.isEmpty() && menor(z2, zona)))) return 1;
    if (!categoria.isEmpty() && (menor(categoria, c1) || (!c2.isEmpty() && menor(c2, categoria))))
        return 1;
    if (marcado(QStringLiteral("Check2")) && email.trimmed().isEmpty()) return 1;
    return 0;
}

// Rebuilds the user's list from the ranges and opens the grid for marking. Returns false when a
// code is missing, the database fails or the source has no party from the first code on; a list
// that comes out empty because the filters rejected everybody still returns true.
bool FOutLook::GeneraListaMailing() {
    habilita(QStringLiteral("Check3"), true);
    const QString desde = texto(caja(1)).trimmed(), hasta = texto(caja(2)).trimmed();
    if (desde.isEmpty() || hasta.isEmpty()) {
        vb::Beep();
        vb::MsgBox(m_pro ? QStringLiteral("Introduzca los Proveedores correctamente.")
                         : QStringLiteral("Introduzca los clientes correctamente."));
        return false;
    }
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    const QString t = m_pro ? QStringLiteral("Prove") : QStringLiteral("Clientes");
    // Prefix of the field names, so "%1Cod" becomes CliCod or ProCod. Only these fixed words are
    // put into the SQL text; whatever the user typed travels as a parameter.
    const QString p = m_pro ? QStringLiteral("Pro") : QStringLiteral("Cli");
    int anadidas = 0;
    bool hay = false;
    try {
        // Deleting the old list, inserting the new rows and marking them belong together: an error
        // in any step leaves the block before commit is reached.
        dao::Transaction tr(base);
        // Only this list's own rows: the user's labels and other work rows stay.
        base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = 'OUTLOK'"),
                     {s.UsuarioActual});
        dao::Recordset r =
            base.openRecordset(QStringLiteral("SELECT %1Cod, %1Nom, %1Zon, %1Cat, %1EMail FROM %2 "
                                              "WHERE %1Cod >= ? ORDER BY %1Cod")
                                   .arg(p, t),
                               {desde}, dao::RecordsetType::Snapshot);
        // Tells whether the source had any party from the first code on, before the filters; it
        // does not say that rows were added.
        hay = !r.eof();
        for (; !r.eof(); r.moveNext()) {
            const int cambia = ControlTopesOutLook(r.value(0).toString(), r.value(2).toString(),
                                                   r.value(3).toString(), r.value(4).toString());
            // The rows come ordered by code, so none after this one can be inside the range.
            if (cambia == 2) break;
            if (cambia == 1) continue;
            // Rows enter unmarked (EtiPun 0). The address is stored trimmed, and Envia later uses
            // this copy and not the party's record.
            base.execute(
                QStringLiteral(
                    "INSERT INTO EtiArt (EtiUsu, EtiPro, EtiProv, EtiAlm, EtiRef, EtiPre, EtiCanE, "
                    "EtiCanS, EtiCli, EtiNomCli, EtiMat, EtiMemo, EtiPun) VALUES (?, 'OUTLOK', '', "
                    "'OUTLOK', 'OUTLOK', 0, 0, 0, ?, ?, '', ?, 0)"),
                {s.UsuarioActual, r.value(0).toString(), r.value(1).toString(),
                 r.value(4).toString().trimmed()});
            ++anadidas;
        }
        if (hay && marcado(QStringLiteral("Check1")))
            base.execute(
                QStringLiteral(
                    "UPDATE EtiArt SET EtiPun = 1 WHERE EtiUsu = ? AND EtiPro = 'OUTLOK' AND "
                    "EtiCli >= ? AND EtiCli <= ?"),
                {s.UsuarioActual, desde, hasta});
        tr.commit();
    } catch (const dao::DaoError& e) {
        vb::MsgBox(
            QStringLiteral("Error nº: %1\r\nDescripción: %2").arg(e.number()).arg(e.description()));
        return false;
    }
    // The codes are kept apart from the boxes, so editing a box after the list is built does not
    // change which rows the grid shows. They are set only after the commit, which leaves the
    // previous values in place on an error.
    m_desde = desde;
    m_hasta = hasta;
    m_construida = true;
    // Runs before the check for an empty source, so the grid stops showing the previous list in
    // that case too.
    montaRejilla();
    if (!hay) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("No existen datos en el fichero origen."));
        return false;
    }
    s.EnRejilla = true;
    m_rejilla->setEnabled(true);
    m_rejilla->setFocus();
    return true;
}

// Connects the grid to the user's rows in EtiArt, ordered by code. The code range narrows them
// only while a list of this window stands; otherwise the rows are chosen by user and kind alone.
void FOutLook::montaRejilla() {
    const db::Sesion& s = db::sesion();
    QString donde = QStringLiteral("EtiUsu = ? AND EtiPro = 'OUTLOK'");
    QVariantList v{s.UsuarioActual};
    if (m_construida) {
        donde += QStringLiteral(" AND EtiCli >= ? AND EtiCli <= ?");
        v << m_desde << m_hasta;
    }
    m_rejilla->setFuente(forms::FuenteDao::tabla(s.dbEmpresa, QStringLiteral("EtiArt"), donde, v,
                                                 QStringLiteral("EtiCli")));
}

// Sorts by the current column or, failing that, by the last header clicked. The table matches the
// column order set in the constructor; a null entry marks a column that does not sort, so the
// hidden IdEti and the e-mail column leave the order as it was.
void FOutLook::OrdenaRejilla(bool ascendente) {
    const int col = m_rejilla->columnaActual() >= 0 ? m_rejilla->columnaActual() : m_columnaOrden;
    static const char* const campos[] = {nullptr, "EtiCli", "EtiNomCli", nullptr, "EtiPun"};
    if (col < 0 || col > 4 || !campos[col]) return;
    // Until a list is built the grid may still hold the in-memory source, so the real one is
    // connected before it is sorted.
    if (!m_construida) montaRejilla();
    m_rejilla->fuente()->ordena(QString::fromLatin1(campos[col]), ascendente);
    m_rejilla->refresca();
}

// Starts from the file already chosen or, with none, from the company's mail folder, which is
// created first so that the dialog has somewhere to open. Cancelling returns an empty name and
// keeps the previous choice.
void FOutLook::EligeAdjunto(const QString& ruta) {
    const db::Sesion& s = db::sesion();
    const QString carpeta =
        os::aBarras(s.CarpetaDatos) + QStringLiteral("/Correo/") + s.EmpresaActual.trimmed();
    QDir().mkpath(carpeta);
    const QString inicio = ruta.trimmed().isEmpty() ? carpeta : ruta;
    const QString elegido = QFileDialog::getOpenFileName(
        this, QString::fromUtf8("Archivos de Banca Electrónica"), inicio,
        QString::fromUtf8("Archivos de Banca Electrónica (*)"));
    if (!elegido.isEmpty()) setTexto(QStringLiteral("NomFile"), elegido);
}

// Sends to the marked rows and returns the count taken and the reasons for the rest. The checks at
// the top return an empty summary and leave both list and password as they were; once the loop has
// run, both are gone.
ResumenEnvio FOutLook::Envia() {
    ResumenEnvio r;
    if (!m_claveBien) return r;
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    // This looks at the rows in the grid, marked or not. With rows but no marks the run goes
    // through, sends nothing and still clears the list.
    if (m_rejilla->numeroFilas() == 0) return r;
    const QString adjunto = texto(QStringLiteral("NomFile")).trimmed();
    if (m_pro && adjunto.isEmpty()) return r;
    // Asked once, so all the messages of a run take the same route.
    const bool servidor = rutaServidor();
    if (!servidor && CuentasCorreo().isEmpty()) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kMsgSinCuenta));
        return r;
    }
    // The rows are copied out and the recordset goes out of scope before the first message, so it
    // is not held open during a slow sending or the delete that follows. The order is that of
    // insertion, whatever sort the grid shows.
    QList<QVariantList> filas;
    {
        dao::Recordset f =
            base.openRecordset(QStringLiteral("SELECT EtiCli, EtiMemo FROM EtiArt WHERE EtiUsu = ? "
                                              "AND EtiPro = 'OUTLOK' AND EtiPun <> 0 "
                                              "ORDER BY IdEti"),
                               {s.UsuarioActual}, dao::RecordsetType::Snapshot);
        for (; !f.eof(); f.moveNext())
            filas << QVariantList{f.value(0), f.value(1)};
    }
    auto* combo = control<QComboBox>(QStringLiteral("Combo1"));
    for (const QVariantList& f : filas) {
        const QString codigo = f[0].toString(), email = f[1].toString().trimmed();
        // A marked party without an address is reported at once and again in the final summary,
        // and the run continues with the next one.
        if (email.isEmpty()) {
            const QString aviso = (m_pro ? QStringLiteral("No existe e-mail del proveedor ")
                                         : QStringLiteral("No existe e-mail del cliente ")) +
                                  codigo;
            r.noHechas << aviso;
            vb::Beep();
            vb::MsgBox(aviso);
            continue;
        }
        setTexto(QStringLiteral("txtPara"), email);
        MensajeCorreo m;
        m.destinatario = email;
        m.asunto = texto(QStringLiteral("Asunto"));
        m.texto = texto(QStringLiteral("Libro"));
        m.textoPorDefecto = QString::fromLatin1(kTextoDocumento);
        m.adjunto = adjunto;
        m.acuseLectura = marcado(QStringLiteral("Check3"));
        // With nothing selected in the list of accounts, index 0 is used.
        m.cuenta = combo && combo->currentIndex() >= 0 ? combo->currentIndex() : 0;
        QString error;
        const bool ok = servidor ? EnviaCorreoServidor(m, kServidorMailing, &error)
                                 : EnviaCorreoCliente(m, &error);
        // A failed message is noted with its code, address and error, and does not stop the
        // others.
        if (ok)
            ++r.hechas;
        else
            r.noHechas << codigo + QStringLiteral(" (") + email + QStringLiteral("): ") + error;
    }
    // The whole list goes, including unmarked rows and those whose message failed. Trying those
    // again means generating the list anew.
    base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = 'OUTLOK'"),
                 {s.UsuarioActual});
    m_construida = false;
    montaRejilla();
    rellenaCodigos();
    // The next sending asks for the password again.
    m_claveBien = false;
    habilitaEnvio();
    // One refused message or missing address is enough to change the icon from information to
    // exclamation.
    vb::MsgBox(r.texto(QStringLiteral("Mensajes enviados")),
               r.noHechas.isEmpty() ? vb::vbInformation : vb::vbExclamation);
    foco(caja(1));
    return r;
}

} // namespace einvoice
