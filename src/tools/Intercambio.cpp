/*
 * Moves company data between database tables and Windows-1252 text files, one record a line.
 * Exports walk a table in index order and hand each row to one writer, which replaces the target
 * file only once everything is written. Table imports check the line structure first, then load
 * the rows inside one transaction. Document imports parse the whole file, then give each document
 * a fresh number and post its lines to the accumulators. Refusals travel as a thrown Rechazo and
 * come back to the caller as the result's error text, with the counts of the failed run dropped.
 */
#include "tools/Intercambio.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "db/Codigos.h"
#include "db/RegistroTexto.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/LineaHisto.h"
#include "engine/Numeracion.h"
#include "platform/db/Collation.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/os/CodePage.h"

namespace tools {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// A refusal of the whole file, with the sentence shown to the user.
struct Rechazo {
    QString texto;
};

// ---- writing ----------------------------------------------------------------------------

// The export file: lines gathered in Windows-1252 and written in blocks to a file beside the
// final one, which takes its name at the end.
class Escritor {
public:
    explicit Escritor(const QString& ruta) : m_fichero(ruta) {}
    // The file is opened by the first line, not by the constructor, so an export that selects no
    // row leaves an existing file untouched. A failed open is only noted in m_error; the caller
    // goes on handing over lines and learns of it from termina.
    void linea(const QString& texto) {
        if (!m_abierto) {
            m_abierto = true;
            if (!m_fichero.open(QIODevice::WriteOnly)) m_error = m_fichero.errorString();
        }
        m_bloque += os::aWindows1252(texto);
        m_bloque += "\r\n";
        ++m_lineas;
        // Past 1 MiB (1 << 20 = 1048576 bytes) the gathered block goes to disk, so memory stays
        // bounded however large the table is.
        if (m_bloque.size() > (1 << 20)) vuelca();
    }
    // Puts the file in place; false with the error (nothing replaced) on a fault.
    bool termina(ResultadoExportacion& r) {
        // The count is of lines handed over, and is set even when the writing then fails. With no
        // line at all the result is true with r.creado still false; ExportaDocumentos tells
        // "nothing selected" from "failed" by that flag and the error text.
        r.filas = m_lineas;
        if (!m_abierto) return true;
        // The last block is still in memory here, so it must be written before commit gives the
        // file its final name.
        vuelca();
        if (m_error.isEmpty() && !m_fichero.commit()) m_error = m_fichero.errorString();
        if (!m_error.isEmpty()) {
            m_fichero.cancelWriting();
            r.error = QStringLiteral("No se ha podido escribir el fichero ") +
                      QFileInfo(m_fichero.fileName()).fileName() + QStringLiteral(": ") + m_error;
            return false;
        }
        r.creado = true;
        return true;
    }

private:
    void vuelca() {
        // Once an error is noted nothing more is written and the first message is kept. The block
        // is emptied all the same, or it would grow with every further line.
        if (m_error.isEmpty() && !m_bloque.isEmpty() &&
            m_fichero.write(m_bloque) != m_bloque.size())
            m_error = m_fichero.errorString();
        m_bloque.clear();
    }
    QSaveFile m_fichero;
    QByteArray m_bloque;
    QString m_error;
    bool m_abierto = false;
    qint64 m_lineas = 0;
};

// Both ends belong to the range, and the field is compared as text, whatever its type in the
// table.
bool enRango(const dao::Recordset& rs, const RangoCampo& r) {
    const QString v = rs.value(r.campo).toString();
    return dao::compareText(v, r.desde) >= 0 && dao::compareText(v, r.hasta) <= 0;
}

// ---- reading ----------------------------------------------------------------------------

struct LineaFichero {
    QString texto;
    int numero = 0;
};

// The lines of a table file, checked: CR LF line ends (the last may lack it), no stray CR or LF,
// no line past the longest a record may have, no empty line but a first or last one.
QList<LineaFichero> leeLineas(const QByteArray& bytes) {
    QList<LineaFichero> lineas;
    qsizetype inicio = 0;
    int numero = 0;
    while (inicio < bytes.size()) {
        // Counted for each physical line, before blank ones are dropped, so the number in a
        // message is the one an editor shows.
        ++numero;
        // A file "A CRLF B" gives two lines: the second search finds no CR LF, so the line runs to
        // the end and inicio is set to the size, which ends the loop. With a final CR LF inicio
        // reaches the size by itself, and no extra empty line appears.
        const qsizetype fin = bytes.indexOf("\r\n", inicio);
        const qsizetype finLinea = fin < 0 ? bytes.size() : fin;
        // Measured on the raw bytes and before the copy; Windows-1252 has one byte a character, so
        // this is also the length in characters.
        if (finLinea - inicio > db::kLineaMaxima)
            throw Rechazo{
                db::ProblemaRegistro{numero, {}, {}, QStringLiteral("línea demasiado larga")}
                    .texto()};
        const QByteArray crudo = bytes.mid(inicio, finLinea - inicio);
        inicio = fin < 0 ? bytes.size() : fin + 2;
        // The cut was made at the first CR LF pair, so a CR or LF still inside is a lone one.
        // Letting it through would put a line break inside a field.
        if (crudo.contains('\r') || crudo.contains('\n'))
            throw Rechazo{db::ProblemaRegistro{
                numero, {}, {}, QStringLiteral("salto de línea suelto en la línea")}
                              .texto()};
        lineas.append({os::desdeWindows1252(crudo), numero});
    }
    // An empty first line is not a record; nor is an empty last one.
    if (!lineas.isEmpty() && lineas.first().texto.isEmpty()) lineas.removeFirst();
    // The list is tested again because the removal above may have emptied it: a file of a single
    // CR LF holds one empty line and ends here with none.
    if (!lineas.isEmpty() && lineas.last().texto.isEmpty()) lineas.removeLast();
    for (const LineaFichero& l : lineas)
        if (l.texto.isEmpty())
            throw Rechazo{
                db::ProblemaRegistro{l.numero, {}, {}, QStringLiteral("línea vacía")}.texto()};
    return lineas;
}

// The bytes of the file; false when it is missing or empty.
bool leeFichero(const QString& ruta, QByteArray& bytes) {
    // A missing file and an empty one give the same answer, which the callers report as not found.
    // A file that is there but cannot be opened is a Rechazo instead, so the caller must be ready
    // to catch it.
    QFile f(ruta);
    if (!f.exists() || f.size() == 0) return false;
    if (!f.open(QIODevice::ReadOnly))
        throw Rechazo{QStringLiteral("Error al abrir el fichero ") + QFileInfo(ruta).fileName()};
    bytes = f.readAll();
    return !bytes.isEmpty();
}

// Table rows, document headers and document lines are all read with these options, so a change
// here touches every import below.
db::OpcionesLectura opcionesTabla(int linea) {
    db::OpcionesLectura op;
    op.numeroVacioEsCero = true;
    op.exigeTodos = false;
    // Our own files: texts come back as written (accents, ordinal signs, trailing blanks).
    op.convierteTexto = false;
    op.quitaBlancosFinales = false;
    op.linea = linea;
    return op;
}

// The key of the row being added, by the fields of `campos` (the table's primary index).
QString clave(const dao::Recordset& rs, const QStringList& campos) {
    // Values are trimmed and joined with "/", so a key of "A " and "12" is shown as A/12. With no
    // known index the first field stands for the key. The text is only for messages and is not
    // used to look up rows.
    QStringList v;
    for (const QString& c : campos) v << rs.value(c).toString().trimmed();
    if (campos.isEmpty()) v << rs.value(0).toString().trimmed();
    return v.join(QLatin1Char('/'));
}

QString descripcionError(const dao::DaoError& e) {
    return QStringLiteral("Número de error: %1 %2").arg(e.number()).arg(e.description());
}

// The fields of a table's primary (else first unique) index, for naming the key of a skipped
// row. The recordset itself stays without an index: rows are only added.
QStringList camposClave(const dao::Recordset& rs) {
    const dao::TableDef def = rs.database().tableDef(rs.tableName());
    // Two passes: all indexes are tried as primary before one is accepted as merely unique, so a
    // unique index listed first does not hide the primary one.
    for (const bool primario : {true, false})
        for (const dao::IndexDef& i : def.indexes())
            if (primario ? i.primary : i.unique) return i.fieldNames();
    return {};
}

// Reads every line into `tabla` within the caller's transaction; `alta` runs after each row
// added (the row is current).
// A leading counter field takes a new value instead of the file's: the engine numbers it (rows
// added beside others must not collide on a number that only orders them); rows read in file
// order keep their order.
void cargaLineas(const QString& tabla, const QList<LineaFichero>& lineas, ResultadoImportacion& r,
                 const Progreso& progreso, const std::function<void(dao::Recordset&)>& alta) {
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    const QStringList claves = camposClave(rs);
    const int campos = rs.fieldCount();
    // Index of the first field filled from the text: 1 when field 0 is a counter, otherwise 0.
    const int primero = rs.fieldDef(0).autoIncrement ? 1 : 0;
    qint64 n = 0;
    for (const LineaFichero& l : lineas) {
        QString resto = l.texto;
        // The counter's text has to be taken off the line even though it is not used, or each
        // value would land one field too early. With the fields 17, ABC and 5, the 17 goes to
        // descartado and ABC is read into field 1.
        if (primero == 1) {
            QString descartado;
            db::SiguienteCampo(resto, descartado);
        }
        db::ProblemaRegistro p;
        rs.addNew();
        // A line that does not fit the table refuses the whole file: the throw leaves the caller's
        // transaction without its commit. The pending row is cancelled first, so the recordset is
        // not left in the middle of an addition.
        if (!db::LeeRegistroTexto(rs, resto, primero, campos, &p, opcionesTabla(l.numero))) {
            rs.cancelUpdate();
            throw Rechazo{p.texto()};
        }
        try {
            rs.update();
        } catch (const dao::DaoError& e) {
            // The key is read from the row still being added; cancelUpdate discards those values,
            // so the two lines cannot change places.
            const QString k = clave(rs, claves);
            rs.cancelUpdate();
            // Only a repeated key is forgiven, and the row already stored wins. Any other database
            // error refuses the file.
            if (e.number() != dao::err::DuplicateKey)
                throw Rechazo{
                    QStringLiteral("Línea %1: %2").arg(l.numero).arg(descripcionError(e))};
            r.omitidos << QStringLiteral("Línea %1: ya existe el registro %2").arg(l.numero).arg(k);
            // Skipped rows count as lines read but not as stored: 10 lines with 2 repeated keys
            // end with lineas 10, grabados 8 and two entries in omitidos.
            ++r.lineas;
            if (progreso) progreso(++n, lineas.size());
            continue;
        }
        ++r.lineas;
        ++r.grabados;
        if (alta) {
            // After update a DAO recordset is not positioned on the row just added, so it is moved
            // there by its bookmark before alta reads from it.
            rs.setBookmark(rs.lastModified());
            alta(rs);
        }
        if (progreso) progreso(++n, lineas.size());
    }
}

// Runs `cuerpo` in one transaction of the company database; the result says what happened.
ResultadoImportacion enTransaccion(
    const QString& ruta,
    const std::function<void(const QList<LineaFichero>&, ResultadoImportacion&)>& cuerpo) {
    ResultadoImportacion r;
    try {
        QByteArray bytes;
        if (!leeFichero(ruta, bytes)) {
            r.sinFichero = true;
            r.error = QString::fromLatin1(kNoSeEncuentra);
            return r;
        }
        // The line structure is checked before the transaction starts, so a malformed file is
        // refused without touching the database.
        const QList<LineaFichero> lineas = leeLineas(bytes);
        bytes.clear();
        dao::Transaction t(engine::baseEmpresa());
        cuerpo(lineas, r);
        t.commit();
        // Set only after the commit has returned, so hecho never stands for rows that could still
        // be lost.
        r.hecho = true;
    } catch (const Rechazo& e) {
        // The body may already have counted stored and skipped rows; as they were not committed,
        // the result starts afresh and carries only the error.
        r = ResultadoImportacion{};
        r.error = e.texto;
    } catch (const dao::DaoError& e) {
        r = ResultadoImportacion{};
        r.error = descripcionError(e);
    }
    return r;
}

// 1 January of the company's year.
QDate primeroDeEnero() {
    bool ok = false;
    int ano = ses().EjercicioActual.trimmed().toInt(&ok);
    // A year that is not a positive number falls back to the current one.
    if (!ok || ano <= 0) ano = QDate::currentDate().year();
    // Two-digit years turn at 30: 24 gives 2024, 29 gives 2029, 30 gives 1930 and 99 gives 1999.
    // Years of 100 or more are used as they are.
    if (ano < 100) ano += ano < 30 ? 2000 : 1900;
    return QDate(ano, 1, 1);
}

} // namespace

