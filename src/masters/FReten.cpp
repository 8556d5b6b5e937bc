/*
 * Edits the company's withholding rates in a grid over the Rete table and shows a fixed sheet of
 * reference percentages. Loading FReten calls leeRetenciones, which binds the rows and defines the
 * columns; each edited cell then passes through antesDeCelda before it is accepted. The session
 * flag EnRejilla is switched as the user enters and leaves the grid. FInfRete is opened from the
 * help button and is independent of the table: its figures are literal text.
 */
#include "masters/FReten.h"

#include "db/EnlaceContable.h"
#include "db/Sesion.h"
#include "masters/Disposicion.h"
#include "masters/MaestroBase.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace masters {

namespace {
// Positions in the column list of leeRetenciones; reordering that list means changing these too.
// Position 2, the definition, has no constant because antesDeCelda takes its text unchecked.
constexpr int kColCodigo = 0, kColPorcentaje = 1, kColCtaIng = 3, kColCtaRet = 4;
}

FReten::FReten() : forms::FormBase("FReten") {
    setCaption("Fichero de Retenciones");
    setVentanaTwips({5160, 11265, 1500, 500}, {6195, 13215, 2000, 2000});
    auto* v = new QVBoxLayout(this);
    m_lista = new forms::Rejilla("dbgRete");
    m_lista->setDescartarPrimeraTecla(true);
    m_lista->setFilaNueva(true);
    v->addWidget(m_lista, 1);
    auto* nota = etiquetaDe(
        "Si no se pone cuenta de retenciones, cuando se contabilize aplicaremos automáticamente la "
        "cuenta contable del cliente para grabar el importe de retención.");
    nota->setWordWrap(true);
    v->addWidget(nota);
    auto* h = new QHBoxLayout;
    auto* ayuda = forms::pictureButton("cmnHelp", "Consulta de Retenciones", forms::iconoPara("Consulta", "Consulta de Retenciones"));
    h->addWidget(ayuda);
    h->addStretch();
    h->addWidget(forms::commandButton("cmnSalir", "&Salir"));
    v->addLayout(h);

    onBeforeColUpdate("dbgRete", [this](forms::Evento& e) { antesDeCelda(e); });
    onBeforeInsert("dbgRete", [](forms::Evento& e) {
        // A new row starts at 0 %: the percentage is required by the table.
        QVariantMap m = e.valor.toMap();
        // Only a missing percentage is filled in, so one already typed in the new row is kept.
        if (!m.contains("RetePor")) m["RetePor"] = 0.0;
        e.valor = m;
    });
    onClick("dbgRete", [] { db::sesion().EnRejilla = true; });
    onKeyDown("dbgRete", [this](forms::Evento& e) {
        // Any key marks the grid as in use, and Escape then clears the mark, so this line has to
        // come before the Escape test. The focus goes to the exit button, one step from closing.
        db::sesion().EnRejilla = true;
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        db::sesion().EnRejilla = false;
        foco("cmnSalir");
    });
    onLostFocus("dbgRete", [] { db::sesion().EnRejilla = false; });
    onClick("cmnHelp", [this] {
        forms::abreFormulario("FInfRete", true);
        shell::MensajeEstado(0);
    });
    onClick("cmnSalir", [this] { descargar(); });
}

void FReten::formLoad() {
    // The process title is set only when the window is not modal.
    if (!esModal()) setTituloProceso(QString::fromLatin1(kProcesoFicheros));
    db::sesion().EnRejilla = true;
    leeRetenciones();
}

