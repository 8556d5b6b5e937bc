#include "sales/CopiaDocumentos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

#include "db/Codigos.h"
#include "db/RegistroTexto.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "engine/Calcul.h"
#include "engine/Documento.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"

namespace sales {

using engine::mismoCodigo;
using engine::Rechazo;
using engine::texto;

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// The position of a field of `rs` (3265 when the table has no such field).
int ordinal(const dao::Recordset& rs, const char* campo) {
    const int i = rs.fieldIndex(campo);
    return i >= 0 ? i : rs.field(campo).ordinalPosition();
}

bool buscaOrigen(const ClaseCopia& c, const PeticionCopia& p) {
    return engine::buscaIgual(engine::tabla(ses().rsCabece, "Cabece"), "CabCodNumKey",
                              {QStringLiteral("C"), c.clase, p.serieOrigen, p.clienteOrigen,
                               p.numeroOrigen});
}

// Codes compared as mismoCodigo does, without copies of either.
bool mismoCodigoValor(const QVariant& a, const QString& b) {
    if (a.typeId() != QMetaType::QString) return engine::mismoCodigo(a.toString(), b);
    return engine::mismoCodigo(*static_cast<const QString*>(a.constData()), b);
}

// Walks the lines of the header rsCabece stands on, in HisAlbKey order, whatever their dates:
// `cada` has rsHisto standing on each in turn and the line's values.
template <typename Cada> void recorreLineasOrigen(Cada&& cada) {
    dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
    const QString tip = texto(cab, "CabTip"), def = texto(cab, "CabDef"),
                  ser = texto(cab, "CabSer"), per = texto(cab, "CabPer"),
                  num = texto(cab, "CabNum");
    dao::Recordset& h = engine::tabla(ses().rsHisto, "Histo");
    const int oTip = ordinal(h, "HisTip"), oDef = ordinal(h, "HisDef"),
              oSer = ordinal(h, "HisSer"), oPer = ordinal(h, "HisPer"),
              oNum = ordinal(h, "HisDoc2");
    h.setIndex(QStringLiteral("HisAlbKey"));
    h.seek(dao::SeekOp::GreaterEqual, {tip, def, ser, per, num});
    for (; !h.noMatch() && !h.eof(); h.moveNext()) {
        // The row's values, read once: the key is checked on them.
        QVariantList valores = h.values();
        if (!mismoCodigoValor(valores.at(oTip), tip) || !mismoCodigoValor(valores.at(oDef), def) ||
            !mismoCodigoValor(valores.at(oSer), ser) || !mismoCodigoValor(valores.at(oPer), per) ||
            !mismoCodigoValor(valores.at(oNum), num))
            break;
        cada(h, std::move(valores));
    }
}

// The Histo fields a copied line is given or read by, found once per copy.
struct CamposLinea {
    explicit CamposLinea(const dao::Recordset& h)
        : tip(ordinal(h, "HisTip")), def(ordinal(h, "HisDef")), est(ordinal(h, "HisEst")),
          doc1(ordinal(h, "HisDoc1")), doc2(ordinal(h, "HisDoc2")), doc3(ordinal(h, "HisDoc3")),
          per(ordinal(h, "HisPer")), ser(ordinal(h, "HisSer")), fec(ordinal(h, "HisFec")),
          fec2(ordinal(h, "HisFec2")), tlin(ordinal(h, "HisTLin")), alm(ordinal(h, "HisAlm")),
          ref(ordinal(h, "HisRef")), can(ordinal(h, "HisCan")), zon(ordinal(h, "HisZon")),
          med(ordinal(h, "HisMed")), act(ordinal(h, "HisAct")), iva(ordinal(h, "HisIva")),
          rec(ordinal(h, "HisRec")), lin(ordinal(h, "HisLin")), tmov(ordinal(h, "HisTMov")),
          per2(ordinal(h, "HisPer2")), fam(ordinal(h, "HisFam")), mat(ordinal(h, "HisMat")),
          pre(ordinal(h, "HisPre")), dto(ordinal(h, "HisDto")), imp(ordinal(h, "HisImp")) {}
    int tip, def, est, doc1, doc2, doc3, per, ser, fec, fec2, tlin, alm, ref, can, zon, med, act,
        iva, rec, lin, tmov, per2, fam, mat, pre, dto, imp;

