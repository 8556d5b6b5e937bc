/*
 * Runs the purge from a locked window: the supervisor password opens the boxes, the typed words
 * start the deletion, and the window locks itself again afterwards. Typing is the only trigger,
 * since leaving the Confirma box with text in it calls confirma. BorraArticulos reads the ranges,
 * shows each row in two labels and notes in m_borrado that something went. That flag lasts until
 * the window closes, when formUnload uses it to decide on compacting the company database.
 */
#include "stock/FBorFam.h"

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Supervisor.h"
#include "stock/InventarioConjunto.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcBorFam, "telvar.stock.borfam")

namespace stock {

namespace {
const QString kConfirmacion = QStringLiteral("BORRAR ARTICULOS");
}

FBorFam::FBorFam()
    : VentanaOperacion(QStringLiteral("FBorFam"), QStringLiteral("Borrado de Bloques de Artículos  por Familias"),
                       {7140, 11310, 1200, 1005}, {7860, 12900, 1800, 1800}) {
    agregaPeligro();
    auto* aviso = forms::label(QString(), QStringLiteral(
        "Proceso para realizar a principio de año, que elimina los artículos con los que ya no se trabaja. "
        "Realice antes una copia de seguridad."));
    aviso->setWordWrap(true);
    cuerpo()->addWidget(aviso);
    QGridLayout* g = agregaRangos({pares::articulo(), pares::familia(true)});
    // Read after the ranges are in the grid, so the confirmation lands on the first row below
    // them.
    const int fila = g->rowCount();
    g->addWidget(forms::label(QString(), QStringLiteral("Para continuar Teclee BORRAR ARTICULOS")), fila, 0, 1, 2);
    auto* c = forms::textBox(QStringLiteral("Confirma"), 16);
    c->setFixedWidth(170);
    g->addWidget(c, fila, 2, 1, 2);

    auto* marco = forms::frame(QStringLiteral("frmBorrando"), QStringLiteral("Borrando Artículo "));
    auto* b = new QGridLayout(marco);
    // Index minus 13 gives columns 0 and 1. The run writes the warehouse to index 13 and the
    // article to 14, so these numbers must match those in BorraArticulos.
    for (int i : {13, 14}) {
        auto* l = forms::label(QStringLiteral("Label1"));
        forms::setIndiceControl(l, i);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        b->addWidget(l, 0, i - 13);
    }
    cuerpo()->addWidget(marco);
    cuerpo()->addStretch();
    setPrimerCampo(QStringLiteral("SupPass"));
    onLostFocus(QStringLiteral("Confirma"), [this] {
        // An empty box must be ignored: confirma empties it itself, and passing through the box
        // without typing is no answer.
        if (!texto(QStringLiteral("Confirma")).isEmpty()) confirma();
    });
}

void FBorFam::cargaVentana() {
    protegeConSupervisor([this] { bloquea(false); }, QStringLiteral("Articulo1"));
    // Locked at load; the callback above is what opens the boxes.
    bloquea(true);
}

void FBorFam::bloquea(bool bloqueada) {
    // Confirma is in the list because its text starts the deletion. SupPass is not, as it must
    // take the password while the rest is locked.
    for (const char* c : {"Articulo1", "Articulo2", "Familia1", "Familia2", "Confirma", "BuscaArt", "BuscaFam"})
        habilita(QString::fromLatin1(c), !bloqueada);
}

void FBorFam::confirma() {
    // The comparison is case sensitive and takes the whole text: "BORRAR" alone is refused, and no
    // article is touched.
    if (texto(QStringLiteral("Confirma")) != kConfirmacion) {
        vb::Beep();
        setTexto(QStringLiteral("Confirma"), QString());
        foco(QStringLiteral("Articulo1"));
        return;
    }
    // The result is not looked at: errors are shown inside, and the window locks again whether or
    // not anything was deleted.
    BorraArticulos();
    vb::Beep();
    setTexto(QStringLiteral("Confirma"), QString());
    setTexto(QStringLiteral("SupPass"), QString());
    // Another run needs the password again.
    bloquea(true);
    foco(QStringLiteral("SupPass"));
}

ResultadoBorrado FBorFam::BorraArticulos() {
    ParametrosBorrado p;
    p.articulos = rango(QStringLiteral("Articulo"));
    p.familias = rango(QStringLiteral("Familia"));
    // The work rows of a joint inventory being printed or of a count being typed stay.
    const QString ruta = db::sesion().RutaBaseEmpresa;
    CerrojoConjunto conjunto(ruta), regul(ruta, kCerrojoRegularizacion);
    // A lock that is not obtained does not stop the purge. It only turns its flag off, and both
    // lock objects live until the function returns, so they cover the whole deletion.
    p.limpiaConjunto = conjunto.intenta();
    p.limpiaRegularizacion = regul.intenta();
    ResultadoBorrado r;
    try {
        // The stock:: prefix is needed, because the method of the same name hides the free
        // function that does the work.
        r = stock::BorraArticulos(db::sesion().dbEmpresa, p,
                                  [this](const QString& alm, const QString& art, const QString&) {
                                      setTexto(QStringLiteral("Label1"), alm, 13);
                                      setTexto(QStringLiteral("Label1"), art, 14);
                                  });
    } catch (const dao::DaoError& e) {
        muestraError(e);
    }
    // Only ever set, never cleared: if a first run deletes and a second finds nothing, the close
    // still compacts.
    if (r.algo()) m_borrado = true;
    return r;
}

void FBorFam::formUnload(bool& cancelar) {
    VentanaOperacion::formUnload(cancelar);
    // Waiting for the close makes several runs share one compaction.
    if (m_borrado) CompactaBase();
}

bool FBorFam::CompactaBase() {
    db::Sesion& s = db::sesion();
    try {
        // Only this user's work rows: the others' registrations and print buffers are theirs.
        s.dbEmpresa.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual});
    } catch (const dao::DaoError& e) {
        qCWarning(lcBorFam) << "work rows left:" << e.number();
    }
    // Any other file name ends here, with the user's work rows already deleted. The case of the
    // letters does not matter.
    if (!s.RutaBaseEmpresa.endsWith(QStringLiteral("gesvornw.mdb"), Qt::CaseInsensitive)) return false;
    // With another workstation in the company the file cannot be replaced: left as it is.
    if (s.dbEmpresa.isOpen() && s.dbEmpresa.othersPresent()) return false;
    vb::MsgBox(QStringLiteral(" Compactando la Base de Datos. Pulse una tecla y espere un momento que finalice. "),
               vb::vbInformation);
    db::BorraProcesosUsuario();
    bool hecho = false;
    try {
        dao::Workspace::compactInPlace(s.RutaBaseEmpresa, db::ConexionEmpresa());
        // Repair follows only a compaction that did not throw; otherwise hecho stays false.
        dao::Workspace::repairDatabase(s.RutaBaseEmpresa, db::ConexionEmpresa());
        hecho = true;
    } catch (const dao::DaoError& e) {
        // A database held by someone else is passed over without a message; the false result is
        // the only sign.
        if (e.number() != dao::err::HeldExclusively)
            for (const auto& item : e.errors())
                vb::MsgBox(QStringLiteral("¡Falló la compactación \rNúmero de error: %1\r%2")
                               .arg(item.number)
                               .arg(item.description));
    }
    // Outside the try, so the files are opened again after a failed compaction as well.
    db::AbreFicheros();
    return hecho;
}

}  // namespace stock
