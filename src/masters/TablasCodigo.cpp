/*
 * Supplies what the code-table windows share: the toolbar, the heading and balance grids, the
 * listing and the chart. A window passes its chart tag and report name to the TablaCodigos
 * constructor; later the toolbar handlers use them, botonPropio to run the listing and
 * ventanaBarra to open the chart. Report and chart both receive their data through shared state,
 * the current report pointer and the session fields, which has to be set before the viewer or
 * chart window opens.
 */
#include "masters/TablasCodigo.h"

#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "reports/CRXI.h"
#include "shell/Identificadores.h"
#include "shell/Utilidades.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

// The order of this list gives the buttons their positions. The nine fixed entries come first, so
// "Listados" is the 10th button without a chart and the 11th with one.
QList<BotonBarra> barraCodigos(GrupoBarra grupo, const QString& listado) {
    QList<BotonBarra> b = {
        {Rol::Primero, "Primer Registro"},
        {Rol::Anterior, "Registro Anterior"},
        {Rol::Siguiente, "Siguiente Registro"},
        {Rol::Ultimo, "Ultimo Registro"},
        {Rol::Separador},
        {Rol::Grabar, "Grabar Registro"},
        {Rol::Borrar, "Borrar Registro"},
        {Rol::Separador},
        {Rol::Calculadora, "Calculadora"},
    };
    if (grupo != GrupoBarra::SinGrafico) b.append(BotonBarra(Rol::Ventana, "Gráficos", "FGrafBar"));
    // Without a listing window the button is the window's own, and botonPropio recognises it by
    // this exact tooltip; renaming it here alone would leave the button dead.
    b.append(listado.isEmpty() ? BotonBarra(Rol::Propio, "Listados") : BotonBarra(Rol::Ventana, "Listados", listado));
    b.append(BotonBarra(Rol::Separador));
    b.append(BotonBarra(Rol::Ayuda, "Ayuda"));
    b.append(BotonBarra(Rol::Separador));
    if (grupo != GrupoBarra::Series) {
        b.append(BotonBarra(Rol::BusquedaNombre, "Búsqueda por Nombre"));
        b.append(BotonBarra(Rol::Separador));
    }
    b.append(BotonBarra(Rol::Salir, "Salir"));
    return b;
}

QString ReferenciaAcreedor(const QString& dni, const QString& sufijo) {
    // The identifier goes into SEPA files: the tax code as remittances use it, without a
    // country prefix, blanks or punctuation.
    const QString limpio = shell::CodigoFiscalSepa(dni);
    // The check digits are worked out from the cleaned tax code alone; the suffix takes no part in
    // them.
    return "ES" + shell::DigitosControlAcreedor(limpio) + sufijo.trimmed().toUpper() + limpio;
}

// "42" becomes four blanks and "42". The last argument cuts longer text, so "1234567" keeps its
// first six characters.
QString ContadorSerie(const QString& texto) { return texto.trimmed().rightJustified(6, u' ', true); }

TablaCodigos::TablaCodigos(DefinicionMaestro d, QString grafico, QString informe, bool sinEsperar)
    : MaestroBase(std::move(d)), m_grafico(std::move(grafico)), m_informe(std::move(informe)),
      m_sinEsperar(sinEsperar) {}

QVBoxLayout* TablaCodigos::montaCabecera(int largoCodigo, const QString& nombreEtiqueta) {
    return montaRaiz(largoCodigo, qMax(largoCodigo, 6) + 2, 40, nombreEtiqueta, 6);
}

QTabWidget* TablaCodigos::montaSaldos(const QStringList& cabeceras, int columnas, bool anos, int ancho) {
    auto* saldos = forms::tabControl("Saldos");
    // With `anos` the loop makes six grids, the current one and five more whose tabs get no title
    // here.
    for (int j = 0; j <= (anos ? 5 : 0); ++j) {
        auto* r = reports::creaRejillaSaldos(j == 0 ? QStringLiteral("flAcum") : QStringLiteral("flAcum%1").arg(j),
                                             cabeceras);
        // Fourteen rows are the heading, twelve months and the totals; the extra column is column
        // 0, beside the figures.
        if (columnas < 4) r->setDimensiones(14, columnas + 1);
        r->setAnchoColumna(0, 84);
        for (int c = 1; c <= columnas; ++c) r->setAnchoColumna(c, ancho);
        saldos->addTab(r, j == 0 ? QStringLiteral("Actual") : QString());
    }
    return saldos;
}

// Needs a current record in which the twelve months of a column are consecutive fields: a first
// ordinal of 5 reads fields 5 to 16 into rows 1 to 12. A window without the grid is left alone.
void TablaCodigos::rellenaMeses(const QList<int>& primeros, bool totalImporte) {
    auto* r = control<forms::RejillaFija>("flAcum");
    if (!r) return;
    const QString& fmt = db::sesion().FormatoImporte;
    for (int c = 0; c < primeros.size(); ++c) {
        double total = 0;
        for (int m = 0; m < 12; ++m) {
            const double v = rs().field(primeros[c] + m).toDouble();
            total += v;
            r->setTexto(m + 1, c + 1, vb::Format(v, fmt));
        }
        r->setTexto(13, c + 1, totalImporte ? vb::Format(total, fmt) : vb::Format(total));
    }
}

// The folder and `informe` are joined as they come, so `informe` has to bring its own leading
// separator.
reports::PeticionInforme PeticionListado(const QString& informe) {
    db::Sesion& s = db::sesion();
    reports::PeticionInforme p;
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    p.ArchivoInforme = s.CarpetaDatos + informe;
    return p;
}

// The request is a member because InformeActual keeps only its address; a local one would be gone
// while the viewer could still read it.
void TablaCodigos::Listado() {
    m_peticion = PeticionListado(m_informe);
    reports::InformeActual = &m_peticion;
    if (!m_sinEsperar) {
        reports::CRXI::muestra(true);
        return;
    }
    // Shown without waiting: the window is back at once, with the focus in its code box.
    setEnabled(false);
    reports::CRXI::muestra(false);
    setEnabled(true);
    // A Qt widget counts as disabled while its parent is, so this test only works after the window
    // has been enabled again.
    if (auto* w = control(definicion().claves[0]); w && w->isEnabled()) foco(definicion().claves[0]);
}

void TablaCodigos::exigeCodigoYNombre(const QString& campo) {
    // A name made only of blanks counts as empty.
    onGotFocus(campo, [this] {
        if (codigo().isEmpty()) foco(definicion().claves[0]);
        else if (texto(definicion().campoNombre).trimmed().isEmpty()) foco(definicion().campoNombre);
    });
}

void TablaCodigos::botonPropio(int posicion) {
    // `posicion` counts from 1 and the list from 0. A position outside the list gives the empty
    // Hueco button, so nothing happens.
    if (definicion().barra.value(posicion - 1, BotonBarra(Rol::Hueco)).tooltip == QLatin1String("Listados"))
        Listado();
}

bool TablaCodigos::ventanaBarra(const QString& ventana) {
    if (ventana != QLatin1String("FGrafBar")) return false;
    // The chart reads the code from this window's code box.
    abreVentana(
        ventana, true,
        [this] {
            // The session fields are shared by the whole program, so the second function empties
            // them again and the next window doesn't pick up this chart's code.
            db::sesion().TipoDocumento = m_grafico;
            db::sesion().CodigoPasado = codigo();
        },
        [] {
            db::sesion().TipoDocumento.clear();
            db::sesion().CodigoPasado.clear();
        });
    return true;
}

}  // namespace masters
