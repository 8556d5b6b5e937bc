#include "receivables/Remesas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "receivables/OperacionesCobro.h"
#include "shell/Identificadores.h"

namespace receivables {

using namespace engine;

namespace {

constexpr const char* kSufijoPendiente = ".pendiente";

// The order in which the invoices of a remittance are walked (that of FacCtaKey).
constexpr const char* kOrdenFacturas = " ORDER BY FacSer, FacCta, FacNum, IdFac";

// A refusal of the whole remittance raised inside its transaction: everything rolls back.
struct Rechazo {
    QString texto;
};

QDate fechaDe(const QVariant& v) {
    if (v.isNull()) return {};
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QString textoDe(const dao::Recordset& rs, const char* campo) {
    return rs[campo].toString();
}

// The collection fields both the remittance and its cancellation read, from a query row.
template <class Fila>
void leeCobroDe(const dao::Recordset& q, Fila& f) {
    f.IdCob = q["IdCob"].toLong();
    f.CobCli = textoDe(q, "CobCli");
    f.CobSer = textoDe(q, "CobSer");
    f.CobFac = textoDe(q, "CobFac");
    f.CobRec = textoDe(q, "CobRec");
    f.CobEst = textoDe(q, "CobEst");
    f.CobFec = fechaDe(q["CobFec"].value());
    f.CobVto = fechaDe(q["CobVto"].value());
    f.CobImp = q["CobImp"].toDouble();
    f.CobCom = q["CobCom"].toDouble();
}

std::optional<BancoSepa> leeBanco(const QString& codigo) {
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT BanCod, BanRef, BanSWIFT, BanIBAN FROM Bancos WHERE BanCod = ?"),
        {codigo.trimmed()});
    if (q.eof()) return std::nullopt;
    return BancoSepa{q["BanCod"].toString().trimmed(), q["BanRef"].toString().trimmed(),
                     q["BanSWIFT"].toString().trimmed(), q["BanIBAN"].toString().trimmed()};
}

bool codigoEnUso(const QString& codigo) {
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT COUNT(*) AS N FROM Cobros WHERE CobRem = ?"), {codigo});
    return q["N"].toLong() > 0;
}

// The marked collections the remittance takes, with their customers, in the order of the walk:
// those of the series still pending and in no remittance, of the chosen scheme; or those of the
// remittance written again that are still remitted or posted.
QList<EfectoSepa> reuneEfectos(const PeticionRemesa& p) {
    QString sql = QStringLiteral(
        "SELECT IdCob, CobCli, CobSer, CobFac, CobRec, CobSEPA, CobEst, CobFec, CobVto, CobImp, "
        "CobCom, CliCod, CliDni, CliNom, CliDom, CliPos, CliPro, CliNPaisBan, CliIBAN, "
        "CliIBANEX, CliSWIFT, CliSWIFTEX, CliMandato, CliFechaMandato "
        "FROM Cobros LEFT JOIN Clientes ON Cobros.CobCli = Clientes.CliCod WHERE ");
    QVariantList params;
    if (p.remesa.isEmpty()) {
        sql += QStringLiteral("CobSer = ? AND CobMar <> 0 AND CobEst = 'I' AND CobRem = '..' AND "
                              "CobSEPA = ? ORDER BY CobSer, CobCli, CobFac, IdCob");
        params << p.serie.trimmed()
               << (p.esquema == EsquemaSepa::B2B ? QStringLiteral("B2B") : QStringLiteral("CORE"));
    } else {
        sql += QStringLiteral("CobRem = ? AND CobMar <> 0 AND CobEst <> 'I' ORDER BY IdCob");
        params << p.remesa;
    }
    QList<EfectoSepa> lista;
    dao::Recordset q = baseEmpresa().openRecordset(sql, params, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        EfectoSepa e;
        leeCobroDe(q, e);
        e.CobSEPA = textoDe(q, "CobSEPA");
        e.CliCod = textoDe(q, "CliCod");
        e.CliDni = textoDe(q, "CliDni");
        e.CliNom = textoDe(q, "CliNom");
        e.CliDom = textoDe(q, "CliDom");
        e.CliPos = textoDe(q, "CliPos");
        e.CliPro = textoDe(q, "CliPro");
        e.CliNPaisBan = textoDe(q, "CliNPaisBan");
        e.CliIBAN = textoDe(q, "CliIBAN").trimmed();
        e.CliIBANEX = textoDe(q, "CliIBANEX").trimmed();
        e.CliSWIFT = textoDe(q, "CliSWIFT").trimmed();
        e.CliSWIFTEX = textoDe(q, "CliSWIFTEX").trimmed();
        e.CliMandato = textoDe(q, "CliMandato");
        e.CliFechaMandato = fechaDe(q["CliFechaMandato"].value());
        lista.append(e);
    }
    return lista;
}

// Why a collection cannot go to the bank ("" when it can): the customer's bank data first,
// then what the schema and the banks' rulebook refuse.
QString motivoDescarte(const EfectoSepa& e, bool financiada, const QDate& fechaCon) {
    if (e.CliCod.isEmpty()) return QString::fromUtf8(kClienteInexistente);
    if (e.iban().isEmpty()) return QString::fromUtf8(kSinIBAN);
    if (e.bic().isEmpty()) return QString::fromUtf8(kSinSWIFT);
    if (e.CliNPaisBan.trimmed().isEmpty()) return QString::fromUtf8(kSinPais);
    const QString pais = e.CliNPaisBan.left(2);
    if (pais.size() != 2 || !pais.at(0).isUpper() || !pais.at(1).isUpper() ||
        pais.at(0).unicode() > 'Z' || pais.at(1).unicode() > 'Z')
        return QString::fromUtf8(kSinPais);
    if (e.centimos() <= 0) return QString::fromUtf8(kImporteNoPositivo);
    if (!IbanValido(e.iban())) return QString::fromUtf8(kIBANIncorrecto);
    if (!BicValido(e.bic())) return QString::fromUtf8(kSWIFTIncorrecto);
    if (e.mandato().size() > 35) return QString::fromUtf8(kMandatoLargo);
    if (financiada && !e.CobVto.isValid()) return QString::fromUtf8(kSinVencimiento);
    // A bank refuses a charge asked for a day already gone.
    if (financiada && e.CobVto < fechaCon) return QString::fromUtf8(kVencidoAntes);
    return {};
}

// What refuses the whole remittance: its dates and the bank's identifiers.
QString compruebaRemesa(const PeticionRemesa& p, const std::optional<BancoSepa>& banco,
                        const EmpresaSepa& empresa) {
    if (!p.fechaCon.isValid()) return QStringLiteral("La Fecha de Confección no es correcta.");
    if (!p.fechaCar.isValid()) return QStringLiteral("La Fecha de Cargo no es correcta.");
    if (!p.financiada && p.fechaCar < p.fechaCon) return QString::fromUtf8(kCargoAnterior);
    if (const QString motivo = shell::MotivoCodigoFiscalSepa(empresa.EmpCIF); !motivo.isEmpty())
        return motivo + QStringLiteral(" Corríjalo en el fichero de empresas. No se grabará la "
                                       "remesa.");
    if (!banco) return QStringLiteral("El banco de la remesa no existe.");
    if (!IbanValido(banco->BanIBAN))
        return QStringLiteral("El IBAN del banco ") + banco->BanCod +
               QStringLiteral(" no es correcto. No se grabará la remesa.");
    if (!banco->BanSWIFT.isEmpty() && !BicValido(banco->BanSWIFT))
        return QStringLiteral("El SWIFT del banco ") + banco->BanCod +
               QStringLiteral(" no es correcto. No se grabará la remesa.");
    if (!AcreedorValido(banco->BanRef))
        return QStringLiteral("El identificador de acreedor del banco ") + banco->BanCod +
               QStringLiteral(" no es correcto. No se grabará la remesa.");
    if (p.fichero.trimmed().isEmpty()) return QStringLiteral("Falta el nombre del fichero.");
    if (!QFileInfo(QFileInfo(p.fichero).absolutePath()).isDir())
        return QStringLiteral("No existe la carpeta del fichero ") + p.fichero;
    return {};
}

QString nombrePendiente(const QString& destino, const QString& codigo) {
    return destino + QLatin1Char('.') + QString::fromLatin1(codigo.toUtf8().toHex()) +
           QLatin1String(kSufijoPendiente);
}

void sincronizaCarpeta(const QString& fichero) {
    const int fd = ::open(QFile::encodeName(QFileInfo(fichero).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Stops of a remittance for the tests (ponPuntoDeParada).
std::function<void(const char*)>& parada() {
    static std::function<void(const char*)> p;
    return p;
}
void punto(const char* nombre) {
    if (parada()) parada()(nombre);
}

bool mismoFichero(int fd, const QByteArray& ruta) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(ruta.constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The file of a remittance waiting beside its target under its pending name, locked by this
// process from the moment it exists until it has taken the target's name or been removed.
// It has no other name on the way: whatever a workstation stopped at any point leaves behind
// is a pending file that no process holds, which the next run removes or puts in place.
class FicheroPendiente {
public:
    FicheroPendiente() = default;
    FicheroPendiente(const FicheroPendiente&) = delete;
    FicheroPendiente& operator=(const FicheroPendiente&) = delete;
    ~FicheroPendiente() { descarta(); }

    QString escribe(const QString& destino, const QString& codigo, const QByteArray& bytes) {
        descarta();
        m_destino = destino;
        m_ruta = nombrePendiente(destino, codigo);
        const QByteArray ruta = QFile::encodeName(m_ruta);
        if (!quitaRestosDelCodigo(destino, codigo)) return fallo(m_ruta);
        for (int intento = 0; m_fd < 0; ++intento) {
            if (intento == 10) return fallo(m_ruta);
            m_fd = ::open(ruta.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0) {
                // Left by a workstation stopped before its commit: no collection carries its
                // code (this run holds the code's transaction), so it goes, unless it is held.
                if (errno != EEXIST) return fallo(m_ruta);
                const int viejo = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC);
                if (viejo >= 0) {
                    if (::flock(viejo, LOCK_EX | LOCK_NB) != 0) {
                        ::close(viejo);
                        return fallo(m_ruta);
                    }
                    if (mismoFichero(viejo, ruta)) ::unlink(ruta.constData());
                    ::close(viejo);
                }
                continue;
            }
            // A run cleaning the folder may have taken the new file away before the lock.
            if (::flock(m_fd, LOCK_EX) != 0 || !mismoFichero(m_fd, ruta)) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
        punto("fichero");
        const char* p = bytes.constData();
        qint64 resto = bytes.size();
        while (resto > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(resto));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const QString error = fallo(destino);
                ::unlink(ruta.constData());
                return error;
            }
            p += n;
            resto -= n;
        }
        punto("escrito");
        if (::fsync(m_fd) != 0) {
            const QString error = fallo(destino);
            ::unlink(ruta.constData());
            return error;
        }
        sincronizaCarpeta(m_ruta);
        return {};
    }

    // After the commit: the file takes its name. False leaves it waiting for the next opening.
    bool coloca() {
        if (m_fd < 0) return false;
        const bool hecho = ::rename(QFile::encodeName(m_ruta).constData(),
                                    QFile::encodeName(m_destino).constData()) == 0;
        if (hecho) sincronizaCarpeta(m_destino);
        ::close(m_fd);
        m_fd = -1;
        return hecho;
    }

    void descarta() {
        if (m_fd < 0) return;
        ::unlink(QFile::encodeName(m_ruta).constData());
        ::close(m_fd);
        m_fd = -1;
    }

private:
    // A workstation stopped before its commit may have left a file of this code waiting beside
    // another target: once this run commits, the code is in use and that file would be put in
    // place as if it were this remittance's. This run holds the database's write lock (its
    // collections are stamped), so no other run can be writing a file of the code: whatever
    // file of the code is there is a leftover, and goes. One still locked is being removed by
    // the run that wrote it (or by a folder clean-up): it is waited for a moment.
    static bool quitaRestosDelCodigo(const QString& destino, const QString& codigo) {
        const QDir dir(QFileInfo(destino).absolutePath());
        const QString marca = QLatin1Char('.') + QString::fromLatin1(codigo.toUtf8().toHex()) +
                              QLatin1String(kSufijoPendiente);
        for (const QString& nombre : dir.entryList({QStringLiteral("*") + marca}, QDir::Files)) {
            const QByteArray ruta = QFile::encodeName(dir.filePath(nombre));
            for (int intento = 0;; ++intento) {
                const int fd = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) break;  // already gone
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    if (mismoFichero(fd, ruta)) ::unlink(ruta.constData());
                    ::close(fd);
                    break;
                }
                const int error = errno;
                ::close(fd);
                if (intento == 100) {
                    errno = error;
                    return false;
                }
                ::usleep(10000);
            }
        }
        return true;
    }

    QString fallo(const QString& ruta) {
        const QString texto = QStringLiteral("No se puede grabar el fichero ") + ruta +
                              QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        return texto;
    }
    int m_fd = -1;
    QString m_ruta, m_destino;
};

// The remittance code of a SEPA file: its message identifier without the financed prefix.
QString codigoDe(const QByteArray& inicio) {
    static const QRegularExpression re(QStringLiteral("<MsgId>(?:FSDD-)?([^<]*)</MsgId>"));
    return re.match(QString::fromLatin1(inicio.left(4096))).captured(1).trimmed();
}

QString codigoDelFichero(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return codigoDe(f.read(4096));
}

// Whether the file at `ruta` is a whole remittance file of `codigo`: what a run writes before
// its commit has passed the schema and carries the code as its message identifier.
bool ficheroDelCodigo(const QString& ruta, const QString& codigo) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    return codigoDe(bytes) == codigo && ValidaEsquemaSepa(bytes).isEmpty();
}

// The remittance still in force whose file is `destino` (or is waiting to take that name);
// "" when none.
QString remesaVivaEn(const QString& destino) {
    if (QFileInfo::exists(destino)) {
        const QString codigo = codigoDelFichero(destino);
        if (!codigo.isEmpty() && codigoEnUso(codigo)) return codigo;
    }
    const QFileInfo fi(destino);
    const QString prefijo = fi.fileName() + QLatin1Char('.');
    for (const QString& nombre :
         QDir(fi.absolutePath())
             .entryList({prefijo + QLatin1Char('*') + QLatin1String(kSufijoPendiente)}, QDir::Files)) {
        const QString hex = nombre.mid(prefijo.size(), nombre.size() - prefijo.size() -
                                                            int(std::strlen(kSufijoPendiente)));
        const QString codigo = QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
        if (!codigo.isEmpty() && codigoEnUso(codigo)) return codigo;
    }
    return {};
}

// The stamping of the remittance's collections, inside its transaction, as a few statements
// over the whole remittance (a row at a time, ten thousand collections would hold the database
// for many seconds). The collections are those the gathering found, less those the validation
// unmarked: inside the transaction nobody else can have changed them. A new remittance lowers
// its customers' risk and moves the carriers' cash-on-delivery figures; a remittance written
// again only takes the new code (its collections entered a remittance before).
void marcaEfectosRemesados(const PeticionRemesa& p, const QList<EfectoSepa>& efectos,
                           const QString& codigo) {
    const bool nueva = p.remesa.isEmpty();
    const dao::Database& db = baseEmpresa();
    int n = 0;
    if (nueva) {
        n = db.execute(QStringLiteral("UPDATE Cobros SET CobEst = 'C', CobBan = ?, CobMar = 0, "
                                      "CobRem = ? WHERE CobSer = ? AND CobMar <> 0 AND CobEst = 'I' "
                                      "AND CobRem = '..' AND CobSEPA = ?"),
                       {p.banco.trimmed(), codigo, p.serie.trimmed(),
                        p.esquema == EsquemaSepa::B2B ? QStringLiteral("B2B") : QStringLiteral("CORE")},
                       dao::FailOnError);
    } else {
        // A posted collection stays posted: only its remittance changes.
        for (const char* estado : {"C", "Z"})
            n += db.execute(QStringLiteral("UPDATE Cobros SET CobEst = ?, CobBan = ?, CobMar = 0, "
                                           "CobRem = ? WHERE CobRem = ? AND CobMar <> 0 AND CobEst = ?"),
                            {QString::fromLatin1(estado), p.banco.trimmed(), codigo, p.remesa,
                             QString::fromLatin1(estado)},
                            dao::FailOnError);
    }
    if (n != efectos.size())
        throw Rechazo{QStringLiteral("Los efectos de la remesa han cambiado mientras se grababa: "
                                     "no se ha grabado nada.")};
    if (nueva)
        db.execute(QStringLiteral("UPDATE Clientes SET CliRie3A = CliRie3A - (SELECT SUM(CobImp) "
                                  "FROM Cobros WHERE CobSer = ? AND CobCli = Clientes.CliCod AND "
                                  "+CobRem = ?) WHERE CliCod IN (SELECT CobCli FROM Cobros WHERE "
                                  "CobRem = ?)"),
                   {p.serie.trimmed(), codigo, codigo}, dao::FailOnError);

    // The invoices of the remittance with no collection left pending are collected, and their
    // settlements with them. The invoices are reached from the remittance's own collections
    // (CobRemKey, then FacFacKey), each one's pending collections asked by CobCodKey: the cost
    // follows the remittance, not the company's invoices and settlements.
    const auto facturas = [](const char* f) {
        const QString t = QString::fromLatin1(f);
        return t + QStringLiteral(".IdFac IN (SELECT F.IdFac FROM Cobros AS R INNER JOIN Factu AS F "
                                  "ON F.FacTip = 'C' AND F.FacSer = R.CobSer AND F.FacNum = R.CobFac "
                                  "AND F.FacCli = R.CobCli WHERE R.CobRem = ?) AND NOT EXISTS (SELECT "
                                  "1 FROM Cobros AS P WHERE P.CobSer = ") +
               t + QStringLiteral(".FacSer AND P.CobCli = ") + t + QStringLiteral(".FacCli AND P.CobFac = ") +
               t + QStringLiteral(".FacNum AND P.CobEst = 'I')");
    };
    struct Contra {
        QString serie, cliente, factura;
        QDate fecha;
    };
    QList<Contra> contra;
    if (nueva) {
        dao::Recordset q = db.openRecordset(
            QStringLiteral("SELECT FacSer, FacCli, FacNum FROM Factu WHERE FacPag = 'CONTRA' AND ") +
                facturas("Factu") + QString::fromLatin1(kOrdenFacturas),
            {codigo}, dao::RecordsetType::Snapshot);
        QHash<QString, QDate> fechas;
        const auto clave = [](const QString& a, const QString& b, const QString& c) {
            return (a.trimmed() + QLatin1Char('\x1f') + b.trimmed() + QLatin1Char('\x1f') +
                    c.trimmed()).toUpper();
        };
        if (!q.eof())
            for (const EfectoSepa& e : efectos) fechas.insert(clave(e.CobSer, e.CobCli, e.CobFac), e.CobFec);
        for (; !q.eof(); q.moveNext()) {
            const QString serie = q["FacSer"].toString(), cliente = q["FacCli"].toString(),
                          numero = q["FacNum"].toString();
            contra.append({serie, cliente, numero, fechas.value(clave(serie, cliente, numero))});
        }
    }
    // The settlements by LiqFacKey, one look-up per invoice.
    db.execute(QStringLiteral("UPDATE Liquida SET LiqCob = 'C' WHERE IdLiq IN (SELECT L.IdLiq FROM "
                              "Liquida AS L INNER JOIN Factu AS G ON L.LiqSer = G.FacSer AND "
                              "L.LiqFac = G.FacNum WHERE ") + facturas("G") + QStringLiteral(")"),
               {codigo}, dao::FailOnError);
    db.execute(QStringLiteral("UPDATE Factu SET FacCob = 'C' WHERE ") + facturas("Factu"),
               {codigo}, dao::FailOnError);
    // Cash on delivery: the net of each invoice completed now moves once, in the month of its
    // collections' invoice date.
    for (const Contra& f : contra)
        MueveContraReembolsoCobrado(f.serie, f.cliente, f.factura, f.fecha);
}

struct FilaRemesa {
    qint64 IdCob = 0;
    QString CobCli, CobSer, CobFac, CobRec, CobEst;
    QDate CobFec, CobVto;
    double CobImp = 0, CobCom = 0;
    bool CobMar = false;
    bool cobrada = false; // not pending, as the statements compare CobEst
};

// An invoice of a collection of the remittance (FacFacKey is not unique: a collection may
// have more than one), and whether it is a fully collected cash-on-delivery one.
struct FacturaRemesa {
    int fila = 0; // of FilaRemesa
    qint64 IdFac = 0;
    bool contra = false;
};

struct CobrosRemesa {
    QList<FilaRemesa> filas;
    QList<FacturaRemesa> facturas;
};

// The remittance's collections in IdCob order, each with its invoices, read in one query
// (CobRemKey, then FacFacKey per collection).
CobrosRemesa filasRemesa(const QString& codigo) {
    CobrosRemesa r;
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT C.IdCob AS IdCob, C.CobCli AS CobCli, C.CobSer AS CobSer, C.CobFac AS "
                       "CobFac, C.CobRec AS CobRec, C.CobEst AS CobEst, C.CobFec AS CobFec, C.CobVto "
                       "AS CobVto, C.CobImp AS CobImp, C.CobCom AS CobCom, C.CobMar AS CobMar, F.IdFac "
                       "AS IdFac, CASE WHEN F.FacCob = 'C' AND F.FacPag = 'CONTRA' THEN 1 ELSE 0 END AS "
                       "Contra, CASE WHEN C.CobEst <> 'I' THEN 1 ELSE 0 END AS Cobrado FROM Cobros AS "
                       "C LEFT JOIN Factu AS F ON F.FacTip = 'C' AND F.FacSer = C.CobSer AND F.FacNum "
                       "= C.CobFac AND F.FacCli = C.CobCli WHERE C.CobRem = ? ORDER BY C.IdCob"),
        {codigo}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        const qint64 id = q["IdCob"].toLong();
        if (r.filas.isEmpty() || r.filas.last().IdCob != id) {
            FilaRemesa f;
            leeCobroDe(q, f);
            f.CobMar = q["CobMar"].toBool();
            f.cobrada = q["Cobrado"].toLong() != 0;
            r.filas.append(f);
        }
        const QVariant fac = q["IdFac"].value();
        if (!fac.isNull())
            r.facturas.append({int(r.filas.size()) - 1, fac.toLongLong(), q["Contra"].toLong() != 0});
    }
    return r;
}

