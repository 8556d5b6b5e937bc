/*
 * Lists the lines of the movement history that carry a serial, judges whether the quantities that
 * came in and went out balance, and lets a supervisor write the resulting ticks back. Both windows
 * work on copies: CargaHistoricoMatriculas inserts lines of Histo into the work table EtiArt,
 * PunteaGruposMatriculas ticks or marks them there, and the grids and the report read that table.
 * Rows are kept apart by user (EtiUsu) and list (EtiPro), and EtiMov leads each one back to its
 * history line. The loader only appends, so its callers delete the old rows first. GrabaPunteos is
 * the step that changes Histo; FPunMat calls it once the user has answered S and given a known
 * operator code.
 */
#include "stock/Matriculas.h"

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/DHasta.h"
#include "reports/ListadoRango.h"
#include "reports/Listados.h"
#include "reports/PaginaMovimientos.h"
#include "shell/Consultas.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace stock {

namespace {

// Values of EtiPro, which tell apart the lists one user holds in EtiArt: the history window's main
// list, the results of its search, and the ticking list. The search has a value of its own so that
// its rows can come and go while the main list stays loaded.
const QString kQryMat = QStringLiteral("QRYMAT");
const QString kQryMa2 = QStringLiteral("QRYMA2");
const QString kPunMat = QStringLiteral("PUNMAT");
const QString kProcesoQry = QStringLiteral("HISTORICO DE MATRICULAS");
const QString kProcesoPun = QStringLiteral("PUNTEO DE MATRICULAS");
// Written over the customer code in EtiCli of the work rows, and recognised by this same text when
// the grids colour their rows. The history keeps the real code in HisPer.
const QString kErroneo = QStringLiteral("ERRONEO");

// The article lines that carry a serial.
const QString kLineasConMatricula = QStringLiteral("HisTLin = '1' AND HisMat IS NOT NULL AND HisMat <> ''");

// The serial rule is the one every posting applies (engine::PunteaMatricula): a line enters or
// leaves by its movement code; order, quote and proforma lines count neither way.
QString listaSql(const QStringList& codigos) {
    // Builds a quoted SQL list, so codes A and B give ('A', 'B'). The codes go into the text as
    // they are and not as bound values, so they must hold no quote character.
    QStringList l;
    for (const QString& c : codigos) l << u'\'' + c + u'\'';
    return u'(' + l.join(QStringLiteral(", ")) + u')';
}
// These constants are built at program start, in the order they stand here. The row columns and
// sums below take their text from kEsEntrada and kEsSalida, so those two must stay above them.
const QString kEsEntrada = QStringLiteral("HisTMov IN ") + listaSql(engine::codigosEntradaMatricula());
const QString kEsSalida = QStringLiteral("HisTMov IN ") + listaSql(engine::codigosSalidaMatricula());

// The columns of a listed line: its quantity as stored under "Entrada" or "Salida".
const QString kEntradaFila = QStringLiteral("CASE WHEN %1 THEN COALESCE(HisCan, 0) ELSE 0 END").arg(kEsEntrada);
// Here a negative quantity stays in its own column: an exit line of -1 is listed as -1 under
// Salida, while the sums below count it as an entry of 1. A line whose code is in neither list
// shows 0 in both columns.
const QString kSalidaFila = QStringLiteral("CASE WHEN %1 THEN COALESCE(HisCan, 0) ELSE 0 END").arg(kEsSalida);
// The judgement's sums, as the posting makes them: a negative quantity counts, positive, on the
// other side.
const QString kEntradas = QStringLiteral(
    "SUM(CASE WHEN %1 AND COALESCE(HisCan, 0) >= 0 THEN COALESCE(HisCan, 0) WHEN %2 AND HisCan < 0 THEN -HisCan "
    "ELSE 0 END)").arg(kEsEntrada, kEsSalida);
// Mirror of kEntradas: the arguments come in the same order and the places of %1 and %2 are
// swapped in the text. With an entry of 1, an exit of 1 and a further exit line of -1, kEntradas
// gives 1 + 1 = 2 and this gives 1.
const QString kSalidas = QStringLiteral(
    "SUM(CASE WHEN %2 AND COALESCE(HisCan, 0) >= 0 THEN COALESCE(HisCan, 0) WHEN %1 AND HisCan < 0 THEN -HisCan "
    "ELSE 0 END)").arg(kEsEntrada, kEsSalida);

// The series padded on the left with blanks to two characters (a longer one as it is).
const QString kSerie = QStringLiteral(
    "(CASE WHEN length(COALESCE(HisSer, '')) < 2 THEN substr('  ' || COALESCE(HisSer, ''), -2) ELSE HisSer END)");

// The document reference of a line: with its line kind for the history ("ALB: 1/    22/    30"),
// without it for the ticking, where a supplier line names the number it came from.
QString referencia(bool conClaseLinea) {
    // The invoice part exists only when HisDoc3 has a value, and both forms below add it only to
    // customer lines (HisTip 'C').
    const QString factura = QStringLiteral("(CASE WHEN HisDoc3 IS NOT NULL THEN '/' || HisDoc3 ELSE '' END)");
    // Each nullable piece is wrapped in COALESCE because joining with || gives NULL as soon as one
    // operand is NULL, which would lose the whole reference.
    if (conClaseLinea)
        return QStringLiteral("COALESCE(HisLin, '') || ':' || %1 || '/' || COALESCE(HisDoc2, '') || "
                              "(CASE WHEN HisTip = 'C' THEN %2 ELSE '' END)")
            .arg(kSerie, factura);
    // A supplier line (HisTip 'P') shows HisDoc1 and the others HisDoc2. With series A, HisDoc2 22
    // and HisDoc3 30, a customer line reads " A/22/30".
    return QStringLiteral("%1 || '/' || (CASE WHEN HisTip = 'P' THEN COALESCE(HisDoc1, '') ELSE COALESCE(HisDoc2, '') END) "
                          "|| (CASE WHEN HisTip = 'C' THEN %2 ELSE '' END)")
        .arg(kSerie, factura);
}

// The work table takes no empty code: an empty one is kept as a blank.
QString obligatorio(const QString& campo) {
    // NULL and '' both become ' ', and other values pass unchanged. The argument is pasted in
    // twice, so it must be a column or plain expression and not a bound placeholder, which would
    // then need two values.
    return QStringLiteral("(CASE WHEN COALESCE(%1, '') = '' THEN ' ' ELSE %1 END)").arg(campo);
}

// Runs the work between beginTrans and commitTrans and hands back its result. The result is held
// in a variable until the commit is done, so the work has to return a value; one with nothing to
// report returns 0.
template <class F>
auto enTransaccion(const dao::Database& base, F&& trabajo) {
    base.beginTrans();
    try {
        auto r = trabajo();
        base.commitTrans();
        return r;
    } catch (...) {
        // Reached by an exception from the work or from the commit itself. The error goes on to
        // the caller after the rollback, which is how the windows come to show it.
        base.rollback();
        throw;
    }
}

const db::Sesion& ses() { return db::sesion(); }

// The grid's columns: index, caption and field; the sortable ones name their field.
struct Columna {
    // Captions are UTF-8 because of their accents and are converted as such; the field names are
    // plain ASCII.
    const char* titulo;
    const char* campo;
    bool visible;
    bool ordena;
};
// The position in this table is the column number used throughout: 4 reference, 5 serial, 6
// customer or supplier, 8 and 9 quantities, 11 and 12 dates, 13 the tick. Moving or inserting a
// row means changing preparaRejilla, OrdenaRejilla and MarcaEnPantalla too, along with the loops
// that count to 14.
const Columna kColumnas[14] = {
    {"-", "IdEti", false, false},          {"-", "EtiUsu", false, false},
    {"-", "EtiPro", false, false},         {"Almacén", "EtiAlm", true, true},
    {"Referencia", "EtiRef", true, true},  {"Matrícula", "EtiMat", true, true},
    {"Cli/Pro", "EtiCli", true, true},     {"SE/Docum./Fact.", "EtiMemo", true, false},
    {"Entrada", "EtiCanE", true, true},    {"Salida", "EtiCanS", true, true},
    {"-", "EtiMat", false, false},         {"Fecha", "EtiFec1", true, true},
    {"Garantía", "EtiFec2", true, true},   {"", "EtiPun", true, true},
};

// Green is the background of an unticked row, red that of a serial marked ERRONEO, and yellow that
// of a cell found by MarcaEnPantalla; navy is the text colour used with them.
const QColor kVerde(0xC0, 0xFF, 0xC0);
const QColor kMarino(0x00, 0x00, 0x80);
const QColor kRojo(0xFF, 0x00, 0x00);
const QColor kAmarillo(0xFF, 0xFF, 0x00);

}  // namespace

