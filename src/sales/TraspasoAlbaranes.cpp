/*
 * Moves a sales document to another customer or series by writing it to a text file, withdrawing
 * the original and reading the file back under a new number. TraspasaAlbaran runs the sequence: it
 * checks the request, then exports, deletes and imports inside one Contabilizacion::ejecuta. A
 * ClaseTraspaso carries what differs between delivery notes and customer orders, so the same code
 * handles both. The functions share the session's rsCabece and rsHisto, whose current row is both
 * their input and their result, so the order of searches matters. Failures travel as Rechazo or
 * DaoError and become the reason in the InformeTraspaso.
 */
#include "sales/TraspasoAlbaranes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include "db/Codigos.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/os/Paths.h"

namespace sales {

using engine::mismoCodigo;
using engine::Rechazo;
using engine::texto;

namespace {

db::Sesion& ses() {
    return db::sesion();
}

engine::ContextoContable contexto(const ClaseTraspaso& c) {
    engine::ContextoContable ctx;
    ctx.programa = c.programa;
    return ctx;
}

// Leaves rsCabece on the header it finds, and callers then read that row directly. The key takes
// the series before the customer, the reverse of the parameter order.
bool buscaCabecera(const ClaseTraspaso& c, const QString& cliente, const QString& serie,
                   const QString& numero) {
    return engine::buscaIgual(engine::tabla(ses().rsCabece, "Cabece"), "CabCodNumKey",
                              {QStringLiteral("C"), c.clase, serie, cliente, numero});
}

// The lines of the header on which rsCabece stands, by their key whatever their dates, in the
// order of HisAlbKey. rsHisto is left elsewhere.
QList<qint64> lineasDeCabecera() {
    dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
    // The five key texts are copied first, since the loop compares each line with them. The
    // header's CabNum is matched against HisDoc2 of the lines.
    const QString tip = texto(cab, "CabTip"), def = texto(cab, "CabDef"),
                  ser = texto(cab, "CabSer"), per = texto(cab, "CabPer"),
                  num = texto(cab, "CabNum");
    dao::Recordset& h = engine::tabla(ses().rsHisto, "Histo");
    h.setIndex(QStringLiteral("HisAlbKey"));
    // GreaterEqual lands on the first line at or after the key, which may already belong to
    // another document. The loop therefore compares all five fields on each row and stops at the
    // first difference; a header without lines gives an empty list.
    h.seek(dao::SeekOp::GreaterEqual, {tip, def, ser, per, num});
    // Ids are gathered before anything is done with the lines, because callers move rsHisto or
    // withdraw rows while they go through the list.
    QList<qint64> ids;
    for (; !h.noMatch() && !h.eof(); h.moveNext()) {
        if (!mismoCodigo(texto(h, "HisTip"), tip) || !mismoCodigo(texto(h, "HisDef"), def) ||
            !mismoCodigo(texto(h, "HisSer"), ser) || !mismoCodigo(texto(h, "HisPer"), per) ||
            !mismoCodigo(texto(h, "HisDoc2"), num))
            break;
        ids << h["IdHis"].toLong();
    }
    return ids;
}

// Puts rsHisto on the line with this id; false means that the line is no longer there, and callers
// skip it.
bool buscaLinea(qint64 id) {
    return engine::buscaIgual(engine::tabla(ses().rsHisto, "Histo"), "IdHisKey", {id});
}

} // namespace

// Built on the first call and kept until the program ends, so the reference can be held. The "A"
// serves twice: as the class in the search keys and as the CabEst a header must have to be moved.
const ClaseTraspaso& TraspasoDeAlbaranes() {
    static const ClaseTraspaso c{QStringLiteral("FCboAlba"),
                                 QStringLiteral("Traspaso de Albaranes"),
                                 QStringLiteral("PCBOALBA"),
                                 QStringLiteral("TRASPASO DE ALBARANES"),
                                 QStringLiteral("A"),
                                 QStringLiteral("ALB"),
                                 QStringLiteral("SerAlb"),
                                 QStringLiteral("CboAlba.@@@"),
                                 QStringLiteral("DATOS DEL ALBARAN DE ORIGEN"),
                                 QStringLiteral("DATOS DEL ALBARAN DESTINO"),
                                 QStringLiteral("Albarán"),
                                 QStringLiteral("Este Albarán no existe para este cliente"),
                                 QStringLiteral("No pueden cambiarse albaranes facturados")};
    return c;
}

// The same set for orders: here "P" is both the class in the keys and the state required in
// CabEst.
const ClaseTraspaso& TraspasoDePedidos() {
    static const ClaseTraspaso c{QStringLiteral("FCboPcl"),
                                 QStringLiteral("Traspaso de Pedidos de Cliente"),
                                 QStringLiteral("PCBOPCL"),
                                 QStringLiteral("TRASPASO DE PEDIDOS"),
                                 QStringLiteral("P"),
                                 QStringLiteral("PCL"),
                                 QStringLiteral("SerPCli"),
                                 QStringLiteral("CboPcl.@@@"),
                                 QStringLiteral("DATOS DEL PEDIDO DE ORIGEN"),
                                 QStringLiteral("DATOS DEL PEDIDO DESTINO"),
                                 QStringLiteral("Pedido"),
                                 QStringLiteral("Este Pedido no existe para este cliente"),
                                 QStringLiteral("No tiene estado de pedido")};
    return c;
}

// Only builds the path. Characters of the user name other than letters and digits become
// underscores, so "ana.r" gives the folder "ana_r", and a blank name gives "_".
QString RutaCarpetaTrabajo() {
    QString usuario = ses().UsuarioActual.trimmed();
    for (QChar& ch : usuario)
        if (!ch.isLetterOrNumber()) ch = QLatin1Char('_');
    if (usuario.isEmpty()) usuario = QStringLiteral("_");
    return os::carpetaVorn() + QStringLiteral("/Trabajo/") + usuario;
}

// Makes the folder, parents included, on each call; one that already exists is left as it is.
QString CarpetaTrabajo() {
    const QString carpeta = RutaCarpetaTrabajo();
    QDir().mkpath(carpeta);
    return carpeta;
}

void LeeRegistroFichero(dao::Recordset& rs, const db::RegistroFichero& r,
                        const QVariantList* textos, const std::vector<char>* soloComprobar) {
    // The reader gets a copy of the text, so the caller's record stays as it was read.
    QString resto = r.resto;
    db::ProblemaRegistro problema;
    db::OpcionesLectura op;
    op.linea = r.linea;
    // With exact texts at hand the conversion of the file's texts is switched off; without them
    // the file is the only source and its texts are converted.
    op.convierteTexto = !textos;
    op.textos = textos;
    op.soloComprobar = soloComprobar;
    if (!db::LeeRegistroTexto(rs, resto, 1, rs.fieldCount(), &problema, op))
        throw Rechazo(problema.texto());
}

namespace {

// The private view of Series that holds a series row, kept open while the company database
// stays the same (opening a table view costs more than the rest of the hold).
dao::Recordset vistaSeries() {
    static dao::Recordset vista;
    const dao::Database& base = engine::baseEmpresa();
    // A change of company brings a different database object, and the view kept from the previous
    // one has to be replaced before it is searched.
    if (!vista.isOpen() || vista.database().impl() != base.impl())
        vista = base.openTable(QStringLiteral("Series"));
    // A hold already in progress keeps its own row: another view for this one.
    if (vista.editMode() != dao::EditMode::None) return base.openTable(QStringLiteral("Series"));
    return vista;
}

} // namespace

// Holds the series row from construction to destruction. Pessimistic locking must be set before
// edit(), because that is the call that then takes the lock. A missing row throws before any edit
// has begun.
SerieTomada::SerieTomada(const QString& serie) {
    m_rs = vistaSeries();
    if (!engine::buscaIgual(m_rs, "SerCodKey", {serie}))
        throw Rechazo(QStringLiteral("Registro de series ha sido suprimido por otro usuario"));
    m_rs.setLockEdits(true);
    m_rs.edit();
}

SerieTomada::~SerieTomada() {
    // The destructor may run while a Rechazo or DaoError is already on its way out; a second
    // exception leaving it would end the program.
    try {
        // The row lock goes with the edit; the view stays open for the next hold.
        if (m_rs.isOpen() && m_rs.editMode() != dao::EditMode::None) m_rs.cancelUpdate();
    } catch (...) {
    }
}

struct FicheroTrabajo::Cerrojo {
    explicit Cerrojo(const QString& ruta) : lock(ruta) {}
    QLockFile lock;
};

// Chooses the path of the work file. The usual name goes to the process that gets its lock file,
// and any other process takes a name with its own process id.
FicheroTrabajo::FicheroTrabajo(const QString& nombre) {
    const QString carpeta = CarpetaTrabajo();
    m_cerrojo = new Cerrojo(carpeta + QLatin1Char('/') + nombre + QStringLiteral(".lock"));
    // A wait of zero makes this answer at once, so a second process does not stand idle until the
    // first has finished.
    if (m_cerrojo->lock.tryLock(0)) {
        m_ruta = carpeta + QLatin1Char('/') + nombre;
        return;
    }
    // Another process of this user is moving a document now: a name of our own.
    delete m_cerrojo;
    m_cerrojo = nullptr;
    const int punto = int(nombre.indexOf(QLatin1Char('.')));
    // The process id goes before the first dot: "CboAlba.@@@" in process 1234 becomes
    // "CboAlba-1234.@@@". A name without a dot gets it at the end.
    const QString propio = QStringLiteral("%1-%2%3")
                               .arg(punto < 0 ? nombre : nombre.left(punto))
                               .arg(QCoreApplication::applicationPid())
                               .arg(punto < 0 ? QString() : nombre.mid(punto));
    m_ruta = carpeta + QLatin1Char('/') + propio;
}

FicheroTrabajo::~FicheroTrabajo() {
    // Deleting the QLockFile releases the lock; the pointer is null when a private name was used.
    // The work file itself stays in the folder.
    delete m_cerrojo;
}

// Returns whether the document exists. The file is written in either case, without records when
// there is no header, so that the text of an earlier transfer does not stay in it. On success
// rsCabece is left on the header, which TraspasaAlbaran relies on.
bool ExportaDocumento(const ClaseTraspaso& clase, const QString& cliente, const QString& serie,
                      const QString& numero, const QString& ruta, DocumentoExportado* exportado) {
    QStringList lineas;
    DocumentoExportado filas;
    const bool hay = buscaCabecera(clase, cliente, serie, numero);
    if (hay) {
        dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
        filas.cabecera = cab.values();
        lineas << db::GrabaRegistroTexto(cab, filas.cabecera, db::ReglaTexto::Blanqueo);
        dao::Recordset& h = engine::tabla(ses().rsHisto, "Histo");
        for (qint64 id : lineasDeCabecera()) {
            if (!buscaLinea(id)) continue;
            // Values and text are added together, so line i in `exportado` is line i of the file;
            // ImportaDocumento pairs them by that position.
            filas.lineas << h.values();
            lineas << db::GrabaRegistroTexto(h, filas.lineas.last(), db::ReglaTexto::Blanqueo);
        }
    }
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves the previous file whole. The caller's `exportado` is filled only after that.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(db::TextoFicheroTraspaso(lineas)) < 0 ||
        !f.commit())
        throw Rechazo(QStringLiteral("No se puede escribir el fichero ") + ruta);
    if (exportado) *exportado = filas;
    return hay;
}

