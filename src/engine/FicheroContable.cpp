#include "engine/FicheroContable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/db/Values.h"
#include "platform/os/CodePage.h"
#include "platform/os/Paths.h"

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace engine {

namespace {

// ------------------------------------------------------------------------- field encodings

// Commas would shift the columns of the line, and a line break would split it.
QString sinSaltos(QString t) {
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}
QString comasEnBlanco(const QString& t) {
    QString r = sinSaltos(t);
    r.replace(QLatin1Char(','), QLatin1Char(' '));
    return r;
}
QString sinComas(const QString& t) {
    QString r = sinSaltos(t);
    r.remove(QLatin1Char(','));
    return r;
}

QDate fechaDe(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) return dao::parseDateValue(v.toString());
    return dao::fromOleDate(v.toDouble()).date();
}

// Plain decimal text of `valor` with at most `digitos` significant digits: no exponent, no
// thousands separator, "." and the fraction only when there is one.
QString textoDecimal(double valor, int digitos) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digitos - 1, valor);
    QString s = QString::fromLatin1(buf);
    const int e = s.indexOf(QLatin1Char('e'));
    const int exponente = s.mid(e + 1).toInt();
    QString mantisa = s.left(e);
    const bool negativo = mantisa.startsWith(QLatin1Char('-'));
    if (negativo) mantisa.remove(0, 1);
    mantisa.remove(QLatin1Char('.'));
    // mantisa holds `digitos` digits d0 d1 ...; the point goes after d0 shifted by exponente.
    QString entera, fraccion;
    const int punto = 1 + exponente;
    if (punto <= 0) {
        entera = QStringLiteral("0");
        fraccion = QString(-punto, QLatin1Char('0')) + mantisa;
    } else if (punto >= mantisa.size()) {
        entera = mantisa + QString(punto - mantisa.size(), QLatin1Char('0'));
    } else {
        entera = mantisa.left(punto);
        fraccion = mantisa.mid(punto);
    }
    while (fraccion.endsWith(QLatin1Char('0')))
        fraccion.chop(1);
    QString r = entera;
    if (!fraccion.isEmpty()) r += QLatin1Char('.') + fraccion;
    if (r == QLatin1String("0")) return r;
    return negativo ? QLatin1Char('-') + r : r;
}

bool esNumero(dao::FieldType t) {
    return t == dao::FieldType::Integer || t == dao::FieldType::Long ||
           t == dao::FieldType::Single || t == dao::FieldType::Double;
}

QString campoCodificado(dao::FieldType tipo, const QVariant& v) {
    if (tipo == dao::FieldType::Boolean)
        return !v.isNull() && v.toDouble() != 0 ? QStringLiteral("S") : QStringLiteral("N");
    if (esNumero(tipo)) return v.isNull() ? QStringLiteral("0") : TextoNumeroContable(v.toDouble(), tipo);
    if (tipo == dao::FieldType::Date) return TextoFechaContable(v);
    if (tipo == dao::FieldType::Text || tipo == dao::FieldType::Memo)
        return v.isNull() ? QString() : comasEnBlanco(v.toString());
    return {};
}

QString textoDe(const FilaContable& f, const char* nombre) {
    const QVariant v = f.valor(QString::fromLatin1(nombre));
    return v.isNull() ? QString() : v.toString();
}

QString numeroDe(const FilaContable& f, const char* nombre) {
    const int i = f.ordinal(QString::fromLatin1(nombre));
    if (i < 0) return {};
    const QVariant v = f.valores.value(i);
    return v.isNull() ? QStringLiteral("0") : TextoNumeroContable(v.toDouble(), f.tipos.value(i));
}

// The fields written by position, each followed by ",".
QString campos(const FilaContable& f, int cuantos) {
    QString r;
    for (int i = 0; i < cuantos && i < f.valores.size(); ++i) {
        r += campoCodificado(f.tipos.value(i), f.valores.value(i));
        r += QLatin1Char(',');
    }
    return r;
}