// ---- the shared routines ----------------------------------------------------------------------

int CargaHistoricoMatriculas(const QString& condicion, const QVariantList& valores, const CargaMatriculas& carga) {
    // Copies the serial lines that meet the condition into EtiArt under the current user and
    // carga.tipo, and returns how many were inserted; callers take 0 as nothing to show. Rows
    // already there are left alone, so a second call without a delete in between would list the
    // lines twice. An empty condition loads the whole history.
    const db::Sesion& s = ses();
    // Ticks are normalised to -1 or 0. Without punteoDelHistorico every row starts unticked,
    // whatever the history says.
    const QString punteo = carga.punteoDelHistorico
                               ? QStringLiteral("CASE WHEN COALESCE(HisPun, 0) <> 0 THEN -1 ELSE 0 END")
                               : QStringLiteral("0");
    // The nine pieces are filled in by a single arg call, so a percent sign inside one of them is
    // not taken for another placeholder. The condition is put in brackets so that an OR within it
    // cannot get round the serial filter. Rows go in by serial and then by history number, and
    // IdHis is kept in EtiMov for the way back.
    const QString sql =
        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiProv, EtiMat, EtiPun, "
                       "EtiMov, EtiMemo, EtiFec1, EtiFec2, EtiCanE, EtiCanS) "
                       "SELECT ?, ?, %7, %8, HisPre, %9, '', HisMat, %1, IdHis, %2, "
                       "HisFec, HisFec2, %3, %4 "
                       "FROM Histo WHERE %5%6 ORDER BY HisMat, IdHis")
            .arg(punteo, referencia(carga.conClaseLinea), kEntradaFila, kSalidaFila, kLineasConMatricula,
                 condicion.isEmpty() ? QString() : QStringLiteral(" AND (") + condicion + u')',
                 obligatorio(QStringLiteral("HisAlm")), obligatorio(QStringLiteral("HisRef")),
                 obligatorio(QStringLiteral("HisPer")));
    // The bound values follow the order of the question marks in the text: the two in the SELECT
    // list come before those of the condition.
    QVariantList v{s.UsuarioActual, carga.tipo};
    v << valores;
    return enTransaccion(s.dbEmpresa, [&] { return s.dbEmpresa.execute(sql, v, dao::FailOnError); });
}

namespace {

// The judgement without a transaction of its own (the callers hold one).
void juzgaGrupos(const QString& tipo, bool soloSinPuntear, bool marcaErroneas) {
    // Each serial listed is judged over its whole history, every line of it as the posting
    // counts them, not only over the lines the list holds: a list narrowed to one customer's
    // documents would otherwise call every serial it sold wrong, and a bulk tick would be undone
    // by the serial's next posting.
    const db::Sesion& s = ses();
    // Works in two passes on the rows of one list: the first ticks those whose serial balances,
    // the second writes ERRONEO on those with more out than in. In 1 and out 1 is ticked; in 1 and
    // out 0 is left as it is; in 0 and out 1 is wrong. Neither pass takes a tick away, so whoever
    // needs a fresh verdict sets EtiPun to 0 beforehand.
    const dao::Database& base = s.dbEmpresa;
    const QString grupos =
        QStringLiteral("SELECT HisAlm, HisRef, HisMat FROM Histo WHERE (HisAlm, HisRef, HisMat) IN "
                       "(SELECT EtiAlm, EtiRef, EtiMat FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?) "
                       "GROUP BY HisAlm, HisRef, HisMat HAVING %1");
    // A serial is identified by warehouse, article and serial number together: the same number
    // under another article or in another warehouse is judged separately.
    const QString fila = QStringLiteral("EtiUsu = ? AND EtiPro = ? AND (EtiAlm, EtiRef, EtiMat) IN (%1)");
    // One pair for the rows to update and the same pair again for the inner query that picks the
    // serials to judge.
    const QVariantList v{s.UsuarioActual, tipo, s.UsuarioActual, tipo};
    // The test for a sum other than 0 keeps out serials whose lines count neither way, such as
    // those found only on orders or quotes: 0 equals 0 there, but nothing has moved.
    base.execute(QStringLiteral("UPDATE EtiArt SET EtiPun = -1 WHERE ") +
                     fila.arg(grupos.arg(QStringLiteral("%1 = %2 AND %2 <> 0").arg(kEntradas, kSalidas))),
                 v, dao::FailOnError);
    if (!marcaErroneas) return;
    // With soloSinPuntear, rows already ticked keep their customer code. A row ticked by the pass
    // above balances and cannot match here anyway, so the filter matters for ticks that came from
    // the history. ERRONEO leads the values because its placeholder stands in the SET part.
    base.execute(QStringLiteral("UPDATE EtiArt SET EtiCli = ? WHERE ") +
                     fila.arg(grupos.arg(QStringLiteral("%2 > %1").arg(kEntradas, kSalidas))) +
                     (soloSinPuntear ? QStringLiteral(" AND COALESCE(EtiPun, 0) = 0") : QString()),
                 QVariantList{kErroneo} + v, dao::FailOnError);
}

}  // namespace

// Judges a loaded list in a transaction of its own, so that its ticks and its ERRONEO marks appear
// together or not at all. It changes EtiArt and leaves Histo alone. Load the list first: with no
// rows for this type it finds nothing to judge.
void PunteaGruposMatriculas(const QString& tipo, bool soloSinPuntear) {
    const dao::Database& base = ses().dbEmpresa;
    enTransaccion(base, [&] {
        juzgaGrupos(tipo, soloSinPuntear, true);
        // The value has no meaning; enTransaccion needs one to hold while it commits.
        return 0;
    });
}