// Withdraws the lines one by one and removes the header last. A document that is not found is left
// without an error; a line that cannot be withdrawn throws, so that the caller's run does not go
// on to the import.
void BorraDocumentoOriginal(const ClaseTraspaso& clase, const QString& cliente,
                            const QString& serie, const QString& numero) {
    if (!buscaCabecera(clase, cliente, serie, numero)) return;
    // The header's id is kept because the posting of the lines may move rsCabece; the header is
    // searched again by it before removal.
    const qint64 idCab = engine::tabla(ses().rsCabece, "Cabece")["IdCab"].toLong();
    const engine::ContextoContable ctx = contexto(clase);
    dao::Recordset& h = engine::tabla(ses().rsHisto, "Histo");
    for (qint64 id : lineasDeCabecera()) {
        // ActualizaBultos is given only the month and the context, so the line to withdraw must be
        // the current row of rsHisto at the call.
        if (!buscaLinea(id)) continue;
        const QDate fecha = h["HisFec"].value().toDate();
        // A line without a valid date is withdrawn from month 1.
        const int mes = fecha.isValid() ? fecha.month() : 1;
        if (!engine::ActualizaBultos(mes, ctx))
            throw Rechazo(QStringLiteral("No se ha podido retirar una línea del documento"));
    }
    dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
    if (engine::buscaIgual(cab, "IdCabKey", {idCab})) cab.remove();
}

