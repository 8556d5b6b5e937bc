/*
 * Runs four invoicing listings through one window class, told apart by m_clase and a table row
 * with the captions, sizes, database fields and closing condition of each. Enter in the series
 * runs serieIntro, which fills in the numbers and dates; imprime then checks the numbers, picks a
 * report file from the options and joins the boxes into a selection formula. The number boxes are
 * emptied after a print and when the print button loses the focus, so they have to be proposed or
 * typed again.
 */
#include "sales/ListadosFacturacion.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Impresion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "sales/RangoFacturacion.h"

namespace sales {

namespace {

using Clase = ListadoFacturacion::Clase;

// One row of the table below. The strings are plain literals, converted where they are used: the
// caption as UTF-8 because it holds accents, the others as Latin-1.
struct Miembro {
    const char* nombre;
    const char* caption;
    const char* proceso;
    forms::VentanaTwips modo1, modo2;
    const char* tabla;    // "{Tabla." of the formula fields
    const char* campos[4]; // customer, series, number, date
    const char* cierre;   // closing condition
};

// The enum value is the index, so the rows must stay in the order PenFac, PenAct, Diafac, RepDFac,
// and a new class needs its row at the same position. The table is static, so the returned
// reference stays valid after the call.
const Miembro& miembro(Clase c) {
    static const Miembro m[] = {
        {"FPenFac", "Albaranes Pendientes de Facturar", "LISTADO ALBARANES PENDIENTES DE FACTURAR",
         {4845, 10185, 1200, 1200}, {5310, 11490, 1800, 2500}, "Cabece",
         {"CabPer", "CabSer", "CabNum", "CabFec"},
         " and {Cabece.CabEst} ='A' and {Cabece.CabTip}='C' "},
        {"FPenAct", "Facturas Pendientes de Actualizar", "LISTADO FACTURAS PENDIENTES DE ACTUALIZAR",
         {3645, 10095, 1200, 1200}, {4170, 11490, 1800, 2500}, "EmiFac",
         {"EmiCli", "EmiSer", "EmiFac", "EmiFec"},
         " and {Emifac.EmiEst} ='F' and {EmiFac.EmiTip}='C' "},
        {"FDiafac", "Diario de Facturación", "DIARIO DE FACTURACION", {4035, 10530, 1700, 1200},
         {4680, 11805, 1700, 1500}, "factu", {"FacCli", "FacSer", "FacNum", "FacFec"},
         " and {factu.FacEst} ='Z' and {factu.FacTip}='C' "},
        {"FRepDFac", "Repetición del Diario de Facturación", "REPETICION DE DOCUMENTOS",
         {3780, 10200, 1200, 1200}, {4560, 11295, 2500, 3000}, "factu",
         {"FacCli", "FacSer", "FacNum", "FacFec"},
         " and {factu.FacEst} ='C' and {factu.FacTip}='C' "},
    };
    return m[static_cast<int>(c)];
}

// Gives a field in the notation of the report formula: for PenFac, i = 1 yields {Cabece.CabSer}.
QString campo(const Miembro& m, int i) {
    return QStringLiteral("{%1.%2}").arg(QLatin1String(m.tabla), QLatin1String(m.campos[i]));
}

} // namespace

ListadoFacturacion::ListadoFacturacion(Clase clase)
    : reports::ListadoRango(QString::fromLatin1(miembro(clase).nombre),
                            QString::fromUtf8(miembro(clase).caption), miembro(clase).modo1,
                            miembro(clase).modo2, QString::fromLatin1(miembro(clase).proceso)),
      m_clase(clase) {
    const bool albaranes = clase == Clase::PenFac;
    // The two field sets differ in the captions of the number boxes: Albarán for the pending
    // notes, Factura for the other three listings.
    m_rango = new RangoFacturacion(this, albaranes ? kCamposListadoAlbaranes : kCamposListadoFacturas);
    m_rango->setAlConfirmarSerie([this] { serieIntro(); });
    cuerpo()->addWidget(m_rango->marcoRangos());
    setPrimerCampo(QStringLiteral("SeriePan"));
    // Every print needs the numbers again (Enter in the series proposes them).
    onLostFocus(QStringLiteral("Imprimir"), [this] {
        setTexto(QStringLiteral("Docum1"), QString());
        setTexto(QStringLiteral("Docum2"), QString());
    });

    auto* opciones = new QHBoxLayout;
    // The control names given here are the ones cargaVentana and archivoInforme look up. PenAct
    // has no options and a single report.
    switch (clase) {
    case Clase::PenFac:
        opciones->addWidget(forms::frameOpciones(
            QStringLiteral("frmTipo"), QStringLiteral("Tipo de Listado"),
            QList<forms::Opcion>{{QStringLiteral("Option1"), QStringLiteral("Albaranes Desglosados")},
                                 {QStringLiteral("Option2"), QStringLiteral("Albaranes Resumidos")}},
            Qt::Horizontal));
        opciones->addWidget(forms::checkBox(QStringLiteral("Desglosar"),
                                            QStringLiteral("Imprimir Descripción C&ompleta de las Lineas")));
        break;
    case Clase::PenAct:
        break;
    case Clase::Diafac:
        opciones->addWidget(forms::checkBox(QStringLiteral("Desglosar"), QStringLiteral("Desglosar &Listado")));
        opciones->addWidget(forms::checkBox(QStringLiteral("ImpIva"), QStringLiteral("Imprimir Desglose de I&va")));
        break;
    case Clase::RepDFac:
        opciones->addWidget(forms::checkBox(QStringLiteral("ImpIva"), QStringLiteral("Desglosar I&va")));
        break;
    }
    opciones->addStretch(1);
    cuerpo()->addLayout(opciones);
    agregaImprimir();

    if (albaranes) {
        // The skeleton's first toolbar place is free: the document query goes there.
        if (QAction* a = barra()->boton(1)) {
            a->setObjectName(QStringLiteral("Docum"));
            a->setToolTip(QStringLiteral("Consultar Documentos"));
            a->setText(QStringLiteral("Consultar Documentos"));
            a->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
            a->setVisible(true);
            connect(a, &QAction::triggered, this, [this] { consultaDocumentos(); });
        }
    }
}

// The range defaults come first, then the option boxes this class has. Left untouched, they lead
// to penfactD.rpt, Diafac1.rpt and RDiafac1.rpt.
void ListadoFacturacion::cargaVentana() {
    m_rango->cargaDefectos();
    switch (m_clase) {
    case Clase::PenFac:
        setMarcado(QStringLiteral("Option1"), true);
        setMarcado(QStringLiteral("Desglosar"), false);
        break;
    case Clase::Diafac:
        setMarcado(QStringLiteral("Desglosar"), true);
        setMarcado(QStringLiteral("ImpIva"), false);
        break;
    case Clase::RepDFac:
        setMarcado(QStringLiteral("ImpIva"), true);
        break;
    case Clase::PenAct:
        break;
    }
}

void ListadoFacturacion::serieIntro() {
    // The range proposal reads the documents of this window's option code.
    db::Sesion& s = db::sesion();
    // The session is shared, so its option code is replaced only while the range is proposed and
    // is put back afterwards. The type, class and series set below stay as they are left here.
    const QString activo = s.ProgramaActivo;
    static const char* const codigos[] = {"PPENFAC", "PPENACT", "PDIAFAC", "PREPDFAC"};
    // Indexed by the enum like the table above, so both must keep the same order.
    s.ProgramaActivo = QString::fromLatin1(codigos[static_cast<int>(m_clase)]);
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = m_rango->serie();
    // When no document is found the boxes keep their contents, and the focus still moves on.
    m_rango->proponeRango(texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2")));
    s.ProgramaActivo = activo;
    siguienteCampo();
}

void ListadoFacturacion::consultaDocumentos() {
    db::Sesion& s = db::sesion();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    // The session fields are set before the context is taken, and the customer is cleared so that
    // one left by earlier work does not carry over.
    s.PersonaDocumento.clear();
    s.SerieDocumento = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    engine::CargaCabPan(ctx, QString());
    // The query window opens only if it is registered; without it the button just returns the
    // focus to the series.
    if (forms::existeFormulario(QStringLiteral("FQryAlb")))
        forms::abreFormulario(QStringLiteral("FQryAlb"), true);
    foco(QStringLiteral("SeriePan"));
}

// Joins the customer, series, number and date conditions, then adds the closing condition, which
// brings its own leading "and". The series is passed as both ends of a range, which makes it a
// single value. For PenFac the last part limits the rows to CabEst 'A' and CabTip 'C'.
QString ListadoFacturacion::formulaSeleccion() const {
    const Miembro& m = miembro(m_clase);
    const QString y = QStringLiteral(" and ");
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed();
    return formulaRango(campo(m, 0), texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2"))) +
           y + formulaRango(campo(m, 1), serie, serie) + y +
           formulaRango(campo(m, 2), m_rango->numero(QStringLiteral("Docum1")),
                        m_rango->numero(QStringLiteral("Docum2"))) +
           y + campo(m, 3) + QStringLiteral(" in ") + formulaFecha(QStringLiteral("Fecha1")) +
           QStringLiteral(" to ") + formulaFecha(QStringLiteral("Fecha2")) +
           QString::fromLatin1(m.cierre);
}

// Diafac has four files for its two boxes: both ticked give Diafac3, only Desglosar Diafac1, only
// ImpIva Diafac4, neither Diafac2.
QString ListadoFacturacion::archivoInforme() const {
    const auto marcada = [this](const char* caja) { return marcado(QString::fromLatin1(caja)); };
    switch (m_clase) {
    case Clase::PenFac:
        // The full descriptions only matter to the detailed listing.
        if (marcada("Option2")) return QStringLiteral("penfactR.rpt");
        return marcada("Desglosar") ? QStringLiteral("penfactDH.rpt") : QStringLiteral("penfactD.rpt");
    case Clase::PenAct:
        return QStringLiteral("PenAct.rpt");
    case Clase::Diafac:
        if (marcada("Desglosar"))
            return marcada("ImpIva") ? QStringLiteral("Diafac3.rpt") : QStringLiteral("Diafac1.rpt");
        return marcada("ImpIva") ? QStringLiteral("Diafac4.rpt") : QStringLiteral("Diafac2.rpt");
    case Clase::RepDFac:
        return marcada("ImpIva") ? QStringLiteral("RDiafac1.rpt") : QStringLiteral("RDiafac2.rpt");
    }
    return {};
}

void ListadoFacturacion::imprime() {
    if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum2")).trimmed().isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla."), vb::vbExclamation);
        return;
    }
    // p is a reference, so the formula is written into the request kept by the base class, the one
    // lanzaInforme works on.
    reports::PeticionInforme& p = nuevaPeticion(archivoInforme());
    p.FormulaSeleccion = formulaSeleccion();
    // The listing stays in front of this window, which waits for it to close before it takes
    // keys again (a viewer beside it was covered at once by this window taking the focus back).
    lanzaInforme(true);
    // The focus went from the print button to the listing and back to the series: the next
    // print needs the numbers again.
    setTexto(QStringLiteral("Docum1"), QString());
    setTexto(QStringLiteral("Docum2"), QString());
}

// The registered names repeat those of the table above, so a renamed window has to be changed in
// both places.
void registraListadosFacturacion() {
    forms::registraFormulario(QStringLiteral("FPenFac"), [] { return new ListadoFacturacion(Clase::PenFac); });
    forms::registraFormulario(QStringLiteral("FPenAct"), [] { return new ListadoFacturacion(Clase::PenAct); });
    forms::registraFormulario(QStringLiteral("FDiafac"), [] { return new ListadoFacturacion(Clase::Diafac); });
    forms::registraFormulario(QStringLiteral("FRepDFac"), [] { return new ListadoFacturacion(Clase::RepDFac); });
}

} // namespace sales
