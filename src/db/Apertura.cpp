#include "db/Apertura.h"
#include "db/FicherosPendientes.h"

#include "db/Actualiza.h"
#include "db/Codigos.h"
#include "db/Esquema.h"
#include "db/Ganchos.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/os/Paths.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <optional>

Q_LOGGING_CATEGORY(lcDb, "telvar.db")

namespace db {

namespace {

const QString kBaseTrabajo = QStringLiteral("gesvornw.mdb");
const QString kBaseAgenda = QStringLiteral("Agenda.mdb");

void pita() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

// Tables that the opening copies empty from the template when they are missing.
bool seCopiaDeBase0(const QString& tabla) {
    for (const char* t : {"HistoAnu", "HistoCon", "FactuAnu"})
        if (tabla.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Copies a template database into place and gives it the company databases' password.
void copiaPlantilla(const QString& plantilla, const QString& destino) {
    dao::Workspace::copyDatabaseFile(plantilla, destino);
    const QString clave = sesion().ClaveBaseEmpresa;
    if (clave.isEmpty()) return;
    dao::Database d = dao::Database::open(destino, true, false);
    d.newPassword(QString(), clave);
    d.close();
}

// Where in the opening an error happened: some errors are handled by stage.
enum class Etapa { Otra, PrimeraApertura, BaseTrabajo, Tabla, BaseAgenda, TablaAgenda };

struct Reinicio {};  // start again from the work database (another holder released it)

class PoliticaApertura {
public:
    // Runs one step of the opening, handling its errors; returns when the step is done or
    // skipped. Throws Reinicio for a database held exclusively elsewhere, FinDelPrograma when
    // the program must end.
    template <typename F>
    void paso(Etapa etapa, F&& f, const QString& tabla = QString()) {
        int reintentos = 0;
        for (;;) {
            try {
                f();
                return;
            } catch (const dao::DaoError& e) {
                if (!trata(e, etapa, tabla)) return;  // skip the step
                if (++reintentos > 5) otroError(e);   // the remedy did not help
            }
        }
    }

private:
    // True: retry the step; false: skip it.
    bool trata(const dao::DaoError& e, Etapa etapa, const QString& tabla) {
        Sesion& s = sesion();
        switch (e.number()) {
        case dao::err::WrongPassword:
            // The company's own databases: nothing works without them, and a skipped step
            // would only end in an error number that tells the user nothing.
            if (etapa == Etapa::BaseTrabajo || etapa == Etapa::BaseAgenda) claveBaseNoValida();
            return false;
        case dao::err::PasswordChangeRefused:
        case dao::err::PathFileAccess:
        case dao::err::NoCurrentRecord:
            return false;
        case dao::err::FileNotFound:
            if (etapa == Etapa::PrimeraApertura) return false;
            break;
        case dao::err::PermissionDenied:
            vb::MsgBox(QStringLiteral("El programa ya está abierto. "), vb::vbCritical);
            TerminaPrograma(QStringLiteral("El programa ya está abierto."));
        case dao::err::ObjectNotFound:
            if (etapa == Etapa::Tabla && !tabla.isEmpty()) {
                if (CreaTablaPorNombre(tabla)) return true;
                if (seCopiaDeBase0(tabla)) {
                    CopiaTablaBase0(tabla);
                    return true;
                }
                vb::MsgBox(QStringLiteral("No existe la tabla %1 en la base de datos de la "
                                          "empresa. Debe reponer las copias de seguridad.")
                               .arg(tabla),
                           vb::vbCritical);
                TerminaPrograma(QStringLiteral("Falta la tabla ") + tabla);
            }
            break;
        case dao::err::FileNotFoundDb:
            if (etapa == Etapa::BaseTrabajo) {
                reponeBaseTrabajo();
                return true;
            }
            if (etapa == Etapa::BaseAgenda) {
                copiaPlantilla(RutaEnDatos(QStringLiteral("agenda.mdb")),
                               CarpetaEmpresa() + '/' + kBaseAgenda);
                return true;
            }
            break;
        case dao::err::PathNotFoundDb:
            if (!s.CarpetaDatos.isEmpty()) {
                QDir().mkpath(CarpetaEmpresa());
                copiaPlantilla(RutaEnDatos(QStringLiteral("base0.mdb")), s.RutaBaseEmpresa);
                return true;
            }
            break;
        case dao::err::DatabaseDamaged: {
            if (++m_reparaciones > 3) {
                vb::MsgBox(QStringLiteral("Imposible recuperarla. Debe reponer las copias de "
                                          "seguridad."),
                           vb::vbCritical);
                TerminaPrograma(QStringLiteral("Base de datos dañada"));
            }
            vb::MsgBox(e.description() + QStringLiteral(" Intentaremos recuperarla"),
                       vb::vbCritical);
            // The damaged file is the one being opened: the agenda in its stages.
            const bool agenda = etapa == Etapa::BaseAgenda || etapa == Etapa::TablaAgenda;
            if (agenda && s.dbAgenda.isOpen()) s.dbAgenda.close();
            if (!agenda && s.dbEmpresa.isOpen()) s.dbEmpresa.close();
            try {
                dao::Workspace::repairDatabase(agenda ? s.RutaAgenda : s.RutaBaseEmpresa,
                                               ConexionEmpresa());
            } catch (const dao::DaoError&) {
                // Counted as one more failed try at the next opening attempt.
            }
            if (etapa == Etapa::Tabla || etapa == Etapa::TablaAgenda) throw Reinicio{};
            return true;
        }
        case dao::err::HeldExclusively: {
            const int r = vb::MsgBox(
                QStringLiteral("Otro puesto tiene la base de datos de la empresa abierta en "
                               "exclusiva. Pulse Reintentar cuando haya terminado."),
                vb::vbRetryCancel | vb::vbExclamation);
            if (r == vb::vbRetry) throw Reinicio{};
            TerminaPrograma(QStringLiteral("Base de datos en uso exclusivo"));
        }
        default:
            break;
        }
        otroError(e);
    }

    [[noreturn]] void claveBaseNoValida() {
        const QString texto =
            sesion().ClaveBaseEmpresa.isEmpty()
                ? QStringLiteral("Falta la contraseña de las bases de datos (ClaveBaseDatos) en "
                                 "VornSoft.ini. La empresa no se puede abrir.")
                : QStringLiteral("La contraseña de las bases de datos (ClaveBaseDatos) de "
                                 "VornSoft.ini no es la de esta empresa. La empresa no se puede "
                                 "abrir.");
        vb::MsgBox(texto, vb::vbCritical);
        TerminaPrograma(QStringLiteral("Contraseña de las bases de datos no válida"));
    }

    [[noreturn]] void otroError(const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
                   vb::vbRetryCancel | vb::vbCritical);
        TerminaPrograma(QStringLiteral("Error %1 al abrir la empresa").arg(e.number()));
    }

    // The work database is missing from an existing company folder. A new company (its folder
    // made by this opening) takes the empty template at once; an existing company is never
    // replaced by an empty one without the user's word.
    void reponeBaseTrabajo() {
        Sesion& s = sesion();
        if (!m_carpetaNueva) {
            const int r = vb::MsgBox(
                QStringLiteral("No se encuentra la base de datos de la empresa:\r%1\r\r"
                               "¿Desea crear una base de datos vacía? Si la empresa tenía datos, "
                               "responda No y reponga las copias de seguridad.")
                    .arg(QDir::toNativeSeparators(s.RutaBaseEmpresa)),
                vb::vbYesNo | vb::vbExclamation | vb::vbDefaultButton2);
            if (r != vb::vbYes)
                TerminaPrograma(QStringLiteral("Falta la base de datos de la empresa"));
        }
        copiaPlantilla(RutaEnDatos(QStringLiteral("base0.mdb")), s.RutaBaseEmpresa);
    }

public:
    bool m_carpetaNueva = false;

private:
    int m_reparaciones = 0;
};

// `empresa` / `agenda`: handles the opening already has on those files (shared, the password
// given), taken instead of opening them again; a start again opens them anew.
void abreDesdeBaseTrabajo(PoliticaApertura& p, dao::Database& empresa, dao::Database& agenda) {
    Sesion& s = sesion();
    s.RutaAgenda = CarpetaEmpresa() + '/' + kBaseAgenda;
    p.paso(Etapa::BaseTrabajo, [&] {
        if (s.dbEmpresa.isOpen()) s.dbEmpresa.close();
        s.dbEmpresa = dao::Database();
        if (empresa.isOpen())
            s.dbEmpresa = std::exchange(empresa, dao::Database());
        else
            s.dbEmpresa = dao::Database::open(s.RutaBaseEmpresa, false, false, ConexionEmpresa());
    });
    // Series is opened first and stays open through the structure check, which only reads
    // definitions; the tables' round then leaves it as it stands.
    bool seriesAbierta = false;
    p.paso(Etapa::Tabla, [&] {
        s.rsSeries = s.dbEmpresa.openTable(QStringLiteral("Series"));
        seriesAbierta = true;
    }, QStringLiteral("Series"));
    p.paso(Etapa::Otra, [&] { CompruebaEstructura(QStringLiteral("dbSer")); });
    for (const QString& t : ordenApertura()) {
        dao::Recordset* rs = RecordsetDeTabla(t);
        if (rs == &s.rsSeries && seriesAbierta && s.rsSeries.isOpen()) continue;
        p.paso(Etapa::Tabla, [&] { *rs = s.dbEmpresa.openTable(t); }, t);
    }
    p.paso(Etapa::BaseAgenda, [&] {
        if (s.dbAgenda.isOpen()) s.dbAgenda.close();
        if (agenda.isOpen())
            s.dbAgenda = std::exchange(agenda, dao::Database());
        else
            s.dbAgenda = dao::Database::open(s.RutaAgenda, false, false, ConexionEmpresa());
    });
    p.paso(Etapa::TablaAgenda, [&] {
        s.rsAgenda = s.dbAgenda.openTable(QStringLiteral("Agenda"));
    });
    if (ganchos().panelEstado) ganchos().panelEstado(6, s.UsuarioActual);
    if (!s.EstructuraAlDia) ActualizaEstructura();
    // Lines of accounting postings that a workstation left on their way to their file; when
    // the database is busy they wait for the next posting or opening.
    try {
        QString error;
        if (!CompletaFicherosPendientes(&error)) qCWarning(lcDb) << error;
    } catch (const dao::DaoError& e) {
        qCWarning(lcDb) << "pending posting-file lines:" << e.number() << e.description();
    }
}

}  // namespace

QString RutaEnDatos(const QString& relativa) {
    return os::buscaRuta(sesion().CarpetaDatos, relativa);
}

QString CarpetaEmpresa() {
    // The company folder is the part of RutaBaseEmpresa after the data folder up to the next
    // separator.
    const Sesion& s = sesion();
    QString ruta = os::aBarras(s.RutaBaseEmpresa);
    const QString datos = os::aBarras(s.CarpetaDatos);
    if (!datos.isEmpty() && ruta.startsWith(datos + '/')) {
        const QString resto = ruta.mid(datos.size() + 1);
        return datos + '/' + resto.section('/', 0, 0);
    }
    return QFileInfo(ruta).absolutePath();
}

QString FormatoDecimales(const QString& decimales) {
    static const char* const kFormatos[] = {
        "####,###,###,##0", "##,###,###,##0.0", "#,###,###,##0.00", "####,###,##0.000",
        "###,###,##0.0000", "##,###,##0.00000", "#,###,##0.000000", "####,##0.0000000",
        "###,##0.00000000", "##,##0.000000000",
    };
    if (decimales.size() == 1 && decimales[0] >= '0' && decimales[0] <= '9')
        return QString::fromLatin1(kFormatos[decimales[0].unicode() - '0']);
    return QStringLiteral("#,###,###,##0.00");
}

void LeeSeparadorDecimal() {
    // The program writes numbers with the same marks on every workstation.
    sesion().SeparadorDecimal = vb::Format(10.0 / 3.0, QStringLiteral("0.00")).mid(1, 1);
}

void LeeSeparadorMiles() {
    sesion().SeparadorMiles =
        sesion().SeparadorDecimal == QLatin1String(".") ? QStringLiteral(",") : QStringLiteral(".");
}

bool EjercicioCerrado(QDate* fecha) {
    dao::Recordset& h = sesion().rsHisto;
    if (!h.isOpen()) return false;
    h.setIndex(QStringLiteral("HisAlmRefKey"));
    h.seek(QStringLiteral(">="), QVariantList{QStringLiteral("CIERRE"),
                                              QStringLiteral("ANUALGESTI.VORN"),
                                              QDate(1899, 12, 30), 0});
    if (h.noMatch() || h.eof()) return false;
    if (h["HisAlm"].toString() != QLatin1String("CIERRE") ||
        h["HisRef"].toString() != QLatin1String("ANUALGESTI.VORN"))
        return false;
    if (fecha) *fecha = h["HisFec"].value().toDate();
    return true;
}

namespace {

// A database file as this run knows it: its place, its inode and the moment it was made. A file
// put in its place (a copy, a compaction, a restored backup) is another file.
struct Identidad {
    QString ruta;
    quint64 dispositivo = 0;
    quint64 inodo = 0;
    qint64 creado = 0;
    bool operator==(const Identidad&) const = default;
};

std::optional<Identidad> identidadDe(const QString& ruta) {
    struct statx st {};
    const QByteArray nombre = QFile::encodeName(QFileInfo(ruta).absoluteFilePath());
    if (::statx(AT_FDCWD, nombre.constData(), 0, STATX_INO | STATX_BTIME, &st) != 0 ||
        !(st.stx_mask & STATX_BTIME))
        return std::nullopt;  // without its birth a replaced file could not be told apart
    return Identidad{QString::fromLocal8Bit(nombre),
                     (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor, st.stx_ino,
                     qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec};
}

// Files seen with a password in this run. Nothing in the program takes a password away, so
// such a file needs no exclusive open to be protected again.
std::mutex g_protegidasMutex;
QList<Identidad> g_protegidas;

bool constaProtegida(const QString& ruta) {
    const auto id = identidadDe(ruta);
    if (!id) return false;
    std::lock_guard g(g_protegidasMutex);
    return g_protegidas.contains(*id);
}

void anotaProtegida(const QString& ruta) {
    const auto id = identidadDe(ruta);
    if (!id) return;
    std::lock_guard g(g_protegidasMutex);
    // One entry per place: a file that replaced an older one takes its entry.
    g_protegidas.removeIf([&](const Identidad& o) { return o.ruta == id->ruta; });
    g_protegidas.append(*id);
}

}  // namespace

void ProtegeBaseAbierta(const dao::Database& base) {
    const QString clave = sesion().ClaveBaseEmpresa;
    if (clave.isEmpty() || !base.isOpen()) return;
    try {
        base.newPassword(QString(), clave);
        anotaProtegida(base.path());
    } catch (const dao::DaoError& e) {
        // A wrong old password: the file has one already.
        if (e.number() == dao::err::WrongPassword) anotaProtegida(base.path());
    }
}

void ProtegeBasesEmpresa(dao::Database* empresa, dao::Database* agenda) {
    Sesion& s = sesion();
    s.RutaAgenda = CarpetaEmpresa() + '/' + kBaseAgenda;
    if (s.ClaveBaseEmpresa.isEmpty()) return;
    for (const auto& [ruta, conserva] : {std::pair{s.RutaBaseEmpresa, empresa}, std::pair{s.RutaAgenda, agenda}}) {
        if (constaProtegida(ruta)) continue;
        try {
            // A handle kept for the opening is opened as the opening opens it, with the
            // password: a file holding another one refuses it here as it did without.
            dao::Database d = dao::Database::open(ruta, true, false, conserva ? ConexionEmpresa() : QString());
            ProtegeBaseAbierta(d);
            if (conserva && d.makeShared())
                *conserva = d;
            else
                d.close();
        } catch (const dao::DaoError& e) {
            // Refused for want of the password: it has one. Otherwise another workstation has
            // it open.
            if (e.number() == dao::err::WrongPassword) anotaProtegida(ruta);
        }
    }
}

void CompactaBaseEmpresa() {
    const Sesion& s = sesion();
    const int pos = s.RutaBaseEmpresa.indexOf(kBaseTrabajo, 0, Qt::CaseInsensitive);
    if (pos < 0) return;
    const QString carpeta = s.RutaBaseEmpresa.left(pos);
    QFile::remove(carpeta + QStringLiteral("NewGes.mdb"));
    try {
        dao::Workspace::compactInPlace(s.RutaBaseEmpresa, ConexionEmpresa());
        dao::Workspace::repairDatabase(s.RutaBaseEmpresa, ConexionEmpresa());
    } catch (const dao::DaoError& e) {
        for (const auto& item : e.errors())
            vb::MsgBox(QStringLiteral("¡Falló la Apertura \rNúmero de error: %1\r%2")
                           .arg(item.number)
                           .arg(item.description));
    }
}

void AbreFicheros() {
    Sesion& s = sesion();
    if (s.ClaveBaseEmpresa.isEmpty()) ConexionEmpresa();  // loads the installation's passwords
    PoliticaApertura p;
    // Handles on the work database and the agenda taken alone on the way (the first opening's
    // copies, the protection) and kept open, shared, for the opening.
    dao::Database empresa, agenda;
    p.paso(Etapa::Otra, [] { InicializaConstantes(); });
    p.paso(Etapa::Otra, [] {
        LeeSeparadorDecimal();
        LeeSeparadorMiles();
    });
    p.paso(Etapa::Otra, [&] {
        const QString carpeta = CarpetaEmpresa();
        if (!QFileInfo::exists(carpeta)) {
            p.m_carpetaNueva = true;
            if (!QDir().mkpath(carpeta)) dao::DaoError::raise(dao::err::PathFileAccess);
        }
    });
    if (s.ArranqueEnCurso) {
        s.ArranqueEnCurso = false;
        p.paso(Etapa::PrimeraApertura, [&] {
            if (!QFileInfo::exists(s.RutaBaseEmpresa)) return;
            if (dao::Workspace::isInUse(s.RutaBaseEmpresa)) return;  // others are in
            // One exclusive handle for the four copies and the work database's protection,
            // which then goes on shared as the opening's own.
            try {
                CopiaTablasBase0({QStringLiteral("CabAux"), QStringLiteral("CabPan"),
                                  QStringLiteral("EtiArt"), QStringLiteral("HistoCon")},
                                 true, &empresa);
            } catch (const dao::DaoError&) {
            }
        });
    }
    p.paso(Etapa::Otra, [&] { ProtegeBasesEmpresa(empresa.isOpen() ? nullptr : &empresa, &agenda); });
    for (;;) {
        try {
            abreDesdeBaseTrabajo(p, empresa, agenda);
            return;
        } catch (const Reinicio&) {
            qCInfo(lcDb) << "Reapertura de" << s.RutaBaseEmpresa;
        }
    }
}

void CambiaDeEmpresa(QString& codigo) {
    Sesion& s = sesion();
    s.CarpetaPrograma = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QString();
    if (s.CarpetaPrograma.isEmpty()) {
        vb::MsgBox(QStringLiteral("Error al establecer el entorno. Función: CambiaDeEmpresa. "
                                  "Módulo: General."),
                   vb::vbCritical);
        TerminaPrograma(QStringLiteral("Error al establecer el entorno"));
    }
    if (!s.CarpetaDatos.isEmpty()) QDir::setCurrent(s.CarpetaDatos);

    dao::Recordset& e = s.rsEmpresas;
    e.setIndex(QStringLiteral("EmpCodKey"));
    e.seek(QStringLiteral("="), codigo);
    if (e.noMatch()) {
        pita();
        vb::MsgBox(QStringLiteral("Error al buscar la Empresa. Nos situamos en la primera."),
                   vb::vbCritical);
        e.moveFirst();
        if (e.eof()) dao::DaoError::raise(dao::err::NoCurrentRecord);
        codigo = e["EmpCod"].toString();
        e.seek(QStringLiteral("="), codigo);
    }
    auto situa = [&] {
        e.setIndex(QStringLiteral("EmpCodKey"));
        e.seek(QStringLiteral("="), codigo);
        if (e.noMatch()) dao::DaoError::raise(dao::err::NoCurrentRecord);
    };

    s.EjercicioActual = QStringLiteral("0");
    s.EmpresaEnlazada.clear();
    s.NombreEmpresa.clear();
    if (!e["EmpAno"].isNull()) s.EjercicioActual = e["EmpAno"].toString();
    if (!e["EmpConta"].isNull()) s.EmpresaEnlazada = e["EmpConta"].toString();
    if (!e["EmpNom"].isNull()) s.NombreEmpresa = e["EmpNom"].toString();

    // Old companies stored the decimals as "S"/"N": the row is rewritten as digits, once. Every
    // workstation opening the company passes here, so the row is edited only when it still
    // needs it, and a row another workstation holds at that moment (it is converting it) is
    // waited for a little; the session takes the converted values either way.
    const auto digitos = [](const QString& v) {
        if (v == QLatin1String("S")) return QStringLiteral("2");
        if (v == QLatin1String("N")) return QStringLiteral("0");
        return v;
    };
    const char* const decimales[] = {"EmpCanD", "EmpPreD", "EmpImpD"};
    bool convierte = false;
    for (const char* campo : decimales)
        convierte = convierte || digitos(e[campo].toString()) != e[campo].toString();
    for (int intento = 0; convierte; ++intento) {
        try {
            e.edit();
            for (const char* campo : decimales) e[campo] = digitos(e[campo].toString());
            e.update();
            break;
        } catch (const dao::DaoError& err) {
            if (e.editMode() != dao::EditMode::None) e.cancelUpdate();
            if (err.number() != dao::err::RowLocked || intento >= 20) {
                qCWarning(lcDb) << "No se han convertido los decimales de la empresa" << codigo
                                << err.number();
                break;
            }
            QThread::msleep(100);
            situa();
        }
    }
    situa();

    s.DecimalesCantidad = digitos(e["EmpCanD"].toString());
    s.DecimalesPrecio = digitos(e["EmpPreD"].toString());
    s.DecimalesImporte = digitos(e["EmpImpD"].toString());
    s.FormatoCantidad = FormatoDecimales(s.DecimalesCantidad);
    s.FormatoPrecio = FormatoDecimales(s.DecimalesPrecio);
    s.FormatoImporte = FormatoDecimales(s.DecimalesImporte);
    s.FormatoSeisDecimales = QStringLiteral("#####,##0.000000");
    s.FormatoPorcentaje = QStringLiteral("##0.00");
    s.CambioEuro = 0.00601012;

    const QString carpeta = os::buscaRuta(s.CarpetaDatos, codigo);
    s.RutaBaseEmpresa = os::buscaRuta(carpeta, kBaseTrabajo);
    if (ganchos().panelEstado) ganchos().panelEstado(2, codigo + QStringLiteral("  ") + s.NombreEmpresa);
    s.GestionDocumental = e["EmpFacE"].toBool();

    AbreFicheros();

    situa();
    if (e["EmpNomFile"].toString().isEmpty()) {
        e.edit();
        e["EmpNomFile"] = e["EmpCod"].toString() + QStringLiteral("\\DOCUMENTOS");
        e.update();
        situa();
    }
    QDate cierre;
    const bool cerrado = EjercicioCerrado(&cierre);
    if (e["EmpAno"].toString() == QLatin1String("0")) {
        int ano = QDate::currentDate().year();
        if (cerrado) {
            const int yy = cierre.year() % 100;
            ano = yy > 49 ? 1900 + yy : 2000 + yy;
        }
        e.edit();
        e["EmpAno"] = QString::number(ano);
        e.update();
        situa();
    }
    s.EjercicioActual = e["EmpAno"].toString();

    const bool enCierre = ganchos().ventanaActiva &&
                          ganchos().ventanaActiva().compare(QLatin1String("fCierre"),
                                                            Qt::CaseInsensitive) == 0;
    const bool muestraCerrado = cerrado && !enCierre;
    if (ganchos().botonEmpresa) {
        if (muestraCerrado)
            ganchos().botonEmpresa(QStringLiteral(" EJERCICIO CERRADO  ") + e["EmpAno"].toString(),
                                   QColor(255, 128, 128));
        else
            ganchos().botonEmpresa(QStringLiteral("EMPRESA: ") + e["EmpCod"].toString() +
                                       QStringLiteral("  ") + e["EmpNom"].toString(),
                                   QColor(192, 255, 255));
    }
    if (ganchos().habilitaEntradas)
        ganchos().habilitaEntradas({QStringLiteral("PedActCli"), QStringLiteral("PedActFor"),
                                    QStringLiteral("PedActPre"), QStringLiteral("PedActPro"),
                                    QStringLiteral("PedBloque"), QStringLiteral("FacAuto")},
                                   !muestraCerrado);

    // The user's "MENU" row of the process registry.
    BorraLisErrUsuario();
    dao::Recordset& l = s.rsLisErr;
    l.addNew();
    l["LisUsu"] = s.UsuarioActual;
    l["LisEmp"] = e["EmpCod"].toString();
    l["LisNom"] = e["EmpNom"].toString();
    l["LisDom"] = e["EmpDom"].toString();
    l["LisPob"] = e["EmpPob"].toString();
    l["LisPro"] = e["EmpPro"].toString();
    l["LisPos"] = e["EmpPos"].toString();
    l["LisCif"] = s.ProgramaActivo.isEmpty() ? e["EmpCIF"].toString() : s.ProgramaActivo;
    l["LisTel1"] = e["EmpTel1"].toString();
    l["LisTel2"] = e["EmpTel2"].toString();
    l["LisFax"] = e["EmpFax"].toString();
    l["LisTex"] = QStringLiteral("MENU");
    l.update();
}

}  // namespace db