// Adds the destination header and raises the series counter, returning the number used. It leaves
// rsCabece on the new row. ImportaDocumento calls it with the series row held.
QString GrabaCabeceraTraspaso(const engine::ContextoDocumento& ctx, const QString& palabra,
                              const db::RegistroFichero& cabecera, const QVariantList* textos,
                              const QString& cliente, const QDateTime& fecha,
                              const std::function<void(dao::Recordset&)>& ajusta) {
    QString numero = engine::SiguienteNumero(ctx);
    if (numero.trimmed().isEmpty())
        throw Rechazo(QStringLiteral("No hay número libre en la serie ") + ctx.serie);
    dao::Recordset& cab = engine::tabla(ses().rsCabece, "Cabece");
    // Each pass builds the whole row again, since cancelUpdate discards it. Passes 0 to 4 may go
    // on after a duplicate key and pass 5 rethrows it, so six numbers are tried at most: with 120
    // taken, the second pass tries 121.
    for (int intento = 0;; ++intento) {
        cab.addNew();
        // The file's values go in first and the destination's key, date and blank CabFac over
        // them; in the other order the original's customer and number would come back.
        LeeRegistroFichero(cab, cabecera, textos);
        for (const char* campo : {"CabEnv", "CabFis"})
            if (cab[campo].isNull()) cab.setValue(QString::fromLatin1(campo), QString());
        cab.setValue(QStringLiteral("CabTip"), QStringLiteral("C"));
        cab.setValue(QStringLiteral("CabDef"), ctx.clase);
        cab.setValue(QStringLiteral("CabPer"), cliente);
        cab.setValue(QStringLiteral("CabSer"), ctx.serie);
        cab.setValue(QStringLiteral("CabNum"), numero);
        cab.setValue(QStringLiteral("CabFec"), fecha);
        cab.setValue(QStringLiteral("CabFac"), QString());
        // Runs after the fixed fields and just before the write, so the caller's function has the
        // last word on any field. It runs again on each retry.
        if (ajusta) ajusta(cab);
        try {
            cab.update();
            break;
        } catch (const dao::DaoError& e) {
            cab.cancelUpdate();
            // Taken meanwhile by a workstation that numbers without the series lock: the
            // next one.
            if (e.number() != dao::err::DuplicateKey || intento >= 5) throw;
            numero = engine::FormateaNumero(engine::ValorNumero(numero) + 1);
        }
    }
    // After an update that follows addNew the cursor is not on the new row; this moves it there.
    cab.setBookmark(cab.lastModified());
    if (engine::AcumuladosEnMemoria* m = engine::AcumuladosEnMemoria::activo()) {
        // The run holds the rows it posts into in memory: the counter is raised in the series
        // row that takes the lines' postings, and written with them once.
        const QString campo = engine::ContadorDeSerie(ctx.programa, palabra);
        // An empty name means that there is no counter field for this program and word, and
        // nothing is raised.
        if (!campo.isEmpty()) {
            engine::FilaMemoria* serie =
                m->fila(engine::tabla(ses().rsSeries, "Series"), "SerCodKey", {ctx.serie});
            if (!serie)
                throw Rechazo(QStringLiteral("No se ha podido actualizar el contador de la serie"));
            engine::SubeContadorSerie(*serie, campo, numero);
        }
    } else if (!engine::ActualizaContadorSerie(ctx.programa, ctx.serie, palabra, numero)) {
        throw Rechazo(QStringLiteral("No se ha podido actualizar el contador de la serie"));
    }
    return numero;
}

