/*
 * Builds each price-change window from a row of kVentanas and turns its boxes into a
 * ParametrosPrecios for the free function stock::ProcesoCboPrecios, which works on the company
 * database. The constructor creates only the controls its type needs, so the other methods ask
 * buscaControl or the conTipoVariacion and conValida predicates before they touch one. Enter in a
 * variation box goes through arranca, which may refuse to start; the button of CopArt calls the
 * member ProcesoCboPrecios directly. No values are kept between runs: the boxes are read again at
 * each start.
 */
#include "stock/CambiosPrecios.h"

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "shell/Utilidades.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace stock {

using reports::ParRango;
using T = CambioPrecio;

namespace {

// One row per window. nombre, proceso and primerCampo are read with fromLatin1, caption and
// sinDatos with fromUtf8, so accented text belongs only in the latter two.
struct Declaracion {
    T tipo;
    const char *nombre, *caption, *proceso;
    forms::VentanaTwips modo1, modo2;
    const char* primerCampo;  // where the focus goes at opening and after a walk
    const char* sinDatos;
};

const Declaracion kVentanas[] = {
    {T::ModPre, "FModPre", "Modificación de Precios de Almacén", "MODIFICACION DE PRECIOS",
     {6420, 11175, 1200, 1005}, {7470, 12825, 4000, 2500}, "Almacen1", kMsgSinDatosOrigen},
    {T::ModBen, "FModBen", "Modificación de Beneficios de Almacén", "MODIFICACION DE BENEFICIOS",
     {5775, 10950, 1200, 1005}, {6480, 12705, 4000, 2500}, "Almacen1", kMsgSinDatosOrigen},
    {T::ModTar, "FModTar", "Modificación de Tarifas", "MODIFICACION DE TARIFAS",
     {6435, 11040, 1200, 1005}, {7455, 12825, 4000, 2500}, "Tarifa1", kMsgSinDatosTarifa},
    {T::CopTar, "FCopTar", "Copia de datos entre Tarifas", "TRASPASO ENTRE TARIFAS",
     {7095, 10965, 1200, 1005}, {7740, 12600, 1500, 1005}, "Tarifa1", kMsgSinDatosTarifa},
    {T::CopArt, "FCopArt", "Copia de Artículos en Tarífas", "COPIA DE ARTICULOS EN TARIFAS",
     {6090, 11565, 1500, 1005}, {6300, 13065, 1500, 1005}, "Articulo1", kMsgSinDatosArticulos},
};

// Finds the row by its type, so the order of kVentanas is free except that the first row answers
// for a type not listed. The constructor calls it for each base argument because m_tipo is not yet
// set while the base is being built.
const Declaracion& declaracion(T tipo) {
    for (const Declaracion& d : kVentanas)
        if (d.tipo == tipo) return d;
    return kVentanas[0];
}

// Types where the user chooses between percentage and amount. For the others Option1 does not
// exist and parametros reports a percentage.
bool conTipoVariacion(T t) { return t == T::ModPre || t == T::ModTar || t == T::CopTar; }
// Types with the Valida box. Without that box parametros reports sobreescribe as true.
bool conValida(T t) { return t == T::CopTar || t == T::CopArt; }


}  // namespace

