#include "engine/Impresion.h"

#include <QDateTime>
#include <QHash>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/ConsultaPreparada.h"
#include "engine/LineasDocumento.h"
#include "engine/Totales.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

void borraFilasUsuario(const char* tabla, const char* campoUsuario, const QString& usuario) {
    baseEmpresa().execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                              .arg(QLatin1String(tabla), QLatin1String(campoUsuario)),
                          {usuario});
}

void avisa(const char* texto) {
    Pitido();
    Mensaje(QString::fromUtf8(texto));
}

// Runs a filler in one transaction after deleting the user's rows of its table. When it cannot
// finish, nothing of it stays, the user's buffer is left empty and the user is told why.
bool ejecutaRelleno(const ContextoDocumento& ctx, const char* tabla, const char* campoUsuario,
                    const std::function<void()>& cuerpo) {
    QString error;
    QString rechazo;
    bool hecho = false;
    try {
        hecho = Contabilizacion::ejecutaUnaVez(
            [&] {
                borraFilasUsuario(tabla, campoUsuario, ctx.usuario);
                cuerpo();
            },
            &error);
    } catch (const Rechazo& r) {
        rechazo = r.texto();
    }
    if (hecho) return true;
    if (Contabilizacion::enCurso()) {
        // Inside another run: that one owns the transaction and ends it.
        if (!rechazo.isEmpty()) throw Rechazo(rechazo);
        return false;
    }
    try {
        borraFilasUsuario(tabla, campoUsuario, ctx.usuario);
    } catch (const dao::DaoError&) {
        // The rows of the failed run are gone with it; old rows that cannot be deleted now
        // are deleted by the next run.
    }
    if (!rechazo.isEmpty())
        avisos().mensaje(rechazo, Estilo::Exclamacion);
    else
        avisos().mensaje(QStringLiteral("No se ha podido preparar la impresión: no se imprime "
                                        "nada.\n") +
                             error,
                         Estilo::Exclamacion);
    return false;
}

// The header found at or after `claves` on `indice` of Cabece, when there is one.
bool buscaCabecera(const char* indice, const QVariantList& claves) {
    dao::Recordset& cab = tabla(ses().rsCabece, "Cabece");
    cab.setIndex(indice);
    cab.seek(dao::SeekOp::GreaterEqual, claves);
    return !cab.noMatch() && !cab.eof();
}

bool igual(const QString& a, const QString& b) {
    return dao::compareText(a, b) == 0;
}

bool entre(const QString& v, const QString& desde, const QString& hasta) {
    return dao::compareText(v, desde) >= 0 && dao::compareText(v, hasta) <= 0;
}

QString tipoTerceroDe(const QString& programa, std::initializer_list<const char*> internos,
                      std::initializer_list<const char*> proveedores) {
    if (esCodigo(programa, internos)) return QStringLiteral("I");
    if (esCodigo(programa, proveedores)) return QStringLiteral("P");
    return QStringLiteral("C");
}

// Which documents of a range get a print row under each option code.
enum class Escritor { Ninguno, Totales, Albaran };

Escritor escritorDe(const QString& p) {
    if (esCodigo(p, {"PINTERNO", "PEMIINTE", "PCLIEN", "PPROVE", "PCABECE", "PALBAFAC",
                     "PFACISP", "PEMIAPRO", "PEMIALB", "PREPALB", "PPEDPRO", "PEMIPRO", "PPEDCLI",
                     "PEMICLI", "PPRESU", "PEMIPRE", "PPROFOR", "PEMIFOR", "PFACDIR"}))
        return Escritor::Totales;
    if (esCodigo(p, {"PFACTU", "PEMIFAC3"})) return Escritor::Albaran;
    return Escritor::Ninguno;
}

bool estadoElegido(const QString& p, const QString& estado) {
    if (p == QLatin1String("PEMIAPRO")) return estado == QLatin1String("A");
    if (p == QLatin1String("PEMIALB"))
        return estado == QLatin1String("A") || estado == QLatin1String("F");
    if (p == QLatin1String("PREPALB"))
        return estado == QLatin1String("C") || estado == QLatin1String("Z");
    if (esCodigo(p, {"PPEDPRO", "PEMIPRO", "PPEDCLI", "PEMICLI", "PPRESU", "PEMIPRE", "PPROFOR",
                     "PEMIFOR"}))
        return estado == QLatin1String("P");
    return true;
}

// The headers of one side, class and series from a party and number on, in the order of
// CabCodNumKey, read a batch at a time by one query. A run writes its print rows as it walks
// the headers, and every row written would make a walk of the table recordset read the next
// headers again; the run's transaction holds what the batches read as one walk would read it.
class CabecerasEnOrden {
public:
    CabecerasEnOrden(const QString& tipo, const QString& clase, const QString& serie,
                     const QString& persona, const QString& numero)
        : m_tipo(tipo), m_clase(clase), m_serie(serie), m_persona(persona), m_numero(numero) {}
    // Each batch also has the lines of its documents read for the totals (LeeLineasDeTramo).
    void conLineas(const ContextoDocumento& ctx) { m_ctx = &ctx; }

    bool siguiente(CabeceraDocumento& cab) {
        if (!m_actual) {
            if (!lee(m_primero)) return false;
        } else {
            m_actual->moveNext();
            if (m_actual->eof() && (m_leidas < kLote || !lee(m_siguientes))) return false;
        }
        cab = deLote(cab);
        m_persona = cab.CabPer;
        m_numero = cab.CabNum;
        return true;
    }

private:
    static constexpr int kLote = 256;
    static constexpr int kColumnas = 19; // the columns of texto()'s query

    // A batch: the first from the key given (itself included), the next ones after the last
    // header read; each query is opened once and run again for the next batch.
    bool lee(ConsultaPreparada& consulta) {
        dao::Recordset& rs = consulta.corre({m_tipo, m_clase, m_serie, m_persona, m_numero});
        m_actual = &rs;
        // The batch's fields, read on each of its rows in turn.
        m_campos.clear();
        for (int c = 0; c < kColumnas; ++c)
            m_campos.push_back(rs.field(c));
        m_leidas = int(rs.recordCount());
        if (m_ctx && !rs.eof()) {
            const QString persona = engine::texto(rs, "CabPer"), numero = engine::texto(rs, "CabNum");
            rs.moveLast();
            const QString hastaPersona = engine::texto(rs, "CabPer");
            const QString hastaNumero = engine::texto(rs, "CabNum");
            rs.moveFirst();
            LeeLineasDeTramo(*m_ctx, m_serie, persona, numero, hastaPersona, hastaNumero);
        }
        return !rs.eof();
    }

