#include "engine/Numeracion.h"

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Totales.h"
#include "platform/db/Recordset.h"

namespace engine {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

const char* const kSerieSuprimida = "Registro de series ha sido suprimido por otro usuario";
const char* const kSerieCorrupta = "Fichero de Series corrupto. Grabe de nuevo esta serie";

QString numeracionAgotada(const QString& serie) {
    return QStringLiteral("La serie %1 ha llegado al número 999999: no quedan números para este "
                          "documento. Use otra serie.")
        .arg(serie.trimmed());
}

// Raises the counter `campo` of the series row in edit to `usado` + 1 when that is larger.
// Past 999999 it stays: a number that long would break the order of the six-character texts.
// (A recordset standing on the row, or the row held in memory by a run.)
template <class Fila> void subeContador(Fila& series, const QString& campo, const QString& usado) {
    const qint64 siguiente = ValorNumero(usado) + 1;
    if (siguiente > kNumeroMaximo) return;
    if (ValorNumero(texto(series, campo.toLatin1().constData())) < siguiente)
        series.setValue(campo, FormateaNumero(siguiente));
}

// The counter of a kind that the next-number search falls back on.
const char* contadorDeClase(const QString& tipo, const QString& clase) {
    if (tipo == QLatin1String("P")) return "SerPPro";
    if (clase == QLatin1String("P")) return "SerPCli";
    if (clase == QLatin1String("N")) return "SerPres";
    if (clase == QLatin1String("E")) return "SerProf";
    if (clase == QLatin1String("A")) return "SerAlb";
    if (clase == QLatin1String("F")) return "SerFac";
    return nullptr;
}

// SiguienteNumero without messages: empty with the reason in `motivo`.
QString siguiente(const ContextoDocumento& ctx, QString& motivo) {
    dao::Recordset& cab = tabla(ses().rsCabece, "Cabece");
    cab.setIndex(QStringLiteral("CabNumKey"));
    cab.seek(dao::SeekOp::LessEqual, {ctx.tipo, ctx.clase, ctx.serie, FormateaNumero(kNumeroMaximo)});
    if (!cab.noMatch() && !cab.bof() && !cab.eof() && mismoCodigo(texto(cab, "CabTip"), ctx.tipo) &&
        mismoCodigo(texto(cab, "CabSer"), ctx.serie) &&
        mismoCodigo(texto(cab, "CabDef"), ctx.clase)) {
        const qint64 n = ValorNumero(texto(cab, "CabNum")) + 1;
        if (n > kNumeroMaximo) {
            motivo = numeracionAgotada(ctx.serie);
            return {};
        }
        return FormateaNumero(n);
    }
    dao::Recordset& ser = tabla(ses().rsSeries, "Series");
    if (!buscaIgual(ser, "SerCodKey", {ctx.serie})) {
        motivo = QString::fromUtf8(kSerieCorrupta);
        return {};
    }
    const char* campo = contadorDeClase(ctx.tipo, ctx.clase);
    return campo ? texto(ser, campo) : QString();
}

// A freed invoice number: the customer's own reserved one, else the lowest unreserved one.
// Leaves rsFactu on the row chosen; false when there is none.
bool buscaLibre(const QString& tipo, const QString& serie, const QString& cliente) {
    dao::Recordset& fac = tabla(ses().rsFactu, "Factu");
    const auto delTipoYSerie = [&] {
        return !fac.noMatch() && !fac.eof() && mismoCodigo(texto(fac, "FacTip"), tipo) &&
               mismoCodigo(texto(fac, "FacSer"), serie);
    };
    // The first row of the kind and series by number: none, and neither search can find one
    // (most series have never freed a number).
    fac.setIndex(QStringLiteral("FacFacKey"));
    fac.seek(dao::SeekOp::GreaterEqual, {tipo, serie});
    if (!delTipoYSerie()) return false;
    fac.setIndex(QStringLiteral("FacCodKey"));
    fac.seek(dao::SeekOp::GreaterEqual, {tipo, serie, cliente});
    for (; delTipoYSerie() && mismoCodigo(texto(fac, "FacCli"), cliente); fac.moveNext())
        if (texto(fac, "FacEst") == QLatin1String("R") && texto(fac, "FacPro") != QLatin1String("X"))
            return true;
    fac.setIndex(QStringLiteral("FacFacKey"));
    fac.seek(dao::SeekOp::GreaterEqual, {tipo, serie});
    for (; delTipoYSerie(); fac.moveNext())
        if (texto(fac, "FacEst") != QLatin1String("R") && texto(fac, "FacPro") != QLatin1String("X"))
            return true;
    return false;
}

// Takes a freed number for good: the row is locked and read again, and when another
// workstation has taken it meanwhile the search starts again. Must run inside a transaction.
QString tomaLibre(const QString& tipo, const QString& serie, const QString& cliente) {
    dao::Recordset& fac = tabla(ses().rsFactu, "Factu");
    while (buscaLibre(tipo, serie, cliente)) {
        const QString numero = texto(fac, "FacNum");
        EdicionBloqueada edicion(fac);
        if (texto(fac, "FacPro") == QLatin1String("X")) continue;
        fac.setValue(QStringLiteral("FacPro"), QStringLiteral("X"));
        edicion.actualiza();
        return numero;
    }
    return QString(6, QLatin1Char(' '));
}

// Whether invoice number 999999 of the series is already in use (register or a run).
bool ultimoNumeroUsado(const QString& serie) {
    const QString ultimo = FormateaNumero(kNumeroMaximo);
    dao::Recordset usados = baseEmpresa().openRecordset(
        QStringLiteral("SELECT COUNT(*) AS n FROM Factu WHERE FacSer = ? AND FacNum = ? AND "
                       "FacTip <> 'A'"),
        {serie, ultimo}, dao::RecordsetType::Snapshot);
    dao::Recordset enRuns = baseEmpresa().openRecordset(
        QStringLiteral("SELECT COUNT(*) AS n FROM EmiFac WHERE EmiSer = ? AND EmiFac = ?"),
        {serie, ultimo}, dao::RecordsetType::Snapshot);
    return usados["n"].toLong() + enRuns["n"].toLong() > 0;
}

} // namespace