// Copies the ticks of the user's ticking list into HisPun and returns the number of history lines
// written, counting those whose tick was already the same. A single transaction covers all blocks,
// so a failure in the third also undoes the first two. The progress function, which may be empty,
// is called while that transaction is open.
int GrabaPunteos(bool reaplicaRegla, const std::function<void(const QString&, const QString&)>& progreso) {
    const db::Sesion& s = ses();
    const dao::Database& base = s.dbEmpresa;
    return enTransaccion(base, [&] {
        if (reaplicaRegla) {
            // The automatic ticking writes the rule as the history stands now: lines another
            // workstation posted since the list was made count too.
            base.execute(QStringLiteral("UPDATE EtiArt SET EtiPun = 0 WHERE EtiUsu = ? AND EtiPro = ?"),
                         {s.UsuarioActual, kPunMat}, dao::FailOnError);
            // The last argument is false because the rows are about to be copied to the history,
            // where only the tick counts; marking them ERRONEO would serve nothing. The reset
            // above is needed since the judgement only adds ticks.
            juzgaGrupos(kPunMat, false, false);
        }
        // One statement per block of work rows (lines gone meanwhile find nothing to change);
        // the progress labels show the last line of each block.
        qint64 desde = 0, hasta = -1;
        {
            dao::Recordset r = base.openRecordset(
                QStringLiteral("SELECT MIN(IdEti), MAX(IdEti) FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                {s.UsuarioActual, kPunMat}, dao::RecordsetType::Snapshot);
            // With no rows, MIN and MAX come back as NULL; the range then stays 0 to -1, the loop
            // below does not run and the result is 0.
            if (!r.eof() && !r.value(0).isNull()) desde = r.value(0).toLongLong(), hasta = r.value(1).toLongLong();
        }
        // Blocks are measured in IdEti values and not in rows, so gaps in the numbering only make
        // a block smaller. From 1 to 12000 the blocks are 1 to 5000, 5001 to 10000 and 10001 to
        // 15000.
        constexpr qint64 kBloque = 5000;
        int n = 0;
        for (qint64 a = desde; a <= hasta; a += kBloque) {
            // BETWEEN includes both ends, hence the -1: without it the last row of a block would
            // be written again with the next. The same four values serve the update and the
            // progress query.
            const QVariantList v{s.UsuarioActual, kPunMat, a, a + kBloque - 1};
            n += base.execute(
                QStringLiteral("UPDATE Histo SET HisPun = CASE WHEN COALESCE(e.EtiPun, 0) <> 0 THEN -1 ELSE 0 END "
                               "FROM EtiArt AS e WHERE e.EtiUsu = ? AND e.EtiPro = ? AND e.IdEti BETWEEN ? AND ? "
                               "AND Histo.IdHis = e.EtiMov"),
                v, dao::FailOnError);
            if (!progreso) continue;
            // The join skips work rows whose history line no longer exists, so a block with none
            // left reports no progress.
            dao::Recordset r = base.openRecordset(
                QStringLiteral("SELECT h.HisRef, h.HisMat FROM EtiArt AS e INNER JOIN Histo AS h ON h.IdHis = e.EtiMov "
                               "WHERE e.EtiUsu = ? AND e.EtiPro = ? AND e.IdEti BETWEEN ? AND ? ORDER BY e.IdEti DESC LIMIT 1"),
                v, dao::RecordsetType::Snapshot);
            if (!r.eof()) progreso(r.value(0).toString(), r.value(1).toString());
        }
        return n;
    });
}

// ---- the window part both share -----------------------------------------------------------------

VentanaMatriculas::VentanaMatriculas(const QString& nombre, bool punteo) : FormBase(nombre), m_punteo(punteo) {}

// Sets up the fourteen columns and the row colours for a grid of either window. The hidden columns
// are defined as well, which keeps the grid's column numbers equal to the positions in kColumnas.
// With conMarca false the tick column still shows but is locked.
void VentanaMatriculas::preparaRejilla(forms::Rejilla* r, bool conMarca) {
    QList<forms::ColumnaRejilla> cols;
    for (int i = 0; i < 14; ++i) {
        const Columna& c = kColumnas[i];
        QString titulo = QString::fromUtf8(c.titulo);
        if (m_punteo && i == 6) titulo = QStringLiteral("Cliente");
        if (m_punteo && i == 7) titulo = QStringLiteral("SE/Alba./Fact.");
        QString formato;
        if (i == 8 || i == 9) formato = ses().FormatoCantidad;
        if (i == 11 || i == 12) formato = QStringLiteral("dd/mm/yy");
        const int ancho = i == 7 ? 150 : i == 5 ? 130 : i == 4 ? 110 : i == 13 ? 30 : 0;
        forms::ColumnaRejilla col = reports::columnaRejilla(QString::fromLatin1(c.campo), titulo, formato, ancho,
                                                            !c.visible, true);
        if (i == 13) {
            col.marca = true;
            col.bloqueada = !conMarca;
        }
        cols << col;
    }
    r->setColumnas(cols);
    const bool punteo = m_punteo;
    // The colours are decided from the row's values, found by field name. In the ticking window a
    // wrong serial is red with white text whether ticked or not, so ticking it by hand does not
    // hide the warning. In the history window a ticked row keeps the plain look, and red with navy
    // text is for wrong rows without a tick.
    r->setEstiloFila([punteo, r](int, const QVariantList& v) {
        forms::EstiloCelda e;
        const QStringList campos = r->fuente() ? r->fuente()->campos() : QStringList();
        const QVariant tick = v.value(campos.indexOf(QStringLiteral("EtiPun")));
        // Ticks are stored as -1, so the test is for anything other than 0; toBool also accepts a
        // value that arrives as text such as "true".
        const bool marcada = tick.toInt() != 0 || tick.toBool();
        const bool erronea = v.value(campos.indexOf(QStringLiteral("EtiCli"))).toString() == kErroneo;
        if (punteo && erronea) {
            e.fondo = kRojo;
            e.texto = Qt::white;
        } else if (!marcada) {
            e.fondo = erronea ? kRojo : kVerde;
            e.texto = kMarino;
        }
        return e;
    });
}

// Binds the grid to the current user's rows of one list in EtiArt, in the order given.
// OrdenaRejilla calls it again to sort, so sorting reads the table anew and does not rebuild the
// work rows.
void VentanaMatriculas::cargaRejilla(forms::Rejilla* r, const QString& tipo, const QString& orden) {
    r->setFuente(forms::FuenteDao::tabla(ses().dbEmpresa, QStringLiteral("EtiArt"),
                                         QStringLiteral("EtiUsu = ? AND EtiPro = ?"), {ses().UsuarioActual, tipo},
                                         orden));
    // Places the cursor on the last row of the list; with no row or a single one there is nothing
    // to move.
    if (r->numeroFilas() > 1) r->setFilaActual(r->numeroFilas() - 1);
}

// Sorts by the column the cursor is on, in the grid that is in view. A hidden grid, no current
// column or a column not marked sortable leaves things as they are.
void VentanaMatriculas::OrdenaRejilla(bool ascendente) {
    forms::Rejilla* r = rejillaVisible();
    if (!r || !r->isVisible()) return;
    const int col = r->columnaActual();
    if (col < 0 || col >= 14 || !kColumnas[col].ordena) return;
    // The tick column sorts only the history's list.
    if (col == 13 && (m_punteo || r != m_lista)) return;
    // IdEti settles ties and follows the same direction, so the descending list is the exact
    // reverse of the ascending one. Column 4 descending gives "EtiRef DESC, IdEti DESC".
    cargaRejilla(r, tipoVisible(), QString::fromLatin1(kColumnas[col].campo) +
                                        (ascendente ? QStringLiteral(", IdEti") : QStringLiteral(" DESC, IdEti DESC")));
    // The reload moves the cursor, so its column is set again; pressing the other sort button then
    // acts on the same column.
    r->setColumnaActual(col);
}

// Builds the hidden print panel and connects its controls. The ticking window gets article and
// family ranges only; the history adds warehouse and serial ranges and the choice between detailed
// and summary. The frame is returned without a place of its own, and the caller must add it to its
// layout.
QWidget* VentanaMatriculas::creaPanelListado() {
    auto* marco = forms::frame(QStringLiteral("FrameLis"), QStringLiteral("Listado"));
    auto* g = new QGridLayout(marco);
    struct Par {
        const char* nombre;
        const char* titulo;
        const char* etiqueta;
        int ancho;
    };
    QList<Par> pares;
    if (!m_punteo) pares << Par{"Almacen", "Almacén", "NomAlm", 6};
    pares << Par{"Articulo", "Artículo", "NomArt", 15} << Par{"Familia", "Familia", "NomFam", 6};
    int fila = 0;
    for (const Par& p : pares) {
        for (int i = 1; i <= 2; ++i) {
            // The history's own search box is Articulo1: the panel's from box is Articulo11.
            const QString caja = QString::fromLatin1(p.nombre) +
                                 (i == 1 && QLatin1String(p.nombre) == QLatin1String("Articulo") ? QStringLiteral("11")
                                                                                                  : QString::number(i));
            g->addWidget(forms::label(QString(), (i == 1 ? QStringLiteral("Desde ") : QStringLiteral("Hasta ")) +
                                                     QString::fromUtf8(p.titulo)),
                         fila, i == 1 ? 0 : 3);
            auto* c = forms::textBox(caja, p.ancho);
            c->setFixedWidth(p.ancho > 6 ? 130 : 70);
            g->addWidget(c, fila, i == 1 ? 1 : 4);
            auto* n = forms::label(QString::fromLatin1(p.etiqueta) + QString::number(i));
            n->setFrameShape(QFrame::Panel);
            n->setFrameShadow(QFrame::Sunken);
            n->setMinimumWidth(140);
            g->addWidget(n, fila, i == 1 ? 2 : 5);
            // Both keys are swallowed before the check runs, so the "?" is not typed into the box
            // and Enter triggers nothing else.
            onKeyPress(caja, [this, caja](forms::Evento& e) {
                if (!e.esEnter() && !e.esCaracter('?')) return;
                const int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
                e.descartar();
                e.detener();
                confirmaCajaPanel(caja, tecla);
            });
        }
        ++fila;
    }
    if (!m_punteo) {
        g->addWidget(forms::label(QString(), QStringLiteral("Desde Matrícula")), fila, 0);
        g->addWidget(forms::textBox(QStringLiteral("MatriculaLis1"), 20), fila, 1);
        g->addWidget(forms::label(QString(), QStringLiteral("Hasta Matrícula")), fila, 3);
        g->addWidget(forms::textBox(QStringLiteral("MatriculaLis2"), 20), fila, 4);
        ++fila;
    }
    // The ticking window already uses Option1 to Option3 for its processes, so its panel starts at
    // Option4. In the history the panel has 1 to 3, and 4 and 5 are detailed and summary.
    // imprimeListado works out the same names and must change together with this.
    const QString o = QStringLiteral("Option%1");
    const int base = m_punteo ? 4 : 1;
    auto* opciones = forms::frameOpciones(QStringLiteral("Frame2"), QString(),
                                          {{o.arg(base), QStringLiteral("Todas las matrículas")},
                                           {o.arg(base + 1), QStringLiteral("Matrículas punteadas")},
                                           {o.arg(base + 2), QStringLiteral("Matrículas sin puntear")}});
    auto* h = new QHBoxLayout;
    h->addWidget(opciones);
    if (!m_punteo)
        h->addWidget(forms::frameOpciones(QStringLiteral("Frame3"), QString(),
                                          {{QStringLiteral("Option4"), QStringLiteral("&Desglosado")},
                                           {QStringLiteral("Option5"), QStringLiteral("&Resumido")}}));
    h->addStretch();
    auto* imprimir = forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("&Imprimir"));
    imprimir->setIcon(forms::iconoPara(QStringLiteral("Imprimir")));
    h->addWidget(imprimir);
    h->addWidget(forms::commandButton(QStringLiteral("SalirLis"), QStringLiteral("&Salir")));
    g->addLayout(h, fila, 0, 1, 6);
    g->setColumnStretch(2, 1);
    g->setColumnStretch(5, 1);
    onClick(QStringLiteral("Imprimir"), [this] { imprimeListado(); });
    onClick(QStringLiteral("SalirLis"), [this] { muestra(QStringLiteral("FrameLis"), false); });
    marco->hide();
    return marco;
}

// Gives a search box its behaviour on Enter and "?". The code is trimmed, put in capitals and
// passed to the validator, which may replace it; a good one is written back and the focus moves
// on. For a code not found, sigueSiFalta decides whether the focus moves on as well or stays in
// the emptied box.
void VentanaMatriculas::conectaCodigo(const QString& caja, reports::ValidadorCodigo valida, bool sigueSiFalta) {
    onKeyPress(caja, [this, caja, valida, sigueSiFalta](forms::Evento& e) {
        if (!e.esEnter() && !e.esCaracter('?')) return;
        int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
        e.descartar();
        e.detener();
        QString codigo = texto(caja).trimmed().toUpper();
        // An empty box with Enter means no filter and skips the validator. With "?" the validator
        // is called even when the box is empty.
        if (!codigo.isEmpty() || tecla == reports::kTeclaInterrogacion) {
            QString nombre;
            bool encontrado = false;
            valida(tecla, codigo, nombre, encontrado);
            // A validator that reports success but leaves the code empty is treated as not found.
            if (!encontrado || codigo.isEmpty()) {
                setTexto(caja, QString());
                if (!sigueSiFalta) {
                    foco(caja);
                    return;
                }
            } else {
                setTexto(caja, codigo);
            }
        } else {
            setTexto(caja, QString());
        }
        siguienteCampo();
    });
}

void VentanaMatriculas::confirmaCajaPanel(const QString& caja, int tecla) {
    // As in the range boxes of the listings: an empty box is a range end as it is; a code found
    // shows its name and moves on; a code not found empties the box, which keeps the focus.
    const QString etiqueta = caja.startsWith(QLatin1String("Almacen"))   ? QStringLiteral("NomAlm")
                             : caja.startsWith(QLatin1String("Articulo")) ? QStringLiteral("NomArt")
                                                                           : QStringLiteral("NomFam");
    // The last character of the box name picks the label: Articulo11 ends in 1 and gives NomArt1,
    // Articulo2 gives NomArt2. New boxes have to keep to this ending.
    const QString nom = etiqueta + (caja.endsWith(u'2') ? u'2' : u'1');
    QString codigo = texto(caja).trimmed();
    // Only Enter accepts the empty box; with "?" an empty code still goes on to the validator. The
    // name label is emptied too, so no name stays beside a box without a code.
    if (tecla == reports::kTeclaEnter && codigo.isEmpty()) {
        setTexto(caja, QString());
        setTexto(nom, QString());
        siguienteCampo();
        return;
    }
    QString nombre;
    bool encontrado = false;
    if (etiqueta == QLatin1String("NomAlm")) reports::ValidaAlmacen(tecla, codigo, nombre, encontrado);
    else if (etiqueta == QLatin1String("NomArt")) reports::ValidaArticulo(tecla, codigo, nombre, encontrado);
    else reports::ValidaFamilia(tecla, codigo, nombre, encontrado);
    if (encontrado && !codigo.isEmpty()) {
        setTexto(caja, codigo);
        setTexto(nom, nombre);
        siguienteCampo();
        return;
    }
    setTexto(caja, QString());
    foco(caja);
}

// Opens the print panel and fills its ranges afresh each time, so limits typed for an earlier
// print are not kept. The option buttons are left as they were.
void VentanaMatriculas::MuestraPanelListado() {
    struct Par {
        const char* tabla;
        const char* desde;
        const char* hasta;
        const char* nombre;
    };
    QList<Par> pares;
    if (!m_punteo) pares << Par{"rsNAlm", "Almacen1", "Almacen2", "NomAlm"};
    pares << Par{"rsArt", "Articulo11", "Articulo2", "NomArt"} << Par{"rsFam", "Familia1", "Familia2", "NomFam"};
    for (const Par& p : pares) {
        QString c1, c2, n1, n2;
        // Fills both ends and their names for the table given; the order of the four strings
        // matters, codes first and names after.
        reports::RangoDesdeHasta(c1, c2, n1, n2, QString::fromLatin1(p.tabla));
        setTexto(QString::fromLatin1(p.desde), c1);
        setTexto(QString::fromLatin1(p.hasta), c2);
        setTexto(QString::fromLatin1(p.nombre) + u'1', n1);
        setTexto(QString::fromLatin1(p.nombre) + u'2', n2);
    }
    if (!m_punteo) {
        setTexto(QStringLiteral("MatriculaLis1"), QString());
        // Twenty z, the full length of the box, serve as the upper limit: they sort after serials
        // made of digits and unaccented letters.
        setTexto(QStringLiteral("MatriculaLis2"), QString(20, u'z'));
    }
    muestra(QStringLiteral("FrameLis"), true);
    foco(m_punteo ? QStringLiteral("Articulo11") : QStringLiteral("Almacen1"));
}

// Builds the report request from the panel and hands it to the viewer. The report reads the rows
// in EtiArt, so it shows the list as loaded and judged, and narrows it further by the ranges.
void VentanaMatriculas::imprimeListado() {
    const db::Sesion& s = ses();
    using reports::ListadoRango;
    // User and list come first: without them the report would mix in rows of other users, or the
    // main list with the search results. tipoVisible makes the print follow the grid in view.
    QStringList partes{QStringLiteral("{EtiArt.EtiUsu} = ") + report::formulaLiteral(s.UsuarioActual) +
                       QStringLiteral(" AND {EtiArt.EtiPro} = ") + report::formulaLiteral(tipoVisible())};
    partes << ListadoRango::formulaRango(QStringLiteral("{EtiArt.EtiRef}"), texto(QStringLiteral("Articulo11")),
                                         texto(QStringLiteral("Articulo2")));
    if (!m_punteo)
        partes << ListadoRango::formulaRango(QStringLiteral("{EtiArt.EtiAlm}"), texto(QStringLiteral("Almacen1")),
                                             texto(QStringLiteral("Almacen2")));
    partes << ListadoRango::formulaRango(QStringLiteral("{Articulo.ArtFam}"), texto(QStringLiteral("Familia1")),
                                         texto(QStringLiteral("Familia2")));
    if (!m_punteo)
        partes << ListadoRango::formulaRango(QStringLiteral("{EtiArt.EtiMat}"), texto(QStringLiteral("MatriculaLis1")),
                                             texto(QStringLiteral("MatriculaLis2")));
    QString formula = partes.join(QStringLiteral(" AND "));
    // Same numbering as in creaPanelListado. The first option adds no condition, the second asks
    // for ticked rows and the third for unticked ones: in the history, Option3 adds EtiPun =
    // FALSE.
    const int base = m_punteo ? 4 : 1;
    if (marcado(QStringLiteral("Option%1").arg(base + 1))) formula += QStringLiteral(" AND {EtiArt.EtiPun} = TRUE");
    else if (marcado(QStringLiteral("Option%1").arg(base + 2))) formula += QStringLiteral(" AND {EtiArt.EtiPun} = FALSE");
    const bool resumido = !m_punteo && marcado(QStringLiteral("Option5"));

    // Starts from an empty request so that nothing set by an earlier print is carried over.
    m_rptLis1 = reports::PeticionInforme{};
    m_rptLis1.Destino = 0;
    m_rptLis1.TituloVentana = s.NombreEmpresa;
    m_rptLis1.ArchivoDatos = s.RutaBaseEmpresa;
    m_rptLis1.ArchivoInforme =
        s.CarpetaDatos + QStringLiteral("/Reports/") + (resumido ? QStringLiteral("LisMatR.rpt") : QStringLiteral("LisMat.rpt"));
    m_rptLis1.FormulaSeleccion = formula;
    // The global keeps a pointer to the request, not a copy, so the request is a member of the
    // window; a local variable would be gone when this method returns.
    reports::InformeActual = &m_rptLis1;
    reports::CRXI::muestra(true);
}

// ---- FQryMat ------------------------------------------------------------------------------------

FQryMat::FQryMat() : VentanaMatriculas(QStringLiteral("FQryMat"), false) {
    setCaption(QStringLiteral("Histórico de Matrículas"));
    setVentanaTwips({7905, 14220, 1200, 500}, {11625, 17700, 1500, 1000});

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    auto* tb = forms::toolBar(QStringLiteral("Toolbar1"));
    tb->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    tb->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Imprimir"), QStringLiteral("Impresión de datos"));
    tb->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(tb);

    auto* f1 = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Localizar Datos"));
    auto* g = new QGridLayout(f1);
    g->addWidget(forms::label(QString(), QStringLiteral("Matrícula")), 0, 0);
    auto* mat = forms::textBox(QStringLiteral("Matricula1"), 20);
    mat->setFixedWidth(170);
    g->addWidget(mat, 1, 0);
    g->addWidget(forms::label(QString(), QStringLiteral("Referencia")), 0, 1);
    auto* art = forms::textBox(QStringLiteral("Articulo1"), 15);
    art->setFixedWidth(130);
    g->addWidget(art, 1, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Cliente")), 0, 2);
    auto* cli = forms::textBox(QStringLiteral("Cliente1"), 10);
    cli->setFixedWidth(100);
    g->addWidget(cli, 1, 2);
    g->addWidget(forms::label(QString(), QStringLiteral("Fecha")), 0, 3);
    auto* fecha = forms::dateBox(QStringLiteral("Fecha"));
    fecha->setFixedWidth(80);
    g->addWidget(fecha, 1, 3);
    g->addWidget(forms::pictureButton(QStringLiteral("Buscar2"), QStringLiteral("Localizar datos especificados"),
                                      forms::iconoPara(QStringLiteral("Buscar"))),
                 1, 4);
    g->addWidget(forms::pictureButton(QStringLiteral("Buscar"), QStringLiteral("Localizar en esta Pantalla"),
                                      forms::iconoPara(QStringLiteral("Consulta"))),
                 1, 5);
    g->setColumnStretch(6, 1);
    v->addWidget(f1);

    // The main list. It stays loaded behind a search, whose results go to a second grid in the
    // frame VenGafas with work rows of their own.
    m_lista = new forms::Rejilla(QStringLiteral("TDBGrid1"));
    m_lista->setSoloLectura(true);
    m_lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    preparaRejilla(m_lista, false);
    // Colours single cells on top of the row colours of preparaRejilla. The marks are looked up at
    // painting time, so a change in m_marcas shows after a repaint.
    m_lista->setEstiloCelda([this](int fila, int col, const QVariant&) {
        forms::EstiloCelda e;
        if (celdaMarcada(fila, col)) {
            e.fondo = kAmarillo;
            e.texto = kMarino;
            e.negrita = true;
        }
        return e;
    });
    v->addWidget(m_lista, 1);

    auto* gafas = forms::frame(QStringLiteral("VenGafas"), QStringLiteral("Datos localizados"));
    auto* vg = new QVBoxLayout(gafas);
    m_busqueda = new forms::Rejilla(QStringLiteral("TDBGrid2"));
    m_busqueda->setSoloLectura(true);
    m_busqueda->setSelectionBehavior(QAbstractItemView::SelectRows);
    preparaRejilla(m_busqueda, false);
    vg->addWidget(m_busqueda);
    gafas->hide();
    v->addWidget(gafas, 1);
    v->addWidget(creaPanelListado());

    // Enter (or "?") in the code boxes of the search; no name labels here: a code not found
    // empties the box and the focus moves on.
    conectaCodigo(QStringLiteral("Articulo1"), reports::ValidaArticulo, true);
    conectaCodigo(QStringLiteral("Cliente1"), reports::ValidaCliente, true);
    onKeyDown(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (e.esEnter() || e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) validaFechaCaja(&e);
    });
    // On leaving the box there is no key to cancel, hence the null event; validaFechaCaja then
    // just checks the date and returns the focus.
    onLostFocus(QStringLiteral("Fecha"), [this] { validaFechaCaja(nullptr); });
    onGotFocus(QStringLiteral("Articulo1"), [this] {
        if (auto* c = control<QLineEdit>(QStringLiteral("Articulo1"))) c->selectAll();
    });
    onGotFocus(QStringLiteral("Almacen1"), [this] {
        if (auto* c = control<QLineEdit>(QStringLiteral("Almacen1"))) c->selectAll();
    });
    onClick(QStringLiteral("Buscar2"), [this] { BuscaDatos(); });
    onClick(QStringLiteral("Buscar"), [this] { MarcaEnPantalla(); });
    onKeyDown(QStringLiteral("TDBGrid2"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        e.detener();
        cierraBusqueda();
    });
    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        e.detener();
        // Leaving with Escape means nothing was chosen. The session's code is cleared so that a
        // window that opened this one does not pick up an earlier choice.
        db::sesion().CodigoElegido.clear();
        descargar();
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Orden1") || clave == QLatin1String("Orden2")) OrdenaRejilla(clave == QLatin1String("Orden1"));
        else if (clave == QLatin1String("Imprimir")) {
            MuestraPanelListado();
            // With search results in view the focus goes back to their grid, so Escape there still
            // closes the search.
            if (m_busqueda->isVisible()) m_busqueda->setFocus();
        } else if (clave == QLatin1String("Salir")) descargar();
    });
}

