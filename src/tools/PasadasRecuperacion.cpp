#include "tools/PasadasRecuperacion.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>

#include <QDate>
#include <QHash>
#include <QSet>
#include <QVector>

#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "engine/Calcul.h"
#include "engine/ConsultaPreparada.h"
#include "engine/LineaHisto.h"
#include "engine/LineasDocumento.h"
#include "platform/db/Collation.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recorrido.h"
#include "tools/Recuperacion.h"

namespace tools {

using namespace recorrido;

namespace {

db::Sesion& ses() {
    return db::sesion();
}

const QString kGrabarNombre = QStringLiteral("GRABAR NOMBRE");
// Below every stored date: a document's lines are found whatever their dates.
const QDate kFechaMinima(1800, 1, 1);

QString texto(const dao::Recordset& rs, const char* campo) {
    return rs.value(campo).toString();
}
QString cod(const dao::Recordset& rs, const char* campo) {
    return codigo(rs.value(campo));
}
// Two stored codes that the database's order holds for the same (case and trailing blanks
// aside).
bool mismo(const QString& a, const QString& b) {
    return dao::compareText(recortaDerecha(a), recortaDerecha(b)) == 0;
}

// A customer that must exist: the placeholder and its problem row when it is missing.
void aseguraCliente(const QString& codigo) {
    if (codigo.isEmpty()) return;
    dao::Recordset& c = ses().rsClientes;
    if (busca(c, "CliCodKey", {codigo})) return;
    ClienteProvisional(codigo);
    GrabaProblema(QStringLiteral("CLI"), codigo);
    busca(c, "CliCodKey", {codigo});
}

// The customers a pass has made sure of, each looked up once, by a narrow statement (a seek of
// the customers' table reads whole rows of it).
class ClientesVistos {
public:
    void asegura(const QString& codigo) {
        if (codigo.isEmpty()) return;
        const QString k = normaliza(codigo);
        if (m_vistos.contains(k)) return;
        if (m_existe.corre({codigo}).eof()) aseguraCliente(codigo);
        m_vistos.insert(k);
    }

private:
    QSet<QString> m_vistos;
    engine::ConsultaPreparada m_existe{
        QStringLiteral("SELECT CliCod FROM Clientes WHERE CliCod = ? LIMIT 1")};
};

// A master with only its code and "GRABAR NOMBRE" beside the type defaults; the recordset is
// left on it.
void aseguraMaestro(dao::Recordset& rs, const char* indice, const char* campoCodigo,
                    const char* campoNombre, const QString& codigo, const char* problema) {
    if (codigo.isEmpty() || busca(rs, indice, {codigo})) return;
    AgregaRegistroVacio(rs);
    rs.setValue(campoCodigo, codigo);
    rs.setValue(campoNombre, kGrabarNombre);
    rs.update();
    rs.setBookmark(rs.lastModified());
    GrabaProblema(QString::fromLatin1(problema), codigo);
}

// A line of a document as the header pass reads it.
struct LineaDocumento {
    dao::Bookmark marca;
    engine::LineaHisto linea;
    double comision; // HisCom
};

// A document's key as its lines are compared with it: each part without trailing blanks.
struct ClaveDocumento {
    QString partes[5];
    explicit ClaveDocumento(const QVariantList& clave) {
        for (int i = 0; i < 5; ++i)
            partes[i] = recortaDerecha(clave[i].toString());
    }
};

bool esLineaDe(const dao::Recordset& h, const ClaveDocumento& clave) {
    static const char* const campos[] = {"HisTip", "HisDef", "HisSer", "HisPer", "HisDoc2"};
    for (int i = 0; i < 5; ++i)
        if (dao::compareText(recortaDerecha(h.value(campos[i]).toString()), clave.partes[i]) != 0)
            return false;
    return true;
}

// The Histo rows of one document (side, class, series, party, number) in HisAlbKey order,
// whatever their dates: the first row found must carry the document's own key.
QList<LineaDocumento> lineasDocumento(const QVariantList& clave) {
    dao::Recordset& h = ses().rsHisto;
    QList<LineaDocumento> r;
    if (!buscaDesde(h, "HisAlbKey", clave + QVariantList{kFechaMinima, 0})) return r;
    const ClaveDocumento propia(clave);
    for (; !h.eof() && esLineaDe(h, propia); h.moveNext())
        r << LineaDocumento{h.bookmark(), engine::LineaHisto::desdeHisto(h),
                            h.value("HisCom").toDouble()};
    return r;
}

// The rows a walk of a table's index reads from a seek at a key on, by narrow statements: the
// index's fields first (the counter last), then the others wanted. A few rows are read at a
// time, the next ones from after the last; the next walk reads at first as many rows as the
// last one took.
class Tramo {
public:
    Tramo(const QString& tabla, const QStringList& indice, int partesClave, const QString& otros)
        : m_desde(sql(tabla, indice, partesClave, otros)),
          m_siguiente(sql(tabla, indice, int(indice.size()), otros)),
          m_partes(int(indice.size())) {}

    // Calls f(rs) on each row at or after `clave` (the first partesClave fields) in the
    // index's order until it returns false or the rows end.
    template <class F> void recorre(const QVariantList& clave, F&& f) {
        QVariantList valores = clave;
        engine::ConsultaPreparada* consulta = &m_desde;
        int tomadas = 0;
        for (;;) {
            valores << m_limite;
            dao::Recordset& rs = consulta->corre(valores);
            int leidas = 0;
            for (; !rs.eof(); rs.moveNext()) {
                ++leidas;
                if (!f(std::as_const(rs))) {
                    m_limite = std::clamp(tomadas + leidas, 2, 256);
                    return;
                }
                if (leidas == m_limite) {
                    valores.clear();
                    for (int i = 0; i < m_partes - 1; ++i)
                        valores << rs.value(i);
                    valores << rs.value(m_partes - 1).toLongLong() + 1;
                }
            }
            tomadas += leidas;
            if (leidas < m_limite) {
                m_limite = std::clamp(tomadas + 1, 2, 256);
                return;
            }
            consulta = &m_siguiente;
        }
    }

private:
    static QString sql(const QString& tabla, const QStringList& indice, int partes,
                       const QString& otros) {
        const QString campos = indice.join(QStringLiteral(", "));
        QStringList marcas;
        for (int i = 0; i < partes; ++i)
            marcas << QStringLiteral("?");
        return QStringLiteral("SELECT ") + campos +
               (otros.isEmpty() ? QString() : QStringLiteral(", ") + otros) +
               QStringLiteral(" FROM ") + tabla + QStringLiteral(" WHERE (") +
               indice.mid(0, partes).join(QStringLiteral(", ")) + QStringLiteral(") >= (") +
               marcas.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY ") + campos +
               QStringLiteral(" LIMIT ?");
    }

    engine::ConsultaPreparada m_desde, m_siguiente;
    int m_partes;
    int m_limite = 4;
};

// The same lines read by a narrow statement, for the header pass: the rows a seek on
// HisAlbKey at the document's key walks, but only the columns the pass uses (a table seek
// reads every column of each row).
class LineasCabecera {
public:
    const QList<LineaDocumento>& lee(const QVariantList& clave) {
        m_lineas.clear();
        const ClaveDocumento propia(clave);
        m_tramo.recorre(clave + QVariantList{kFechaMinima, 0}, [&](const dao::Recordset& rs) {
            if (!esDe(rs, propia)) return false;
            // What the pass's rules use of the line, its warehouse and article trimmed; the
            // date of the first line alone (it gives the month of the agents' figures).
            engine::LineaHisto l;
            l.HisTip = rs.value(cTip).toString();
            if (m_lineas.isEmpty()) {
                const QVariant fecha = rs.value(cFec);
                l.HisFec = fecha.typeId() == QMetaType::QDateTime ? fecha.toDateTime().date()
                                                                  : fecha.toDate();
            }
            l.IdHis = rs.value(cId).toLongLong();
            l.HisTLin = rs.value(cTLin).toString();
            l.HisAlm = recortaDerecha(rs.value(cAlm).toString());
            l.HisRef = recortaDerecha(rs.value(cRef).toString());
            l.HisCan = rs.value(cCan).toDouble();
            l.HisPre = rs.value(cPre).toDouble();
            l.HisDto = rs.value(cDto).toDouble();
            l.HisImp = rs.value(cImp).toDouble();
            l.HisIva = rs.value(cIva).toDouble();
            m_lineas << LineaDocumento{{}, l, rs.value(cCom).toDouble()};
            return true;
        });
        return m_lineas;
    }

private:
    enum { cTip, cDef, cSer, cPer, cDoc, cFec, cId, cTLin, cAlm, cRef, cCan, cPre, cDto, cImp,
           cIva, cCom };
    static bool esDe(const dao::Recordset& rs, const ClaveDocumento& clave) {
        for (int i = 0; i < 5; ++i) {
            const QString v = rs.value(cTip + i).toString();
            if (v != clave.partes[i] &&
                dao::compareText(recortaDerecha(v), clave.partes[i]) != 0)
                return false;
        }
        return true;
    }

