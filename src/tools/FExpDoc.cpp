/*
 * Exports one kind of document for a series and for ranges of numbers, parties and dates. The
 * option left in the session selects a row of kClases, which decides the captions, the party table
 * and the codes sent to the export. formLoad proposes the party range, Enter in the series box
 * lets confirmaSerie propose numbers and dates, and recorre gathers the boxes into one request for
 * ExportaDocumentos. The series, document type and class are also kept in db::Sesion, so the order
 * of these steps matters.
 */
#include "tools/FExpDoc.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace tools {

namespace {

// One exportable kind of document. opcion is the search key, programa, tipo and clase are copied
// to the session by formLoad, estado is used only in the export request, and base is the file's
// base name.
struct ClaseExportada {
    const char* opcion;
    const char* caption;
    const char* programa;
    const char* tipo;
    const char* clase;
    const char* estado;
    const char* base;
};

// Only the first row has tipo P, which makes formLoad offer suppliers; the rest offer customers.
// Albaran is the one row with estado A. Profor shows that opcion and base may differ, as its base
// name is Proforma.
const ClaseExportada kClases[] = {
    {"PedPro", "Exportación de Pedidos a Proveedor", "PEMIPRO", "P", "P", "P", "PedPro"},
    {"PedCli", "Exportación de Pedidos de Cliente", "PEMICLI", "C", "P", "P", "PedCli"},
    {"Presu", "Exportación de Presupuestos de Cliente", "PEMIPRE", "C", "N", "P", "Presu"},
    {"Profor", "Exportación de Facturas Proformas de Cliente", "PEMIFOR", "C", "E", "P",
     "Proforma"},
    {"Albaran", "Exportación de Albaranes de Cliente", "PEXPALB", "C", "A", "A", "Albaran"},
};

// The match is exact, including case. The pointer leads into the static table, so it stays valid
// and must not be freed; an unknown option gives null, which the callers test for.
const ClaseExportada* claseDe(const QString& opcion) {
    for (const ClaseExportada& c : kClases)
        if (opcion == QLatin1String(c.opcion)) return &c;
    return nullptr;
}

// The year is cut to two digits, so 1 September 2012 becomes 01/09/12. The century is not in the
// box and has to be settled when the text is read back.
QString fechaTexto(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yy"));
}

} // namespace

FExpDoc::FExpDoc() : VentanaExportacion(QStringLiteral("FExpDoc")) {
    setCaption(QStringLiteral("Exportación de Documentos"));
    setVentanaTwips({3900, 7800, 600, 1200}, {4500, 9000, 600, 1500});
    auto* v = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    int fila = 0;
    // Places one row of the grid and moves fila on. A null w2 leaves the right half empty, as for
    // the series. After the three calls fila is 3, so the party boxes below land in rows 3 and 4.
    auto par = [&](const QString& e1, QWidget* w1, const QString& e2, QWidget* w2) {
        g->addWidget(new QLabel(e1), fila, 0);
        g->addWidget(w1, fila, 1);
        if (w2) {
            g->addWidget(new QLabel(e2), fila, 2);
            g->addWidget(w2, fila, 3);
        }
        ++fila;
    };
    par(QStringLiteral("Serie"), forms::textBox(QStringLiteral("SeriePan"), 2), {}, nullptr);
    par(QStringLiteral("Desde Documento"), forms::textBox(QStringLiteral("Docum1"), 6),
        QStringLiteral("Hasta Documento"), forms::textBox(QStringLiteral("Docum2"), 6));
    par(QStringLiteral("Desde Fecha"), forms::dateBox(QStringLiteral("Fecha1")),
        QStringLiteral("Hasta Fecha"), forms::dateBox(QStringLiteral("Fecha2")));
    for (int i = 0; i < 2; ++i) {
        QLabel* l = forms::label(QStringLiteral("Label1"));
        forms::setIndiceControl(l, i);
        g->addWidget(l, fila, 0);
        auto* caja = forms::textBox(QStringLiteral("Key%1").arg(i + 1), 10);
        caja->setFixedWidth(130);
        g->addWidget(caja, fila, 1);
        auto* n = forms::label(QStringLiteral("Nombre%1").arg(i + 1));
        n->setMinimumWidth(200);
        g->addWidget(n, fila, 2, 1, 2);
        ++fila;
    }
    v->addLayout(g);
    v->addStretch();
    v->addWidget(barraBotones());

    // Enter is not discarded here, so the key carries on with its usual handling after
    // confirmaSerie has filled the ranges. The ? is discarded so that it does not become part of
    // the series code.
    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            descargar();
        } else if (e.esEnter()) {
            confirmaSerie();
        } else if (e.esCaracter('?')) {
            e.descartar();
            const QString t = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"), t, QString(),
                                  QStringLiteral("Series"), true);
            setTexto(QStringLiteral("SeriePan"), db::sesion().CodigoElegido.trimmed());
            e.detener();
        }
    });
    // c is captured by value, so each handler keeps the name of its own box after the loop has
    // ended.
    for (const char* c : {"Docum1", "Docum2"})
        onKeyPress(QString::fromLatin1(c),
                   [this, c](forms::Evento& e) { numeroDocumento(QString::fromLatin1(c), e); });
    for (const char* c : {"Fecha1", "Fecha2"}) {
        onKeyPress(QString::fromLatin1(c),
                   [this, c](forms::Evento& e) { fecha(QString::fromLatin1(c), e); });
    }
    for (const char* c : {"SeriePan", "Key1"})
        onGotFocus(QString::fromLatin1(c), [this, c] {
            if (auto* l = control<QLineEdit>(QString::fromLatin1(c))) l->selectAll();
        });
}