// `sql` with its "%1" replaced by an IN list of `ids`, then `resto` bound after them. Each
// statement runs in a savepoint of its own, whose journal keeps the first image of every page
// the statement changes: in memory up to SQLite's 64 KiB, beyond that in a temporary file,
// created, written and deleted with the transaction. A handful of rows changes a handful of
// pages (the collections' due-date index puts each row on a leaf of its own), so a small
// remittance goes a few rows to a statement and its journal stays in memory; a large one would
// pay more in statements than in the file, and goes 500 rows to a statement.
void ejecutaPorIds(const QString& sql, const QList<qint64>& ids, const QVariantList& resto = {}) {
    const qsizetype kPorSentencia = ids.size() <= 256 ? 8 : 500;
    const dao::Database& db = baseEmpresa();
    QString texto;
    qsizetype enTexto = -1;
    for (qsizetype i = 0; i < ids.size(); i += kPorSentencia) {
        const qsizetype n = std::min(kPorSentencia, ids.size() - i);
        if (n != enTexto) {
            QString marcas = QStringLiteral("?");
            for (qsizetype k = 1; k < n; ++k) marcas += QStringLiteral(", ?");
            texto = sql.arg(marcas);
            enTexto = n;
        }
        QVariantList valores;
        valores.reserve(n + resto.size());
        for (qsizetype k = 0; k < n; ++k) valores.append(ids[i + k]);
        valores += resto;
        db.execute(texto, valores, dao::FailOnError);
    }
}