    Tramo m_tramo{QStringLiteral("Histo"),
                  {QStringLiteral("HisTip"), QStringLiteral("HisDef"), QStringLiteral("HisSer"),
                   QStringLiteral("HisPer"), QStringLiteral("HisDoc2"), QStringLiteral("HisFec"),
                   QStringLiteral("IdHis")},
                  7,
                  QStringLiteral(
                      "HisTLin, HisAlm, HisRef, HisCan, HisPre, HisDto, HisImp, HisIva, HisCom")};
    QList<LineaDocumento> m_lineas;
};

// The rows of `rs` in the order of `indice` as they are now (as a walk of the index gives them),
// read by one narrow statement: the row ids alone, in the index's order and then the row id's,
// as the table's walk orders them (a walk of the table reads whole rows).
QList<dao::Bookmark> fotoEstrecha(dao::Recordset& rs, const QString& indice) {
    rs.setIndex(indice);
    QList<dao::Bookmark> marcas;
    const dao::TableDef def = ses().dbEmpresa.tableDef(rs.tableName());
    QStringList orden;
    for (const dao::IndexDef& i : def.indexes()) {
        if (i.name.compare(indice, Qt::CaseInsensitive) != 0) continue;
        for (const dao::IndexField& f : i.fields)
            orden << QLatin1Char('[') + f.name + QLatin1Char(']') +
                         (f.descending ? QStringLiteral(" DESC") : QString());
        break;
    }
    orden << QStringLiteral("rowid");
    dao::Recordset q = ses().dbEmpresa.openRecordset(
        QStringLiteral("SELECT rowid FROM [") + rs.tableName() + QStringLiteral("] ORDER BY ") +
            orden.join(QStringLiteral(", ")),
        {}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        marcas << dao::Bookmark::of(q.value(0).toLongLong());
    return marcas;
}

// =============================================================================================
// The check-and-delete of the annual balances and of the verification

struct Maestro {
    dao::Recordset* rs;
    const char* indice;
};

// The values of the row a section stands on, each field read and normalised (trimmed, in
// capitals) at most once while the walk stays on the row.
class ValoresFila {
public:
    explicit ValoresFila(const dao::Recordset& rs) : m_rs(rs) {}
    void nueva() { m_n = 0; }
    const QString& valor(const char* campo) { return entrada(campo).valor; }
    const QString& normal(const char* campo) {
        Entrada& e = entrada(campo);
        if (!e.normalizado) {
            e.normal = e.valor.trimmed().toUpper();
            e.normalizado = true;
        }
        return e.normal;
    }
    // The fields' normalised values as one key.
    QString clave(const QList<const char*>& campos) {
        if (campos.size() == 1) return normal(campos.first());
        QString k;
        for (int i = 0; i < campos.size(); ++i) {
            if (i) k += QChar(0x1f);
            k += normal(campos[i]);
        }
        return k;
    }

private:
    struct Entrada {
        const char* campo = nullptr;
        QString valor, normal;
        bool normalizado = false;
    };
    Entrada& entrada(const char* campo) {
        for (int i = 0; i < m_n; ++i)
            if (m_e[i].campo == campo || std::strcmp(m_e[i].campo, campo) == 0) return m_e[i];
        if (m_n == int(std::size(m_e))) m_n = 0; // more fields than a section reads: start again
        Entrada& e = m_e[m_n++];
        e.campo = campo;
        e.valor = m_rs.value(campo).toString();
        e.normalizado = false;
        return e;
    }

    const dao::Recordset& m_rs;
    Entrada m_e[8];
    int m_n = 0;
};

// Whether a master row exists, each key asked for once a pass.
class Existencias {
public:
    bool existe(const Maestro& m, const QList<const char*>& campos, ValoresFila& fila) {
        QHash<QString, bool>& cache = cacheDe(m);
        const QString k = fila.clave(campos);
        auto it = cache.constFind(k);
        if (it != cache.constEnd()) return *it;
        QVariantList v;
        for (const char* c : campos)
            v << fila.valor(c).trimmed();
        const bool hay = busca(*m.rs, m.indice, v);
        cache.insert(k, hay);
        return hay;
    }

private:
    struct Cache {
        const dao::Recordset* rs;
        QString indice;
        QHash<QString, bool> claves;
    };
    QHash<QString, bool>& cacheDe(const Maestro& m) {
        for (Cache& c : m_caches)
            if (c.rs == m.rs && c.indice == QLatin1String(m.indice)) return c.claves;
        m_caches.push_back(Cache{m.rs, QString::fromLatin1(m.indice), {}});
        return m_caches.back().claves;
    }
    std::list<Cache> m_caches;
};

struct Comprobacion {
    std::function<bool(const dao::Recordset&)> aplica; // empty: always
    Maestro maestro;
    QList<const char*> claves; // fields of the row sought in the master, in key order
    const char* problema;
    QList<const char*> datos; // the problem's one or two data items
    QList<const char*> borra; // the fields of the set delete; empty: the row alone
};

struct Seccion {
    dao::Recordset* rs;
    const char* indice;
    const char* titulo0; // null: frLabel(0) stays
    const char* titulo1;
    std::function<QString(const dao::Recordset&)> rotulo;
    // Run first on each row; false when it deleted the row.
    std::function<bool(dao::Recordset&)> previo;
    QList<Comprobacion> comprobaciones;
    bool barra; // the row counter and bar move
};

// Walks the section's table once: the first check that finds its master missing writes its
// problem row and the row goes; a set delete takes every other row with the same values too
// (those after it when the walk reaches them, those before it in one more walk at the end),
// and those rows write nothing. No section's check reads its own table, so the rows found
// are deleted after each walk (a delete in the middle of a walk makes it read its rows again).
void ejecutaSeccion(ProcesoLargo& p, const Seccion& s, Existencias& ex) {
    dao::Recordset& rs = *s.rs;
    if (s.titulo0) p.titulo(0, QString::fromUtf8(s.titulo0));
    p.titulo(1, QString::fromUtf8(s.titulo1));
    p.titulo(2, QString());
    if (rs.recordCount() == 0) return;
    rs.setLockEdits(false);
    const qint64 total = rs.recordCount();
    qint64 n = 0;
    QVector<QSet<QString>> borrados(s.comprobaciones.size());
    ValoresFila fila(rs);
    QList<dao::Bookmark> aBorrar;
    const auto tomadaYa = [&] {
        for (int i = 0; i < s.comprobaciones.size(); ++i) {
            const Comprobacion& k = s.comprobaciones[i];
            if (!k.borra.isEmpty() && !borrados[i].isEmpty() &&
                borrados[i].contains(fila.clave(k.borra)))
                return true;
        }
        return false;
    };
    const auto borra = [&] {
        recorre(rs, aBorrar, [&] {
            p.compruebaParada();
            rs.remove();
        });
        aBorrar.clear();
    };
    bool hayConjuntos = false;
    // The sections change no field of their walk index.
    recorreEnOrden(rs, QString::fromLatin1(s.indice), [&] {
        if (s.barra)
            p.contador(++n, total);
        else
            p.compruebaParada();
        if (s.previo && !s.previo(rs)) return;
        fila.nueva(); // after the first step, which may have written the row
        p.registro([&] { return s.rotulo(rs); });
        if (tomadaYa()) {
            aBorrar << rs.bookmark();
            return;
        }
        for (int i = 0; i < s.comprobaciones.size(); ++i) {
            const Comprobacion& k = s.comprobaciones[i];
            if (k.aplica && !k.aplica(rs)) continue;
            if (ex.existe(k.maestro, k.claves, fila)) continue;
            GrabaProblema(QString::fromLatin1(k.problema),
                          k.datos.size() > 0 ? recortaDerecha(fila.valor(k.datos[0])) : QString(),
                          k.datos.size() > 1 ? recortaDerecha(fila.valor(k.datos[1])) : QString());
            if (!k.borra.isEmpty()) {
                borrados[i].insert(fila.clave(k.borra));
                hayConjuntos = true;
            }
            aBorrar << rs.bookmark();
            return;
        }
    });
    borra();
    if (!hayConjuntos) return;
    // The rows before an orphan that share its values.
    recorreEnOrden(rs, QString::fromLatin1(s.indice), [&] {
        p.compruebaParada();
        fila.nueva();
        if (tomadaYa()) aBorrar << rs.bookmark();
    });
    borra();
}

bool esClase(const dao::Recordset& rs, const char* campo, const char* clase) {
    return rs.value(campo).toString() == QLatin1String(clase);
}

} // namespace

// =============================================================================================
// Annual-balance orphans

void DepuraSaldosAnuales(ProcesoLargo& p) {
    db::Sesion& s = ses();
    Existencias ex;
    const auto clase = [](const char* campo, const char* c) {
        return [campo, c](const dao::Recordset& rs) { return esClase(rs, campo, c); };
    };
    const Maestro clientes{&s.rsClientes, "CliCodKey"}, familias{&s.rsFamilias, "FamCodKey"},
        prove{&s.rsProve, "ProCodKey"}, zonas{&s.rsZonas, "ZonCodKey"},
        almacen{&s.rsAlmacen, "AlmCodKey"}, agentes{&s.rsAgentes, "AgeCodKey"};
    const Seccion salAnu{
        &s.rsSalAnu,
        "SalCodKey",
        "Fichero de Saldos Anuales",
        " Comprobando registros ",
        [](const dao::Recordset& rs) {
            return QStringLiteral("Tipo:") + texto(rs, "SalPre") + QStringLiteral(" Codigo ") +
                   texto(rs, "SalCod");
        },
        {},
        {{clase("SalPre", "C"), clientes, {"SalCod"}, "SALANU1", {"SalCod"}, {"SalPre", "SalCod"}},
         {clase("SalPre", "F"), familias, {"SalCod"}, "SALANU2", {"SalCod"}, {"SalPre", "SalCod"}},
         {clase("SalPre", "P"), prove, {"SalCod"}, "SALANU3", {"SalCod"}, {"SalPre", "SalCod"}},
         {clase("SalPre", "Z"), zonas, {"SalCod"}, "SALANU4", {"SalCod"}, {"SalPre", "SalCod"}}},
        true};
    const Seccion salAnuRef{&s.rsSalAnuRef,
                            "SalRCodKey",
                            "Fichero de Saldos Anuales de Almacenes",
                            " Comprobando registros ",
                            [](const dao::Recordset& rs) {
                                return QStringLiteral("Tipo:") + texto(rs, "SalRPre") +
                                       QStringLiteral(" Codigo ") + texto(rs, "SalRAlm") +
                                       QLatin1Char(' ') + texto(rs, "SalRArt");
                            },
                            {},
                            {{clase("SalRPre", "A"),
                              almacen,
                              {"SalRAlm", "SalRArt"},
                              "SALANU5",
                              {"SalRAlm", "SalRArt"},
                              {"SalRPre", "SalRAlm", "SalRArt"}},
                             {clase("SalRPre", "G"),
                              agentes,
                              {"SalRAlm"},
                              "SALANU6",
                              {"SalRAlm"},
                              {"SalRPre", "SalRAlm", "SalRArt"}}},
                            true};
    ejecutaSeccion(p, salAnu, ex);
    ejecutaSeccion(p, salAnuRef, ex);
    p.ocultaBarra();
}

// =============================================================================================
// File verification

void VerificaArchivos(ProcesoLargo& p) {
    db::Sesion& s = ses();
    Existencias ex;
    const auto clase = [](const char* campo, const char* c) {
        return [campo, c](const dao::Recordset& rs) { return esClase(rs, campo, c); };
    };
    const auto otraClase = [](const char* campo, const char* c) {
        return [campo, c](const dao::Recordset& rs) { return !esClase(rs, campo, c); };
    };
    const auto conValor = [](const char* campo) {
        return [campo](const dao::Recordset& rs) {
            return !rs.value(campo).toString().trimmed().isEmpty();
        };
    };
    const Maestro clientes{&s.rsClientes, "CliCodKey"}, prove{&s.rsProve, "ProCodKey"},
        articulo{&s.rsArticulo, "ArtCodKey"}, familias{&s.rsFamilias, "FamCodKey"},
        zonas{&s.rsZonas, "ZonCodKey"}, agentes{&s.rsAgentes, "AgeCodKey"},
        almacen{&s.rsAlmacen, "AlmCodKey"}, nomTar{&s.rsNomTar, "NTarCodKey"},
        nomTab{&s.rsNomTab, "NTabCodKey"}, nomPla{&s.rsNomPla, "NPlaCodKey"};
    const auto rotulo = [](std::initializer_list<std::pair<const char*, const char*>> partes) {
        const QList<std::pair<const char*, const char*>> lista(partes);
        return [lista](const dao::Recordset& rs) {
            QString t;
            for (const auto& [prefijo, campo] : lista)
                t += QString::fromUtf8(prefijo) + rs.value(campo).toString();
            return t;
        };
    };
    // A customer discount's code trimmed and in capitals before its checks.
    const auto normalizaDtoCli = [](dao::Recordset& rs) {
        const QString antes = rs.value("DtoCli").toString();
        const QString despues = antes.trimmed().toUpper();
        if (despues != antes) {
            rs.edit();
            rs.setValue("DtoCli", despues);
            rs.update();
        }
        return true;
    };
    // A template line of a kind that does not exist goes without a problem row.
    const auto tipoDeLinea = [](dao::Recordset& rs) {
        const QString t = rs.value("PLTLin").toString().trimmed();
        if (t.isEmpty() || t == QLatin1String("1") || t == QLatin1String("2") ||
            t == QLatin1String("3"))
            return true;
        rs.remove();
        return false;
    };
    const auto lineaArticulo = [](const dao::Recordset& rs) {
        return rs.value("PLTLin").toString().trimmed() == QLatin1String("1");
    };
    const QList<Seccion> secciones{
        {&s.rsEnvios,
         "EnvCodKey",
         "VERIFICACION DE ARCHIVOS",
         "Fichero de Direcciones de Envío",
         rotulo({{"Cliente / Proveedor ", "EnvCli"}, {" Cod. Envío", "EnvCod"}}),
         {},
         {{clase("EnvTip", "C"), clientes, {"EnvCli"}, "VERIFICA1", {"EnvCli"}, {}},
          {otraClase("EnvTip", "C"), prove, {"EnvCli"}, "VERIFICA2", {"EnvCli"}, {}}},
         false},
        {&s.rsFiscal,
         "FisCodKey",
         nullptr,
         "Fichero de Direcciones Fiscales",
         rotulo({{"Cliente / Proveedor ", "FisCli"}, {" Cod. Fiscal", "FisCod"}}),
         {},
         {{clase("FisTip", "C"), clientes, {"FisCli"}, "VERIFICA1", {"FisCli"}, {}},
          {otraClase("FisTip", "C"), prove, {"FisCli"}, "VERIFICA2", {"FisCli"}, {}}},
         false},
        {&s.rsComision,
         "IdComKey",
         nullptr,
         "Fichero de Comisiones de Agentes",
         rotulo({{"Artículo ", "ComRef"}, {"  Tarífa ", "ComTar"}}),
         {},
         {{conValor("ComRef"), articulo, {"ComRef"}, "VERIFICA3", {"ComRef", "ComTar"}, {"ComRef"}},
          {[](const dao::Recordset& rs) {
               const QString t = rs.value("ComTar").toString().trimmed();
               return !t.isEmpty() && t.toUpper() != QLatin1String("TABLAS");
           },
           nomTar,
           {"ComTar"},
           "VERIFICA4",
           {"ComRef", "ComTar"},
           {"ComTar"}}},
         false},
        {&s.rsDtoFam,
         "IdDtoKey",
         nullptr,
         "Fichero de Tablas Descuentos por Familia",
         rotulo({{"Cliente ", "DtoCli"}, {"  Familia ", "DtoFam"}, {"  Tabla de Dto. ", "DtoTab"}}),
         normalizaDtoCli,
         {{conValor("DtoCli"), clientes, {"DtoCli"}, "VERIFICA5", {"DtoCli"}, {"DtoCli"}},
          {{}, familias, {"DtoFam"}, "VERIFICA6", {"DtoFam"}, {"DtoFam"}},
          {conValor("DtoTab"), nomTab, {"DtoTab"}, "VERIFICA7", {"DtoTab"}, {"DtoTab"}}},
         false},
        {&s.rsRefAlt,
         "RefAltKey",
         nullptr,
         "Fichero de Referencias Alternativas",
         rotulo({{"Artículo ", "RefRef"}}),
         {},
         {{{}, articulo, {"RefRef"}, "VERIFICA8", {"RefRef"}, {"RefRef"}}},
         false},
        {&s.rsRefPro,
         "RefArtKey",
         nullptr,
         "Fichero de Referencias de Proveedores",
         rotulo({{"Artículo ", "RefArt"}, {"  Proveedor ", "RefPro"}}),
         {},
         {{{}, articulo, {"RefArt"}, "VERIFICA9", {"RefArt"}, {"RefArt"}},
          {{}, prove, {"RefPro"}, "VERIFICA10", {"RefPro"}, {"RefPro"}}},
         false},
        {&s.rsSalAnu,
         "SalCodKey",
         nullptr,
         "Fichero de Saldos Anuales",
         rotulo({{"Prefix ", "SalPre"}, {"  Código ", "SalCod"}}),
         {},
         {{clase("SalPre", "C"),
           clientes,
           {"SalCod"},
           "VERIFICA11",
           {"SalCod"},
           {"SalPre", "SalCod"}},
          {clase("SalPre", "P"), prove, {"SalCod"}, "VERIFICA12", {"SalCod"}, {"SalPre", "SalCod"}},
          {clase("SalPre", "F"),
           familias,
           {"SalCod"},
           "VERIFICA13",
           {"SalCod"},
           {"SalPre", "SalCod"}},
          {clase("SalPre", "Z"),
           zonas,
           {"SalCod"},
           "VERIFICA14",
           {"SalCod"},
           {"SalPre", "SalCod"}}},
         false},
        {&s.rsSalAnuRef,
         "SalRCodKey",
         nullptr,
         "Fichero de Saldos Anuales 2",
         rotulo({{"Prefix ", "SalRPre"}, {"  Almacén ", "SalRAlm"}, {"  Referencia ", "SalRArt"}}),
         {},
         {{clase("SalRPre", "G"),
           agentes,
           {"SalRAlm"},
           "VERIFICA15",
           {"SalRAlm"},
           {"SalRPre", "SalRAlm", "SalRArt"}},
          {clase("SalRPre", "A"),
           almacen,
           {"SalRAlm", "SalRArt"},
           "VERIFICA16",
           {"SalRAlm", "SalRArt"},
           {"SalRPre", "SalRAlm", "SalRArt"}}},
         false},
        {&s.rsTarifas,
         "TarCodKey",
         nullptr,
         "Fichero de Tarifas",
         rotulo({{"Tarifa ", "TarCod"}, {"  Referencia ", "TarRef"}}),
         {},
         {{{}, articulo, {"TarRef"}, "VERIFICA17", {"TarRef"}, {"TarRef"}},
          {{}, nomTar, {"TarCod"}, "VERIFICA18", {"TarCod"}, {"TarCod"}}},
         false},
        {&s.rsTarifasE,
         "TarECodKey",
         nullptr,
         "Fichero de Tarifas Especiales de Clientes",
         rotulo({{"Cliente ", "TarECod"}, {"  Referencia ", "TarERef"}}),
         {},
         {{{}, articulo, {"TarERef"}, "VERIFICA19", {"TarERef"}, {"TarERef"}},
          {{}, clientes, {"TarECod"}, "VERIFICA20", {"TarECod"}, {"TarECod"}}},
         false},
        {&s.rsPlanCab,
         "PlanCabKey",
         nullptr,
         "Fichero de Cabeceras de Plantillas",
         rotulo({{"Plantilla ", "PCCod"}, {"  Cliente ", "PCCli"}, {"  ", "PCCliNom"}}),
         {},
         {{{}, clientes, {"PCCli"}, "VERIFICA21", {"PCCli"}, {"PCCli"}},
          {{}, nomPla, {"PCCod"}, "VERIFICA22", {"PCCod"}, {"PCCod"}}},
         false},
        {&s.rsPlanLin,
         "IdPLKey",
         nullptr,
         "Fichero de Lineas de Plantillas",
         rotulo({{"Plantilla ", "PLCod"}, {"  Almacén ", "PLAlm"}, {"  Referencia ", "PLRef"}}),
         tipoDeLinea,
         {{lineaArticulo,
           almacen,
           {"PLAlm", "PLRef"},
           "VERIFICA23",
           {"PLAlm", "PLRef"},
           {"PLAlm", "PLRef"}},
          {[lineaArticulo](const dao::Recordset& rs) { return !lineaArticulo(rs); },
           nomPla,
           {"PLCod"},
           "VERIFICA24",
           {"PLCod"},
           {"PLCod"}}},
         false},
    };
    for (const Seccion& sec : secciones)
        ejecutaSeccion(p, sec, ex);
}

// =============================================================================================
// Document headers

void AcumulaAgente(const QString& superior, double comision, double base, int mes) {
    dao::Recordset& a = ses().rsAgentes;
    int primero = 8; // AgeVen1: the agent's own base, then its commission 12 fields on
    if (!superior.isEmpty()) {
        if (!busca(a, "AgeCodKey", {superior})) return;
        primero = 32; // AgeVenI1: the subordinates' base, then the superior's commission
    }
    const int base0 = primero + mes - 1;
    const int com0 = base0 + 12;
    a.edit();
    a.setValue(base0, a.value(base0).toDouble() + base);
    const double retencion = a.value("AgeRet").toDouble();
    a.setValue(com0, a.value(com0).toDouble() + comision - comision * retencion / 100.0);
    a.update();
}

void ReconstruyeCabeceras(ProcesoLargo& p) {
    db::Sesion& s = ses();
    dao::Recordset& c = s.rsCabece;
    dao::Recordset& h = s.rsHisto;
    if (c.recordCount() == 0) return;
    p.titulo(0, QStringLiteral("Fichero de Cabeceras de Documentos"));
    p.titulo(1, QStringLiteral(" Actualizando Cabecera "));
    p.titulo(2, QString());
    // Empty fields filled for the whole table at once, before the walk.
    rellenaNulosTabla(c);
    const QList<dao::Bookmark> marcas = fotoEstrecha(c, QStringLiteral("CabNumKey"));
    for (dao::Recordset* rs : {&c, &h, &s.rsAgentes, &s.rsFactu, &s.rsClientes})
        rs->setLockEdits(false);
    const qint64 total = marcas.size();
    qint64 n = 0;
    QSet<QString> circulos;
    ClientesVistos clientes;
    LineasCabecera lineasCabecera;
    // Whether an invoicing run holds a delivery note: a row of its EmiCodKey.
    engine::ConsultaPreparada enlaceDeNota{QStringLiteral(
        "SELECT IdEmi FROM EmiFac WHERE EmiTip = ? AND EmiDef = ? AND EmiSer = ? AND EmiCli = ? "
        "AND EmiAlb = ? LIMIT 1")};
    // The pass holds the company alone in the run's transaction: the stock rows the lines net
    // their VAT on (and the rows a removed invoice's lines are taken back from) stay in memory
    // until it ends, and each article's packages per unit is read once.
    engine::AcumuladosEnMemoria filas;
    // Read by narrow statements (a seek of the articles' or the stock table reads whole rows):
    // an article's packages per unit, and the stock row's VAT mark, which no posting changes.
    engine::ConsultaPreparada bultosArticulo{
        QStringLiteral("SELECT ArtBul FROM Articulo WHERE ArtCod = ? LIMIT 1")};
    engine::ConsultaPreparada ivaAlmacen{
        QStringLiteral("SELECT AlmIva FROM Almacen WHERE AlmCod = ? AND AlmArt = ? LIMIT 1")};
    QHash<QString, double> bultosPorUnidad;
    const auto porUnidad = [&](const QString& articulo) {
        auto it = bultosPorUnidad.constFind(articulo);
        if (it != bultosPorUnidad.constEnd()) return *it;
        const dao::Recordset& a = bultosArticulo.corre({articulo});
        const double v = a.eof() ? 0.0 : a.value(0).toDouble();
        bultosPorUnidad.insert(articulo, v);
        return v;
    };
    // Whether a warehouse row holds its prices with VAT included (as the net of the lines'
    // commission base asks), each row looked at once.
    QHash<QString, bool> ivaIncluido;
    const auto incluyeIva = [&](const QString& almacen, const QString& articulo) {
        const QString k = normaliza(almacen) + QChar(0x1f) + normaliza(articulo);
        auto it = ivaIncluido.constFind(k);
        if (it != ivaIncluido.constEnd()) return *it;
        bool si = false;
        const dao::Recordset& a = ivaAlmacen.corre({almacen, articulo});
        if (!a.eof()) {
            const QVariant v = a.value(0);
            si = !v.isNull() && (v.typeId() == QMetaType::QString
                                     ? v.toString().trimmed() == QLatin1String("1")
                                     : v.toDouble() != 0);
        }
        ivaIncluido.insert(k, si);
        return si;
    };
    const engine::ContextoContable& contexto = engine::ContextoContable::actual();
    // Each agent's superior and its commission, read once.
    struct Agente {
        bool existe = false;
        QString superior;
        double parte = 0;
    };
    QHash<QString, Agente> agentes;
    const auto agenteDe = [&](const QString& codigo) {
        const QString k = normaliza(codigo);
        auto it = agentes.constFind(k);
        if (it != agentes.constEnd()) return *it;
        Agente a;
        if (busca(s.rsAgentes, "AgeCodKey", {codigo})) {
            a.existe = true;
            a.superior = cod(s.rsAgentes, "AgeSup");
            a.parte = s.rsAgentes.value("AgeCSup").toDouble();
        }
        agentes.insert(k, a);
        return a;
    };
    // What the documents post into each agent's blocks (own or superior) per month.
    struct Suma {
        QString codigo;
        bool superior;
        int mes;
        double comision, base;
    };
    QHash<QString, Suma> sumas;
    const auto acumula = [&](const QString& codigo, bool superior, int mes, double comision,
                             double base) {
        const QString k = normaliza(codigo) + QChar(superior ? u'S' : u'P') + QString::number(mes);
        auto it = sumas.find(k);
        if (it == sumas.end()) it = sumas.insert(k, Suma{codigo, superior, mes, 0, 0});
        it->comision += comision;
        it->base += base;
    };
    recorre(c, marcas, [&] {
        p.contador(++n, total);
        // The series in capitals, blanks alone no series; an open customer document's invoice
        // number six blanks. A row that needs none of it is not written.
        const QString tip = texto(c, "CabTip");
        const QString def = texto(c, "CabDef");
        const bool cliente = tip == QLatin1String("C");
        QString serie = texto(c, "CabSer").toUpper();
        if (serie.trimmed().isEmpty()) serie.clear();
        QString factura = texto(c, "CabFac");
        if (cliente && texto(c, "CabEst") == QLatin1String("A")) factura = QStringLiteral("      ");
        // The row is written once, at the end (a header deleted below is not written at all).
        const bool cambia = serie != texto(c, "CabSer") || factura != texto(c, "CabFac");
        const QString per = texto(c, "CabPer");
        const QString num = texto(c, "CabNum");
        const QString est = texto(c, "CabEst");
        p.registro([&] {
            return QStringLiteral("Tipo:") + tip + QStringLiteral(" Serie ") + serie +
                   QStringLiteral(" Per.") + per;
        });
        s.TipoDocumento = tip;
        const QString persona = codigo(per);
        if (tip == QLatin1String("I"))
            aseguraMaestro(s.rsOperario, "OpeCodKey", "OpeCod", "OpeNom", persona, "OPE");
        else if (cliente)
            clientes.asegura(persona);
        else if (tip == QLatin1String("P"))
            aseguraMaestro(s.rsProve, "ProCodKey", "ProCod", "ProNom", persona, "PRO");

        const QVariantList clave{tip, def, serie, per, num};
        // A customer invoice that the register does not know: a reserved-number row keeps its
        // number, and the invoice goes with every line of it, its postings taken back.
        if (cliente && def == QLatin1String("F") && est == QLatin1String("F") &&
            !busca(s.rsFactu, "FacCodKey", {tip, serie, per, factura})) {
            dao::Recordset& f = s.rsFactu;
            AgregaRegistroVacio(f);
            f.setValue("FacTip", QStringLiteral("A"));
            for (const char* campo : {"FacPro", "FacCob", "FacEst"})
                f.setValue(campo, QStringLiteral(" "));
            f.setValue("FacImp", QString());
            f.setValue("FacISP", QString());
            f.setValue("FacSer", serie);
            f.setValue("FacCli", per);
            f.setValue("FacNum", factura);
            f.setValue("FacFec", c.value("CabFec"));
            f.update();
            for (const LineaDocumento& d : lineasDocumento(clave)) {
                h.setBookmark(d.marca);
                RetiraMovimientoActual();
                h.remove();
            }
            GrabaProblema(QStringLiteral("FACBOR"),
                          serie + QLatin1Char(' ') + persona + QLatin1Char(' ') + codigo(factura));
            c.remove();
            return;
        }
        const QList<LineaDocumento>& lineas = lineasCabecera.lee(clave);
        if (lineas.isEmpty()) {
            GrabaProblema(QStringLiteral("CAB"),
                          serie + QLatin1Char(' ') + per + QLatin1Char(' ') + num);
            c.remove();
            return;
        }
        const QDate primera = lineas.first().linea.HisFec;
        const int mes = primera.isValid() ? primera.month() : 1;
        const QString agente = cod(c, "CabAge");
        const bool comisiona =
            cliente && (def == QLatin1String("A") || def == QLatin1String("F")) &&
            (est == QLatin1String("Z") || est == QLatin1String("C")) && !agente.isEmpty();
        if (comisiona && !agenteDe(agente).existe) {
            aseguraMaestro(s.rsAgentes, "AgeCodKey", "AgeCod", "AgeNom", agente, "AGE");
            agentes.remove(normaliza(agente));
        }
        const double dtoEsp = c.value("CabDEsp").toDouble();
        const double dto2 = c.value("CabDto2").toDouble();
        // Packages as the editors count them: whole packages per line, halves to the even
        // number on orders and invoices.
        const bool alPar = def == QLatin1String("F") || (cliente && def == QLatin1String("P"));
        double suma = 0, bultos = 0, base = 0, comision = 0;
        for (const LineaDocumento& d : lineas) {
            const engine::LineaHisto& l = d.linea; // warehouse and article already trimmed
            if (comisiona) {
                double importe = l.HisImp;
                if (l.esArticulo() && importe != 0 && incluyeIva(l.HisAlm, l.HisRef))
                    importe = engine::NetoIvaIncluido(l, importe, contexto);
                if (dtoEsp != 0) importe -= importe * dtoEsp / 100.0;
                if (dto2 != 0) importe -= importe * dto2 / 100.0;
                base += importe;
                if (d.comision != 0) comision += importe * d.comision / 100.0;
            }
            suma += l.HisImp;
            if (l.esArticulo()) bultos += engine::BultosLinea(l, alPar, porUnidad(l.HisRef));
        }
        suma = engine::Redondea(suma, engine::RedondeoImporte);
        // A customer delivery note that no invoicing run holds is open again.
        const bool reabre = cliente && def == QLatin1String("A") && est != QLatin1String("A") &&
                            enlaceDeNota.corre({tip, def, serie, per, num}).eof();
        const bool cifras = c.value("CabTot").isNull() || c.value("CabBul").isNull() ||
                            c.value("CabTot").toDouble() != suma ||
                            c.value("CabBul").toDouble() != bultos;
        if (cambia || cifras || reabre) {
            // Only the fields that change are written: an unchanged key field written again
            // rewrites its index entries.
            c.edit();
            if (serie != texto(c, "CabSer")) c.setValue("CabSer", serie);
            if (reabre || factura != texto(c, "CabFac"))
                c.setValue("CabFac", reabre ? QString() : factura);
            if (c.value("CabTot").isNull() || c.value("CabTot").toDouble() != suma)
                c.setValue("CabTot", suma);
            if (c.value("CabBul").isNull() || c.value("CabBul").toDouble() != bultos)
                c.setValue("CabBul", bultos);
            if (reabre) c.setValue("CabEst", QStringLiteral("A"));
            c.update();
        }
        if (!comisiona) return;
        // The document's agent, then up the chain of superiors while each has a superior with a
        // commission; a chain that comes back to an agent already posted stops there.
        const auto claveAgente = normaliza(agente);
        if (!agenteDe(agente).existe) return;
        acumula(agente, false, mes, comision, base);
        QSet<QString> vistos{claveAgente};
        QString actual = agente;
        while (true) {
            const Agente a = agenteDe(actual);
            if (a.superior.isEmpty() || a.parte == 0) break;
            if (vistos.contains(normaliza(a.superior))) {
                if (!circulos.contains(claveAgente)) {
                    circulos.insert(claveAgente);
                    GrabaProblema(QStringLiteral("AGESUP"), agente);
                }
                break;
            }
            vistos.insert(normaliza(a.superior));
            if (!agenteDe(a.superior).existe) break;
            acumula(a.superior, true, mes, base * a.parte / 100.0, base);
            actual = a.superior;
        }
    });
    filas.escribe();
    // The agents' blocks take the sums of the pass, one edit per agent, block and month.
    for (const Suma& t : sumas) {
        if (t.superior) {
            AcumulaAgente(t.codigo, t.comision, t.base, t.mes);
        } else if (busca(s.rsAgentes, "AgeCodKey", {t.codigo})) {
            AcumulaAgente(QString(), t.comision, t.base, t.mes);
        }
    }
    p.ocultaBarra();
}

// =============================================================================================
// The table passes

namespace {

// The walk shared by the invoicing links, collections, invoice register, settlements and
// receipts: progress, each row's empty fields filled and its customer and series codes in
// capitals, then the pass's own rules on it.
struct PasadaReconstruccion {
    dao::Recordset* rs;
    const char* indice;
    const char* tituloTabla;
    const char* tituloAccion;
    const char* campoCliente;
    const char* campoSerie;
    std::function<QString(const dao::Recordset&)> rotulo; // null: the rules show it
    std::function<void(dao::Recordset&)> reglas;