void FExpDoc::formLoad() {
    db::Sesion& s = db::sesion();
    // Kept in a member because baseFichero and recorre look the row up again later, when the
    // session's option might have changed.
    m_opcion = s.OpcionExportar;
    const ClaseExportada* c = claseDe(m_opcion);
    const QString hoy = fechaTexto(QDate::currentDate());
    setTexto(QStringLiteral("Fecha1"), hoy);
    setTexto(QStringLiteral("Fecha2"), hoy);
    // An unknown option still gets today's dates, but no party boxes are registered and recorre
    // will return an empty result.
    if (!c) return;
    setCaption(QString::fromUtf8(c->caption));
    // These session values are set before the range helpers are called, as neither RangoDesdeHasta
    // nor RangoDocumentos is passed the document type or class.
    s.ProgramaActivo = QString::fromLatin1(c->programa);
    s.TipoDocumento = QString::fromLatin1(c->tipo);
    s.ClaseDocumento = QString::fromLatin1(c->clase);
    const bool proveedores = s.TipoDocumento == QLatin1String("P");
    setTexto(QStringLiteral("Label1"),
             proveedores ? QStringLiteral("Desde Proveedor") : QStringLiteral("Desde Cliente"), 0);
    setTexto(QStringLiteral("Label1"),
             proveedores ? QStringLiteral("Hasta Proveedor") : QStringLiteral("Hasta Cliente"), 1);
    const QString tabla = proveedores ? QStringLiteral("Prove") : QStringLiteral("Clientes");
    const QString indice = proveedores ? QStringLiteral("ProCodKey") : QStringLiteral("CliCodKey");
    agregaCaja(
        {QStringLiteral("Key1"), QStringLiteral("Nombre1"), tabla, indice, QStringLiteral("Key1")});
    agregaCaja(
        {QStringLiteral("Key2"), QStringLiteral("Nombre2"), tabla, indice, QStringLiteral("Key1")});
    conectaCajas();
    QString primero, ultimo, n1, n2;
    reports::RangoDesdeHasta(primero, ultimo, n1, n2,
                             proveedores ? QStringLiteral("rsPro") : QStringLiteral("rsCli"));
    setTexto(QStringLiteral("Key1"), primero.trimmed());
    setTexto(QStringLiteral("Key2"), ultimo.trimmed());
    setTexto(QStringLiteral("Nombre1"), n1);
    setTexto(QStringLiteral("Nombre2"), n2);
    setTexto(QStringLiteral("SeriePan"), s.SerieDocumento.trimmed());
    foco(QStringLiteral("SeriePan"));
}

