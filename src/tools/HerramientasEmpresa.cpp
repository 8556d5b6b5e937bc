/*
 * Carries out the work on whole company databases: consolidating several companies into one,
 * copying tables or a company, resetting tables or a database from the template, packing and
 * unpacking, and gathering mail addresses. Consolidation writes the source tables to a text file,
 * loads it into a new database made from the template and then puts that in place of the
 * destination's. The operations on the open company close it first and reopen it at the end, also
 * after a database error. Most failures come back as false or an unset ok, with a text for the
 * user.
 */
#include "tools/HerramientasEmpresa.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "db/AltaEmpresa.h"
#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/RegistroTexto.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "platform/os/Archive.h"
#include "platform/os/CodePage.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recuperacion.h"

namespace tools {

namespace {

const QString kBaseTrabajo = QStringLiteral("gesvornw.mdb");

db::Sesion& ses() { return db::sesion(); }

// Compares names without regard to case because some file systems tell gesvornw.mdb from
// GESVORNW.MDB. If no such file exists, the result is the path under the given name, ready for
// creating it, so callers still have to test for existence.
QString enCarpeta(const QString& carpeta, const QString& nombre) {
    // The file as it is spelt on disk when it exists in another case.
    const QDir d(carpeta);
    for (const QString& e : d.entryList(QDir::Files | QDir::Hidden))
        if (e.compare(nombre, Qt::CaseInsensitive) == 0) return d.filePath(e);
    return d.filePath(nombre);
}

// Looks the code up through the EmpCodKey index. fila receives the values of the whole row in
// field order, and is left untouched when the company is not found; CopiaEmpresa uses it as the
// starting point for the new company's row.
bool existeEmpresa(const QString& codigo, QVariantList* fila = nullptr) {
    dao::Recordset emp = ses().dbEmpresas.openTable(QStringLiteral("Empresas"));
    emp.setIndex(QStringLiteral("EmpCodKey"));
    emp.seek(QStringLiteral("="), QVariantList{codigo});
    if (emp.noMatch()) return false;
    if (fila) *fila = emp.values();
    return true;
}

QString enUso(const QString& codigo) {
    return QStringLiteral("La empresa ") + codigo +
           QStringLiteral(" está abierta en otro puesto. Ningún usuario debe estar trabajando en "
                          "ella.");
}

// Removes a database file with the files the engine keeps beside it.
void borraBase(const QString& ruta) {
    // The empty suffix stands for the database itself. Files that do not exist are passed over, so
    // this also serves to clear a path before it is used.
    for (const char* sufijo : {"", ".lck", "-wal", "-shm", "-journal"})
        QFile::remove(ruta + QLatin1String(sufijo));
}

// A company database made from the template at `ruta` (which must not exist), carrying the
// installation's database password like every company database.
void PlantillaEn(const QString& ruta) {
    borraBase(ruta);
    // The copy is made first and the password set on the copy, so base0.mdb itself does not
    // change. The handle is closed before returning because the callers go on to open or copy the
    // file.
    dao::Workspace::copyDatabaseFile(db::RutaEnDatos(QStringLiteral("base0.mdb")), ruta);
    if (!ses().ClaveBaseEmpresa.isEmpty()) {
        dao::Database d = dao::Database::open(ruta, true, false);
        d.newPassword(QString(), ses().ClaveBaseEmpresa);
        d.close();
    }
}

// Puts the finished database `nueva` in place of `destino` (refused while `destino` is open
// anywhere) and removes `nueva`.
void ColocaBase(const QString& nueva, const QString& destino) {
    // If the copy throws, the removal is not reached and `nueva` stays on disk; InicializaEmpresa
    // deletes it in its handler, and ConsolidaEmpresas sweeps it away with limpiaRestos on its
    // next run.
    dao::Workspace::copyDatabaseFile(nueva, destino);
    borraBase(nueva);
}

// Work files a killed run may have left in a folder.
void limpiaRestos(const QString& carpeta, const QString& patron) {
    QDir d(carpeta);
    // Hidden entries have to be asked for because the work names begin with a dot. Folders are
    // included for the sake of the unpacking, which leaves a directory and not a file.
    for (const QFileInfo& f : d.entryInfoList({patron}, QDir::Files | QDir::Dirs | QDir::Hidden |
                                                            QDir::NoDotAndDotDot)) {
        if (f.isDir()) QDir(f.filePath()).removeRecursively();
        else QFile::remove(f.filePath());
    }
}

} // namespace

// =============================================================================================
// Consolidation

const QStringList& TablasConsolidacion() {
    // The tables that are consolidated, in the order in which they are written. A table added here
    // also needs its index in ConsolidaEmpresas and, in lower case, in CargaFicheroConsolidacion,
    // which skips the tables it does not know.
    static const QStringList t{"Clientes", "Prove",  "Articulo", "Almacen",
                               "Agentes",  "Zonas",  "Familias", "Series"};
    return t;
}

// The name carries the user, so that consolidations run by different users do not write over each
// other's file.
QString FicheroConsolidacion() {
    return db::RutaEnDatos(ses().UsuarioActual.trimmed() + QStringLiteral(".con"));
}

// Tells whether a field is added up when several companies have the same record, or simply
// replaced. CliVen1 to CliVen12 match the pattern, whereas CliVen0 and CliVen13 do not, because
// the number must be 1 to 12 and end the name.
bool CampoAcumulable(const QString& campo) {
    // The monthly blocks (agents' objectives included: the objective of an agent working for
    // several companies is the sum of his objectives), the stock counters and the risk run up.
    static const QRegularExpression kBloque(
        QStringLiteral("^(CliVen|CliCos|ProVen|AlmUE|AlmPE|AlmUS|AlmPS|AgeVen|AgeCom|AgeVenI|"
                       "AgeComI|AgeObj|FamVen|FamCos|ZonVen|ZonCos|SerVen|SerCos)([1-9]|1[0-2])$"),
        QRegularExpression::CaseInsensitiveOption);
    // The names here must be in lower case, since the field is lowered before it is looked up.
    static const QSet<QString> kContadores{"almsini", "almsact", "almspenr", "almspens",
                                           "almsres", "almsreg", "clirie1a", "clirie2a",
                                           "clirie3a"};
    return kContadores.contains(campo.toLower()) || kBloque.match(campo).hasMatch();
}

// Rebuilds the user's list of companies to choose from, leaving out the destination, which cannot
// be its own source. The old rows go and the new ones come in the same transaction, so the list is
// not committed half made.
void ListaEmpresasConsolidacion(const dao::Database& db, const QString& destino) {
    const db::Sesion& s = ses();
    dao::Transaction t(db);
    BorraListaConsolidacion(db);
    dao::Recordset emp = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
    emp.setIndex(QStringLiteral("EmpCodKey"));
    emp.moveFirst();
    dao::Recordset lis = db.openTable(QStringLiteral("LisErr"));
    const QString dest = destino.trimmed().toUpper();
    for (; !emp.eof(); emp.moveNext()) {
        const QString cod = emp.value("EmpCod").toString();
        if (cod.trimmed().toUpper() == dest) continue;
        lis.addNew();
        lis.setValue("LisUsu", s.UsuarioActual);
        lis.setValue("LisEmp", cod);
        lis.setValue("LisNom", emp.value("EmpNom"));
        lis.setValue("LisDom", emp.value("EmpDom"));
        lis.setValue("LisPob", emp.value("EmpPob"));
        lis.setValue("LisPro", emp.value("EmpPro"));
        lis.setValue("LisPos", emp.value("EmpPos"));
        // LisErr also holds rows of other kinds; this mark in LisCif is what
        // BorraListaConsolidacion and EmpresasMarcadas use to recognise the rows of this list.
        lis.setValue("LisCif", QLatin1String(kListaConsolidacion));
        lis.setValue("LisTel1", emp.value("EmpTel1"));
        lis.setValue("LisTel2", emp.value("EmpTel2"));
        lis.setValue("LisFax", emp.value("EmpFax"));
        lis.setValue("LisTex", QStringLiteral("MENU"));
        // The companies start unticked; EmpresasMarcadas returns those whose LisMar has since
        // become true.
        lis.setValue("LisMar", false);
        lis.update();
    }
    t.commit();
}

void BorraListaConsolidacion(const dao::Database& db) {
    // Only the user's own rows: another user's list is his.
    db.execute(QStringLiteral("DELETE * FROM LisErr WHERE LisUsu = ? AND LisCif = ?"),
               {ses().UsuarioActual, QLatin1String(kListaConsolidacion)}, dao::FailOnError);
}

QStringList EmpresasMarcadas(const dao::Database& db) {
    QStringList r;
    dao::Recordset lis = db.openTable(QStringLiteral("LisErr"));
    lis.setIndex(QStringLiteral("LisUsuKey"));
    // Goes to the first row at or after the user in index order. The walk ends at the first row of
    // another user, while rows of the same user with another mark in LisCif are stepped over,
    // since they may lie between those of the list.
    lis.seek(QStringLiteral(">="), QVariantList{ses().UsuarioActual});
    if (lis.noMatch()) return r;
    for (; !lis.eof(); lis.moveNext()) {
        if (lis.value("LisUsu").toString().compare(ses().UsuarioActual, Qt::CaseInsensitive) != 0)
            break;
        if (lis.value("LisCif").toString() != QLatin1String(kListaConsolidacion)) continue;
        if (lis.value("LisMar").toBool()) r << lis.value("LisEmp").toString().trimmed();
    }
    return r;
}

// Writes the table's rows as text lines of the form table name, comma, values, ending in CR LF and
// encoded in Windows-1252. lineasFichero and cargaValores read them back by the same rules. As the
// reader cuts at every comma and knows no quotes, the values must come out of GrabaRegistroTexto
// without commas or line ends.
void GrabaTablaConsolidacion(dao::Recordset& rs, QIODevice& salida,
                             const std::function<void(const QString&)>& registro) {
    if (rs.recordCount() == 0) return;
    const QString nombre = rs.tableName();
    rs.moveFirst();
    for (; !rs.eof(); rs.moveNext()) {
        // The progress text is the second column of the row, hence the check that there is more
        // than one.
        if (registro && rs.fieldCount() > 1) registro(rs.value(1).toString());
        QString linea = nombre + QLatin1Char(',');
        linea += db::GrabaRegistroTexto(rs, db::ReglaTexto::Blanqueo, false);
        linea += QStringLiteral("\r\n");
        if (salida.write(os::aWindows1252(linea)) < 0)
            throw dao::DaoError(61, QStringLiteral("No se puede escribir el fichero de "
                                                   "consolidación: ") +
                                        salida.errorString());
    }
}

namespace {

QStringList lineasFichero(const QString& fichero, bool* ok) {
    QFile f(fichero);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok) return {};
    QStringList lineas = os::desdeWindows1252(f.readAll()).split(QStringLiteral("\r\n"));
    // A file that ends in CR LF leaves an empty piece after the last cut: "A", CR LF, "B", CR LF
    // splits into three and comes out as two lines. An empty file gives no lines.
    if (!lineas.isEmpty() && lineas.last().isEmpty()) lineas.removeLast();
    return lineas;
}

} // namespace

