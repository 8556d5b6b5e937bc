/*
 * Sets up a work database in the global session, records what the engine tells the user, and reads
 * tables back so that tests can compare them before and after an operation. EmpresaMotor installs
 * the recorder first, then resets the session, opens the database and finally the table
 * recordsets; EmpresaConFicha adds the companies database on top. The helpers that add, change or
 * read rows open a recordset of their own for each call, so they leave the position of the
 * session's recordsets alone. Snapshots come from tabla() and are compared by diferencia().
 */
#include "support/EngineFixture.h"

#include <QDate>
#include <QDir>

#include <cmath>

#include "db/Catalogo.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Tablas.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "shell/AvisosMotor.h"

namespace {
// The overloads let the constructor below assign the opened database whether the session holds it
// by value or through a shared pointer.
void asigna(dao::Database& destino, const dao::Database& base) {
    destino = base;
}
void asigna(std::shared_ptr<dao::Database>& destino, const dao::Database& base) {
    destino = std::make_shared<dao::Database>(base);
}
} // namespace

// Installing hands back the previous receiver, which is kept for the destructor.
AvisosGrabados::AvisosGrabados(engine::Avisos* siguiente)
    : m_siguiente(siguiente), m_anterior(engine::instalaAvisos(this)) {}

// Recorders must go in the reverse order of their creation, as each one puts back the receiver it
// found.
AvisosGrabados::~AvisosGrabados() {
    engine::instalaAvisos(m_anterior);
}

void AvisosGrabados::mensaje(const QString& texto, int estilo) {
    m_lista.append({AvisoGrabado::Mensaje, texto, estilo, 0});
    if (m_siguiente) m_siguiente->mensaje(texto, estilo);
}

// A queued answer is used up and the next receiver is not asked. With no answer queued and no next
// receiver the result is false, that is Cancel, so a retry loop ends.
bool AvisosGrabados::reintentar(const QString& texto) {
    // The engine passes no style with a question, so the recorded one is fixed here.
    m_lista.append({AvisoGrabado::Pregunta, texto, engine::Estilo::ReintentarCancelar, 0});
    if (!m_respuestas.isEmpty()) return m_respuestas.takeFirst();
    return m_siguiente && m_siguiente->reintentar(texto);
}

void AvisosGrabados::pitido() {
    m_lista.append({AvisoGrabado::Pitido, {}, 0, 0});
    if (m_siguiente) m_siguiente->pitido();
}

void AvisosGrabados::estado(int codigo, const QString& texto) {
    m_lista.append({AvisoGrabado::Estado, texto, 0, codigo});
    if (m_siguiente) m_siguiente->estado(codigo, texto);
}

// Status texts are left out, so contiene() does not find them either; look in lista() for those.
QStringList AvisosGrabados::textos() const {
    QStringList t;
    for (const AvisoGrabado& a : m_lista)
        if (a.tipo == AvisoGrabado::Mensaje || a.tipo == AvisoGrabado::Pregunta) t << a.texto;
    return t;
}

bool AvisosGrabados::contiene(const QString& parte) const {
    for (const QString& t : textos())
        if (t.contains(parte)) return true;
    return false;
}

int AvisosGrabados::pitidos() const {
    int n = 0;
    for (const AvisoGrabado& a : m_lista)
        if (a.tipo == AvisoGrabado::Pitido) ++n;
    return n;
}

EmpresaMotor::EmpresaMotor(const QString& ruta) {
    // Static, so it outlives every recorder that forwards to it.
    static shell::AvisosMotor programa;
    // Installed before the database is created or opened, so notices given during the set-up are
    // recorded too.
    m_avisos = std::make_unique<AvisosGrabados>(&programa);
    db::reiniciaSesion();
    if (ruta.isEmpty()) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_ruta = m_dir->filePath(QStringLiteral("gesvornw.mdb"));
        db::CreaBaseDatos(m_ruta, db::BaseDatos::Empresa);
    } else {
        m_ruta = ruta;
        // An existing file is opened with the rows it has, which lets a test reopen a database.
        if (!QFile::exists(m_ruta)) db::CreaBaseDatos(m_ruta, db::BaseDatos::Empresa);
    }
    db::Sesion& s = db::sesion();
    s.RutaBaseEmpresa = m_ruta;
    asigna(s.dbEmpresa, dao::Database::open(m_ruta));
    // These values have to follow reiniciaSesion(), which would discard them.
    s.DecimalesImporte = QStringLiteral("2");
    s.DecimalesPrecio = QStringLiteral("2");
    s.DecimalesCantidad = QStringLiteral("2");
    s.EjercicioActual = QStringLiteral("2024");
    s.UsuarioActual = QStringLiteral("PRUEBAS");
    // Last, because the table recordsets are opened on the database assigned above.
    db::AbreTablas();
}

EmpresaMotor::~EmpresaMotor() {
    // Runs before the members are destroyed, so the session lets go of the database before m_dir
    // deletes its folder.
    db::reiniciaSesion();
}