// ---- writing ------------------------------------------------------------------------------

ResultadoExportacion ExportaTabla(const QString& tabla, const QString& indice,
                                  const QList<RangoCampo>& rangos, const QString& ruta,
                                  const Progreso& progreso) {
    ResultadoExportacion r;
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    rs.setIndex(indice);
    const dao::IndexDef* def = rs.indexDef();
    const QString primerCampo =
        def && !def->fields.isEmpty() ? def->fields.first().name : QString();
    // When the first range is on the index's leading field, the walk can start by a seek and stop
    // at the first key past the upper end. For 0010 to 0020 it starts at the first code not below
    // 0010 and stops at 0021. Ranges on other fields only filter, so without this the whole table
    // is read.
    const bool corta =
        !rangos.isEmpty() && rangos.first().campo.compare(primerCampo, Qt::CaseInsensitive) == 0;
    for (const RangoCampo& c : rangos)
        if (dao::compareText(c.desde, c.hasta) > 0) return r; // an empty range: nothing
    if (corta)
        rs.seek(dao::SeekOp::GreaterEqual, {rangos.first().desde});
    else
        rs.moveFirst();
    if (rs.noMatch()) return r;
    const qint64 total = rs.recordCount();
    Escritor f(ruta);
    qint64 n = 0;
    for (; !rs.eof(); rs.moveNext()) {
        // Counts rows visited, not rows written, against the size of the whole table; a walk cut
        // short ends below the total.
        if (progreso) progreso(++n, total);
        if (corta && dao::compareText(rs.value(primerCampo).toString(), rangos.first().hasta) > 0)
            break;
        bool dentro = true;
        // A row must lie within all the ranges at once, including the first one when it also
        // bounds the walk.
        for (const RangoCampo& c : rangos)
            dentro = dentro && enRango(rs, c);
        if (dentro) f.linea(db::GrabaRegistroTexto(rs, db::ReglaTexto::Blanqueo, false));
    }
    f.termina(r);
    return r;
}