void actualizaRecibo(const FilaRemesa& f) {
    if (f.CobRec.trimmed().isEmpty()) return;
    baseEmpresa().execute(QStringLiteral("UPDATE Recibos SET RecVto = ?, RecImp = ? WHERE "
                                         "RecSer = ? AND RecCli = ? AND RecRec = ?"),
                          {f.CobVto.isValid() ? QVariant(f.CobVto) : QVariant(),
                           f.CobImp + f.CobCom, f.CobSer, f.CobCli, f.CobRec},
                          dao::FailOnError);
}

// Collections out of their remittance `codigo`: all of them, or only the ticked ones. A
// returned bill (pending again with the code still on it) had its risk, invoice and carrier
// taken back by the return: only its code goes. The others go back to pending with their
// receipt refreshed, their customer's risk given back, their invoice and its settlements
// pending again, and the net of a cash-on-delivery invoice that was fully collected moved back
// to the carrier's pending block, once per invoice. Invoices and settlements are changed a few
// rows to a statement, before the collections leave the remittance.
void anulaEfectos(const QString& codigo, const CobrosRemesa& remesa, bool soloMarcados) {
    const dao::Database& db = baseEmpresa();
    const QList<FilaRemesa>& filas = remesa.filas;
    const QString marcados = soloMarcados ? QStringLiteral(" AND CobMar <> 0") : QString();
    // The invoices of the collections taken back, as read with them: the statements below cost
    // what the remittance holds, however many invoices and settlements the company has.
    QList<qint64> idsFacturas;
    bool hayContra = false;
    {
        QSet<qint64> vistas;
        for (const FacturaRemesa& fr : remesa.facturas) {
            const FilaRemesa& f = filas[fr.fila];
            if (!f.cobrada || (soloMarcados && !f.CobMar)) continue;
            hayContra = hayContra || fr.contra;
            if (!vistas.contains(fr.IdFac)) {
                vistas.insert(fr.IdFac);
                idsFacturas.append(fr.IdFac);
            }
        }
    }
    std::sort(idsFacturas.begin(), idsFacturas.end());
    QList<qint64> idsCobrados, idsPendientes;
    for (const FilaRemesa& f : filas) {
        if (soloMarcados && !f.CobMar) continue;
        (f.cobrada ? idsCobrados : idsPendientes).append(f.IdCob);
    }
    // The same invoices asked again from the remittance's rows, for the cash-on-delivery ones.
    const QString facturasAnuladas =
        QStringLiteral("IdFac IN (SELECT F.IdFac FROM Cobros AS R INNER JOIN Factu AS F ON "
                       "F.FacTip = 'C' AND F.FacSer = R.CobSer AND F.FacNum = R.CobFac AND "
                       "F.FacCli = R.CobCli WHERE R.CobRem = ? AND R.CobEst <> 'I'") +
        (soloMarcados ? QStringLiteral(" AND R.CobMar <> 0)") : QStringLiteral(")"));
    QMap<QString, double> riesgos;
    QHash<QString, QDate> fechas;
    const auto clave = [](const QString& a, const QString& b, const QString& c) {
        return (a.trimmed() + QLatin1Char('\x1f') + b.trimmed() + QLatin1Char('\x1f') + c.trimmed())
            .toUpper();
    };
    for (const FilaRemesa& f : filas) {
        if (f.CobEst == QLatin1String("I") || (soloMarcados && !f.CobMar)) continue;
        riesgos[f.CobCli] += f.CobImp;
        fechas.insert(clave(f.CobSer, f.CobCli, f.CobFac), f.CobFec);
        actualizaRecibo(f);
    }
    struct Contra {
        QString serie, cliente, factura;
    };
    QList<Contra> contra;
    if (hayContra) {
        dao::Recordset q = db.openRecordset(
            QStringLiteral("SELECT FacSer, FacCli, FacNum FROM Factu WHERE FacCob = 'C' AND "
                           "FacPag = 'CONTRA' AND ") + facturasAnuladas +
                QString::fromLatin1(kOrdenFacturas),
            {codigo}, dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            contra.append({q["FacSer"].toString(), q["FacCli"].toString(), q["FacNum"].toString()});
    }
    // Read while the invoice still says it was fully collected.
    for (const Contra& f : contra)
        DesmarcaFacturaCobrada(f.serie, f.cliente, f.factura,
                               fechas.value(clave(f.serie, f.cliente, f.factura)));
    // The settlements by LiqFacKey, one look-up per invoice.
    ejecutaPorIds(QStringLiteral("UPDATE Liquida SET LiqCob = 'I' WHERE IdLiq IN (SELECT L.IdLiq "
                                 "FROM Liquida AS L INNER JOIN Factu AS G ON L.LiqSer = G.FacSer "
                                 "AND L.LiqFac = G.FacNum WHERE G.IdFac IN (%1))"),
                  idsFacturas);
    ejecutaPorIds(QStringLiteral("UPDATE Factu SET FacCob = 'I' WHERE IdFac IN (%1)"), idsFacturas);
    for (auto it = riesgos.cbegin(); it != riesgos.cend(); ++it) CambiaRiesgoCobros(it.key(), it.value());
    // The collections by their counters, as read, each statement still asking what it changes.
    ejecutaPorIds(QStringLiteral("UPDATE Cobros SET CobEst = 'I', CobRem = '..', CobMar = 0 WHERE "
                                 "IdCob IN (%1) AND CobRem = ? AND CobEst <> 'I'") + marcados,
                  idsCobrados, {codigo});
    ejecutaPorIds(QStringLiteral("UPDATE Cobros SET CobRem = '..', CobMar = 0 WHERE IdCob IN (%1) "
                                 "AND CobRem = ? AND CobEst = 'I'") + marcados,
                  idsPendientes, {codigo});
}

} // namespace

