#include "engine/FicheroContable.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <charconv>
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

QDate fechaDe(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) return dao::parseDateValue(v.toString());
    return dao::fromOleDate(v.toDouble()).date();
}

// Writes into `r` the plain decimal text of `valor` with at most `digitos` significant digits
// (no exponent, no thousands separator, "." and the fraction only when there is one) and says
// how many characters it took, some 340 at most. Built on characters: the digits of the "%e"
// form moved around their point.
int escribeDecimal(char* r, double valor, int digitos) {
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
    if (n == 2 && negativo && r[1] == '0') {
        r[0] = '0';
        return 1;
    }
    return n;
}

// escribeDecimal's text, taken from the shortest form with those digits when that form has
// no exponent: "%.*g" writes a decimal exponent from -4 to digitos - 1 as the same plain digits
// (rounded alike, trailing zeros and a bare point dropped), and most amounts fall there. The
// others (very large or very small) go through escribeDecimal.
int decimalCorto(char* r, size_t tamano, double valor, int digitos) {
    const auto hecho = std::to_chars(r, r + tamano, valor, std::chars_format::general, digitos);
    if (hecho.ec == std::errc() && std::find(r, hecho.ptr, 'e') == hecho.ptr) return int(hecho.ptr - r);
    return escribeDecimal(r, valor, digitos);
}

// The number as the line carries it (TextoNumeroContable), appended to `r`.
void anadeNumero(QString& r, double valor, dao::FieldType tipo) {
    if (valor == 0 || !std::isfinite(valor)) {
        r += QLatin1Char('0');
        return;
    }
    char b[512];
    int n = 0;
    switch (tipo) {
    case dao::FieldType::Integer:
    case dao::FieldType::Long:
        n = int(std::to_chars(b, b + sizeof b, qint64(std::llround(valor))).ptr - b);
        break;
    case dao::FieldType::Single:
        n = decimalCorto(b, sizeof b, double(float(valor)), 7);
        break;
    default:
        n = decimalCorto(b, sizeof b, valor, 15);
        break;
    }
    r += QLatin1String(b, n);
}

// `t` appended to `r` without its commas and with its line breaks as spaces: a comma would
// shift the columns of the line, and a line break would split it.
void anadeSinComas(QString& r, const QString& t) {
    const qsizetype desde = r.size();
    r += t;
    QChar* const inicio = r.data();
    QChar* escrito = inicio + desde;
    for (const QChar* c = escrito, *fin = inicio + r.size(); c != fin; ++c) {
        if (*c == QLatin1Char(',')) continue;
        *escrito++ = *c == QLatin1Char('\r') || *c == QLatin1Char('\n') ? QLatin1Char(' ') : *c;
    }
    r.truncate(escrito - inicio);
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
    int ano = 0, mes = 0, dia = 0;
    d.getDate(&ano, &mes, &dia); // one conversion of the day number, not three
    if (ano < 0) {
        r += d.toString(QStringLiteral("dd/MM/yy"));
        return;
    }
    const int a = ano % 100;
    const char t[8] = {char('0' + dia / 10), char('0' + dia % 10), '/',
                       char('0' + mes / 10), char('0' + mes % 10), '/',
                       char('0' + a / 10), char('0' + a % 10)};
    r += QLatin1String(t, 8);
}

// The number a value holds, taken from it without QVariant's conversion for the kinds rows are
// read as (a double, a whole number, a Yes/No); the conversion for the others. False for Null.
bool numeroDe(const QVariant& v, double& x) {
    switch (v.metaType().id()) {
    case QMetaType::Double: x = *static_cast<const double*>(v.constData()); return true;
    case QMetaType::LongLong: x = double(*static_cast<const qlonglong*>(v.constData())); return true;
    case QMetaType::Bool: x = *static_cast<const bool*>(v.constData()) ? 1 : 0; return true;
    default: break;
    }
    if (v.isNull()) return false;
    x = v.toDouble();
    return true;
}

