/*
 * Gives each fixture its own copy of a data folder that is installed once per process, points the
 * environment at it and opens the company through the global session. The row builders then write
 * to whatever company that session has open. The environment variable and the session belong to
 * the whole process, so two live fixtures would disturb each other: destroying one resets the
 * session the other is using.
 */
#include "support/EmpresaPrueba.h"

#include "db/Apertura.h"
#include "db/Compartidas.h"
#include "db/Filas.h"
#include "db/Instalacion.h"
#include "db/Tablas.h"

#include "platform/os/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

namespace {

// One installation per test process, copied for every fixture: installing takes longer than
// copying a handful of files.
QString instalacionModelo() {
    // Static, so the model folder lasts until the process ends and later fixtures can still copy
    // it.
    static QTemporaryDir dir;
    static bool hecha = false;
    if (!hecha) {
        db::OpcionesInstalacion o;
        o.carpeta = dir.path() + "/datos";
        o.claveSupervisor = EmpresaPrueba::kClaveSupervisor;
        o.claveBase = EmpresaPrueba::kClaveBase;
        o.claveAcceso = EmpresaPrueba::kClaveAcceso;
        // The ini must name the copied folder and not this model, so the constructor writes one
        // for each fixture.
        o.escribeIni = false;
        const db::ResultadoInstalacion r = db::InstalaCarpetaDatos(o);
        // Ends the whole test process, since no fixture could be built without the model.
        if (!r.ok) qFatal("Instalación de prueba fallida: %s", qPrintable(r.error));
        hecha = true;
    }
    return dir.path() + "/datos";
}

}  // namespace

EmpresaPrueba::EmpresaPrueba(Modo modo) {
    // qgetenv() gives an empty value both for an unset and for an empty variable; this flag lets
    // the destructor tell them apart.
    m_teniaRaiz = qEnvironmentVariableIsSet("VORNSOFT_ROOT");
    m_raizAnterior = qgetenv("VORNSOFT_ROOT");
    qputenv("VORNSOFT_ROOT", raiz().toLocal8Bit());
    os::copiaArbol(instalacionModelo(), carpetaDatos());
    QDir().mkpath(raiz() + "/Vorn");
    QFile ini(raiz() + "/Vorn/VornSoft.ini");
    if (ini.open(QIODevice::WriteOnly)) {
        ini.write(QStringLiteral("DirGes=%1\r\nClaveBaseDatos=%2\r\nClaveAcceso=%3\r\n")
                      .arg(carpetaDatos(), kClaveBase, kClaveAcceso)
                      .toLocal8Bit());
        ini.close();
    }
    db::reiniciaSesion();
    // The call returns a reference to the setting itself; the destructor does not put the old wait
    // back, so it stays 0 for later fixtures.
    db::EsperaCierreTablasMs() = 0;
    if (modo == Abierta) abre();
}

// The databases are closed here, before the member m_dir is destroyed and deletes the folder that
// holds them.
EmpresaPrueba::~EmpresaPrueba() {
    cierra();
    db::reiniciaSesion();
    if (m_teniaRaiz) qputenv("VORNSOFT_ROOT", m_raizAnterior);
    else qunsetenv("VORNSOFT_ROOT");
}

QString EmpresaPrueba::raiz() const { return m_dir.path(); }
QString EmpresaPrueba::carpetaDatos() const { return m_dir.path() + "/datos"; }
QString EmpresaPrueba::carpetaEmpresa() const { return carpetaDatos() + "/PRUEBA"; }

void EmpresaPrueba::abre(const QString& empresa, const QString& usuario) {
    db::Sesion& s = db::sesion();
    // AbreBasesCompartidas() takes no arguments, so the folder, the passwords and the user have to
    // be in the session before it runs.
    s.CarpetaDatos = carpetaDatos();
    s.ClaveBaseEmpresa = kClaveBase;
    s.ClaveAcceso = kClaveAcceso;
    s.UsuarioActual = usuario;
    s.EmpresaActual = empresa;
    s.ArranqueEnCurso = true;
    db::AbreBasesCompartidas();
    // The company change is given a modifiable copy, and the code it holds afterwards becomes the
    // current company.
    QString codigo = empresa;
    db::CambiaDeEmpresa(codigo);
    s.EmpresaActual = codigo;
}

void EmpresaPrueba::cierra() {
    db::BorraProcesosUsuario();
    db::CierraBasesCompartidas();
}

// A reference into the session, not a copy: it follows whichever company is open.
dao::Database& EmpresaPrueba::base() const { return db::sesion().dbEmpresa; }

void EmpresaPrueba::fila(const QString& tabla, const QVariantMap& campos) const {
    // Prefers the recordset the session already has open for the table, and goes through the
    // database when there is none.
    if (dao::Recordset* rs = db::RecordsetDeTabla(tabla); rs && rs->isOpen())
        db::AnadeFila(*rs, campos);
    else
        db::AnadeFila(base(), tabla, campos);
}

// `cod` replaces any CliCod in `extra`, whereas a CliNom in `extra` wins over `nom`. proveedor()
// and serie() follow the same rule.
void EmpresaPrueba::cliente(const QString& cod, const QString& nom, QVariantMap extra) const {
    extra.insert("CliCod", cod);
    if (!extra.contains("CliNom")) extra.insert("CliNom", nom);
    fila("Clientes", extra);
}

void EmpresaPrueba::proveedor(const QString& cod, const QString& nom, QVariantMap extra) const {
    extra.insert("ProCod", cod);
    if (!extra.contains("ProNom")) extra.insert("ProNom", nom);
    fila("Prove", extra);
}

void EmpresaPrueba::articulo(const QString& cod, const QString& nom, double precio,
                             QVariantMap extra, const QString& almacen) const {
    QVariantMap art{{"ArtCod", cod}, {"ArtNom", nom}, {"ArtFam", "GEN"}, {"ArtIva", "ORDINA"}};
    QVariantMap alm{{"AlmCod", almacen}, {"AlmArt", cod}, {"AlmSer", "N"}, {"AlmPreV", precio}};
    // The prefix of the key picks the row: {"AlmSMin", 2} goes to Almacen, {"ArtFam", "X"} to
    // Articulo in place of "GEN". The test is case sensitive, and an AlmCod given here overrides
    // `almacen`.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        (it.key().startsWith("Alm") ? alm : art).insert(it.key(), it.value());
    fila("Articulo", art);
    fila("Almacen", alm);
}

void EmpresaPrueba::serie(const QString& cod, const QString& nom, QVariantMap extra) const {
    extra.insert("SerCod", cod);
    if (!extra.contains("SerNom")) extra.insert("SerNom", nom);
    fila("Series", extra);
}

void EmpresaPrueba::almacen(const QString& cod, const QString& nom) const {
    fila("NomAlm", {{"NAlmCod", cod}, {"NAlmNom", nom}});
}
