/*
 * Builds the range windows for printing documents and turns their boxes into a report request. The
 * base window lays out the ranges, confirms the series and handles models and printer;
 * ListadoPendientes adds the listing choices, the selection formula and the print step. On
 * printing, the chosen ordering decides three things together: which range must be filled in,
 * which report file is used and which tables the formula filters. ListadoPendientes keeps its
 * DiferenciasPendientes by reference, so that object must outlive the window.
 */
#include "reports/ListadosPendientes.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/os/Clock.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace reports {

namespace {

constexpr const char* kFaltanDatos = "Introduzca los datos de pantalla.";

// Only "C" means customers; any other kind is treated as suppliers by paresDe().
bool esCliente(const DiferenciasPendientes& d) { return QLatin1String(d.textos.tipo) == u"C"; }

// Builds the list of ranges with the party first, then article, zone and family as the window's
// flags ask. The location range is not here because it has no table to check against; filasDe()
// adds it.
QList<ParRango> paresDe(const DiferenciasPendientes& d) {
    QList<ParRango> p;
    if (esCliente(d))
        p << ParRango{QStringLiteral("Cliente"), QStringLiteral("NomCli"), QStringLiteral("Cliente"), 10,
                      QStringLiteral("rsCli"), ValidaCliente};
    else
        p << ParRango{QStringLiteral("Prove"), QStringLiteral("NomPro"), QStringLiteral("Proveedor"), 10,
                      QStringLiteral("rsPro"), ValidaProveedor};
    if (d.articulo) {
        ParRango art{QStringLiteral("Articulo"), QStringLiteral("NomArt"), QStringLiteral("Artículo"), 15,
                     QStringLiteral("rsArt"), ValidaArticulo};
        // Only the article pair sets this flag, so it is built as a variable before joining the
        // list.
        art.codigoEAN = true;
        p << art;
    }
    // A zone or family not found empties the box and its name, and the focus moves on.
    if (d.zona)
        p << ParRango{QStringLiteral("Zona"), QStringLiteral("NomZon"), QStringLiteral("Zona"), 6,
                      QStringLiteral("rsZon"), ValidaZona, ParRango::Defecto::Completo,
                      ParRango::Ausente::VaciaAmbosYSigue};
    if (d.familia)
        p << ParRango{QStringLiteral("Familia"), QStringLiteral("NomFam"), QStringLiteral("Familia"), 6,
                      QStringLiteral("rsFam"), ValidaFamilia, ParRango::Defecto::Completo,
                      ParRango::Ausente::VaciaAmbosYSigue};
    return p;
}

// The free-text location range: checked against no table.
std::function<void(QGridLayout*)> filasDe(const DiferenciasPendientes& d) {
    // An empty function tests as false, which makes the base constructor skip the extra rows.
    if (!d.ubicacion) return {};
    return [](QGridLayout* g) {
        // Read once, before anything is added: the first label makes the grid grow, and reading
        // the count again inside the loop would put the second box one row lower.
        const int fila = g->rowCount();
        for (int i = 1; i <= 2; ++i) {
            g->addWidget(forms::label(QString(), i == 1 ? QStringLiteral("Desde Ubicación")
                                                         : QStringLiteral("Hasta Ubicación")),
                         fila, i == 1 ? 0 : 4);
            QLineEdit* c = forms::textBox(QStringLiteral("Ubica%1").arg(i), 15);
            // Room for twelve digits of the box's own font plus 16 pixels: with digits 7 pixels
            // wide, 16 + 7 * 12 = 100.
            c->setFixedWidth(16 + c->fontMetrics().horizontalAdvance(u'0') * 12);
            g->addWidget(c, fila, i == 1 ? 1 : 5);
        }
    };
}

} // namespace