// Sorting and printing go through this method and tipoVisible. Both make the same test and must
// keep agreeing, or the grid would be reloaded with the rows of the other list.
forms::Rejilla* FQryMat::rejillaVisible() const {
    return m_busqueda && m_busqueda->isVisible() ? m_busqueda : m_lista;
}

QString FQryMat::tipoVisible() const { return m_busqueda && m_busqueda->isVisible() ? kQryMa2 : kQryMat; }

// Loads the list when the window opens. Called from one of the four document programs it shows the
// lines of that document's person and series; otherwise, the whole history. The list stays hidden
// if there are no lines or the load fails, and the search boxes remain usable.
void FQryMat::formLoad() {
    db::Sesion& s = db::sesion();
    static const QStringList documentos{"PCABECE", "PALBAFAC", "PFACISP", "PFACDIR"};
    m_desdeDocumento = documentos.contains(s.ProgramaActivo);
    // The process title is taken only when the window stands by itself; opened from a document or
    // as a modal window it leaves the title alone.
    if (!m_desdeDocumento && !esModal()) setTituloProceso(kProcesoQry);
    QString condicion;
    QVariantList valores;
    if (m_desdeDocumento) {
        // Each condition is added together with its value, which keeps the placeholders and values
        // in step. The type goes in only when there is a person, and the series counts by itself.
        QStringList c;
        if (!s.PersonaDocumento.isEmpty()) {
            c << QStringLiteral("HisTip = ?");
            valores << s.TipoDocumento;
        }
        if (!s.SerieDocumento.isEmpty()) {
            c << QStringLiteral("HisSer = ?");
            valores << s.SerieDocumento;
        }
        if (!s.PersonaDocumento.isEmpty()) {
            c << QStringLiteral("HisPer = ?");
            valores << s.PersonaDocumento;
        }
        condicion = c.join(QStringLiteral(" AND "));
    }
    m_lista->hide();
    try {
        // Clears all the user's work rows, whatever their list, including any left behind by a
        // search that could not be cleaned up.
        s.dbEmpresa.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ?"), {s.UsuarioActual}, dao::FailOnError);
        if (CargaHistoricoMatriculas(condicion, valores, {kQryMat, true, true}) > 0) {
            PunteaGruposMatriculas(kQryMat);
            cargaRejilla(m_lista, kQryMat);
            m_lista->show();
        }
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
    }
    foco(m_lista->isVisible() ? QStringLiteral("TDBGrid1") : QStringLiteral("Matricula1"));
}

