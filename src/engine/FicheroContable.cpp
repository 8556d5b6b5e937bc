#include "engine/FicheroContable.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "db/FicherosPendientes.h"
#include "engine/Bloqueos.h"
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
// thousands separator, "." and the fraction only when there is one. Built on characters: the
// digits of the "%e" form moved around their point.
QString textoDecimal(double valor, int digitos) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digitos - 1, valor);
    const char* p = buf;
    const bool negativo = *p == '-';
    if (negativo) ++p;
    // The digits d0 d1 ... of the mantissa, then the exponent after the 'e'.
    char mantisa[32];
    int cifras = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.' && cifras < int(sizeof mantisa)) mantisa[cifras++] = *p;
    const int exponente = *p == 'e' ? std::atoi(p + 1) : 0;
    // The point goes after d0 shifted by the exponent (at most some 330 places either way).
    char r[512];
    int n = 0;
    if (negativo) r[n++] = '-';
    const int punto = 1 + exponente;
    int desde = 0; // first digit of the fraction
    if (punto <= 0) {
        r[n++] = '0';
    } else {
        for (int i = 0; i < punto; ++i) r[n++] = i < cifras ? mantisa[i] : '0';
        desde = punto;
    }
    int ultima = cifras - 1; // last digit of the fraction that is not a trailing zero
    while (ultima >= desde && mantisa[ultima] == '0') --ultima;
    if (ultima >= desde) {
        r[n++] = '.';
        for (int i = punto; i < 0; ++i) r[n++] = '0';
        for (int i = desde; i <= ultima; ++i) r[n++] = mantisa[i];
    }
    if (n == 2 && negativo && r[1] == '0') return QStringLiteral("0");
    return QString::fromLatin1(r, n);
}

bool esNumero(dao::FieldType t) {
    return t == dao::FieldType::Integer || t == dao::FieldType::Long ||
           t == dao::FieldType::Single || t == dao::FieldType::Double;
}

// "dd/MM/yy", "00/00/00" for no date, appended to `r`.
void anadeFecha(QString& r, const QDate& d) {
    if (!d.isValid()) {
        r += QLatin1String("00/00/00");
        return;
    }
    if (d.year() < 0) {
        r += d.toString(QStringLiteral("dd/MM/yy"));
        return;
    }
    const int a = d.year() % 100;
    const char t[8] = {char('0' + d.day() / 10), char('0' + d.day() % 10), '/',
                       char('0' + d.month() / 10), char('0' + d.month() % 10), '/',
                       char('0' + a / 10), char('0' + a % 10)};
    r += QLatin1String(t, 8);
}

// The field's text as the line carries it, appended to `r`.
void anadeCampo(QString& r, dao::FieldType tipo, const QVariant& v) {
    if (tipo == dao::FieldType::Boolean) {
        r += !v.isNull() && v.toDouble() != 0 ? QLatin1Char('S') : QLatin1Char('N');
    } else if (esNumero(tipo)) {
        if (v.isNull()) r += QLatin1Char('0');
        else r += TextoNumeroContable(v.toDouble(), tipo);
    } else if (tipo == dao::FieldType::Date) {
        anadeFecha(r, fechaDe(v));
    } else if ((tipo == dao::FieldType::Text || tipo == dao::FieldType::Memo) && !v.isNull()) {
        const qsizetype desde = r.size();
        r += v.toString();
        // Commas would shift the columns of the line, and a line break would split it.
        QChar* c = r.data() + desde;
        for (QChar* fin = r.data() + r.size(); c != fin; ++c)
            if (*c == QLatin1Char(',') || *c == QLatin1Char('\r') || *c == QLatin1Char('\n'))
                *c = QLatin1Char(' ');
    }
}

// The position of the field `nombre` (a literal of this file) in the row's layout. Rows of one
// table share their list of names: the positions are kept for the last list seen (held, so
// that it cannot be another list at the same address) and looked up again when it changes.
int posicionDe(const FilaContable& f, const char* nombre) {
    struct Posiciones {
        QStringList nombres;
        QHash<const char*, int> posiciones;
    };
    thread_local Posiciones p;
    if (p.nombres.constData() != f.nombres.constData() || p.nombres.size() != f.nombres.size()) {
        p.nombres = f.nombres;
        p.posiciones.clear();
    }
    auto it = p.posiciones.constFind(nombre);
    if (it == p.posiciones.constEnd())
        it = p.posiciones.insert(nombre, f.ordinal(QString::fromLatin1(nombre)));
    return *it;
}

QVariant valorDe(const FilaContable& f, const char* nombre) {
    const int i = posicionDe(f, nombre);
    return i < 0 ? QVariant() : f.valores.value(i);
}

QString textoDe(const FilaContable& f, const char* nombre) {
    const QVariant v = valorDe(f, nombre);
    return v.isNull() ? QString() : v.toString();
}

