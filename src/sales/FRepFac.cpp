/*
 * Prints again the invoices that fall within limits of customer, number, date and print code for
 * one series. The window takes its range and model frames from a RangoFacturacion, which also
 * checks the input and parses numbers and dates. Confirming a series proposes a range; the print
 * button gathers the limits, has PreparaRepeticionFacturas prepare the run and then shows the
 * chosen model over the current user's CabAux rows. The series goes through the shared session, so
 * it stays set there afterwards.
 */
#include "sales/FRepFac.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/report/Formula.h"
#include "reports/CRXI.h"
#include "sales/ConsultaFacturas.h"
#include "sales/FVerFac.h"
#include "sales/RangoFacturacion.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace sales {

FRepFac::FRepFac(QWidget* parent) : FormBase(QStringLiteral("FRepFac"), parent) {
    setCaption(QStringLiteral("Repetición de Facturas"));
    setVentanaTwips({6900, 10290, 1200, 1200}, {7470, 11490, 2500, 3000});
    setTituloProceso(QStringLiteral("REPETICION DE DOCUMENTOS"));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    v->addWidget(BarraFacturas({"-", "Calcula", "-", "", "", "Buscar", "-", "Salir"}));

    m_rango = new RangoFacturacion(this, kCamposFRepFac);
    m_rango->setAlConfirmarSerie([this] { serieIntro(); });
    auto* cuerpo = new QHBoxLayout;
    cuerpo->addWidget(m_rango->marcoRangos(), 3);
    auto* derecha = new QVBoxLayout;
    derecha->addWidget(m_rango->marcoModelo(), 1);
    derecha->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("&Imprimir")));
    cuerpo->addLayout(derecha, 2);
    v->addLayout(cuerpo, 1);

    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
    // The number limits last for one visit to the button: imprime() has already copied them into
    // its range when it sends the focus back to the series box.
    onLostFocus(QStringLiteral("Imprimir"), [this] {
        setTexto(QStringLiteral("Docum1"), QString());
        setTexto(QStringLiteral("Docum2"), QString());
    });
    // Esc is spent before the window unloads, so the box does not handle it as well; other keys
    // pass through untouched.
    for (const char* caja : {"SeriePan", "Cliente1", "Cliente2", "Docum1", "Docum2", "Fecha1",
                             "Fecha2", "CodImp1", "CodImp2"})
        onKeyDown(QString::fromLatin1(caja), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            e.detener();
            descargar();
        });
    onClick(QStringLiteral("Toolbar1"),
            [this](forms::Evento& e) { BotonBarraComun(this, e.valor.toString()); });
}

void FRepFac::formLoad() {
    m_rango->cargaDefectos();
}

// Type, class and series stay in the session after this returns, whether or not anything is
// printed.
void FRepFac::serieIntro() {
    db::Sesion& s = db::sesion();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = m_rango->serie();
    // Under this window's option the range is that of the series' register rows.
    m_rango->proponeRango(texto(QStringLiteral("Cliente1")).trimmed(),
                          texto(QStringLiteral("Cliente2")).trimmed());
}

void FRepFac::imprime() {
    if (!m_rango->compruebaDatos()) return;
    db::Sesion& s = db::sesion();
    s.SerieDocumento = m_rango->serie();
    // Taken once the session has the new series. Type and series are then set on this local copy,
    // so the run does not depend on serieIntro() having been called.
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.tipo = QStringLiteral("C");
    ctx.serie = s.SerieDocumento;
    RangoRepeticion r;
    r.clienteDesde = texto(QStringLiteral("Cliente1")).trimmed();
    r.clienteHasta = texto(QStringLiteral("Cliente2")).trimmed();
    r.numeroDesde = m_rango->numero(QStringLiteral("Docum1"));
    r.numeroHasta = m_rango->numero(QStringLiteral("Docum2"));
    r.fechaDesde = m_rango->fecha(QStringLiteral("Fecha1"));
    r.fechaHasta = m_rango->fecha(QStringLiteral("Fecha2"));
    r.codigoImpresionDesde = texto(QStringLiteral("CodImp1")).trimmed();
    r.codigoImpresionHasta = texto(QStringLiteral("CodImp2")).trimmed();
    if (!PreparaRepeticionFacturas(ctx, r)) return;

    // A reference to the member, because InformeActual keeps its address after this method
    // returns; a local request would leave it dangling. The reset drops whatever an earlier print
    // had set.
    reports::PeticionInforme& p = m_rptLis1;
    p = reports::PeticionInforme{};
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    const QString usuario = report::formulaLiteral(s.UsuarioActual);
    // Both ends of the range are the same user: for ANA it runs from ANA to ANA, leaving out rows
    // of other users.
    p.FormulaSeleccion = QStringLiteral("{CabAux.AuxUsu} in ") + usuario + QStringLiteral(" to ") + usuario;
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_rango->modelo();
    // The viewer reads the rows itself: the shared recordsets stay open and the user's process
    // registrations are left alone.
    setEnabled(false);
    reports::InformeActual = &p;
    reports::CRXI::muestra(false);
    setEnabled(true);
    // Must follow setEnabled(true), since a disabled window's controls cannot take the focus.
    foco(QStringLiteral("SeriePan"));
}

} // namespace sales
