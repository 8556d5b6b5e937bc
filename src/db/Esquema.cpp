/*
 * Turns the catalogue's table descriptions into engine definitions and applies them to a new
 * database file or to a work database that lacks a table; it also replaces work tables with empty
 * copies of those in base0.mdb. The small converters feed both ways of creating. A replacement
 * runs from CopiaTablasBase0, which picks the handles and the transaction, into
 * CopiaEstructuraTabla, which drops and recreates one table and can ask for a new round by
 * returning false. Work path and passwords come from the session, so RutaBaseEmpresa must be set
 * beforehand.
 */
#include "db/Esquema.h"

#include "db/Apertura.h"
#include "db/Claves.h"
#include "db/Ganchos.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"

#include <QFileInfo>

#include <optional>

namespace db {

namespace {

dao::FieldType tipoDao(TipoCampo t) {
    switch (t) {
    case TipoCampo::Texto: return dao::FieldType::Text;
    case TipoCampo::Memo: return dao::FieldType::Memo;
    case TipoCampo::SiNo: return dao::FieldType::Boolean;
    case TipoCampo::Byte: return dao::FieldType::Byte;
    case TipoCampo::Entero: return dao::FieldType::Integer;
    case TipoCampo::Largo: return dao::FieldType::Long;
    // A counter is stored as a Long; aFieldDef adds the autoIncrement flag that tells the two
    // apart.
    case TipoCampo::Contador: return dao::FieldType::Long;
    case TipoCampo::Moneda: return dao::FieldType::Currency;
    case TipoCampo::Simple: return dao::FieldType::Single;
    case TipoCampo::Doble: return dao::FieldType::Double;
    case TipoCampo::Fecha: return dao::FieldType::Date;
    }
    return dao::FieldType::Text;
}

// Creates one catalogue table through a second handle on the work database, field by field
// and index by index, going on after a failing step as the creation routines do.
void creaTablaCatalogo(const QString& nombre) {
    const DefTabla* t = tablaEmpresa(nombre);
    // A name the catalogue does not know ends here without a message.
    if (!t) return;
    dao::Database segundo;
    try {
        segundo = AbreSegundoManejador();
    } catch (const dao::DaoError& e) {
        MuestraErrorDao(e);
        return;
    }
    try {
        dao::TableDef def(t->nombre);
        for (const auto& c : t->campos) def.field(aFieldDef(c));
        // All fields go in one call and the indexes are left for later: if this fails there is
        // nothing to index, so the routine ends.
        segundo.createTable(def);
    } catch (const dao::DaoError& e) {
        MuestraErrorDao(e);
        return;
    }
    // Each index has its own try, so one failure costs only that index: with three indexes and a
    // failing second, the first and third are still created.
    for (const auto& ix : t->indices) {
        try {
            segundo.createIndex(t->nombre, aIndexDef(ix));
        } catch (const dao::DaoError& e) {
            MuestraErrorDao(e);
        }
    }
}

struct Creador {
    const char* clave;
    const char* tabla;
};
// Tables that an older work database may lack, each with the key word of its creator.
constexpr Creador kCreadores[] = {
    {"dbEti", "EtiArt"},       {"dbTarE", "TarifasE"},       {"dbRefAlt", "RefAlt"},
    {"dbRete", "Rete"},        {"dbSalAnu", "SalAnu"},       {"dbSalAnuRef", "SalAnuRef"},
    {"dbNomImp", "NomImp"},    {"dbCabPan", "CabPan"},
};

// The hook is empty unless a test installs one, hence the check before each call in
// CopiaTablasBase0.
std::function<void(const QString&)>& paradaDeCopia() {
    static std::function<void(const QString&)> p;
    return p;
}

// The key word is compared with case: "dbeti" creates nothing.
void creaSiClave(const QString& clave, const char* propia, const char* tabla) {
    if (clave == QLatin1String(propia)) creaTablaCatalogo(QString::fromLatin1(tabla));
}

}  // namespace

dao::Database AbreSegundoManejador() {
    const Sesion& s = sesion();
    // Comparing QFileInfo objects instead of strings lets two spellings of one path match. An open
    // handle on a different company's file does not count, and the password is then passed.
    const bool primeroAbierto = s.dbEmpresa.isOpen() &&
                                QFileInfo(s.dbEmpresa.path()) == QFileInfo(s.RutaBaseEmpresa);
    return dao::Database::open(s.RutaBaseEmpresa, false, false,
                               primeroAbierto ? QString() : ConexionEmpresa());
}

void MuestraErrorDao(const dao::DaoError& e) {
    vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
               vb::vbCritical);
}

dao::FieldDef aFieldDef(const DefCampo& c) {
    // The catalogue's size is used for Text alone; other types are given 0.
    dao::FieldDef f(c.nombre, tipoDao(c.tipo), c.tipo == TipoCampo::Texto ? c.tam : 0);
    f.required = c.requerido;
    f.allowZeroLength = c.longitudCero;
    if (c.tipo == TipoCampo::Contador) f.autoIncrement = true;
    if (c.defectoCero) f.defaultValue = 0;
    return f;
}