ResultadoExportacion ExportaHistorico(const QString& tabla, const QString& indice,
                                      const QString& ruta, const Progreso& progreso) {
    ResultadoExportacion r;
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    rs.setIndex(indice);
    rs.moveFirst();
    const qint64 total = rs.recordCount();
    Escritor f(ruta);
    qint64 n = 0;
    for (; !rs.eof(); rs.moveNext()) {
        f.linea(db::GrabaRegistroTexto(rs, db::ReglaTexto::Blanqueo, false));
        if (progreso) progreso(++n, total);
    }
    f.termina(r);
    return r;
}

ResultadoExportacionDocumentos ExportaDocumentos(const PeticionExportacionDocumentos& p,
                                                 const QString& ruta, const Progreso& progreso) {
    ResultadoExportacionDocumentos r;
    dao::Database base = engine::baseEmpresa();
    dao::Recordset cab = base.openTable(QStringLiteral("Cabece"));
    cab.setIndex(QStringLiteral("CabNumKey"));
    cab.seek(dao::SeekOp::GreaterEqual, {p.tipo, p.clase, p.serie, p.numeroDesde});
    // The seek may land on the next series when this one has no number from numeroDesde on, so the
    // row found is checked against the requested type, class and series.
    if (cab.noMatch() || cab.eof() ||
        !engine::mismoCodigo(cab.value("CabTip").toString(), p.tipo) ||
        !engine::mismoCodigo(cab.value("CabDef").toString(), p.clase) ||
        !engine::mismoCodigo(cab.value("CabSer").toString(), p.serie)) {
        r.aviso = QStringLiteral("No existen Documentos en esta Serie.");
        return r;
    }
    dao::Recordset his = base.openTable(QStringLiteral("Histo"));
    his.setIndex(QStringLiteral("HisAlbKey"));
    const qint64 total = cab.recordCount();
    Escritor f(ruta);
    qint64 n = 0;
    for (; !cab.eof(); cab.moveNext()) {
        if (progreso) progreso(++n, total);
        const QString tip = cab.value("CabTip").toString(), def = cab.value("CabDef").toString(),
                      ser = cab.value("CabSer").toString(), num = cab.value("CabNum").toString(),
                      per = cab.value("CabPer").toString();
        // These fields order the index, so the first row outside them ends the walk. The tests
        // that follow are on data in no useful order and can only skip the row.
        if (!engine::mismoCodigo(tip, p.tipo) || !engine::mismoCodigo(def, p.clase) ||
            !engine::mismoCodigo(ser, p.serie) || dao::compareText(num, p.numeroHasta) > 0)
            break;
        if (dao::compareText(num, p.numeroDesde) < 0) continue;
        if (dao::compareText(per, p.personaDesde) < 0 || dao::compareText(per, p.personaHasta) > 0)
            continue;
        if (cab.value("CabEst").toString() != p.estado) continue;
        const QDate fecha = cab.value("CabFec").toDate();
        // A limit that is not a valid date is not applied, and a document without a valid date
        // passes both limits.
        if (p.fechaDesde.isValid() && fecha.isValid() && fecha < p.fechaDesde) continue;
        if (p.fechaHasta.isValid() && fecha.isValid() && fecha > p.fechaHasta) continue;
        f.linea(db::GrabaRegistroTexto(cab, db::ReglaTexto::Punto, true));
        // Every line of the document's key, whatever its date.
        his.seek(dao::SeekOp::GreaterEqual, {tip, def, ser, per, num});
        // Lines with the same key are adjacent in the index, so the first differing one closes the
        // document. They are written straight after their header, which is how the file shows
        // whose lines they are.
        for (; !his.noMatch() && !his.eof(); his.moveNext()) {
            if (!engine::mismoCodigo(his.value("HisTip").toString(), tip) ||
                !engine::mismoCodigo(his.value("HisDef").toString(), def) ||
                !engine::mismoCodigo(his.value("HisSer").toString(), ser) ||
                !engine::mismoCodigo(his.value("HisPer").toString(), per) ||
                !engine::mismoCodigo(his.value("HisDoc2").toString(), num))
                break;
            f.linea(db::GrabaRegistroTexto(his, db::ReglaTexto::Punto, true));
        }
    }
    f.termina(r);
    if (!r.creado && r.error.isEmpty())
        r.aviso = QStringLiteral("No Existen Documentos Pendientes.");
    return r;
}