void FQryMat::formUnload(bool&) {
    // The work rows of the search go with the window; the list's stay until the next work.
    const db::Sesion& s = ses();
    // A failed clean-up must not stop the window from closing, so the error is dropped; the rows
    // that remain go with the delete in the next formLoad or GeneraLista.
    try {
        s.dbEmpresa.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                            {s.UsuarioActual, kQryMa2});
    } catch (const dao::DaoError&) {
    }
}

// Escape depends on where the focus is: the search boxes close the window, the panel's boxes
// listed here only hide the panel. The grids handle Escape in their own handlers.
void FQryMat::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    const QString activo = nombreControlActivo();
    static const QStringList cierran{"Articulo1", "Cliente1", "Fecha", "Almacen1", "Almacen2", "Matricula1"};
    static const QStringList panel{"Articulo11", "Articulo2", "Familia1", "Familia2", "MatriculaLis1",
                                   "MatriculaLis2"};
    if (cierran.contains(activo)) {
        e.descartar();
        descargar();
    } else if (panel.contains(activo)) {
        e.descartar();
        muestra(QStringLiteral("FrameLis"), false);
        foco(QStringLiteral("Articulo1"));
    }
}

// Checks the date typed. An empty box is accepted, since the date is optional in the search. With
// a bad date the key, if there is one, is cancelled so that it does not move the focus, and the
// box gets the focus back.
void FQryMat::validaFechaCaja(forms::Evento* e) {
    auto* caja = control<forms::DateBox>(QStringLiteral("Fecha"));
    if (!caja || caja->vacia()) return;
    if (!shell::ValidaFecha(caja->texto(), caja).isValid()) {
        if (e) {
            e->descartar();
            e->detener();
        }
        foco(QStringLiteral("Fecha"));
    }
}