dao::IndexDef aIndexDef(const DefIndice& i) {
    // A primary index is marked unique even if the catalogue entry sets only primario.
    return dao::IndexDef(i.nombre, i.campos, i.unico || i.primario, i.primario);
}

dao::TableDef aTableDef(const DefTabla& t) {
    dao::TableDef def(t.nombre);
    for (const auto& c : t.campos) def.field(aFieldDef(c));
    for (const auto& i : t.indices) def.index(aIndexDef(i));
    return def;
}

// Nothing is caught here: a DaoError reaches the caller and the remaining tables are not created.
void CreaBaseDatos(const QString& ruta, BaseDatos base, const QString& connect) {
    dao::Database d = dao::Database::create(ruta, connect);
    for (const auto& t : tablasDe(base)) d.createTable(aTableDef(t));
    d.close();
}

QString ConexionEmpresa() {
    // The installation's keys are read only while the session has no password. If there is still
    // none afterwards, the connect string stays empty instead of carrying a bare ";PWD=".
    if (sesion().ClaveBaseEmpresa.isEmpty()) LeeClavesInstalacion();
    return sesion().ClaveBaseEmpresa.isEmpty() ? QString()
                                               : QStringLiteral(";PWD=") + sesion().ClaveBaseEmpresa;
}

QString ConexionAcceso() {
    if (sesion().ClaveAcceso.isEmpty()) LeeClavesInstalacion();
    return sesion().ClaveAcceso.isEmpty() ? QString()
                                          : QStringLiteral(";pwd=") + sesion().ClaveAcceso;
}

// These pairs of key word and table repeat kCreadores; a table added here needs an entry there
// too, or CreaTablaPorNombre will not find it.
void CreaTablaEtiArt(const QString& clave) { creaSiClave(clave, "dbEti", "EtiArt"); }
void CreaTablaTarifasE(const QString& clave) { creaSiClave(clave, "dbTarE", "TarifasE"); }
void CreaTablaRefAlt(const QString& clave) { creaSiClave(clave, "dbRefAlt", "RefAlt"); }
void CreaTablaRete(const QString& clave) { creaSiClave(clave, "dbRete", "Rete"); }
void CreaTablaSalAnu(const QString& clave) { creaSiClave(clave, "dbSalAnu", "SalAnu"); }
void CreaTablaSalAnuRef(const QString& clave) { creaSiClave(clave, "dbSalAnuRef", "SalAnuRef"); }
void CreaTablaNomImp(const QString& clave) { creaSiClave(clave, "dbNomImp", "NomImp"); }
void CreaTablaCabPan(const QString& clave) { creaSiClave(clave, "dbCabPan", "CabPan"); }

bool CreaTablaPorNombre(const QString& tabla) {
    for (const auto& c : kCreadores) {
        if (tabla.compare(QLatin1String(c.tabla), Qt::CaseInsensitive) == 0) {
            creaTablaCatalogo(QString::fromLatin1(c.tabla));
            // True means that the table has a creator, not that it now exists: creation errors are
            // only shown as messages.
            return true;
        }
    }
    return false;
}

