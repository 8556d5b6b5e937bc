#include "receivables/Contabilizacion.h"

#include <QHash>
#include <QLoggingCategory>

#include <cmath>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "shell/Utilidades.h"

namespace receivables {

using engine::baseEmpresa;
using engine::FilaContable;

namespace {

// ------------------------------------------------------------------------- test hooks

std::function<void(int)>& antesDeConfirmar() {
    static std::function<void(int)> f;
    return f;
}
int& tamanoLote() {
    static int n = 200;
    return n;
}

// ------------------------------------------------------------------------- notes

// The rows a posting changed, with their former values, by posting: "F" + IdFac of the
// invoice row, "C" + IdCob of the collection.
const char* const kTablaNotas = "NotConta";

// The tables a posting changes, with their counters (notes name rows by counter).
const char* contadorDe(const QString& tabla) {
    static const QHash<QString, const char*> contadores{
        {QStringLiteral("Factu"), "IdFac"},   {QStringLiteral("Cabece"), "IdCab"},
        {QStringLiteral("Histo"), "IdHis"},   {QStringLiteral("EmiFac"), "IdEmi"},
        {QStringLiteral("Cobros"), "IdCob"},  {QStringLiteral("Recibos"), "IdRec"},
        {QStringLiteral("Liquida"), "IdLiq"}};
    return contadores.value(tabla, nullptr);
}

// The state and number fields a posting changes; a note naming another is not applied.
bool campoAnotable(const QString& campo) {
    static const QStringList campos{"FacEst", "CabEst", "CabFac", "HisEst", "HisDoc3",
                                    "EmiEst", "CobEst", "RecEst", "LiqCob"};
    return campos.contains(campo, Qt::CaseInsensitive);
}

void aseguraNotas() {
    dao::Database& b = baseEmpresa();
    if (b.hasTable(QString::fromLatin1(kTablaNotas))) return;
    dao::TableDef def(QString::fromLatin1(kTablaNotas));
    def.counter(QStringLiteral("IdNot"));
    def.text(QStringLiteral("NotCla"), 20);
    def.text(QStringLiteral("NotTab"), 10);
    def.field(QStringLiteral("NotFil"), dao::FieldType::Long);
    def.text(QStringLiteral("NotCam"), 10);
    def.text(QStringLiteral("NotAnt"), 50);
    def.field(QStringLiteral("NotNul"), dao::FieldType::Boolean);
    def.index(QStringLiteral("IdNotKey"), {QStringLiteral("IdNot")}, dao::Primary);
    def.index(QStringLiteral("NotClaKey"), {QStringLiteral("NotCla")});
    try {
        b.createTable(def);
    } catch (const dao::DaoError& e) {
        if (e.number() != dao::err::TableExists) throw; // another workstation made it
    }
}

void borraNotas(const QString& clave) {
    baseEmpresa().execute(QStringLiteral("DELETE FROM NotConta WHERE NotCla = ?"), {clave});
}

// Sets one field of one row and, for a posting (`clave` not empty), notes its former value.
void cambia(const QString& clave, const char* tabla, qint64 id, const char* campo,
            const QVariant& antes, const QString& nuevo) {
    const QString t = QString::fromLatin1(tabla);
    const QString c = QString::fromLatin1(campo);
    dao::Database& b = baseEmpresa();
    if (!clave.isEmpty())
        b.execute(QStringLiteral("INSERT INTO NotConta (NotCla, NotTab, NotFil, NotCam, NotAnt, "
                                 "NotNul) VALUES (?, ?, ?, ?, ?, ?)"),
                  {clave, t, id, c, antes.isNull() ? QString() : antes.toString(), antes.isNull()});
    b.execute(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + c +
                  QStringLiteral(" = ? WHERE ") + QString::fromLatin1(contadorDe(t)) +
                  QStringLiteral(" = ?"),
              {nuevo, id});
}

// Puts back every value the posting `clave` noted, the last change first, and drops the
// notes. False when the posting left no note.
bool restauraNotas(const QString& clave) {
    dao::Database& b = baseEmpresa();
    struct Nota {
        QString tabla;
        qint64 fila;
        QString campo;
        QVariant antes;
    };
    QList<Nota> notas;
    {
        dao::Recordset q = b.openRecordset(
            QStringLiteral("SELECT NotTab, NotFil, NotCam, NotAnt, NotNul FROM NotConta WHERE "
                           "NotCla = ? ORDER BY IdNot DESC"),
            {clave}, dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            notas.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(),
                          q.value(4).toBool() ? QVariant() : QVariant(q.value(3).toString())});
    }
    if (notas.isEmpty()) return false;
    for (const Nota& n : notas) {
        const char* contador = contadorDe(n.tabla);
        if (!contador || !campoAnotable(n.campo)) continue;
        b.execute(QStringLiteral("UPDATE ") + n.tabla + QStringLiteral(" SET ") + n.campo +
                      QStringLiteral(" = ? WHERE ") + QString::fromLatin1(contador) +
                      QStringLiteral(" = ?"),
                  {n.antes, n.fila});
    }
    borraNotas(clave);
    return true;
}

// ------------------------------------------------------------------------- reading

QString txt(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

FilaContable filaDe(dao::Recordset& rs, const char* indice, qint64 id) {
    if (!engine::buscaIgual(rs, indice, {id})) return {};
    return FilaContable::desde(rs);
}

struct FilaId {
    qint64 id;
    QVariantList valores;
};

// The rows of a query: the counter first, then the other columns.
QList<FilaId> filas(const QString& sql, const QVariantList& parametros) {
    QList<FilaId> r;
    dao::Recordset q = baseEmpresa().openRecordset(sql, parametros, dao::RecordsetType::Snapshot);
    const int n = q.fieldCount();
    for (; !q.eof(); q.moveNext()) {
        FilaId f{q.value(0).toLongLong(), {}};
        for (int i = 1; i < n; ++i)
            f.valores << q.value(i);
        r.append(f);
    }
    return r;
}

QList<qint64> ids(const QString& sql, const QVariantList& parametros) {
    QList<qint64> r;
    for (const FilaId& f : filas(sql, parametros))
        r << f.id;
    return r;
}

double escalar(const QString& sql, const QVariantList& parametros) {
    dao::Recordset q = baseEmpresa().openRecordset(sql, parametros, dao::RecordsetType::Snapshot);
    return q.eof() ? 0 : q.value(0).toDouble();
}

engine::ClienteContable clienteContable(const QString& codigo) {
    dao::Recordset& rs = engine::tabla(db::sesion().rsClientes, "Clientes");
    if (!engine::buscaIgual(rs, "CliCodKey", {codigo})) return {};
    return engine::ClienteContable::desde(rs);
}

QString nombreCliente(const QString& codigo) {
    return clienteContable(codigo).CliNom;
}

// The company row of the session: the current row of rsEmpresas, else read by its code.
FilaContable filaEmpresa() {
    db::Sesion& s = db::sesion();
    if (s.rsEmpresas.isOpen() && s.rsEmpresas.hasCurrent()) return FilaContable::desde(s.rsEmpresas);
    if (!s.dbEmpresas.isOpen()) return {};
    dao::Recordset rs = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
    rs.setIndex(QStringLiteral("EmpCodKey"));
    rs.seek(dao::SeekOp::Equal, {s.EmpresaActual});
    return rs.noMatch() ? FilaContable{} : FilaContable::desde(rs);
}

engine::DatosLineaContable datosLinea(const char* programa, const OpcionesContables& o,
                                      const FilaContable& empresa) {
    engine::DatosLineaContable d;
    d.programa = QString::fromLatin1(programa);
    d.parametros = o.parametros;
    d.CarpetaDatos = db::sesion().CarpetaDatos;
    d.EmpNomFile = txt(empresa.valor(QStringLiteral("EmpNomFile")));
    return d;
}

void redondea(FilaContable& f, std::initializer_list<const char*> campos) {
    for (const char* c : campos) {
        const QString nombre = QString::fromLatin1(c);
        const int i = f.ordinal(nombre);
        if (i >= 0) f.valores[i] = RedondeaImporteConta(f.valores[i].toDouble());
    }
}

void aviso(int codigo) {
    engine::Pitido();
    engine::MensajeEstado(codigo);
}

// ------------------------------------------------------------------------- the batches

// Takes `claves` in batches of whole documents, each one transaction with its posting-file
// lines; `uno` handles one key and says whether it was taken. Stops at the first failing batch.
ResultadoContable porLotes(const QList<qint64>& claves, const std::function<bool(qint64)>& uno,
                           QStringList* enCartera = nullptr) {
    ResultadoContable r;
    if (claves.isEmpty()) {
        r.nada = true;
        aviso(4);
        return r;
    }
    aseguraNotas();
    const int lote = std::max(1, tamanoLote());
    for (qsizetype desde = 0; desde < claves.size(); desde += lote) {
        int hechos = 0;
        QStringList cartera;
        QString error;
        const bool bien = engine::Contabilizacion::ejecutaUnaVez(
            [&] {
                hechos = 0;
                if (enCartera) enCartera->clear();
                const qsizetype hasta = std::min<qsizetype>(claves.size(), desde + lote);
                for (qsizetype i = desde; i < hasta; ++i)
                    if (uno(claves[i])) ++hechos;
                if (antesDeConfirmar()) antesDeConfirmar()(r.hechos + hechos);
            },
            &error);
        if (!bien) {
            r.bien = false;
            r.error = error;
            return r;
        }
        r.hechos += hechos;
        if (enCartera) r.enCartera += *enCartera;
        QString pendiente;
        if (!engine::CompletaFicherosContables(&pendiente)) r.error = pendiente;
    }
    return r;
}

// ------------------------------------------------------------------------- invoices

struct RunFacturas {
    OpcionesContables opciones;
    AvisoProgreso progreso;
    FilaContable empresa;
    bool empresaDebida = true;
    QString fichero;

    void progresa(const FilaContable& f) {
        if (!progreso) return;
        ProgresoContable p;
        p.cliente = nombreCliente(txt(f.valor(QStringLiteral("FacCli"))));
        p.numero = txt(f.valor(QStringLiteral("FacNum")));
        p.fecha = f.valor(QStringLiteral("FacFec")).toDate();
        progreso(p);
    }
};

void marcaLineas(const QString& clave, const QString& clase, const QString& serie,
                 const QString& cliente, const QString& documento, const QString& factura) {
    const QList<FilaId> lineas = filas(
        QStringLiteral("SELECT IdHis, HisEst, HisDoc3 FROM Histo WHERE HisTip = 'C' AND HisDef = "
                       "? AND HisSer = ? AND HisPer = ? AND HisDoc2 = ? ORDER BY HisFec, IdHis"),
        {clase, serie, cliente, documento});
    if (lineas.isEmpty()) aviso(4);
    for (const FilaId& l : lineas) {
        cambia(clave, "Histo", l.id, "HisEst", l.valores[0], QStringLiteral("C"));
        cambia(clave, "Histo", l.id, "HisDoc3", l.valores[1], factura);
    }
}

void marcaDocumento(const QString& clave, const QString& clase, const QString& serie,
                    const QString& cliente, const QString& numero, const QString& factura) {
    const QList<FilaId> cab = filas(
        QStringLiteral("SELECT IdCab, CabEst, CabFac, CabNum FROM Cabece WHERE CabTip = 'C' AND "
                       "CabDef = ? AND CabSer = ? AND CabPer = ? AND CabNum = ?"),
        {clase, serie, cliente, numero});
    if (cab.isEmpty()) return;
    cambia(clave, "Cabece", cab[0].id, "CabEst", cab[0].valores[0], QStringLiteral("C"));
    cambia(clave, "Cabece", cab[0].id, "CabFac", cab[0].valores[1], factura);
    marcaLineas(clave, clase, serie, cliente, txt(cab[0].valores[2]), factura);
}

void marcaAlbaranesFactura(const QString& clave, const FilaContable& f) {
    const QString serie = txt(f.valor(QStringLiteral("FacSer")));
    const QString numero = txt(f.valor(QStringLiteral("FacNum")));
    const QString cliente = txt(f.valor(QStringLiteral("FacCli")));
    if (txt(f.valor(QStringLiteral("FacPro"))) == QLatin1String("F")) {
        marcaDocumento(clave, QStringLiteral("F"), serie, cliente, numero, numero);
        return;
    }
    const QList<FilaId> emis = filas(
        QStringLiteral("SELECT IdEmi, EmiEst, EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = "
                       "'A' AND EmiSer = ? AND EmiFac = ? ORDER BY EmiAlb, IdEmi"),
        {serie, numero});
    if (emis.isEmpty()) aviso(6);
    for (const FilaId& e : emis) {
        marcaDocumento(clave, QStringLiteral("A"), serie, cliente, txt(e.valores[1]), numero);
        cambia(clave, "EmiFac", e.id, "EmiEst", e.valores[0], QStringLiteral("C"));
    }
}

double sumaCuentasVenta(const QString& serie, const QString& numero) {
    const QList<FilaId> f = filas(
        QStringLiteral("SELECT IdFac, FacBru FROM Factu WHERE FacTip = 'F' AND FacSer = ? AND "
                       "FacNum = ? AND FacEst = 'Z'"),
        {serie, numero});
    if (f.isEmpty() &&
        escalar(QStringLiteral("SELECT COUNT(*) FROM Factu WHERE FacTip = 'F' AND FacSer = ? AND "
                               "FacNum >= ?"),
                {serie, numero}) == 0)
        aviso(4);
    double suma = 0;
    for (const FilaId& r : f)
        suma += r.valores[0].toDouble();
    return suma;
}

// The row as its line carries it: origin "C" for the invoice row ("F" for the others), the
// invoice row's gross less its sales-account rows, amounts rounded for the accounting program.
void preparaFacturaConta(FilaContable& f, bool cliente, double sumaVentas) {
    f.pon(QStringLiteral("FacPro"), cliente ? QStringLiteral("C") : QStringLiteral("F"));
    if (cliente)
        f.pon(QStringLiteral("FacBru"), f.valor(QStringLiteral("FacBru")).toDouble() - sumaVentas);
    redondea(f, {"FacBru",   "FacDto1",  "FacDto2",  "FacDto3",  "FacPor",   "FacGas",  "FacBas1",
                 "FacBas2",  "FacBas3",  "FacBas4",  "FacBas5",  "FacCuoI1", "FacCuoI2", "FacCuoI3",
                 "FacCuoI4", "FacCuoI5", "FacCuoR1", "FacCuoR2", "FacCuoR3", "FacCuoR4", "FacCuoR5",
                 "FacNet",   "FacRetP",  "FacRetI",  "FacNetP"});
}

QByteArray contabilizaFilasFactura(RunFacturas& run, const QString& clave, const char* tipo,
                                   const QString& serie, const QString& numero,
                                   const QString& cliente) {
    QByteArray lineas;
    dao::Recordset& rs = engine::tabla(db::sesion().rsFactu, "Factu");
    const QList<qint64> filasTipo =
        ids(QStringLiteral("SELECT IdFac FROM Factu WHERE FacTip = ? AND FacSer = ? AND FacNum = ? "
                           "AND FacCli >= ? ORDER BY FacCli, IdFac"),
            {QString::fromLatin1(tipo), serie, numero, cliente});
    if (filasTipo.isEmpty() &&
        escalar(QStringLiteral("SELECT COUNT(*) FROM Factu WHERE FacTip = ? AND FacSer = ? AND "
                               "FacNum >= ?"),
                {QString::fromLatin1(tipo), serie, numero}) == 0)
        aviso(4);
    for (const qint64 id : filasTipo) {
        FilaContable f = filaDe(rs, "IdFacKey", id);
        if (txt(f.valor(QStringLiteral("FacEst"))) != QLatin1String("Z")) continue;
        cambia(clave, "Factu", id, "FacEst", f.valor(QStringLiteral("FacEst")), QStringLiteral("C"));
        f.pon(QStringLiteral("FacEst"), QStringLiteral("C"));
        if (!run.opciones.pasaConta || txt(f.valor(QStringLiteral("FacPag"))) == QLatin1String("@REPAR"))
            continue;
        preparaFacturaConta(f, false, 0);
        lineas += engine::ExportaRegistroContable(f, datosLinea(kProgramaConFac, run.opciones, run.empresa));
    }
    return lineas;
}

bool contabilizaFactura(RunFacturas& run, qint64 id) {
    dao::Recordset& rs = engine::tabla(db::sesion().rsFactu, "Factu");
    FilaContable f = filaDe(rs, "IdFacKey", id);
    if (f.valores.isEmpty() || txt(f.valor(QStringLiteral("FacEst"))) != QLatin1String("Z") ||
        txt(f.valor(QStringLiteral("FacTip"))) != QLatin1String("C"))
        return false;
    const QString clave = QStringLiteral("F") + QString::number(id);
    borraNotas(clave);
    run.progresa(f);
    const QVariant estado = f.valor(QStringLiteral("FacEst"));
    if (txt(f.valor(QStringLiteral("FacPag"))) == QLatin1String("@REPAR")) {
        cambia(clave, "Factu", id, "FacEst", estado, QStringLiteral("C"));
        return true;
    }
    const QString serie = txt(f.valor(QStringLiteral("FacSer")));
    const QString numero = txt(f.valor(QStringLiteral("FacNum")));
    const QString cliente = txt(f.valor(QStringLiteral("FacCli")));
    marcaAlbaranesFactura(clave, f);
    cambia(clave, "Factu", id, "FacEst", estado, QStringLiteral("C"));
    f.pon(QStringLiteral("FacEst"), QStringLiteral("C"));
    const double ventas = sumaCuentasVenta(serie, numero);
    QByteArray lineas;
    if (run.opciones.pasaConta) {
        if (run.empresaDebida && !run.empresa.valores.isEmpty())
            lineas += engine::ExportaRegistroContable(run.empresa, {});
        run.empresaDebida = false;
        preparaFacturaConta(f, true, ventas);
        engine::DatosLineaContable d = datosLinea(kProgramaConFac, run.opciones, run.empresa);
        d.cliente = clienteContable(cliente);
        lineas += engine::ExportaRegistroContable(f, d);
    }
    lineas += contabilizaFilasFactura(run, clave, "R", serie, numero, cliente);
    lineas += contabilizaFilasFactura(run, clave, "F", serie, numero, cliente);
    if (run.opciones.pasaConta) engine::AnotaFicheroContable(run.fichero, lineas);
    return true;
}

// ------------------------------------------------------------------------- collections

struct RunCobros {
    OpcionesContables opciones;
    const char* programa = kProgramaConEfe;
    AvisoProgreso progreso;
    FilaContable empresa;
    QString fichero;
    QString remesa; // the remittance run: the collection must still carry it
    QString serie;
};

void progresaCobro(const AvisoProgreso& progreso, const FilaContable& f) {
    if (!progreso) return;
    ProgresoContable p;
    p.cliente = nombreCliente(txt(f.valor(QStringLiteral("CobCli"))));
    p.numero = txt(f.valor(QStringLiteral("CobFac")));
    p.fecha = f.valor(QStringLiteral("CobFec")).toDate();
    p.vencimiento = f.valor(QStringLiteral("CobVto")).toDate();
    p.recibo = txt(f.valor(QStringLiteral("CobRec")));
    p.banco = txt(f.valor(QStringLiteral("CobBan")));
    progreso(p);
}

QString cuentaBanco(const QString& banco) {
    if (banco.trimmed().isEmpty()) return {};
    dao::Recordset& rs = engine::tabla(db::sesion().rsBancos, "Bancos");
    return engine::buscaIgual(rs, "BanCodKey", {banco}) ? rs["BanCta"].toString() : QString();
}

void marcaLiquidacionesContabilizadas(const QString& clave, const QString& serie,
                                      const QString& cliente, const QString& factura) {
    const double otros = escalar(
        QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE CobSer = ? AND CobCli = ? AND CobFac = ? "
                       "AND CobEst <> 'Z'"),
        {serie, cliente, factura});
    if (otros > 0) return;
    const QList<FilaId> liq = filas(
        QStringLiteral("SELECT IdLiq, LiqCob FROM Liquida WHERE LiqSer = ? AND LiqFac = ? AND "
                       "LiqCli = ? ORDER BY IdLiq"),
        {serie, factura, cliente});
    for (const FilaId& l : liq)
        if (txt(l.valores[0]) != QLatin1String("Z"))
            cambia(clave, "Liquida", l.id, "LiqCob", l.valores[0], QStringLiteral("Z"));
}

bool contabilizaCobro(RunCobros& run, qint64 id) {
    dao::Recordset& rs = engine::tabla(db::sesion().rsCobros, "Cobros");
    FilaContable f = filaDe(rs, "IdCobKey", id);
    if (f.valores.isEmpty() || txt(f.valor(QStringLiteral("CobEst"))) != QLatin1String("C") ||
        !engine::mismoCodigo(txt(f.valor(QStringLiteral("CobSer"))), run.serie))
        return false;
    if (!run.remesa.isNull() &&
        txt(f.valor(QStringLiteral("CobRem"))).trimmed() != run.remesa.trimmed())
        return false;
    const QString clave = QStringLiteral("C") + QString::number(id);
    borraNotas(clave);
    progresaCobro(run.progreso, f);
    const QString serie = txt(f.valor(QStringLiteral("CobSer")));
    const QString cliente = txt(f.valor(QStringLiteral("CobCli")));
    const QString factura = txt(f.valor(QStringLiteral("CobFac")));
    const QString recibo = txt(f.valor(QStringLiteral("CobRec")));
    cambia(clave, "Cobros", id, "CobEst", f.valor(QStringLiteral("CobEst")), QStringLiteral("Z"));
    f.pon(QStringLiteral("CobEst"), QStringLiteral("Z"));
    if (!recibo.trimmed().isEmpty()) {
        const QList<FilaId> rec = filas(
            QStringLiteral("SELECT IdRec, RecEst FROM Recibos WHERE RecSer = ? AND RecCli = ? AND "
                           "RecRec = ? ORDER BY IdRec"),
            {serie, cliente, recibo});
        if (!rec.isEmpty())
            cambia(clave, "Recibos", rec[0].id, "RecEst", rec[0].valores[0], QStringLiteral("C"));
    }
    if (run.opciones.pasaConta) {
        engine::DatosLineaContable d = datosLinea(run.programa, run.opciones, run.empresa);
        d.BanCta = cuentaBanco(txt(f.valor(QStringLiteral("CobBan"))));
        d.cliente = clienteContable(cliente);
        redondea(f, {"CobNet", "CobImp", "CobCom"});
        engine::AnotaFicheroContable(run.fichero, engine::ExportaRegistroContable(f, d));
    }
    marcaLiquidacionesContabilizadas(clave, serie, cliente, factura);
    return true;
}

ResultadoContable contabilizaCobros(const QList<qint64>& claves, RunCobros& run) {
    if (run.opciones.pasaConta && !claves.isEmpty()) {
        // A missing folder or an unwritable file stops the run before anything changes.
        QString error;
        if (!engine::Contabilizacion::ejecutaUnaVez(
                [&] { engine::AnotaFicheroContable(run.fichero, {}); }, &error)) {
            ResultadoContable r;
            r.bien = false;
            r.error = error;
            return r;
        }
    }
    return porLotes(claves, [&](qint64 id) { return contabilizaCobro(run, id); });
}

QVariantList parametrosRango(const RangoContable& r) {
    return {r.cliente1, r.cliente2, r.docum1, r.docum2, r.fecha1, r.fecha2};
}

const char* const kFiltroCobros =
    " AND CobCli >= ? AND CobCli <= ? AND CobFac >= ? AND CobFac <= ? AND CobFec >= ? AND "
    "CobFec <= ?";

// ------------------------------------------------------------------------- taking back

void desmarcaDocumento(const QString& clase, const QString& serie, const QString& cliente,
                       const QString& numero, const QString& factura) {
    const QList<FilaId> cab = filas(
        QStringLiteral("SELECT IdCab, CabNum FROM Cabece WHERE CabTip = 'C' AND CabDef = ? AND "
                       "CabSer = ? AND CabPer = ? AND CabNum = ?"),
        {clase, serie, cliente, numero});
    if (cab.isEmpty()) return;
    cambia({}, "Cabece", cab[0].id, "CabEst", {}, QStringLiteral("Z"));
    cambia({}, "Cabece", cab[0].id, "CabFac", {}, factura);
    const QList<qint64> lineas =
        ids(QStringLiteral("SELECT IdHis FROM Histo WHERE HisTip = 'C' AND HisDef = ? AND HisSer = "
                           "? AND HisPer = ? AND HisDoc2 = ?"),
            {clase, serie, cliente, txt(cab[0].valores[0])});
    if (lineas.isEmpty()) engine::Pitido();
    for (const qint64 l : lineas) {
        cambia({}, "Histo", l, "HisEst", {}, QStringLiteral("Z"));
        cambia({}, "Histo", l, "HisDoc3", {}, factura);
    }
}

// The fixed rules, for an invoice posted without notes.
void desmarcaFactura(qint64 id, const FilaContable& f) {
    const QString serie = txt(f.valor(QStringLiteral("FacSer")));
    const QString numero = txt(f.valor(QStringLiteral("FacNum")));
    const QString cliente = txt(f.valor(QStringLiteral("FacCli")));
    if (txt(f.valor(QStringLiteral("FacPag"))) == QLatin1String("@REPAR")) {
        cambia({}, "Factu", id, "FacEst", {}, QStringLiteral("Z"));
        return;
    }
    if (txt(f.valor(QStringLiteral("FacPro"))) == QLatin1String("F")) {
        desmarcaDocumento(QStringLiteral("F"), serie, cliente, numero, numero);
    } else {
        const QList<FilaId> emis =
            filas(QStringLiteral("SELECT IdEmi, EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = "
                                 "'A' AND EmiSer = ? AND EmiFac = ? ORDER BY EmiAlb, IdEmi"),
                  {serie, numero});
        if (emis.isEmpty()) engine::Pitido();
        for (const FilaId& e : emis) {
            desmarcaDocumento(QStringLiteral("A"), serie, cliente, txt(e.valores[0]), numero);
            cambia({}, "EmiFac", e.id, "EmiEst", {}, QStringLiteral("Z"));
        }
    }
    cambia({}, "Factu", id, "FacEst", {}, QStringLiteral("Z"));
    for (const char* tipo : {"R", "F"})
        for (const qint64 r :
             ids(QStringLiteral("SELECT IdFac FROM Factu WHERE FacTip = ? AND FacSer = ? AND FacNum "
                                "= ? AND FacCli >= ? AND FacEst = 'C'"),
                 {QString::fromLatin1(tipo), serie, numero, cliente}))
            cambia({}, "Factu", r, "FacEst", {}, QStringLiteral("Z"));
}

bool suprimeFactura(qint64 id, const AvisoProgreso& progreso) {
    dao::Recordset& rs = engine::tabla(db::sesion().rsFactu, "Factu");
    const FilaContable f = filaDe(rs, "IdFacKey", id);
    if (f.valores.isEmpty() || txt(f.valor(QStringLiteral("FacEst"))) != QLatin1String("C") ||
        txt(f.valor(QStringLiteral("FacTip"))) != QLatin1String("C"))
        return false;
    if (progreso) {
        ProgresoContable p;
        p.cliente = nombreCliente(txt(f.valor(QStringLiteral("FacCli"))));
        p.numero = txt(f.valor(QStringLiteral("FacNum")));
        p.fecha = f.valor(QStringLiteral("FacFec")).toDate();
        progreso(p);
    }
    if (!restauraNotas(QStringLiteral("F") + QString::number(id))) desmarcaFactura(id, f);
    return true;
}

bool suprimeCobro(qint64 id, const QString& serie, const QString& remesa,
                  const AvisoProgreso& progreso, QStringList& enCartera) {
    dao::Recordset& rs = engine::tabla(db::sesion().rsCobros, "Cobros");
    const FilaContable f = filaDe(rs, "IdCobKey", id);
    if (f.valores.isEmpty() || txt(f.valor(QStringLiteral("CobEst"))) != QLatin1String("Z") ||
        !engine::mismoCodigo(txt(f.valor(QStringLiteral("CobSer"))), serie))
        return false;
    if (!remesa.isNull() && txt(f.valor(QStringLiteral("CobRem"))).trimmed() != remesa.trimmed())
        return false;
    const QString cliente = txt(f.valor(QStringLiteral("CobCli")));
    const QString factura = txt(f.valor(QStringLiteral("CobFac")));
    if (!restauraNotas(QStringLiteral("C") + QString::number(id))) {
        // Passed to the portfolio when its invoice was posted: still unpaid, so it stays.
        enCartera << QStringLiteral("%1 %2 %3 (%4)")
                         .arg(serie, factura.trimmed(), cliente,
                              f.valor(QStringLiteral("CobVto")).toDate().toString(QStringLiteral("dd/MM/yy")));
        return false;
    }
    progresaCobro(progreso, f);
    ReabreLiquidacionFactura(serie, cliente, factura);
    return true;
}

} // namespace

