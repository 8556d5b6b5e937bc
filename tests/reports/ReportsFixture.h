/*
 * Builds a company's folders and four databases in a temporary directory and points the global
 * session at them while a DataFolder lives. The constructor resets the session, copies the report
 * files, sets paths and passwords in the session, and then creates the databases, which take their
 * passwords from it. Table layouts come from the catalogue: createDatabase passes each definition
 * through tableDefOf. Tests then add data with addRow through the open handles. As the session is
 * shared by the whole process, two DataFolder objects alive together would overwrite each other's
 * settings.
 */
#pragma once
// A data folder for the report tests: the shipped Reports and Modelos folders, a company "01"
// whose work and agenda databases have the catalogue's tables, the users and companies
// databases, the session pointing at them. Passwords as an installation sets them.

#include "db/Catalogo.h"
#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace fixture {

inline dao::TableDef tableDefOf(const db::DefTabla& t)
{
    dao::TableDef d(t.nombre);
    for (const auto& c : t.campos) {
        using T = db::TipoCampo;
        dao::FieldDef f;
        f.name = c.nombre;
        // Only text fields carry a size, and a counter becomes a Long that numbers itself. There
        // is no default branch, so a new TipoCampo value needs its own case here.
        switch (c.tipo) {
        case T::Texto: f.type = dao::FieldType::Text; f.size = c.tam; break;
        case T::Memo: f.type = dao::FieldType::Memo; break;
        case T::SiNo: f.type = dao::FieldType::Boolean; break;
        case T::Byte: f.type = dao::FieldType::Byte; break;
        case T::Entero: f.type = dao::FieldType::Integer; break;
        case T::Largo: f.type = dao::FieldType::Long; break;
        case T::Contador: f.type = dao::FieldType::Long; f.autoIncrement = true; break;
        case T::Moneda: f.type = dao::FieldType::Currency; break;
        case T::Simple: f.type = dao::FieldType::Single; break;
        case T::Doble: f.type = dao::FieldType::Double; break;
        case T::Fecha: f.type = dao::FieldType::Date; break;
        }
        d.field(f);
    }
    for (const auto& i : t.indices)
        d.index(dao::IndexDef(i.nombre, i.campos, i.unico, i.primario));
    return d;
}

inline dao::Database createDatabase(const QString& path, db::BaseDatos base, const QString& pwd)
{
    // A non-empty password travels in the connect string after ";PWD="; with an empty one the
    // connect string is empty too, as for the Empresas database.
    dao::Database d = dao::Database::create(path, pwd.isEmpty() ? QString() : ";PWD=" + pwd);
    for (const auto& t : db::tablasDe(base))
        d.createTable(tableDefOf(t));
    return d;
}

// Copies the files lying directly in the source folder; subfolders are not entered. QFile::copy
// does not overwrite, so a file already present in the target stays as it is.
inline void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile::copy(f, to + u'/' + QFileInfo(f).fileName());
    }
}

// Adds one row: fields by name.
inline void addRow(const dao::Database& d, const QString& table, const QVariantMap& values)
{
    dao::Recordset rs = d.openTable(table);
    rs.addNew();
    for (auto it = values.begin(); it != values.end(); ++it)
        rs.setValue(it.key(), it.value());
    rs.update();
}

struct DataFolder {
    // Declared before the databases so that it is destroyed after them: members go in reverse
    // order, and the handles are released before the directory is deleted.
    QTemporaryDir tmp;
    QString datos;
    dao::Database empresa, agenda, acceso, empresas;

    DataFolder()
    {
        db::reiniciaSesion();
        datos = tmp.path() + QStringLiteral("/Datos");
        // The folders as an installation ships them, written in another case on purpose.
        copyTree(QStringLiteral(APP_SOURCE_DIR "/data/Reports"), datos + QStringLiteral("/REPORTS"));
        copyTree(QStringLiteral(APP_SOURCE_DIR "/data/Modelos"), datos + QStringLiteral("/modelos"));
        QDir().mkpath(datos + QStringLiteral("/01"));
        auto& s = db::sesion();
        s.CarpetaDatos = datos;
        s.EmpresaActual = QStringLiteral("01");
        s.NombreEmpresa = QStringLiteral("DISTRIBUCIONES NORTE, S.L.");
        // Names the same file that is created below with forward slashes, here with the
        // backslashes of a Windows path, so code reading it has to cope with them.
        s.RutaBaseEmpresa = datos + QStringLiteral("\\01\\gesvornw.mdb");
        s.UsuarioActual = QStringLiteral("PEPE");
        s.ClaveBaseEmpresa = QStringLiteral("clave-empresa");
        s.ClaveAcceso = QStringLiteral("clave-acceso");
        empresa = createDatabase(datos + QStringLiteral("/01/gesvornw.mdb"), db::BaseDatos::Empresa,
                                 s.ClaveBaseEmpresa);
        agenda = createDatabase(datos + QStringLiteral("/01/Agenda.mdb"), db::BaseDatos::Agenda,
                                s.ClaveBaseEmpresa);
        acceso = createDatabase(datos + QStringLiteral("/Acceso.mdb"), db::BaseDatos::Acceso, s.ClaveAcceso);
        empresas = createDatabase(datos + QStringLiteral("/Empresas.mdb"), db::BaseDatos::Empresas, QString());
        s.dbEmpresa = empresa;
    }
    ~DataFolder() { db::reiniciaSesion(); }
};

}  // namespace fixture