// Lays the rows out from top to bottom, each part starting where the grid ends at that moment. The
// calls must therefore keep this order: pairs, the window's own rows, then series and numbers.
// Textos is copied, but its members are pointers, so the strings behind them must live as long as
// the window.
VentanaRangoDocumentos::VentanaRangoDocumentos(const QString& nombre, const QString& caption,
                                               const forms::VentanaTwips& modo1,
                                               const forms::VentanaTwips& modo2,
                                               const QString& proceso, const QList<ParRango>& pares,
                                               const Textos& textos,
                                               const std::function<void(QGridLayout*)>& filas)
    : ListadoRango(nombre, caption, modo1, modo2, proceso), m_textos(textos) {
    QGridLayout* g = agregaRangos(pares);
    if (filas) filas(g);
    agregaSerieDocumentos(g, g->rowCount(), textos.documento1, textos.documento2, [this] { serieIntro(); });
    setPrimerCampo(QStringLiteral("SeriePan"));
    setTipoTercero(QString::fromLatin1(textos.tipo));
    conectaNumerosDocumento();
    conectaFechas();
}

QWidget* VentanaRangoDocumentos::marcoModelo() {
    auto* marco = forms::frame(QStringLiteral("frmModelo"), QStringLiteral("Modelo de Impresión"));
    auto* v = new QVBoxLayout(marco);
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(70);
    v->addWidget(lista);
    return marco;
}

// Finds the list by its name, so the frame from marcoModelo() must already be in the window.
QString VentanaRangoDocumentos::listaModelos(const QString& patron) {
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    const QString carpeta = os::buscaRutaExistente(os::aBarras(db::sesion().CarpetaDatos),
                                                   QStringLiteral("Modelos"));
    // When no model folder is found, the list keeps the folder it had and only the pattern
    // changes.
    if (!carpeta.isEmpty()) lista->setCarpeta(carpeta);
    lista->setPatron(patron);
    lista->refresca();
    // The first row is selected before fichero() is read, since the returned name is that of the
    // chosen row.
    if (lista->count() > 0) lista->setCurrentRow(0);
    return lista->fichero().trimmed();
}

// The two value labels carry names so that muestraImpresora() can write to them; their captions
// have none. datosCompletos is called on each click without a test, so it must hold a function:
// calling an empty std::function throws.
void VentanaRangoDocumentos::agregaImpresora(std::function<bool()> datosCompletos) {
    auto* impresora = new QHBoxLayout;
    impresora->addWidget(forms::label(QString(), QStringLiteral("Impresora")));
    impresora->addWidget(forms::label(QStringLiteral("Impresora")), 1);
    impresora->addWidget(forms::label(QString(), QStringLiteral("Puerto")));
    impresora->addWidget(forms::label(QStringLiteral("Puerto")));
    impresora->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("Configurar")));
    cuerpo()->addLayout(impresora);
    onClick(QStringLiteral("Configurar"), [this, datosCompletos] {
        if (!datosCompletos()) return;
        QPrinter printer;
        QPrintDialog dialogo(&printer, this);
        // Cancelling the dialog leaves the current printer alone; the labels are rewritten in both
        // cases.
        if (dialogo.exec() == QDialog::Accepted) setImpresoraActual(printer.printerName());
        muestraImpresora();
    });
}

void VentanaRangoDocumentos::muestraImpresora() {
    setTexto(QStringLiteral("Impresora"), impresoraActual());
    setTexto(QStringLiteral("Puerto"), puertoImpresora());
}

// Both dates start as today, so the range at opening is a single day. ListadoPendientes runs this
// first and then sets its own controls.
void VentanaRangoDocumentos::cargaVentana() {
    setTexto(QStringLiteral("Fecha1"), hoy());
    setTexto(QStringLiteral("Fecha2"), hoy());
}

// Gives today as eight characters, for example "05/03/24" for 5 March 2024.
QString VentanaRangoDocumentos::hoy() {
    return os::hoy().toString(QStringLiteral("dd/MM/yy")).left(8).rightJustified(8, u'0');
}

// Confirms the series as if the option in m_textos.programa were active, because the session's
// ProgramaActivo is shared state. It is put back before serieConfirmada() and the move to the next
// field, so both run under the real option. With a null programa, nothing is swapped.
void VentanaRangoDocumentos::serieIntro() {
    db::Sesion& s = db::sesion();
    // This must be a copy: a reference would follow the change below and restore nothing.
    const QString activo = s.ProgramaActivo;
    if (m_textos.programa) s.ProgramaActivo = QString::fromLatin1(m_textos.programa);
    confirmaSerieDocumentos(m_textos.tipo, m_textos.clase, QString::fromLatin1(m_textos.parte));
    s.ProgramaActivo = activo;
    serieConfirmada();
    siguienteCampo();
}