// The field's text as the line carries it, appended to `r`.
void anadeCampo(QString& r, dao::FieldType tipo, const QVariant& v) {
    double x = 0;
    if (tipo == dao::FieldType::Boolean) {
        r += numeroDe(v, x) && x != 0 ? QLatin1Char('S') : QLatin1Char('N');
    } else if (esNumero(tipo)) {
        if (!numeroDe(v, x)) r += QLatin1Char('0');
        else anadeNumero(r, x, tipo);
    } else if (tipo == dao::FieldType::Date) {
        anadeFecha(r, fechaDe(v));
    } else if ((tipo == dao::FieldType::Text || tipo == dao::FieldType::Memo) && !v.isNull()) {
        const qsizetype desde = r.size();
        // Texts are appended from the value itself, without the copy of toString().
        if (v.metaType().id() == QMetaType::QString) r += *static_cast<const QString*>(v.constData());
        else r += v.toString();
        // Commas would shift the columns of the line, and a line break would split it.
        QChar* c = r.data() + desde;
        for (QChar* fin = r.data() + r.size(); c != fin; ++c)
            if (*c == QLatin1Char(',') || *c == QLatin1Char('\r') || *c == QLatin1Char('\n'))
                *c = QLatin1Char(' ');
    }
}

// The position of the field `nombre` (a literal of this file) in the row's layout. Rows of one
// table share their list of names: the positions are kept for the last few lists seen (each
// held, so that it cannot be another list at the same address), the one in hand first, so
// that rows of two layouts taken in turn (an invoice row and its other rows, read by two
// statements) do not look their positions up again on every row.
int posicionDe(const FilaContable& f, const char* nombre) {
    struct Posiciones {
        QStringList nombres;
        QHash<const char*, int> posiciones;
    };
    constexpr int kListas = 4;
    thread_local Posiciones p[kListas];
    const auto misma = [&](const Posiciones& x) {
        return x.nombres.constData() == f.nombres.constData() && x.nombres.size() == f.nombres.size();
    };
    if (!misma(p[0])) {
        int i = 1;
        while (i < kListas && !misma(p[i])) ++i;
        if (i == kListas) {
            // Not among them: it takes the place of the one seen least recently.
            i = kListas - 1;
            p[i].nombres = f.nombres;
            p[i].posiciones.clear();
        }
        std::rotate(p, p + i, p + i + 1);
    }
    auto it = p[0].posiciones.constFind(nombre);
    if (it == p[0].posiciones.constEnd())
        it = p[0].posiciones.insert(nombre, f.ordinal(QString::fromLatin1(nombre)));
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

// The number field `nombre` appended to `r`: nothing when the row has no such field, "0" for
// Null.
void anadeNumeroDe(QString& r, const FilaContable& f, const char* nombre) {
    const int i = posicionDe(f, nombre);
    if (i < 0) return;
    const QVariant& v = i < f.valores.size() ? f.valores.at(i) : QVariant();
    if (v.isNull()) r += QLatin1Char('0');
    else anadeNumero(r, v.toDouble(), f.tipos.value(i));
}

// The fields written by position, each followed by ",", appended to `r`.
void anadeCampos(QString& r, const FilaContable& f, int cuantos) {
    for (int i = 0; i < cuantos && i < f.valores.size(); ++i) {
        anadeCampo(r, f.tipos.value(i), f.valores.at(i));
        r += QLatin1Char(',');
    }
}

QString campos(const FilaContable& f, int cuantos) {
    QString r;
    r.reserve(16 * cuantos);
    anadeCampos(r, f, cuantos);
    return r;
}

// The tail of a register line, appended to `r`.
void anadeColaRegistro(QString& r, const FilaContable& f, const DatosLineaContable& d) {
    const ParametrosContables& p = d.parametros;
    anadeSinComas(r, p.Diario);
    r += QLatin1Char(',');
    if (p.FechaFactura) {
        const QVariant fecha = valorDe(f, "FacFec");
        if (!fecha.isNull()) anadeFecha(r, fechaDe(fecha));
    } else {
        anadeSinComas(r, p.FechaCon);
    }
    r += QLatin1Char(',');
    if (textoDe(f, "FacPro") != QLatin1String("C")) return;
    const ClienteContable& c = d.cliente;
    for (const QString* t : {&c.CliNom, &c.CliDom, &c.CliPob, &c.CliPro, &c.CliPos, &c.CliDni,
                             &c.CliPais}) {
        anadeSinComas(r, *t);
        r += QLatin1Char(',');
    }
    for (const char* n : {"FacRetP", "FacRetI", "FacNetP"}) {
        anadeNumeroDe(r, f, n);
        r += QLatin1Char(',');
    }
    anadeSinComas(r, c.CliCriterio);
    r += QLatin1Char(',');
    anadeSinComas(r, textoDe(f, "FacISP"));
    r += QLatin1Char(',');
    const QString documento = textoDe(f, "FacDocum");
    if (!documento.isEmpty())
        anadeSinComas(r, d.CarpetaDatos + QLatin1Char('\\') + d.EmpNomFile + QLatin1Char('\\') +
                             documento);
    for (const char* n : {"FacBas4", "FacIva4", "FacCuoI4", "FacRec4", "FacCuoR4", "FacBas5",
                          "FacIva5", "FacCuoI5", "FacRec5", "FacCuoR5"}) {
        r += QLatin1Char(',');
        anadeNumeroDe(r, f, n);
    }
}

// The tail of a collection line, appended to `r`; nothing for a program that writes none.
void anadeColaCobro(QString& r, const FilaContable& f, const DatosLineaContable& d) {
    const ParametrosContables& p = d.parametros;
    const QString& prog = d.programa;
    const bool efectos = esCodigo(prog, {"PCONEFE", "PCONREME"});
    const bool facturas = !efectos && esCodigo(prog, {"PFACDIR", "PACTUALI"});
    const bool devolucion = !efectos && !facturas && prog == QLatin1String("PDEVEFE");
    if (!efectos && !facturas && !devolucion) return;
    anadeSinComas(r, p.Cartera);
    r += QLatin1Char(',');
    anadeSinComas(r, p.Diario);
    r += QLatin1Char(',');
    if (efectos) {
        if (p.FechaFactura) {
            const QVariant vto = valorDe(f, "CobVto");
            if (!vto.isNull()) anadeFecha(r, fechaDe(vto));
        } else {
            anadeSinComas(r, p.FechaCon);
        }
        r += QLatin1Char(',');
        if (prog == QLatin1String("PCONREME")) anadeSinComas(r, textoDe(f, "CobRem"));
        return;
    }
    anadeSinComas(r, p.FechaCon);
    r += QLatin1Char(',');
    if (devolucion) anadeSinComas(r, textoDe(f, "CobRem"));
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
    QString r;
    anadeNumero(r, valor, tipo);
    return r;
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
    // The line built in one text, each part appended in its place.
    if (f.tabla.compare(QLatin1String("Factu"), Qt::CaseInsensitive) == 0) {
        QString r;
        r.reserve(640);
        anadeCampos(r, f, 34);
        anadeColaRegistro(r, f, d);
        return linea(r);
    }
    if (f.tabla.compare(QLatin1String("Cobros"), Qt::CaseInsensitive) == 0) {
        QString r;
        r.reserve(320);
        r += QLatin1String("TELVAR,");
        anadeSinComas(r, d.cliente.CliCta);
        r += QLatin1Char(',');
        anadeSinComas(r, d.BanCta);
        r += QLatin1Char(',');
        anadeCampos(r, f, n - 3);
        anadeColaCobro(r, f, d);
        return linea(r);
    }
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