// Searches the whole history, not the list on screen, for lines that equal every box filled in,
// and shows them in the second grid. It works even when the main list was limited to one document.
void FQryMat::BuscaDatos() {
    const db::Sesion& s = ses();
    const QString articulo = texto(QStringLiteral("Articulo1")).trimmed();
    const QString matricula = texto(QStringLiteral("Matricula1")).trimmed();
    const QString cliente = texto(QStringLiteral("Cliente1")).trimmed().toUpper();
    auto* caja = control<forms::DateBox>(QStringLiteral("Fecha"));
    const QDate fecha = caja && !caja->vacia() ? caja->fecha() : QDate();
    if (caja && !caja->vacia() && !fecha.isValid()) {
        shell::ValidaFecha(caja->texto(), caja);
        foco(QStringLiteral("Fecha"));
        return;
    }
    // With all the boxes empty the condition would be empty too and would load the whole history,
    // so nothing is done.
    if (articulo.isEmpty() && matricula.isEmpty() && cliente.isEmpty() && !fecha.isValid()) return;
    QStringList c;
    QVariantList v;
    if (!articulo.isEmpty()) c << QStringLiteral("HisRef = ?"), v << articulo;
    if (!matricula.isEmpty()) c << QStringLiteral("HisMat = ?"), v << matricula;
    if (!cliente.isEmpty()) c << QStringLiteral("HisPer = ?"), v << cliente;
    if (fecha.isValid()) c << QStringLiteral("HisFec = ?"), v << fecha;
    try {
        s.dbEmpresa.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                            {s.UsuarioActual, kQryMa2}, dao::FailOnError);
        // Nothing found: the search frame is not opened and the main list stays as it was.
        if (CargaHistoricoMatriculas(c.join(QStringLiteral(" AND ")), v, {kQryMa2, true, true}) == 0) return;
        PunteaGruposMatriculas(kQryMa2);
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
        return;
    }
    cargaRejilla(m_busqueda, kQryMa2);
    muestra(QStringLiteral("VenGafas"), true);
    // The search boxes are locked while results are shown, so a new search starts only after
    // cierraBusqueda has removed this one.
    habilita(QStringLiteral("Frame1"), false);
    m_busqueda->setFocus();
}

