#include "stock/FLisExt.h"

#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "reports/Listados.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace stock {

namespace {

using reports::ParRango;

ParRango conIcono(ParRango p, const char* icono, const char* tooltip, const char* ventana) {
    p.icono = QString::fromLatin1(icono);
    p.iconoTooltip = QString::fromUtf8(tooltip);
    p.iconoVentana = QString::fromLatin1(ventana);
    return p;
}

}  // namespace

QStringList tiposListadoMovimientos() {
    // As the listing has always offered them: no "RA", and "ST" twice.
    static const char* const t[] = {
        "A | Apertura",          "ED| Entrada deposito ",   "ET| Entrada traspaso",  "EP| Entrada Pedido",
        "EB| Entrada fabricación", "ER| Entrada Regularización", "EV| Entradas varias", "EA|Entrada de Abono",
        "ST| Salida traspaso",   "SA| Salida abono",        "SB| Salida fabricación", "SR| Salida regularización",
        "SD|Salida de Depósito", "SF|Salida por FActuración", "SV|Salidas Varias",   "ST|Salida por Traspaso",
        "SC|Salida a Coste",     "PP|Pedido a Proveedor",   "PC|Pedido de Cliente",  "PR|Presupuesto",
        "FP|Factura Proforma"};
    QStringList l;
    for (const char* e : t) l << QString::fromUtf8(e);
    return l;
}

FLisExt::FLisExt(bool diario)
    : reports::ListadoRango(diario ? QStringLiteral("FLisDia") : QStringLiteral("FLisExt"),
                            diario ? QStringLiteral("Listado de Diarios de Almacén")
                                   : QStringLiteral("Listado de Extractos de Almacén"),
                            diario ? forms::VentanaTwips{4305, 11100, 2505, 1200} : forms::VentanaTwips{6540, 11100, 1800, 1200},
                            diario ? forms::VentanaTwips{5115, 11730, 4500, 2500} : forms::VentanaTwips{8040, 12645, 4500, 2500}),
      m_diario(diario) {
    const ParRango alm = conIcono({"Almacen", "NomAlm", "Almacén", 6, "rsNAlm", reports::ValidaAlmacen}, "BuscaAlm",
                                  "Acceso a Nombres de Almacén", "FichNom");
    QList<ParRango> pares{alm};
    if (!diario) {
        ParRango art{"Articulo", "NomArt", "Artículo", 15, "rsArt", reports::ValidaArticulo};
        art.codigoEAN = true;
        pares << conIcono(art, "BuscaArt", "Acceso a Artículos", "FArti")
              << conIcono({"Familia", "NomFam", "Familia", 6, "rsFam", reports::ValidaFamilia, ParRango::Defecto::Completo,
                           ParRango::Ausente::VaciaAmbosYSigue},
                          "BuscaFam", "Acceso a Familias", "FFami");
    }
    QGridLayout* g = agregaRangos(pares);
    int fila = g->rowCount();
    if (!diario) {
        g->addWidget(forms::label(QString(), QStringLiteral("Desde Matrícula")), fila, 0);
        g->addWidget(forms::textBox(QStringLiteral("Matricula1"), 20), fila, 1);
        g->addWidget(forms::label(QString(), QStringLiteral("Hasta Matrícula")), fila, 4);
        g->addWidget(forms::textBox(QStringLiteral("Matricula2"), 20), fila++, 5);
    }
    g->addWidget(forms::label(QString(), QStringLiteral("Desde Fecha")), fila, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha1")), fila, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Hasta Fecha")), fila, 4);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha2")), fila++, 5);
    conectaFechas();

    auto* h = new QHBoxLayout;
    h->addWidget(forms::frameOpciones(
        QStringLiteral("frmMov"), QStringLiteral("Selección del Movimiento "),
        {{"Option1", diario ? QStringLiteral("Todos los Movimientos") : QStringLiteral("&Todos los Movimientos")},
         {"Option2", diario ? QStringLiteral("Un Tipo de Movimiento") : QStringLiteral("Un Tipo de &Movimiento")}}));
    auto* v = new QVBoxLayout;
    v->addWidget(forms::label(QString(), QStringLiteral("Tipo de Movimiento")));
    auto* combo = forms::comboBox(QStringLiteral("cbTipMov"));
    combo->addItems(tiposListadoMovimientos());
    v->addWidget(combo);
    v->addStretch();
    h->addLayout(v);
    h->addStretch();
    cuerpo()->addLayout(h);
    agregaImprimir();

    onClick(QStringLiteral("Option1"), [this] { habilita(QStringLiteral("cbTipMov"), false); });
    onClick(QStringLiteral("Option2"), [this] { habilita(QStringLiteral("cbTipMov"), true); });
}

void FLisExt::cargaVentana() {
    if (!m_diario) {
        setTexto(QStringLiteral("Matricula1"), QString());
        setTexto(QStringLiteral("Matricula2"), QString(20, u'z'));
    }
    for (const char* f : {"Fecha1", "Fecha2"})
        control<forms::DateBox>(QString::fromLatin1(f))->setFecha(QDate::currentDate());
    setMarcado(QStringLiteral("Option1"), true);
    auto* combo = control<QComboBox>(QStringLiteral("cbTipMov"));
    combo->setCurrentIndex(-1);
    combo->setEnabled(false);
}

QString FLisExt::formulaSeleccion() const {
    QString f = formulaRango(QStringLiteral("{Histo.HisAlm}"), QStringLiteral("Almacen"));
    if (!m_diario) {
        f += QStringLiteral(" and ") + formulaRango(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo"));
        f += QStringLiteral(" and ") + formulaRango(QStringLiteral("{Histo.HisFam}"), QStringLiteral("Familia"));
        f += QStringLiteral(" and ") + formulaRango(QStringLiteral("{Histo.HisMat}"), texto(QStringLiteral("Matricula1")),
                                                    texto(QStringLiteral("Matricula2")));
    }
    f += QStringLiteral(" and {Histo.HisFec} in ") + formulaFecha(QStringLiteral("Fecha1")) + QStringLiteral(" to ") +
         formulaFecha(QStringLiteral("Fecha2"));
    if (marcado(QStringLiteral("Option2")))
        f += QStringLiteral(" and {Histo.HisTMov} = ") +
             report::formulaLiteral(control<QComboBox>(QStringLiteral("cbTipMov"))->currentText().left(2));
    return f;
}

void FLisExt::imprime() {
    reports::PeticionInforme& p = nuevaPeticion(m_diario ? QStringLiteral("LisDia.rpt") : QStringLiteral("LisExt.rpt"));
    p.FormulaSeleccion = formulaSeleccion();
    lanzaInforme(true);
}

void registraFormulariosListadosMovimientos() {
    forms::registraFormulario(QStringLiteral("FLisExt"), [] { return new FLisExt(false); });
    forms::registraFormulario(QStringLiteral("FLisDia"), [] { return new FLisExt(true); });
}

}  // namespace stock