    // The fields every copied line is given after it is read (its new keys, state, dates and
    // zone): read from the work file only to be checked.
    std::vector<char> dados(int campos) const {
        std::vector<char> r(size_t(campos), 0);
        for (const int i : {tip, def, est, doc1, doc2, doc3, per, ser, fec, fec2, zon})
            r[size_t(i)] = 1;
        return r;
    }
};

QString textoEn(const dao::Recordset& rs, int ordinal) {
    return rs.field(ordinal).toString();
}

// The texts a copied line has been given, and those read from its record, as its buffer now
// holds them: a text that fits its field is held as it was given.
struct TextosLinea {
    const QString &tip, &def, &est, &ser, &per, &zon; // given
    const QString &tlin, &alm, &ref;                  // read from the buffer already
};

// The line being added as the postings read it (what LineaHisto::desdeHisto reads of its
// buffer), without reading again the texts it was just given; its counter comes with the
// insert.
engine::LineaHisto lineaCopiada(const dao::Recordset& h, const CamposLinea& c,
                                const TextosLinea& t, double cantidad) {
    engine::LineaHisto l;
    l.HisTip = t.tip;
    l.HisDef = t.def;
    l.HisEst = t.est;
    l.HisLin = textoEn(h, c.lin);
    l.HisTLin = t.tlin;
    l.HisTMov = textoEn(h, c.tmov);
    l.HisSer = t.ser;
    l.HisPer = t.per;
    l.HisPer2 = textoEn(h, c.per2);
    l.HisZon = t.zon;
    l.HisFam = textoEn(h, c.fam);
    l.HisAlm = t.alm;
    l.HisRef = t.ref;
    l.HisMat = textoEn(h, c.mat);
    l.HisFec = engine::LineaHisto::fechaDe(h.field(c.fec).value());
    l.HisCan = cantidad;
    l.HisPre = engine::numero(h, c.pre);
    l.HisDto = engine::numero(h, c.dto);
    l.HisImp = engine::numero(h, c.imp);
    l.HisIva = engine::numero(h, c.iva);
    l.HisMed = engine::numero(h, c.med);
    return l;
}

// What a line takes from its new customer and from today's warehouse figures.
struct DatosCliente {
    QString zona, regimen;
};

DatosCliente datosCliente(const QString& cliente) {
    dao::Recordset& cli = engine::tabla(ses().rsClientes, "Clientes");
    if (!engine::buscaIgual(cli, "CliCodKey", {cliente}))
        throw Rechazo(QStringLiteral("El cliente ") + cliente + QStringLiteral(" no existe"));
    return {texto(cli, "CliZon"), texto(cli, "CliIva").trimmed()};
}

// The masters a copy's lines read and none of its postings change (the articles' tax codes,
// the tax rates), each read once per copy.
class MaestrosCopia {
public:
    // The tax code of an article; empty when the article is gone.
    const QString& ivaArticulo(const QString& articulo) {
        auto it = m_ivaArticulo.constFind(articulo);
        if (it == m_ivaArticulo.constEnd()) {
            QString codigo;
            dao::Recordset& art = engine::tabla(ses().rsArticulo, "Articulo");
            if (engine::buscaIgual(art, "ArtCodKey", {articulo})) codigo = texto(art, "ArtIva");
            it = m_ivaArticulo.insert(articulo, codigo);
        }
        return *it;
    }
    // The rate and surcharge of a tax code, when it exists.
    const std::optional<std::pair<double, double>>& tipo(const QString& codigo) {
        auto it = m_tipos.constFind(codigo);
        if (it == m_tipos.constEnd()) {
            std::optional<std::pair<double, double>> t;
            dao::Recordset& tipos = engine::tabla(ses().rsIva, "Iva");
            if (engine::buscaIgual(tipos, "IvaCodKey", {codigo}))
                t.emplace(engine::numero(tipos, "IvaPor"), engine::numero(tipos, "IvaRec"));
            it = m_tipos.insert(codigo, t);
        }
        return *it;
    }

private:
    QHash<QString, QString> m_ivaArticulo;
    QHash<QString, std::optional<std::pair<double, double>>> m_tipos;
};

// Zone, VAT by the customer's regime and the cost of today for the line being added.
void ajustaLinea(dao::Recordset& h, const CamposLinea& c, const QString& tipoLinea,
                 const QString& almacen, const QString& articulo, const DatosCliente& cliente,
                 MaestrosCopia& maestros) {
    h.setValue(c.zon, cliente.zona);
    if (tipoLinea == QLatin1String("3")) return;
    QString codigoIva;
    if (tipoLinea == QLatin1String("1")) {
        codigoIva = maestros.ivaArticulo(articulo);
        dao::Recordset& alm = engine::tabla(ses().rsAlmacen, "Almacen");
        // The stock row as the copy's earlier lines have left it (held in memory by the copy;
        // the row the stock check has just asked for under the same key).
        if (engine::AcumuladosEnMemoria* m = engine::AcumuladosEnMemoria::activo()) {
            if (const engine::FilaMemoria* f = m->fila(alm, "AlmCodKey", almacen, articulo)) {
                h.setValue(c.med, engine::numero(*f, "AlmPreM"));
                h.setValue(c.act, engine::numero(*f, "AlmSAct"));
            }
        } else if (engine::buscaIgual(alm, "AlmCodKey", {almacen, articulo})) {
            h.setValue(c.med, engine::numero(alm, "AlmPreM"));
            h.setValue(c.act, engine::numero(alm, "AlmSAct"));
        }
    } else {
        dao::Recordset& emp = ses().rsEmpresas;
        if (emp.isOpen() && !emp.eof() && !emp.bof()) codigoIva = texto(emp, "EmpIvaLM");
    }
    double iva = engine::numero(h, c.iva), recargo = engine::numero(h, c.rec);
    if (!codigoIva.isEmpty()) {
        if (const auto& t = maestros.tipo(codigoIva)) {
            iva = t->first;
            recargo = t->second;
        }
    }
    if (cliente.regimen == QLatin1String("E")) iva = recargo = 0;
    if (cliente.regimen != QLatin1String("R")) recargo = 0;
    h.setValue(c.iva, iva);
    h.setValue(c.rec, recargo);
}

// The import, inside the caller's transaction.
void importa(const ClaseCopia& clase, const QByteArray& fichero, const PeticionCopia& p,
             const DocumentoExportado* exportado, InformeCopia& inf) {
    inf.rechazos.clear();
    inf.lineasCopiadas = 0;
    inf.numero.clear();
    QList<db::DocumentoFichero> documentos;
    db::ProblemaRegistro problema;
    if (!db::LeeFicheroTraspaso(fichero, documentos, &problema)) throw Rechazo(problema.texto());
    if (documentos.size() != 1)
        throw Rechazo(documentos.isEmpty()
                          ? QStringLiteral("El fichero no contiene ningún documento")
                          : QStringLiteral("El fichero contiene más de un documento"));
    if (!p.fecha.isValid()) throw Rechazo(QStringLiteral("Fecha de destino incorrecta"));
    const db::DocumentoFichero& doc = documentos.first();
    const bool textosExactos = exportado && !exportado->cabecera.isEmpty() &&
                               exportado->lineas.size() == doc.lineas.size();
    const DatosCliente cliente = datosCliente(p.clienteDestino);
    // The date as the layer keeps it (midnight, without a time zone to work out: the same
    // stored value as a local midnight, and the form the work file's dates are read in);
    // built once: every line takes it.
    const QDateTime fecha = db::FechaCampo(p.fecha);

    const SerieTomada serieTomada(p.serieDestino);
    // The copy's transaction holds what it writes until it ends: the rows its lines post into
    // (stock, customer, series, zone, families) are read once, take every line's posting in
    // memory and are written once, each under its lock, before the header's total. The series
    // row takes the raised counter the same way.
    std::optional<engine::AcumuladosEnMemoria> enMemoria;
    if (!engine::AcumuladosEnMemoria::activo()) enMemoria.emplace();
    engine::ContextoDocumento ctx;
    ctx.programa = clase.programaCopia;
    ctx.usuario = ses().UsuarioActual;
    ctx.tipo = QStringLiteral("C");
    ctx.clase = clase.clase;
    ctx.serie = p.serieDestino;
    const QString numero = GrabaCabeceraTraspaso(
        ctx, clase.palabra, doc.cabecera, textosExactos ? &exportado->cabecera : nullptr, p.clienteDestino,
        fecha, [&](dao::Recordset& cab) {
            cab.setValue("CabPre", fecha);
            cab.setValue("CabEst", clase.estado);
        });
    dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
    const int oIdCab = ordinal(cab, "IdCab");
    const qint64 idCab = cab.field(oIdCab).toLong();

    engine::ContextoContable cc;
    cc.programa = clase.programaCopia;
    const int mes = p.fecha.month();
    MaestrosCopia maestros;
    double suma = 0;  // the lines copied
    int tiposErroneos = 0;
    dao::Recordset& h = engine::tabla(ses().rsHisto, "Histo");
    const CamposLinea campos(h);
    const std::vector<char> dados = campos.dados(h.fieldCount());
    const QString textoC = QStringLiteral("C");
    const QVariant tipoC = textoC, vacio = QString(), claseCopia = clase.clase,
                   estado = clase.estado, persona = p.clienteDestino, serie = p.serieDestino,
                   documento = numero, dia = fecha;
    for (int i = 0; i < doc.lineas.size(); ++i) {
        h.addNew();
        LeeRegistroFichero(h, doc.lineas[i], textosExactos ? &exportado->lineas[i] : nullptr, &dados);
        const QString tipoLinea = textoEn(h, campos.tlin);
        const QString almacen = textoEn(h, campos.alm), articulo = textoEn(h, campos.ref);
        const double cantidad = engine::numero(h, campos.can);
        if (tipoLinea == QLatin1String("1") &&
            engine::ControlStock(QStringLiteral("1"), almacen, articulo, cantidad, 0, {}, cc) !=
                0) {
            h.cancelUpdate();
            inf.rechazos << MensajeSinStock(almacen, articulo);
            continue;
        }
        h.setValue(campos.tip, tipoC);
        h.setValue(campos.def, claseCopia);
        h.setValue(campos.est, estado);
        h.setValue(campos.doc1, vacio);
        h.setValue(campos.doc3, vacio);
        h.setValue(campos.per, persona);
        h.setValue(campos.ser, serie);
        h.setValue(campos.doc2, documento);
        h.setValue(campos.fec, dia);
        h.setValue(campos.fec2, dia);
        ajustaLinea(h, campos, tipoLinea, almacen, articulo, cliente, maestros);
        // The line as it is written (the buffer holds the stored forms), with its new counter.
        engine::LineaHisto l = lineaCopiada(
            h, campos,
            {textoC, clase.clase, clase.estado, p.serieDestino, p.clienteDestino, cliente.zona,
             tipoLinea, almacen, articulo},
            cantidad);
        h.update();
        l.IdHis = h.lastModified().id;
        if (!engine::ContabilizaLinea(l, db::SignoSumar, mes, cc))
            throw Rechazo(QStringLiteral("No se ha podido contabilizar una línea"));
        if (l.HisTLin != QLatin1String("1") && l.HisTLin != QLatin1String("2") &&
            l.HisTLin != QLatin1String("3"))
            ++tiposErroneos;
        suma += l.HisImp;
        ++inf.lineasCopiadas;
    }
    if (enMemoria) {
        enMemoria->escribe();
        enMemoria.reset();
    }
    // The header is where GrabaCabeceraTraspaso left the recordset unless something moved it;
    // its edit below reads it again as it stands in the file.
    const bool enCabecera = cab.hasCurrent() && cab.editMode() == dao::EditMode::None &&
                            cab.field(oIdCab).toLong() == idCab;
    if (!enCabecera && !engine::buscaIgual(cab, "IdCabKey", {idCab}))
        throw Rechazo(QStringLiteral("La cabecera del documento nuevo ha desaparecido"));
    // The total of the lines copied; a header left without any goes.
    for (int i = 0; i < tiposErroneos; ++i)
        engine::Contabilizacion::aviso(QStringLiteral("Existe una linea en este documento con el "
                                                      "tipo erróneo. Por favor, verifique el "
                                                      "documento y corrígalo. "),
                                       engine::Estilo::Aceptar);
    if (inf.lineasCopiadas == 0) {
        cab.remove();
    } else {
        cab.edit();
        cab.setValue(QStringLiteral("CabTot"), engine::Redondea(suma, engine::RedondeoImporte));
        cab.update();
    }
    inf.numero = numero;
    inf.resultado =
        inf.lineasCopiadas > 0 ? ResultadoCopia::Copiada : ResultadoCopia::SinCopiar;
}

// Runs `cuerpo` as one transaction; a failure rolls everything back and says why.
void ejecuta(InformeCopia& inf, const std::function<void()>& cuerpo) {
    try {
        // A row held by another workstation is waited for; another database error asks.
        if (!engine::Contabilizacion::ejecuta(cuerpo)) {
            inf.resultado = ResultadoCopia::Fallida;
            inf.motivo = QStringLiteral("Error de la base de datos");
        }
    } catch (const Rechazo& r) {
        inf.resultado = ResultadoCopia::Fallida;
        inf.motivo = r.texto();
    } catch (const dao::DaoError& e) {
        inf.resultado = ResultadoCopia::Fallida;
        inf.motivo = QStringLiteral("Número de error: ") + QString::number(e.number()) +
                     QLatin1Char('\n') + e.description();
    }
    if (inf.resultado == ResultadoCopia::Fallida) {
        inf.numero.clear();
        inf.lineasCopiadas = 0;
        inf.rechazos.clear();
    }
}

// The user's work file of this process, held from the first copy on: another process of the
// same user copying at the same time writes a file of its own.
QString rutaTrabajo() {
    static std::unique_ptr<FicheroTrabajo> fichero;
    static QString carpeta;
    // Another user signed on (or another installation folder): his own work folder (made when
    // the file is taken; a folder removed since is made again when the file is written).
    const QString actual = RutaCarpetaTrabajo();
    if (!fichero || carpeta != actual) {
        fichero.reset();
        carpeta = actual;
        fichero = std::make_unique<FicheroTrabajo>(QString::fromLatin1(kFicheroCopia));
    }
    return fichero->ruta();
}

} // namespace