QString GeneraReferenciaRemesa(const QString& cif, const QDate& fechaCon, const QTime& hora) {
    return shell::CodigoFiscalSepa(cif) + QLatin1Char('-') +
           fechaCon.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') +
           hora.toString(QStringLiteral("HH:mm:ss"));
}

QString IdentificadorMensaje(const QString& referencia, bool financiada) {
    return financiada ? QStringLiteral("FSDD-") + referencia : referencia;
}

QString NombreFicheroRemesa(const QString& carpeta, const QString& empresa, const QDate& fechaCon,
                            const QTime& hora) {
    return carpeta + QLatin1Char('/') + empresa.trimmed() + QLatin1Char('-') +
           fechaCon.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') +
           hora.toString(QStringLiteral("HHmmss")) + QStringLiteral(".XML");
}

EmpresaSepa EmpresaDeRemesa() {
    EmpresaSepa e;
    const dao::Recordset& rs = db::sesion().rsEmpresas;
    if (!rs.isOpen() || !rs.hasCurrent()) return e;
    e.EmpNom = rs["EmpNom"].toString();
    e.EmpDom = rs["EmpDom"].toString();
    e.EmpPos = rs["EmpPos"].toString();
    e.EmpPro = rs["EmpPro"].toString();
    e.EmpCIF = rs["EmpCIF"].toString();
    return e;
}