// ------------------------------------------------------------------------- public

QString CompruebaParametrosContables(const OpcionesContables& o, bool conCartera) {
    if (!o.pasaConta) return {};
    const auto malo = [](const QString& t) {
        return t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('\r')) ||
               t.contains(QLatin1Char('\n'));
    };
    if (conCartera && malo(o.parametros.Cartera))
        return QStringLiteral("El código de cartera contable no puede llevar comas ni saltos de línea.");
    if (malo(o.parametros.Diario))
        return QStringLiteral("El código de diario contable no puede llevar comas ni saltos de línea.");
    if (!o.parametros.FechaFactura && !shell::LeeFecha(o.parametros.FechaCon).isValid())
        return QStringLiteral("La fecha de contabilización no es correcta.");
    return {};
}

double RedondeaImporteConta(double importe) {
    const QString decimales = db::sesion().DecimalesImporte.trimmed();
    if (decimales.isEmpty() || decimales == QLatin1String("0")) {
        const double entero = std::trunc(importe);
        const double resto = importe - entero;
        if (std::fabs(resto) >= 0.5) return entero + (importe < 0 ? -1 : 1);
        return entero == 0 ? 0 : entero;
    }
    return engine::Redondea(importe, engine::RedondeoImporte);
}

ResultadoContable ContabilizaFacturas(const RangoContable& rango, const OpcionesContables& o,
                                      const AvisoProgreso& progreso) {
    RunFacturas run;
    run.opciones = o;
    run.progreso = progreso;
    if (o.pasaConta) {
        run.empresa = filaEmpresa();
        run.fichero = engine::FicheroVentas(db::sesion().EmpresaActual);
    }
    const QList<qint64> claves = ids(
        QStringLiteral("SELECT IdFac FROM Factu WHERE FacTip = 'C' AND FacSer = ? AND FacEst = 'Z' "
                       "AND FacCli >= ? AND FacCli <= ? AND FacNum >= ? AND FacNum <= ? AND FacFec "
                       ">= ? AND FacFec <= ? ORDER BY FacNum, FacCli, IdFac"),
        QVariantList{rango.serie} + parametrosRango(rango));
    if (o.pasaConta && !claves.isEmpty()) {
        QString error;
        if (!engine::Contabilizacion::ejecutaUnaVez(
                [&] { engine::AnotaFicheroContable(run.fichero, {}); }, &error)) {
            ResultadoContable r;
            r.bien = false;
            r.error = error;
            return r;
        }
    }
    return porLotes(claves, [&](qint64 id) { return contabilizaFactura(run, id); });
}