qint64 EmpresaMotor::alta(const QString& nombre, const QVariantMap& valores) {
    dao::Recordset rs = engine::baseEmpresa().openTable(nombre);
    rs.addNew();
    qint64 id = 0;
    int contador = -1;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& def = rs.fieldDef(i);
        if (def.autoIncrement) {
            // The database assigns the counter; only its position is kept, to read it back later.
            contador = i;
            continue;
        }
        // Date fields are skipped and keep what addNew() gave them, since neither 0 nor an empty
        // text is a date.
        if (def.type == dao::FieldType::Text || def.type == dao::FieldType::Memo)
            rs.setValue(i, QString());
        else if (def.type != dao::FieldType::Date)
            rs.setValue(i, 0);
    }
    // Applied after the defaults, so the caller's values win.
    for (auto it = valores.cbegin(); it != valores.cend(); ++it)
        rs.setValue(it.key(), it.value());
    if (contador >= 0) id = rs.value(contador).toLongLong();
    rs.update();
    if (contador >= 0) {
        // In DAO, update() after addNew() does not leave the new row current; the bookmark moves
        // to it so that its counter can be read.
        rs.setBookmark(rs.lastModified());
        id = rs.value(contador).toLongLong();
    }
    return id;
}

// The key must belong to an existing row: the result of the seek is not tested before edit().
void EmpresaMotor::cambia(const QString& nombre, const QString& indice, const QVariantList& claves,
                          const QVariantMap& valores) {
    dao::Recordset rs = engine::baseEmpresa().openTable(nombre);
    rs.setIndex(indice);
    rs.seek(dao::SeekOp::Equal, claves);
    rs.edit();
    for (auto it = valores.cbegin(); it != valores.cend(); ++it)
        rs.setValue(it.key(), it.value());
    rs.update();
}

engine::ContextoDocumento contextoDocumento(const QString& programa, const QString& clase,
                                           const QString& serie) {
    engine::ContextoDocumento c;
    c.programa = programa;
    c.usuario = QStringLiteral("PRUEBAS");
    c.tipo = QStringLiteral("C");
    c.clase = clase;
    c.serie = serie;
    c.tipoTercero = QStringLiteral("C");
    c.empresa.EmpNom = QStringLiteral("EMPRESA");
    c.empresa.EmpIvaPor = QStringLiteral("ORDINA");
    c.empresa.EmpIvaGas = QStringLiteral("ORDINA");
    return c;
}

QVariantList EmpresaMotor::fila(const QString& nombre, const QString& indice,
                                const QVariantList& claves) {
    dao::Recordset rs = engine::baseEmpresa().openTable(nombre);
    rs.setIndex(indice);
    rs.seek(dao::SeekOp::Equal, claves);
    if (rs.noMatch()) return {};
    return rs.values();
}

double EmpresaMotor::campo(const QString& nombre, const QString& indice, const QVariantList& claves,
                           const QString& campo) {
    dao::Recordset rs = engine::baseEmpresa().openTable(nombre);
    rs.setIndex(indice);
    rs.seek(dao::SeekOp::Equal, claves);
    // NaN marks a missing row, since 0 may be a stored value. It compares equal to nothing, so an
    // expected number never matches it by accident.
    return rs.noMatch() ? std::nan("") : rs.field(campo).toDouble();
}

double EmpresaMotor::campo(const QString& nombre, const QString& indice, const QVariantList& claves,
                           int ordinal) {
    dao::Recordset rs = engine::baseEmpresa().openTable(nombre);
    rs.setIndex(indice);
    rs.seek(dao::SeekOp::Equal, claves);
    return rs.noMatch() ? std::nan("") : rs.field(ordinal).toDouble();
}

// Columns are keyed by name: if a query returns two with the same name, the later one replaces the
// earlier, so give them aliases.
QList<QVariantMap> EmpresaMotor::consulta(const QString& sql, const QVariantList& parametros) {
    dao::Recordset rs =
        engine::baseEmpresa().openRecordset(sql, parametros, dao::RecordsetType::Snapshot);
    QList<QVariantMap> filas;
    for (; !rs.eof(); rs.moveNext()) {
        QVariantMap f;
        for (int i = 0; i < rs.fieldCount(); ++i)
            f.insert(rs.fieldDef(i).name, rs.value(i));
        filas << f;
    }
    return filas;
}

QList<QVariantList> EmpresaMotor::tabla(const QString& nombre) {
    QList<QVariantList> filas;
    dao::Recordset rs = engine::baseEmpresa().openTable(nombre);
    // In DAO, moveFirst() on an empty recordset is an error, hence the early return.
    if (rs.recordCount() == 0) return filas;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        filas.append(rs.values());
    return filas;
}

int EmpresaMotor::filas(const QString& nombre) {
    return int(engine::baseEmpresa().openTable(nombre).recordCount());
}