ResultadoRemesa CreaRemesa(const PeticionRemesa& p) {
    ResultadoRemesa r;
    const std::optional<BancoSepa> banco = leeBanco(p.banco);
    const EmpresaSepa empresa = EmpresaDeRemesa();
    r.error = compruebaRemesa(p, banco, empresa);
    if (!r.error.isEmpty()) return r;
    const QTime hora = p.hora.isValid() ? p.hora : QTime::currentTime();
    QString destino = QFileInfo(p.fichero).absoluteFilePath();
    // The file of another remittance still in force is replaced only on the user's word.
    struct Ocupado {
        QString codigo;
    };
    // An earlier remittance to this folder interrupted before its file took its name.
    CompletaRemesasPendientes(QFileInfo(destino).absolutePath());
    FicheroPendiente fichero;
    try {
        const bool hecho = Contabilizacion::ejecuta([&] {
            r = {};
            destino = QFileInfo(p.fichero).absoluteFilePath();
            // A code no collection carries yet: the next free second when it is taken.
            QTime h = hora;
            QString codigo = GeneraReferenciaRemesa(empresa.EmpCIF, p.fechaCon, h);
            for (int i = 0; i < 86400 && codigoEnUso(codigo); ++i) {
                h = h.addSecs(1);
                codigo = GeneraReferenciaRemesa(empresa.EmpCIF, p.fechaCon, h);
            }
            if (codigo.size() > 30)
                throw Rechazo{QStringLiteral("El código de remesa ") + codigo +
                              QStringLiteral(" pasa de 30 caracteres.")};
            r.codigo = codigo;
            r.mensaje = IdentificadorMensaje(codigo, p.financiada);
            if (p.nombrePropuesto && h != hora)
                destino = NombreFicheroRemesa(QFileInfo(destino).absolutePath(),
                                              db::sesion().EmpresaActual, p.fechaCon, h);
            r.fichero = destino;

            QList<EfectoSepa> validos;
            for (const EfectoSepa& e : reuneEfectos(p)) {
                const QString motivo = motivoDescarte(e, p.financiada, p.fechaCon);
                if (motivo.isEmpty()) {
                    validos.append(e);
                    continue;
                }
                r.descartes << QStringLiteral(" El cliente: ") +
                                   (e.CliCod.isEmpty() ? e.CobCli : e.CliCod) + motivo;
                baseEmpresa().execute(QStringLiteral("UPDATE Cobros SET CobMar = 0 WHERE IdCob = ?"),
                                      {e.IdCob}, dao::FailOnError);
            }
            if (validos.isEmpty()) return;
            if (!p.reemplazaRemesaViva)
                if (const QString viva = remesaVivaEn(destino); !viva.isEmpty()) throw Ocupado{viva};

            DatosRemesaSepa datos;
            datos.mensaje = r.mensaje;
            datos.referencia = codigo;
            datos.fechaCon = p.fechaCon;
            datos.fechaCar = p.fechaCar;
            datos.hora = QTime::currentTime();
            datos.financiada = p.financiada;
            datos.esquema = p.remesa.isEmpty() ? p.esquema : EsquemaSepa::DelCobro;
            const QByteArray bytes = EscribeSepa(empresa, *banco, datos, validos);
            const QString invalido = ValidaEsquemaSepa(bytes);
            if (!invalido.isEmpty())
                throw Rechazo{QStringLiteral("El fichero no cumple la norma SEPA y no se ha "
                                             "grabado. ") + invalido};

            marcaEfectosRemesados(p, validos, codigo);
            const QString error = fichero.escribe(destino, codigo, bytes);
            if (!error.isEmpty()) throw Rechazo{error};
            r.efectos = int(validos.size());
            qint64 centimos = 0;
            for (const EfectoSepa& e : validos) centimos += e.centimos();
            r.importe = double(centimos) / 100.0;
        });
        if (!hecho) {
            fichero.descarta();
            r = {};
            r.error = QStringLiteral("La remesa no se ha grabado.");
            return r;
        }
    } catch (const Rechazo& e) {
        fichero.descarta();
        r = {};
        r.error = e.texto;
        return r;
    } catch (const Ocupado& o) {
        r = {};
        r.fichero = destino;
        r.remesaEnFichero = o.codigo;
        return r;
    }
    if (r.efectos > 0) {
        r.enviada = true;
        if (!fichero.coloca())
            r.error = QStringLiteral("La remesa está grabada, pero el fichero ") + destino +
                      QStringLiteral(" no ha podido tomar su nombre: se completará al abrir de "
                                     "nuevo la ventana.");
    }
    return r;
}

