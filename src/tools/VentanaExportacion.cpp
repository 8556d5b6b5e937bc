/*
 * Drives the export windows: it offers a range of codes, asks for a target file and runs the
 * export with a progress bar. A fixed catalogue ties each menu option to its table and index. The
 * code boxes in m_cajas come in from/to pairs and must be in place before conectaCajas and
 * CargaRangoInicial run; the first wires their keys to validaCaja, which looks codes up through
 * BuscaKey, and the second fills them with the ends of the table. exporta then gets the path,
 * leaves the writing to recorre and picks the message from its result.
 */
#include "tools/VentanaExportacion.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"

namespace tools {

// The list is built on the first call and lives until the program ends, so pointers into it stay
// valid. The option is the key, not the table: the five document options all read Cabece.
const QList<ElementoExportacion>& ElementosExportacion() {
    static const QList<ElementoExportacion> e = {
        {"MaeCli", "&Clientes", "Cliente", "FExpFich", "Clientes", "CliCodKey"},
        {"MaeAge", "a&Gentes", "Agente", "FExpFich", "Agentes", "AgeCodKey"},
        {"MaeZon", "&Zonas", "Zona", "FExpFich", "Zonas", "ZonCodKey"},
        {"MaePag", "f&Ormas de pago", "Forma de Pago", "FExpFich", "Pagos", "PagCodKey"},
        {"MaePro", "&Proveedores", "Proveedor", "FExpFich", "Prove", "ProCodKey"},
        {"MaeArt", "&Artículos", "Articulo", "FExpFich", "Articulo", "ArtCodKey"},
        {"MaeAlm", "a&Lmacenes", "Almacen", "FExpFic2", "Almacen", "AlmCodKey"},
        {"MaeFam", "&Familias", "Familia", "FExpFich", "Familias", "FamCodKey"},
        {"MaeTar", "&Tarifas", "Tarifa", "FExpFic2", "Tarifas", "TarCodKey"},
        {"MaeRef", "&Referencias proveedor", "Referencia", "FExpFic2", "RefPro", "RefArtKey"},
        {"AuxCom", "&Comisiones", "Comision", "FExpFich", "Comision", "ComCodKey"},
        {"AuxDto", "&Descuentos", "DtoFam", "FExpFich", "DtoFam", "DtoCodKey"},
        {"AuxImp", "&Impuestos", "Iva", "FExpFich", "Iva", "IvaCodKey"},
        {"AuxSer", "&Series", "Series", "FExpFich", "Series", "SerCodKey"},
        {"AuxOpe", "&Operadores", "Operario", "FExpFich", "Operario", "OpeCodKey"},
        {"AuxTra", "&Transportistas", "Traspo", "FExpFich", "Traspo", "TrasCodKey"},
        {"AuxBan", "&Entidades bancarias", "Bancos", "FExpFich", "Bancos", "BanCodKey"},
        {"NomAlm", "&Almacenes", "NomAlm", "FExpFich", "NomAlm", "NAlmCodKey"},
        {"NomCon", "&Conceptos", "NomCon", "FExpFich", "NomCon", "NConCodKey"},
        {"NomTar", "&Tarifas", "NomTar", "FExpFich", "NomTar", "NTarCodKey"},
        {"NomCat", "Cate&Gorias", "NomCat", "FExpFich", "NomCat", "NCatCodKey"},
        {"NomRef", "&Ref.Comerciales", "NomRef", "FExpFich", "NomRef", "NRefCodKey"},
        {"NomPla", "&Plantillas", "NomPla", "FExpFich", "NomPla", "NPlaCodKey"},
        {"DocPro", "&Pedidos a Proveedor", "PedPro", "FExpDoc", "Cabece", "CabNumKey"},
        {"DocCli", "Pedidos de &Cliente", "PedCli", "FExpDoc", "Cabece", "CabNumKey"},
        {"DocPre", "Pre&Supuestos", "Presu", "FExpDoc", "Cabece", "CabNumKey"},
        {"DocFor", "Pro&Formas", "Profor", "FExpDoc", "Cabece", "CabNumKey"},
        {"DocAlb", "&Albaranes", "Albaran", "FExpDoc", "Cabece", "CabNumKey"},
        {"HisMov", "&Movimientos", "Histo", "FExpHis", "Histo", "IdHisKey"},
        {"HisEmi", "facturas &Emitidas", "HisEmi", "FExpHis", "EmiFac", "IdEmiKey"},
        {"HisFac", "Histórico de &Facturas", "HisFac", "FExpHis", "Factu", "IdFacKey"},
        {"HisCob", "&Cobros", "HisCob", "FExpHis", "Cobros", "IdCobKey"},
        {"HisLiq", "&Liquidaciones", "HisLiq", "FExpHis", "Liquida", "IdLiqKey"},
        {"HisRec", "&Recibos", "HisRec", "FExpHis", "Recibos", "IdRecKey"},
    };
    return e;
}

// The match is exact, case included. An unknown option gives null, which the caller must test for.
const ElementoExportacion* ElementoDeOpcion(const QString& opcion) {
    for (const ElementoExportacion& e : ElementosExportacion())
        if (opcion == QLatin1String(e.opcion)) return &e;
    return nullptr;
}

// Finds the position of the first field of the current index, so setIndex must come first. Callers
// read the name from the field after it, hence the fallback to 0 when no field follows: with 5
// fields, position 3 is returned as it is, but 4 gives 0.
int ordinalCodigo(const dao::Recordset& rs) {
    const dao::IndexDef* i = rs.indexDef();
    if (!i || i->fields.isEmpty()) return 0;
    const int c = rs.fieldIndex(i->fields.first().name);
    return c < 0 || c + 1 >= rs.fieldCount() ? 0 : c;
}

VentanaExportacion::VentanaExportacion(const QString& nombre) : forms::DialogBase(nombre) {
    // The file dialog sits behind a function member, so it can be replaced without touching
    // exporta. An empty result means the user cancelled.
    eligeFichero = [this](const QString& titulo, const QString& propuesto) {
        return QFileDialog::getSaveFileName(this, titulo, propuesto,
                                            QStringLiteral("Archivos Vorn Soft (*.vs)"));
    };
    onClick(QStringLiteral("cmnOk"), [this] { exporta(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    onGotFocus(QStringLiteral("cmnSalir"), [this] { muestra(QStringLiteral("PrgBar"), false); });
}

// The widget is made without a parent, so the caller must put it into a layout or give it one. The
// bar starts hidden and takes the spare width when shown.
QWidget* VentanaExportacion::barraBotones() {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto* barra = forms::progressBar(QStringLiteral("PrgBar"));
    barra->setVisible(false);
    h->addWidget(barra, 1);
    h->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Exportar")));
    h->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    return w;
}

void VentanaExportacion::conectaCajas() {
    for (const CajaCodigo& c : m_cajas) {
        // The box description is captured by copy, because the handlers run long after this loop
        // has ended.
        onKeyPress(c.caja, [this, c](forms::Evento& e) { validaCaja(c, e); });
        onGotFocus(c.caja, [this, c] {
            if (auto* l = control<QLineEdit>(c.caja)) l->selectAll();
        });
    }
}

// The two members are reset first, so a failed search leaves no code from an earlier one. A
// database error counts as not found, and `nombre` may be null.
bool VentanaExportacion::BuscaKey(const QString& tabla, const QString& indice,
                                  const QString& codigo, QString* nombre) {
    m_encontrado = false;
    m_codigo.clear();
    try {
        dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
        rs.setIndex(indice);
        rs.seek(dao::SeekOp::Equal, {codigo});
        if (rs.noMatch()) return false;
        m_encontrado = true;
        const int c = ordinalCodigo(rs);
        m_codigo = rs.value(c).toString();
        if (nombre) *nombre = rs.value(c + 1).toString();
    } catch (const dao::DaoError&) {
        return false;
    }
    return true;
}

void VentanaExportacion::validaCaja(const CajaCodigo& c, forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
        return;
    }
    const bool consulta = e.esCaracter('?');
    if (!e.esEnter() && !consulta) return;
    QString t = texto(c.caja).trimmed();
    // Pressing ? in an empty box is left to be typed as text. Enter then finds "?" there, opens
    // the look-up and searches with an empty code. With 12 already in the box, pressing ? opens it
    // at once with 12.
    if (consulta && t.isEmpty()) return; // typed into the box: Enter then opens the look-up
    e.descartar();
    const bool abre = consulta || t.endsWith(QLatin1Char('?'));
    if (t.endsWith(QLatin1Char('?'))) t.chop(1);
    if (abre) {
        shell::ConsultaCodigo(c.indice, t, QString(), c.tabla, true);
        // The look-up leaves its choice in the session; an empty one falls through to the
        // not-found branch below.
        t = db::sesion().CodigoElegido.trimmed();
    }
    QString nombre;
    if (!t.isEmpty() && BuscaKey(c.tabla, c.indice, t, &nombre)) {
        // The code is written back as the table holds it, not as it was typed.
        setTexto(c.caja, m_codigo.trimmed());
        setTexto(c.nombre, nombre);
        if (abre) siguienteCampo();
        return;
    }
    // Not found (or nothing chosen): the box is emptied and the previous one takes the focus.
    e.detener();
    setTexto(c.caja, QString());
    setTexto(c.nombre, QString());
    // The first box has no previous one and keeps the focus itself.
    foco(c.anterior.isEmpty() ? c.caja : c.anterior);
}

// Takes the boxes two by two: with four, i is 0 and then 2. The result is false only when the
// table of the first pair is empty; an empty table in a later pair just leaves its boxes unfilled.
bool VentanaExportacion::CargaRangoInicial() {
    bool primeraConDatos = true;
    for (int i = 0; i + 1 < m_cajas.size(); i += 2) {
        const CajaCodigo& desde = m_cajas[i];
        const CajaCodigo& hasta = m_cajas[i + 1];
        dao::Recordset rs = engine::baseEmpresa().openTable(desde.tabla);
        rs.setIndex(desde.indice);
        const int c = ordinalCodigo(rs);
        const int largo = rs.fieldDef(c).effectiveSize();
        // The input limit is set before the test for an empty table, so it holds even when there
        // is nothing to show.
        for (const QString& caja : {desde.caja, hasta.caja})
            if (auto* l = control<QLineEdit>(caja)) l->setMaxLength(largo);
        // With the index set, the first and last records are the two ends of the code order, so
        // the proposed range covers the whole table.
        rs.moveFirst();
        if (rs.eof()) {
            if (i == 0) primeraConDatos = false;
            continue;
        }
        setTexto(desde.caja, rs.value(c).toString().trimmed());
        setTexto(desde.nombre, rs.value(c + 1).toString());
        rs.moveLast();
        setTexto(hasta.caja, rs.value(c).toString().trimmed());
        setTexto(hasta.nombre, rs.value(c + 1).toString());
    }
    return primeraConDatos;
}

// The returned function keeps the last drawn count between calls. It holds a plain pointer to the
// bar and must not outlive the window.
Progreso VentanaExportacion::progreso() {
    auto* barra = control<QProgressBar>(QStringLiteral("PrgBar"));
    return [barra, ultimo = qint64(-1)](qint64 n, qint64 total) mutable {
        if (!barra) return;
        // About two hundred steps whatever the size.
        const qint64 paso = std::max<qint64>(1, total / 200);
        // The first call and the final one are always drawn. With 10000 records the step is 50;
        // below 200 the division gives 0 and the step is raised to 1.
        if (n != total && ultimo >= 0 && n - ultimo < paso) return;
        ultimo = n;
        // The bar counts in int, so both figures are capped at 1 << 30 before the conversion.
        barra->setMaximum(int(std::min<qint64>(total, 1 << 30)));
        barra->setValue(int(std::min<qint64>(n, 1 << 30)));
        // Repaints during the run but holds back clicks and keys, so a second export or an exit
        // cannot start in the middle of this one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void VentanaExportacion::exporta() {
    auto* barra = control<QProgressBar>(QStringLiteral("PrgBar"));
    if (barra) {
        barra->setValue(0);
        barra->setVisible(true);
    }
    const QString propuesto = baseFichero() + QStringLiteral(".vs");
    // The proposed name stays in the session if the user cancels; otherwise the chosen path
    // replaces it.
    db::sesion().NombreFichero = propuesto;
    const QString ruta = eligeFichero
                             ? eligeFichero(QStringLiteral("Exportación ") + propuesto, propuesto)
                             : QString();
    if (!ruta.isEmpty()) {
        db::sesion().NombreFichero = ruta;
        ResultadoExportacion r;
        try {
            r = recorre(ruta);
        } catch (const dao::DaoError& e) {
            // A database error is put into the result, so it is shown in the same way as one that
            // recorre reports itself.
            r.error = QStringLiteral("Número de error: %1 %2").arg(e.number()).arg(e.description());
        }
        if (!r.error.isEmpty())
            vb::MsgBox(r.error, vb::vbCritical);
        else if (!r.creado && !property("avisoDado").toBool())
            vb::MsgBox(QStringLiteral("No hay datos para exportar"), vb::vbInformation);
        // The mark that the user has already been told holds for one run only; left set, it would
        // silence the no-data message of the next export.
        setProperty("avisoDado", false);
    }
    if (barra) barra->setVisible(false);
    // Giving the focus to the exit button also fires its handler, which hides the bar.
    foco(QStringLiteral("cmnSalir"));
}

} // namespace tools