FotoTablas FotoTablas::de(EmpresaMotor& e, const QStringList& tablas) {
    FotoTablas f;
    f.tablas = tablas;
    for (const QString& t : tablas)
        f.filas[t] = e.tabla(t);
    return f;
}

// Goes through the tables of this picture in order and stops at the first that differs. A table
// absent from `despues` counts as having no rows, and one found only there is ignored.
QString FotoTablas::compara(const FotoTablas& despues) const {
    for (const QString& t : tablas) {
        const QString d = diferencia(filas.value(t), despues.filas.value(t));
        if (!d.isEmpty()) return t + ": " + d;
    }
    return {};
}

// The base constructor has already reset the session, so what is set here survives. A new
// companies database needs a `ficha` with code "0001", or the final seek finds no row.
EmpresaConFicha::EmpresaConFicha(const QString& ruta, const QString& datos,
                                 const QVariantMap& ficha)
    : EmpresaMotor(ruta) {
    m_carpeta = datos.isEmpty() ? m_datos.path() : datos;
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = m_carpeta;
    s.EmpresaActual = "0001";
    QDir().mkpath(m_carpeta + "/CONTA");
    const QString empresas = m_carpeta + "/Empresas.mdb";
    if (!QFile::exists(empresas)) {
        db::CreaBaseDatos(empresas, db::BaseDatos::Empresas);
        // This connection ends with the block, before the session opens its own on the same file.
        dao::Database b = dao::Database::open(empresas);
        db::AnadeFila(b, "Empresas", ficha);
    }
    s.dbEmpresas = dao::Database::open(empresas);
    s.rsEmpresas = s.dbEmpresas.openTable("Empresas");
    s.rsEmpresas.setIndex("EmpCodKey");
    s.rsEmpresas.seek(dao::SeekOp::Equal, {"0001"});
}

EmpresaConFicha::~EmpresaConFicha() {
    // The recordset is closed before its database, and both before m_datos removes the temporary
    // folder.
    db::sesion().rsEmpresas.close();
    db::sesion().dbEmpresas.close();
}

bool bloqueadaParaOtro(const QString& ruta, const QString& tabla, const QString& indice,
                       const QVariantList& clave) {
    // A separate connection is needed because the one holding the lock would not be stopped by it.
    dao::Database otra = dao::Database::open(ruta, false, false, db::ConexionEmpresa());
    dao::Recordset rs = otra.openTable(tabla);
    rs.setIndex(indice);
    rs.seek(dao::SeekOp::Equal, clave);
    // Pessimistic locking: edit() itself tries to take the lock, so the conflict shows without
    // writing anything.
    rs.setLockEdits(true);
    try {
        rs.edit();
        // Releases the lock just obtained and leaves the row unchanged.
        rs.cancelUpdate();
        return false;
    } catch (const dao::DaoError& e) {
        if (e.number() != dao::err::RowLocked) throw;
        return true;
    }
}

// Rows are paired by position, so the same rows in another order count as different. If the rows
// differ in length, just the fields they share are compared.
QString diferencia(const QList<QVariantList>& antes, const QList<QVariantList>& despues) {
    if (antes.size() != despues.size())
        return QStringLiteral("rows: %1 before, %2 after").arg(antes.size()).arg(despues.size());
    for (int r = 0; r < antes.size(); ++r) {
        const QVariantList& a = antes[r];
        const QVariantList& d = despues[r];
        for (int c = 0; c < a.size() && c < d.size(); ++c) {
            bool okA = false, okD = false;
            const double x = a[c].toDouble(&okA), y = d[c].toDouble(&okD);
            // Text that looks like a number is still compared as text: "1.0" and "1" differ, while
            // the numbers 50 and 50.0000000001 are equal.
            const bool numeros = okA && okD && a[c].typeId() != QMetaType::QString;
            if (numeros ? std::fabs(x - y) > 1e-9 : a[c] != d[c])
                return QStringLiteral("row %1 field %2: %3 before, %4 after")
                    .arg(r)
                    .arg(c)
                    .arg(a[c].toString(), d[c].toString());
        }
    }
    return {};
}

engine::LineaHisto lineaDeAlbaran() {
    engine::LineaHisto l;
    l.HisTip = "C";
    l.HisDef = "A";
    l.HisEst = "A";
    l.HisLin = "ALB";
    l.HisTLin = "1";
    l.HisTMov = "SF";
    l.HisSer = "A";
    l.HisPer = "C1";
    l.HisZon = "Z1";
    l.HisFam = "F1";
    l.HisAlm = "A1";
    l.HisRef = "ART1";
    l.HisFec = QDate(2024, 3, 15);
    // The amount is quantity by price, 5 x 10 = 50; a test that changes one should keep the three
    // in step.
    l.HisCan = 5;
    l.HisPre = 10;
    l.HisImp = 50;
    l.HisMed = 5;
    return l;
}
