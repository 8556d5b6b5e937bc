/*
 * Works on a private copy of the open delivery notes and carries the changed ticks back to the
 * document headers. Loading the window deletes the user's CabPan rows, fills them again from
 * Cabece and notes each row's starting tick in m_marcaInicial, keyed by the row's IdCab. The grid
 * then edits those CabPan rows, and Cabece is not touched until the user confirms. Confirming
 * compares each row with its starting tick and updates CabBlo one header at a time. The load must
 * come before the grid receives its source, or it would show the previous list.
 */
#include "sales/FBloqAlb.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// The columns the toolbar's order buttons sort by.
const QStringList kOrdenables = {"CabSer", "CabPer", "CabNom", "CabNum", "CabFec",
                                 "CabEst", "CabFac", "CabTot", "CabISP", "CabMar"};

QString errorDao(const dao::DaoError& e) {
    return QStringLiteral("Número de error: ") + QString::number(e.number()) + QLatin1Char('\n') +
           e.description();
}

} // namespace

FBloqAlb::FBloqAlb(QWidget* parent) : forms::DialogBase(QStringLiteral("FBloqAlb"), parent) {
    setCaption(QStringLiteral("Bloqueo de Albaranes"));
    setVentanaTwips({8580, 14775, 1250, 500}, {8745, 17400, 1250, 500});
    setTituloProceso(QStringLiteral("BLOQUEO DE ALBARANES"));

    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    barra->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    auto* instruccion = forms::label(
        QStringLiteral("Label2"),
        QStringLiteral(" Seleccione en esta pantalla los Albaranes que desea Bloquear y luego "
                       "pulse sobre el Icono de Verificación de  Bloqueo para que se realicen los "
                       "cambios en los Albaranes."));
    instruccion->setWordWrap(true);
    principal->addWidget(instruccion);

    m_rejilla = new forms::Rejilla(QStringLiteral("TDBGrid1"));
    m_rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A session without an amount format falls back to grouped thousands and two decimals.
    const QString formatoImporte =
        ses().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00") : ses().FormatoImporte;
    QList<forms::ColumnaRejilla> cols;
    // Appends a column, locked by default, and returns a pointer to it inside the list. The next
    // append may move the list's elements, so a returned pointer must be finished with before col
    // is called again.
    const auto col = [&](const char* campo, const char* titulo, bool oculta = false) {
        forms::ColumnaRejilla c;
        c.campo = QString::fromLatin1(campo);
        c.titulo = QString::fromUtf8(titulo);
        c.oculta = oculta;
        c.bloqueada = true;
        cols << c;
        return &cols.last();
    };
    // Hidden columns can still be read by field name: GrabaMarcaBloqueo takes the row's IdCab from
    // this one.
    col("IdCab", "IdCab", true);
    col("CabUsu", "CabUsu", true);
    col("CabTip", "CabTip", true);
    col("CabSer", "SE")->ancho = 40;
    col("CabPer", "Cliente")->ancho = 90;
    col("CabNom", "Nombre")->ancho = 260;
    col("CabNum", "Docum")->ancho = 70;
    col("CabFec", "Fecha")->formato = QStringLiteral("dd/mm/yy");
    auto* estado = col("CabEst", "Estado");
    // The load lists headers in state A alone, so a freshly built list shows ALBARAN on each row.
    estado->valores = {{"A", "ALBARAN"},       {"F", "FACTURA"}, {"Z", "ACTUALIZADO"},
                       {"C", "CONTABILIZADO"}, {"P", "PEDIDO"},  {"N", "PRESUPUESTO"}};
    estado->ancho = 110;
    col("CabFac", "Factura")->ancho = 70;
    col("CabAge", "CabAge", true);
    col("CabTar", "CabTar", true);
    col("CabPag", "CabPag", true);
    auto* importe = col("CabTot", "Importe");
    importe->formato = formatoImporte;
    importe->ancho = 100;
    col("CabISP", "ISP")->ancho = 40;
    auto* marca = col("CabMar", "Bloquear");
    // This undoes the lock that col sets by default, which leaves the tick as the one column the
    // user can edit.
    marca->marca = true;
    marca->bloqueada = false;
    marca->ancho = 70;
    m_rejilla->setColumnas(cols);
    // The position follows the field order of CabPan, not the columns above, where CabTot comes
    // 14th. A field inserted before CabTot in the table would shift the index. A total of -25
    // gives red text; 0 and above give dark blue.
    m_rejilla->setEstiloFila([](int, const QVariantList& v) {
        forms::EstiloCelda e;
        // Values come in the order of the table's fields: CabTot is the 15th.
        const double total = v.value(14).toDouble();
        e.texto = total < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
        return e;
    });
    principal->addWidget(m_rejilla, 1);

    auto* pie = new QHBoxLayout;
    auto* fin = forms::label(QStringLiteral("Label1"), QStringLiteral("PROCESO FINALIZADO"));
    QFont f = fin->font();
    f.setBold(true);
    fin->setFont(f);
    fin->setVisible(false);
    pie->addWidget(fin);
    pie->addStretch();
    pie->addWidget(forms::pictureButton(QStringLiteral("cmnOK"),
                                        QStringLiteral("Verificar Bloqueos de Albaranes"),
                                        forms::iconoPara(QStringLiteral("Aceptar"))));
    pie->addWidget(forms::pictureButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir"),
                                        forms::iconoPara(QStringLiteral("Salir"))));
    principal->addLayout(pie);

    onAfterColUpdate(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        if (e.fila >= 0) GrabaMarcaBloqueo(e.fila);
    });
    // Escape inside the grid ends the ticking instead of closing the window: the grid is reloaded
    // and disabled, and the focus goes to the confirm button. Escape elsewhere closes the window
    // through formKeyDown.
    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        ses().EnRejilla = false;
        refrescaLista();
        m_rejilla->setEnabled(false);
        foco(QStringLiteral("cmnOK"));
    });
    onClick(QStringLiteral("cmnOK"), [this] { aplica(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Orden1"))
            OrdenaRejilla(true);
        else if (clave == QLatin1String("Orden2"))
            OrdenaRejilla(false);
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
}

// The session's type and class are set first because the grid's filter reuses them; they match the
// C and A headers that the load copies. If the load fails the window still opens, but
// m_marcaInicial is then empty and aplica writes nothing.
void FBloqAlb::formLoad() {
    db::Sesion& s = ses();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento.clear();
    CargaAlbaranesBloqueo();
    m_fuente = forms::FuenteDao::tabla(engine::baseEmpresa(), QStringLiteral("CabPan"),
                                       QStringLiteral("CabTip = ? AND CabDef = ? AND CabUsu = ?"),
                                       {s.TipoDocumento, s.ClaseDocumento, s.UsuarioActual},
                                       QStringLiteral("IdCab"));
    m_rejilla->setFuente(m_fuente);
    m_rejilla->setFocus();
}

void FBloqAlb::formUnload(bool&) {
    ses().ProgramaActivo.clear();
}

void FBloqAlb::formKeyDown(forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape && !enRejilla()) {
        e.descartar();
        descargar();
    }
}

// Rebuilds the user's list inside one transaction. The deletion is limited to CabUsu, so lists of
// other users in the same table stay as they are. Returns true for an empty list as well; false
// means a database error, already shown to the user.
bool FBloqAlb::CargaAlbaranesBloqueo() {
    db::Sesion& s = ses();
    m_marcaInicial.clear();
    try {
        dao::Database& base = engine::baseEmpresa();
        dao::Transaction t(base);
        base.execute(QStringLiteral("DELETE FROM CabPan WHERE CabUsu = ?"), {s.UsuarioActual});
        s.TipoTercero = QStringLiteral("C");
        dao::Recordset cab = base.openTable(QStringLiteral("Cabece"));
        dao::Recordset pan = base.openTable(QStringLiteral("CabPan"));
        dao::Recordset cli = base.openTable(QStringLiteral("Clientes"));
        cli.setIndex(QStringLiteral("CliCodKey"));
        cab.setIndex(QStringLiteral("CabCodNumKey"));
        // The seek gives just the first two fields of the index and lands on the first customer
        // delivery note. Headers of the same type and class are contiguous in this index, which is
        // why the loop below can stop at the first one that differs.
        cab.seek(dao::SeekOp::GreaterEqual, {QStringLiteral("C"), QStringLiteral("A")});
        // GreaterEqual also succeeds on a later key, for instance another class when there are no
        // delivery notes, so the type and class found are checked again.
        if (cab.noMatch() || cab.eof() || engine::texto(cab, "CabTip") != QLatin1String("C") ||
            engine::texto(cab, "CabDef") != QLatin1String("A")) {
            // Committing here makes the deletion of the user's old rows stand, so the grid opens
            // empty.
            t.commit();
            QApplication::beep();
            vb::MsgBox(QStringLiteral("No existen Albaranes."), vb::vbOKOnly);
            return true;
        }
        for (; !cab.eof(); cab.moveNext()) {
            if (engine::texto(cab, "CabTip") != QLatin1String("C") ||
                engine::texto(cab, "CabDef") != QLatin1String("A"))
                break;
            if (engine::texto(cab, "CabEst") == QLatin1String("A")) AnadeFilaBloqueo(cab, pan, cli);
        }
        t.commit();
        return true;
    } catch (const dao::DaoError& e) {
        // Ticks gathered before the error belong to an unfinished list. Emptying the map makes
        // aplica return without writing.
        m_marcaInicial.clear();
        vb::MsgBox(QStringLiteral("No se ha podido preparar la lista de albaranes.\n") +
                       errorDao(e),
                   vb::vbCritical);
        return false;
    }
}

// Copies the header on which cab stands into a new CabPan row. The caller must have selected
// CliCodKey on cli, since the customer's name is sought through it.
void FBloqAlb::AnadeFilaBloqueo(dao::Recordset& cab, dao::Recordset& pan, dao::Recordset& cli) {
    pan.addNew();
    pan.setValue(QStringLiteral("CabUsu"), ses().UsuarioActual);
    for (const char* c : {"CabTip", "CabEst", "CabDef", "CabPer", "CabNum", "CabFec", "CabSer",
                          "CabAge", "CabTar", "CabPag", "CabTot", "CabISP"})
        pan.setValue(QString::fromLatin1(c), cab[c].value());
    const bool bloqueado = engine::marca(cab, "CabBlo");
    pan.setValue(QStringLiteral("CabMar"), bloqueado);
    pan.setValue(QStringLiteral("CabFac"), engine::texto(cab, "CabFac"));
    // A customer that is not found leaves the name empty; the note is listed all the same.
    cli.seek(dao::SeekOp::Equal, {engine::texto(cab, "CabPer")});
    pan.setValue(QStringLiteral("CabNom"),
                 cli.noMatch() ? QString() : engine::texto(cli, "CliNom"));
    pan.update();
    // After update() the recordset does not stand on the added row. Moving to lastModified makes
    // it current, so that the IdCab read next is that of the new row.
    pan.setBookmark(pan.lastModified());
    m_marcaInicial.insert(pan["IdCab"].toLong(), bloqueado);
}

// Finding the id is not enough: a row that now belongs to another user counts as gone too.
bool FBloqAlb::MovFacActual(qint64 lRegAux) {
    dao::Recordset& rs = engine::tabla(ses().rsCabPan, "CabPan");
    if (!engine::buscaIgual(rs, "IdCabPanKey", {lRegAux}) ||
        engine::texto(rs, "CabUsu") != ses().UsuarioActual) {
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"), vb::vbOKOnly);
        return false;
    }
    return true;
}

void FBloqAlb::GrabaMarcaBloqueo(int fila) {
    // The grid has written the tick to the row it shows; the shared recordset is put on it, as
    // the other windows of the user expect, and a row rebuilt meanwhile is told.
    m_IdCabActual = m_rejilla->valor(fila, QStringLiteral("IdCab")).toLongLong();
    MovFacActual(m_IdCabActual);
}

void FBloqAlb::refrescaLista() {
    m_rejilla->refresca();
}

// Sorts by the grid's current column. Nothing happens when there is no current column or its field
// is not in kOrdenables, as with the hidden IdCab.
void FBloqAlb::OrdenaRejilla(bool ascendente) {
    const int c = m_rejilla->columnaActual();
    if (c < 0 || c >= m_rejilla->columnas().size()) return;
    if (!kOrdenables.contains(m_rejilla->columnas()[c].campo)) return;
    m_rejilla->ordenaPorColumna(c, ascendente);
    m_rejilla->viewport()->update();
}

// Applies the user's changes, not the whole list. The rows are read back from CabPan and compared
// with m_marcaInicial, and each changed one is written in its own call to ejecuta.
void FBloqAlb::aplica() {
    refrescaLista();
    if (m_marcaInicial.isEmpty()) return;
    QStringList noCambiados;
    int cambiados = 0;
    try {
        dao::Database& base = engine::baseEmpresa();
        // A snapshot keeps the set of rows fixed while the loop writes the headers.
        dao::Recordset pan = base.openRecordset(
            QStringLiteral("SELECT IdCab, CabTip, CabDef, CabSer, CabPer, CabNum, CabFec, CabMar "
                           "FROM CabPan WHERE CabUsu = ? ORDER BY IdCab"),
            {ses().UsuarioActual}, dao::RecordsetType::Snapshot);
        for (; !pan.eof(); pan.moveNext()) {
            const qint64 id = pan["IdCab"].toLong();
            const bool marca = pan["CabMar"].toBool();
            const auto it = m_marcaInicial.constFind(id);
            // An unchanged tick is skipped without looking at the header. If a note was listed as
            // locked and is still ticked, a change made to its header meanwhile by someone else is
            // left alone.
            if (it == m_marcaInicial.cend() || it.value() == marca) continue;
            const QString ser = engine::texto(pan, "CabSer"), num = engine::texto(pan, "CabNum"),
                          per = engine::texto(pan, "CabPer");
            const QDate fecha = pan["CabFec"].value().toDate();
            bool escrito = false, seguia = false;
            const bool hecho = engine::Contabilizacion::ejecuta([&] {
                // The flags are reset inside the block, so that they describe its latest run if it
                // is run more than once.
                escrito = seguia = false;
                dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
                // The search goes by type, class, series and number, without the customer. The
                // customer and date are compared afterwards, so a different note now using that
                // number is not changed.
                if (!engine::buscaIgual(
                        cab, "CabNumKey",
                        {engine::texto(pan, "CabTip"), engine::texto(pan, "CabDef"), ser, num}))
                    return;
                // The edit is opened before the checks, so that they read the row about to be
                // written.
                engine::EdicionBloqueada edicion(cab);
                // Only a note still open and still the one listed takes the tick.
                if (engine::texto(cab, "CabEst") != QLatin1String("A") ||
                    !engine::mismoCodigo(engine::texto(cab, "CabPer"), per) ||
                    cab["CabFec"].value().toDate() != fecha)
                    return;
                seguia = true;
                // A header that already carries the wanted tick needs no write. With seguia
                // already true, it is not reported among the notes left unchanged.
                if (engine::marca(cab, "CabBlo") == marca) return;
                cab.setValue(QStringLiteral("CabBlo"), marca);
                edicion.actualiza();
                escrito = true;
            });
            // Stops at the first failure and leaves the confirm button visible. m_marcaInicial is
            // not altered, so a second attempt goes through the same changes, and headers already
            // holding the tick end at the equality test above.
            if (!hecho) {
                vb::MsgBox(QStringLiteral("No se han podido aplicar todos los bloqueos."),
                           vb::vbCritical);
                return;
            }
            // seguia stays false when the header was not found, is no longer in state A, or has
            // another customer or date.
            if (!seguia)
                noCambiados << QStringLiteral("%1 %2 %3").arg(ser, per.trimmed(), num.trimmed());
            if (escrito) ++cambiados;
        }
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("No se han podido aplicar todos los bloqueos.\n") + errorDao(e),
                   vb::vbCritical);
        return;
    }
    if (!noCambiados.isEmpty())
        vb::MsgBox(QStringLiteral("Estos albaranes ya no están pendientes o han cambiado y no se "
                                  "han modificado:\n") +
                       noCambiados.join(QLatin1Char('\n')),
                   vb::vbExclamation);
    // A completed pass ends here even if some notes were left out, since those have just been
    // listed. The focus moves on because the confirm button is now hidden.
    muestra(QStringLiteral("cmnOK"), false);
    muestra(QStringLiteral("Label1"), true);
    foco(QStringLiteral("cmnSalir"));
}

} // namespace sales
