/*
 * Builds the window that writes one history table in full to a file, the one named by the
 * session's OpcionExportar. formLoad turns that option into an ElementoExportacion; baseFichero
 * then takes the table name from it, and recorre hands its table and index to ExportaHistorico.
 * Without an element, both give back an empty result.
 */
#include "tools/FExpHis.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"

namespace tools {

namespace {

// Pairs of option code and window title, searched by formLoad. The titles are read as UTF-8
// because of their accents; the codes are compared exactly, case included.
const char* const kTitulos[][2] = {
    {"Histo", "Exportación del Histórico de Movimientos"},
    {"HisEmi", "Exportación del Histórico de Facturas Emitidas"},
    {"HisFac", "Exportación del Histórico de Facturación"},
    {"HisCob", "Exportación del Histórico de Cobros"},
    {"HisLiq", "Exportación del Histórico de Liquidaciones"},
    {"HisRec", "Exportación del Histórico de Recibos"},
};

} // namespace

FExpHis::FExpHis() : VentanaExportacion(QStringLiteral("FExpHis")) {
    setVentanaTwips({3600, 8700, 600, 1200}, {4200, 10200, 600, 1500});
    auto* v = new QVBoxLayout(this);
    auto* aviso = forms::listBox(QStringLiteral("List3"));
    aviso->addItems({QString(),
                     QStringLiteral("   El proceso de exportación de datos de los  Ficheros "
                                    "Históricos se realiza "),
                     QStringLiteral("   exportando todos los registros del fichero."),
                     QStringLiteral("\t"),
                     QStringLiteral("   Si va a realizar posteriormente una importación le "
                                    "aconsejamos realizar "),
                     QStringLiteral("   una copia de seguridad antes del proceso.")});
    // The notice is there to be read, so the keyboard does not stop in it.
    aviso->setFocusPolicy(Qt::NoFocus);
    v->addWidget(aviso);
    v->addWidget(barraBotones());
}

void FExpHis::formLoad() {
    const QString opcion = db::sesion().OpcionExportar;
    m_elemento = ElementoDeOpcion(opcion);
    // An option without a row in the table keeps the caption the window already had.
    for (const auto& t : kTitulos)
        if (opcion == QLatin1String(t[0])) setCaption(QString::fromUtf8(t[1]));
    foco(QStringLiteral("cmnOk"));
}

QString FExpHis::baseFichero() const {
    return m_elemento ? QString::fromLatin1(m_elemento->tabla) : QString();
}

ResultadoExportacion FExpHis::recorre(const QString& ruta) {
    if (!m_elemento) return {};
    return ExportaHistorico(QString::fromLatin1(m_elemento->tabla),
                            QString::fromLatin1(m_elemento->indice), ruta, progreso());
}

} // namespace tools
