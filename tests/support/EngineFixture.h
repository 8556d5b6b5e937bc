#pragma once
// Helpers for the document engine's tests: a company work database in a temporary folder with
// the table recordsets open in the session, row builders and whole-table snapshots.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <memory>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Documento.h"
#include "engine/LineaHisto.h"

// Sets the company's decimals for the life of the object and puts the old ones back.
class SesionDecimales {
public:
    SesionDecimales(const QString& importe, const QString& precio)
        : m_importe(db::sesion().DecimalesImporte), m_precio(db::sesion().DecimalesPrecio) {
        db::sesion().DecimalesImporte = importe;
        db::sesion().DecimalesPrecio = precio;
    }
    ~SesionDecimales() {
        db::sesion().DecimalesImporte = m_importe;
        db::sesion().DecimalesPrecio = m_precio;
    }
    SesionDecimales(const SesionDecimales&) = delete;
    SesionDecimales& operator=(const SesionDecimales&) = delete;

private:
    QString m_importe;
    QString m_precio;
};

// What the engine said to the user, recorded. Each call is also handed to `siguiente` (the
// program's message boxes, which a ScriptedMsgBox answers in tests) unless it is null; with
// answers queued, Retry/Cancel questions take them instead.
struct AvisoGrabado {
    enum Tipo { Mensaje, Pregunta, Pitido, Estado } tipo = Mensaje;
    QString texto;
    int estilo = 0;
    int codigo = 0;
};

class AvisosGrabados : public engine::Avisos {
public:
    explicit AvisosGrabados(engine::Avisos* siguiente = nullptr);
    ~AvisosGrabados() override;
    AvisosGrabados(const AvisosGrabados&) = delete;
    AvisosGrabados& operator=(const AvisosGrabados&) = delete;

    void mensaje(const QString& texto, int estilo) override;
    bool reintentar(const QString& texto) override;
    void pitido() override;
    void estado(int codigo, const QString& texto = {}) override;

    // The next Retry/Cancel questions answer these, in order (true: Retry).
    void responde(bool reintentar) { m_respuestas.append(reintentar); }
    const QList<AvisoGrabado>& lista() const { return m_lista; }
    // Texts of the messages and questions shown.
    QStringList textos() const;
    bool contiene(const QString& parte) const;
    int pitidos() const;
    void limpia() { m_lista.clear(); }

private:
    engine::Avisos* m_siguiente;
    engine::Avisos* m_anterior;
    QList<AvisoGrabado> m_lista;
    QList<bool> m_respuestas;
};

// An empty work database ("gesvornw.mdb" in a temporary folder, or at `ruta`) opened as the
// company of the session, with its table recordsets open. Decimals 2 for amounts and prices,
// year 2024, user "PRUEBAS". The session is reset when the object goes.
class EmpresaMotor {
public:
    explicit EmpresaMotor(const QString& ruta = {});
    ~EmpresaMotor();
    EmpresaMotor(const EmpresaMotor&) = delete;
    EmpresaMotor& operator=(const EmpresaMotor&) = delete;

    QString ruta() const { return m_ruta; }
    // What the engine has said since the company was opened (handed on to the message boxes).
    AvisosGrabados& avisos() { return *m_avisos; }

    // Adds a row: numbers 0, texts empty, then `valores` by field name. Returns the counter of
    // the row when the table has one (IdHis, IdCab ...), else 0.
    qint64 alta(const QString& tabla, const QVariantMap& valores);
    // Changes fields of the row found by `indice` = `claves`.
    void cambia(const QString& tabla, const QString& indice, const QVariantList& claves,
                const QVariantMap& valores);
    // The whole row found by `indice` = `claves` (empty when missing).
    QVariantList fila(const QString& tabla, const QString& indice, const QVariantList& claves);
    double campo(const QString& tabla, const QString& indice, const QVariantList& claves,
                 const QString& campo);
    double campo(const QString& tabla, const QString& indice, const QVariantList& claves,
                 int ordinal);
    // Every row of a table in storage order, for before/after comparisons.
    QList<QVariantList> tabla(const QString& tabla);
    // The rows of a query, each as field name -> value.
    QList<QVariantMap> consulta(const QString& sql, const QVariantList& parametros = {});
    int filas(const QString& tabla);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ruta;
    std::unique_ptr<AvisosGrabados> m_avisos;
};

// A work company with its company row: company 0001 in a data folder (a temporary one, or
// `datos` to reopen a copy) with its CONTA folder and the companies database holding the row
// `ficha` (written only when the database is new), the row current in the session's
// rsEmpresas. The subclass adds its own masters.
class EmpresaConFicha : public EmpresaMotor {
public:
    EmpresaConFicha(const QString& ruta, const QString& datos, const QVariantMap& ficha);
    ~EmpresaConFicha();
    QString carpeta() const { return m_carpeta; }
    QString efe() const { return m_carpeta + "/CONTA/0001.EFE"; }

private:
    QTemporaryDir m_datos;
    QString m_carpeta;
};

// Whether another workstation (a connection of its own on the company database `ruta`) meets
// the lock of the row of `tabla` found by `indice` = `clave`; errors other than the lock are
// thrown on.
bool bloqueadaParaOtro(const QString& ruta, const QString& tabla, const QString& indice,
                       const QVariantList& clave);

// Compares two snapshots of a table, numbers within 1e-9; an empty text when equal, else a
// description of the first difference.
QString diferencia(const QList<QVariantList>& antes, const QList<QVariantList>& despues);

// Every row of some tables, for checking that an operation left them as they were.
struct FotoTablas {
    QStringList tablas;
    QMap<QString, QList<QVariantList>> filas;

    static FotoTablas de(EmpresaMotor& e, const QStringList& tablas);
    // The first difference against a later picture ("Tabla: ..."); empty when equal.
    QString compara(const FotoTablas& despues) const;
};

// The request of a customer document window of user "PRUEBAS" under `programa`: side "C",
// customer VAT regime, company "EMPRESA" with carriage and expenses at tax code "ORDINA".
engine::ContextoDocumento contextoDocumento(const QString& programa, const QString& clase = "A",
                                           const QString& serie = "A");

// A customer delivery-note line ("ALB", "SF") of 5 units of article ART1 in warehouse A1 at
// 10 for 50 with an average cost of 5, customer C1, series A, zone Z1, family F1, dated
// 15/03/2024.
engine::LineaHisto lineaDeAlbaran();