QString ContadorDeSerie(const QString& p, const QString& palabra, bool destinoPedido) {
    const auto es = [&](std::initializer_list<const char*> l) { return esCodigo(p, l); };
    if (es({"PCABECE", "PCBOALBA", "PPLANTI", "PACTCLI", "PBLOQUE"})) return QStringLiteral("SerAlb");
    if (es({"PPEDCLI", "PCBOPCL"})) return QStringLiteral("SerPCli");
    if (es({"PPRESU"})) return QStringLiteral("SerPres");
    if (es({"PPROFOR"})) return QStringLiteral("SerProf");
    if (es({"PPEDPRO", "PPEDAUTO"})) return QStringLiteral("SerPPro");
    if (es({"PINTERNO"})) return QStringLiteral("SerInt");
    if (es({"PACTPRE", "PACTFOR"}))
        return destinoPedido ? QStringLiteral("SerPCli") : QStringLiteral("SerAlb");
    if (es({"PACTPRO"})) return QStringLiteral("SerAlbP");
    if (es({"PACTUALI", "PCOBROS"})) return QStringLiteral("SerRec");
    const bool fac = palabra == QLatin1String("FAC");
    const bool rec = palabra == QLatin1String("REC");
    const bool alb = palabra == QLatin1String("ALB");
    if (es({"PFACTU", "PEMIFAC3"}) && fac) return QStringLiteral("SerFac");
    if (es({"PFACDIR"})) {
        if (fac) return QStringLiteral("SerFac");
        if (rec) return QStringLiteral("SerRec");
    }
    if (es({"PALBAFAC", "PFACISP"})) {
        if (alb) return QStringLiteral("SerAlb");
        if (fac) return QStringLiteral("SerFac");
        if (rec) return QStringLiteral("SerRec");
    }
    return {};
}

bool LeeSerie(const QString& serie) {
    dao::Recordset& rs = tabla(ses().rsSeries, "Series");
    if (!buscaIgual(rs, "SerCodKey", {serie})) {
        rs.setLockEdits(false);
        Mensaje(QString::fromUtf8(kSerieSuprimida), Estilo::Exclamacion);
        return false;
    }
    rs.setLockEdits(true);
    rs.edit();
    return true;
}

void LiberaSerie() {
    dao::Recordset& rs = tabla(ses().rsSeries, "Series");
    if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
    rs.setLockEdits(false);
}

void SubeContadorSerie(dao::Recordset& series, const QString& campo, const QString& numeroUsado) {
    subeContador(series, campo, numeroUsado);
}

void SubeContadorSerie(FilaMemoria& series, const QString& campo, const QString& numeroUsado) {
    subeContador(series, campo, numeroUsado);
}

