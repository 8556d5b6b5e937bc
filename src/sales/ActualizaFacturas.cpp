#include "sales/ActualizaFacturas.h"
#include "sales/GeneraFactura.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/LineasDocumento.h"
#include "engine/RegistroFacturas.h"
#include "engine/Totales.h"
#include "platform/db/Collation.h"
#include "platform/db/Recordset.h"

namespace sales {

namespace {

constexpr const char* kPrograma = "PACTUALI";

QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// One invoice of the run: its number and customer (the rows of one invoice share both).
struct ClaveFactura {
    QString numero;
    QString cliente;
};

// The emitted invoices of the request, in the order of the emission rows' key.
QList<ClaveFactura> facturasElegidas(const PeticionActualizacion& p) {
    dao::Database& base = engine::baseEmpresa();
    QString filtro = QStringLiteral("EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ? AND EmiEst = 'F'");
    QVariantList parametros{p.serie};
    if (!p.facturaDesde.trimmed().isEmpty()) {
        filtro += QStringLiteral(" AND EmiFac >= ?");
        parametros << p.facturaDesde;
    }
    if (!p.facturaHasta.trimmed().isEmpty()) {
        filtro += QStringLiteral(" AND EmiFac <= ?");
        parametros << p.facturaHasta;
    }
    // The rows inside the customer and date ranges, compared as the indexes compare codes.
    QString dentro = filtro + QStringLiteral(" AND EmiCli >= ? AND EmiCli <= ?");
    QVariantList parametrosDentro = parametros;
    parametrosDentro << p.clienteDesde << p.clienteHasta;
    if (p.fechaDesde.isValid()) {
        dentro += QStringLiteral(" AND EmiFec >= ?");
        parametrosDentro << p.fechaDesde;
    }
    if (p.fechaHasta.isValid()) {
        dentro += QStringLiteral(" AND EmiFec <= ?");
        parametrosDentro << p.fechaHasta;
    }
    QSet<qint64> enRango;
    {
        dao::Recordset q = base.openRecordset(QStringLiteral("SELECT IdEmi FROM EmiFac WHERE ") + dentro,
                                              parametrosDentro, dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext())
            enRango.insert(q["IdEmi"].toLong());
    }
    QList<ClaveFactura> todas;
    QList<bool> dentroDeRangos;
    QHash<QString, qsizetype> posicion; // number and customer as the indexes compare them
    dao::Recordset q = base.openRecordset(
        QStringLiteral("SELECT IdEmi, EmiFac, EmiCli FROM EmiFac WHERE ") + filtro +
            QStringLiteral(" ORDER BY EmiFac, EmiAlb, IdEmi"),
        parametros, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        const ClaveFactura clave{q["EmiFac"].toString(), q["EmiCli"].toString()};
        const bool dentroFila = enRango.contains(q["IdEmi"].toLong());
        const QString llave = clave.numero + QLatin1Char('\x1f') + clave.cliente.trimmed().toUpper();
        const auto it = posicion.constFind(llave);
        if (it == posicion.cend()) {
            posicion.insert(llave, todas.size());
            todas << clave;
            dentroDeRangos << dentroFila;
        } else if (dentroFila) {
            dentroDeRangos[*it] = true;
        }
    }
    QList<ClaveFactura> elegidas;
    for (qsizetype i = 0; i < todas.size(); ++i) {
        // The first invoice is always one within every range; after it, "S" takes them all.
        if (dentroDeRangos[i] || (p.todas && !elegidas.isEmpty())) elegidas << todas[i];
    }
    return elegidas;
}

// One emission row of the invoice and what posting does with it.
struct FilaEmision {
    qint64 IdEmi = 0;
    QString EmiAlb;
    QDate EmiFec;
    QString EmiPag;
    bool albaranExiste = false;
    bool sinLineas = false; // the note and the row go
    engine::CabeceraDocumento cab;
    QList<engine::LineaFactura> lineas; // as read, shared with the posting's note
};

QString texto(const dao::Recordset& rs, const char* campo) {
    return rs[campo].toString();
}

enum class Resultado { Actualizada, Detenida };

bool porContador(const engine::LineaFactura& a, const engine::LineaFactura& b) {
    return a.linea.IdHis < b.linea.IdHis;
}

// The run's statements, opened at their first use and run again for each invoice and note.
struct ConsultasActualizacion {
    dao::Recordset filas;  // the emission rows of one invoice
    dao::Recordset lineas; // the lines of one delivery note, whatever their dates