// Returns -1 when the file cannot be opened, which is different from 0 for a file without lines.
// An empty first line is not counted; empty lines further down are.
qint64 CuentaLineasConsolidacion(const QString& fichero) {
    bool ok = false;
    QStringList l = lineasFichero(fichero, &ok);
    if (!ok) return -1;
    if (!l.isEmpty() && l.first().isEmpty()) return l.size() - 1;
    return l.size();
}

namespace {

// What the reader needs of each field of a table, worked out once per table.
struct CampoCarga {
    dao::FieldType tipo;
    int tam = 0;
    bool suma = false;
};

// Worked out once per table because CampoAcumulable runs a regular expression, too costly to
// repeat for each field of each line. The positions follow the fields of the recordset, which is
// how cargaValores pairs them with the values.
std::vector<CampoCarga> camposCarga(const dao::Recordset& rs) {
    std::vector<CampoCarga> r;
    r.reserve(size_t(rs.fieldCount()));
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& def = rs.fieldDef(i);
        r.push_back({def.type, def.effectiveSize(), CampoAcumulable(def.name)});
    }
    return r;
}

// Stores the values of `linea` from `desde` into the row being added or edited in `rs`.
void cargaValores(dao::Recordset& rs, QStringView linea, const std::vector<CampoCarga>& campos) {
    const bool nueva = rs.editMode() == dao::EditMode::Add;
    // On a row that exists, a value equal to the stored one is not written again: the save then
    // writes only what changed.
    const auto pon = [&](int i, const QVariant& v) {
        if (!nueva) {
            const QVariant antes = rs.value(i);
            // A stored null is written even when the new value compares equal to it, so that a
            // blank text or a zero does replace the null.
            if (!antes.isNull() && antes == v) return;
        }
        rs.setValue(i, v);
    };
    qsizetype pos = 0;
    // Set when the last value has been taken, or when the line ends in a comma. With "A,B," the
    // fields 0 and 1 get A and B, and from field 2 on nothing is left to read.
    bool agotada = false;  // no value left on the line: the field keeps what it holds
    for (int i = 0; i < int(campos.size()); ++i) {
        QStringView valor;
        if (!agotada) {
            const qsizetype p = linea.indexOf(QLatin1Char(','), pos);
            if (p < 0) {
                valor = linea.mid(pos);
                agotada = true;
            } else {
                valor = linea.mid(pos, p - pos);
                pos = p + 1;
                if (pos >= linea.size()) agotada = true;
            }
        } else {
            // Past the last value: figures add 0, the rest stays.
            if (campos[size_t(i)].suma || !nueva) continue;
        }
        // On a new row a field beyond the end of the line arrives here with an empty value unless
        // it is one that adds up: a text is stored blank, a number as 0 and a boolean as false.
        const CampoCarga& c = campos[size_t(i)];
        switch (c.tipo) {
        case dao::FieldType::Boolean:
            // Yes is the letter S in either case; whatever else appears, an empty value included,
            // is stored as false.
            pon(i, valor.trimmed().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0);
            break;
        case dao::FieldType::Byte:
        case dao::FieldType::Integer:
        case dao::FieldType::Long:
        case dao::FieldType::Currency:
        case dao::FieldType::Single:
        case dao::FieldType::Double: {
            double v = 0;
            const QStringView t = valor.trimmed();
            if (!t.isEmpty()) {
                bool ok = false;
                v = t.toDouble(&ok);
                if (!ok)
                    throw dao::DaoError(13, QStringLiteral("Valor numérico incorrecto «") +
                                                valor.toString() + QStringLiteral("» en el campo ") +
                                                rs.fieldDef(i).name);
            }
            // Accumulating fields add to what the row holds: if one company brought 100 for
            // CliVen3 and the next brings 50, the row ends with 150. Adding 0 to an existing row
            // is skipped, while a new row is written even with 0 so that the field does not stay
            // null. Other numbers are replaced, so there the last company read prevails.
            if (c.suma) {
                if (v != 0 || nueva) {
                    const QVariant antes = rs.value(i);
                    rs.setValue(i, (antes.isNull() ? 0.0 : antes.toDouble()) + v);
                }
            } else {
                pon(i, v);
            }
            break;
        }
        case dao::FieldType::Date: {
            // An empty, zero or unreadable date leaves the field as it was, unlike a blank text,
            // which does overwrite.
            if (valor.isEmpty() || valor == QLatin1String("00/00/00")) break;
            const QDate d = QDate::fromString(valor.toString(), QStringLiteral("dd/MM/yy"));
            if (!d.isValid()) break;
            const int yy = d.year() % 100;
            // Two-figure years are split at 30, whatever century the parsing chose: 15/03/07
            // becomes 2007 and 15/03/95 stays in 1995. Year 29 gives 2029 and year 30 gives 1930.
            const QDate fecha(yy < 30 ? 2000 + yy : 1900 + yy, d.month(), d.day());
            rs.setValue(i, QDateTime(fecha, QTime(0, 0)));
            break;
        }
        case dao::FieldType::Text: {
            QStringView t = valor;
            // Cut to the size of the field first, so that a longer value does not fail on saving;
            // the trailing spaces go afterwards, including those the cut has left at the end.
            if (c.tam > 0 && t.size() > c.tam) t = t.left(c.tam);
            while (t.endsWith(QLatin1Char(' '))) t.chop(1);
            pon(i, t.toString());
            break;
        }
        case dao::FieldType::Memo:
            pon(i, valor.toString());
            break;
        // Fields of other types are not loaded and keep what they hold.
        default:
            break;
        }
    }
}

} // namespace

