#include "stock/ListadosAlmacen.h"

#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "stock/Etiquetas.h"
#include "stock/InventarioConjunto.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcListadosAlmacen, "telvar.stock.listados")

namespace stock {

using reports::ParRango;
using T = TipoListadoAlmacen;

namespace {

// One row of the table of stock listings.
struct Declaracion {
    T tipo;
    const char* nombre;
    const char* caption;
    forms::VentanaTwips modo1, modo2;
    bool menu;  // opened from the menu: holds the process title, modeless viewer
};

const Declaracion kListados[] = {
    {T::Inven, "FInven", "Inventario Valorado de Almacén", {4920, 11070, 1400, 1200}, {5580, 12750, 2700, 2300}, true},
    {T::InvCon, "FInvCon", "Inventario Conjunto de Almacenes", {4335, 11055, 1500, 1200}, {4935, 12750, 2700, 2300}, true},
    {T::Bajomin, "FBajomin", "Listado de Bajo Mínimos de Almacén", {4920, 11055, 1400, 1000}, {5655, 12645, 1400, 1000}, true},
    {T::Precios, "FPrecios", "Listado de Precios de Almacén", {5745, 11025, 1200, 1005}, {6360, 12900, 1800, 2500}, true},
    {T::AlmVen, "FAlmVen", "Listado de Ventas Detalladas de Artículos", {5670, 11085, 1500, 1200}, {6645, 12690, 1500, 1200}, true},
    {T::LisAlm, "FLisAlm", "Listado de Almacenes", {5310, 10740, 2505, 1200}, {6975, 12450, 4500, 2500}, false},
    {T::LisServ, "FLisServ", "Listado de Almacenes de Servicios", {5355, 10875, 2505, 1200}, {6720, 12420, 3800, 2000}, false},
    {T::LisTar, "FLisTar", "Listado de Tarífas", {5355, 10860, 2505, 1200}, {6210, 12630, 4500, 2000}, false},
    {T::LisTarE, "FLisTarE", "Listado de Tarífas", {4410, 10785, 2505, 1200}, {5145, 12540, 4500, 2000}, false},
};

const Declaracion& declaracion(T tipo) {
    for (const Declaracion& d : kListados)
        if (d.tipo == tipo) return d;
    return kListados[0];
}

ParRango conIcono(ParRango p, const char* icono, const char* tooltip, const char* ventana) {
    p.icono = QString::fromLatin1(icono);
    p.iconoTooltip = QString::fromUtf8(tooltip);
    p.iconoVentana = QString::fromLatin1(ventana);
    return p;
}

// The pairs of the stock listings.
ParRango almacenUnico(const char* titulo) {
    ParRango p{"Almacen", "NomAlm", QString::fromUtf8(titulo), 6, "rsNAlm", reports::ValidaAlmacen};
    p.unico = true;
    return p;
}
ParRango almacenes() { return {"Almacen", "NomAlm", "Almacén", 6, "rsNAlm", reports::ValidaAlmacen}; }
ParRango articulos() {
    ParRango p{"Articulo", "NomArt", "Artículo", 15, "rsArt", reports::ValidaArticulo};
    p.codigoEAN = true;
    return p;
}
// The family from box starts empty (articles without a family are listed too) except in the
// tariff listing; a family not found empties box and name and the focus moves on.
ParRango familias(bool desdeVacio = true) {
    return {"Familia", "NomFam", "Familia", 6, "rsFam", reports::ValidaFamilia,
            desdeVacio ? ParRango::Defecto::SoloHasta : ParRango::Defecto::Completo,
            ParRango::Ausente::VaciaAmbosYSigue};
}
ParRango tarifas() { return {"Tarifa", "NomTar", "Tarífa", 6, "rsNTar", reports::ValidaTarifa}; }
ParRango clientes() { return {"Cliente", "NomCli", "Cliente", 10, "rsCli", reports::ValidaCliente}; }

bool conOrdenFamilias(T t) { return t == T::Inven || t == T::InvCon || t == T::Bajomin || t == T::Precios || t == T::AlmVen; }
bool deMaestro(T t) { return t == T::LisAlm || t == T::LisServ || t == T::LisTar || t == T::LisTarE; }

const QString kY = QStringLiteral(" and ");

}  // namespace

ListadoAlmacen::ListadoAlmacen(T tipo)
    : reports::ListadoRango(QString::fromLatin1(declaracion(tipo).nombre),
                            QString::fromUtf8(declaracion(tipo).caption), declaracion(tipo).modo1,
                            declaracion(tipo).modo2,
                            declaracion(tipo).menu ? QString::fromLatin1(kListadosAlmacen) : QString()),
      m_tipo(tipo) {
    const char* buscaAlm = tipo == T::AlmVen ? "Acceso a Almacenes" : "Acceso a Nombres de Almacén";
    const ParRango art = conIcono(articulos(), "BuscaArt", "Acceso a Artículos", "FArti");
    const ParRango fam = conIcono(familias(), "BuscaFam", "Acceso a Familias", "FFami");
    QList<ParRango> pares;
    switch (tipo) {
    case T::Inven:
    case T::Bajomin:
    case T::Precios:
    case T::AlmVen:
        pares = {conIcono(almacenUnico(tipo == T::AlmVen ? "Almacén" : "Código Almacén"), "BuscaAlm", buscaAlm,
                          "FichNom"),
                 art, fam};
        break;
    case T::InvCon:
        pares = {art, fam};
        break;
    case T::LisAlm:
    case T::LisServ:
        pares = {almacenes(), articulos(), familias()};
        break;
    case T::LisTar:
        pares = {tarifas(), articulos(), familias(false)};
        break;
    case T::LisTarE:
        pares = {clientes(), articulos()};
        break;
    }
    agregaRangos(pares);

    auto* opciones = new QHBoxLayout;
    cuerpo()->addLayout(opciones);
    if (conOrdenFamilias(tipo)) {
        auto* v = new QVBoxLayout;
        auto* c = forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Ordenado por Familias"));
        forms::setIndiceControl(c, 0);
        v->addWidget(c);
        if (tipo == T::Bajomin) {
            auto* c1 = forms::checkBox(QStringLiteral("Check1"),
                                       QStringLiteral("&Solo Artículos con Bajo Minimo a cero"));
            forms::setIndiceControl(c1, 1);
            v->addWidget(c1);
        }
        v->addStretch();
        opciones->addLayout(v);
    }
    switch (tipo) {
    case T::Inven:
    case T::InvCon:
    case T::Bajomin:
    case T::Precios:
        opciones->addWidget(forms::frameOpciones(QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación"),
                                                 QStringLiteral("Option1"),
                                                 {QStringLiteral("&Referencias"), QStringLiteral("&Alfabético")}));
        if (tipo == T::Precios)
            opciones->addWidget(forms::frameOpciones(
                QStringLiteral("frmPrecio"), QStringLiteral("Precios a Listar"), QStringLiteral("Option2"),
                {QStringLiteral("Precio &Medio"), QStringLiteral("Precio &Ultima Compra"),
                 QStringLiteral("Precio &Venta"), QStringLiteral("&Todos los Precios")}));
        break;
    case T::AlmVen:
        // "Importes" takes its Alt letter from the second character: "&I" prints.
        opciones->addWidget(forms::frameOpciones(
            QStringLiteral("frmDatos"), QStringLiteral("Datos a Imprimir "), QStringLiteral("Option1"),
            {QStringLiteral("&Unidades de Ventas"), QStringLiteral("I&mportes de Ventas"),
             QStringLiteral("&Ambos Datos")}));
        break;
    case T::LisAlm:
        opciones->addWidget(forms::frameOpciones(
            QStringLiteral("frmTipo"), QStringLiteral("Tipo de Listado"),
            {{"Option3", "&Precios"}, {"Option4", QStringLiteral("&Stock´s")}, {"Option5", QStringLiteral("&Valoración")}}));
        [[fallthrough]];
    case T::LisServ:
    case T::LisTar:
    case T::LisTarE: {
        const bool amp = tipo == T::LisAlm;
        opciones->addWidget(forms::frameOpciones(
            QStringLiteral("frmOrden"), QStringLiteral("Tipo de Ordenación"),
            {{"Option1", amp ? QStringLiteral("Por &Código") : QStringLiteral("Por Código")},
             {"Option2", amp ? QStringLiteral("&Alfabetico") : QStringLiteral("Alfabetico")}}));
        break;
    }
    }
    opciones->addStretch();
    if (tipo == T::LisAlm || tipo == T::LisServ)
        cuerpo()->addWidget(forms::checkBox(QStringLiteral("ImprimeDes"),
                                            QStringLiteral("Imprimir &Descripción adiccional en listados")));
    agregaImprimir();
}

ListadoAlmacen::~ListadoAlmacen() = default;

void ListadoAlmacen::cargaVentana() {
    switch (m_tipo) {
    case T::Inven:
    case T::InvCon:
    case T::Bajomin:
    case T::Precios:
        setMarcado(QStringLiteral("Check1"), m_tipo == T::Precios, 0);
        if (m_tipo == T::Bajomin) setMarcado(QStringLiteral("Check1"), false, 1);
        setMarcado(QStringLiteral("Option1"), true, 0);
        if (m_tipo == T::Precios) setMarcado(QStringLiteral("Option2"), true, 3);
        break;
    case T::AlmVen:
        setMarcado(QStringLiteral("Check1"), false, 0);
        setMarcado(QStringLiteral("Option1"), true, 2);
        break;
    case T::LisAlm:
        setMarcado(QStringLiteral("Option3"), true);
        [[fallthrough]];
    default:
        setMarcado(QStringLiteral("Option1"), true);
        break;
    }
}

bool ListadoAlmacen::porFamilias() const {
    return conOrdenFamilias(m_tipo) && marcado(QStringLiteral("Check1"), 0);
}

bool ListadoAlmacen::alfabetico() const {
    switch (m_tipo) {
    case T::Inven:
    case T::InvCon:
    case T::Bajomin:
    case T::Precios:
        return marcado(QStringLiteral("Option1"), 1);
    case T::AlmVen:
        return false;
    default:
        return marcado(QStringLiteral("Option2"));
    }
}

QString ListadoAlmacen::formulaSeleccion() const {
    const QString almArt = formulaRango(QStringLiteral("{Almacen.AlmArt}"), QStringLiteral("Articulo"));
    const QString artFam = formulaRango(QStringLiteral("{Articulo.ArtFam}"), QStringLiteral("Familia"));
    switch (m_tipo) {
    case T::Inven:
    case T::Bajomin:
    case T::Precios:
    case T::AlmVen: {
        QString f = formulaRango(QStringLiteral("{Almacen.AlmCod}"), QStringLiteral("Almacen")) + kY + artFam + kY
                    + almArt;
        if (m_tipo == T::Bajomin)
            f += marcado(QStringLiteral("Check1"), 1) ? QStringLiteral(" and {Almacen.AlmSMin} = 0 ")
                                                      : QStringLiteral(" and {Almacen.AlmSAct} < {Almacen.AlmSMin} ");
        return f;
    }
    case T::InvCon:
        return artFam + kY + almArt + kY + QStringLiteral("{Almacen.AlmCod} = '@CONJU'");
    case T::LisAlm:
    case T::LisServ:
        return formulaRango(QStringLiteral("{Almacen.AlmCod}"), QStringLiteral("Almacen")) + kY + almArt + kY
               + artFam + kY
               + (m_tipo == T::LisAlm ? QStringLiteral("{Almacen.AlmSer} = 'N'") : QStringLiteral("{Almacen.AlmSer} = 'S'"));
    case T::LisTar:
        return formulaRango(QStringLiteral("{Tarifas.TarCod}"), QStringLiteral("Tarifa")) + kY + artFam + kY
               + formulaRango(QStringLiteral("{Tarifas.TarRef}"), QStringLiteral("Articulo"));
    case T::LisTarE:
        return formulaRango(QStringLiteral("{TarifasE.TarECod}"), QStringLiteral("Cliente")) + kY
               + formulaRango(QStringLiteral("{TarifasE.TarERef}"), QStringLiteral("Articulo"));
    }
    return {};
}

QString ListadoAlmacen::archivoInforme() const {
    const bool fam = porFamilias();
    switch (m_tipo) {
    case T::Inven:
        return fam ? QStringLiteral("Inven1.rpt") : QStringLiteral("Inven2.rpt");
    case T::InvCon:
        return fam ? QStringLiteral("InvCon1.rpt") : QStringLiteral("InvCon2.rpt");
    case T::Bajomin:
        return fam ? QStringLiteral("Bajomin2.rpt") : QStringLiteral("Bajomin.rpt");
    case T::Precios: {
        int precio = forms::opcionElegida(this, QStringLiteral("Option2"));
        if (precio < 0) precio = 3;
        const int n = 1 + (alfabetico() ? 8 : 0) + (fam ? 0 : 4) + precio;
        return QStringLiteral("Precio%1.rpt").arg(n);
    }
    case T::AlmVen: {
        int datos = forms::opcionElegida(this, QStringLiteral("Option1"));
        if (datos < 0) datos = 2;
        return QStringLiteral("%1%2.rpt").arg(fam ? QStringLiteral("AlmVenF") : QStringLiteral("AlmVen")).arg(datos + 1);
    }
    case T::LisAlm:
        if (marcado(QStringLiteral("Option4"))) return QStringLiteral("LisAlmS.rpt");
        if (marcado(QStringLiteral("Option5"))) return QStringLiteral("LisAlmV.rpt");
        return QStringLiteral("LisAlmP.rpt");
    case T::LisServ:
        return QStringLiteral("LisSerV.rpt");
    case T::LisTar:
        return QStringLiteral("LisTar.rpt");
    case T::LisTarE:
        return QStringLiteral("LisTarE.rpt");
    }
    return {};
}

std::array<QString, 2> ListadoAlmacen::camposOrden() const {
    const bool alfa = alfabetico();
    switch (m_tipo) {
    case T::Inven:
    case T::InvCon:
    case T::Bajomin: {
        const QString codigo = m_tipo == T::Bajomin ? QStringLiteral("+{Almacen.AlmArt}") : QStringLiteral("+{Articulo.ArtCod}");
        const QString segundo = alfa ? QStringLiteral("+{Articulo.ArtNom}") : codigo;
        if (porFamilias()) return {QStringLiteral("+{Articulo.ArtFam}"), segundo};
        return {segundo, QString()};
    }
    case T::LisAlm:
    case T::LisServ:
        return {QStringLiteral("+{Almacen.AlmCod}"), alfa ? QStringLiteral("+{Articulo.ArtNom}") : QStringLiteral("+{Almacen.AlmArt}")};
    case T::LisTar:
        return {QStringLiteral("+{Tarifas.TarCod}"), alfa ? QStringLiteral("+{Articulo.ArtNom}") : QStringLiteral("+{Tarifas.TarRef}")};
    case T::LisTarE:
        return {QStringLiteral("+{TarifasE.TarECod}"), alfa ? QStringLiteral("+{Articulo.ArtNom}") : QStringLiteral("+{TarifasE.TarERef}")};
    default:  // the price and sales listings keep their report's own order
        return {};
    }
}

std::map<QString, QString> ListadoAlmacen::formulas() const {
    std::map<QString, QString> f;
    if (m_tipo == T::Inven || m_tipo == T::InvCon)
        f[QStringLiteral("Cotizacion")] = QStringLiteral("'1'");
    if (m_tipo == T::LisAlm || m_tipo == T::LisServ)
        f[QStringLiteral("ImprimeDes")] = marcado(QStringLiteral("ImprimeDes")) ? QStringLiteral("'S'") : QStringLiteral("'N'");
    return f;
}

bool ListadoAlmacen::visorModal() const { return deMaestro(m_tipo) || m_tipo == T::Bajomin || esModal(); }

void ListadoAlmacen::imprime() {
    if (porFamilias() && (texto(QStringLiteral("Familia1")).trimmed().isEmpty()
                          || texto(QStringLiteral("Familia2")).trimmed().isEmpty())) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kMensajeOrdenFamilias), vb::vbInformation);
        return;
    }
    if (m_tipo == T::InvCon) {
        if (!m_cerrojo) m_cerrojo = std::make_unique<CerrojoConjunto>(db::sesion().RutaBaseEmpresa);
        m_cerrojo->espera();
        try {
            if (ReconstruyeConjunto(db::sesion().dbEmpresa).almacenVacio) {
                vb::Beep();
                vb::MsgBox(QStringLiteral("No existen datos en el almacén."));
            }
        } catch (const dao::DaoError& e) {
            // The print goes on with the rows as they were before the rebuild.
            qCWarning(lcListadosAlmacen) << "joint inventory rebuild:" << e.number() << e.description();
        }
    }
    auto& p = nuevaPeticion(archivoInforme());
    p.FormulaSeleccion = formulaSeleccion();
    for (const auto& [nombre, valor] : formulas()) p.Formulas[nombre] = valor;
    p.limpiaOrden();
    const auto orden = camposOrden();
    p.CamposOrden[0] = orden[0];
    p.CamposOrden[1] = orden[1];
    lanzaInforme(visorModal());
    // The viewer has read the rows: another workstation may rebuild them now.
    if (m_cerrojo) m_cerrojo->libera();
}

void ListadoAlmacen::formUnload(bool& cancelar) {
    reports::ListadoRango::formUnload(cancelar);
    if (m_tipo != T::InvCon) return;
    // The rows go unless another workstation is rebuilding or printing them right now: that
    // one leaves them behind for its own exit.
    if (!m_cerrojo) m_cerrojo = std::make_unique<CerrojoConjunto>(db::sesion().RutaBaseEmpresa);
    if (!m_cerrojo->intenta()) return;
    try {
        if (db::sesion().dbEmpresa.isOpen()) BorraConjunto(db::sesion().dbEmpresa);
    } catch (const dao::DaoError& e) {
        qCWarning(lcListadosAlmacen) << "joint inventory rows left:" << e.number() << e.description();
    }
    m_cerrojo->libera();
}

void registraListados() {
    for (const Declaracion& d : kListados) {
        const T tipo = d.tipo;
        forms::registraFormulario(QString::fromLatin1(d.nombre), [tipo] { return new ListadoAlmacen(tipo); });
    }
    registraEtiquetas();
}

}  // namespace stock
