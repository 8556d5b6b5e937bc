/*
 * Supplies what the windows of the mass stock and price operations share: ready-made range pairs,
 * a progress frame, a supervisor lock and the registration of the windows by name. rango() turns
 * the boxes of a pair back into a RangoCodigos for a run. The functor from progreso() is handed to
 * the run and fills the labels that agregaProgreso() created, which it finds by name and index, so
 * the two must keep the same names. In the same way protegeConSupervisor() hooks the SupPass box
 * that agregaPeligro() draws, so the box has to exist first.
 */
#include "stock/VentanasOperacion.h"

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "platform/forms/Registro.h"
#include "shell/RegistroProcesos.h"
#include "shell/Supervisor.h"
#include "stock/CambiosPrecios.h"
#include "stock/FBorFam.h"
#include "stock/FCboStock.h"
#include "stock/FCopAlm.h"
#include "stock/FInvReg.h"
#include "stock/FSupDto.h"
#include "stock/FTrasAlm.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace stock {

using reports::ParRango;

namespace pares {

namespace {
// Works on its own copy of the pair; without an icon the look-up fields keep their defaults.
ParRango conIcono(ParRango p, bool icono, const char* nombre, const char* tooltip, const char* ventana) {
    if (!icono) return p;
    p.icono = QString::fromLatin1(nombre);
    p.iconoTooltip = QString::fromUtf8(tooltip);
    p.iconoVentana = QString::fromLatin1(ventana);
    return p;
}
}  // namespace

// With `unico` the pair has a single box, and rango() then gives the same code for both ends. The
// caption is decoded as UTF-8 because it can carry accents, as the default one does.
ParRango almacen(bool unico, const char* titulo, bool icono) {
    ParRango p{"Almacen", "NomAlm", QString::fromUtf8(titulo), 6, "rsNAlm", reports::ValidaAlmacen};
    p.unico = unico;
    return conIcono(p, icono, "BuscaAlm", "Acceso a Nombres de Almacén", "FichNom");
}

ParRango articulo(bool icono) {
    ParRango p{"Articulo", "NomArt", "Artículo", 15, "rsArt", reports::ValidaArticulo};
    p.codigoEAN = true;
    return conIcono(p, icono, "BuscaArt", "Acceso a Artículos", "FArti");
}

ParRango familia(bool completo, bool icono) {
    ParRango p{"Familia", "NomFam", "Familia", 6, "rsFam", reports::ValidaFamilia,
               completo ? ParRango::Defecto::Completo : ParRango::Defecto::SoloHasta,
               ParRango::Ausente::VaciaAmbosYSigue};
    return conIcono(p, icono, "BuscaFam", "Acceso a Familias", "FFami");
}

ParRango tarifa(bool icono) {
    ParRango p{"Tarifa", "NomTar", "Tarífa", 6, "rsNTar", reports::ValidaTarifa};
    return conIcono(p, icono, "BuscaTar", "Acceso a Nombres de Tarífas", "FichNom");
}

}  // namespace pares

// Boxes are named after the pair plus "1" and "2", so "Almacen" reads Almacen1 and Almacen2.
// Without a second box the code serves as both ends: "01" gives {"01", "01"}. The codes are
// trimmed but their order is not checked, so an inverted range comes back as typed.
RangoCodigos VentanaOperacion::rango(const QString& par) const {
    const QString d = texto(par + QStringLiteral("1")).trimmed();
    if (!buscaControl(par + QStringLiteral("2"))) return {d, d};
    return {d, texto(par + QStringLiteral("2")).trimmed()};
}

void VentanaOperacion::agregaProgreso(bool conGrupo) {
    auto* marco = forms::frame(QStringLiteral("frmProceso"), QStringLiteral("Registro en Proceso "));
    auto* g = new QGridLayout(marco);
    // Both code labels are called Label1 and differ only in their index, which is how progreso()
    // addresses them.
    const auto fila = [&](int indice, const QString& nombre, int f) {
        auto* c = forms::label(QStringLiteral("Label1"));
        forms::setIndiceControl(c, indice);
        c->setMinimumWidth(110);
        c->setFrameShape(QFrame::Panel);
        c->setFrameShadow(QFrame::Sunken);
        auto* n = forms::label(nombre);
        n->setFrameShape(QFrame::Panel);
        n->setFrameShadow(QFrame::Sunken);
        g->addWidget(c, f, 0);
        g->addWidget(n, f, 1);
    };
    // Without a group there is no Label1(13); progreso() tests for that control before it looks up
    // a group name.
    if (conGrupo) fila(13, QStringLiteral("Nombre7"), 0);
    fila(14, QStringLiteral("Nombre8"), 1);
    g->setColumnStretch(1, 1);
    cuerpo()->addWidget(marco);
}

// Matches the whole text exactly, in labels at any depth of the window; when none matches, nothing
// happens.
void VentanaOperacion::renombraTitulo(const QString& de, const QString& a) {
    for (QLabel* l : findChildren<QLabel*>())
        if (l->text() == de) l->setText(a);
}