// ---- ListadoPendientes -------------------------------------------------------------------------

ListadoPendientes::ListadoPendientes(const DiferenciasPendientes& d)
    : VentanaRangoDocumentos(QString::fromLatin1(d.nombre), QString::fromUtf8(d.caption), d.modo1, d.modo2,
                             QString::fromLatin1(d.proceso), paresDe(d), d.textos, filasDe(d)),
      m_d(d) {
    auto* h = new QHBoxLayout;
    h->addWidget(forms::frameOpciones(QStringLiteral("TipoLisMarco"), QStringLiteral("Tipo de Obtención"),
                                      QStringLiteral("TipoLis"),
                                      {QStringLiteral("&Desglosado"), QStringLiteral("&Resumido")},
                                      Qt::Horizontal));
    // The TipoOrd group exists only when there are orderings, which is why cargaVentana() and
    // orden() test the same list before using it.
    if (!d.ordenes.isEmpty())
        h->addWidget(forms::frameOpciones(QStringLiteral("TipoOrdMarco"), QStringLiteral("Tipo de Ordenación"),
                                          QStringLiteral("TipoOrd"), d.ordenes, Qt::Horizontal));
    cuerpo()->addLayout(h);
    agregaImprimir();
}

void ListadoPendientes::cargaVentana() {
    VentanaRangoDocumentos::cargaVentana();
    forms::eligeOpcion(this, QStringLiteral("TipoLis"), 0);
    if (!m_d.ordenes.isEmpty()) forms::eligeOpcion(this, QStringLiteral("TipoOrd"), 0);
    if (m_d.ubicacion) {
        setTexto(QStringLiteral("Ubica1"), QString());
        // Together with the empty lower end, this makes the opening range run from the blank
        // location up to fifteen z's.
        setTexto(QStringLiteral("Ubica2"), QString::fromLatin1(kUbicacionFinal));
    }
}

// Gives 0 when the window has no orderings, and also when the group reports a negative choice. The
// result is used as an index into the report and message lists, so it must not be negative.
int ListadoPendientes::orden() const {
    return m_d.ordenes.isEmpty() ? 0 : qMax(0, forms::opcionElegida(this, QStringLiteral("TipoOrd")));
}