    // The header of the batch's current row, read by the positions of its columns (see
    // texto) as CabeceraDocumento::desdeCabece reads them; the fields not selected stay empty.
    // The texts and amounts go through the fields' own readers, which give what value()
    // gives for these Text and Double columns without a variant in between. A text the
    // previous header (`antes`) already holds is taken from it: the headers of a run mostly
    // repeat their side, state, class, series, party, terms and addresses.
    CabeceraDocumento deLote(const CabeceraDocumento& antes) const {
        const auto t = [&](int c, QString& destino, const QString& previo) {
            destino = previo;
            m_campos[size_t(c)].readText(destino);
        };
        const auto n = [&](int c) { return m_campos[size_t(c)].toDouble(); };
        const auto v = [&](int c) { return m_campos[size_t(c)].value(); };
        CabeceraDocumento c;
        t(0, c.CabTip, antes.CabTip);
        t(1, c.CabEst, antes.CabEst);
        t(2, c.CabDef, antes.CabDef);
        t(3, c.CabPer, antes.CabPer);
        t(4, c.CabNum, antes.CabNum);
        c.CabFec = fechaDe(v(5));
        t(6, c.CabSer, antes.CabSer);
        t(7, c.CabFac, antes.CabFac);
        t(8, c.CabPag, antes.CabPag);
        t(9, c.CabRet, antes.CabRet);
        t(10, c.CabEnv, antes.CabEnv);
        t(11, c.CabFis, antes.CabFis);
        c.CabPor = n(12);
        c.CabGas = n(13);
        c.CabTot = n(14);
        c.CabDEsp = n(15);
        c.CabDto2 = n(16);
        c.CabEnt = n(17);
        const QVariant blo = v(18);
        c.CabBlo = blo.typeId() == QMetaType::QString ? blo.toString().trimmed() == QLatin1String("1")
                                                      : blo.toDouble() != 0;
        return c;
    }

    static QString texto(const QString& desde) {
        // The header fields the run's choice and both writers (the totals and the notes
        // offered to an invoicing run) read; the others stay empty in the headers handed out.
        // deLote reads them by these positions.
        return QStringLiteral("SELECT CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, "
                              "CabFac, CabPag, CabRet, CabEnv, CabFis, CabPor, CabGas, CabTot, "
                              "CabDEsp, CabDto2, CabEnt, CabBlo FROM Cabece WHERE CabTip = ? AND "
                              "CabDef = ? AND CabSer = ? AND (CabPer, CabNum) %1 (?, ?) ORDER BY "
                              "CabTip, CabDef, CabSer, CabPer, CabNum LIMIT %2")
            .arg(desde)
            .arg(kLote);
    }

    QString m_tipo, m_clase, m_serie, m_persona, m_numero;
    ConsultaPreparada m_primero{texto(QStringLiteral(">="))};
    ConsultaPreparada m_siguientes{texto(QStringLiteral(">"))};
    dao::Recordset* m_actual = nullptr;
    std::vector<dao::Field> m_campos; // of m_actual's columns
    const ContextoDocumento* m_ctx = nullptr;
    int m_leidas = 0;
};

// Whether a delivery note can go into an invoicing run: open (or, by selection, invoiced and
// not posted), not blocked, of a customer on
// file and not blocked; by selection the customer invoices by selection and his print code
// lies in the range; for one customer the note is not later than the invoice date.
bool albaranFacturable(const ContextoDocumento& ctx, const CabeceraDocumento& cab) {
    // By selection a note already invoiced and not posted ("F") may be ticked again.
    const bool pendiente = cab.CabEst == QLatin1String("A") ||
                           (ctx.programa == QLatin1String("PFACTU") && cab.CabEst == QLatin1String("F"));
    if (!pendiente || cab.CabBlo) return false;
    dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
    if (!buscaIgual(cli, "CliCodKey", {cab.CabPer}) || marca(cli, "CliBlo")) return false;
    if (ctx.programa == QLatin1String("PFACTU"))
        return texto(cli, "CliFac").trimmed() == QLatin1String("S") &&
               entre(texto(cli, "CliCodImp"), ctx.codigoImpresionDesde,
                     ctx.codigoImpresionHasta);
    return !ctx.fechaFactura.isValid() || cab.CabFec <= ctx.fechaFactura;
}

void llenaFilaDeNota(FilaImpresion& fila, dao::Recordset& aux, const ContextoDocumento& ctx,
                     const CabeceraDocumento& cab, const QString& factura,
                     const QDate& fechaDocumento, const QDate& fechaFactura,
                     const QString& pago) {
    IniciaFilaImpresion(fila, aux, ctx, cab);
    fila.pon(QStringLiteral("AuxFec"), fechaDocumento);
    fila.pon(QStringLiteral("AuxFecF"), fechaFactura);
    fila.pon(QStringLiteral("AuxFac"), factura);
    fila.pon(QStringLiteral("AuxBru"), cab.CabTot);
    fila.pon(QStringLiteral("AuxPag"), pago);
    fila.pon(QStringLiteral("AuxNPag"), NombrePago(pago));
    const auto cliente = clienteDeFactura(cab.CabPer);
    fila.pon(QStringLiteral("AuxPPie"), cliente ? cliente->CliDto3 : 0.0);
    fila.pon(QStringLiteral("AuxRetP"), PorcentajeRetencion(cab.CabRet));
}