const ClaseCopia& ClaseDeCopia(int tab) {
    static const ClaseCopia clases[3] = {
        {QStringLiteral("N"), QStringLiteral("PPRESU"), QStringLiteral("PPRESU"),
         QStringLiteral("PRE"), QStringLiteral("SerPres"), QStringLiteral("P"),
         QStringLiteral("*.PRE")},
        {QStringLiteral("P"), QStringLiteral("PPEDCLI"), QStringLiteral("PPEDCLI"),
         QStringLiteral("PCL"), QStringLiteral("SerPCli"), QStringLiteral("P"),
         QStringLiteral("*.PCL")},
        {QStringLiteral("A"), QStringLiteral("PCLIEN"), QStringLiteral("PCABECE"),
         QStringLiteral("ALB"), QStringLiteral("SerAlb"), QStringLiteral("A"),
         QStringLiteral("*.ALB")},
    };
    return clases[qBound(0, tab, 2)];
}

QString MensajeSinStock(const QString& almacen, const QString& articulo) {
    return QStringLiteral("No hay suficiente stock del producto: Almacén ") + almacen +
           QStringLiteral(" Referencia ") + articulo +
           QStringLiteral(" . No se duplicará el docuemnto completo.");
}

namespace {

// The export; with `soloSiHay` a missing source writes nothing. `leido` (may be null) gets
// the file as it is read back once written.
bool exporta(const ClaseCopia& clase, const PeticionCopia& p, const QString& ruta,
             DocumentoExportado* exportado, bool soloSiHay, QByteArray* leido = nullptr) {
    QStringList lineas;
    DocumentoExportado filas;
    const bool hay = buscaOrigen(clase, p);
    if (!hay && soloSiHay) return false;
    if (hay) {
        dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
        filas.cabecera = cab.values();
        lineas << db::GrabaRegistroTexto(cab, filas.cabecera, db::ReglaTexto::Punto);
        recorreLineasOrigen([&](const dao::Recordset& h, QVariantList valores) {
            filas.lineas << std::move(valores);
            lineas << db::GrabaRegistroTexto(h, filas.lineas.last(), db::ReglaTexto::Punto);
        });
    }
    // A work file read back at once by the same copy: no need to force it to the disk. It is
    // written over the last copy's and cut where the new text ends, not emptied first: a file
    // emptied and written again is put on the disk when it is closed.
    QFile f(ruta);
    const QByteArray bytes = db::TextoFicheroTraspaso(lineas);
    bool abierto = f.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!abierto && QFileInfo(ruta).absoluteDir().mkpath(QStringLiteral(".")))
        abierto = f.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!abierto || f.write(bytes) != bytes.size() ||
        (f.size() > bytes.size() && !f.resize(bytes.size())))
        throw Rechazo(QStringLiteral("No se puede escribir el fichero ") + ruta);
    // Read back through the same handle: the file's text as it now stands on the disk.
    if (leido && (!f.seek(0) || (*leido = f.readAll()).size() != bytes.size()))
        throw Rechazo(QStringLiteral("No se puede leer el fichero ") + ruta);
    f.close();
    if (exportado) *exportado = filas;
    return hay;
}

} // namespace