void VentanaOperacion::agregaPeligro(const QString& marco) {
    auto* f = forms::frame(marco);
    auto* h = new QHBoxLayout(f);
    h->addWidget(forms::label(QString(), QStringLiteral("Clave del Supervisor")));
    auto* clave = forms::passwordBox(QStringLiteral("SupPass"), 10);
    clave->setFixedWidth(120);
    h->addWidget(clave);
    auto* aviso = forms::label(QString(), QStringLiteral("Este proceso sólo puede realizarlo el Supervisor del sistema."));
    aviso->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    h->addWidget(aviso, 1);
    cuerpo()->addWidget(f);
}

// The stored password is read once, at hooking time, and captured by both handlers, so a change
// made later is not seen by a window already hooked.
void VentanaOperacion::protegeConSupervisor(std::function<void()> desbloquea, const QString& campo) {
    // Checked on leaving the box and on Enter: while the rest of the window is locked there may
    // be no other box for the focus to go to.
    const QString guardada = shell::CompruebaSupervisor();
    const auto comprueba = [this, desbloquea, campo, guardada] {
        const QString tecleada = texto(QStringLiteral("SupPass"));
        if (tecleada.isEmpty()) return;
        // Emptied before the check goes on, because one entry can arrive twice: Enter runs the
        // check, the focus then moves and the lost-focus handler runs it again. The second call
        // finds an empty box and returns, so neither the message nor `desbloquea` is repeated.
        setTexto(QStringLiteral("SupPass"), QString());
        if (guardada.isEmpty()) {
            vb::MsgBox(QStringLiteral("No hay clave de supervisor. La clave del supervisor se fija al instalar "
                                      "el programa."),
                       vb::vbExclamation);
            return;
        }
        if (!shell::ClaveCorrecta(tecleada, guardada)) {
            vb::Beep();
            // The focus change that brought us here may still be under way, so the box takes the
            // focus back in a later turn of the event loop, provided the window is still visible.
            QTimer::singleShot(0, this, [this] {
                if (isVisible()) foco(QStringLiteral("SupPass"));
            });
            return;
        }
        desbloquea();
        foco(campo);
        // Leaving the box with Tab may still land on the next box of the old order.
        QTimer::singleShot(0, this, [this, campo] {
            if (isVisible()) foco(campo);
        });
    };
    onGotFocus(QStringLiteral("SupPass"), [this](forms::Evento&) { setTexto(QStringLiteral("SupPass"), QString()); });
    onLostFocus(QStringLiteral("SupPass"), [comprueba](forms::Evento&) { comprueba(); });
    onKeyPress(QStringLiteral("SupPass"), [comprueba](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        comprueba();
    });
}

Progreso VentanaOperacion::progreso() {
    // An invalid clock lets the first row of each run through at once. The functor captures
    // `this`, so it must not outlive the window.
    m_reloj.invalidate();
    return [this](const QString& grupo, const QString& articulo, const QString& nombre) {
        // Rows that come within 100 ms of the last one shown are dropped, not queued: of rows at
        // 0, 40, 90 and 130 ms, those at 0 and 130 appear. The last row of a run may therefore not
        // be shown.
        if (m_reloj.isValid() && m_reloj.elapsed() < 100) return;
        m_reloj.start();
        // The group's name is queried when the group changes, not for each row shown.
        if (buscaControl(QStringLiteral("Label1"), 13) && grupo != m_grupo) {
            m_grupo = grupo;
            m_nombreGrupo.clear();
            // The name is decoration: a database error here leaves it blank instead of breaking
            // the run from inside its own callback.
            try {
                // The group may be a warehouse or a tariff; tariff names are searched when no
                // warehouse has the code. A text that is neither leaves the name empty.
                for (const char* sql : {"SELECT NAlmNom FROM NomAlm WHERE NAlmCod = ?",
                                        "SELECT NTarNom FROM NomTar WHERE NTarCod = ?"}) {
                    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
                        QString::fromLatin1(sql), {grupo}, dao::RecordsetType::Snapshot);
                    if (!rs.eof()) {
                        m_nombreGrupo = rs.value(0).toString();
                        break;
                    }
                }
            } catch (const dao::DaoError&) {
            }
            setTexto(QStringLiteral("Label1"), grupo, 13);
            setTexto(QStringLiteral("Nombre7"), m_nombreGrupo);
        }
        setTexto(QStringLiteral("Label1"), articulo, 14);
        setTexto(QStringLiteral("Nombre8"), nombre);
        // The run keeps the event loop busy, so the labels repaint only if events are processed
        // here. User input is held back so that a click or a key cannot close the window or start
        // something else in the middle of a run.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void VentanaOperacion::muestraError(const dao::DaoError& e) {
    vb::MsgBox(shell::TextoErroresDao(e), vb::vbCritical);
}

void registraOperaciones() {
    forms::registraFormulario(QStringLiteral("FInvReg"), [] { return new FInvReg; });
    forms::registraFormulario(QStringLiteral("FCopAlm"), [] { return new FCopAlm; });
    forms::registraFormulario(QStringLiteral("FBorFam"), [] { return new FBorFam; });
    forms::registraFormulario(QStringLiteral("FCboStock"), [] { return new FCboStock; });
    forms::registraFormulario(QStringLiteral("FTrasAlm"), [] { return new FTrasAlm; });
    // One class serves two window names; the flag given to the constructor tells them apart.
    forms::registraFormulario(QStringLiteral("FSupDto1"), [] { return new FSupDto(false); });
    forms::registraFormulario(QStringLiteral("FSupDto2"), [] { return new FSupDto(true); });
    registraCambiosPrecios();
}

}  // namespace stock