// Undoes BuscaDatos. Once the frame is hidden, sorting and printing act on the main list again,
// and then the work rows of the search are deleted.
void FQryMat::cierraBusqueda() {
    const db::Sesion& s = ses();
    muestra(QStringLiteral("VenGafas"), false);
    // Has to come before the focus is set below, because a box inside a disabled frame cannot take
    // it.
    habilita(QStringLiteral("Frame1"), true);
    try {
        s.dbEmpresa.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                            {s.UsuarioActual, kQryMa2}, dao::FailOnError);
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
    }
    foco(QStringLiteral("Articulo1"));
}

// Highlights matches in the main list without a query or a filter: each filled box is stored under
// the column number it applies to. Calling it with the boxes empty removes the highlighting.
void FQryMat::MarcaEnPantalla() {
    m_marcas.clear();
    auto marca = [this](int col, const QString& t) {
        if (!t.trimmed().isEmpty()) m_marcas.insert(col, t.trimmed());
    };
    marca(4, texto(QStringLiteral("Articulo1")));
    marca(5, texto(QStringLiteral("Matricula1")));
    marca(6, texto(QStringLiteral("Cliente1")).toUpper());
    if (auto* caja = control<forms::DateBox>(QStringLiteral("Fecha")); caja && !caja->vacia()) marca(11, caja->texto());
    m_lista->viewport()->update();
}

// Compares with the text as the cell shows it, ignoring case and accepting a match anywhere: "a12"
// marks the cell "XA123". Each cell is judged separately, so a row may have one yellow cell while
// its other columns do not match.
bool FQryMat::celdaMarcada(int fila, int columna) const {
    const auto it = m_marcas.constFind(columna);
    if (it == m_marcas.cend()) return false;
    return m_lista->textoCelda(fila, columna).contains(it.value(), Qt::CaseInsensitive);
}

// ---- FPunMat ------------------------------------------------------------------------------------

FPunMat::FPunMat() : VentanaMatriculas(QStringLiteral("FPunMat"), true) {
    setCaption(QStringLiteral("Punteo de Matrículas del Histórico de Movimientos"));
    setVentanaTwips({7080, 14055, 1400, 500}, {10710, 16290, 1500, 1500});
    setTituloProceso(kProcesoPun);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    auto* tb = forms::toolBar(QStringLiteral("Toolbar1"));
    tb->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    tb->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    tb->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    tb->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    tb->agregaBoton(QStringLiteral("Impresora"), QStringLiteral("Imprimir Listado"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(tb);

    auto* arriba = new QHBoxLayout;
    auto* clave = new QGridLayout;
    clave->addWidget(forms::label(QStringLiteral("Label1"), QStringLiteral("Este proceso solo puede ejecutarlo el supervisor")),
                     0, 0, 1, 2);
    clave->addWidget(forms::label(QStringLiteral("Label2"), QStringLiteral("Introduzca la clave del supervisor")), 1, 0);
    clave->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 10), 1, 1);
    arriba->addLayout(clave);

    auto* f1 = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Proceso a realizar"));
    auto* g = new QGridLayout(f1);
    g->addWidget(forms::optionButton(QStringLiteral("Option1"), QStringLiteral("Punteo Manual de Matrículas")), 0, 0, 1, 3);
    g->addWidget(forms::optionButton(QStringLiteral("Option3"), QStringLiteral("Punteo Automático del Histórico de Matrículas")),
                 1, 0, 1, 3);
    g->addWidget(forms::optionButton(QStringLiteral("Option2"), QStringLiteral("Borrado de todos los Punteos de Matrículas")),
                 2, 0, 1, 3);
    g->addWidget(forms::label(QString(), QStringLiteral("Almacén")), 3, 0);
    g->addWidget(forms::textBox(QStringLiteral("Almacen1"), 6), 4, 0);
    g->addWidget(forms::label(QString(), QStringLiteral("Referencia")), 3, 1);
    g->addWidget(forms::textBox(QStringLiteral("Articulo1"), 15), 4, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Matrícula")), 3, 2);
    g->addWidget(forms::textBox(QStringLiteral("Matricula1"), 20), 4, 2);
    auto* ok = forms::pictureButton(QStringLiteral("cmnOK"), QStringLiteral("Aceptar"), forms::iconoPara(QStringLiteral("Aceptar")));
    g->addWidget(ok, 4, 3);
    arriba->addWidget(f1);

    auto* f2 = forms::frame(QStringLiteral("Frame2"));
    auto* g2 = new QGridLayout(f2);
    g2->addWidget(forms::label(QString(), QStringLiteral("  ¿Desea Actualizar el fichero Histórico con los cambios realizados (S/N)?")),
                  0, 0, 1, 2);
    auto* puntea = forms::textBox(QStringLiteral("Puntea"), 1);
    puntea->setFixedWidth(30);
    g2->addWidget(puntea, 0, 2);
    g2->addWidget(forms::label(QString(), QStringLiteral("Operador")), 1, 0);
    auto* ope = forms::textBox(QStringLiteral("Operador"), 10);
    ope->setFixedWidth(100);
    g2->addWidget(ope, 1, 1);
    g2->addWidget(forms::label(QStringLiteral("Articulo"), QStringLiteral("REFERENCIA")), 2, 0);
    g2->addWidget(forms::label(QStringLiteral("Matricula"), QStringLiteral("MATRICULA")), 2, 1);
    f2->hide();
    arriba->addWidget(f2);
    arriba->addStretch();
    v->addLayout(arriba);

    m_lista = new forms::Rejilla(QStringLiteral("TDBGrid1"));
    m_lista->setDescartarPrimeraTecla(true);
    // The tick column is left open for editing here; GeneraLista then locks or frees the whole
    // grid according to the process chosen.
    preparaRejilla(m_lista, true);
    m_lista->hide();
    v->addWidget(m_lista, 1);
    v->addWidget(creaPanelListado());

    // The boxes that lead to a list stay disabled until the supervisor's password is accepted and
    // this function runs. It enables the same four controls that formLoad disables, so the two
    // lists must match.
    m_clave = shell::ProtegeConSupervisor(this, [this] {
        for (const char* c : {"Almacen1", "Articulo1", "Matricula1", "cmnOK"}) habilita(QString::fromLatin1(c), true);
        foco(QStringLiteral("Almacen1"));
    });
    // Once the focus has reached the first box the password has done its job, and its box is
    // closed.
    onGotFocus(QStringLiteral("Almacen1"), [this] { habilita(QStringLiteral("SupPass"), false); });
    // A code not found empties its box, which keeps the focus.
    conectaCodigo(QStringLiteral("Almacen1"), reports::ValidaAlmacen, false);
    conectaCodigo(QStringLiteral("Articulo1"), reports::ValidaArticulo, false);
    onClick(QStringLiteral("cmnOK"), [this] { GeneraLista(); });
    // Escape in the list does not close the window: it leads to the question whether the history
    // should be updated, which is the way to saving.
    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        e.detener();
        abreConfirmacion();
    });
    // Escape here leaves the window with the history untouched; the ticks made so far existed only
    // in the work rows.
    onKeyDown(QStringLiteral("Puntea"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            e.detener();
            descargar();
        } else if (e.esEnter() || e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) {
            e.descartar();
            e.detener();
            confirmaPuntea();
        }
    });
    onKeyDown(QStringLiteral("Operador"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            e.detener();
            descargar();
        } else if (e.esEnter()) {
            e.descartar();
            e.detener();
            confirmaOperador(false);
        }
    });
    onKeyPress(QStringLiteral("Operador"), [this](forms::Evento& e) {
        if (!e.esCaracter('?')) return;
        e.descartar();
        e.detener();
        confirmaOperador(true);
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Orden1") || clave == QLatin1String("Orden2")) OrdenaRejilla(clave == QLatin1String("Orden1"));
        else if (clave == QLatin1String("Calcula")) shell::Calculadora();
        else if (clave == QLatin1String("Buscar") && !db::sesion().EnRejilla) shell::ConsultaF6(this, controlActivo());
        else if (clave == QLatin1String("Impresora")) MuestraPanelListado();
        else if (clave == QLatin1String("Salir")) descargar();
    });
}