// Can be called again at any time to refresh the list. The condition also leaves out rows whose
// code is Null, since in SQL comparing Null with <> is not true. A database error is shown and
// does not leave the method.
void FReten::leeRetenciones() {
    const db::Sesion& s = db::sesion();
    try {
        m_lista->setFuente(forms::FuenteDao::tabla(s.dbEmpresa, "Rete", "ReteCod <> ''", {}, "ReteCod"));
        m_lista->setColumnas({columna("ReteCod", "Código", QString(), 70),
                              columna("RetePor", "% Retención", s.FormatoPorcentaje, 90),
                              columna("ReteNom", "Definición", QString(), 230),
                              columna("ReteCtaIng", "Cta. de Ingresos", QString(), 120),
                              columna("ReteCtaRet", "Cta. de Retenciones", QString(), 130)});
        m_lista->refrescaFinal();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

// A refusal sets e.cancelar and returns early, which also skips the cursor move at the end, so the
// user stays on the cell to correct it. Codes are trimmed and upper-cased before they are compared
// and stored: " a1 " becomes A1.
void FReten::antesDeCelda(forms::Evento& e) {
    const db::Sesion& s = db::sesion();
    if (e.columna == kColCodigo) {
        const QString cod = e.valor.toString().trimmed().toUpper();
        if (cod.isEmpty()) {
            vb::MsgBox(QString::fromUtf8(kMsgCodigoReteVacio), vb::vbCritical);
            e.cancelar = true;
            return;
        }
        // Another row with the code: refused here, so the row stays for correction.
        if (cod != e.valorAnterior.toString()) {
            // Reached only when the code differs from the cell's previous value. Retyping the same
            // code must not get here, as the count would find the row itself and report it as
            // repeated.
            try {
                dao::Recordset r = s.dbEmpresa.openRecordset("SELECT COUNT(*) FROM Rete WHERE ReteCod = ?", {cod},
                                                             dao::RecordsetType::Snapshot);
                if (r.value(0).toInt() > 0) {
                    vb::MsgBox(QString::fromUtf8(kMsgCodigoReteRepetido), vb::vbCritical);
                    e.cancelar = true;
                    return;
                }
            } catch (const dao::DaoError&) {
            }
        }
        e.valor = cod;
    } else if (e.columna == kColPorcentaje) {
        // Only a blank is refused here; 0 is a valid rate.
        if (e.valor.toString().trimmed().isEmpty()) {
            vb::MsgBox(QString::fromUtf8(kMsgPorcentajeVacio), vb::vbCritical);
            e.cancelar = true;
            return;
        }
    } else if ((e.columna == kColCtaIng || e.columna == kColCtaRet) && !e.valor.toString().isEmpty() &&
               !s.EmpresaEnlazada.isEmpty()) {
        // The account is kept whatever the check says; the check tells what is missing.
        db::CompruebaEnlaceContable(s.EmpresaEnlazada);
    }
    // The cursor moves on to the next cell, as a Tab would.
    const int siguiente = e.columna + 1;
    // Delayed until control returns to the event loop, so the cursor moves after this handler has
    // ended and not in the middle of the cell update. With this as context object, the call is
    // dropped if the window is destroyed first. From the last column, 4, the next would be 5 and
    // nothing moves.
    QTimer::singleShot(0, this, [this, siguiente] {
        if (siguiente < 5) m_lista->setColumnaActual(siguiente);
    });
}

// Replaces the base class handling with nothing; Escape is dealt with by the grid's own key
// handler.
void FReten::formKeyDown(forms::Evento&) {}

// ---- the reference sheet ----------------------------------------------------------------------

FInfRete::FInfRete() : forms::FormBase("FInfRete") {
    setCaption("Información de los % de Retenciones");
    setVentanaTwips({7260, 8955, 1300, 5500}, {7725, 12120, 2500, 2000});
    struct Linea { const char* grupo; const char* concepto; const char* porcentaje; };
    // An empty group means the line belongs to the group above. The percentages are plain text, so
    // changing a rate in Rete does not alter this sheet.
    static const Linea kLineas[] = {
        {"Rendimientos del trabajo", "Administradores y miembros de Consejos de Admon.", "35 %"},
        {"", "Impartición de cursos, seminarios, conferencias, etc", "15 %"},
        {"", "Resto con caracter general", "SF"},
        {"Rendimientos Capital Mobiliario", "Tipo General", "19 %"},
        {"", "Letras del Tesoro", "  0 %"},
        {"Rendimientos Act. Económicas", "Actividad Profesional", "35 %"},
        {"", "Inicio de Actividad Profesional", "  7 %"},
        {"Ganancias Patrimoniales", "Fondos de Inversión", "19 %"},
        {"", "Premios en metálico", "19 %"},
        {"Otras Rentas", "Arrendamientos y Subarrendamientos de inmuebles", "19 %"},
        {"", "Propiedad intelectual e industrial, arrendamiento de muebles, negocios o minas", "19 %"},
        {"", "Derechos de Imagen", "24 %"},
        {"Pagos Fraccionados", "Actividades en estimación directa", "20 %"},
        {"", "Actividades en estimación objetiva:", ""},
        {"", "    - Tipo General", "  4 %"},
        {"", "    - Con un asalariado", "  3 %"},
        {"", "    - Sin personal asalariado", "  2 %"},
        {"", "Actividades agricolas, ganaderas o pesqueras", "  2 %"},
    };
    auto* v = new QVBoxLayout(this);
    auto* marco = forms::frame("Frame1");
    auto* g = new QGridLayout(marco);
    g->setVerticalSpacing(2);
    int r = 0;
    for (const Linea& l : kLineas) {
        // Each group but the first is preceded by a rule that takes a grid row of its own. The
        // first group fills rows 0 to 2, its rule goes in row 3 and the second group starts in row
        // 4.
        if (*l.grupo && r > 0) {
            auto* raya = new QFrame;
            raya->setFrameShape(QFrame::HLine);
            g->addWidget(raya, r++, 0, 1, 3);
        }
        auto* grupo = etiquetaDe(QString::fromUtf8(l.grupo));
        QFont f = grupo->font();
        f.setBold(true);
        grupo->setFont(f);
        g->addWidget(grupo, r, 0);
        auto* concepto = etiquetaDe(QString::fromUtf8(l.concepto));
        concepto->setWordWrap(true);
        g->addWidget(concepto, r, 1);
        auto* por = etiquetaDe(QString::fromUtf8(l.porcentaje));
        por->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(por, r, 2);
        ++r;
    }
    g->setColumnStretch(1, 1);
    v->addWidget(marco, 1);
    v->addWidget(etiquetaDe("SF = Segun la formula establecida para el cálculo de las retenciones del trabajo."));
}

}  // namespace masters