ResultadoContable ContabilizaEfectos(const RangoContable& rango, const OpcionesContables& o,
                                     const AvisoProgreso& progreso) {
    RunCobros run;
    run.opciones = o;
    run.programa = kProgramaConEfe;
    run.progreso = progreso;
    run.serie = rango.serie;
    run.fichero = engine::FicheroEfectos(db::sesion().EmpresaActual);
    const QList<qint64> claves =
        ids(QStringLiteral("SELECT IdCob FROM Cobros WHERE CobSer = ? AND CobEst = 'C'") +
                QString::fromLatin1(kFiltroCobros) +
                QStringLiteral(" ORDER BY CobCli, CobVto, CobRec, IdCob"),
            QVariantList{rango.serie} + parametrosRango(rango));
    return contabilizaCobros(claves, run);
}

ResultadoContable ContabilizaRemesa(const QString& remesa, const RangoContable& rango,
                                    const OpcionesContables& o, const AvisoProgreso& progreso) {
    RunCobros run;
    run.opciones = o;
    run.programa = kProgramaConReme;
    run.progreso = progreso;
    run.serie = rango.serie;
    run.remesa = remesa.trimmed().isNull() ? QStringLiteral("") : remesa.trimmed();
    run.fichero = engine::FicheroEfectos(db::sesion().EmpresaActual);
    const QList<qint64> claves =
        ids(QStringLiteral("SELECT IdCob FROM Cobros WHERE CobRem = ? AND CobSer = ? AND CobEst = "
                           "'C'") +
                QString::fromLatin1(kFiltroCobros) + QStringLiteral(" ORDER BY IdCob"),
            QVariantList{run.remesa, rango.serie} + parametrosRango(rango));
    return contabilizaCobros(claves, run);
}