int CompletaRemesasPendientes(const QString& carpeta) {
    int colocados = 0;
    const QDir dir(carpeta);
    const QStringList pendientes =
        dir.entryList({QStringLiteral("*") + QLatin1String(kSufijoPendiente)}, QDir::Files);
    for (const QString& nombre : pendientes) {
        const QString ruta = dir.filePath(nombre);
        QString base = ruta.left(ruta.size() - int(std::strlen(kSufijoPendiente)));
        const int punto = base.lastIndexOf(QLatin1Char('.'));
        if (punto < 0) continue;
        const QString codigo = QString::fromUtf8(QByteArray::fromHex(base.mid(punto + 1).toLatin1()));
        const QString destino = base.left(punto);
        const QByteArray nativa = QFile::encodeName(ruta);
        const int fd = ::open(nativa.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // Still locked: another workstation is writing it right now. Not the file of that name
        // any more: another run has just dealt with it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !mismoFichero(fd, nativa)) {
            ::close(fd);
            continue;
        }
        // A file of a code in use is that remittance's only when it is whole: a run stopped
        // while writing it never committed, and its code may have been taken since by another.
        if (codigo.isEmpty() || !codigoEnUso(codigo) || !ficheroDelCodigo(ruta, codigo)) {
            ::unlink(QFile::encodeName(ruta).constData());
        } else if (::rename(QFile::encodeName(ruta).constData(),
                            QFile::encodeName(destino).constData()) == 0) {
            sincronizaCarpeta(destino);
            ++colocados;
        }
        ::close(fd);
    }
    return colocados;
}