// Writes the selection in one of two forms. Ordering 0 filters document headers in Cabece by
// party, series, number and date; the others filter lines in Histo. The parts are joined with "
// and ", so each optional range narrows the result further. Changing a condition usually means
// changing it in both forms.
QString ListadoPendientes::formulaSeleccion() const {
    const QString y = QStringLiteral(" and ");
    const QString parte = QString::fromLatin1(m_d.textos.parte);
    const QString clase = QString::fromLatin1(m_d.textos.clase);
    const QString tipo = QString::fromLatin1(m_d.textos.tipo);
    const QString serie = texto(QStringLiteral("SeriePan"));
    // Holds only the right-hand side of the date test, so that each form can put its own date
    // field in front of it.
    const QString fechas = QStringLiteral(" in ") + formulaFecha(QStringLiteral("Fecha1")) + QStringLiteral(" to ") +
                           formulaFecha(QStringLiteral("Fecha2"));
    if (orden() != 0) {
        // The line orderings carry no number range.
        QString f = formulaRango(QStringLiteral("{Histo.HisPer}"), parte);
        // The typed series is given as both ends, which turns the range into a match on one
        // series.
        if (m_d.serieEnLineas) f += y + formulaRango(QStringLiteral("{Histo.HisSer}"), serie, serie);
        if (m_d.articulo) f += y + formulaRango(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo"));
        if (m_d.ubicacion) f += y + formulaRango(QStringLiteral("{Almacen.AlmUbi}"), QStringLiteral("Ubica"));
        if (m_d.zona) f += y + formulaRango(QStringLiteral("{Histo.HisZon}"), QStringLiteral("Zona"));
        if (m_d.familia) f += y + formulaRango(QStringLiteral("{Histo.HisFam}"), QStringLiteral("Familia"));
        return f + y + QStringLiteral("{Histo.HisFec}") + fechas + QStringLiteral(" and {Histo.HisDef} ='") + clase +
               QStringLiteral("' and {Histo.HisTip} ='") + tipo + QStringLiteral("' and {Histo.HisEst}='P' ");
    }
    QString f = formulaRango(QStringLiteral("{Cabece.CabPer}"), parte) + y +
                formulaRango(QStringLiteral("{Cabece.CabSer}"), serie, serie) + y +
                formulaRango(QStringLiteral("{Cabece.CabNum}"), numeroDocumento(QStringLiteral("Docum1")),
                             numeroDocumento(QStringLiteral("Docum2")));
    // These ranges filter line and warehouse fields even in the header form, since article, zone,
    // family and location are taken from there.
    if (m_d.zona) f += y + formulaRango(QStringLiteral("{Histo.HisZon}"), QStringLiteral("Zona"));
    if (m_d.familia) f += y + formulaRango(QStringLiteral("{Histo.HisFam}"), QStringLiteral("Familia"));
    if (m_d.articulo) f += y + formulaRango(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo"));
    if (m_d.ubicacion) f += y + formulaRango(QStringLiteral("{Almacen.AlmUbi}"), QStringLiteral("Ubica"));
    f += y + QStringLiteral("{Cabece.CabFec}") + fechas + QStringLiteral(" and {Cabece.CabDef}='") + clase +
         QStringLiteral("' and {Cabece.CabEst} ='P' and {Cabece.CabTip}='") + tipo + QStringLiteral("'");
    // The expired listings also need a planned date strictly before today: on 05/03/24 a date of
    // 04/03/24 is listed and 05/03/24 is not. cdate makes the report compare dates rather than
    // text.
    if (!m_d.caducados) return f + QStringLiteral(" ");
    return f + QStringLiteral(" and {Cabece.CabPre} < cdate(") + report::formulaLiteral(hoy()) + QStringLiteral(")");
}

// Picks the file by both choices: summarised with ordering 2 takes resumidos[2]. An index beyond
// the list gives an empty name, because value() returns a default instead of failing.
QString ListadoPendientes::archivoInforme() const {
    const bool resumido = forms::opcionElegida(this, QStringLiteral("TipoLis")) == 1;
    return (resumido ? m_d.resumidos : m_d.desglosados).value(orden());
}

// Checks the boxes, then builds and launches the request; each failed check warns and leaves
// without creating one.
void ListadoPendientes::imprime() {
    // Both numbers are required under every ordering, even those whose formula does not use them:
    // they show that the series has been confirmed.
    if (texto(QStringLiteral("Docum1")).isEmpty() || texto(QStringLiteral("Docum2")).isEmpty()) {
        vb::Beep();
        vb::MsgBox(QString::fromLatin1(kFaltanDatos), vb::vbExclamation);
        return;
    }
    // The ordering by party, article or family needs both ends of its range.
    const int o = orden();
    // Gives the stem of the two box names to check: ordering 3 yields "Familia", hence "Familia1"
    // and "Familia2". Ordering 2 yields an empty stem and so no check.
    const QString par = o == 0   ? QString::fromLatin1(m_d.textos.parte)
                        : o == 1 ? QStringLiteral("Articulo")
                        : o == 3 ? QStringLiteral("Familia")
                                 : QString();
    // The message list also acts as the switch: an ordering with no text, or beyond the end of the
    // list, is not checked. The expired listings skip the check altogether.
    if (!m_d.caducados && !par.isEmpty() && !m_d.avisosOrden.value(o).isEmpty() &&
        (texto(par + QStringLiteral("1")).isEmpty() || texto(par + QStringLiteral("2")).isEmpty())) {
        vb::Beep();
        vb::MsgBox(m_d.avisosOrden.value(o), vb::vbInformation);
        return;
    }
    // The formula is written through the returned reference, so this must come before
    // lanzaInforme(), which is not handed the request.
    PeticionInforme& p = nuevaPeticion(archivoInforme());
    p.FormulaSeleccion = formulaSeleccion();
    // The expired listings open their viewer beside the window, the others in front of it.
    lanzaInforme(!m_d.caducados || esModal());
}

}  // namespace reports