// The caller must already have put rs in add or edit mode, and does the update afterwards. The
// line comes without the table name, and is emptied once it has been used. The field list is
// worked out on each call, so loading a whole file goes through cargaValores directly.
void CargaRegistroConsolidacion(dao::Recordset& rs, QString& linea) {
    cargaValores(rs, linea, camposCarga(rs));
    linea.clear();
}

// Loads the file into an open database within one transaction: the first serious error abandons
// the load and returns false without committing. Records are looked up by their key, so the first
// company with a customer code adds the row and the following ones edit it, adding up the
// accumulating fields and replacing most others.
bool CargaFicheroConsolidacion(const dao::Database& destino, const QString& fichero,
                               const std::function<void(qint64, qint64)>& progreso,
                               QString* error) {
    bool ok = false;
    const QStringList lineas = lineasFichero(fichero, &ok);
    if (!ok) {
        if (error) *error = QStringLiteral("Error al abrir el fichero");
        return false;
    }
    // What is kept for a table while the file is read: its open recordset, the number of leading
    // values that form the key and the layout of its fields.
    struct Destino {
        dao::Recordset rs;
        int claves = 1;
        std::vector<CampoCarga> campos;
    };
    QHash<QString, Destino> tablas;
    const QHash<QString, QPair<const char*, int>> indices{
        {"clientes", {"CliCodKey", 1}}, {"prove", {"ProCodKey", 1}},
        {"articulo", {"ArtCodKey", 1}}, {"almacen", {"AlmCodKey", 2}},
        {"agentes", {"AgeCodKey", 1}},  {"familias", {"FamCodKey", 1}},
        {"zonas", {"ZonCodKey", 1}},    {"series", {"SerCodKey", 1}}};
    const qint64 total = lineas.size();
    qint64 n = 0;
    int numero = 0;
    try {
        dao::Transaction t(destino);
        for (const QString& l : lineas) {
            // Counted before the skips, so that the number in an error message is the real line of
            // the file.
            ++numero;
            if (l.isEmpty()) continue;
            const qsizetype coma = l.indexOf(QLatin1Char(','));
            if (coma < 0) continue;
            const QString tabla = l.left(coma);
            const auto def = indices.constFind(tabla.toLower());
            if (def == indices.cend()) continue;  // not one of the eight: skipped
            // Filed under the lower-case name of the index table, so Clientes and CLIENTES share
            // one recordset. It is opened at the first line of the table and reused after that.
            Destino& d = tablas[def.key()];
            if (!d.rs.isOpen()) {
                d.rs = destino.openTable(tabla);
                d.rs.setIndex(QLatin1String(def->first));
                d.claves = def->second;
                d.campos = camposCarga(d.rs);
            }
            const QStringView resto = QStringView(l).mid(coma + 1);
            QVariantList clave;
            qsizetype desde = 0;
            // The key is taken from the first values of the line, one for most tables and two for
            // Almacen: "01,REF7,..." looks for 01 and REF7. The same values are then loaded as
            // fields, because cargaValores receives the line from its start.
            for (int k = 0; k < d.claves; ++k) {
                const qsizetype p = resto.indexOf(QLatin1Char(','), desde);
                clave << resto.mid(desde, p < 0 ? -1 : p - desde).trimmed().toString();
                desde = p < 0 ? resto.size() : p + 1;
            }
            d.rs.seek(QStringLiteral("="), clave);
            if (d.rs.noMatch()) d.rs.addNew();
            else d.rs.edit();
            try {
                cargaValores(d.rs, resto, d.campos);
                d.rs.update();
            } catch (const dao::DaoError& e) {
                d.rs.cancelUpdate();
                // A row refused for a duplicate key is dropped and the load goes on; other errors
                // are thrown again with the line number in front. The dropped row still counts in
                // the progress.
                if (e.number() != dao::err::DuplicateKey)
                    throw dao::DaoError(e.number(), QStringLiteral("Línea %1: ").arg(numero) +
                                                        e.description());
            }
            ++n;
            // total includes empty lines and those of unknown tables, which n does not count, so
            // the last call can fall short of total.
            if (progreso) progreso(n, total);
        }
        t.commit();
    } catch (const dao::DaoError& e) {
        if (error) *error = QStringLiteral("Errores en la importación de datos. ") + e.description();
        return false;
    }
    return true;
}