// ---- reading ------------------------------------------------------------------------------

void CreaMovimientoInicial(const dao::Recordset& almacen) {
    const QString articulo = almacen.value("AlmArt").toString();
    dao::Recordset art = engine::baseEmpresa().openTable(QStringLiteral("Articulo"));
    // The movement takes its family and description from the article, so a stock row whose article
    // is not found gets no opening movement.
    if (!engine::buscaIgual(art, "ArtCodKey", {articulo})) return;
    const QDateTime fecha(primeroDeEnero(), QTime(0, 0));
    dao::Recordset h = engine::baseEmpresa().openTable(QStringLiteral("Histo"));
    h.addNew();
    // HisTip, HisLin and HisTMov together mark an opening movement. ImportaTabla deletes by these
    // same three values when it replaces the stock table; changing one here alone would leave the
    // old movements beside the new ones.
    h["HisTip"] = QStringLiteral("I");
    h["HisEst"] = QStringLiteral("A");
    h["HisDef"] = QStringLiteral("A");
    h["HisLin"] = QStringLiteral("INI");
    h["HisFec"] = fecha;
    h["HisFec2"] = fecha;
    h["HisTMov"] = QString::fromLatin1(db::MovInicial);
    h["HisPer"] = ses().UsuarioActual;
    h["HisFam"] = art.value("ArtFam").toString();
    h["HisDes"] = art.value("ArtNom").toString();
    h["HisTLin"] = QStringLiteral("1");
    h["HisAlm"] = almacen.value("AlmCod").toString();
    h["HisRef"] = articulo;
    const double cantidad = almacen.value("AlmSIni").toDouble();
    // The opening stock is valued at its cost: the recovery takes the movement's price as the
    // average and last purchase cost.
    const double precio = almacen.value("AlmPreM").toDouble();
    h["HisCan"] = cantidad;
    h["HisPre"] = precio;
    // An opening stock of 12 at a cost of 2.5 gives an amount of 30. A stock of zero still gets
    // its movement, with amount 0.
    h["HisImp"] = precio * cantidad;
    for (const char* c : {"HisTex", "HisMat", "HisDoc1", "HisDoc2", "HisDoc3", "HisSer", "HisAge",
                          "HisZon", "HisApl", "HisPer2"})
        h[c] = QString();
    for (const char* c : {"HisMed", "HisDto", "HisCom", "HisAct", "HisIva", "HisRec"})
        h[c] = 0.0;
    h.update();
}