bool CopiaEstructuraTabla(dao::Database fuente, dao::Database objetivo,
                          const QString& origen, const QString& destino, bool copiaIndices) {
    try {
        for (const QString& t : objetivo.tableNames()) {
            if (t.compare(destino, Qt::CaseInsensitive) == 0) {
                // Our own kept-open recordset on that table goes first.
                CierraRecordsetDeTabla(t);
                // Dropped under the spelling the database stores, not the caller's. This precedes
                // the reading of the source, so undoing it after a later failure depends on the
                // caller's transaction.
                objetivo.deleteTable(t);
                break;
            }
        }
        QString nombre = destino;
        const int punto = nombre.indexOf('.');
        if (punto >= 0) nombre = nombre.mid(punto + 1);

        const dao::TableDef src = fuente.tableDef(origen);
        dao::TableDef def(nombre);
        for (const dao::FieldDef& f : src.fields()) {
            dao::FieldDef n(f.name, f.type, f.size);
            n.autoIncrement = f.autoIncrement;
            n.required = f.required;
            // The template's own default is kept for Text alone. Boolean, Integer, Single, Double
            // and plain Long get 0, Memo gets empty text, and the remaining types have no default
            // set here.
            switch (f.type) {
            case dao::FieldType::Boolean:
            case dao::FieldType::Integer:
            case dao::FieldType::Single:
            case dao::FieldType::Double:
                n.defaultValue = 0;
                break;
            case dao::FieldType::Long:
                // The engine numbers a counter itself, so it gets no zero default.
                if (!f.autoIncrement) n.defaultValue = 0;
                break;
            case dao::FieldType::Date:
                break;
            case dao::FieldType::Text: {
                const QString d = f.defaultValue.toString();
                n.defaultValue = d.isEmpty() ? QString("") : d;
                n.allowZeroLength = f.allowZeroLength;
                break;
            }
            case dao::FieldType::Memo:
                n.defaultValue = QString("");
                n.allowZeroLength = f.allowZeroLength;
                break;
            default:
                n.allowZeroLength = f.allowZeroLength;
                break;
            }
            def.field(n);
        }
        if (copiaIndices) {
            for (const dao::IndexDef& ix : src.indexes()) {
                dao::IndexDef n = ix;
                n.primary = false;  // the copy carries no primary flag
                // Without this, clearing the primary flag would also drop the rule against
                // duplicate keys.
                n.unique = ix.unique || ix.primary;
                def.index(n);
            }
        }
        objetivo.createTable(def);
        return true;
    } catch (const dao::DaoError& e) {
        if (e.number() == dao::err::NoCurrentIndex) {
            // Both handles are given up before the compaction, which rewrites the file; false then
            // makes CopiaTablasBase0 open everything again.
            fuente.close();
            objetivo.close();
            CompactaBaseEmpresa();
            return false;
        }
        // A table in use does not stop the run: the caller goes on to the next one, so true does
        // not prove that a copy was made.
        if (e.number() == dao::err::TableInUse) return true;
        vb::MsgBox(QStringLiteral("Error inicializando la tabla: %1 / %2")
                       .arg(e.number())
                       .arg(e.description()),
                   vb::vbCritical);
        // No return follows, so the function relies on this call not coming back.
        TerminaPrograma(QStringLiteral("Error inicializando la tabla"));
    }
}

void prueba::ponParadaDeCopia(std::function<void(const QString& tabla)> parada) {
    paradaDeCopia() = std::move(parada);
}

void CopiaTablaBase0(const QString& tabla) { CopiaTablasBase0({tabla}); }

// An empty list returns at once, so protege and conserva have no effect then. *conserva is
// assigned only when the file was opened here and could be made shared; callers must check it
// before use.
void CopiaTablasBase0(const QStringList& tablas, bool protege, dao::Database* conserva) {
    if (tablas.isEmpty()) return;
    const QString plantilla = RutaEnDatos(QStringLiteral("base0.mdb"));
    Sesion& s = sesion();
    // Only a compaction leads to another round, and each round starts from the first table: if B
    // of {A, B} forces one, A is copied again. After three rounds the function returns without a
    // message.
    for (int intento = 0; intento < 3; ++intento) {
        dao::Database base0;
        dao::Database trabajo;
        bool propio = false;
        try {
            // Read-only and not exclusive, so other workstations can use the template meanwhile.
            base0 = dao::Database::open(plantilla, false, true);
            // While this workstation has the work database open the tables are replaced through
            // that handle; otherwise the database is taken for this workstation alone.
            if (s.dbEmpresa.isOpen() &&
                QFileInfo(s.dbEmpresa.path()) == QFileInfo(s.RutaBaseEmpresa)) {
                trabajo = s.dbEmpresa;
            } else {
                trabajo = dao::Database::open(s.RutaBaseEmpresa,
                                              true, false, ConexionEmpresa());
                propio = true;
            }
            // Alone in the file, every replacement goes in one transaction: a workstation
            // stopped at any moment leaves either the old tables or the new ones.
            std::optional<dao::Transaction> transaccion;
            // On the session's own handle no transaction is started here, so the tables change one
            // by one. Being local to the try, the transaction object is gone before the catch
            // closes trabajo.
            if (propio) transaccion.emplace(trabajo);
            bool hecho = true;
            for (const QString& tabla : tablas) {
                hecho = CopiaEstructuraTabla(base0, trabajo, tabla, tabla, true);
                if (!hecho) break;  // compacted: the handles are closed, start again
                // Runs before the commit, so a test that stops here interrupts a replacement not
                // yet committed.
                if (paradaDeCopia()) paradaDeCopia()(tabla);
            }
            if (!hecho) continue;  // the closed handle's transaction is gone with it
            // Committed first, so that setting the password and sharing or closing the handle
            // happen outside the transaction.
            if (transaccion) transaccion->commit();
            base0.close();
            if (propio) {
                if (protege) ProtegeBaseAbierta(trabajo);
                // Closed, the file's last handle would fold its log into it, and the caller
                // would open it and read its definitions again.
                if (conserva && trabajo.makeShared())
                    *conserva = trabajo;
                else
                    trabajo.close();
            }
            return;
        } catch (const dao::DaoError&) {
            // A missing template or a database held by others: no copy; the caller then fails
            // on opening the table.
            if (base0.isOpen()) base0.close();
            // Only a handle opened here is closed; otherwise trabajo is the session's own, which
            // must stay open.
            if (propio && trabajo.isOpen()) trabajo.close();
            return;
        }
    }
}

}  // namespace db