ResultadoContable SuprimeContaFacturas(const RangoContable& rango, const AvisoProgreso& progreso) {
    const QList<qint64> claves = ids(
        QStringLiteral("SELECT IdFac FROM Factu WHERE FacTip = 'C' AND FacSer = ? AND FacEst = 'C' "
                       "AND FacCli >= ? AND FacCli <= ? AND FacNum >= ? AND FacNum <= ? AND FacFec "
                       ">= ? AND FacFec <= ? ORDER BY FacNum, FacCli, IdFac"),
        QVariantList{rango.serie} + parametrosRango(rango));
    return porLotes(claves, [&](qint64 id) { return suprimeFactura(id, progreso); });
}

ResultadoContable SuprimeContaEfectos(const RangoContable& rango, const AvisoProgreso& progreso) {
    const QList<qint64> claves =
        ids(QStringLiteral("SELECT IdCob FROM Cobros WHERE CobSer = ? AND CobEst = 'Z'") +
                QString::fromLatin1(kFiltroCobros) +
                QStringLiteral(" ORDER BY CobCli, CobVto, CobRec, IdCob"),
            QVariantList{rango.serie} + parametrosRango(rango));
    QStringList cartera;
    return porLotes(
        claves, [&](qint64 id) { return suprimeCobro(id, rango.serie, QString(), progreso, cartera); },
        &cartera);
}

