/*
 * Gives the document windows their shared Enter, number, footer and menu behaviour. A step bound
 * with alIntro runs with m_focoFijado cleared; if it calls enfoca the flag is set and the key
 * event is stopped, so the chosen box keeps the focus. The line checks read their boxes by name
 * and look articles up in the session's own recordsets, so a search here moves the current row for
 * every user of that session object.
 */
#include "editors/VentanaDocumento.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/forms/Controles.h"
#include "platform/vb/Format.h"
#include "shell/Consultas.h"
#include "shell/Permisos.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"
#include "shell/fMenu.h"

#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace editors {

// The open test comes first, so a closed recordset counts as "not found" and is never searched.
bool busca(dao::Recordset& rs, const char* indice, const QVariantList& claves) {
    return rs.isOpen() && engine::buscaIgual(rs, indice, claves);
}

void VentanaDocumento::alIntro(const char* caja, std::function<void()> paso) {
    onKeyPress(QLatin1String(caja), [this, paso](forms::Evento& e) {
        if (!e.esEnter()) return;
        // Cleared before the step, because an enfoca called outside an Enter step leaves the flag
        // set and would stop this Enter too.
        m_focoFijado = false;
        paso();
        if (m_focoFijado) e.detener();
    });
}

void VentanaDocumento::enfoca(const QString& nombre) {
    m_focoFijado = true;
    foco(nombre);
}

double VentanaDocumento::valor(const char* caja) const {
    return shell::ValorDeTexto(texto(QLatin1String(caja)));
}

void VentanaDocumento::ponValor(const char* caja, double v, const QString& formato) {
    setTexto(QLatin1String(caja), fmt(v, formato));
}

QString VentanaDocumento::fmt(double v, const QString& formato) {
    return vb::Format(v, formato.isEmpty() ? QStringLiteral("0.00") : formato);
}

QLineEdit* VentanaDocumento::cajaTotal(QBoxLayout* pie, const QString& caption) {
    auto* marco = forms::frame(QStringLiteral("Frame2"));
    auto* l = new QVBoxLayout(marco);
    l->addWidget(new QLabel(caption));
    auto* tot = forms::textBox(QStringLiteral("CabTot"), 12);
    tot->setAlignment(Qt::AlignRight);
    QFont grande = tot->font();
    grande.setBold(true);
    // Scaled from the box's own font: 10 points become 13.
    grande.setPointSizeF(grande.pointSizeF() * 1.3);
    tot->setFont(grande);
    l->addWidget(tot);
    pie->addWidget(marco);
    return tot;
}

void VentanaDocumento::habilitaEntradasMenu(const QStringList& captions, bool habilitado) {
    shell::fMenu* menu = shell::fMenu::instancia();
    if (!menu) return;
    // The search is recursive, so entries of nested menus are found too; a caption must equal the
    // action's text exactly, any "&" included.
    for (QAction* a : menu->findChildren<QAction*>())
        if (captions.contains(a->text())) a->setEnabled(habilitado);
    // The loop enables entries without looking at the user's rights, so these have to be applied
    // after it.
    if (habilitado) shell::AplicaPermisosMenu();
}

void VentanaDocumento::SalirPrograma() {
    descargar();
}

bool VentanaDocumento::consultaArticuloLinea(forms::Evento& e) {
    if ((e.tecla != Qt::Key_F11 && e.tecla != Qt::Key_F12) || e.nombre != QLatin1String("HisRef"))
        return false;
    const QString almacen = texto(QStringLiteral("HisAlm")).trimmed().toUpper();
    if (e.tecla == Qt::Key_F11) shell::ConsultaF11Almacen(e.control, almacen);
    else shell::ConsultaF12Almacen(e.control, almacen);
    e.descartar();
    return true;
}

bool VentanaDocumento::lineaConMatricula() {
    dao::Recordset& art = db::sesion().rsArticulo;
    // The order of the tests matters: busca must have placed rsArticulo on the article before
    // ArtMat is read from its current row.
    if (texto(QStringLiteral("HisTLin")) != QLatin1String("1") ||
        !busca(art, "ArtCodKey", {texto(QStringLiteral("HisRef"))}) ||
        engine::numero(art, "ArtMat") != 1) {
        setTexto(QStringLiteral("HisMat"), QString());
        return false;
    }
    return true;
}

void VentanaDocumento::liberaRecordsetsDocumento() {
    db::Sesion& s = db::sesion();
    for (dao::Recordset* rs : {&s.rsHisto, &s.rsCabece, &s.rsSeries})
        if (rs->isOpen()) shell::LiberaRecordset(*rs);
}

} // namespace editors