    dao::Recordset& abre(dao::Recordset& rs, const QString& sql, const QVariantList& parametros) {
        if (rs.isOpen())
            rs.requery(parametros);
        else
            rs = engine::baseEmpresa().openRecordset(sql, parametros, dao::RecordsetType::Snapshot);
        return rs;
    }
    // The columns the posting takes of each line: the amounts and codes it posts (type of
    // line, series, family, warehouse and article, quantity, price, discount, amount, VAT,
    // surcharge, commission and agent); not the rest of the movement, its description and texts.
    // In the order of their counters. The note's index (type, class, series, customer, note,
    // date, counter) gives them by date and counter as it holds them, with nothing to sort in
    // the statement; the few lines of a note are put in their counters' order here.
    QList<engine::LineaFactura> lineasDe(const engine::CabeceraDocumento& cab) {
        dao::Recordset& q = abre(
            lineas,
            QStringLiteral("SELECT IdHis, HisTLin, HisSer, HisFam, HisAlm, HisRef, HisCan, HisPre, "
                           "HisDto, HisImp, HisIva, HisRec, HisCom, HisAge "
                           "FROM Histo WHERE HisTip = ? AND HisDef = ? AND HisSer = ? "
                           "AND HisPer = ? AND HisDoc2 = ? ORDER BY HisFec, IdHis"),
            {cab.CabTip, cab.CabDef, cab.CabSer, cab.CabPer, cab.CabNum});
        enum { cId, cTLin, cSer, cFam, cAlm, cRef, cCan, cPre, cDto, cImp, cIva, cRec, cCom, cAge };
        QList<engine::LineaFactura> r;
        for (; !q.eof(); q.moveNext()) {
            engine::LineaFactura lf;
            engine::LineaHisto& l = lf.linea;
            l.IdHis = q.field(cId).toLong();
            l.HisTLin = q.field(cTLin).toString();
            l.HisSer = q.field(cSer).toString();
            l.HisFam = q.field(cFam).toString();
            l.HisAlm = q.field(cAlm).toString();
            l.HisRef = q.field(cRef).toString();
            l.HisCan = q.field(cCan).toDouble();
            l.HisPre = q.field(cPre).toDouble();
            l.HisDto = q.field(cDto).toDouble();
            l.HisImp = q.field(cImp).toDouble();
            l.HisIva = q.field(cIva).toDouble();
            lf.HisRec = q.field(cRec).toDouble();
            lf.HisCom = q.field(cCom).toDouble();
            lf.HisAge = q.field(cAge).toString();
            r.append(std::move(lf));
        }
        // Counters are unique: any sort gives the one order.
        if (!std::is_sorted(r.cbegin(), r.cend(), porContador))
            std::sort(r.begin(), r.end(), porContador);
        return r;
    }
};

// Whether the table recordset `rs` still stands, outside an edit, on the row whose counter
// `campo` is `id`: a row read in the invoice's own transaction is as stored, and its edit
// reads it again anyway.
bool sigueEn(const dao::Recordset& rs, const char* campo, qint64 id) {
    return rs.hasCurrent() && rs.editMode() == dao::EditMode::None && rs[campo].toLong() == id;
}

// Thrown inside the invoice's transaction when the posting refuses the invoice: what was
// written for it goes back.
struct FacturaRechazada {};

// What one invoice's transaction leaves for the user once it is over.
struct Desenlace {
    bool mostrar = false; // the customer was found: the progress shows the invoice
    QString nombre;
    QDate fecha;
    QString aviso; // a refusal to tell (with a beep), in style `estilo`
    int estilo = engine::Estilo::Critico;
    bool pitido = true; // false: the posting has beeped already
    bool detenida = false;
};

// The work of one invoice inside its transaction (actualizaFactura): `d` says what to tell the
// user afterwards, `r` what the posting did.
void posteaFactura(const PeticionActualizacion& p, const ClaveFactura& clave,
                   const EmpresaFactura& empresa, bool serieConIva,
                   ConsultasActualizacion& consultas, Desenlace& d, engine::ResultadoFactura& r) {
    QList<FilaEmision> filas;
    {
        // By the number's own index; the state is checked here (in the statement it had the
        // state's index walk every issued row of the series for each invoice).
        dao::Recordset& q = consultas.abre(
            consultas.filas,
            QStringLiteral("SELECT IdEmi, EmiAlb, EmiFec, EmiPag, EmiCli, EmiEst FROM EmiFac WHERE "
                           "EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ? AND EmiFac = ? "
                           "ORDER BY EmiAlb, IdEmi"),
            {p.serie, clave.numero});
        enum { cId, cAlb, cFec, cPag, cCli, cEst };
        for (; !q.eof(); q.moveNext()) {
            const QVariant estado = q.value(cEst);
            if (estado.isNull() || dao::compareText(estado.toString(), QStringLiteral("F")) != 0)
                continue;
            if (!engine::mismoCodigo(q.field(cCli).toString(), clave.cliente)) continue;
            FilaEmision f;
            f.IdEmi = q.field(cId).toLong();
            f.EmiAlb = q.field(cAlb).toString();
            f.EmiFec = fechaDe(q.value(cFec));
            f.EmiPag = q.field(cPag).toString();
            filas << std::move(f);
        }
    }
    // Another workstation's update may have taken it meanwhile.
    if (filas.isEmpty()) return;

    // Found here for the posting's own check of the customer, which finds it standing.
    dao::Recordset& cli = engine::tabla(db::sesion().rsClientes, "Clientes");
    if (!engine::BuscaEnContabilizacion(cli, "CliCodKey", "CliCod", clave.cliente)) {
        d.aviso = QStringLiteral("Error al leer el Fichero de Clientes. La Base de Datos puede "
                                 "estar dañada. Pase una recuperación completa. Pulse una tecla. ");
        d.estilo = engine::Estilo::Critico;
        d.detenida = true;
        return;
    }
    const QString CliCod = texto(cli, "CliCod");
    engine::FacturaAContabilizar f = FacturaDeCliente(
        QString::fromLatin1(kPrograma), p.serie, clave.numero, filas.first().EmiFec,
        ClienteFactura::de(CliCod, cli), filas.first().EmiPag, empresa, serieConIva,
        p.pasaConta ? 1 : 0, p.parametros);
    engine::CabeceraRegistro& c = f.cabecera;
    d.mostrar = true;
    d.nombre = texto(cli, "CliNom");
    d.fecha = c.FacFec;
    if (!c.FacFec.isValid()) {
        d.aviso = QStringLiteral("La factura %1 no tiene fecha. No se ha actualizado.")
                      .arg(clave.numero.trimmed());
        d.estilo = engine::Estilo::Exclamacion;
        d.detenida = true;
        return;
    }

    dao::Recordset& cabece = engine::tabla(db::sesion().rsCabece, "Cabece");
    for (FilaEmision& fila : filas) {
        if (!engine::buscaIgual(cabece, "CabCodNumKey",
                                {QStringLiteral("C"), QStringLiteral("A"), p.serie, CliCod, fila.EmiAlb}))
            continue; // the row is posted without figures
        fila.albaranExiste = true;
        fila.cab = engine::CabeceraDocumento::desdeCabece(cabece);
        fila.lineas = consultas.lineasDe(fila.cab);
        fila.sinLineas = fila.lineas.isEmpty();
        if (fila.sinLineas) continue;
        engine::AlbaranFactura a;
        a.albaran = fila.EmiAlb;
        a.CabFec = fila.cab.CabFec;
        a.CabAge = fila.cab.CabAge;
        a.CabDEsp = fila.cab.CabDEsp;
        a.CabDto2 = fila.cab.CabDto2;
        a.CabPor = fila.cab.CabPor;
        a.CabGas = fila.cab.CabGas;
        a.CabEnt = fila.cab.CabEnt;
        a.lineas = fila.lineas;
        f.albaranes << std::move(a);
        // The withholding of the invoice is that of its last note.
        c.retencion = fila.cab.CabRet;
    }
    // The document filed before posting moves from the provisional row to the customer row.
    dao::Recordset& factu = engine::tabla(db::sesion().rsFactu, "Factu");
    qint64 provisional = 0;
    if (engine::buscaIgual(factu, "FacFacKey", {QStringLiteral("E"), p.serie, clave.numero, CliCod})) {
        f.FacDocum = texto(factu, "FacDocum");
        provisional = factu["IdFac"].toLong();
    }

    // The notes marked invoiced by this posting.
    QList<const FilaEmision*> marcadas;
    f.previo = [&] {
        db::Sesion& s = db::sesion();
        dao::Recordset& emi = engine::tabla(s.rsEmiFac, "EmiFac");
        dao::Recordset& cab = engine::tabla(s.rsCabece, "Cabece");
        marcadas.clear();
        for (const FilaEmision& fila : filas) {
            if (!engine::buscaIgual(emi, "IdEmiKey", {fila.IdEmi}))
                throw engine::Rechazo(QStringLiteral("La factura %1 ha sido modificada por otro "
                                                     "usuario. No se ha actualizado.")
                                          .arg(clave.numero.trimmed()));
            // The header read above: the last note's still stands where it was read.
            const auto buscaCabecera = [&] {
                return sigueEn(cab, "IdCab", fila.cab.IdCab) ||
                       engine::buscaIgual(cab, "IdCabKey", {fila.cab.IdCab});
            };
            if (fila.sinLineas) {
                emi.remove();
                if (buscaCabecera()) cab.remove();
                continue;
            }
            // The header first, while the row read above is still as stored (nothing written
            // since): its edit need not read it again.
            if (fila.albaranExiste && buscaCabecera()) {
                cab.edit();
                cab.setValue(QStringLiteral("CabEst"), QStringLiteral("Z"));
                cab.setValue(QStringLiteral("CabFac"), clave.numero);
                cab.setValue(QStringLiteral("CabPag"), f.FacPag);
                cab.update();
                marcadas << &fila;
            }
            emi.edit();
            emi.setValue(QStringLiteral("EmiEst"), QStringLiteral("Z"));
            emi.update();
        }
        dao::Recordset& fac = engine::tabla(s.rsFactu, "Factu");
        if (provisional != 0 &&
            (sigueEn(fac, "IdFac", provisional) ||
             engine::buscaIgual(fac, "FacFacKey", {QStringLiteral("E"), p.serie, clave.numero, CliCod})))
            fac.remove();
    };
    // The notes marked leave the customer's risk of pending notes by their gross (BrutoAlbaran
    // of each, summed), taken off by the posting with the customer's other risk. When they are
    // all the invoice's notes, the posting hands over that very sum of the same lines; a note
    // gone meanwhile leaves it to be summed here.
    f.riesgoAlbaranes = [&](double bruto) {
        if (marcadas.size() != f.albaranes.size()) {
            bruto = 0;
            for (const FilaEmision* fila : std::as_const(marcadas)) {
                QList<engine::LineaHisto> lineas;
                lineas.reserve(fila->lineas.size());
                for (const engine::LineaFactura& lf : fila->lineas)
                    lineas << lf.linea;
                bruto += BrutoAlbaran(lineas);
            }
        }
        return bruto;
    };
    r = engine::ContabilizaFactura(f);
}

// Posts one invoice in one transaction: its emission rows, customer, notes and lines are read
// inside it (as stored, whatever another workstation did before), the checks of the engine
// (agents of the lines, customer, five VAT pairs) come before any change, and the changes of
// this run go into the same transaction.
Resultado actualizaFactura(const PeticionActualizacion& p, const ClaveFactura& clave,
                           const EmpresaFactura& empresa, bool serieConIva,
                           ConsultasActualizacion& consultas,
                           const std::function<void(const QString&, const QDate&)>& muestra) {
    Desenlace d;
    engine::ResultadoFactura r;
    bool hecho = false;
    try {
        hecho = engine::ContabilizaConFicheros([&] {
            d = {};
            r = {};
            posteaFactura(p, clave, empresa, serieConIva, consultas, d, r);
            if (!d.detenida && !r.contabilizada && !r.error.isEmpty()) throw FacturaRechazada{};
        });
    } catch (const FacturaRechazada&) {
        hecho = true;
        d.detenida = true;
        // The unknown agent has had its status notice; any other refusal is told now (what
        // the posting noted for later went back with it).
        if (!r.error.startsWith(QStringLiteral("¡¡¡ Atencion el Agente"))) {
            d.aviso = r.error;
            d.estilo = engine::Estilo::Critico;
            d.pitido = false;
        }
    }
    if (d.mostrar) muestra(d.nombre, d.fecha);
    if (!hecho) {
        // A database error the user gave up on: nothing of the invoice is stored.
        engine::Mensaje(QStringLiteral("La factura %1 no se ha actualizado.").arg(clave.numero.trimmed()),
                        engine::Estilo::Exclamacion);
        return Resultado::Detenida;
    }
    if (!d.aviso.isEmpty()) {
        if (d.pitido) engine::Pitido();
        engine::Mensaje(d.aviso, d.estilo);
    }
    return d.detenida ? Resultado::Detenida : Resultado::Actualizada;
}

} // namespace

bool ParametrosContablesValidos(const engine::ParametrosContables& p, QString* motivo) {
    for (const QString& v : {p.Cartera, p.Diario, p.FechaCon}) {
        if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('\r')) ||
            v.contains(QLatin1Char('\n'))) {
            if (motivo)
                *motivo = QStringLiteral("Los códigos de cartera y diario y la fecha de "
                                         "contabilización no pueden llevar comas ni saltos de "
                                         "línea.");
            return false;
        }
    }
    return true;
}