// Replaces the database of an existing company with the sum of the sources. The new one starts
// from the template and receives just the eight consolidated tables, so whatever else the
// destination held is lost. The old database stays in place until the new one has loaded
// completely.
bool ConsolidaEmpresas(const QString& destinoTecleado, const QStringList& origenes,
                       const ProgresoConsolidacion& progreso, QString* error) {
    db::Sesion& s = ses();
    const QString destino = destinoTecleado.trimmed().toUpper();
    const auto falla = [&](const QString& m) {
        if (error) *error = m;
        return false;
    };
    // Checked along with the companies before anything is written. An error here leaves the
    // destination as it was.
    if (origenes.size() > kMaxEmpresasConsolidacion)
        return falla(QStringLiteral("No se pueden consolidar más de %1 empresas.")
                         .arg(kMaxEmpresasConsolidacion));
    try {
        if (!db::ValidaCodigoEmpresa(destino, s.CarpetaDatos, true).isEmpty() ||
            !existeEmpresa(destino))
            return falla(QStringLiteral("No existe empresa de destino"));
        for (const QString& o : origenes) {
            if (o.trimmed().compare(destino, Qt::CaseInsensitive) == 0)
                return falla(QStringLiteral("La empresa de destino no puede ser una de las "
                                            "empresas a consolidar."));
            if (!existeEmpresa(o.trimmed()))
                return falla(QStringLiteral("No existe la empresa ") + o);
        }
        const QString carpeta = db::RutaEnDatos(destino);
        QDir().mkpath(carpeta);
        const QString base = enCarpeta(carpeta, kBaseTrabajo);
        // Looked at early to spare the user a long load for nothing, and again before the
        // replacement because somebody may have opened the company in the meantime.
        if (QFileInfo::exists(base) && dao::Workspace::isInUse(base)) return falla(enUso(destino));

        // 1. The file, from read-only handles on the sources.
        const QString fichero = FicheroConsolidacion();
        {
            // QSaveFile writes to a temporary file and takes the final name at commit, so leaving
            // early by an error keeps the file of an earlier run whole.
            QSaveFile f(fichero);
            if (!f.open(QIODevice::WriteOnly))
                return falla(QStringLiteral("No se puede crear el fichero ") + fichero);
            for (const QString& o : origenes) {
                if (progreso.empresa) progreso.empresa(o.trimmed());
                const QString ruta = enCarpeta(db::RutaEnDatos(o.trimmed()), kBaseTrabajo);
                dao::Database fuente = dao::Database::open(ruta, false, true, db::ConexionEmpresa());
                static const QHash<QString, const char*> kIndices{
                    {"Clientes", "CliCodKey"}, {"Prove", "ProCodKey"},
                    {"Articulo", "ArtCodKey"}, {"Almacen", "AlmCodKey"},
                    {"Agentes", "AgeCodKey"},  {"Zonas", "ZonCodKey"},
                    {"Familias", "FamCodKey"}, {"Series", "SerCodKey"}};
                for (const QString& t : TablasConsolidacion()) {
                    dao::Recordset rs = fuente.openTable(t);
                    // Reading by the code index puts the rows in the file in key order.
                    rs.setIndex(QLatin1String(kIndices.value(t)));
                    GrabaTablaConsolidacion(rs, f, progreso.registro);
                }
                fuente.close();
            }
            if (!f.commit())
                return falla(QStringLiteral("No se puede escribir el fichero ") + fichero);
        }

        // 2. The new database beside the old one, loaded in one transaction, then into place.
        limpiaRestos(carpeta, QStringLiteral(".consolidacion-*"));
        const QString nueva = carpeta + QStringLiteral("/.consolidacion-") + kBaseTrabajo;
        PlantillaEn(nueva);
        QString motivo;
        bool cargado = false;
        {
            // The inner block makes sure that the handle is closed and gone before the file is
            // deleted or copied into place.
            dao::Database d = dao::Database::open(nueva, true, false, db::ConexionEmpresa());
            cargado = CargaFicheroConsolidacion(d, fichero, progreso.carga, &motivo);
            d.close();
        }
        if (!cargado) {
            borraBase(nueva);
            return falla(motivo);
        }
        if (QFileInfo::exists(base) && dao::Workspace::isInUse(base)) {
            borraBase(nueva);
            return falla(enUso(destino));
        }
        ColocaBase(nueva, base);
    } catch (const dao::DaoError& e) {
        // A company held exclusively gets the message about the open company in place of an error
        // number.
        if (e.number() == dao::err::HeldExclusively) return falla(enUso(destino));
        return falla(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()));
    }
    return true;
}

