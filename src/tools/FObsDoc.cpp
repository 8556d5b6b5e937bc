/*
 * Lists old documents by kind and deletes the ticked ones, with one tab and one grid for each
 * entry of PestanasDocumentos. The index of the current tab ties everything together: it picks the
 * grid, the entry handed to the purge functions and the filter values for CabAux. A search reads
 * the two dates, has BuscaDocumentosObsoletos look for the documents and reloads the grid;
 * changing tab once the window is loaded searches again. Opening the window first discards the
 * user's earlier rows in CabAux.
 */
#include "tools/FObsDoc.h"

#include <QGridLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "tools/Purgas.h"

namespace tools {

FObsDoc::FObsDoc()
    : VentanaPurga(QStringLiteral("FObsDoc"), QStringLiteral("Control de Documentos Obsoletos"),
                   QStringLiteral("DOCUMENTOS OBSOLETOS"),
                   QStringLiteral("Buscar Documentos Obsoletos"),
                   {QStringLiteral("Atención: Este proceso muestra los documentos en el rango de "
                                   "fechas especificado."),
                    QStringLiteral("Puede marcarlos todos o uno a uno y suprimirlos de la Base de "
                                   "Datos.")},
                   {QStringLiteral("Atención:   Este proceso suprime de la Base de Datos los "
                                   "Documentos seleccionados."),
                    QStringLiteral("El proceso es IRREVERSIBLE por lo cual aconsejamos previamente"),
                    QStringLiteral("realizar una copia de seguridad.")}) {
    // Needs to run in this class's own constructor, since the overrides seleccion and lista are
    // not yet in force while the base is being built.
    construye();
}

void FObsDoc::seleccion(QVBoxLayout* v) {
    auto* g = new QGridLayout;
    g->addWidget(forms::label(QStringLiteral("Label1"), QStringLiteral("Desde Fecha")), 0, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha1")), 0, 1);
    g->addWidget(forms::label(QStringLiteral("Label2"), QStringLiteral("Hasta Fecha")), 0, 2);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha2")), 0, 3);
    v->addLayout(g);
}

void FObsDoc::lista(QVBoxLayout* v) {
    m_tabs = forms::tabControl(QStringLiteral("SSTab1"));
    // Grids and tabs are added in the order of PestanasDocumentos, so one index serves for the
    // three. Adding a tab out of step would make rejilla and actual disagree.
    for (const PestanaDocumentos& p : PestanasDocumentos()) {
        auto* r = new forms::Rejilla(QString::fromLatin1(p.rejilla));
        preparaRejilla(r);
        m_rejillas << r;
        m_tabs->addTab(r, QString::fromUtf8(p.caption));
    }
    v->addWidget(m_tabs, 1);
    // The guard keeps tab changes made before the window is loaded from starting a search, when
    // the dates and columns may not be set yet.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (cargado()) busca();
    });
}

// Gives 0 both before the tabs exist and when the control reports -1 for no current tab, so the
// result can be used as an index.
int FObsDoc::pestana() const {
    return m_tabs ? qMax(0, m_tabs->currentIndex()) : 0;
}
const PestanaDocumentos& FObsDoc::actual() const {
    return PestanasDocumentos().at(pestana());
}
// value() gives a null pointer, not a failure, while lista has not yet added the grids.
forms::Rejilla* FObsDoc::rejilla() const {
    return m_rejillas.value(pestana());
}

// One value for each question mark of condicionLista, in its order: AuxUsu, AuxTip, AuxDef and
// AuxEst. The last three come from the current tab, so the same table serves all the tabs.
QVariantList FObsDoc::valoresLista() const {
    const PestanaDocumentos& p = actual();
    return {db::sesion().UsuarioActual, QString::fromLatin1(p.tipo), QString::fromLatin1(p.clase),
            QString::fromLatin1(p.estado)};
}

QString FObsDoc::columnasLista() const {
    return QStringLiteral("IdAux, AuxSer, AuxPer, AuxEmpNom, AuxNum, AuxFec, AuxEst, AuxFac, "
                          "AuxFecF, AuxBru, AuxMar");
}