void filaDeNota(const ContextoDocumento& ctx, const CabeceraDocumento& cab, const QString& factura,
                const QDate& fechaDocumento, const QDate& fechaFactura, const QString& pago,
                bool dejaActual) {
    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    FilaImpresion fila(aux);
    llenaFilaDeNota(fila, aux, ctx, cab, factura, fechaDocumento, fechaFactura, pago);
    fila.escribe(dejaActual);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Documents

bool PreparaDocumento(ContextoDocumento& ctx, const QString& persona, const QString& numero,
                      const QDate& fecha) {
    ctx.tipoTercero = tipoTerceroDe(ctx.programa, {"PINTERNO"}, {"PPEDPRO"});
    return ejecutaRelleno(ctx, "CabAux", "AuxUsu", [&] {
        if (!buscaCabecera("CabCodNumKey", {ctx.tipo, ctx.clase, ctx.serie, persona, numero})) {
            avisa("No existen el Documento.");
            return;
        }
        const CabeceraDocumento cab =
            CabeceraDocumento::desdeCabece(tabla(ses().rsCabece, "Cabece"));
        if (!igual(cab.CabTip, ctx.tipo) || !igual(cab.CabDef, ctx.clase) ||
            !igual(cab.CabPer, persona) || !igual(cab.CabSer, ctx.serie) ||
            !igual(cab.CabNum, numero) || cab.CabFec != fecha) {
            avisa("No Existe el Documento.");
            return;
        }
        CalculaTotalesDocumento(ctx, cab);
    });
}

bool PreparaEmision(ContextoDocumento& ctx, const QString& personaDesde,
                    const QString& personaHasta, const QString& numeroDesde,
                    const QString& numeroHasta, const QDate& fechaDesde, const QDate& fechaHasta) {
    ctx.tipoTercero =
        tipoTerceroDe(ctx.programa, {"PINTERNO", "PEMIINTE"}, {"PPEDPRO", "PEMIPRO", "PEMIAPRO"});
    return ejecutaRelleno(ctx, "CabAux", "AuxUsu", [&] {
        if (!buscaCabecera("CabCodNumKey",
                           {ctx.tipo, ctx.clase, ctx.serie, personaDesde, numeroDesde})) {
            avisa("No existen Documentos en esta Serie.");
            return;
        }
        dao::Recordset& rs = tabla(ses().rsCabece, "Cabece");
        if (!igual(texto(rs, "CabSer"), ctx.serie) ||
            dao::compareText(texto(rs, "CabPer"), personaHasta) > 0) {
            avisa("No Existen Documentos Pendientes.");
            return;
        }
        const Escritor escritor = escritorDe(ctx.programa);
        if (escritor == Escritor::Ninguno) return;
        int escritas = 0;
        // A note offered to an invoicing run is written once the next one is found: the last
        // one's row is left current, as each row written alone leaves it.
        std::optional<CabeceraDocumento> pendiente;
        CabecerasEnOrden cabeceras(ctx.tipo, ctx.clase, ctx.serie, personaDesde, numeroDesde);
        // The lines are read a batch of documents at a time, and forgotten on every way out.
        struct Olvida {
            ~Olvida() { OlvidaLineasDeTramo(); }
        } olvida;
        if (escritor == Escritor::Totales) cabeceras.conLineas(ctx);
        // The totals' rows are written many to an INSERT (nothing reads them during the run).
        std::optional<LoteFilasImpresion> lote;
        if (escritor == Escritor::Totales) lote.emplace();
        for (CabeceraDocumento cab; cabeceras.siguiente(cab);) {
            if (!igual(cab.CabTip, ctx.tipo) || !igual(cab.CabDef, ctx.clase) ||
                !igual(cab.CabSer, ctx.serie) || dao::compareText(cab.CabPer, personaHasta) > 0)
                break;
            if (!entre(cab.CabNum, numeroDesde, numeroHasta)) continue;
            if (cab.CabFec < fechaDesde || cab.CabFec > fechaHasta) continue;
            if (dao::compareText(cab.CabPer, personaDesde) < 0) continue;
            if (!estadoElegido(ctx.programa, cab.CabEst)) continue;
            if (ctx.programa == QLatin1String("PFACDIR") &&
                !(igual(cab.CabPer, personaDesde) && igual(cab.CabNum, numeroDesde)))
                continue;
            if (escritor == Escritor::Totales) {
                CalculaTotalesDocumento(ctx, cab, false);
                ++escritas;
            } else if (albaranFacturable(ctx, cab)) {
                if (pendiente)
                    AgregaCabAuxAlbaran(ctx, *pendiente, pendiente->CabFec, pendiente->CabPag,
                                        false);
                pendiente = cab;
                ++escritas;
            }
        }
        if (lote) lote->escribe();
        if (pendiente) AgregaCabAuxAlbaran(ctx, *pendiente, pendiente->CabFec, pendiente->CabPag);
        // The bulk runs of customer documents say so when no document of the series is in the
        // ranges: their windows then print nothing rather than an empty model.
        if (escritas == 0 && esCodigo(ctx.programa, {"PEMIALB", "PREPALB", "PEMICLI", "PEMIPRE", "PEMIFOR"}))
            avisa("No Existen Documentos Pendientes.");
    });
}

int FilasImpresion(const QString& usuario) {
    dao::Recordset rs = baseEmpresa().openRecordset(
        QStringLiteral("SELECT COUNT(*) FROM CabAux WHERE AuxUsu = ?"), {usuario});
    return rs.eof() ? 0 : rs.value(0).toInt();
}

bool CargaCabPan(ContextoDocumento& ctx, const QString& cliente) {
    ctx.tipoTercero = QStringLiteral("C");
    return ejecutaRelleno(ctx, "CabPan", "CabUsu", [&] {
        const QString tope = QStringLiteral("zzzzzzzzzz");
        QString hasta = cliente.isEmpty() ? tope : cliente;
        const bool editor = esCodigo(ctx.programa, {"PCABECE", "PALBAFAC", "PFACISP", "PPEDCLI",
                                                    "PPRESU", "PPROFOR", "PACTCLI", "PACTPRE",
                                                    "PACTFOR"});
        const bool copia = ctx.programa == QLatin1String("PCOPDOCUM");
        bool hay;
        if (editor || copia) {
            hay = buscaCabecera("CabCodNumKey", {ctx.tipo, ctx.clase, ctx.serie, cliente});
        } else {
            hasta = tope;
            hay = buscaCabecera("CabCodNumKey", {ctx.tipo, ctx.clase});
        }
        dao::Recordset& rs = tabla(ses().rsCabece, "Cabece");
        if (hay && (!igual(texto(rs, "CabTip"), ctx.tipo) || !igual(texto(rs, "CabDef"), ctx.clase)))
            hay = false;
        if (!hay) {
            if (editor) avisa("No existen Documentos en esta Serie.");
            return;
        }
        if (dao::compareText(texto(rs, "CabPer"), hasta) > 0 && !ctx.serie.isEmpty() &&
            (editor || copia)) {
            avisa("No Existen Documentos en esta Serie.");
            return;
        }
        const bool inversion = ctx.programa == QLatin1String("PFACISP");
        for (; !rs.eof(); rs.moveNext()) {
            if (!igual(texto(rs, "CabTip"), ctx.tipo) || !igual(texto(rs, "CabDef"), ctx.clase))
                break;
            if (!entre(texto(rs, "CabPer"), cliente, hasta)) continue;
            const bool isp = texto(rs, "CabISP").trimmed() == QLatin1String("ISP");
            if (isp != inversion) continue;
            AgregaCabPan(ctx, CabeceraDocumento::desdeCabece(rs));
        }
    });
}

void AgregaCabPan(const ContextoDocumento& ctx, const CabeceraDocumento& cab) {
    dao::Recordset& pan = tabla(ses().rsCabPan, "CabPan");
    dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
    const QString nombre = buscaIgual(cli, "CliCodKey", {cab.CabPer}) ? texto(cli, "CliNom")
                                                                       : QString();
    pan.addNew();
    const auto pon = [&](const char* campo, const QVariant& v) {
        pan.setValue(QString::fromLatin1(campo), v);
    };
    pon("CabUsu", ctx.usuario);
    pon("CabTip", cab.CabTip);
    pon("CabEst", cab.CabEst);
    pon("CabDef", cab.CabDef);
    pon("CabPer", cab.CabPer);
    pon("CabNum", cab.CabNum);
    pon("CabFec", cab.CabFec);
    pon("CabSer", cab.CabSer);
    pon("CabAge", cab.CabAge);
    pon("CabTar", cab.CabTar);
    pon("CabPag", cab.CabPag);
    pon("CabTot", cab.CabTot);
    pon("CabISP", cab.CabISP);
    pon("CabMar", false);
    pon("CabFac", cab.CabFac);
    pon("CabNom", nombre);
    // A pick list built from an older base0 has no delivery date.
    if (pan.fieldIndex("CabPre") >= 0)
        pon("CabPre", cab.CabPre.isValid() ? QVariant(cab.CabPre) : QVariant());
    pan.update();
}

// ---------------------------------------------------------------------------------------------
// Invoices

void AgregaCabAuxFactura(const ContextoDocumento& ctx, const CabeceraDocumento& cab,
                         const QString& numeroFactura, const QDate& fechaDocumento,
                         const QDate& fechaFactura, const QString& pago, bool dejaActual) {
    filaDeNota(ctx, cab, numeroFactura.trimmed().isEmpty() ? cab.CabFac : numeroFactura,
               fechaDocumento, fechaFactura, pago, dejaActual);
}

void LlenaCabAuxFactura(FilaImpresion& fila, dao::Recordset& aux, const ContextoDocumento& ctx,
                        const CabeceraDocumento& cab, const QString& numeroFactura,
                        const QDate& fechaDocumento, const QDate& fechaFactura,
                        const QString& pago) {
    llenaFilaDeNota(fila, aux, ctx, cab,
                    numeroFactura.trimmed().isEmpty() ? cab.CabFac : numeroFactura,
                    fechaDocumento, fechaFactura, pago);
}

void AgregaCabAuxAlbaran(const ContextoDocumento& ctx, const CabeceraDocumento& cab,
                         const QDate& fechaFactura, const QString& pago, bool dejaActual) {
    filaDeNota(ctx, cab, cab.CabFac, cab.CabFec, fechaFactura, pago, dejaActual);
}

namespace {

// The header of a print row by CabNumKey (side, class, series, number).
bool cabeceraDeFila(const dao::Recordset& aux, CabeceraDocumento& cab) {
    if (!buscaIgual(tabla(ses().rsCabece, "Cabece"), "CabNumKey",
                    {texto(aux, "AuxTip"), texto(aux, "AuxDef"), texto(aux, "AuxSer"),
                     texto(aux, "AuxNum")}))
        return false;
    cab = CabeceraDocumento::desdeCabece(tabla(ses().rsCabece, "Cabece"));
    return true;
}

// What a reprint takes from the header of a print row (found by CabNumKey): its date,
// discounts, gross, carriage, expenses, advance and addresses.
template <class Pon, class Cabecera>
void completaReimpresion(const Pon& pon, const Cabecera& cab) {
    pon("AuxFec", cab.CabFec);
    pon("AuxPEsp", cab.CabDEsp);
    pon("AuxPPie", cab.CabDto2);
    pon("AuxBru", cab.CabTot);
    pon("AuxPor", cab.CabPor);
    pon("AuxGas", cab.CabGas);
    pon("AuxEnt", cab.CabEnt);
    pon("AuxEnv", cab.CabEnv);
    pon("AuxFis", cab.CabFis);
}

// A row of an invoice from the register row current in `fac`; for a reprint with what
// completaDesdeCabeceras would write on it, written with the row.
void filaDeRegistro(const ContextoDocumento& ctx, const dao::Recordset& fac, const QString& clase,
                    double dto3, bool reimpresion = false) {
    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    CabeceraDocumento vacia;
    IniciaFilaImpresion(aux, ctx, vacia);
    const auto pon = [&](const char* campo, const QVariant& v) {
        aux.setValue(QString::fromLatin1(campo), v);
    };
    pon("AuxTip", texto(fac, "FacTip"));
    pon("AuxEst", texto(fac, "FacEst"));
    pon("AuxDef", clase);
    pon("AuxPer", texto(fac, "FacCli"));
    pon("AuxNum", texto(fac, "FacNum"));
    pon("AuxFac", texto(fac, "FacNum"));
    pon("AuxFec", fac["FacFec"].value());
    pon("AuxFecF", fac["FacFec"].value());
    pon("AuxSer", texto(fac, "FacSer"));
    pon("AuxBru", numero(fac, "FacBru"));
    pon("AuxNet", numero(fac, "FacNet"));
    pon("AuxRetP", numero(fac, "FacRetP"));
    pon("AuxRetI", numero(fac, "FacRetI"));
    pon("AuxNetP", numero(fac, "FacNetP"));
    pon("AuxPag", texto(fac, "FacPag"));
    pon("AuxNPag", NombrePago(texto(fac, "FacPag")));
    pon("AuxPPie", dto3);
    pon("AuxEnv", QString());
    pon("AuxFis", QString());
    pon("AuxPEsp", 0);
    pon("AuxPor", 0);
    pon("AuxGas", 0);
    pon("AuxEnt", 0);
    CabeceraDocumento cab;
    if (cabeceraDeFila(aux, cab)) {
        pon("AuxEnv", cab.CabEnv);
        pon("AuxFis", cab.CabFis);
        if (reimpresion) completaReimpresion(pon, cab);
    }
    aux.update();
}

// A row of an invoice from the emission row current in `emi`.
void filaDeEmision(const ContextoDocumento& ctx, const dao::Recordset& emi) {
    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    CabeceraDocumento vacia;
    IniciaFilaImpresion(aux, ctx, vacia);
    const auto pon = [&](const char* campo, const QVariant& v) {
        aux.setValue(QString::fromLatin1(campo), v);
    };
    pon("AuxTip", texto(emi, "EmiTip"));
    pon("AuxEst", texto(emi, "EmiEst"));
    pon("AuxDef", ctx.clase);
    pon("AuxPer", texto(emi, "EmiCli"));
    pon("AuxNum", texto(emi, "EmiAlb"));
    pon("AuxFec", emi["EmiFec"].value());
    pon("AuxFecF", emi["EmiFec"].value());
    pon("AuxSer", texto(emi, "EmiSer"));
    pon("AuxFac", texto(emi, "EmiFac"));
    pon("AuxPag", texto(emi, "EmiPag"));
    pon("AuxNPag", NombrePago(texto(emi, "EmiPag")));
    aux.update();
    aux.setBookmark(aux.lastModified());
}

// The fields of an emission row that a reprint's print row takes.
struct NotaEmitida {
    QString EmiTip, EmiEst, EmiCli, EmiAlb, EmiSer, EmiFac, EmiPag;
    QVariant EmiFec;
    // From the current row of ConsultasReimpresion::notas, whose columns are these in this
    // order.
    static NotaEmitida desde(const dao::Recordset& emi) {
        const auto t = [&](int i) { return emi.field(i).toString(); };
        return {t(0), t(1), t(2), t(3), t(4), t(5), t(6), emi.field(7).value()};
    }
};

// What a reprint's row takes from its note's header (read by sqlCabeceraReimpresa).
struct CabeceraReimpresa {
    QDate CabFec;
    QString CabRet, CabEnv, CabFis;
    double CabTot = 0, CabDEsp = 0, CabDto2 = 0, CabPor = 0, CabGas = 0, CabEnt = 0;
    // From the current row of ConsultasReimpresion::cabeceras (sqlCabeceraReimpresa's
    // columns), as CabeceraDocumento::desdeCabece reads them: the texts and amounts by the
    // fields' own readers (the same values for these Text and Double columns).
    static CabeceraReimpresa desde(const dao::Recordset& nota) {
        const auto t = [&](int i) { return nota.field(i).toString(); };
        const auto n = [&](int i) { return nota.field(i).toDouble(); };
        CabeceraReimpresa c;
        c.CabFec = fechaDe(nota.value(5));
        c.CabTot = n(6);
        c.CabRet = t(7);
        c.CabDEsp = n(8);
        c.CabDto2 = n(9);
        c.CabPor = n(10);
        c.CabGas = n(11);
        c.CabEnt = n(12);
        c.CabEnv = t(13);
        c.CabFis = t(14);
        return c;
    }
};

// The header fields a reprint's row takes from its note, found by CabCodNumKey (unique).
QString sqlCabeceraReimpresa() {
    return QStringLiteral("SELECT CabTip, CabDef, CabSer, CabPer, CabNum, CabFec, CabTot, CabRet, "
                          "CabDEsp, CabDto2, CabPor, CabGas, CabEnt, CabEnv, CabFis FROM Cabece "
                          "WHERE CabTip = ? AND CabDef = ? AND CabSer = ? AND CabPer = ? AND "
                          "CabNum = ?");
}

// The row of one delivery note of a registered invoice, for a reprint: the emission row's
// fields, the note's gross and withholding from its header (by CabCodNumKey), then what
// completaDesdeCabeceras would write from the header found by CabNumKey, all written with the
// row rather than on it afterwards (the rows of a run are its own, in its transaction, until
// it ends). The row is built in memory in `fila`, for the caller to write with one prepared
// INSERT (the caller places the recordset afterwards). Returns the row's series as stored.
QString filaDeEmisionReimpresa(FilaImpresion& fila, dao::Recordset& aux,
                               const ContextoDocumento& ctx, const NotaEmitida& emi,
                               ConsultaPreparada& cabeceraNota, InicioFilaImpresion& inicio) {
    inicio.inicia(fila, aux, ctx);
    // Each value made for the row is moved into it.
    const auto pon = [&](const char* campo, QVariant v) {
        fila.pon(ColumnaImpresion(aux, campo), std::move(v));
    };
    pon("AuxTip", emi.EmiTip);
    pon("AuxEst", emi.EmiEst);
    pon("AuxDef", ctx.clase);
    pon("AuxPer", emi.EmiCli);
    pon("AuxNum", emi.EmiAlb);
    pon("AuxFec", emi.EmiFec);
    pon("AuxFecF", emi.EmiFec);
    pon("AuxSer", emi.EmiSer);
    pon("AuxFac", emi.EmiFac);
    pon("AuxPag", emi.EmiPag);
    pon("AuxNPag", NombrePago(emi.EmiPag));
    // The row's key as it will be stored.
    const auto guardado = [&](const char* campo) {
        return fila.valorEn(ColumnaImpresion(aux, campo)).toString();
    };
    const QString tip = guardado("AuxTip"), def = guardado("AuxDef"), ser = guardado("AuxSer"),
                  num = guardado("AuxNum");
    dao::Recordset& nota = cabeceraNota.corre({tip, def, ser, guardado("AuxPer"), num});
    dao::Recordset& cab = tabla(ses().rsCabece, "Cabece");
    if (!nota.eof()) {
        const CabeceraReimpresa leida = CabeceraReimpresa::desde(nota);
        pon("AuxBru", leida.CabTot);
        if (!leida.CabRet.trimmed().isEmpty()) pon("AuxRetP", PorcentajeRetencion(leida.CabRet));
        // CabNumKey is unique: the header of this number is the one just found.
        completaReimpresion(pon, leida);
    } else if (buscaIgual(cab, "CabNumKey", {tip, def, ser, num})) {
        completaReimpresion(pon, CabeceraDocumento::desdeCabece(cab));
    }
    return ser;
}

// The key of a print row by CabFacKey as it will be stored, but for its counter.
struct ClaveFactura {
    QString AuxTip, AuxDef, AuxSer, AuxFac, AuxUsu;
    static ClaveFactura de(const FilaImpresion& fila, dao::Recordset& aux) {
        const auto t = [&](const char* campo) {
            return fila.valorEn(ColumnaImpresion(aux, campo)).toString();
        };
        return {t("AuxTip"), t("AuxDef"), t("AuxSer"), t("AuxFac"), t("AuxUsu")};
    }
    bool operator==(const ClaveFactura& o) const {
        return AuxTip == o.AuxTip && AuxDef == o.AuxDef && AuxSer == o.AuxSer &&
               AuxFac == o.AuxFac && AuxUsu == o.AuxUsu;
    }
};

// The totals of an invoice gathered as its rows are built, for a run that would total them by
// CalculaTotalesFactura's walk right after writing them: while every row is one that walk would
// take, in the order written (the invoice's key as the walk starts from it, the same key texts
// on every row, the values held as stored, and no other user's row of that side, class, series
// and number: the walk would skip it or stop at it), each row is added before it is written and
// the last one gets the invoice's totals and due dates. Otherwise nothing is gathered and the
// rows are left to the walk.
class TotalesAlLlenar {
public:
    // `otroUsuario`: ConsultasReimpresion::otroUsuario.
    TotalesAlLlenar(const ContextoDocumento& ctx, ConsultaPreparada& otroUsuario)
        : m_ctx(ctx), m_otroUsuario(otroUsuario) {}
    TotalesAlLlenar(const TotalesAlLlenar&) = delete;
    TotalesAlLlenar& operator=(const TotalesAlLlenar&) = delete;

    // Row `i` of the invoice `numeroFactura`, complete but for the totals, before it is
    // written; `ultima` for its last row. The walk would start from `clase` and `serie`.
    void anade(FilaImpresion& fila, dao::Recordset& aux, qsizetype i, bool ultima,
               const QString& clase, const QString& serie, const QString& numeroFactura) {
        if (i == 0) {
            m_clave = ClaveFactura::de(fila, aux);
            if (fila.directa() && m_clave.AuxTip == m_ctx.tipo && m_clave.AuxDef == clase &&
                m_clave.AuxSer == serie && m_clave.AuxFac == numeroFactura &&
                m_clave.AuxUsu == m_ctx.usuario &&
                m_otroUsuario
                    .corre({m_clave.AuxTip, m_clave.AuxDef, m_clave.AuxSer, m_clave.AuxFac,
                            m_clave.AuxUsu})
                    .eof()) {
                m_ctxTotales.emplace(m_ctx);
                m_ctxTotales->clase = clase;
                m_ctxTotales->serie = serie;
                m_totales.emplace(*m_ctxTotales);
            }
        } else if (m_totales && !(fila.directa() && ClaveFactura::de(fila, aux) == m_clave)) {
            m_totales.reset();
        }
        if (!m_totales) return;
        m_totales->anade(fila);
        if (ultima) {
            m_totales->escribeEn(fila);
            m_totalizada = true;
        }
    }
    // Whether the last row has the totals (nothing is left to the walk).
    bool totalizada() const { return m_totalizada; }

private:
    const ContextoDocumento& m_ctx;
    ConsultaPreparada& m_otroUsuario;
    ClaveFactura m_clave;
    std::optional<ContextoDocumento> m_ctxTotales;
    std::optional<TotalesDeFacturaEnMemoria> m_totales;
    bool m_totalizada = false;
};

// Completion from the headers, in the order the rows were added. A list of invoices keeps
// each invoice's own date: the header found by a row's number is one of its notes (or, for a
// registered invoice, whichever note bears the invoice's number), whose date is not the
// invoice's, and a cancellation frees the number under the row's date.
void completaDesdeCabeceras(const ContextoDocumento& ctx, bool reimpresion) {
    dao::Recordset filas = baseEmpresa().openRecordset(
        QStringLiteral("SELECT * FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux"), {ctx.usuario});
    for (; !filas.eof(); filas.moveNext()) {
        CabeceraDocumento cab;
        if (!cabeceraDeFila(filas, cab)) continue;
        filas.edit();
        const auto pon = [&](const char* campo, const QVariant& v) {
            filas.setValue(QString::fromLatin1(campo), v);
        };
        if (reimpresion) pon("AuxFec", cab.CabFec);
        pon("AuxPEsp", cab.CabDEsp);
        if (reimpresion) {
            pon("AuxPPie", cab.CabDto2);
            pon("AuxBru", cab.CabTot);
        }
        pon("AuxPor", cab.CabPor);
        pon("AuxGas", cab.CabGas);
        pon("AuxEnt", cab.CabEnt);
        pon("AuxEnv", cab.CabEnv);
        pon("AuxFis", cab.CabFis);
        filas.update();
    }
}

} // namespace

bool PreparaFacturasRegistradas(ContextoDocumento& ctx, const QString& cliente,
                                bool& encontradas, bool avisaSinFacturas) {
    encontradas = false;
    return ejecutaRelleno(ctx, "CabAux", "AuxUsu", [&] {
        dao::Recordset& fac = tabla(ses().rsFactu, "Factu");
        dao::Recordset& emi = tabla(ses().rsEmiFac, "EmiFac");
        const auto enRegistro = [&] {
            return !fac.noMatch() && !fac.eof() && igual(texto(fac, "FacTip"), ctx.tipo) &&
                   igual(texto(fac, "FacSer"), ctx.serie) && igual(texto(fac, "FacCli"), cliente);
        };
        const auto enEmision = [&] {
            return !emi.noMatch() && !emi.eof() && igual(texto(emi, "EmiTip"), ctx.tipo) &&
                   igual(texto(emi, "EmiSer"), ctx.serie) && igual(texto(emi, "EmiCli"), cliente);
        };
        fac.setIndex(QStringLiteral("FacCodKey"));
        fac.seek(dao::SeekOp::GreaterEqual, {ctx.tipo, ctx.serie, cliente, QString()});
        emi.setIndex(QStringLiteral("EmiCodKey"));
        emi.seek(dao::SeekOp::GreaterEqual,
                 {ctx.tipo, QStringLiteral("A"), ctx.serie, cliente, QString()});
        if (!enRegistro() && !enEmision()) {
            if (avisaSinFacturas) avisa("No existen Documentos en esta Serie.");
            return;
        }
        encontradas = true;
        dao::Recordset& cli = tabla(ses().rsClientes, "Clientes");
        const double dto3 = buscaIgual(cli, "CliCodKey", {cliente}) ? numero(cli, "CliDto3") : 0;

        for (; enRegistro(); fac.moveNext())
            filaDeRegistro(ctx, fac,
                           texto(fac, "FacPro") == QLatin1String("A") ? QStringLiteral("A")
                                                                       : QStringLiteral("F"),
                           dto3);

        dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
        emi.setIndex(QStringLiteral("EmiCodKey"));
        emi.seek(dao::SeekOp::GreaterEqual, {ctx.tipo, ctx.clase, ctx.serie, cliente, QString()});
        for (; enEmision(); emi.moveNext()) {
            const QString factura = texto(emi, "EmiFac");
            aux.setIndex(QStringLiteral("CabFacKey"));
            aux.seek(dao::SeekOp::GreaterEqual,
                     {ctx.tipo, ctx.clase, ctx.serie, factura, ctx.usuario, 0});
            if (!aux.noMatch() && !aux.eof() && texto(aux, "AuxFac") == factura &&
                texto(aux, "AuxUsu") == ctx.usuario) {
                aux.setLockEdits(false);
                aux.edit();
                aux.setValue(QStringLiteral("AuxNum"), texto(emi, "EmiAlb"));
                aux.update();
            } else {
                filaDeEmision(ctx, emi);
            }
        }
        completaDesdeCabeceras(ctx, false);
    });
}

ConsultasReimpresion::ConsultasReimpresion()
    : registro(QStringLiteral("SELECT FacPro FROM Factu WHERE FacTip = ? AND FacSer = ? AND "
                              "FacCli = ? AND FacNum = ? ORDER BY IdFac")),
      notas(QStringLiteral("SELECT EmiTip, EmiEst, EmiCli, EmiAlb, EmiSer, EmiFac, EmiPag, EmiFec "
                           "FROM EmiFac WHERE EmiTip = ? AND EmiDef = ? AND EmiSer = ? AND "
                           "EmiFac = ? ORDER BY EmiAlb, IdEmi")),
      cabeceras(sqlCabeceraReimpresa()),
      otroUsuario(QStringLiteral("SELECT IdAux FROM CabAux WHERE AuxTip = ? AND AuxDef = ? AND "
                                 "AuxSer = ? AND AuxFac = ? AND AuxUsu <> ? COLLATE BINARY "
                                 "LIMIT 1")) {}

bool PreparaFacturaRegistrada(ContextoDocumento& ctx, const QString& cliente,
                              const QString& serie, const QString& numeroFactura,
                              ConsultasReimpresion* consultas) {
    return ejecutaRelleno(ctx, "CabAux", "AuxUsu", [&] {
        std::optional<ConsultasReimpresion> propias;
        ConsultasReimpresion& q = consultas ? *consultas : propias.emplace();
        q.conFilas = false;
        q.totalizada = false;
        q.claseFila.clear();
        q.serieFila.clear();
        // The register row (first by FacCodKey) tells a direct invoice by its origin; only
        // then is it read whole, for its own row.
        dao::Recordset& registro = q.registro.corre({ctx.tipo, serie, cliente, numeroFactura});
        if (!registro.eof() && texto(registro, "FacPro") != QLatin1String("A")) {
            dao::Recordset& fac = tabla(ses().rsFactu, "Factu");
            if (buscaIgual(fac, "FacCodKey", {ctx.tipo, serie, cliente, numeroFactura})) {
                filaDeRegistro(ctx, fac, QStringLiteral("F"), 0, true);
                q.conFilas = true;
                q.claseFila = QStringLiteral("F");
                q.serieFila = texto(fac, "FacSer");
            }
        }
        // The direct invoice's row takes its header's early-payment % with its completion.
        // The invoice's notes are read first and their rows written after: a row written
        // while the emission rows are walked would make the walk read them again. They are
        // the emission rows of the invoice's number in EmiFacKey order, up to the first of
        // another customer.
        dao::Recordset& emi = q.notas.corre({ctx.tipo, ctx.clase, serie, numeroFactura});
        QList<NotaEmitida> notas;
        for (; !emi.eof(); emi.moveNext()) {
            NotaEmitida nota = NotaEmitida::desde(emi);
            if (!igual(nota.EmiTip, ctx.tipo) || !igual(nota.EmiSer, serie) ||
                !igual(nota.EmiCli, cliente) || nota.EmiFac != numeroFactura)
                break;
            notas.append(std::move(nota));
        }
        ConsultaPreparada& cabeceraNota = q.cabeceras;
        dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
        // With a run that totals the invoice next, and no direct invoice's row, the totals are
        // gathered here (see TotalesAlLlenar), the walk starting from the first row's class and
        // series. Otherwise the rows are written alone and the run totals them afterwards.
        const bool totaliza = consultas && q.totaliza && !q.conFilas;
        std::optional<TotalesAlLlenar> totales;
        if (totaliza) totales.emplace(ctx, q.otroUsuario);
        for (qsizetype i = 0; i < notas.size(); ++i) {
            FilaImpresion fila(aux);
            const QString serieNota = filaDeEmisionReimpresa(fila, aux, ctx, notas[i], cabeceraNota, q.inicioFila);
            if (!q.conFilas) {
                q.conFilas = true;
                q.claseFila = ctx.clase;
                q.serieFila = serieNota;
            }
            if (totales) {
                const QString clase = q.claseFila == QLatin1String("A") ? QStringLiteral("A")
                                                                        : QStringLiteral("F");
                totales->anade(fila, aux, i, i == notas.size() - 1, clase, q.serieFila, numeroFactura);
                q.totalizada = totales->totalizada();
            }
            fila.escribe(false);
        }
        // A run that keeps its statements takes the first row from them.
        if (consultas) return;
        aux.setIndex(QStringLiteral("IdCabKey"));
        aux.seek(dao::SeekOp::GreaterEqual, {0});
        while (!aux.noMatch() && !aux.eof() && texto(aux, "AuxUsu") != ctx.usuario)
            aux.moveNext();
    });
}

void AgregaCabAuxFacturaTotalizada(ContextoDocumento& ctx,
                                   const QList<DocumentoDeFactura>& documentos,
                                   const QString& numeroFactura, ConsultasReimpresion& q) {
    q.totalizada = false;
    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    TotalesAlLlenar totales(ctx, q.otroUsuario);
    // Where the walk would start: the class and series of the row left current, the last one
    // written (the first one's, for rows that all share their key).
    QString clase, serie;
    for (qsizetype i = 0; i < documentos.size(); ++i) {
        const DocumentoDeFactura& d = documentos[i];
        FilaImpresion fila(aux);
        LlenaCabAuxFactura(fila, aux, ctx, d.cab, numeroFactura, d.fechaDocumento,
                           d.fechaFactura, d.pago);
        const bool ultima = i == documentos.size() - 1;
        if (i == 0) {
            const ClaveFactura k = ClaveFactura::de(fila, aux);
            clase = esCodigo(ctx.programa, {"PFACTU", "PEMIFAC3"}) ? ctx.clase
                    : k.AuxDef == QLatin1String("A")               ? QStringLiteral("A")
                                                                    : QStringLiteral("F");
            serie = k.AuxSer;
        }
        totales.anade(fila, aux, i, ultima, clase, serie, numeroFactura);
        fila.escribe(ultima && !totales.totalizada());
    }
    q.totalizada = totales.totalizada();
    if (q.totalizada) return;
    QString numero = numeroFactura;
    CalculaTotalesFactura(ctx, numero);
}

// ---------------------------------------------------------------------------------------------
// Labels

namespace {

// The document of a label run; a beep when it is not found.
bool documentoDeEtiquetas(const ContextoDocumento& ctx, const QString& persona,
                          const QString& numero, CabeceraDocumento& cab) {
    if (!buscaIgual(tabla(ses().rsCabece, "Cabece"), "CabCodNumKey",
                    {ctx.tipo, ctx.clase, ctx.serie, persona, numero})) {
        Pitido();
        return false;
    }
    cab = CabeceraDocumento::desdeCabece(tabla(ses().rsCabece, "Cabece"));
    return true;
}

void filaEtiqueta(const ContextoDocumento& ctx, const CabeceraDocumento& cab,
                  const QString& ordinal, const QString& cuenta,
                  const std::function<void(dao::Recordset&)>& extra = {}) {
    dao::Recordset& aux = tabla(ses().rsCabAux, "CabAux");
    IniciaFilaImpresion(aux, ctx, cab);
    aux.setValue(QStringLiteral("AuxFac"), ordinal);
    aux.setValue(QStringLiteral("AuxPag"), cuenta);
    if (extra) extra(aux);
    aux.update();
}

} // namespace

bool PreparaEtiquetasBultos(ContextoDocumento& ctx, const QString& persona,
                            const QString& numero) {
    return ejecutaRelleno(ctx, "CabAux", "AuxUsu", [&] {
        CabeceraDocumento cab;
        if (!documentoDeEtiquetas(ctx, persona, numero, cab)) return;
        if (cab.CabBul < 1) {
            Pitido();
            return;
        }
        const qint64 n = qint64(cab.CabBul);
        const QString cuenta = FormateaNumero(n);
        for (qint64 i = 1; i <= n; ++i)
            filaEtiqueta(ctx, cab, FormateaNumero(i), cuenta);
    });
}

bool PreparaEtiquetasUnidades(ContextoDocumento& ctx, const QString& persona,
                              const QString& numeroDoc) {
    return ejecutaRelleno(ctx, "CabAux", "AuxUsu", [&] {
        CabeceraDocumento cab;
        if (!documentoDeEtiquetas(ctx, persona, numeroDoc, cab)) return;
        dao::Recordset& art = tabla(ses().rsArticulo, "Articulo");
        // Every line of the note, whatever its own date.
        for (const LineaDocumento& l : LineasDeDocumento(cab)) {
            double n = std::trunc(l.linea.HisCan);
            if (l.linea.HisTLin == QLatin1String("1") &&
                buscaIgual(art, "ArtCodKey", {l.linea.HisRef})) {
                const double bultos = numero(art, "ArtBul");
                n = bultos != 0 ? std::trunc(bultos * n) : 0;
            }
            if (n <= 0) continue;
            const QString referencia = l.linea.HisRef;
            const QString matricula = l.linea.HisMat;
            const QString descripcion = l.HisDes;
            const qint64 total = qint64(n);
            for (qint64 i = 1; i <= total; ++i)
                filaEtiqueta(ctx, cab, QString::number(i), QString::number(total),
                             [&](dao::Recordset& aux) {
                                 aux.setValue(QStringLiteral("AuxNPag"), matricula);
                                 aux.setValue(QStringLiteral("AuxRef1"), referencia);
                                 aux.setValue(QStringLiteral("AuxRef2"), referencia.left(13));
                                 aux.setValue(QStringLiteral("AuxDes"), descripcion);
                             });
        }
    });
}

} // namespace engine