// =============================================================================================
// Table lists

namespace {

// The first nineteen entries of both public lists. The position matters, since
// CopiaTablaEntreEmpresas receives a row number: a new entry moves the number of those that
// follow.
QList<TablaHerramienta> comunes() {
    return {{"Fichero de Almacén", {"Almacen"}},
            {"Fichero de Artículos", {"Articulo"}},
            {"Fichero de Iva", {"Iva"}},
            {"Fichero de Familias", {"Familias"}},
            {"Fichero de Proveedores", {"Prove"}},
            {"Fichero de Clientes", {"Clientes"}},
            {"Fichero de Formas de Pago", {"Pagos"}},
            {"Fichero de Agentes", {"Agentes"}},
            {"Fichero de Zonas", {"Zonas"}},
            {"Fichero de Bancos", {"Bancos"}},
            {"Fichero de Operarios", {"Operario"}},
            {"Referencias de Proveedores", {"RefPro"}},
            {"Fichero de Numeradores", {"Series"}},
            {"Fichero de Tarífas", {"Tarifas"}},
            {"Fichero de Transportistas", {"Traspo"}},
            {"Direcciones de Envio", {"Envios"}},
            {"Direcciones Fiscales", {"Fiscal"}},
            {"Tablas de Comisiones", {"Comision"}},
            {"Tablas de Descuentos", {"DtoFam"}}};
}

// The closing entries of both lists. One entry may stand for several tables that are handled
// together, as Saldos Anuales does with SalAnu and SalAnuRef.
QList<TablaHerramienta> nombres() {
    return {{"Nombres de Almacén", {"NomAlm"}},
            {"Nombres de Categorías", {"NomCat"}},
            {"Nombres de Conceptos", {"NomCon"}},
            {"Nombres de Plantillas", {"NomPla"}},
            {"Nombres de Referencias Comerciales", {"NomRef"}},
            {"Nombres de Tarífas", {"NomTar"}},
            {"Saldos Anuales", {"SalAnu", "SalAnuRef"}},
            {"Historico Facturas Anuales", {"FactuAnu"}}};
}

} // namespace

// Twenty-seven entries, and the row number taken by CopiaTablaEntreEmpresas refers to this list.
// It does not carry over to TablasInicializacion, which has twelve more in the middle: row 20 is
// NomAlm here and CabAux there.
const QList<TablaHerramienta>& TablasCopia() {
    static const QList<TablaHerramienta> t = comunes() + nombres();
    return t;
}

const QList<TablaHerramienta>& TablasInicializacion() {
    static const QList<TablaHerramienta> t =
        comunes() +
        QList<TablaHerramienta>{{"Cabeceras Auxiliares", {"CabAux"}},
                                {"Cabeceras de Documentos", {"Cabece"}},
                                {"Histórico de Movimientos", {"Histo"}},
                                {"Facturas Emitidas", {"EmiFac"}},
                                {"Histórico de Facturas", {"Factu"}},
                                {"Histórico de Cobros", {"Cobros"}},
                                {"Histórico de Liquidaciones", {"Liquida"}},
                                {"Histórico de Recibos", {"Recibos"}},
                                {"Fichero de Pedidos Automáticos", {"Pedidos"}},
                                {"Cabeceras de Plantillas", {"PlanCab"}},
                                {"Lineas de Plantillas", {"PlanLin"}},
                                {"Fichero de Errores", {"LisErr"}}} +
        nombres();
    return t;
}

// Meant for display: a closed database, a missing table and a read error all give 0, so 0 does not
// prove that the table is empty.
qint64 CuentaFilas(const dao::Database& db, const QString& tabla) {
    try {
        if (!db.isOpen() || !db.hasTable(tabla)) return 0;
        return db.openRecordset(QStringLiteral("SELECT COUNT(*) FROM [") + tabla +
                                    QStringLiteral("]"),
                                {}, dao::RecordsetType::Snapshot)
            .value(0)
            .toLongLong();
    } catch (const dao::DaoError&) {
        return 0;
    }
}

// =============================================================================================
// Table copy