// Stores the series in the session and proposes the numbers and dates found for the current party
// range. recorre takes the series from the session and not from the box, so this step is what
// makes a typed series count.
void FExpDoc::confirmaSerie() {
    db::Sesion& s = db::sesion();
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    s.SerieDocumento = serie;
    QString n1, n2;
    QDate f1, f2;
    reports::RangoDocumentos(texto(QStringLiteral("Key1")).trimmed(),
                             texto(QStringLiteral("Key2")).trimmed(), n1, n2, f1, f2);
    // Both ends must be filled before anything is replaced. If either is blank, the numbers and
    // dates already in the boxes stay as they are.
    if (!n1.trimmed().isEmpty() && !n2.trimmed().isEmpty()) {
        setTexto(QStringLiteral("Docum1"), n1);
        setTexto(QStringLiteral("Docum2"), n2);
        // Each date is judged separately: an invalid or zero date leaves its own box alone, while
        // the other may still be updated.
        if (f1.isValid() && f1 != reports::fechaCero())
            setTexto(QStringLiteral("Fecha1"), fechaTexto(f1));
        if (f2.isValid() && f2 != reports::fechaCero())
            setTexto(QStringLiteral("Fecha2"), fechaTexto(f2));
    }
}

// Escape closes the window, other keys go through the digit filter, and Enter validates. A blank
// number is accepted, since recorre treats a blank as an open limit.
void FExpDoc::numeroDocumento(const QString& caja, forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
        return;
    }
    if (!e.esEnter()) {
        shell::SoloEnteros(e);
        return;
    }
    QString t = texto(caja).trimmed();
    if (t.isEmpty()) return;
    const bool bien = shell::ValidaNumeroDocumento(t);
    // Written back even when the check fails, so that any change the check makes to t is visible
    // in the box.
    setTexto(caja, t);
    if (!bien) {
        e.descartar();
        e.detener();
        foco(caja);
    }
}

// Acts on Enter only. A date that does not validate holds the focus in its box; a date left in
// another way is not checked here.
void FExpDoc::fecha(const QString& caja, forms::Evento& e) {
    if (!e.esEnter()) return;
    if (!shell::ValidaFecha(texto(caja)).isValid()) {
        e.descartar();
        e.detener();
        foco(caja);
    }
}

QString FExpDoc::baseFichero() const {
    const ClaseExportada* c = claseDe(m_opcion);
    return c ? QString::fromLatin1(c->base) : QString();
}

// Builds the request from the boxes as they stand, without requiring that Enter was pressed in
// each of them.
ResultadoExportacion FExpDoc::recorre(const QString& ruta) {
    const ClaseExportada* c = claseDe(m_opcion);
    if (!c) return {};
    const db::Sesion& s = db::sesion();
    PeticionExportacionDocumentos p;
    p.tipo = QString::fromLatin1(c->tipo);
    p.clase = QString::fromLatin1(c->clase);
    p.estado = QString::fromLatin1(c->estado);
    p.serie = s.SerieDocumento;
    p.numeroDesde = texto(QStringLiteral("Docum1"));
    p.numeroHasta = texto(QStringLiteral("Docum2"));
    // Repeats the normalising for numbers that were typed but not confirmed with Enter. The return
    // value is not used; blanks are skipped so that they remain recognisable as open limits.
    for (QString* n : {&p.numeroDesde, &p.numeroHasta})
        if (!n->trimmed().isEmpty()) shell::ValidaNumeroDocumento(*n);
    // A blank upper limit becomes the largest number that six digits can hold, matching the size 6
    // of the box. With both boxes blank the range runs from an empty text to 999999.
    if (p.numeroHasta.trimmed().isEmpty()) p.numeroHasta = QStringLiteral("999999");
    p.personaDesde = texto(QStringLiteral("Key1")).trimmed();
    p.personaHasta = texto(QStringLiteral("Key2")).trimmed();
    p.fechaDesde = shell::LeeFecha(texto(QStringLiteral("Fecha1")));
    p.fechaHasta = shell::LeeFecha(texto(QStringLiteral("Fecha2")));
    const ResultadoExportacionDocumentos r = ExportaDocumentos(p, ruta, progreso());
    if (!r.aviso.isEmpty()) {
        engine::Pitido();
        vb::MsgBox(r.aviso, vb::vbInformation);
        // Leaves a mark on the window that the notice has already been shown.
        setProperty("avisoDado", true);
    }
    return r;
}

} // namespace tools
