/*
 * Builds a SELECT over a company's Histo as text plus bound values, runs it on that company's
 * database and copies the resulting lines into HistoAnu of the company in use. The two gathering
 * functions build their query once and pass it to RecogeVentasEmpresa for each company they
 * choose, one from the FactuAnu rows of a customer, the other from the companies table. The
 * session supplies the databases, the user name stamped on each row and the data folder. Gathering
 * only appends, so rows of an earlier run stay until BorraHistoAnu is called.
 */
#include "analysis/VentasAnteriores.h"

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Collation.h"
#include "platform/db/Dao.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcAnuales, "telvar.analysis.anuales")

namespace analysis {

namespace {

// The line fields copied, in the order HistoAnu is written.
const char* const kCampos[] = {"HisEst", "HisPer",  "HisSer", "HisDoc2", "HisDoc3",
                               "HisFec", "HisTLin", "HisAlm", "HisRef",  "HisTMov",
                               "HisDes", "HisCan",  "HisPre", "HisDto",  "HisCom",
                               "HisImp", "HisApl",  "HisMat", "HisFec2"};
// Taken from the array so the copy loop follows it, but the placeholders of the INSERT in
// RecogeVentasEmpresa are written by hand. 19 fields plus counter, user and company make 22
// question marks; a field added above needs one more there.
constexpr int kNumCampos = int(sizeof(kCampos) / sizeof(kCampos[0]));

// Serves both the SELECT and the INSERT, which is what lets the copy go by position: column i read
// is column i of this list when written.
QString listaCampos() {
    QStringList l;
    for (const char* c : kCampos)
        l << QString::fromLatin1(c);
    return l.join(QStringLiteral(", "));
}

// Ends in WHERE, so the first condition a caller appends must come without a leading AND.
QString inicio() {
    return QStringLiteral("SELECT ") + listaCampos() + QStringLiteral(" FROM Histo WHERE ");
}

// A company code names a sub-folder of the data folder and nothing else.
bool codigoValido(const QString& c) {
    // The code becomes part of a path, so blank codes, both kinds of slash and a lone dot are
    // refused, and so is a double dot anywhere: "A..B" fails too.
    return !c.trimmed().isEmpty() && !c.contains(u'/') && !c.contains(u'\\') &&
           c.trimmed() != QLatin1String(".") && !c.contains(QLatin1String(".."));
}

// When no existing path is found, the plainly joined one is returned instead of an empty string,
// so the open fails with a not-found error and RecogeVentasEmpresa reports the company.
QString rutaEmpresa(const QString& empresa) {
    const QString datos = os::aBarras(db::sesion().CarpetaDatos);
    const QString rel = empresa.trimmed() + QStringLiteral("/gesvornw.mdb");
    const QString hallada = os::buscaRutaExistente(datos, rel);
    return hallada.isEmpty() ? datos + u'/' + rel : hallada;
}

// The listing window's base filter of the search, and the common part of its sales query.
void rangos(const FiltroAnual& f, QString& sql, QVariantList& v, bool rangoClientes) {
    // Must come directly after inicio(), as it starts without AND. Placeholders are positional, so
    // each piece of SQL here is followed at once by its values; swapping the order of calls in one
    // and not the other would bind values to the wrong columns.
    sql += QStringLiteral("HisTip = 'C' AND HisSer >= ? AND HisSer <= ?");
    v << f.serieDesde << f.serieHasta;
    if (rangoClientes) {
        sql += QStringLiteral(" AND HisPer >= ? AND HisPer <= ?");
        v << f.clienteDesde << f.clienteHasta;
    }
}

// Starts with AND, so another condition must precede it. Both end dates are included.
void fechas(const FiltroAnual& f, QString& sql, QVariantList& v) {
    sql += QStringLiteral(" AND HisFec >= ? AND HisFec <= ?");
    v << QVariant(f.fechaDesde) << QVariant(f.fechaHasta);
}

// The condition that `campo` contains `texto` as the layer's case-blind LIKE "*texto*" finds
// it, the text's value bound in `v`: a plain ASCII text by the engine's own search (see
// dao::asciiContainsCondition), any other by LIKE.
QString contiene(const QString& campo, const QString& texto, QVariantList& v) {
    // Either branch adds its value to the end of v, so calls must run in the order their
    // conditions appear in the statement.
    if (QString c = dao::asciiContainsCondition(campo, texto, v); !c.isEmpty()) return c;
    v << dao::likeContains(texto);
    return campo + QStringLiteral(" LIKE ?");
}

void avisaEmpresa(const QString& empresa) {
    vb::MsgBox(QStringLiteral("No existen los datos de la empresa: ") + empresa +
                   QStringLiteral(" Salimos del proceso."),
               vb::vbCritical);
}

} // namespace

ConsultaLineas ConsultaVentasCliente(const QString& cliente, const FiltroAnual& f) {
    ConsultaLineas c;
    c.sql = inicio();
    if (f.conRangos) {
        // The customer range is left out because the exact customer is bound just below.
        rangos(f, c.sql, c.valores, false);
        c.sql += QStringLiteral(" AND HisPer = ? AND (HisLin = 'ALB' OR HisLin = 'FAC')");
        c.valores << cliente;
        fechas(f, c.sql, c.valores);
        c.sql += QStringLiteral(" ORDER BY IdHis ASC");
    } else {
        c.sql += QStringLiteral("HisTip = 'C' AND HisPer = ? AND (HisLin = 'ALB' OR HisLin = "
                                "'FAC') ORDER BY HisPer, IdHis ASC");
        c.valores << cliente;
    }
    return c;
}

ConsultaLineas ConsultaBusqueda(const QString& texto, int campos, const FiltroAnual& f) {
    ConsultaLineas c;
    c.sql = inicio();
    if (f.conRangos) {
        rangos(f, c.sql, c.valores, true);
        c.sql += QStringLiteral(" AND (HisLin = 'ALB' OR HisLin = 'FAC')");
        fechas(f, c.sql, c.valores);
    } else {
        // Without ranges the net is wider in kind (type 'I' and 'INT' lines also count) but
        // limited to movements 'SF' and 'SV'.
        c.sql += QStringLiteral("(HisTip = 'C' OR HisTip = 'I') AND (HisLin = 'ALB' OR HisLin = "
                                "'FAC' OR HisLin = 'INT')"
                                " AND (HisTMov = 'SF' OR HisTMov = 'SV')");
        if (!f.cliente.isEmpty()) {
            c.sql += QStringLiteral(" AND (HisPer = ? OR HisPer2 = ?)");
            c.valores << f.cliente << f.cliente;
        }
    }
    // One condition per flag, joined by OR inside parentheses so they cannot loosen the AND
    // filters before them. With campos = 5 the result is a HisDes condition OR a HisRef condition.
    QStringList o;
    if (campos & BuscaDescripcion) o << contiene(QStringLiteral("HisDes"), texto, c.valores);
    if (campos & BuscaMatricula) o << contiene(QStringLiteral("HisMat"), texto, c.valores);
    if (campos & BuscaReferencia)
        o << contiene(QStringLiteral("HisRef"), texto.left(15).trimmed(), c.valores);
    // With no flag set the parentheses would be empty and the SQL invalid; this keeps it valid and
    // matches no line.
    if (o.isEmpty()) o << QStringLiteral("1 = 0");
    c.sql += QStringLiteral(" AND (") + o.join(QStringLiteral(" OR ")) +
             QStringLiteral(") ORDER BY HisPer, IdHis ASC");
    return c;
}

void BorraHistoAnu() {
    db::sesion().dbEmpresa.execute(QStringLiteral("DELETE FROM HistoAnu WHERE HisUsu = ?"),
                                   {db::sesion().UsuarioActual}, dao::FailOnError);
}

// Replaces whatever valores held. The order is joined into the statement as text, since a column
// list cannot be bound, so it must come from code and not from a typed box.
QString ConsultaListaHistoAnu(QVariantList& valores, const QString& orden) {
    valores = {db::sesion().UsuarioActual};
    return QStringLiteral("SELECT * FROM HistoAnu WHERE HisUsu = ? ORDER BY ") +
           (orden.isEmpty() ? QStringLiteral("HisEmpre DESC, HisSer ASC, HisDoc3 ASC, IdHis ASC")
                            : orden);
}

// A result of 0 can mean no matching lines, a refused code or a company given up, so callers
// cannot tell these apart by it.
int RecogeVentasEmpresa(const QString& empresa, const ConsultaLineas& consulta) {
    db::Sesion& s = db::sesion();
    if (!codigoValido(empresa)) {
        avisaEmpresa(empresa);
        return 0;
    }
    // Each pass starts afresh: it reopens the source, reruns the query and takes the counter
    // again. Only a commit or a return leaves the loop.
    for (;;) {
        try {
            dao::OpenOptions o;
            o.readOnly = true;
            o.connect = db::ConexionEmpresa();
            dao::Database origen = dao::Database::open(rutaEmpresa(empresa), o);
            dao::Recordset lineas =
                origen.openRecordset(consulta.sql, consulta.valores, dao::RecordsetType::Snapshot);
            dao::Database& destino = s.dbEmpresa;
            dao::Transaction t(destino);
            // The work table's own counter: one above every row of the table.
            qint64 id = 0;
            {
                // MAX covers the rows of every user, as the counter is shared by the table. On an
                // empty table it yields one row holding null, which converts to 0, so the first
                // line gets 1; with a highest id of 40 it gets 41.
                dao::Recordset m =
                    destino.openRecordset(QStringLiteral("SELECT MAX(IdHis) FROM HistoAnu"), {},
                                          dao::RecordsetType::Snapshot);
                if (!m.eof()) id = m.value(0).toLongLong();
            }
            // One statement, prepared once, for every line of the company.
            static const QString insertar =
                QStringLiteral("INSERT INTO HistoAnu (IdHis, HisUsu, ") + listaCampos() +
                QStringLiteral(", HisEmpre) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, ?)");
            QVariantList valores;
            valores.reserve(kNumCampos + 3);
            int n = 0;
            for (; !lineas.eof(); lineas.moveNext()) {
                valores.clear();
                valores << ++id << s.UsuarioActual;
                for (int i = 0; i < kNumCampos; ++i)
                    valores << lineas.value(i);
                valores << empresa;
                destino.execute(insertar, valores, dao::FailOnError);
                ++n;
            }
            lineas.close();
            t.commit();
            return n;
        } catch (const dao::DaoError& e) {
            qCWarning(lcAnuales).noquote() << "empresa" << empresa << e.number() << e.description();
            // A missing folder or file is settled here without offering Retry.
            if (e.number() == dao::err::PathNotFoundDb || e.number() == dao::err::FileNotFoundDb) {
                avisaEmpresa(empresa);
                return 0;
            }
            if (e.number() == dao::err::RowLocked) {
                vb::MsgBox(QStringLiteral("Rango de registros bloqueado por otro usuario en "
                                          "Ziruduv Erazedari. Espere que "
                                          "finalice. "),
                           vb::vbOKOnly);
                continue;
            }
            // The way out of a failure that does not go away: Cancel leaves this company.
            if (vb::MsgBox(shell::TextoErroresDao(e), vb::vbRetryCancel | vb::vbCritical) !=
                vb::vbRetry)
                return 0;
        }
    }
}

void RecogeVentasCliente(const QString& cliente, const FiltroAnual& f) {
    struct Fila {
        QString empresa, serie;
        QDate fecha;
    };
    // The register rows are read in full and the recordset closed before any company is gathered.
    QList<Fila> filas;
    {
        dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
            QStringLiteral(
                "SELECT FacAnuEmpre, FacAnuSer, FacAnuFec FROM FactuAnu WHERE FacAnuCli = ? "
                "ORDER BY FacAnuCli, FacAnuEmpre, IdFacAnu"),
            {cliente}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            const QVariant fv = rs.value(2);
            // The date may arrive as a date-time or as a date; both are reduced to the day so the
            // range test compares whole days. A null gives an invalid date, which that test
            // rejects.
            filas.append(
                {rs.value(0).toString(), rs.value(1).toString(),
                 fv.typeId() == QMetaType::QDateTime ? fv.toDateTime().date() : fv.toDate()});
        }
    }
    // Besides having nothing to gather, an empty list would make first() below invalid.
    if (filas.isEmpty()) return;
    const ConsultaLineas q = ConsultaVentasCliente(cliente, f);
    QString ultima = filas.first().empresa;
    if (!ultima.isEmpty()) RecogeVentasEmpresa(ultima, q);
    // Rows come sorted by company, so comparing with the last one gathered is enough to skip
    // repeats. ultima moves only when a row passes: with a range of 2021 and rows A, B 2019, B
    // 2021, B 2021, A is gathered beforehand, the first B is passed over, the second gathers B and
    // the third is skipped.
    for (const Fila& r : filas) {
        if (dao::compareText(r.empresa, ultima) == 0) continue;
        if (f.conRangos) {
            const bool serie = dao::compareText(r.serie, f.serieDesde) >= 0 &&
                               dao::compareText(r.serie, f.serieHasta) <= 0;
            const bool fecha =
                r.fecha.isValid() && r.fecha >= f.fechaDesde && r.fecha <= f.fechaHasta;
            if (!serie || !fecha) continue;
        }
        ultima = r.empresa;
        RecogeVentasEmpresa(ultima, q);
    }
}

void BuscaTextoEmpresas(const QString& texto, int campos, const FiltroAnual& f) {
    db::Sesion& s = db::sesion();
    dao::Recordset& rs = s.rsEmpresas;
    if (!rs.isOpen()) rs = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
    // The index gives the walk its code order and is the one the closing seek searches by.
    rs.setIndex(QStringLiteral("EmpCodKey"));
    QStringList empresas;
    // The codes are copied out first, so the gathering does not depend on the position of this
    // shared recordset. An empty table skips moveFirst.
    if (rs.recordCount() > 0)
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            empresas << rs["EmpCod"].toString();
    const ConsultaLineas q = ConsultaBusqueda(texto, campos, f);
    for (const QString& e : empresas)
        RecogeVentasEmpresa(e, q);
    // Other code takes the current companies row for the company in use.
    rs.seek(dao::SeekOp::Equal, {s.EmpresaActual});
}

} // namespace analysis