bool ExportaCopia(const ClaseCopia& clase, const PeticionCopia& p, const QString& ruta,
                  DocumentoExportado* exportado) {
    return exporta(clase, p, ruta, exportado, false);
}

InformeCopia ImportaCopia(const ClaseCopia& clase, const QByteArray& fichero,
                          const PeticionCopia& p, const DocumentoExportado* exportado) {
    InformeCopia inf;
    ejecuta(inf, [&] { importa(clase, fichero, p, exportado, inf); });
    return inf;
}

InformeCopia CopiaDocumento(const ClaseCopia& clase, const PeticionCopia& p) {
    InformeCopia inf;
    const QString ruta = rutaTrabajo();
    inf.fichero = ruta;
    ses().NombreFichero = QLatin1String(kFicheroCopia);
    // The source is sought inside the copy's transaction (once): a source that is not there
    // writes nothing.
    ejecuta(inf, [&] {
        inf.resultado = ResultadoCopia::Fallida;
        DocumentoExportado exportado;
        QByteArray fichero;
        if (!exporta(clase, p, ruta, &exportado, true, &fichero)) {
            inf.resultado = ResultadoCopia::NoExiste;
            return;
        }
        if (exportado.lineas.isEmpty()) {
            inf.resultado = ResultadoCopia::SinLineas;
            return;
        }
        importa(clase, fichero, p, &exportado, inf);
    });
    ses().NombreFichero.clear();
    if (inf.resultado == ResultadoCopia::NoExiste) inf.fichero.clear();
    return inf;
}

} // namespace sales