QString BaseDeEmpresa(const QString& codigo) {
    return enCarpeta(db::RutaEnDatos(codigo.trimmed()), kBaseTrabajo);
}

// Returns an empty text when the tables match, otherwise the message for the user. Number, order,
// names and types of the fields have to agree because CopiaRegistrosTabla copies by position; the
// sizes are not compared.
QString ComparaCampos(const dao::Database& a, const dao::Database& b, const QString& tabla) {
    const QString distinto = QStringLiteral("La tabla ") + tabla +
                             QStringLiteral(" no tiene los mismos campos en las dos empresas: no "
                                            "se puede copiar.");
    if (!a.hasTable(tabla) || !b.hasTable(tabla)) return distinto;
    const dao::TableDef da = a.tableDef(tabla);
    const dao::TableDef dbb = b.tableDef(tabla);
    if (da.fields().size() != dbb.fields().size()) return distinto;
    for (int i = 0; i < da.fields().size(); ++i)
        if (da.fields()[i].name.compare(dbb.fields()[i].name, Qt::CaseInsensitive) != 0 ||
            da.fields()[i].type != dbb.fields()[i].type)
            return distinto;
    return {};
}

// Copies the rows of one table, with the transaction left to the caller. With reemplaza the
// destination is first cleared through a condition on its first field; without it, a row whose key
// is already there is left out and the destination keeps its own.
ResultadoCopia CopiaRegistrosTabla(const dao::Database& origen, const dao::Database& destino,
                                   const QString& tabla, bool reemplaza,
                                   const std::function<void(qint64, qint64)>& contador) {
    ResultadoCopia r;
    dao::Recordset o = origen.openTable(tabla);
    if (reemplaza) {
        const dao::FieldDef& primero = o.fieldDef(0);
        // The value in the condition has to suit the first field: a number for a Long, a text for
        // the rest.
        const bool largo = primero.type == dao::FieldType::Long;
        destino.execute(QStringLiteral("DELETE * FROM [") + tabla + QStringLiteral("] WHERE [") +
                            primero.name + QStringLiteral("] >= ?"),
                        {largo ? QVariant(0) : QVariant(QString())}, dao::FailOnError);
    }
    dao::Recordset d = destino.openTable(tabla);
    const qint64 total = o.recordCount();
    const int campos = o.fieldCount();
    const bool contadorPrimero = campos > 0 && o.fieldDef(0).autoIncrement;
    if (contador) contador(0, total);
    for (o.moveFirst(); !o.eof(); o.moveNext()) {
        d.addNew();
        // An automatic counter in first place is not copied, so the destination numbers the new
        // rows by itself. A row may therefore have another identifier there than in the source.
        for (int i = contadorPrimero ? 1 : 0; i < campos; ++i) d.setValue(i, o.value(i));
        try {
            d.update();
            ++r.copiados;
        } catch (const dao::DaoError& e) {
            d.cancelUpdate();
            // Only a duplicate key is tolerated. Other errors go up to the caller, which abandons
            // the whole copy.
            if (e.number() != dao::err::DuplicateKey) throw;
            ++r.omitidos;
        }
        // Reports the rows copied, not those read: with 100 rows and 3 duplicates the last call
        // gives 97 of 100.
        if (contador) contador(r.copiados, total);
    }
    r.ok = true;
    return r;
}

// Copies the tables of one entry of TablasCopia, with fila counted from 1. The checks run from the
// cheapest to the opening of both databases, and the source is opened read-only while the
// destination is taken exclusively.
ResultadoCopia CopiaTablaEntreEmpresas(const QString& origenCod, const QString& destinoCod,
                                       int fila, bool reemplaza,
                                       const std::function<void(qint64, qint64)>& contador) {
    ResultadoCopia r;
    const QString origen = origenCod.trimmed().toUpper();
    const QString destino = destinoCod.trimmed().toUpper();
    if (destino == origen) {
        r.error = QStringLiteral("Las empresas de origen y destino deben tener distinto codigo");
        return r;
    }
    // Comes before the companies are looked up, so with no row chosen the call ends well even if
    // the destination does not exist.
    if (fila < 1 || fila > TablasCopia().size()) {
        r.ok = true;  // nothing chosen: nothing to copy
        return r;
    }
    try {
        if (destino.isEmpty() || !db::ValidaCodigoEmpresa(destino, ses().CarpetaDatos, true).isEmpty() ||
            !existeEmpresa(destino)) {
            r.error = QStringLiteral("No existe empresa de destino");
            return r;
        }
        const QString rutaDestino = BaseDeEmpresa(destino);
        if (!QFileInfo::exists(rutaDestino)) {
            r.error = QStringLiteral("No existe la base de datos de la empresa ") + destino;
            return r;
        }
        if (dao::Workspace::isInUse(rutaDestino)) {
            r.error = enUso(destino);
            return r;
        }
        dao::Database o =
            dao::Database::open(BaseDeEmpresa(origen), false, true, db::ConexionEmpresa());
        dao::Database d = dao::Database::open(rutaDestino, true, false, db::ConexionEmpresa());
        const QStringList tablas = TablasCopia()[fila - 1].tablas;
        // All the tables of the entry are compared before the first is touched, so a pair such as
        // SalAnu and SalAnuRef is not copied by halves.
        for (const QString& t : tablas)
            if (const QString e = ComparaCampos(o, d, t); !e.isEmpty()) {
                r.error = e;
                return r;
            }
        dao::Transaction tr(d);
        for (const QString& t : tablas) {
            const ResultadoCopia parte = CopiaRegistrosTabla(o, d, t, reemplaza, contador);
            r.copiados += parte.copiados;
            r.omitidos += parte.omitidos;
        }
        tr.commit();
        d.close();
        o.close();
        r.ok = true;
    } catch (const dao::DaoError& e) {
        r.ok = false;
        // The transaction was not committed, so the rows counted up to the error do not stand.
        r.copiados = 0;
        r.error = e.number() == dao::err::HeldExclusively
                      ? enUso(destino)
                      : QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description());
    }
    return r;
}