QString colaRegistro(const FilaContable& f, const DatosLineaContable& d) {
    const ParametrosContables& p = d.parametros;
    QString r = sinComas(p.Diario) + QLatin1Char(',');
    if (p.FechaFactura) {
        const QVariant fecha = f.valor(QStringLiteral("FacFec"));
        if (!fecha.isNull()) r += TextoFechaContable(fecha);
    } else {
        r += sinComas(p.FechaCon);
    }
    r += QLatin1Char(',');
    if (textoDe(f, "FacPro") != QLatin1String("C")) return r;
    const ClienteContable& c = d.cliente;
    for (const QString* t : {&c.CliNom, &c.CliDom, &c.CliPob, &c.CliPro, &c.CliPos, &c.CliDni,
                             &c.CliPais})
        r += sinComas(*t) + QLatin1Char(',');
    for (const char* n : {"FacRetP", "FacRetI", "FacNetP"})
        r += numeroDe(f, n) + QLatin1Char(',');
    r += sinComas(c.CliCriterio) + QLatin1Char(',');
    r += sinComas(textoDe(f, "FacISP")) + QLatin1Char(',');
    const QString documento = textoDe(f, "FacDocum");
    if (!documento.isEmpty())
        r += sinComas(d.CarpetaDatos + QLatin1Char('\\') + d.EmpNomFile + QLatin1Char('\\') +
                      documento);
    for (const char* n : {"FacBas4", "FacIva4", "FacCuoI4", "FacRec4", "FacCuoR4", "FacBas5",
                          "FacIva5", "FacCuoI5", "FacRec5", "FacCuoR5"})
        r += QLatin1Char(',') + numeroDe(f, n);
    return r;
}

QString colaCobro(const FilaContable& f, const DatosLineaContable& d) {
    const ParametrosContables& p = d.parametros;
    const QString& prog = d.programa;
    const QString inicio = sinComas(p.Cartera) + QLatin1Char(',') + sinComas(p.Diario) +
                           QLatin1Char(',');
    const QString remesa = sinComas(textoDe(f, "CobRem"));
    if (esCodigo(prog, {"PCONEFE", "PCONREME"})) {
        QString fecha = sinComas(p.FechaCon);
        if (p.FechaFactura) {
            const QVariant vto = f.valor(QStringLiteral("CobVto"));
            fecha = vto.isNull() ? QString() : TextoFechaContable(vto);
        }
        return inicio + fecha + QLatin1Char(',') +
               (prog == QLatin1String("PCONREME") ? remesa : QString());
    }
    if (esCodigo(prog, {"PFACDIR", "PACTUALI"}))
        return inicio + sinComas(p.FechaCon) + QLatin1Char(',');
    if (prog == QLatin1String("PDEVEFE"))
        return inicio + sinComas(p.FechaCon) + QLatin1Char(',') + remesa;
    return {};
}

const char* const kFinLinea = "\r\n";

QByteArray linea(const QString& texto) {
    return os::aWindows1252(texto) + kFinLinea;
}

// ------------------------------------------------------------------------- pending appends

// Lines of postings on their way to a file: written with the posting, removed once they are
// in the file. PenPos is where the file ended when the append began (Null: not begun).
const char* const kTablaPendientes = "PenConta";

std::function<void(const char*)>& parada() {
    static std::function<void(const char*)> p;
    return p;
}
void punto(const char* nombre) {
    if (parada()) parada()(nombre);
}

void aseguraTabla(dao::Database& base) {
    if (base.hasTable(QString::fromLatin1(kTablaPendientes))) return;
    dao::TableDef def(QString::fromLatin1(kTablaPendientes));
    def.counter(QStringLiteral("IdPen"));
    def.text(QStringLiteral("PenFic"), 255);
    def.field(QStringLiteral("PenPos"), dao::FieldType::Double);
    def.memo(QStringLiteral("PenTex"));
    def.index(QStringLiteral("IdPenKey"), {QStringLiteral("IdPen")}, dao::Primary);
    try {
        base.createTable(def);
    } catch (const dao::DaoError& e) {
        // Another workstation created it in the meantime.
        if (e.number() != dao::err::TableExists) throw;
    }
}

QString rutaDe(const QString& relativo) {
    return os::buscaRuta(db::sesion().CarpetaDatos, relativo);
}

[[noreturn]] void errorFichero(int numero, const QString& ruta) {
    throw dao::DaoError(numero, QStringLiteral("No se puede escribir en el fichero contable ") +
                                    QDir::toNativeSeparators(ruta) +
                                    QStringLiteral(". No se ha grabado nada."));
}

// The file can be appended to: it is writable, or it is missing in a writable folder.
void compruebaEscribible(const QString& ruta) {
    if (ruta.isEmpty()) errorFichero(dao::err::PathNotFound, ruta);
    const QFileInfo fi(ruta);
    const QByteArray nativa = QFile::encodeName(ruta);
    if (fi.exists()) {
        if (!fi.isFile() || ::access(nativa.constData(), W_OK) != 0)
            errorFichero(dao::err::PathFileAccess, ruta);
        return;
    }
    const QFileInfo carpeta(fi.absolutePath());
    if (!carpeta.isDir()) errorFichero(dao::err::PathNotFound, ruta);
    if (::access(QFile::encodeName(carpeta.absoluteFilePath()).constData(), W_OK) != 0)
        errorFichero(dao::err::PathFileAccess, ruta);
}