bool ActualizaContadorSerie(const QString& programa, const QString& serie, const QString& palabra,
                            const QString& numeroUsado, bool destinoPedido) {
    const QString campo = ContadorDeSerie(programa, palabra, destinoPedido);
    if (campo.isEmpty()) return true;
    bool hay = true;
    const bool hecho = Contabilizacion::ejecuta([&] {
        dao::Recordset& rs = tabla(ses().rsSeries, "Series");
        hay = buscaIgual(rs, "SerCodKey", {serie});
        if (!hay) {
            rs.setLockEdits(false);
            Mensaje(QString::fromUtf8(kSerieSuprimida), Estilo::Exclamacion);
            return;
        }
        EdicionBloqueada edicion(rs);
        subeContador(rs, campo, numeroUsado);
        edicion.actualiza();
    });
    return hecho && hay;
}

QString SiguienteNumero(const ContextoDocumento& ctx) {
    QString motivo;
    const QString n = siguiente(ctx, motivo);
    if (!motivo.isEmpty()) Mensaje(motivo, Estilo::Exclamacion);
    return n;
}

void NumeroFacturaSerie(const QString& serie, QString& numero) {
    dao::Recordset& rs = tabla(ses().rsSeries, "Series");
    if (!buscaIgual(rs, "SerCodKey", {serie})) {
        Mensaje(QString::fromUtf8(kSerieCorrupta));
        return;
    }
    numero = texto(rs, "SerFac");
}

void NumeroFacturaLibre(const QString& programa, const QString& tipo, const QString& serie,
                        const QString& cliente, QString& numero) {
    numero = QString(6, QLatin1Char(' '));
    if (!esCodigo(programa, {"PFACTU", "PEMIFAC3", "PALBAFAC"})) {
        // A proposal only: the number is taken when the invoice is posted.
        if (buscaLibre(tipo, serie, cliente)) numero = texto(tabla(ses().rsFactu, "Factu"), "FacNum");
        return;
    }
    QString tomado;
    if (Contabilizacion::ejecuta([&] { tomado = tomaLibre(tipo, serie, cliente); }))
        numero = tomado;
}

namespace {

// A freed number (kept as reused, or deleted when `consume`) or the counter SerFac, raised in
// the same locked step. Runs inside the caller's transaction when there is one.
QString tomaNumero(const QString& serie, const QString& cliente, bool consume) {
    QString numero;
    Contabilizacion::ejecuta([&] {
        numero = tomaLibre(QStringLiteral("A"), serie, cliente);
        if (!numero.trimmed().isEmpty()) {
            // tomaLibre leaves the freed row current: the invoice takes its number for good.
            if (consume) tabla(ses().rsFactu, "Factu").remove();
            return;
        }
        dao::Recordset& rs = tabla(ses().rsSeries, "Series");
        if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
            // A run holding its postings' rows in memory draws from its series row there: the
            // counter is written once with the lines' postings to the series, under its lock
            // (the header save takes that lock straight after the number is drawn).
            FilaMemoria* f = m->fila(rs, "SerCodKey", {serie});
            if (!f) throw Rechazo(QString::fromUtf8(kSerieCorrupta));
            const qint64 n = std::max<qint64>(1, ValorNumero(texto(*f, "SerFac")));
            if (n > kNumeroMaximo || (n == kNumeroMaximo && ultimoNumeroUsado(serie)))
                throw Rechazo(numeracionAgotada(serie));
            numero = FormateaNumero(n);
            SubeContadorSerie(*f, QStringLiteral("SerFac"), numero);
            return;
        }
        if (!buscaIgual(rs, "SerCodKey", {serie})) throw Rechazo(QString::fromUtf8(kSerieCorrupta));
        EdicionBloqueada edicion(rs);
        const qint64 n = std::max<qint64>(1, ValorNumero(texto(rs, "SerFac")));
        if (n > kNumeroMaximo || (n == kNumeroMaximo && ultimoNumeroUsado(serie)))
            throw Rechazo(numeracionAgotada(serie));
        numero = FormateaNumero(n);
        subeContador(rs, QStringLiteral("SerFac"), numero);
        edicion.actualiza();
    });
    return numero;
}

} // namespace

QString TomaNumeroFactura(const QString& serie, const QString& cliente) {
    return tomaNumero(serie, cliente, false);
}

QString ConsumeNumeroFactura(const QString& serie, const QString& cliente) {
    return tomaNumero(serie, cliente, true);
}