CambiosPrecios::CambiosPrecios(T tipo)
    : VentanaOperacion(QString::fromLatin1(declaracion(tipo).nombre), QString::fromUtf8(declaracion(tipo).caption),
                       declaracion(tipo).modo1, declaracion(tipo).modo2, QString::fromLatin1(declaracion(tipo).proceso)),
      m_tipo(tipo) {
    QList<ParRango> lista;
    switch (tipo) {
    case T::ModPre:
    case T::ModBen:
        lista = {pares::almacen(), pares::articulo(), pares::familia(true)};
        break;
    case T::ModTar:
    case T::CopTar:
        lista = {pares::tarifa(), pares::articulo(), pares::familia(true)};
        break;
    case T::CopArt: {
        ParRango tar = pares::tarifa();
        // CopArt copies into one tariff from one warehouse, so both pairs are single boxes.
        // Neither gets a default code, which is why ProcesoCboPrecios has to test for an empty
        // tariff.
        tar.unico = true;
        tar.titulo = QStringLiteral("Código de Tarífa");
        tar.defecto = ParRango::Defecto::Ninguno;
        ParRango alm{"Almacen", "NomAlm", "P.V.P. Almacén", 6, "rsNAlm", reports::ValidaAlmacen,
                     ParRango::Defecto::Ninguno, ParRango::Ausente::VaciaAmbosYSigue};
        alm.unico = true;
        alm.icono = QStringLiteral("BuscaAlm");
        alm.iconoTooltip = QStringLiteral("Acceso a Almacenes");
        alm.iconoVentana = QStringLiteral("FAlma");
        lista = {tar, alm, pares::articulo(), pares::familia(true)};
        break;
    }
    }
    agregaRangos(lista);
    // Here the tariff pair is not a range: Tarifa1 is the source and Tarifa2 the destination, and
    // they travel as codigos.desde and codigos.hasta.
    if (tipo == T::CopTar) {
        renombraTitulo(QStringLiteral("Desde Tarífa"), QStringLiteral("Tarífa Orígen"));
        renombraTitulo(QStringLiteral("Hasta Tarífa"), QStringLiteral("Tarífa Destino"));
    }

    auto* fila = new QHBoxLayout;
    if (conTipoVariacion(tipo))
        fila->addWidget(forms::frameOpciones(QStringLiteral("frmTipo"), QStringLiteral("Tipo de variación "),
                                             {{"Option1", QStringLiteral("en &Porcentaje")},
                                              {"Option2", QStringLiteral("en &Euros")}}));
    if (tipo != T::CopArt) {
        auto* marco = forms::frame(QStringLiteral("frmVariacion"), QStringLiteral("Variación "));
        auto* g = new QGridLayout(marco);
        const bool conTag = tipo != T::CopTar;
        g->addWidget(forms::label(QString(), QStringLiteral("% Variación")), 0, 0);
        auto* porce = forms::textBox(QStringLiteral("Porce"), 5, conTag ? QStringLiteral("%") : QString());
        porce->setFixedWidth(80);
        porce->setAlignment(Qt::AlignRight);
        g->addWidget(porce, 0, 1);
        if (tipo != T::ModBen) {
            g->addWidget(forms::label(QString(), QStringLiteral("Importe")), 1, 0);
            auto* imp = forms::textBox(QStringLiteral("Importe"), 12, conTag ? QStringLiteral("I") : QString());
            imp->setFixedWidth(120);
            imp->setAlignment(Qt::AlignRight);
            g->addWidget(imp, 1, 1);
        }
        fila->addWidget(marco);
    }
    if (conValida(tipo)) {
        auto* v = new QVBoxLayout;
        v->addWidget(forms::checkBox(QStringLiteral("Valida"), QStringLiteral("&Sobreescribir si existe la Tarífa")));
        if (tipo == T::CopArt) {
            auto* ok = forms::commandButton(QStringLiteral("cmnOK"), QString());
            ok->setIcon(forms::iconoPara(QStringLiteral("Aceptar")));
            ok->setToolTip(QStringLiteral("Copiar"));
            ok->setFixedSize(48, 40);
            v->addWidget(ok);
        }
        fila->addLayout(v);
    }
    fila->addStretch();
    cuerpo()->addLayout(fila);
    agregaProgreso(tipo != T::CopArt);
    cuerpo()->addStretch();
    setPrimerCampo(QString::fromLatin1(declaracion(tipo).primerCampo));

    if (conTipoVariacion(tipo)) {
        onClick(QStringLiteral("Option1"), [this] { eligeVariacion(true); });
        onClick(QStringLiteral("Option2"), [this] { eligeVariacion(false); });
    }
    for (const char* c : {"Porce", "Importe"}) {
        const QString caja = QString::fromLatin1(c);
        // ModBen has no Importe box and CopArt has neither, and a handler is attached only to a
        // box that exists.
        if (!buscaControl(caja)) continue;
        onKeyPress(caja, [this, caja](forms::Evento& e) {
            if (e.esEnter()) {
                // Enter is consumed before the walk starts, so the same key press gets no further
                // handling once arranca has moved the focus.
                e.descartar();
                e.detener();
                arranca(caja);
                return;
            }
            // CopTar takes any character because its boxes are read with NumeroInicial. Elsewhere
            // the filter applies to all keys but Escape (character 27).
            if (m_tipo != T::CopTar && e.caracter != QChar(27)) shell::SoloImportes(e);
        });
    }
    if (tipo == T::CopArt) onClick(QStringLiteral("cmnOK"), [this] { ProcesoCboPrecios(); });
}

// Sets the starting values. The variation boxes begin at 0, except in CopTar, where they begin
// blank and arranca leaves them so.
void CambiosPrecios::cargaVentana() {
    if (conTipoVariacion(m_tipo)) setMarcado(QStringLiteral("Option1"), true);
    const QString inicial = m_tipo == T::CopTar ? QString() : QStringLiteral("0");
    if (buscaControl(QStringLiteral("Porce"))) setTexto(QStringLiteral("Porce"), inicial);
    if (buscaControl(QStringLiteral("Importe"))) setTexto(QStringLiteral("Importe"), inicial);
    if (conValida(m_tipo)) setMarcado(QStringLiteral("Valida"), true);
}