// Turns the option buttons into the process number: 0 ticks by hand, 1 applies the rule
// automatically, 2 removes the ticks. By hand is also the answer when no button is set.
int FPunMat::proceso() const {
    if (marcado(QStringLiteral("Option3"))) return 1;
    if (marcado(QStringLiteral("Option2"))) return 2;
    return 0;
}

void FPunMat::formLoad() {
    setMarcado(QStringLiteral("Option1"), true);
    // Until the password is accepted only the process options can be chosen.
    for (const char* c : {"Almacen1", "Articulo1", "Matricula1", "cmnOK"}) habilita(QString::fromLatin1(c), false);
    // The flag tells the rest of the program that the user is working in the grid; while it is
    // set, the toolbar's search by name does nothing. It starts off here and GeneraLista turns it
    // on.
    db::sesion().EnRejilla = false;
    foco(QStringLiteral("SupPass"));
}

// The flag lives in the session and outlasts the window, so it has to be cleared however the
// window is closed.
void FPunMat::formUnload(bool&) { db::sesion().EnRejilla = false; }

void FPunMat::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    const QString activo = nombreControlActivo();
    if (activo == QLatin1String("Almacen1") || activo == QLatin1String("Articulo1")) {
        e.descartar();
        descargar();
    } else if (activo == QLatin1String("Articulo11") || activo == QLatin1String("Articulo2") ||
               activo == QLatin1String("Familia1") || activo == QLatin1String("Familia2")) {
        e.descartar();
        muestra(QStringLiteral("FrameLis"), false);
    }
}

// Builds the ticking list for the warehouse, article and serial given, each optional. By hand it
// starts from the ticks in the history and adds those of the rule; the automatic process starts
// from none and adds the rule's; the removal leaves all rows unticked, and saving that list is
// what clears the history. Histo does not change here.
void FPunMat::GeneraLista() {
    db::Sesion& s = db::sesion();
    QStringList c;
    QVariantList v;
    const QString alm = texto(QStringLiteral("Almacen1")).trimmed();
    const QString art = texto(QStringLiteral("Articulo1")).trimmed();
    const QString mat = texto(QStringLiteral("Matricula1")).trimmed();
    if (!alm.isEmpty()) c << QStringLiteral("HisAlm = ?"), v << alm;
    if (!art.isEmpty()) c << QStringLiteral("HisRef = ?"), v << art;
    if (!mat.isEmpty()) c << QStringLiteral("HisMat = ?"), v << mat;
    const int p = proceso();
    try {
        s.dbEmpresa.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ?"), {s.UsuarioActual}, dao::FailOnError);
        if (CargaHistoricoMatriculas(c.join(QStringLiteral(" AND ")), v, {kPunMat, p == 0, false}) == 0) return;
        // The second argument leaves out rows already ticked, so a serial that someone ticked by
        // hand is not shown as wrong even if more went out than came in.
        if (p != 2) PunteaGruposMatriculas(kPunMat, true);
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
        return;
    }
    // Only ticking by hand lets the user change the ticks; the other two processes show their
    // result for approval.
    m_lista->setSoloLectura(p != 0);
    cargaRejilla(m_lista, kPunMat);
    m_lista->setEnabled(true);
    m_lista->show();
    s.EnRejilla = true;
    m_lista->setFocus();
}

// Goes from the grid to the confirmation. Old answers are cleared, so an S or an operator from an
// earlier round cannot count for this one.
void FPunMat::abreConfirmacion() {
    m_lista->refresca();
    db::sesion().EnRejilla = false;
    setTexto(QStringLiteral("Puntea"), QString());
    setTexto(QStringLiteral("Operador"), QString());
    muestra(QStringLiteral("Frame2"), true);
    foco(QStringLiteral("Puntea"));
}

// Accepts S or N in either case. N closes the window without writing, S goes on to the operator,
// and anything else keeps the question open.
void FPunMat::confirmaPuntea() {
    const QString t = texto(QStringLiteral("Puntea")).trimmed().toUpper();
    setTexto(QStringLiteral("Puntea"), t);
    if (t == QLatin1String("N")) {
        descargar();
    } else if (t == QLatin1String("S")) {
        foco(QStringLiteral("Operador"));
    } else {
        foco(QStringLiteral("Puntea"));
    }
}

// Last step before saving. With consulta it only lets the user look up a code and returns;
// otherwise it checks the operator and writes the ticks. The operator code must exist in Operario,
// but it is not passed on to GrabaPunteos.
void FPunMat::confirmaOperador(bool consulta) {
    db::Sesion& s = db::sesion();
    if (consulta) {
        // Cleared beforehand so that a lookup left without a choice can be told from a choice; in
        // that case the box keeps what it had.
        s.CodigoElegido.clear();
        shell::ConsultaCodigo(QStringLiteral("OpeCodKey"), texto(QStringLiteral("Operador")), QString(),
                              QStringLiteral("Operario"), true);
        if (!s.CodigoElegido.isEmpty()) setTexto(QStringLiteral("Operador"), s.CodigoElegido);
        foco(QStringLiteral("Operador"));
        return;
    }
    const QString codigo = texto(QStringLiteral("Operador")).trimmed().toUpper();
    setTexto(QStringLiteral("Operador"), codigo);
    if (codigo.isEmpty()) {
        vb::Beep();
        foco(QStringLiteral("Operador"));
        return;
    }
    // COUNT(*) returns one row even when nothing matches, so the value can be read without testing
    // for the end.
    dao::Recordset rs = s.dbEmpresa.openRecordset(QStringLiteral("SELECT COUNT(*) FROM Operario WHERE OpeCod = ?"),
                                                  {codigo}, dao::RecordsetType::Snapshot);
    // An unknown code is handed to the operator window, if one is registered, so that it can be
    // created there. Nothing is saved in this round: the user returns to the box and has to press
    // Enter again, which repeats the check.
    if (rs.value(0).toInt() == 0) {
        s.CodigoPasado = codigo;
        if (forms::existeFormulario(QStringLiteral("FOpe"))) forms::abreFormulario(QStringLiteral("FOpe"), true);
        foco(QStringLiteral("Operador"));
        return;
    }
    try {
        // Only the automatic process judges the serials again at this point; the others write the
        // work rows as they stand. The function passed in shows the last article and serial of
        // each block.
        GrabaPunteos(proceso() == 1, [this](const QString& articulo, const QString& matricula) {
            setTexto(QStringLiteral("Articulo"), articulo);
            setTexto(QStringLiteral("Matricula"), matricula);
        });
    } catch (const dao::DaoError& e) {
        // GrabaPunteos has already rolled back, so the history is as before; the list and the
        // question stay on screen for another try.
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
        foco(QStringLiteral("Operador"));
        return;
    }
    setTexto(QStringLiteral("Articulo"), QString());
    setTexto(QStringLiteral("Matricula"), QString());
    muestra(QStringLiteral("Frame2"), false);
    // The list has been dealt with. The window stays open and the focus returns to the first box,
    // ready for another list without asking for the password again.
    m_lista->hide();
    foco(QStringLiteral("Almacen1"));
}

// Makes both windows available by name. The names are the same ones their constructors pass to
// VentanaMatriculas, and a new window is created each time a factory is called.
void registraFormulariosMatriculas() {
    forms::registraFormulario(QStringLiteral("FQryMat"), [] { return new FQryMat; });
    forms::registraFormulario(QStringLiteral("FPunMat"), [] { return new FPunMat; });
}

}  // namespace stock
