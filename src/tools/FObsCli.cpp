/*
 * Lets the user find customers or warehouse articles without balances in a range of years and
 * delete the ticked ones. Both windows share a base that shows the candidates from EtiArt,
 * narrowed to the current user and to the window's own type code. formLoad sets the columns of the
 * grid made by lista and fills in the default ranges. A search then checks the years, calls its
 * Purgas function and shows or hides the list frame, and a deletion passes the ranges in the boxes
 * to the matching Purgas function.
 */
#include "tools/FObsCli.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "tools/Purgas.h"

namespace tools {

namespace {

// Describes one grid column; whatever it is used for, the column comes out locked. For example,
// col("IdEti", {}, {}, true) gives a hidden column without a title that carries the row
// identifier, and the one for EtiPun, with the last argument true, gives the visible tick column.
forms::ColumnaRejilla col(const char* campo, const QString& titulo, const QString& formato = {},
                          bool oculta = false, bool marca = false) {
    forms::ColumnaRejilla c;
    c.campo = QString::fromLatin1(campo);
    c.titulo = titulo;
    c.formato = formato;
    c.oculta = oculta;
    c.bloqueada = true;
    c.marca = marca;
    return c;
}

} // namespace

// The type code is kept because it is half of the list's filter: two windows with the same code
// would show each other's rows.
ListaEtiquetas::ListaEtiquetas(const QString& nombre, const QString& caption,
                               const QString& titulo, const QString& tipo,
                               const QString& textoBusca, const QStringList& explicacion,
                               const QStringList& avisos)
    : VentanaPurga(nombre, caption, titulo, textoBusca, explicacion, avisos), m_tipo(tipo) {}

// The values follow the order of the question marks in condicionLista: first EtiUsu, then EtiPro.
// For FObsCli the second one is OBSCLI, which keeps its rows apart from the OBSART rows that the
// same user may have in EtiArt.
QVariantList ListaEtiquetas::valoresLista() const {
    return {db::sesion().UsuarioActual, m_tipo};
}

// The grid sits inside FrameEti so that showing or hiding that one frame, as the searches do,
// takes the whole list with it.
void ListaEtiquetas::lista(QVBoxLayout* v) {
    auto* marco = forms::frame(QStringLiteral("FrameEti"));
    auto* mv = new QVBoxLayout(marco);
    m_rejilla = new forms::Rejilla(QStringLiteral("dbgPrecios"));
    preparaRejilla(m_rejilla);
    mv->addWidget(m_rejilla);
    v->addWidget(marco, 1);
}

// The names Ano1 and Ano2 are how the rest of the code reaches these boxes: anosCorrectos,
// primerCampo, the defaults in formLoad and the calls to the purge functions all look them up by
// name.
void ListaEtiquetas::anos(QVBoxLayout* v) {
    auto* g = new QGridLayout;
    g->addWidget(forms::label(QStringLiteral("Label1"), QStringLiteral("Desde año")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("Ano1"), 4), 0, 1);
    g->addWidget(forms::label(QStringLiteral("Label2"), QStringLiteral("Hasta año")), 0, 2);
    g->addWidget(forms::textBox(QStringLiteral("Ano2"), 4), 0, 3);
    v->addLayout(g);
}

// Gate at the start of both searches. When AnosValidos turns the pair down, for instance 2015 to
// 2010, the user gets the message, the focus returns to the first year and the caller must stop on
// false.
bool ListaEtiquetas::anosCorrectos() {
    if (AnosValidos(texto(QStringLiteral("Ano1")), texto(QStringLiteral("Ano2")))) return true;
    vb::MsgBox(QStringLiteral("Los años deben tener cuatro cifras y el primero no puede ser "
                              "posterior al segundo."),
               vb::vbExclamation);
    foco(QStringLiteral("Ano1"));
    return false;
}

void ListaEtiquetas::sinSaldos() {
    muestra(QStringLiteral("FrameEti"), false);
    foco(QStringLiteral("Ano1"));
}

// ---- FObsCli ----------------------------------------------------------------------------------

FObsCli::FObsCli()
    : ListaEtiquetas(
          QStringLiteral("FObsCli"), QStringLiteral("Control de Clientes Obsoletos"),
          QStringLiteral("CLIENTES OBSOLETOS"), QStringLiteral("OBSCLI"),
          QStringLiteral("Buscar Clientes Obsoletos"),
          {QStringLiteral("Atención: Este proceso muestra los clientes con Saldos Anuales a cero "
                          "en el rango de años indicado."),
           QStringLiteral("Puede marcarlos todos o uno a uno y tiene opción a Suprimirlos de la "
                          "Base de Datos.")},
          {QStringLiteral("Atención:   Este proceso suprime del Fichero de Clientes los registros "
                          "seleccionados."),
           QStringLiteral("El proceso es IRREVERSIBLE por lo cual aconsejamos previamente"),
           QStringLiteral("realizar una copia de seguridad."),
           QStringLiteral("Solo se suprimiran aquellos clientes que no tengan movimientos.")}) {
    // Called from this constructor and not from a base one because overrides such as seleccion and
    // formLoad are reached only once the object has become an FObsCli.
    construye();
}

void FObsCli::formLoad() {
    ListaEtiquetas::formLoad();
    // These are the same fields that columnasLista names; a column added here needs its field
    // there too.
    m_rejilla->setColumnas({col("IdEti", {}, {}, true), col("EtiCli", QStringLiteral("Cliente")),
                            col("EtiMemo", QStringLiteral("Nombre")),
                            col("EtiRef", QStringLiteral("Agente")),
                            col("EtiMat", QStringLiteral("Zona")),
                            col("EtiPun", QStringLiteral("OK"), {}, false, true)});
    setTexto(QStringLiteral("Ano1"), QStringLiteral("1990"));
    // Passing through an integer leaves just the figures of the year, so the range opens as 1990
    // to the current financial year.
    setTexto(QStringLiteral("Ano2"), QString::number(db::sesion().EjercicioActual.toInt()));
    muestra(QStringLiteral("FrameEti"), false);
    foco(QStringLiteral("Ano1"));
}

QString FObsCli::columnasLista() const {
    return QStringLiteral("IdEti, EtiCli, EtiMemo, EtiRef, EtiMat, EtiPun");
}

// Columns by which the list may be sorted. The name, EtiMemo, and the hidden identifier are left
// out.
QHash<QString, QString> FObsCli::ordenables() const {
    return {{"EtiCli", "EtiCli"}, {"EtiRef", "EtiRef"}, {"EtiMat", "EtiMat"}, {"EtiPun", "EtiPun"}};
}

// Returns false both for wrong years and for a search without results. In the second case
// sinSaldos hides the frame, so the rows of an earlier search do not stay on screen.
bool FObsCli::ejecutaBusqueda() {
    if (!anosCorrectos()) return false;
    if (!BuscaClientesObsoletos(texto(QStringLiteral("Ano1")), texto(QStringLiteral("Ano2")))) {
        sinSaldos();
        return false;
    }
    muestra(QStringLiteral("FrameEti"), true);
    return true;
}

// The range is read from the boxes at the moment of deleting, not remembered from the search.
QStringList FObsCli::ejecutaBorrado() {
    return BorraClientesObsoletos(texto(QStringLiteral("Ano1")), texto(QStringLiteral("Ano2")));
}

// ---- FObsArt ----------------------------------------------------------------------------------

FObsArt::FObsArt()
    : ListaEtiquetas(
          QStringLiteral("FObsArt"), QStringLiteral("Control de Articulos Obsoletos"),
          QStringLiteral("ARTICULOS OBSOLETOS"), QStringLiteral("OBSART"),
          QStringLiteral("Buscar Articulos Obsoletos"),
          {QStringLiteral("Atención: Este proceso muestra los Artículos con Saldos Anuales a cero "
                          "en el rango de años indicado."),
           QStringLiteral("Puede marcarlos todos o uno a uno y tiene opción a Suprimirlos de la "
                          "Base de Datos.")},
          {QStringLiteral("Atención:   Este proceso suprime del almacén los registros "
                          "seleccionados."),
           QStringLiteral("El proceso es IRREVERSIBLE por lo cual aconsejamos previamente"),
           QStringLiteral("realizar una copia de seguridad."),
           QStringLiteral("Si desea que las referencias se supriman también del Fichero de "
                          "Artículos debe"),
           QStringLiteral("marcar la casilla correspondiente. En este caso se suprimiran las "
                          "referencias de"),
           QStringLiteral("todos los almacenes siempre que no tengan movimientos.")}) {
    construye();
}

void FObsArt::seleccion(QVBoxLayout* v) {
    anos(v);
    auto* g = new QGridLayout;
    g->addWidget(forms::label(QStringLiteral("Label6"), QStringLiteral("Desde Familia")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("Familia1"), 6), 0, 1);
    g->addWidget(forms::label(QStringLiteral("Label7"), QStringLiteral("Hasta Familia")), 0, 2);
    g->addWidget(forms::textBox(QStringLiteral("Familia2"), 6), 0, 3);
    v->addLayout(g);
}

void FObsArt::extrasBorrado(QVBoxLayout* v) {
    // ejecutaBorrado reads this box by the name BorArt to decide whether the references also go
    // from the articles table. The ampersand makes S its keyboard shortcut.
    v->addWidget(forms::checkBox(QStringLiteral("BorArt"), QStringLiteral("&Suprimir datos en Artículos")));
}

void FObsArt::formLoad() {
    ListaEtiquetas::formLoad();
    const QString cantidad = db::sesion().FormatoCantidad;
    m_rejilla->setColumnas({col("IdEti", {}, {}, true), col("EtiAlm", QStringLiteral("Almacén")),
                            col("EtiRef", QStringLiteral("Referencia")),
                            col("EtiMemo", QStringLiteral("Descripción")),
                            col("EtiCanE", QStringLiteral("Stock Inicial"), cantidad),
                            col("EtiCanS", QStringLiteral("Stock Actual"), cantidad),
                            col("EtiMat", QStringLiteral("Familia")),
                            col("EtiPun", QStringLiteral("OK"), {}, false, true)});
    setTexto(QStringLiteral("Ano1"), QStringLiteral("1990"));
    setTexto(QStringLiteral("Ano2"), QString::number(db::sesion().EjercicioActual.toInt()));
    QString primero, ultimo, n1, n2;
    // The call fills four values, of which the first and last family codes become the default
    // range.
    reports::RangoDesdeHasta(primero, ultimo, n1, n2, QStringLiteral("rsFam"));
    setTexto(QStringLiteral("Familia1"), primero);
    setTexto(QStringLiteral("Familia2"), ultimo);
    muestra(QStringLiteral("FrameEti"), false);
    foco(QStringLiteral("Ano1"));
}

QString FObsArt::columnasLista() const {
    return QStringLiteral("IdEti, EtiAlm, EtiRef, EtiMemo, EtiCanE, EtiCanS, EtiMat, EtiPun");
}

QHash<QString, QString> FObsArt::ordenables() const {
    return {{"EtiAlm", "EtiAlm"}, {"EtiRef", "EtiRef"}, {"EtiCanE", "EtiCanE"},
            {"EtiCanS", "EtiCanS"}, {"EtiMat", "EtiMat"}, {"EtiPun", "EtiPun"}};
}

bool FObsArt::ejecutaBusqueda() {
    if (!anosCorrectos()) return false;
    // Each search with correct years clears the tick, so deleting from the articles table has to
    // be chosen again for every new list.
    setMarcado(QStringLiteral("BorArt"), false);
    BorraAlmacenesDeTrabajo();
    const bool hay = BuscaArticulosObsoletos(texto(QStringLiteral("Ano1")), texto(QStringLiteral("Ano2")),
                                             texto(QStringLiteral("Familia1")),
                                             texto(QStringLiteral("Familia2")));
    // The list frame is shown whatever the search found.
    muestra(QStringLiteral("FrameEti"), true);
    // The frame is visible even after an empty search, so the grid is reloaded here; otherwise it
    // could go on showing the rows of the search before.
    if (!hay) cargaLista();
    return hay;
}

QStringList FObsArt::ejecutaBorrado() {
    return BorraArticulosObsoletos(texto(QStringLiteral("Ano1")), texto(QStringLiteral("Ano2")),
                                   texto(QStringLiteral("Familia1")), texto(QStringLiteral("Familia2")),
                                   marcado(QStringLiteral("BorArt")));
}

} // namespace tools