double BrutoAlbaran(const QList<engine::LineaHisto>& lineas) {
    engine::ContextoContable ctx;
    ctx.programa = QString::fromLatin1(kPrograma);
    double bruto = 0;
    for (const engine::LineaHisto& l : lineas) {
        double monto = l.HisImp;
        engine::DesglosaIvaIncluido(l, monto, ctx);
        bruto += monto;
    }
    return bruto;
}

InformeActualizacion ActualizaFacturas(const PeticionActualizacion& peticion,
                                       const std::function<void(const ProgresoActualizacion&)>& progreso) {
    InformeActualizacion inf;
    PeticionActualizacion p = peticion;
    p.serie = p.serie.trimmed().toUpper();
    p.clienteDesde = p.clienteDesde.trimmed().toUpper();
    p.clienteHasta = p.clienteHasta.trimmed().toUpper();
    if (p.pasaConta) {
        QString motivo;
        if (!ParametrosContablesValidos(p.parametros, &motivo)) {
            engine::Pitido();
            engine::Mensaje(motivo, engine::Estilo::Exclamacion);
            inf.detenida = true;
            return inf;
        }
    }
    const QList<ClaveFactura> facturas = facturasElegidas(p);
    if (facturas.isEmpty()) {
        engine::MensajeEstado(4);
        engine::Pitido();
        inf.nada = true;
        return inf;
    }
    // The series decides whether the invoices carry VAT; a series gone since counts as one
    // that does.
    bool serieConIva = true;
    {
        dao::Recordset q = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT SerIva FROM Series WHERE SerCod = ?"), {p.serie},
            dao::RecordsetType::Snapshot);
        if (!q.eof()) serieConIva = q["SerIva"].toString().trimmed() == QLatin1String("1");
    }
    db::sesion().SerieDocumento = p.serie;
    db::sesion().SerieConIva = serieConIva;
    const EmpresaFactura empresa = EmpresaFactura::actual();
    ConsultasActualizacion consultas;
    const engine::VistasDelRegistro vistas;
    for (const ClaveFactura& clave : facturas) {
        const auto muestra = [&](const QString& nombre, const QDate& fecha) {
            if (progreso) progreso({nombre, clave.numero, fecha, inf.actualizadas, int(facturas.size())});
        };
        if (actualizaFactura(p, clave, empresa, serieConIva, consultas, muestra) ==
            Resultado::Detenida) {
            inf.detenida = true;
            inf.pendiente = clave.numero;
            break;
        }
        ++inf.actualizadas;
    }
    return inf;
}

} // namespace sales