ResultadoContable SuprimeContaRemesa(const QString& remesa, const RangoContable& rango,
                                     const AvisoProgreso& progreso) {
    const QString codigo = remesa.trimmed().isNull() ? QStringLiteral("") : remesa.trimmed();
    const QList<qint64> claves =
        ids(QStringLiteral("SELECT IdCob FROM Cobros WHERE CobRem = ? AND CobSer = ? AND CobEst = "
                           "'Z'") +
                QString::fromLatin1(kFiltroCobros) + QStringLiteral(" ORDER BY IdCob"),
            QVariantList{codigo, rango.serie} + parametrosRango(rango));
    QStringList cartera;
    return porLotes(
        claves, [&](qint64 id) { return suprimeCobro(id, rango.serie, codigo, progreso, cartera); },
        &cartera);
}

void ReabreLiquidacionFactura(const QString& serie, const QString& cliente, const QString& factura) {
    const QVariantList clave{serie, cliente, factura};
    const double todos = escalar(
        QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE CobSer = ? AND CobCli = ? AND CobFac = ?"),
        clave);
    const double cobrados = escalar(
        QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE CobSer = ? AND CobCli = ? AND CobFac = ? "
                       "AND CobEst = 'C'"),
        clave);
    if (todos == 0 || cobrados < todos) return;
    baseEmpresa().execute(QStringLiteral("UPDATE Liquida SET LiqCob = 'C' WHERE LiqSer = ? AND "
                                         "LiqFac = ? AND LiqCli = ? AND LiqCob = 'Z'"),
                          {serie, factura, cliente});
}

QStringList RemesasConEstado(const QString& estado) {
    QStringList r;
    dao::Recordset q = baseEmpresa().openRecordset(
        QStringLiteral("SELECT CobRem FROM Cobros WHERE CobEst = ? ORDER BY CobRem, IdCob"), {estado},
        dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        const QString codigo = q.value(0).toString().trimmed();
        if (!codigo.isEmpty() && (r.isEmpty() || r.last() != codigo)) r << codigo;
    }
    return r;
}

int CobrosDeRemesa(const QString& remesa, const QString& estado) {
    return int(escalar(QStringLiteral("SELECT COUNT(*) FROM Cobros WHERE CobRem = ? AND CobEst = ?"),
                       {remesa.trimmed(), estado}));
}

namespace prueba {
void ponAntesDeConfirmar(std::function<void(int)> f) {
    antesDeConfirmar() = std::move(f);
}
void ponTamanoLote(int n) {
    tamanoLote() = n;
}
} // namespace prueba

} // namespace receivables