ResultadoImportacion ImportaTabla(const QString& tabla, const QString& ruta, bool reemplaza,
                                  const Progreso& progreso) {
    const bool almacen = tabla.compare(QLatin1String("Almacen"), Qt::CaseInsensitive) == 0;
    return enTransaccion(ruta, [&](const QList<LineaFichero>& lineas, ResultadoImportacion& r) {
        dao::Database base = engine::baseEmpresa();
        if (reemplaza) {
            // The deletion shares the transaction with the load, so a line refused later also
            // undoes the emptying of the table. FailOnError turns a failed deletion into an
            // exception instead of a partial one.
            base.execute(QStringLiteral("DELETE FROM [%1]").arg(tabla), {}, dao::FailOnError);
            // The opening movements of the stock rows replaced; document lines stay.
            if (almacen)
                base.execute(QStringLiteral("DELETE FROM Histo WHERE HisTip = ? AND HisLin = ? "
                                            "AND HisTMov = ?"),
                             {QStringLiteral("I"), QStringLiteral("INI"),
                              QString::fromLatin1(db::MovInicial)},
                             dao::FailOnError);
        }
        // Only stock rows need a follow-up. It runs after a row has been stored, so a row skipped
        // for a repeated key does not get a second opening movement.
        cargaLineas(tabla, lineas, r, progreso,
                    almacen ? std::function<void(dao::Recordset&)>(
                                  [](dao::Recordset& rs) { CreaMovimientoInicial(rs); })
                            : std::function<void(dao::Recordset&)>());
    });
}

