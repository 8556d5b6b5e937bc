/*
 * Checks that the accounting program's databases can be reached and creates or updates accounts in
 * them on behalf of the db layer, which gets in through the callbacks installed by
 * instalaEnlaceContabilidad. Each request first finds the accounting folder, kept in the session,
 * and then looks at the file headers, because a database in the accounting program's own engine
 * cannot be opened here. The company's row in Empresas.mdb gives the account lengths per level,
 * while the accounts themselves are in the Maestro table of the company's DatCon.mdb. Failures are
 * shown to the user where they are found, so callers only have to test the result.
 */
#include "receivables/EnlaceConta.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include "db/Sesion.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"

extern char** environ;

namespace receivables {

namespace {

// Holds the key of the last user shown the unreadable-files notice; empty means nobody has been
// shown it yet.
QString& avisoIlegibleDadoA() {
    static QString usuario;
    return usuario;
}

// The result is false on every path, so a caller can show the message and fail in one return
// statement.
bool falla(const char* texto) {
    QApplication::beep();
    vb::MsgBox(QString::fromUtf8(texto), vb::vbExclamation);
    return false;
}

QString rutaEmpresas(const QString& carpeta) {
    return os::buscaRuta(carpeta, QStringLiteral("Empresas.mdb"));
}

QString rutaDatCon(const QString& carpeta, const QString& empresa) {
    return os::buscaRuta(carpeta, empresa.trimmed() + QStringLiteral("/DatCon.mdb"));
}

// The accounting program's own files: the notice once per sign-on, and the link taken on trust.
bool avisoIlegible() {
    // The added character keeps the key from being empty even when the user name is, so it never
    // matches the cleared state and the first notice still appears.
    const QString usuario = db::sesion().UsuarioActual + QLatin1Char('\x01');
    if (avisoIlegibleDadoA() != usuario) {
        avisoIlegibleDadoA() = usuario;
        vb::MsgBox(QString::fromUtf8(kMsgContaIlegible), vb::vbInformation);
    }
    return true;
}

// Account length of each level, with level n at index n - 1.
struct Estructura {
    QList<int> digitos;
};

// The accounting company's row: nullopt when missing. Throws DaoError when the file cannot
// be opened.
std::optional<Estructura> leeEmpresa(const QString& carpeta, const QString& empresa) {
    dao::OpenOptions op;
    op.readOnly = true;
    dao::Database b = dao::Database::open(rutaEmpresas(carpeta), op);
    dao::Recordset rs = b.openTable(QStringLiteral("Empresas"));
    rs.setIndex(QStringLiteral("EmpCod"));
    rs.seek(dao::SeekOp::Equal, {empresa.trimmed()});
    if (rs.noMatch()) return std::nullopt;
    Estructura e;
    // Nine entries are read in every case, so EmpDig1 lands at index 0 and EmpDig9 at index 8.
    for (int i = 1; i <= 9; ++i)
        e.digitos << rs[QStringLiteral("EmpDig") + QString::number(i)].toInt();
    return e;
}

dao::Database abreDatCon(const QString& carpeta, const QString& empresa) {
    dao::OpenOptions op;
    const QString clave = db::sesion().ClaveBaseEmpresa;
    if (!clave.isEmpty()) op.connect = QStringLiteral(";PWD=") + clave;
    return dao::Database::open(rutaDatCon(carpeta, empresa), op);
}

// Besides answering, this leaves the found row current, which CreaCuentaContable relies on before
// it calls edit().
bool existeCuenta(dao::Recordset& maestro, const QString& cuenta) {
    maestro.setIndex(QStringLiteral("MaeCod"));
    maestro.seek(dao::SeekOp::Equal, {cuenta});
    return !maestro.noMatch();
}

// Works out the level from the account's length and requires the parent account to exist already.
// With lengths 1, 2, 3, 5, 9, account "43000" has five characters, so it is level 4 and its parent
// is the first three, "430". Level 1 has no parent to look for. A null maestro counts as a missing
// parent.
NivelCuenta nivelCuenta(const QString& carpeta, const QString& empresa, const QString& cuenta,
                        dao::Recordset* maestro) {
    NivelCuenta r;
    std::optional<Estructura> e;
    try {
        e = leeEmpresa(carpeta, empresa);
    } catch (const dao::DaoError&) {
        falla(kMsgImposibleAbrirConta);
        return r;
    }
    if (!e) {
        falla(kMsgNoExisteEmpresaConta);
        return r;
    }
    r.nivel = NivelDeCuenta(e->digitos, cuenta);
    if (r.nivel == 0) {
        falla(kMsgEstructuraCuenta);
        return r;
    }
    if (r.nivel > 1) {
        // The level above sits at index nivel - 2, since the list counts from 0 and levels from 1.
        r.superior = cuenta.trimmed().left(e->digitos.value(r.nivel - 2));
        if (!maestro || !existeCuenta(*maestro, r.superior)) {
            QApplication::beep();
            vb::MsgBox(QStringLiteral("No existe la cuenta Superior: ") + r.superior +
                           QStringLiteral(" en Contabilidad. Deberá ser creada previamente."),
                       vb::vbExclamation);
            return r;
        }
    }
    r.ok = true;
    return r;
}

// Either accounting database is of the accounting program's own engine.
bool contabilidadIlegible(const QString& carpeta, const QString& empresa) {
    return EsBaseJet(rutaEmpresas(carpeta)) || EsBaseJet(rutaDatCon(carpeta, empresa));
}

// Fills the current row; the caller must have called edit() or addNew() before and calls update()
// afterwards.
void escribeCuenta(dao::Recordset& rs, const db::DatosCuentaContable& d, const NivelCuenta& n) {
    // The SWIFT code is split 4-2-2-3 over its columns: "ABCDESMMXXX" gives ABCD, ES, MM and XXX.
    // An eight-character code leaves the last part empty.
    const QString swift = d.swift;
    const std::pair<const char*, QVariant> campos[] = {
        {"MaeCod", d.cuenta.trimmed()},
        {"MaeNom", d.nombre},
        {"MaeDom", d.domicilio},
        {"MaePob", d.poblacion},
        {"MaePro", d.provincia},
        {"MaePos", d.postal},
        {"MaeNif", d.nif},
        {"MaeNiv", n.nivel},
        {"MaeSup", n.superior},
        {"MaeCon", d.contacto},
        {"MaeTel", d.telefono},
        {"MaeFax", d.fax},
        {"MaeMov", d.movil},
        {"MaeEma", d.email.left(50)},
        {"MaeObs", d.observaciones},
        {"MaeCCCN", d.iban},
        {"SWBanco", swift.mid(0, 4)},
        {"SWPais", swift.mid(4, 2)},
        {"SWLoc", swift.mid(6, 2)},
        {"SWSuc", swift.mid(8, 3)},
        {"Pais", d.pais},
        {"PaisBanco", d.paisBanco},
        {"MaeRet", 0}};
    for (const auto& [campo, valor] : campos)
        rs.setValue(QString::fromLatin1(campo), valor);
}

// Runs `paso` until it succeeds: a row locked in the accounting data is waited for (one OK per
// attempt), any other error asks Retry or Cancel. False when the user cancelled.
bool conReintento(const std::function<void()>& paso, dao::Recordset& rs) {
    // Every attempt runs the whole step again, so the step must position the row and start its own
    // edit.
    for (;;) {
        try {
            paso();
            return true;
        } catch (const dao::DaoError& e) {
            // A locked row offers no way to cancel: the loop goes on until the row is free or
            // another error comes up.
            if (e.number() == dao::err::RowLocked) {
                vb::MsgBox(QString::fromUtf8(kMsgBloqueoConta), vb::vbExclamation);
                continue;
            }
            const QVariant r = vb::MsgBox(QStringLiteral("Número de error: ") +
                                              QString::number(e.number()) + QLatin1Char('\r') +
                                              e.description(),
                                          vb::vbRetryCancel + vb::vbCritical);
            if (r.toInt() != vb::vbRetry) {
                // After Cancel, a half-made edit is dropped so that the recordset is not left in
                // edit mode; with none open there is nothing to cancel.
                if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
                return false;
            }
        }
    }
}

} // namespace

void instalaEnlaceContabilidad() {
    db::EnlaceContable e;
    e.compruebaEnlace = [](const QString& empresa) { return receivables::CompruebaEnlaceContable(empresa); };
    e.creaCuenta = [](const db::DatosCuentaContable& d) { return receivables::CreaCuentaContable(d); };
    db::instalaEnlaceContable(std::move(e));
}

// The session's value wins; otherwise the first environment variable whose name starts with QZW
// supplies the text after its equals sign, and the search ends there even if that text is empty.
// An empty result is not remembered as an answer, so the next call searches again.
QString CarpetaContabilidadActual() {
    db::Sesion& s = db::sesion();
    if (!s.CarpetaContabilidad.isEmpty()) return s.CarpetaContabilidad;
    for (char** e = environ; e && *e && **e; ++e) {
        const QString texto = QString::fromLocal8Bit(*e);
        if (!texto.startsWith(QLatin1String("QZW"))) continue;
        const int igual = texto.indexOf(QLatin1Char('='));
        s.CarpetaContabilidad = igual < 0 ? QString() : texto.mid(igual + 1);
        break;
    }
    return s.CarpetaContabilidad;
}

// Returns 0 when no level has the account's trimmed length. The loop does not stop at a match, so
// of two levels with equal lengths the deeper one wins: 1, 3, 3 with a three-character account
// gives 3. The test on largo keeps an empty account from matching a level of length 0.
int NivelDeCuenta(const QList<int>& digitos, const QString& cuenta) {
    const int largo = int(cuenta.trimmed().size());
    int nivel = 0;
    for (int i = 0; i < digitos.size() && i < 9; ++i)
        if (digitos[i] == largo && largo > 0) nivel = i + 1;
    return nivel;
}

// Recognises the engine by the signature at byte 4 of the file. A file that cannot be opened gives
// false, so a missing database is reported later, when opening it fails.
bool EsBaseJet(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray cabecera = f.read(32);
    return cabecera.mid(4, 15) == "Standard Jet DB" || cabecera.mid(4, 15) == "Standard ACE DB";
}

bool CompruebaEnlaceContable(const QString& empresa) {
    const QString carpeta = CarpetaContabilidadActual();
    if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir())
        return falla(db::kMsgContabilidadNoInstalada);
    const QString ruta = rutaEmpresas(carpeta);
    // The company's row cannot be looked up in such a file, so the link is accepted without
    // checking that the company exists.
    if (EsBaseJet(ruta)) return avisoIlegible();
    try {
        if (!leeEmpresa(carpeta, empresa)) return falla(kMsgNoExisteEmpresaConta);
        return true;
    } catch (const dao::DaoError& e) {
        // A file that exists but is reported as damaged is treated like one of the other engine; a
        // missing file goes on to the failure below.
        if (e.number() == dao::err::DatabaseDamaged && QFile::exists(ruta)) return avisoIlegible();
        return falla(kMsgImposibleAbrirConta);
    }
}