// Creates the destination document from the file's bytes and posts its lines. File and date are
// checked before the series is held or a row is written; later failures throw and leave the
// undoing to the caller's run.
QString ImportaDocumento(const ClaseTraspaso& clase, const QByteArray& fichero,
                         const PeticionTraspaso& p, const DocumentoExportado* exportado) {
    QList<db::DocumentoFichero> documentos;
    db::ProblemaRegistro problema;
    if (!db::LeeFicheroTraspaso(fichero, documentos, &problema)) throw Rechazo(problema.texto());
    if (documentos.size() != 1)
        throw Rechazo(documentos.isEmpty()
                          ? QStringLiteral("El fichero no contiene ningún documento")
                          : QStringLiteral("El fichero contiene más de un documento"));
    const db::DocumentoFichero& doc = documentos.first();
    // The texts of the exported rows are used only when they are the rows of this file.
    const bool textosExactos = exportado && !exportado->cabecera.isEmpty() &&
                               exportado->lineas.size() == doc.lineas.size();
    if (!p.fecha.isValid()) throw Rechazo(QStringLiteral("Fecha de destino incorrecta"));

    // Held until the function returns or throws, so the row stays locked from the choice of the
    // number to the last posting.
    const SerieTomada serieTomada(p.serieDestino);
    engine::ContextoDocumento ctx;
    ctx.programa = clase.programa;
    ctx.tipo = QStringLiteral("C");
    ctx.clase = clase.clase;
    ctx.serie = p.serieDestino;
    const QString numero =
        GrabaCabeceraTraspaso(ctx, clase.palabra, doc.cabecera, textosExactos ? &exportado->cabecera : nullptr,
                              p.clienteDestino, QDateTime(p.fecha, QTime(0, 0)));

    const engine::ContextoContable cc = contexto(clase);
    const int mes = p.fecha.month();
    dao::Recordset& h = engine::tabla(ses().rsHisto, "Histo");
    for (int i = 0; i < doc.lineas.size(); ++i) {
        h.addNew();
        LeeRegistroFichero(h, doc.lineas[i], textosExactos ? &exportado->lineas[i] : nullptr);
        // As with the header, the destination's fields are set after the file's, so class,
        // customer, series, number and dates are the new ones while article data stay as exported.
        h.setValue(QStringLiteral("HisTip"), QStringLiteral("C"));
        h.setValue(QStringLiteral("HisDef"), clase.clase);
        h.setValue(QStringLiteral("HisDoc1"), QString());
        h.setValue(QStringLiteral("HisDoc3"), QString());
        h.setValue(QStringLiteral("HisPer"), p.clienteDestino);
        h.setValue(QStringLiteral("HisSer"), p.serieDestino);
        h.setValue(QStringLiteral("HisDoc2"), numero);
        h.setValue(QStringLiteral("HisFec"), QDateTime(p.fecha, QTime(0, 0)));
        h.setValue(QStringLiteral("HisFec2"), QDateTime(p.fecha, QTime(0, 0)));
        h.update();
        // desdeHisto reads the current row, so the cursor must first be put on the line just
        // added.
        h.setBookmark(h.lastModified());
        const engine::LineaHisto l = engine::LineaHisto::desdeHisto(h);
        // Cost is HisMed times the quantity: 2.5 by 4 units gives 10, posted to customer, series,
        // zone and family beside the amount.
        const double coste = l.HisMed * l.HisCan;
        // The postings run in order and stop at the first that fails. A line without zone or
        // family skips that posting and still counts as done.
        const bool bien =
            engine::ActualizaAlmacen(l, db::SignoSumar, db::SignoRestar, mes, l.HisCan, l.HisPre,
                                     l.HisImp, cc) &&
            engine::ActualizaPersona(QLatin1String(db::AcuCliente), l, db::SignoSumar, mes,
                                     l.HisImp, coste, 0, cc) &&
            engine::ActualizaSerie(l, l.HisSer, db::SignoSumar, mes, l.HisImp, coste, cc) &&
            (l.HisZon.isEmpty() ||
             engine::ActualizaZonaFamilia(QLatin1String(db::AcuZona), l, l.HisZon, db::SignoSumar,
                                          mes, l.HisImp, coste, cc)) &&
            (l.HisFam.isEmpty() ||
             engine::ActualizaZonaFamilia(QLatin1String(db::AcuFamilia), l, l.HisFam,
                                          db::SignoSumar, mes, l.HisImp, coste, cc));
        if (!bien) throw Rechazo(QStringLiteral("No se ha podido contabilizar una línea"));
    }
    return numero;
}