ResultadoGrabacion GrabaCabecera(const ContextoDocumento& ctx, CabeceraDocumento& cab,
                                 const QString& palabra, bool destinoPedido, bool numeroDeFactura) {
    const bool nueva = cab.IdCab == 0;
    // An invoice's number is drawn when its header is first stored: the number on screen was
    // only a proposal.
    const bool factura = numeroDeFactura && nueva;
    const qint64 valor = factura ? 1 : ValorNumero(cab.CabNum);
    if (valor < 1 || valor > kNumeroMaximo) {
        avisos().mensaje(valor > kNumeroMaximo ? numeracionAgotada(cab.CabSer)
                                               : QStringLiteral("Número de documento erroneo. "
                                                                "Introdúzcalo de nuevo."),
                         Estilo::Exclamacion);
        return ResultadoGrabacion::NoGrabada;
    }
    ContextoDocumento numeracion = ctx;
    numeracion.tipo = cab.CabTip;
    numeracion.clase = cab.CabDef;
    numeracion.serie = cab.CabSer;
    QString numero;
    qint64 id = 0;
    bool renumerada = false;
    try {
        const bool hecho = Contabilizacion::ejecuta([&] {
            numero = factura ? ConsumeNumeroFactura(cab.CabSer, cab.CabPer) : FormateaNumero(valor);
            renumerada = false;
            struct Suelta {
                ~Suelta() {
                    try {
                        LiberaSerie();
                    } catch (...) {
                    }
                }
            } suelta;
            const bool serieTomada = LeeSerie(cab.CabSer);
            dao::Recordset& rs = tabla(ses().rsCabece, "Cabece");
            const auto escribe = [&] {
                if (nueva) {
                    rs.addNew();
                } else {
                    if (!buscaIgual(rs, "IdCabKey", {cab.IdCab}))
                        throw Rechazo(
                            QStringLiteral("El documento ha sido suprimido por otro usuario."));
                    rs.edit();
                }
                CabeceraDocumento escrita = cab;
                escrita.CabNum = numero;
                if (factura) escrita.CabFac = numero;
                escrita.aCabece(rs);
                rs.update();
            };
            try {
                escribe();
            } catch (const dao::DaoError& e) {
                if (e.number() != dao::err::DuplicateKey) throw;
                // The number is used in the side, kind and series: the next free one, and
                // the header is written again.
                rs.cancelUpdate();
                if (factura) {
                    LiberaSerie(); // drawn again under the counter's own lock
                    // A header of this customer already holds the number (typed in before
                    // the counter was set): the next number of the series, drawn the same way.
                    for (int vuelta = 0;; ++vuelta) {
                        numero = ConsumeNumeroFactura(cab.CabSer, cab.CabPer);
                        try {
                            escribe();
                            break;
                        } catch (const dao::DaoError& otra) {
                            if (otra.number() != dao::err::DuplicateKey || vuelta > 1000) throw;
                            rs.cancelUpdate();
                        }
                    }
                } else {
                    QString motivo;
                    numero = siguiente(numeracion, motivo);
                    if (numero.isEmpty()) throw Rechazo(motivo);
                    escribe();
                }
                renumerada = true;
            }
            rs.setBookmark(rs.lastModified());
            id = rs["IdCab"].toLong();
            if (nueva && serieTomada && !factura) {
                const QString campo = ContadorDeSerie(ctx.programa, palabra, destinoPedido);
                dao::Recordset& series = tabla(ses().rsSeries, "Series");
                if (!campo.isEmpty()) {
                    if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo()) {
                        // A run holding its postings' rows in memory raises the counter in
                        // its series row, written once with the lines' postings to the series
                        // (the row was taken under lock above, and is again when written).
                        LiberaSerie();
                        FilaMemoria* f = m->fila(series, "SerCodKey", {cab.CabSer});
                        if (!f) throw Rechazo(QString::fromUtf8(kSerieSuprimida));
                        SubeContadorSerie(*f, campo, numero);
                    } else {
                        subeContador(series, campo, numero);
                        series.update();
                    }
                }
            }
            // A run holding its rows in memory holds the new header from here, as just
            // written: its lines move its total there without seeking it.
            if (nueva)
                if (AcumuladosEnMemoria* m = AcumuladosEnMemoria::activo())
                    m->actual(rs, "IdCabKey", {id});
        });
        if (!hecho) return ResultadoGrabacion::NoGrabada;
    } catch (const Rechazo& r) {
        avisos().mensaje(r.texto(), Estilo::Exclamacion);
        return ResultadoGrabacion::NoGrabada;
    }
    cab.CabNum = numero;
    if (factura) cab.CabFac = numero;
    cab.IdCab = id;
    return renumerada ? ResultadoGrabacion::Renumerada : ResultadoGrabacion::Grabada;
}

} // namespace engine
