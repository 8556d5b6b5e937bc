/*
 * Exports warehouse stock, tariff prices or supplier references, limited by two ranges. The
 * session's option picks a row of kVariantes, and that row drives the labels, the lookups of the
 * first two boxes, the code length and the table to be written. formLoad registers and fills the
 * boxes; recorre later reads them back as two field ranges and hands them to ExportaTabla.
 * m_opcion links these steps, since the row is looked up afresh in each of them.
 */
#include "tools/FExpFic2.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"

namespace tools {

namespace {

// Separates the table being exported from the one that gives names to the boxes. For Almacen the
// rows come from Almacen, while the codes typed in Key1 and Key2 are looked up in NomAlm.
struct Variante {
    const char* opcion;
    const char* desde;
    const char* hasta;
    const char* tabla; // table written
    const char* indice;
    const char* campo;     // field of the range of boxes 1 and 2
    const char* tablaCaja; // table of boxes 1 and 2
    const char* indiceCaja;
    const char* campoArticulo;
    int largo; // longest code of boxes 1 and 2
};

const Variante kVariantes[] = {
    {"Almacen", "Desde Almacén", "Hasta Almacén", "Almacen", "AlmCodKey", "AlmCod", "NomAlm",
     "NAlmCodKey", "AlmArt", 6},
    {"Tarifa", "Desde Tarifa", "Hasta Tarifa", "Tarifas", "TarCodKey", "TarCod", "NomTar",
     "NTarCodKey", "TarRef", 6},
    {"Referencia", "Desde Proveedor", "Hasta Proveedor", "RefPro", "RefArtKey", "RefPro", "Prove",
     "ProCodKey", "RefArt", 10},
};

// Exact, case-sensitive search. Null means an unknown option, which leaves the window without
// registered boxes, a base name or an export.
const Variante* variante(const QString& opcion) {
    for (const Variante& v : kVariantes)
        if (opcion == QLatin1String(v.opcion)) return &v;
    return nullptr;
}

} // namespace

FExpFic2::FExpFic2() : VentanaExportacion(QStringLiteral("FExpFic2")) {
    setCaption(QStringLiteral("Exportación de "));
    setVentanaTwips({3300, 7800, 600, 1200}, {3900, 9000, 600, 1500});
    auto* v = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    // Labels are numbered from 0 but boxes and names from 1, so row 0 holds Label1 index 0 with
    // Key1 and Nombre1, and row 3 holds index 3 with Key4 and Nombre4.
    for (int i = 0; i < 4; ++i) {
        QLabel* l = forms::label(QStringLiteral("Label1"));
        forms::setIndiceControl(l, i);
        g->addWidget(l, i, 0);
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

void FExpFic2::formLoad() {
    m_opcion = db::sesion().OpcionExportar;
    const Variante* va = variante(m_opcion);
    if (!va) return;
    setCaption(QStringLiteral("Exportación de ") + m_opcion);
    setTexto(QStringLiteral("Label1"), QString::fromUtf8(va->desde), 0);
    setTexto(QStringLiteral("Label1"), QString::fromUtf8(va->hasta), 1);
    setTexto(QStringLiteral("Label1"), QStringLiteral("Desde Referencia"), 2);
    setTexto(QStringLiteral("Label1"), QStringLiteral("Hasta Referencia"), 3);
    const QString t = QString::fromLatin1(va->tablaCaja), i = QString::fromLatin1(va->indiceCaja);
    const QString art = QStringLiteral("Articulo"), artKey = QStringLiteral("ArtCodKey");
    // Boxes 1 and 2 use the table of the variant, whereas 3 and 4 use Articulo whatever the
    // option. All four are registered before conectaCajas is called.
    agregaCaja({QStringLiteral("Key1"), QStringLiteral("Nombre1"), t, i, QStringLiteral("Key1")});
    agregaCaja({QStringLiteral("Key2"), QStringLiteral("Nombre2"), t, i, QStringLiteral("Key1")});
    agregaCaja(
        {QStringLiteral("Key3"), QStringLiteral("Nombre3"), art, artKey, QStringLiteral("Key2")});
    agregaCaja(
        {QStringLiteral("Key4"), QStringLiteral("Nombre4"), art, artKey, QStringLiteral("Key3")});
    conectaCajas();
    CargaRangoInicial();
    // The code limit depends on the option: 6 for Almacen and Tarifa, 10 for Referencia, and 15
    // for the article boxes. Qt cuts text already in a box to a new limit, so largo must cover the
    // longest code that the initial range can load.
    for (int k = 1; k <= 4; ++k)
        if (auto* l = control<QLineEdit>(QStringLiteral("Key%1").arg(k)))
            l->setMaxLength(k <= 2 ? va->largo : 15);
    foco(QStringLiteral("Key1"));
}

QString FExpFic2::baseFichero() const {
    const Variante* va = variante(m_opcion);
    return va ? QString::fromLatin1(va->tabla) : QString();
}

ResultadoExportacion FExpFic2::recorre(const QString& ruta) {
    const Variante* va = variante(m_opcion);
    if (!va) return {};
    const RangoCampo principal{QString::fromLatin1(va->campo),
                               texto(QStringLiteral("Key1")).trimmed(),
                               texto(QStringLiteral("Key2")).trimmed()};
    const RangoCampo articulos{QString::fromLatin1(va->campoArticulo),
                               texto(QStringLiteral("Key3")).trimmed(),
                               texto(QStringLiteral("Key4")).trimmed()};
    // The range on the index's leading field goes first, so that the walk ends past it.
    const QList<RangoCampo> rangos = QLatin1String(va->campoArticulo) == QLatin1String("RefArt")
                                         ? QList<RangoCampo>{articulos, principal}
                                         : QList<RangoCampo>{principal, articulos};
    // For Referencia the walk follows RefArtKey with RefArt from Key3 to Key4 first and RefPro
    // second. For Almacen it follows AlmCodKey with AlmCod from Key1 to Key2 first and AlmArt
    // second.
    return ExportaTabla(QString::fromLatin1(va->tabla), QString::fromLatin1(va->indice), rangos,
                        ruta, progreso());
}

} // namespace tools