    void ejecuta(ProcesoLargo& p) const {
        dao::Recordset& t = *rs;
        if (t.recordCount() == 0) return;
        p.titulo(0, QString::fromUtf8(tituloTabla));
        p.titulo(1, QString::fromUtf8(tituloAccion));
        p.titulo(2, QString());
        // Empty fields filled for the whole table at once, before the walk.
        rellenaNulosTabla(t);
        t.setLockEdits(false);
        // A walk whose index holds none of the codes put in capitals (the counter's) and whose
        // rules add no row to the table goes live; the others walk the rows as they were.
        const bool enOrden = QLatin1String(indice).startsWith(QLatin1String("Id"));
        const QList<dao::Bookmark> marcas =
            enOrden ? QList<dao::Bookmark>() : fotoEstrecha(t, QString::fromLatin1(indice));
        const qint64 total = enOrden ? t.recordCount() : marcas.size();
        qint64 n = 0;
        const auto fila = [&] {
            p.contador(++n, total);
            const QString cli = normaliza(texto(t, campoCliente));
            const QString ser = normaliza(texto(t, campoSerie));
            if (cli != texto(t, campoCliente) || ser != texto(t, campoSerie)) {
                t.edit();
                t.setValue(campoCliente, cli);
                t.setValue(campoSerie, ser);
                t.update();
            }
            if (rotulo) p.registro([&] { return rotulo(t); });
            reglas(t);
        };
        if (enOrden)
            recorreEnOrden(t, QString::fromLatin1(indice), fila);
        else
            recorre(t, marcas, fila);
        p.ocultaBarra();
    }
};

} // namespace

void ReconstruyeEmisiones(ProcesoLargo& p) {
    db::Sesion& s = ses();
    ClientesVistos clientes;
    // The note as a seek on CabCodNumKey finds it, and its first line as a seek on HisAlbKey
    // at its key does.
    engine::ConsultaPreparada nota{QStringLiteral(
        "SELECT IdCab, CabTip, CabDef, CabSer, CabPer, CabNum, CabFac, CabEst FROM Cabece "
        "WHERE CabTip = ? AND CabDef = 'A' AND CabSer = ? AND CabPer = ? AND CabNum = ? "
        "ORDER BY CabTip, CabDef, CabSer, CabPer, CabNum, IdCab LIMIT 1")};
    engine::ConsultaPreparada primeraLinea{QStringLiteral(
        "SELECT HisTip, HisDef, HisSer, HisPer, HisDoc2 FROM Histo WHERE (HisTip, HisDef, "
        "HisSer, HisPer, HisDoc2, HisFec, IdHis) >= (?, ?, ?, ?, ?, ?, ?) ORDER BY HisTip, "
        "HisDef, HisSer, HisPer, HisDoc2, HisFec, IdHis LIMIT 1")};
    for (dao::Recordset* rs : {&s.rsCabece, &s.rsClientes})
        rs->setLockEdits(false);
    const PasadaReconstruccion pasada{
        &s.rsEmiFac,
        "EmiFacKey",
        "Fichero de Facturas Emitidas",
        " Actualizando Factura Emitida ",
        "EmiCli",
        "EmiSer",
        [](const dao::Recordset& e) {
            return QStringLiteral("Tipo:") + texto(e, "EmiTip") + QStringLiteral(" Serie ") +
                   texto(e, "EmiSer") + QStringLiteral(" Per.") + texto(e, "EmiCli") +
                   QStringLiteral(" Fac.") + texto(e, "EmiFac") + QStringLiteral(" Alb.") +
                   texto(e, "EmiAlb");
        },
        [&](dao::Recordset& e) {
            const QString tip = texto(e, "EmiTip");
            const QString ser = texto(e, "EmiSer");
            const QString cli = texto(e, "EmiCli");
            const QString fac = texto(e, "EmiFac");
            const QString alb = texto(e, "EmiAlb");
            if (tip == QLatin1String("C")) clientes.asegura(codigo(cli));
            if (texto(e, "EmiEst") == QLatin1String("E")) {
                GrabaProblema(QStringLiteral("EMI"),
                              QStringLiteral("Ser:") + ser + QStringLiteral(" Cli:") + cli +
                                  QStringLiteral(" Fac.") + fac + QStringLiteral(" Alb.") + alb);
                e.remove();
                return;
            }
            const dao::Recordset& n = nota.corre({tip, ser, cli, alb});
            if (n.eof()) {
                GrabaProblema(QStringLiteral("EMI2"),
                              QStringLiteral("Ser:") + ser + QStringLiteral(" Cli: ") + cli +
                                  QStringLiteral(" Fac.") + fac + QStringLiteral(" Alb.") + alb);
                return;
            }
            enum { cId, cTip, cDef, cSer, cPer, cNum, cFac, cEst };
            const QVariantList clave{n.value(cTip).toString(), n.value(cDef).toString(),
                                     n.value(cSer).toString(), n.value(cPer).toString(),
                                     n.value(cNum).toString()};
            // The note takes the invoice's number and state (written only when they change).
            const QString est = texto(e, "EmiEst");
            if (n.value(cFac).toString() != fac || n.value(cEst).toString() != est) {
                dao::Recordset& c = s.rsCabece;
                c.setBookmark(dao::Bookmark::of(n.value(cId).toLongLong()));
                c.edit();
                c.setValue("CabFac", fac);
                c.setValue("CabEst", est);
                c.update();
            }
            const dao::Recordset& l = primeraLinea.corre(clave + QVariantList{kFechaMinima, 0});
            if (!l.eof()) {
                bool propia = true;
                for (int i = 0; i < 5 && propia; ++i)
                    propia = mismo(l.value(i).toString(), clave[i].toString());
                if (propia) return;
            }
            GrabaProblema(QStringLiteral("CAB2"),
                          QStringLiteral("Albaran Facturado que se han suprimido las lineas"));
            GrabaProblema(QStringLiteral("CAB2"),
                          QStringLiteral("Serie:") + clave[2].toString() + QLatin1Char(' ') +
                              QStringLiteral("Cliente ") + clave[3].toString() +
                              QLatin1Char(' ') + QStringLiteral("Albaran ") +
                              clave[4].toString() + QStringLiteral("Factura ") + fac);
        }};
    pasada.ejecuta(p);
}

void ReconstruyeCobros(ProcesoLargo& p) {
    db::Sesion& s = ses();
    // What the surviving collections add, written once per customer and carrier at the end.
    QHash<QString, double> riesgo;
    QHash<QString, QString> riesgoCodigo;
    QHash<QString, QVector<double>> portes; // carrier -> 24 positions (pending, then collected)
    QHash<QString, QString> portesCodigo;
    QHash<QString, QString> transportista; // customer -> its carrier
    struct Factura {
        bool valida = false; // in the register, from its links or a direct-invoice header
        bool contra = false; // cash on delivery
    };
    QHash<QString, Factura> facturas;
    // The collections of no invoice, deleted after the walk: no rule reads the collections, and
    // a delete in the middle of the walk makes it read its rows again.
    QList<dao::Bookmark> aBorrar;
    // The invoice's row as a seek on FacFacKey finds it (its payment form alone), and the
    // first link at or after its series and number in the EmiFacKey order.
    engine::ConsultaPreparada factura{QStringLiteral(
        "SELECT FacPag FROM Factu WHERE FacTip = 'C' AND FacSer = ? AND FacNum = ? AND "
        "FacCli = ? ORDER BY FacTip, FacSer, FacNum, FacCli, IdFac LIMIT 1")};
    // A customer's carrier, as the seek on CliCodKey finds the customer.
    engine::ConsultaPreparada carrier{
        QStringLiteral("SELECT CliTra FROM Clientes WHERE CliCod = ? LIMIT 1")};
    engine::ConsultaPreparada enlace{QStringLiteral(
        "SELECT EmiTip, EmiDef, EmiSer, EmiFac FROM EmiFac WHERE (EmiTip, EmiDef, EmiSer, "
        "EmiFac) >= ('C', 'A', ?, ?) ORDER BY EmiTip, EmiDef, EmiSer, EmiFac, EmiAlb, IdEmi "
        "LIMIT 1")};
    const PasadaReconstruccion pasada{
        &s.rsCobros,
        "IdCobKey",
        "Fichero Historico de Cobros",
        " Actualizando Registro de Cobro ",
        "CobCli",
        "CobSer",
        [](const dao::Recordset& c) {
            return QStringLiteral("Serie ") + texto(c, "CobSer") + QStringLiteral(" Cliente ") +
                   texto(c, "CobCli");
        },
        [&](dao::Recordset& cob) {
            const QString ser = texto(cob, "CobSer");
            const QString cli = texto(cob, "CobCli");
            const QString fac = texto(cob, "CobFac");
            const QString cliente = codigo(cli);
            const QString clave = normaliza(cliente);
            if (!transportista.contains(clave)) {
                QString tra;
                if (!cliente.isEmpty()) {
                    const dao::Recordset& r = carrier.corre({cliente});
                    if (!r.eof()) {
                        tra = codigo(r.value(0));
                    } else {
                        aseguraCliente(cliente);
                        if (s.rsClientes.hasCurrent()) tra = cod(s.rsClientes, "CliTra");
                    }
                }
                transportista.insert(clave, tra);
            }
            // The invoice, once for all its instalments.
            const QString claveFac =
                normaliza(ser) + QChar(0x1f) + normaliza(fac) + QChar(0x1f) + clave;
            auto fi = facturas.constFind(claveFac);
            if (fi == facturas.constEnd()) {
                Factura f;
                const dao::Recordset& fr = factura.corre({ser, fac, cli});
                if (!fr.eof()) {
                    f.contra = codigo(fr.value(0)).toUpper() == QLatin1String("CONTRA");
                    // Its origin: a link of its own series and number, or its direct-invoice
                    // header.
                    const dao::Recordset& e = enlace.corre({ser, fac});
                    f.valida = (!e.eof() && e.value(0).toString() == QLatin1String("C") &&
                                e.value(1).toString() == QLatin1String("A") &&
                                mismo(e.value(2).toString(), ser) &&
                                mismo(e.value(3).toString(), fac)) ||
                               busca(s.rsCabece, "CabCodNumKey",
                                     {QStringLiteral("C"), QStringLiteral("F"), ser, cli, fac});
                }
                fi = facturas.insert(claveFac, f);
            }
            if (!fi->valida) {
                GrabaProblema(QStringLiteral("COB"),
                              ser + QLatin1Char(' ') + cli + QLatin1Char(' ') + fac);
                aBorrar << cob.bookmark();
                return;
            }
            const bool contra = fi->contra;
            const double importe = cob.value("CobImp").toDouble();
            const bool pendiente = texto(cob, "CobEst") == QLatin1String("I");
            if (pendiente) {
                riesgo[clave] += importe;
                riesgoCodigo.insert(clave, cliente);
            }
            const QString tra = transportista.value(clave);
            if (tra.isEmpty() || !contra) return;
            const QString claveTra = normaliza(tra);
            if (!portes.contains(claveTra)) {
                aseguraMaestro(s.rsTraspo, "TrasCodKey", "TrasCod", "TrasNom", tra, "TRA");
                portes.insert(claveTra, QVector<double>(24, 0.0));
                portesCodigo.insert(claveTra, tra);
            }
            const QDate fecha = cob.value("CobFec").toDate();
            const int m = fecha.isValid() ? fecha.month() : 1;
            portes[claveTra][(pendiente ? 0 : 12) + m - 1] += importe;
        }};
    pasada.ejecuta(p);
    dao::Recordset& cobros = s.rsCobros;
    recorre(cobros, aBorrar, [&] {
        p.compruebaParada();
        cobros.remove();
    });
    dao::Recordset& c = s.rsClientes;
    c.setLockEdits(false);
    for (auto it = riesgo.cbegin(); it != riesgo.cend(); ++it) {
        if (!busca(c, "CliCodKey", {riesgoCodigo.value(it.key())})) continue;
        c.edit();
        c.setValue("CliRie3A", c.value("CliRie3A").toDouble() + it.value());
        c.update();
    }
    dao::Recordset& t = s.rsTraspo;
    t.setLockEdits(false);
    for (auto it = portes.cbegin(); it != portes.cend(); ++it) {
        if (!busca(t, "TrasCodKey", {portesCodigo.value(it.key())})) continue;
        t.edit();
        // TrasPen1..12 at positions 7..18, TrasCob1..12 at 19..30.
        for (int i = 0; i < 24; ++i)
            if (it.value()[i] != 0) t.setValue(7 + i, t.value(7 + i).toDouble() + it.value()[i]);
        t.update();
    }
}

void ReconstruyeFacturas(ProcesoLargo& p) {
    db::Sesion& s = ses();
    ClientesVistos clientes;
    for (dao::Recordset* rs : {&s.rsCabece, &s.rsEmiFac, &s.rsClientes, &s.rsFamilias})
        rs->setLockEdits(false);
    static const char* const importes[] = {
        "FacBru",   "FacDto1",  "FacDto2",  "FacDto3",  "FacPor",   "FacGas",   "FacBas1",
        "FacBas2",  "FacBas3",  "FacBas4",  "FacBas5",  "FacIva1",  "FacIva2",  "FacIva3",
        "FacIva4",  "FacIva5",  "FacCuoI1", "FacCuoI2", "FacCuoI3", "FacCuoI4", "FacCuoI5",
        "FacRec1",  "FacRec2",  "FacRec3",  "FacRec4",  "FacRec5",  "FacCuoR1", "FacCuoR2",
        "FacCuoR3", "FacCuoR4", "FacCuoR5", "FacNet",   "FacEnt"};
    // An invoice's links from its series and number on (EmiFacKey), its delivery notes
    // (CabCodNumKey) and its collections from its key on (CobCodKey), by narrow statements.
    Tramo enlaces(QStringLiteral("EmiFac"),
                  {QStringLiteral("EmiTip"), QStringLiteral("EmiDef"), QStringLiteral("EmiSer"),
                   QStringLiteral("EmiFac"), QStringLiteral("EmiAlb"), QStringLiteral("IdEmi")},
                  4, QStringLiteral("EmiCli, EmiEst"));
    Tramo cobros(QStringLiteral("Cobros"),
                 {QStringLiteral("CobSer"), QStringLiteral("CobCli"), QStringLiteral("CobFac"),
                  QStringLiteral("IdCob")},
                 3, QStringLiteral("CobEst"));
    engine::ConsultaPreparada nota{QStringLiteral(
        "SELECT IdCab, CabEst, CabFac FROM Cabece WHERE CabTip = ? AND CabDef = 'A' AND "
        "CabSer = ? AND CabPer = ? AND CabNum = ? ORDER BY CabTip, CabDef, CabSer, CabPer, "
        "CabNum, IdCab LIMIT 1")};
    const PasadaReconstruccion pasada{
        &s.rsFactu,
        "FacFacKey",
        "Fichero Historico de Facturas ",
        " Actualizando Factura ",
        "FacCli",
        "FacSer",
        {},
        [&](dao::Recordset& f) {
            const QString tip = texto(f, "FacTip");
            const QString ser = texto(f, "FacSer");
            const QString cli = texto(f, "FacCli");
            const QString num = texto(f, "FacNum");
            if (tip == QLatin1String("A")) {
                // A reserved number: the mark goes; without a number the row goes.
                if (texto(f, "FacPro") != QLatin1String("X")) return;
                if (num.trimmed().isEmpty()) {
                    f.remove();
                } else {
                    f.edit();
                    f.setValue("FacPro", QStringLiteral(" "));
                    f.update();
                }
                return;
            }
            if (tip == QLatin1String("E")) {
                GrabaProblema(QStringLiteral("FAC2"),
                              ser + QLatin1Char(' ') + cli + QLatin1Char(' ') + num);
                f.remove();
                return;
            }
            p.registro([&] {
                return QStringLiteral("Tipo ") + tip + QStringLiteral(" Serie ") + ser +
                       (tip == QLatin1String("C")
                            ? QStringLiteral(" Cliente ") + cli
                            : QStringLiteral(" Familia ") + texto(f, "FacPag"));
            });
            if (tip == QLatin1String("C")) clientes.asegura(codigo(cli));
            if (tip == QLatin1String("F"))
                aseguraMaestro(s.rsFamilias, "FamCodKey", "FamCod", "FamNom", cod(f, "FacPag"),
                               "FAM");
            if (texto(f, "FacPro") == QLatin1String("A")) {
                // The invoice's own links: its series and number (and, on a customer invoice,
                // its customer). Without any the invoice has lost its delivery notes.
                struct Enlace {
                    qint64 id;
                    QString tip, ser, fac, alb, cli, est;
                };
                QList<Enlace> propios;
                bool alguno = false;
                enlaces.recorre(
                    {QStringLiteral("C"), QStringLiteral("A"), ser, num},
                    [&](const dao::Recordset& e) {
                        enum { cTip, cDef, cSer, cFac, cAlb, cId, cCli, cEst };
                        const QString eTip = e.value(cTip).toString();
                        if (eTip != QLatin1String("C") ||
                            e.value(cDef).toString() != QLatin1String("A") ||
                            !mismo(e.value(cSer).toString(), ser) ||
                            !mismo(e.value(cFac).toString(), num))
                            return false;
                        alguno = true;
                        if (eTip == tip && mismo(e.value(cCli).toString(), cli))
                            propios << Enlace{e.value(cId).toLongLong(),    eTip,
                                              e.value(cSer).toString(),     e.value(cFac).toString(),
                                              e.value(cAlb).toString(),     e.value(cCli).toString(),
                                              e.value(cEst).toString()};
                        return true;
                    });
                const bool perdida = tip == QLatin1String("C") ? propios.isEmpty() : !alguno;
                if (perdida) {
                    f.edit();
                    f.setValue("FacTip", QStringLiteral("A"));
                    for (const char* campo : {"FacPro", "FacCob", "FacEst"})
                        f.setValue(campo, QStringLiteral(" "));
                    for (const char* campo : importes)
                        f.setValue(campo, 0.0);
                    f.update();
                    GrabaProblema(QStringLiteral("FAC"),
                                  ser + QLatin1Char(' ') + cli + QLatin1Char(' ') +
                                      (tip == QLatin1String("C") ? num : texto(f, "FacCta")));
                    return;
                }
                // The invoice's state on its links and on their delivery notes.
                const QString estado = texto(f, "FacEst");
                for (const Enlace& m : propios) {
                    if (m.est != estado) {
                        dao::Recordset& e = s.rsEmiFac;
                        e.setBookmark(dao::Bookmark::of(m.id));
                        e.edit();
                        e.setValue("EmiEst", estado);
                        e.update();
                    }
                    const dao::Recordset& c = nota.corre({m.tip, m.ser, m.cli, m.alb});
                    if (c.eof()) continue;
                    if (c.value(1).toString() == estado && c.value(2).toString() == m.fac)
                        continue;
                    dao::Recordset& cab = s.rsCabece;
                    cab.setBookmark(dao::Bookmark::of(c.value(0).toLongLong()));
                    cab.edit();
                    cab.setValue("CabEst", estado);
                    cab.setValue("CabFac", m.fac);
                    cab.update();
                }
            }
            // The collection mark from the invoice's own collections (unchanged without any).
            if (cod(f, "FacPag").toUpper() == QLatin1String("@REPAR")) return;
            bool propias = false, pendiente = false;
            cobros.recorre({ser, cli, num}, [&](const dao::Recordset& cob) {
                if (!mismo(cob.value(0).toString(), ser) || !mismo(cob.value(1).toString(), cli) ||
                    !mismo(cob.value(2).toString(), num))
                    return false;
                propias = true;
                if (cob.value(4).toString() == QLatin1String("I")) pendiente = true;
                return true;
            });
            if (!propias) return;
            const QString marca = pendiente ? QStringLiteral("I") : QStringLiteral("C");
            if (texto(f, "FacCob") == marca) return;
            f.edit();
            f.setValue("FacCob", marca);
            f.update();
        }};
    pasada.ejecuta(p);

    // Annulled numbers that a customer invoice holds again go. When that invoice is another
    // customer's, the annulled invoice's collections, receipts, settlements and links go with
    // the row; when it is the same customer's, those rows are the live invoice's and stay.
    dao::Recordset& f = s.rsFactu;
    f.setLockEdits(false);
    struct Anulada {
        dao::Bookmark marca;
        QString ser, num, cli;
    };
    QList<Anulada> anuladas;
    if (buscaDesde(f, "FacFacKey", {QStringLiteral("A"), QString(), QString(), QString()}))
        for (; !f.eof() && texto(f, "FacTip") == QLatin1String("A"); f.moveNext())
            anuladas << Anulada{f.bookmark(), texto(f, "FacSer"), texto(f, "FacNum"),
                                texto(f, "FacCli")};
    for (const Anulada& a : anuladas) {
        p.compruebaParada();
        bool tomada = false, mismoCliente = false;
        if (buscaDesde(f, "FacFacKey", {QStringLiteral("C"), a.ser, a.num, QString()}))
            for (; !f.eof(); f.moveNext()) {
                if (texto(f, "FacTip") != QLatin1String("C") || !mismo(texto(f, "FacSer"), a.ser) ||
                    !mismo(texto(f, "FacNum"), a.num))
                    break;
                tomada = true;
                if (mismo(texto(f, "FacCli"), a.cli)) mismoCliente = true;
            }
        if (!tomada) continue;
        if (!mismoCliente) {
            const QVariantList v{a.cli, a.ser, a.num};
            s.dbEmpresa.execute(
                QStringLiteral(
                    "DELETE * FROM Cobros WHERE CobCli = ? AND CobSer = ? AND CobFac = ?"),
                v);
            s.dbEmpresa.execute(
                QStringLiteral(
                    "DELETE * FROM Recibos WHERE RecCli = ? AND RecSer = ? AND RecFac = ?"),
                v);
            s.dbEmpresa.execute(
                QStringLiteral(
                    "DELETE * FROM Liquida WHERE LiqCli = ? AND LiqSer = ? AND LiqFac = ?"),
                v);
            s.dbEmpresa.execute(QStringLiteral("DELETE * FROM EmiFac WHERE EmiTip = 'C' AND "
                                               "EmiDef = 'A' AND EmiCli = ? AND EmiSer = ? AND "
                                               "EmiFac = ?"),
                                v);
        }
        try {
            f.setBookmark(a.marca);
            f.remove();
        } catch (const dao::DaoError& e) {
            if (!saltable(e)) throw;
        }
    }
    p.ocultaBarra();
}

void ReconstruyeLiquidaciones(ProcesoLargo& p) {
    db::Sesion& s = ses();
    ClientesVistos clientes;
    const PasadaReconstruccion pasada{
        &s.rsLiquida,
        "LiqFacKey",
        "Fichero Historico de Liquidaciones",
        " Actualizando Liquidación de Agente ",
        "LiqCli",
        "LiqSer",
        [](const dao::Recordset& l) {
            return QStringLiteral("Serie ") + texto(l, "LiqSer") + QStringLiteral(" Cliente ") +
                   texto(l, "LiqCli") + QStringLiteral(" Agente ") + texto(l, "LiqAge");
        },
        [&s, &clientes](dao::Recordset& l) {
            clientes.asegura(cod(l, "LiqCli"));
            aseguraMaestro(s.rsAgentes, "AgeCodKey", "AgeCod", "AgeNom", cod(l, "LiqAge"), "AGE");
        }};
    pasada.ejecuta(p);
}

void ReconstruyeRecibos(ProcesoLargo& p) {
    db::Sesion& s = ses();
    ClientesVistos clientes;
    const PasadaReconstruccion pasada{
        &s.rsRecibos,
        "RecCodKey",
        "Fichero Histórico de Recibos",
        " Actualizando Numero de Recibo ",
        "RecCli",
        "RecSer",
        [](const dao::Recordset& r) {
            return QStringLiteral("Serie ") + texto(r, "RecSer") + QStringLiteral(" Cliente ") +
                   texto(r, "RecCli") + QStringLiteral(" Recibo ") + texto(r, "RecRec");
        },
        [&s, &clientes](dao::Recordset& r) {
            const QString ser = texto(r, "RecSer");
            const QString cli = texto(r, "RecCli");
            const QString fac = texto(r, "RecFac");
            const QString rec = texto(r, "RecRec");
            clientes.asegura(codigo(cli));
            // Its invoice's collections decide: one carries its number, or none exists.
            dao::Recordset& cob = s.rsCobros;
            bool propias = false;
            if (buscaDesde(cob, "CobCodKey", {ser, cli, fac}))
                for (; !cob.eof(); cob.moveNext()) {
                    if (!mismo(texto(cob, "CobSer"), ser) || !mismo(texto(cob, "CobCli"), cli) ||
                        !mismo(texto(cob, "CobFac"), fac))
                        break;
                    propias = true;
                    if (mismo(texto(cob, "CobRec"), rec)) return;
                }
            if (propias) r.remove();
        }};
    pasada.ejecuta(p);
}

} // namespace tools