namespace prueba {
void ponPuntoDeParada(std::function<void(const char*)> p) {
    parada() = std::move(p);
}
} // namespace prueba

QStringList CodigosRemesa() {
    QStringList codigos;
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT DISTINCT CobRem FROM Cobros ORDER BY CobRem"), {},
        dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        const QString c = q["CobRem"].toString().trimmed();
        if (!c.isEmpty() && (codigos.isEmpty() || codigos.last() != c)) codigos << c;
    }
    return codigos;
}

int AnulaRemesaCompleta(const QString& codigo) {
    int n = -1;
    Contabilizacion::ejecuta([&] {
        const CobrosRemesa remesa = filasRemesa(codigo);
        n = remesa.filas.isEmpty() ? -1 : int(remesa.filas.size());
        if (!remesa.filas.isEmpty()) anulaEfectos(codigo, remesa, false);
    });
    return n;
}

int AnulaRegistrosMarcados(const QString& codigo) {
    int n = -1;
    Contabilizacion::ejecuta([&] {
        const CobrosRemesa remesa = filasRemesa(codigo);
        if (remesa.filas.isEmpty()) {
            n = -1;
            return;
        }
        n = 0;
        for (const FilaRemesa& f : remesa.filas)
            if (!f.CobMar) ++n;
        anulaEfectos(codigo, remesa, true);
        if (n > 0)
            baseEmpresa().execute(QStringLiteral("UPDATE Cobros SET CobMar = -1 WHERE CobRem = ?"),
                                  {codigo}, dao::FailOnError);
    });
    return n;
}

void ActualizaReciboEfecto(qint64 idCob) {
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT IdCob, CobCli, CobSer, CobFac, CobRec, CobEst, CobFec, CobVto, "
                       "CobImp, CobCom FROM Cobros WHERE IdCob = ?"),
        {idCob}, dao::RecordsetType::Snapshot);
    if (q.eof()) return;
    FilaRemesa f;
    leeCobroDe(q, f);
    actualizaRecibo(f);
}

} // namespace receivables