QString numeroDe(const FilaContable& f, const char* nombre) {
    const int i = posicionDe(f, nombre);
    if (i < 0) return {};
    const QVariant v = f.valores.value(i);
    return v.isNull() ? QStringLiteral("0") : TextoNumeroContable(v.toDouble(), f.tipos.value(i));
}

// The fields written by position, each followed by ",".
QString campos(const FilaContable& f, int cuantos) {
    QString r;
    r.reserve(16 * cuantos);
    for (int i = 0; i < cuantos && i < f.valores.size(); ++i) {
        anadeCampo(r, f.tipos.value(i), f.valores.at(i));
        r += QLatin1Char(',');
    }
    return r;
}

QString colaRegistro(const FilaContable& f, const DatosLineaContable& d) {
    const ParametrosContables& p = d.parametros;
    QString r = sinComas(p.Diario) + QLatin1Char(',');
    if (p.FechaFactura) {
        const QVariant fecha = valorDe(f, "FacFec");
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
            const QVariant vto = valorDe(f, "CobVto");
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

// The line in Windows-1252: ASCII characters are their own bytes, the page asked only when
// the line holds another.
QByteArray linea(const QString& texto) {
    QByteArray r(texto.size() + 2, Qt::Uninitialized);
    char* b = r.data();
    for (const QChar c : texto) {
        if (c.unicode() >= 0x80) return os::aWindows1252(texto) + kFinLinea;
        *b++ = char(c.unicode());
    }
    b[0] = '\r';
    b[1] = '\n';
    return r;
}

} // namespace

// ------------------------------------------------------------------------- rows and lines

FilaContable FilaContable::desde(const dao::Recordset& rs) {
    FilaContable f;
    f.tabla = rs.tableName();
    // Rows of one table share their names and types: the lists of the last layout seen are
    // handed out again (shared, not copied) while the recordset's fields are the same.
    thread_local QStringList nombres;
    thread_local QList<dao::FieldType> tipos;
    const int n = rs.fieldCount();
    bool mismos = nombres.size() == n;
    for (int i = 0; mismos && i < n; ++i) {
        const dao::FieldDef& def = rs.fieldDef(i);
        mismos = tipos[i] == def.type && nombres[i] == def.name;
    }
    if (!mismos) {
        QStringList otrosNombres;
        QList<dao::FieldType> otrosTipos;
        otrosNombres.reserve(n);
        otrosTipos.reserve(n);
        for (int i = 0; i < n; ++i) {
            const dao::FieldDef& def = rs.fieldDef(i);
            otrosNombres << def.name;
            otrosTipos << def.type;
        }
        nombres = std::move(otrosNombres);
        tipos = std::move(otrosTipos);
    }
    f.nombres = nombres;
    f.tipos = tipos;
    f.valores = rs.values();
    f.valores.resize(n);
    return f;
}

// A quick look before the case-blind comparison: names of another length, or with an ASCII
// character that differs other than in case, are not the name sought.
namespace {
bool puedeSerElMismo(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t c = x[i].unicode(), d = y[i].unicode();
        if (c != d && c < 0x80 && d < 0x80 && (c | 0x20) != (d | 0x20)) return false;
    }
    return true;
}
} // namespace

int FilaContable::ordinal(const QString& nombre) const {
    for (int i = 0; i < nombres.size(); ++i)
        if (puedeSerElMismo(nombres[i], nombre) &&
            nombres[i].compare(nombre, Qt::CaseInsensitive) == 0)
            return i;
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
    QString r;
    anadeFecha(r, fechaDe(valor));
    return r;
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

namespace {
// Whether this workstation has noted lines that may not have reached their file yet (noted
// in a posting since the last completion, or left by a completion that could not write
// them). Postings that noted nothing then skip the look into the pending table; what another
// workstation left is finished by the next posting that notes lines or the next opening.
bool& lineasPorCompletar() {
    static bool hay = true;
    return hay;
}
} // namespace

void AnotaFicheroContable(const QString& relativo, const QByteArray& lineas) {
    lineasPorCompletar() = true;
    db::AnotaFicheroPendiente(relativo, lineas);
}

bool CompletaFicherosContables(QString* error) {
    const bool completo = db::CompletaFicherosPendientes(error);
    if (completo && baseEmpresa().transactionLevel() == 0) lineasPorCompletar() = false;
    return completo;
}

bool ContabilizaConFicheros(const std::function<void()>& cuerpo) {
    if (!Contabilizacion::ejecuta(cuerpo)) return false;
    if (lineasPorCompletar() && baseEmpresa().transactionLevel() == 0) {
        QString error;
        if (!CompletaFicherosContables(&error)) qCWarning(lcEngine) << error;
    }
    return true;
}

int LineasContablesPendientes() {
    return db::LineasFicherosPendientes();
}


} // namespace engine