NivelCuenta CompruebaNivelCuenta(const QString& empresa, const QString& cuenta) {
    const QString carpeta = CarpetaContabilidadActual();
    if (carpeta.isEmpty()) {
        falla(db::kMsgContabilidadNoInstalada);
        return {};
    }
    if (contabilidadIlegible(carpeta, empresa)) {
        falla(kMsgCreeCuentaEnConta);
        return {};
    }
    try {
        dao::Database datos = abreDatCon(carpeta, empresa);
        dao::Recordset maestro = datos.openTable(QStringLiteral("Maestro"));
        return nivelCuenta(carpeta, empresa, cuenta, &maestro);
    } catch (const dao::DaoError&) {
        falla(kMsgImposibleAbrirConta);
        return {};
    }
}

bool CreaCuentaContable(const db::DatosCuentaContable& d) {
    const QString carpeta = CarpetaContabilidadActual();
    if (carpeta.isEmpty()) return falla(db::kMsgContabilidadNoInstalada);
    // An empty account fails without a message.
    if (d.cuenta.trimmed().isEmpty()) return false;
    // Here an unreadable database is a failure, unlike in CompruebaEnlaceContable, because a row
    // has to be read or written in it.
    if (contabilidadIlegible(carpeta, d.empresa)) return falla(kMsgCreeCuentaEnConta);
    // Declared outside the try block because the level check and the write below still need both
    // open.
    dao::Database datos;
    dao::Recordset maestro;
    try {
        datos = abreDatCon(carpeta, d.empresa);
        maestro = datos.openTable(QStringLiteral("Maestro"));
    } catch (const dao::DaoError& e) {
        if (e.number() == dao::err::DatabaseDamaged) return falla(kMsgCreeCuentaEnConta);
        return falla(kMsgImposibleAbrirConta);
    }
    const NivelCuenta nivel = nivelCuenta(carpeta, d.empresa, d.cuenta, &maestro);
    if (!nivel.ok) return false;
    const bool existe = existeCuenta(maestro, d.cuenta.trimmed());
    // Without crearOActualizar nothing is written: the answer is whether the account exists, given
    // only after its level and parent have passed.
    if (!d.crearOActualizar) return existe ? true : falla(kMsgNoExisteCuenta);
    // With optimistic locking the row is locked at update() rather than at edit(), so a conflict
    // with another user can surface there, inside the retried step.
    maestro.setLockEdits(false);
    bool bien = conReintento(
        [&] {
            if (existe) {
                // Seeks again on each attempt so that edit() works on the account's own row.
                existeCuenta(maestro, d.cuenta.trimmed());
                maestro.edit();
            } else {
                maestro.addNew();
            }
            escribeCuenta(maestro, d, nivel);
            maestro.update();
        },
        maestro);
    maestro.close();
    datos.close();
    return bien;
}

namespace prueba {
// Makes the next unreadable-files notice appear again, even for the same user.
void olvidaAvisoIlegible() {
    avisoIlegibleDadoA().clear();
}
} // namespace prueba

} // namespace receivables