// =============================================================================================
// Company copy

QString NombreCopia(const QString& nombreOrigen) {
    // The prefix takes 6 of the 50 characters, which leaves 44 for the name: one of 48 loses its
    // last four.
    return (QStringLiteral("COPIA ") + nombreOrigen).left(50);
}

// Copies the database of one company to another code. If the destination is already listed, its
// database is replaced and its row in Empresas stays as it is; otherwise the folder and the row
// are created, and creada tells the caller so.
bool CopiaEmpresa(const QString& origenCod, const QString& destinoCod, QString* error,
                  bool* creada) {
    db::Sesion& s = ses();
    const QString origen = origenCod.trimmed().toUpper();
    const QString destino = destinoCod.trimmed().toUpper();
    if (creada) *creada = false;
    const auto falla = [&](const QString& m) {
        if (error) *error = m;
        return false;
    };
    if (origen == destino)
        return falla(QStringLiteral("La empresa de destino no puede ser la misma que la de origen."));
    QString carpetaNueva;
    try {
        QVariantList filaOrigen;
        if (!existeEmpresa(origen, &filaOrigen))
            return falla(QStringLiteral("No existe la empresa de origen ") + origen);
        const bool existe = existeEmpresa(destino);
        if (const QString e = db::ValidaCodigoEmpresa(destino, s.CarpetaDatos, existe); !e.isEmpty())
            return falla(e);
        const QString baseOrigen = BaseDeEmpresa(origen);
        if (!QFileInfo::exists(baseOrigen))
            return falla(QStringLiteral("No existe la base de datos de la empresa ") + origen);
        const QString carpeta = db::RutaEnDatos(destino);
        if (!existe) {
            // A leftover folder of a company deleted long ago gets the copy all the same; the
            // folder is removed again only when this copy made it.
            if (!QFileInfo::exists(carpeta)) carpetaNueva = carpeta;
            QString problema;
            if (!db::CreaCarpetaEmpresa(carpeta, QString(), QString(), nullptr, &problema))
                return falla(problema);
        }
        // A listed company whose folder went missing gets it back.
        if (existe && !QDir().mkpath(carpeta))
            return falla(QStringLiteral("No se puede crear la carpeta ") + carpeta);
        const QString base = enCarpeta(carpeta, kBaseTrabajo);
        if (QFileInfo::exists(base) && dao::Workspace::isInUse(base)) {
            if (!carpetaNueva.isEmpty()) QDir(carpetaNueva).removeRecursively();
            return falla(enUso(destino));
        }
        // The database is copied before the company is listed, so a copy that fails does not leave
        // a company in the list without its data.
        dao::Workspace::copyDatabaseFile(baseOrigen, base);
        if (!existe) {
            dao::Transaction t(s.dbEmpresas);
            dao::Recordset emp = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
            emp.addNew();
            // The whole source row goes in first and the fields that belong to the new company are
            // set over it. The name has to be changed after this loop, because it is built from
            // the value just copied.
            for (int i = 0; i < filaOrigen.size(); ++i) emp.setValue(i, filaOrigen[i]);
            emp.setValue("EmpCod", destino);
            emp.setValue("EmpNom", NombreCopia(emp.value("EmpNom").toString()));
            emp.setValue("EmpNomFile", destino + QStringLiteral("\\DOCUMENTOS"));
            emp.update();
            t.commit();
            if (creada) *creada = true;
        }
    } catch (const dao::DaoError& e) {
        // carpetaNueva is filled in only when the folder did not exist, so a folder that was there
        // before this call is left alone.
        if (!carpetaNueva.isEmpty()) QDir(carpetaNueva).removeRecursively();
        if (e.number() == dao::err::HeldExclusively) return falla(enUso(destino));
        return falla(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()));
    }
    return true;
}

// =============================================================================================
// Initialisation

bool InicializaTablas(const QStringList& tablas, QString* error) {
    db::Sesion& s = ses();
    bool ok = true;
    // The session's own handle has to go first, since the database is opened exclusively below.
    ProcesoLargo::cierraEmpresa();
    try {
        dao::Database base0 =
            dao::Database::open(db::RutaEnDatos(QStringLiteral("base0.mdb")), false, true);
        dao::Database d = dao::Database::open(s.RutaBaseEmpresa, true, false, db::ConexionEmpresa());
        {
            dao::Transaction t(d);
            for (const QString& tabla : tablas) {
                // The old table goes before the new definition comes in, as both have the same
                // name. One that the company lacks is simply created.
                if (d.hasTable(tabla)) d.deleteTable(tabla);
                d.copyTableDef(base0, tabla);
            }
            t.commit();
        }
        d.close();
        base0.close();
    } catch (const dao::DaoError& e) {
        ok = false;
        if (error)
            *error = QStringLiteral("Error inicializando la tabla: %1 / %2")
                         .arg(e.number())
                         .arg(e.description());
    }
    // Reached with or without an error, so the session has its company open again when the caller
    // gets the result.
    ProcesoLargo::reabreExclusiva();
    return ok;
}

// Puts a fresh copy of the template in place of the open company's database, so all its data goes.
// The copy is finished under another name beside it first, and a failure while making it leaves
// the present database untouched.
bool InicializaEmpresa(QString* error) {
    db::Sesion& s = ses();
    const QString ruta = s.RutaBaseEmpresa;
    const QString carpeta = QFileInfo(ruta).path();
    const QString nueva = carpeta + QStringLiteral("/.inicializacion-") + kBaseTrabajo;
    bool ok = true;
    // The path was taken from the session before this call, while the company was still open, and
    // the session's handle must be closed for ColocaBase to replace the file.
    ProcesoLargo::cierraEmpresa();
    try {
        limpiaRestos(carpeta, QStringLiteral(".inicializacion-*"));
        PlantillaEn(nueva);
        ColocaBase(nueva, ruta);
    } catch (const dao::DaoError& e) {
        ok = false;
        borraBase(nueva);
        if (error)
            *error = e.number() == dao::err::HeldExclusively
                         ? enUso(s.EmpresaActual)
                         : QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description());
    }
    ProcesoLargo::reabreExclusiva();
    return ok;
}