ResultadoImportacion ImportaHistorico(const QString& tabla, const QString& ruta,
                                      const Progreso& progreso) {
    // History tables are always replaced whole, with no option to add to them and no follow-up for
    // each row.
    return enTransaccion(ruta, [&](const QList<LineaFichero>& lineas, ResultadoImportacion& r) {
        engine::baseEmpresa().execute(QStringLiteral("DELETE FROM [%1]").arg(tabla), {},
                                      dao::FailOnError);
        cargaLineas(tabla, lineas, r, progreso, {});
    });
}

ResultadoImportacion ImportaDocumentos(const ClaseDocumentoImportado& clase, const QString& ruta,
                                       const std::optional<QDate>& fecha,
                                       const Progreso& progreso) {
    ResultadoImportacion r;
    QByteArray bytes;
    try {
        if (!leeFichero(ruta, bytes)) {
            r.sinFichero = true;
            r.error = QString::fromLatin1(kNoSeEncuentra);
            return r;
        }
    } catch (const Rechazo& e) {
        r.error = e.texto;
        return r;
    }
    QList<db::DocumentoFichero> documentos;
    db::ProblemaRegistro problema;
    // The whole file is parsed into documents before any table is opened, so a format error is
    // reported with nothing to undo.
    if (!db::LeeFicheroTraspaso(bytes, documentos, &problema)) {
        r.error = problema.texto();
        return r;
    }
    bytes.clear();
    if (fecha && !fecha->isValid()) {
        r.error = QStringLiteral("¡¡¡ FECHA INCORRECTA !!!");
        return r;
    }
    qint64 total = 0;
    // Each document counts one for its header and one for each line: a document of three lines
    // adds 4 to the total.
    for (const db::DocumentoFichero& d : documentos)
        total += 1 + d.lineas.size();

    engine::ContextoContable cc;
    cc.programa = clase.programa;
    cc.modoRiesgo = -1;
    // The active program is session-wide state. It is switched to the importing program for the
    // run and put back afterwards, before the outcome is examined.
    const QString programaAntes = ses().ProgramaActivo;
    ses().ProgramaActivo = clase.programa;
    QString error;
    ResultadoImportacion dentro;
    bool hecho = false;
    try {
        hecho = engine::Contabilizacion::ejecutaUnaVez(
            [&] {
                // Counts are gathered apart from r and cleared at the start of the body, so they
                // describe one run only and reach the caller only if it succeeds.
                dentro = ResultadoImportacion{};
                dao::Database base = engine::baseEmpresa();
                dao::Recordset cab = base.openTable(QStringLiteral("Cabece"));
                dao::Recordset& h = engine::tabla(ses().rsHisto, "Histo");
                qint64 n = 0;
                for (const db::DocumentoFichero& d : documentos) {
                    // The header as read, to learn its series before numbering it.
                    cab.addNew();
                    QString resto = d.cabecera.resto;
                    db::ProblemaRegistro p;
                    db::OpcionesLectura op = opcionesTabla(d.cabecera.linea);
                    if (!db::LeeRegistroTexto(cab, resto, 1, cab.fieldCount(), &p, op)) {
                        cab.cancelUpdate();
                        throw Rechazo{p.texto()};
                    }
                    const QString serie = cab.value("CabSer").toString().trimmed();
                    // The number under the series lock: no other workstation numbers meanwhile.
                    if (!engine::LeeSerie(serie))
                        throw Rechazo{QStringLiteral("Línea %1: la serie «%2» no existe; no se ha "
                                                     "importado ningún documento")
                                          .arg(d.cabecera.linea)
                                          .arg(serie)};
                    engine::ContextoDocumento ctx;
                    ctx.programa = clase.programa;
                    ctx.usuario = ses().UsuarioActual;
                    ctx.tipo = clase.tipo;
                    ctx.clase = clase.clase;
                    ctx.serie = serie;
                    // The series stays locked from here until the header is stored or refused;
                    // each way out in between calls LiberaSerie, and a new exit must do the same.
                    const QString numero = engine::SiguienteNumero(ctx);
                    if (numero.trimmed().isEmpty()) {
                        engine::LiberaSerie();
                        throw Rechazo{
                            QStringLiteral("Línea %1: no quedan números libres en la serie "
                                           "«%2»")
                                .arg(d.cabecera.linea)
                                .arg(serie)};
                    }
                    // The file's own type, class and number are overwritten: the document enters
                    // as the class asked for, under the number just obtained. Without a given date
                    // the dates of the file stay.
                    cab["CabTip"] = clase.tipo;
                    cab["CabDef"] = clase.clase;
                    cab["CabNum"] = numero;
                    cab["CabFac"] = QString();
                    if (fecha) {
                        cab["CabFec"] = QDateTime(*fecha, QTime(0, 0));
                        cab["CabPre"] = QDateTime(*fecha, QTime(0, 0));
                    }
                    // Read before update, while the new row is still the one being edited; the
                    // lines below need it for their key.
                    const QString persona = cab.value("CabPer").toString();
                    try {
                        cab.update();
                    } catch (const dao::DaoError& e) {
                        cab.cancelUpdate();
                        engine::LiberaSerie();
                        if (e.number() != dao::err::DuplicateKey) throw;
                        // The document and its lines are left out together.
                        dentro.omitidos
                            << QStringLiteral("Línea %1: ya existe el documento %2 de %3")
                                   .arg(d.cabecera.linea)
                                   .arg(numero.trimmed(), persona.trimmed());
                        // The progress moves past the header and all its lines, so that it still
                        // reaches the total when a document is left out.
                        n += 1 + d.lineas.size();
                        continue;
                    }
                    engine::LiberaSerie();
                    if (!engine::ActualizaContadorSerie(clase.programa, serie, clase.palabra,
                                                        numero))
                        throw Rechazo{QStringLiteral("No se ha podido actualizar el contador de la "
                                                     "serie ") +
                                      serie};
                    ++dentro.grabados;
                    ++dentro.lineas;
                    dentro.numeros << numero;
                    if (progreso) progreso(++n, total);

                    for (const db::RegistroFichero& l : d.lineas) {
                        h.addNew();
                        QString resto2 = l.resto;
                        db::ProblemaRegistro p2;
                        if (!db::LeeRegistroTexto(h, resto2, 1, h.fieldCount(), &p2,
                                                  opcionesTabla(l.linea))) {
                            h.cancelUpdate();
                            throw Rechazo{p2.texto()};
                        }
                        // These five fields repeat the header's key and are what ties a line to
                        // its document; ExportaDocumentos finds the lines by the same five.
                        // Whatever the file held in them is replaced.
                        h["HisTip"] = clase.tipo;
                        h["HisDef"] = clase.clase;
                        h["HisSer"] = serie;
                        h["HisPer"] = persona;
                        h["HisDoc2"] = numero;
                        h["HisDoc1"] = QString();
                        h["HisDoc3"] = QString();
                        if (fecha) {
                            h["HisFec"] = QDateTime(*fecha, QTime(0, 0));
                            h["HisFec2"] = QDateTime(*fecha, QTime(0, 0));
                        }
                        h.update();
                        // Back to the stored row, so that the values posted below are the ones the
                        // table holds.
                        h.setBookmark(h.lastModified());
                        const engine::LineaHisto lh = engine::LineaHisto::desdeHisto(h);
                        const QDate f = h.value("HisFec").toDate();
                        // A line without a valid date is posted to January.
                        const int mes = f.isValid() ? f.month() : 1;
                        // Cost of the whole line: 4 units at a HisMed of 2.5 give 10.
                        const double coste = lh.HisMed * lh.HisCan;
                        // Type "P" posts to the supplier's accumulators, any other type to the
                        // customer's.
                        const QString persona2 = QLatin1String(
                            clase.tipo == QLatin1String("P") ? db::AcuProveedor : db::AcuCliente);
                        engine::ActualizaAlmacen(lh, db::SignoSumar, db::SignoRestar, mes,
                                                 lh.HisCan, lh.HisPre, lh.HisImp, cc);
                        engine::ActualizaPersona(persona2, lh, db::SignoSumar, mes, lh.HisImp,
                                                 coste, 0, cc);
                        engine::ActualizaSerie(lh, lh.HisSer, db::SignoSumar, mes, lh.HisImp, coste,
                                               cc);
                        // Zone and family are optional on a line; a blank one is skipped so that
                        // nothing is accumulated under an empty code.
                        if (!lh.HisZon.isEmpty())
                            engine::ActualizaZonaFamilia(QLatin1String(db::AcuZona), lh, lh.HisZon,
                                                         db::SignoSumar, mes, lh.HisImp, coste, cc);
                        if (!lh.HisFam.isEmpty())
                            engine::ActualizaZonaFamilia(QLatin1String(db::AcuFamilia), lh,
                                                         lh.HisFam, db::SignoSumar, mes, lh.HisImp,
                                                         coste, cc);
                        ++dentro.lineas;
                        if (progreso) progreso(++n, total);
                    }
                }
            },
            &error);
    } catch (const Rechazo& e) {
        error = e.texto;
    }
    ses().ProgramaActivo = programaAntes;
    // On failure r still has its initial values, so the caller gets the error without any count or
    // document number from the abandoned run.
    if (!hecho) {
        r.error = error;
        return r;
    }
    r = dentro;
    r.hecho = true;
    return r;
}

} // namespace tools
