#pragma once
// A temporary installation with the demo company "PRUEBA" open, for tests.
//
//   #include "support/EmpresaPrueba.h"
//   EmpresaPrueba emp;                       // data folder in a temp dir, VORNSOFT_ROOT set,
//                                            // signed on as VUDEDU, "PRUEBA" open
//   emp.cliente("C1", "PEREZ", {{"CliDto1", 5.0}});
//   emp.articulo("A1", "TORNILLO", 1.50);     // Articulo + its Almacen row in warehouse "01"
//   db::sesion().rsClientes.setIndex("CliCodKey"); ...
//
// EmpresaPrueba(EmpresaPrueba::SinAbrir) installs without signing on or opening anything, for
// tests that prepare the files first. The destructor closes everything, resets the session and
// restores VORNSOFT_ROOT. Never touches the user's home.

#include "db/Sesion.h"
#include "platform/db/Database.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

class EmpresaPrueba {
public:
    enum Modo { Abierta, SinAbrir };
    explicit EmpresaPrueba(Modo modo = Abierta);
    ~EmpresaPrueba();
    EmpresaPrueba(const EmpresaPrueba&) = delete;
    EmpresaPrueba& operator=(const EmpresaPrueba&) = delete;

    static constexpr const char* kClaveSupervisor = "supervisor";
    static constexpr const char* kClaveBase = "prueba-base";
    static constexpr const char* kClaveAcceso = "prueba-acceso";

    QString carpetaDatos() const;            // the data folder
    QString carpetaEmpresa() const;          // <data folder>/PRUEBA
    QString raiz() const;                    // VORNSOFT_ROOT of this fixture

    // Signs on as `usuario`, opens the shared databases and the company (as at start-up, with
    // ArranqueEnCurso true). Done by the Abierta constructor.
    void abre(const QString& empresa = "PRUEBA", const QString& usuario = "VUDEDU");
    // Closes the company and the shared databases (BorraProcesosUsuario and the rest).
    void cierra();

    // The open work database.
    dao::Database& base() const;

    // Row builders on the open company: fields not given take a new row's values.
    void fila(const QString& tabla, const QVariantMap& campos) const;
    void cliente(const QString& cod, const QString& nom, QVariantMap extra = {}) const;
    void proveedor(const QString& cod, const QString& nom, QVariantMap extra = {}) const;
    // An article and its stock row in `almacen`.
    void articulo(const QString& cod, const QString& nom, double precio, QVariantMap extra = {},
                  const QString& almacen = "01") const;
    void serie(const QString& cod, const QString& nom, QVariantMap extra = {}) const;
    void almacen(const QString& cod, const QString& nom) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_raizAnterior;
    bool m_teniaRaiz = false;
};