// =============================================================================================
// Packing

bool EmpaquetaDatos(QString* archivo, QString* error) {
    const QString ruta = db::CarpetaEmpresa() + QLatin1Char('/') + ses().EmpresaActual.trimmed() +
                         QStringLiteral(".zip");
    // Given before the packing and whatever its result, so the caller must look at the returned
    // value before using the file. The name must agree with the one EmpaquetaEmpresa writes.
    if (archivo) *archivo = ruta;
    return EmpaquetaEmpresa(error);
}

// Restores the open company from an archive. The content is unpacked into a temporary folder and
// examined there, and not until it proves to be a company database is the present one closed and
// replaced.
bool DesempaquetaDatos(const QString& archivo, QString* error) {
    db::Sesion& s = ses();
    const auto falla = [&](const QString& m) {
        if (error) *error = m;
        return false;
    };
    const QString carpeta = db::CarpetaEmpresa();
    // Has to run before the temporary folder is made, because its name fits the same pattern.
    limpiaRestos(carpeta, QStringLiteral(".desempaquetado-*"));
    QTemporaryDir tmp(carpeta + QStringLiteral("/.desempaquetado-XXXXXX"));
    if (!tmp.isValid()) return falla(QStringLiteral("No se puede crear la carpeta temporal."));
    const os::ResultadoArchivo r = os::desempaqueta(archivo, tmp.path());
    if (!r.ok) return falla(QStringLiteral("No se ha podido desempaquetar ") +
                            QFileInfo(archivo).fileName() + QStringLiteral(": ") + r.error);
    QString miembro;
    for (const QString& f : r.ficheros)
        if (f.compare(kBaseTrabajo, Qt::CaseInsensitive) == 0) miembro = tmp.filePath(f);
    const QString noEs = QStringLiteral("El archivo ") + QFileInfo(archivo).fileName() +
                         QStringLiteral(" no contiene una base de datos de empresa (") +
                         kBaseTrabajo + QStringLiteral("). No se ha restaurado nada.");
    if (miembro.isEmpty()) return falla(noEs);
    try {
        dao::Database d = dao::Database::open(miembro, false, true, db::ConexionEmpresa());
        // Opening is not enough, since another database could open too; these six tables are taken
        // as the sign of a company database. The check is read-only.
        for (const char* t : {"Clientes", "Articulo", "Almacen", "Cabece", "Histo", "LisErr"})
            if (!d.hasTable(QLatin1String(t))) {
                d.close();
                return falla(noEs);
            }
        d.close();
    } catch (const dao::DaoError&) {
        return falla(noEs);
    }
    bool ok = true;
    ProcesoLargo::cierraEmpresa();
    try {
        if (dao::Workspace::isInUse(s.RutaBaseEmpresa)) {
            // From here on the company is closed, so failures are kept in ok and do not return at
            // once: a return would skip the reopening at the end.
            ok = falla(enUso(s.EmpresaActual));
        } else {
            dao::Workspace::copyDatabaseFile(miembro, s.RutaBaseEmpresa);
        }
    } catch (const dao::DaoError& e) {
        ok = falla(e.number() == dao::err::HeldExclusively
                       ? enUso(s.EmpresaActual)
                       : QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()));
    }
    borraBase(miembro);
    db::AbreFicheros();
    return ok;
}

// =============================================================================================
// Mail

QStringList DestinatariosTexto(const QString& texto) {
    // Empty pieces between semicolons are dropped: "uno; ;dos;" gives two recipients. The form of
    // the addresses is not checked here.
    QStringList r;
    for (const QString& p : texto.split(QLatin1Char(';'))) {
        const QString t = p.trimmed();
        if (!t.isEmpty()) r << t;
    }
    return r;
}

mail::Mensaje MensajeEmpaquetado(const QString& codigo, const QString& nombre,
                                 const QStringList& para, const QString& adjunto) {
    mail::Mensaje m;
    m.para = para;
    m.asunto = QStringLiteral("Datos Ziruduv Erazedari: ") + codigo;
    m.cuerpo = QStringLiteral("Fichero empaquetado de la empresa: ") + nombre;
    // The full path tells where to read the file from, and the bare name is what the recipient
    // sees.
    m.adjuntos << mail::Adjunto{adjunto, QFileInfo(adjunto).fileName()};
    return m;
}

// Collects the addresses of users, customers and suppliers without repeats, sorted without regard
// to case. A field may hold several separated by semicolons; those that direccionValida turns down
// are left out.
QStringList LibretaDirecciones() {
    const db::Sesion& s = ses();
    QSet<QString> vistas;
    QStringList r;
    const auto anota = [&](const QString& d) {
        const QString t = d.trimmed();
        // Repeats are found by the lower-case form, but the first spelling met is the one kept, so
        // that of the users has priority over those of customers and suppliers.
        if (mail::direccionValida(t) && !vistas.contains(t.toLower())) {
            vistas.insert(t.toLower());
            r << t;
        }
    };
    const auto lee = [&](const dao::Database& db, const QString& sql) {
        try {
            if (!db.isOpen()) return;
            for (dao::Recordset q = db.openRecordset(sql, {}, dao::RecordsetType::Snapshot);
                 !q.eof(); q.moveNext())
                for (const QString& d : q.value(0).toString().split(QLatin1Char(';')))
                    anota(d);
        } catch (const dao::DaoError&) {
        }
    };
    lee(s.dbAcceso, QStringLiteral("SELECT UseCtaMail FROM Usuario"));
    lee(s.dbEmpresa, QStringLiteral("SELECT CliEMail FROM Clientes"));
    lee(s.dbEmpresa, QStringLiteral("SELECT ProEMail FROM Prove"));
    std::sort(r.begin(), r.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return r;
}

} // namespace tools