// A file open under an exclusive lock; unlocked and closed when it goes.
class FicheroBloqueado {
public:
    explicit FicheroBloqueado(const QString& ruta) {
        m_fd = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FicheroBloqueado() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    FicheroBloqueado(const FicheroBloqueado&) = delete;
    FicheroBloqueado& operator=(const FicheroBloqueado&) = delete;
    bool abierto() const { return m_fd >= 0; }
    qint64 tamano() const {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : -1;
    }
    // Writes `datos` at `posicion`, dropping whatever stood after it, and flushes to disk.
    bool escribe(qint64 posicion, const QByteArray& datos) {
        if (tamano() > posicion && ::ftruncate(m_fd, off_t(posicion)) != 0) return false;
        punto("escritura");
        qint64 hecho = 0;
        while (hecho < datos.size()) {
            const ssize_t n = ::pwrite(m_fd, datos.constData() + hecho, size_t(datos.size() - hecho),
                                       off_t(posicion + hecho));
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            hecho += n;
        }
        return ::fdatasync(m_fd) == 0;
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

struct Pendiente {
    qint64 id = 0;
    QVariant posicion;
    QByteArray datos;
};

QList<Pendiente> pendientesDe(dao::Database& base, const QString& fichero) {
    QList<Pendiente> r;
    dao::Recordset rs = base.openRecordset(
        QStringLiteral("SELECT IdPen, PenPos, PenTex FROM PenConta WHERE PenFic = ? ORDER BY IdPen"),
        {fichero}, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext())
        r.append({rs.value(0).toLongLong(), rs.value(1), os::aWindows1252(rs.value(2).toString())});
    return r;
}

// Finishes the pending lines of one file, under its lock, in commit order.
bool completaFichero(dao::Database& base, const QString& fichero, QString* error) {
    const QString ruta = rutaDe(fichero);
    FicheroBloqueado f(ruta);
    if (!f.abierto()) {
        if (error) *error = QStringLiteral("No se puede abrir el fichero contable ") + ruta;
        return false;
    }
    // Read again under the lock: another workstation may have written some meanwhile.
    for (const Pendiente& p : pendientesDe(base, fichero)) {
        const qint64 tamano = f.tamano();
        qint64 posicion = tamano;
        if (!p.posicion.isNull()) {
            // Begun by a workstation that stopped half-way: what it wrote after the position
            // is dropped and the lines are written again. A file shorter than the position has
            // been replaced since (taken by the accounting program): append to it.
            posicion = std::min<qint64>(qint64(p.posicion.toDouble()), tamano);
        } else {
            base.execute(QStringLiteral("UPDATE PenConta SET PenPos = ? WHERE IdPen = ?"),
                         {double(posicion), p.id});
        }
        punto("posicion");
        if (!f.escribe(posicion, p.datos)) {
            if (error) *error = QStringLiteral("No se puede escribir en el fichero contable ") + ruta;
            return false;
        }
        punto("escrito");
        base.execute(QStringLiteral("DELETE FROM PenConta WHERE IdPen = ?"), {p.id});
    }
    return true;
}

} // namespace

// ------------------------------------------------------------------------- rows and lines

FilaContable FilaContable::desde(const dao::Recordset& rs) {
    FilaContable f;
    f.tabla = rs.tableName();
    const QVariantList valores = rs.values();
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& def = rs.fieldDef(i);
        f.nombres << def.name;
        f.tipos << def.type;
        f.valores << valores.value(i);
    }
    return f;
}

int FilaContable::ordinal(const QString& nombre) const {
    for (int i = 0; i < nombres.size(); ++i)
        if (nombres[i].compare(nombre, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant FilaContable::valor(const QString& nombre) const {
    const int i = ordinal(nombre);
    return i < 0 ? QVariant() : valores.value(i);
}

void FilaContable::pon(const QString& nombre, const QVariant& v) {
    const int i = ordinal(nombre);
    if (i >= 0) valores[i] = v;
}

ClienteContable ClienteContable::desde(const dao::Recordset& rs) {
    ClienteContable c;
    if (!rs.isOpen() || !rs.hasCurrent()) return c;
    c.CliCta = rs["CliCta"].toString();
    c.CliNom = rs["CliNom"].toString();
    c.CliDom = rs["CliDom"].toString();
    c.CliPob = rs["CliPob"].toString();
    c.CliPro = rs["CliPro"].toString();
    c.CliPos = rs["CliPos"].toString();
    c.CliDni = rs["CliDni"].toString();
    c.CliPais = rs["CliPais"].toString();
    c.CliCriterio = rs["CliCriterio"].toString();
    return c;
}

QString TextoNumeroContable(double valor, dao::FieldType tipo) {
    if (valor == 0 || !std::isfinite(valor)) return QStringLiteral("0");
    switch (tipo) {
    case dao::FieldType::Integer:
    case dao::FieldType::Long:
        return QString::number(qint64(std::llround(valor)));
    case dao::FieldType::Single:
        return textoDecimal(double(float(valor)), 7);
    default:
        return textoDecimal(valor, 15);
    }
}

QString TextoFechaContable(const QVariant& valor) {
    const QDate d = fechaDe(valor);
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QStringLiteral("00/00/00");
}

QByteArray ExportaRegistroContable(const FilaContable& f, const DatosLineaContable& d) {
    const int n = int(f.valores.size());
    if (f.tabla.compare(QLatin1String("Empresas"), Qt::CaseInsensitive) == 0) {
        FilaContable empresa = f;
        empresa.pon(QStringLiteral("EmpEmpC"), f.valor(QStringLiteral("EmpConta")));
        return linea(QStringLiteral("TELVAR")) + linea(campos(empresa, n - 1));
    }
    if (f.tabla.compare(QLatin1String("Factu"), Qt::CaseInsensitive) == 0)
        return linea(campos(f, 34) + colaRegistro(f, d));
    if (f.tabla.compare(QLatin1String("Cobros"), Qt::CaseInsensitive) == 0)
        return linea(QStringLiteral("TELVAR,") + sinComas(d.cliente.CliCta) + QLatin1Char(',') +
                     sinComas(d.BanCta) + QLatin1Char(',') + campos(f, n - 3) + colaCobro(f, d));
    throw std::logic_error("engine: no posting-file line for table " + f.tabla.toStdString());
}

QString FicheroEfectos(const QString& empresa) {
    const QString nombre = empresa.trimmed() + QStringLiteral(".EFE");
    return os::esNombreSimple(nombre) && !empresa.trimmed().isEmpty()
               ? QStringLiteral("CONTA/") + nombre
               : QString();
}

QString FicheroVentas(const QString& empresa) {
    const QString nombre = empresa.trimmed() + QStringLiteral(".VEN");
    return os::esNombreSimple(nombre) && !empresa.trimmed().isEmpty()
               ? QStringLiteral("CONTA/") + nombre
               : QString();
}

// ------------------------------------------------------------------------- appending

void AnotaFicheroContable(const QString& relativo, const QByteArray& lineas) {
    dao::Database& base = baseEmpresa();
    const QString ruta = relativo.isEmpty() ? QString() : rutaDe(relativo);
    compruebaEscribible(ruta);
    if (lineas.isEmpty()) return;
    const bool enTransaccion = base.transactionLevel() > 0;
    aseguraTabla(base);
    base.execute(QStringLiteral("INSERT INTO PenConta (PenFic, PenTex) VALUES (?, ?)"),
                 {relativo, os::desdeWindows1252(lineas)});
    if (!enTransaccion) {
        QString error;
        if (!CompletaFicherosContables(&error)) qCWarning(lcEngine) << error;
    }
}

bool CompletaFicherosContables(QString* error) {
    dao::Database& base = baseEmpresa();
    if (base.transactionLevel() > 0) return true;
    if (!base.hasTable(QString::fromLatin1(kTablaPendientes))) return true;
    punto("confirmado");
    QStringList ficheros;
    {
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT DISTINCT PenFic FROM PenConta"), dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            ficheros << rs.value(0).toString();
    }
    bool bien = true;
    for (const QString& fichero : ficheros) {
        try {
            if (!completaFichero(base, fichero, error)) bien = false;
        } catch (const dao::DaoError& e) {
            // The database is busy with another workstation's posting: the lines stay
            // pending and are finished next time.
            if (error) *error = e.description();
            bien = false;
        }
    }
    return bien;
}

bool ContabilizaConFicheros(const std::function<void()>& cuerpo) {
    if (!Contabilizacion::ejecuta(cuerpo)) return false;
    if (baseEmpresa().transactionLevel() == 0) {
        QString error;
        if (!CompletaFicherosContables(&error)) qCWarning(lcEngine) << error;
    }
    return true;
}

int LineasContablesPendientes() {
    dao::Database& base = baseEmpresa();
    if (!base.hasTable(QString::fromLatin1(kTablaPendientes))) return 0;
    dao::Recordset rs = base.openRecordset(QStringLiteral("SELECT COUNT(*) FROM PenConta"),
                                           dao::RecordsetType::Snapshot);
    return rs.eof() ? 0 : rs.value(0).toInt();
}

namespace prueba {
void ponPuntoDeParada(std::function<void(const char*)> p) {
    parada() = std::move(p);
}
} // namespace prueba

} // namespace engine