// Does the whole transfer and reports the outcome in the result; a Rechazo or DaoError raised
// during the run becomes Fallido with its text in `motivo`.
InformeTraspaso TraspasaAlbaran(const ClaseTraspaso& clase, const PeticionTraspaso& p) {
    InformeTraspaso inf;
    // Only the same customer and the same series together are refused; changing either one is a
    // valid transfer.
    if (mismoCodigo(p.clienteOrigen, p.clienteDestino) &&
        mismoCodigo(p.serieOrigen, p.serieDestino)) {
        inf.resultado = ResultadoTraspaso::MismoDestino;
        return inf;
    }
    if (!buscaCabecera(clase, p.clienteOrigen, p.serieOrigen, p.numeroOrigen)) {
        inf.resultado = ResultadoTraspaso::NoExiste;
        return inf;
    }
    if (texto(engine::tabla(ses().rsCabece, "Cabece"), "CabEst") != clase.clase) {
        inf.resultado = ResultadoTraspaso::EstadoIncorrecto;
        return inf;
    }
    // Declared outside the try block so that the file's lock lasts through export, import and
    // error handling, until the function returns.
    const FicheroTrabajo fichero(clase.fichero);
    inf.fichero = fichero.ruta();
    ses().NombreFichero = clase.fichero;
    QString numero;
    ResultadoTraspaso resultado = ResultadoTraspaso::Fallido;
    try {
        const bool hecho = engine::Contabilizacion::ejecuta([&] {
            // Set again on entry so that the outcome belongs to this pass alone, should the
            // function be run more than once.
            resultado = ResultadoTraspaso::Fallido;
            DocumentoExportado exportado;
            if (!ExportaDocumento(clase, p.clienteOrigen, p.serieOrigen, p.numeroOrigen,
                                  fichero.ruta(), &exportado)) {
                resultado = ResultadoTraspaso::NoExiste;
                return;
            }
            // The state is read again here because another workstation may have changed it since
            // the check above. Nothing has been removed yet, so a plain return is enough.
            if (texto(engine::tabla(ses().rsCabece, "Cabece"), "CabEst") != clase.clase) {
                resultado = ResultadoTraspaso::EstadoIncorrecto;
                return;
            }
            // From here on a failure has to leave by exception: a plain return would end the run
            // normally with the original already withdrawn.
            BorraDocumentoOriginal(clase, p.clienteOrigen, p.serieOrigen, p.numeroOrigen);
            QFile f(fichero.ruta());
            if (!f.open(QIODevice::ReadOnly))
                throw Rechazo(QStringLiteral("No se puede leer el fichero ") + fichero.ruta());
            numero = ImportaDocumento(clase, f.readAll(), p, &exportado);
            resultado = ResultadoTraspaso::Traspasado;
        });
        // A false return brings no exception and no text of its own, so a general reason is given.
        if (!hecho) {
            inf.motivo = QStringLiteral("Error de la base de datos");
            resultado = ResultadoTraspaso::Fallido;
        }
    } catch (const Rechazo& r) {
        inf.motivo = r.texto();
        resultado = ResultadoTraspaso::Fallido;
    } catch (const dao::DaoError& e) {
        inf.motivo = QStringLiteral("Número de error: ") + QString::number(e.number()) +
                     QLatin1Char('\n') + e.description();
        resultado = ResultadoTraspaso::Fallido;
    }
    ses().NombreFichero.clear();
    inf.resultado = resultado;
    // `numero` may still hold a value from a run that did not finish, so it is reported only after
    // success.
    if (resultado == ResultadoTraspaso::Traspasado) inf.numero = numero;
    return inf;
}

} // namespace sales
