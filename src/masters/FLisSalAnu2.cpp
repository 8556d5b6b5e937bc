/*
 * Lists yearly balances of articles or services for a range of warehouses, references and years.
 * It reuses the base window for the years, the buttons and the printing, and adds two pairs of
 * code boxes checked by the shared report validators. formLoad turns the session's OpcionExportar
 * into a report file and a service mark, and preparaPeticion later builds the formula from them,
 * so the word must be set before the window loads.
 */
#include "masters/FLisSalAnu2.h"

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/report/Formula.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"

#include <QGridLayout>
#include <QLineEdit>

namespace masters {

FLisSalAnu2::FLisSalAnu2() : ListadoSaldosAnuales("FLisSalAnu2", "Almacen1") {
    setVentanaTwips({3400, 7800, 2000, 3000}, {4200, 9600, 2600, 4000});
    auto* g = new QGridLayout;
    g->addWidget(forms::label(QString(), "Almacén"), 0, 1);
    g->addWidget(forms::label(QString(), "Referencia"), 0, 2);
    g->addWidget(forms::label(QString(), "Desde "), 1, 0);
    g->addWidget(forms::textBox("Almacen1", 6), 1, 1);
    g->addWidget(forms::textBox("Articulo1", 15), 1, 2);
    g->addWidget(forms::label(QString(), "Hasta "), 2, 0);
    g->addWidget(forms::textBox("Almacen2", 6), 2, 1);
    g->addWidget(forms::textBox("Articulo2", 15), 2, 2);
    monta(g, 3);

    using Validador = void (*)(int&, QString&, QString&, bool&);
    // One handler serves the four boxes; the validator paired with each box decides which kind of
    // code it accepts.
    const std::pair<const char*, Validador> cajas[] = {{"Almacen1", reports::ValidaAlmacen},
                                                       {"Almacen2", reports::ValidaAlmacen},
                                                       {"Articulo1", reports::ValidaArticulo},
                                                       {"Articulo2", reports::ValidaArticulo}};
    for (const auto& [caja, valida] : cajas)
        cajaCodigo(QString::fromLatin1(caja), [this, valida](QString& t, int& tecla) {
            // The validator takes the key; Enter still moves on when the code is found.
            const int dada = tecla;
            QString nombre;
            valida(tecla, t, nombre, m_encontrado);
            // Enter is 13 on entry; if the validator sets it to 0, it is restored here so that
            // cajaCodigo does not discard it and the focus can advance. A "?" is left as the
            // validator returned it.
            if (dada == reports::kTeclaEnter) tecla = dada;
            if (!m_encontrado) t.clear();
            return m_encontrado;
        });
    onGotFocus("Almacen1", [this] { rangoCompleto(); });
}

void FLisSalAnu2::formLoad() {
    const QString palabra = db::sesion().OpcionExportar;
    // Both are emptied first, so a word other than the two below leaves no report and
    // preparaPeticion then gives an empty request.
    m_ser.clear();
    m_informe.clear();
    if (palabra == QLatin1String("Almacen")) {
        m_ser = QStringLiteral("N");
        m_informe = QStringLiteral("LisSalAnuAlm.rpt");
    } else if (palabra == QLatin1String("Servicio")) {
        m_ser = QStringLiteral("S");
        m_informe = QStringLiteral("LisSalAnuSer.rpt");
    }
    proponeAnos();
    foco("Almacen1");
    rangoCompleto();
}

void FLisSalAnu2::rangoCompleto() {
    QString desde, hasta, n1, n2;
    reports::RangoDesdeHasta(desde, hasta, n1, n2, QStringLiteral("rsNAlm"));
    setTexto("Almacen1", desde);
    setTexto("Almacen2", hasta);
    // The same variables serve both calls, so they are emptied to keep the warehouse limits from
    // going into the article call. The names returned in n1 and n2 are not shown.
    desde.clear(), hasta.clear();
    reports::RangoDesdeHasta(desde, hasta, n1, n2, QStringLiteral("rsArt"));
    setTexto("Articulo1", desde);
    setTexto("Articulo2", hasta);
    if (auto* k = control<QLineEdit>("Almacen1")) k->selectAll();
}

void FLisSalAnu2::preparaPeticion() {
    if (m_informe.isEmpty()) {
        m_peticion = {};
        return;
    }
    reports::PeticionInforme p = peticionBase(m_informe);
    // By year there is one sort field; by code there are two, so the articles are sorted within
    // each warehouse.
    if (porAnos()) {
        p.CamposOrden[0] = QStringLiteral("+{SalAnuRef.SalRAno}");
    } else {
        p.CamposOrden[0] = QStringLiteral("+{SalAnuRef.SalRAlm}");
        p.CamposOrden[1] = QStringLiteral("+{SalAnuRef.SalRArt}");
    }
    auto rango = [this](const QString& campo, const char* desde, const char* hasta) {
        return campo + " in " + report::formulaLiteral(texto(QString::fromLatin1(desde))) + " to " +
               report::formulaLiteral(texto(QString::fromLatin1(hasta)));
    };
    // The type is fixed to A, and AlmSer separates services (S) from the rest (N). For warehouses
    // 1 to 3, the formula joins that range with the article range, both marks and the year range,
    // all linked by "and", so a record must meet every condition.
    p.FormulaSeleccion = rango("{SalAnuRef.SalRAlm}", "Almacen1", "Almacen2") + " and " +
                         rango("{SalAnuRef.SalRArt}", "Articulo1", "Articulo2") +
                         " and {SalAnuRef.SalRPre} = 'A' and {Almacen.AlmSer} = " +
                         report::formulaLiteral(m_ser) + " and " + rango("{SalAnuRef.SalRAno}", "Ano1", "Ano2");
    m_peticion = p;
}

}  // namespace masters