QHash<QString, QString> FObsDoc::ordenables() const {
    return {{"AuxSer", "AuxSer"}, {"AuxPer", "AuxPer"}, {"AuxEmpNom", "[AuxEmpNom]"},
            {"AuxNum", "AuxNum"}, {"AuxFec", "AuxFec"}, {"AuxEst", "AuxEst"},
            {"AuxFecF", "AuxFecF"}, {"AuxBru", "AuxBru"}, {"AuxMar", "AuxMar"}};
}

void FObsDoc::formLoad() {
    VentanaPurga::formLoad();
    // Clears what this user left in CabAux, whatever the tab it belonged to; the rows of other
    // users stay.
    db::sesion().dbEmpresa.execute(QStringLiteral("DELETE * FROM CabAux WHERE AuxUsu = ?"),
                                   {db::sesion().UsuarioActual});
    const QString importe = db::sesion().FormatoImporte;
    for (int i = 0; i < m_rejillas.size(); ++i) {
        const auto c = [](const char* campo, const QString& titulo, const QString& formato = {},
                          bool oculta = false, bool marca = false) {
            forms::ColumnaRejilla r;
            r.campo = QString::fromLatin1(campo);
            r.titulo = titulo;
            r.formato = formato;
            r.oculta = oculta;
            r.bloqueada = true;
            r.marca = marca;
            return r;
        };
        // All the tabs have the same columns; the title of AuxPer alone changes, taken from the
        // entry with the same index as the grid.
        m_rejillas[i]->setColumnas(
            {c("IdAux", {}, {}, true), c("AuxSer", QStringLiteral("SE")),
             c("AuxPer", QString::fromLatin1(PestanasDocumentos().at(i).persona)),
             c("AuxEmpNom", QStringLiteral("Nombre")), c("AuxNum", QStringLiteral("Docum")),
             c("AuxFec", QStringLiteral("Fecha"), QStringLiteral("dd/mm/yy")),
             c("AuxEst", QStringLiteral("Estado")), c("AuxFac", QStringLiteral("Factura")),
             c("AuxFecF", QStringLiteral("Fecha Pre."), QStringLiteral("dd/mm/yy")),
             c("AuxBru", QStringLiteral("Importe"), importe),
             c("AuxMar", QStringLiteral("OK"), {}, false, true)});
    }
    setTexto(QStringLiteral("Fecha1"), QStringLiteral("01/01/90"));
    // The range ends on the last day of the previous year: in 2025 the box gets 31/12/24.
    setTexto(QStringLiteral("Fecha2"),
             QStringLiteral("31/12/") +
                 QString::number(QDate::currentDate().year() - 1).right(2));
    m_tabs->setCurrentIndex(0);
    foco(QStringLiteral("Fecha1"));
}

// Fills both dates or returns false. The boxes are checked in order, and the first one that is
// missing or holds no valid date gets the message and the focus; by then desde may already be set,
// so the caller must not use the dates after false.
bool FObsDoc::fechas(QDate& desde, QDate& hasta) {
    for (const char* nombre : {"Fecha1", "Fecha2"}) {
        auto* caja = control<forms::DateBox>(QString::fromLatin1(nombre));
        const QDate f = caja ? caja->fecha() : QDate();
        if (!f.isValid()) {
            vb::MsgBox(QStringLiteral("¡¡¡ FECHA INCORRECTA !!!"), vb::vbExclamation);
            foco(QString::fromLatin1(nombre));
            return false;
        }
        (qstrcmp(nombre, "Fecha1") == 0 ? desde : hasta) = f;
    }
    return true;
}

// Returns true even if nothing was found: the list is reloaded either way and simply comes out
// empty. False means a wrong date.
bool FObsDoc::ejecutaBusqueda() {
    QDate desde, hasta;
    if (!fechas(desde, hasta)) return false;
    BuscaDocumentosObsoletos(actual(), desde, hasta);
    cargaLista();
    return true;
}

QStringList FObsDoc::ejecutaBorrado() {
    QDate desde, hasta;
    // With a wrong date the user has already had the message from fechas, and the empty list is
    // returned without deleting.
    if (!fechas(desde, hasta)) return {};
    return BorraDocumentosObsoletos(actual(), desde, hasta);
}

} // namespace tools