// Leaves one variation box usable and blanks the other, so a figure typed before changing the
// option cannot reach parametros together with the new one. In ModPre the focus stays where it is.
void CambiosPrecios::eligeVariacion(bool porcentaje) {
    const QString elegida = porcentaje ? QStringLiteral("Porce") : QStringLiteral("Importe");
    const QString otra = porcentaje ? QStringLiteral("Importe") : QStringLiteral("Porce");
    habilita(elegida, true);
    habilita(otra, false);
    setTexto(otra, QString());
    if (m_tipo != T::ModPre) foco(elegida);
}

// Snapshot of the boxes for one run. codigos holds warehouses for ModPre and ModBen and tariffs
// for the rest; almacen is filled only for CopArt.
ParametrosPrecios CambiosPrecios::parametros() const {
    ParametrosPrecios p;
    switch (m_tipo) {
    case T::ModPre:
    case T::ModBen:
        p.codigos = rango(QStringLiteral("Almacen"));
        break;
    case T::CopArt:
        p.codigos = rango(QStringLiteral("Tarifa"));
        p.almacen = texto(QStringLiteral("Almacen1")).trimmed();
        break;
    default:
        p.codigos = rango(QStringLiteral("Tarifa"));
        break;
    }
    p.articulos = rango(QStringLiteral("Articulo"));
    p.familias = rango(QStringLiteral("Familia"));
    p.enPorcentaje = !conTipoVariacion(m_tipo) || marcado(QStringLiteral("Option1"));
    // A box the window lacks counts as 0. The choice of reader must match the one in arranca, or
    // the figure tested there would differ from the figure applied.
    const auto valor = [&](const QString& caja) {
        if (!buscaControl(caja)) return 0.0;
        return m_tipo == T::CopTar ? NumeroInicial(texto(caja)) : shell::ValorDeTexto(texto(caja));
    };
    p.porcentaje = float(valor(QStringLiteral("Porce")));
    p.importe = valor(QStringLiteral("Importe"));
    p.sobreescribe = !conValida(m_tipo) || marcado(QStringLiteral("Valida"));
    return p;
}

// Decides whether Enter in a box starts the walk, looking only at that box. With 0 in Porce,
// ModPre and ModBen just return the focus to the first field, while ModTar goes on and runs with
// 0.
void CambiosPrecios::arranca(const QString& caja) {
    // An empty box counts as 0.
    if (texto(caja).trimmed().isEmpty() && m_tipo != T::CopTar) setTexto(caja, QStringLiteral("0"));
    const double valor = m_tipo == T::CopTar ? NumeroInicial(texto(caja)) : shell::ValorDeTexto(texto(caja));
    // Only the prices and the margins need a change to walk; the tariffs are rounded again.
    const bool anda = (m_tipo != T::ModPre && m_tipo != T::ModBen) || valor != 0;
    if (anda) ProcesoCboPrecios();
    else foco(primerCampo());
}

// Checks the tariff code, runs the change and reports the outcome. A run that finds data and no
// negative price ends without a message.
void CambiosPrecios::ProcesoCboPrecios() {
    const ParametrosPrecios p = parametros();
    // A tariff row needs its code: an empty destination would write rows under no tariff.
    if ((m_tipo == T::CopTar && p.codigos.hasta.isEmpty()) || (m_tipo == T::CopArt && p.codigos.desde.isEmpty())) {
        vb::MsgBox(QString::fromUtf8(kMsgDatosErroneos), vb::vbExclamation);
        foco(m_tipo == T::CopTar ? QStringLiteral("Tarifa2") : QStringLiteral("Tarifa1"));
        return;
    }
    try {
        // The stock:: qualifier is needed: the member has the same name and would hide the free
        // function.
        const ResultadoPrecios r = stock::ProcesoCboPrecios(db::sesion().dbEmpresa, m_tipo, p, progreso());
        if (r.sinDatos) {
            vb::Beep();
            vb::MsgBox(QString::fromUtf8(declaracion(m_tipo).sinDatos));
        } else if (!r.articuloNegativo.isEmpty()) {
            vb::Beep();
            vb::MsgBox(QStringLiteral("El precio del artículo %1 quedaría negativo. No se ha cambiado ningún precio.")
                           .arg(r.articuloNegativo),
                       vb::vbExclamation);
        }
    } catch (const dao::DaoError& e) {
        muestraError(e);
    }
    // Reached after success, a message or a database error alike; only the missing tariff code
    // returns earlier, with the focus on the box to fill.
    foco(primerCampo());
}

void registraCambiosPrecios() {
    for (const Declaracion& d : kVentanas) {
        // The type is copied so that the factory owns its value and does not depend on the loop
        // variable.
        const T tipo = d.tipo;
        forms::registraFormulario(QString::fromLatin1(d.nombre), [tipo] { return new CambiosPrecios(tipo); });
    }
}

}  // namespace stock
