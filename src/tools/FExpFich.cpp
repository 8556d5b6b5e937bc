/*
 * Exports a single master table between two codes. ElementoDeOpcion turns the session's option
 * into the table and index, which formLoad uses for the boxes and recorre for the export.
 * m_elemento stays null for an unknown option, and both the base name and the export then come
 * back empty.
 */
#include "tools/FExpFich.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"

namespace tools {

namespace {

QLabel* etiqueta(int indice) {
    QLabel* l = forms::label(QStringLiteral("Label1"));
    forms::setIndiceControl(l, indice);
    return l;
}

} // namespace

FExpFich::FExpFich() : VentanaExportacion(QStringLiteral("FExpFich")) {
    setCaption(QStringLiteral("Exportación de "));
    setVentanaTwips({2400, 7200, 600, 1200}, {3000, 8400, 600, 1500});
    auto* v = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    for (int i = 0; i < 2; ++i) {
        g->addWidget(etiqueta(i), i, 0);
        auto* caja = forms::textBox(QStringLiteral("Key%1").arg(i + 1));
        caja->setFixedWidth(130);
        g->addWidget(caja, i, 1);
        auto* n = forms::label(QStringLiteral("Nombre%1").arg(i + 1));
        n->setMinimumWidth(240);
        g->addWidget(n, i, 2);
    }
    g->setColumnStretch(2, 1);
    v->addLayout(g);
    v->addStretch();
    v->addWidget(barraBotones());
}

void FExpFich::formLoad() {
    const QString opcion = db::sesion().OpcionExportar;
    m_elemento = ElementoDeOpcion(opcion);
    // Set before the null test, so the labels show the option's text even when it matches no
    // element.
    setTexto(QStringLiteral("Label1"), QStringLiteral("Desde ") + opcion, 0);
    setTexto(QStringLiteral("Label1"), QStringLiteral("Hasta ") + opcion, 1);
    if (!m_elemento) return;
    setCaption(QStringLiteral("Exportación de ") + opcion);
    const QString tabla = QString::fromLatin1(m_elemento->tabla);
    const QString indice = QString::fromLatin1(m_elemento->indice);
    agregaCaja(
        {QStringLiteral("Key1"), QStringLiteral("Nombre1"), tabla, indice, QStringLiteral("Key1")});
    agregaCaja(
        {QStringLiteral("Key2"), QStringLiteral("Nombre2"), tabla, indice, QStringLiteral("Key1")});
    conectaCajas();
    // An empty table only brings up a message; the window stays open with its boxes connected.
    if (!CargaRangoInicial())
        vb::MsgBox(QStringLiteral("No hay datos para exportar"), vb::vbInformation);
    foco(QStringLiteral("Key1"));
}

QString FExpFich::baseFichero() const {
    return m_elemento ? QString::fromLatin1(m_elemento->tabla) : QString();
}

ResultadoExportacion FExpFich::recorre(const QString& ruta) {
    if (!m_elemento) return {};
    // The table is opened just to learn the name of its code field, because the element supplies
    // only the table and the index. ExportaTabla is then given names, not this recordset.
    dao::Recordset rs = engine::baseEmpresa().openTable(QString::fromLatin1(m_elemento->tabla));
    rs.setIndex(m_elemento->indice);
    const QString campo = rs.field(ordinalCodigo(rs)).name();
    // A single range is enough here, as the one limit is the code itself, from Key1 to Key2 with
    // outer spaces removed.
    return ExportaTabla(
        QString::fromLatin1(m_elemento->tabla), QString::fromLatin1(m_elemento->indice),
        {{campo, texto(QStringLiteral("Key1")).trimmed(), texto(QStringLiteral("Key2")).trimmed()}},
        ruta, progreso());
}

} // namespace tools
