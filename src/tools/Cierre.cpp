/*
 * Closes a company's year and opens the next one as another company. EjecutaCierre drives the run:
 * CompruebaCierre vets the request, pending documents of the old company go to carry-over files,
 * and a copy of its database is emptied, reset and refilled from those files in a temporary folder
 * that is then moved into place. After that the old company gets its closing marker, and a
 * destination that had no row yet is listed last. The steps share the global session, whose
 * recordsets belong first to the old database and then to the new one, so their order matters.
 * Failures surface as DaoError exceptions or as false plus an error text.
 */
#include "tools/Cierre.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

#include "db/AltaEmpresa.h"
#include "db/Apertura.h"
#include "db/Codigos.h"
#include "db/Esquema.h"
#include "db/RegistroTexto.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/LineaHisto.h"
#include "engine/Numeracion.h"
#include "platform/os/CerrojoFichero.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/os/CodePage.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "tools/ProcesoLargo.h"

namespace tools {

namespace {

db::Sesion& ses() { return db::sesion(); }

constexpr const char* kBaseTrabajo = "gesvornw.mdb";
constexpr const char* kBaseAgenda = "agenda.mdb";
// Left in a new company's folder until its Empresas row is written: the folder is the work of
// an unfinished close of the company named inside, which a new close may take over.
constexpr const char* kOrigenCierre = "Cierre.origen";
// EjecutaCierre gives this name as the finished process of the old company and later as the
// current process of the new one, so both registrations must use the same text.
constexpr const char* kProceso = "CIERRE DE GESTION";

// The tables the new year starts empty.
const char* const kTablasVacias[] = {"CabAux", "Cabece", "CabPan", "Histo",  "EmiFac",
                                     "Factu",  "Cobros", "Liquida", "Recibos", "Pedidos",
                                     "LisErr", "EtiArt", "HistoCon"};

// Calls the step hook when one is installed and does nothing otherwise. The hook runs inside the
// close itself, so a DaoError thrown from it takes the same path as a failure of the step it sits
// in.
void punto(const char* nombre) {
    if (PuntoDeCierre()) PuntoDeCierre()(nombre);
}

// Callers may pass an empty EstadoCierre when nobody displays the progress.
void muestra(const EstadoCierre& estado, const QString& texto) {
    if (estado) estado(texto);
}

QString carpetaDe(const QString& codigo) { return db::RutaEnDatos(codigo); }

// Gives the company code stored in the folder's mark, or an empty text when the mark is absent or
// cannot be opened. CompruebaCierre compares the result with the current company before it treats
// a folder as its own unfinished close.
QString origenDeCarpeta(const QString& carpeta) {
    QFile f(carpeta + QLatin1Char('/') + QLatin1String(kOrigenCierre));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// A file of `carpeta` by name without regard to case (the name as given when absent).
QString ficheroEn(const QString& carpeta, const QString& nombre) {
    const QDir d(carpeta);
    for (const QString& e : d.entryList(QDir::Files))
        if (e.compare(nombre, Qt::CaseInsensitive) == 0) return d.filePath(e);
    // The path returned here may not exist yet; EjecutaCierre also uses it as the target name when
    // it puts a file into the destination folder.
    return d.filePath(nombre);
}

// A null or non-numeric field counts as 0, so the yearly balances receive a number in every month.
double n(const dao::Recordset& rs, int ordinal) { return rs.value(ordinal).toDouble(); }
double r2(double v) { return engine::RedondeoBancario(v, 2); }

// Both limits are included and the ordinals count from 0: ceros(rs, 2, 25) clears 24 fields, two
// blocks of twelve months. The caller must have called edit() before and update() afterwards.
void ceros(dao::Recordset& rs, int desde, int hasta) {
    for (int i = desde; i <= hasta; ++i) rs.setValue(i, 0.0);
}

// Walks a kept-open recordset from its first row in `indice` order.
template <class F> void recorre(dao::Recordset& rs, const char* indice, F&& cuerpo) {
    rs.setIndex(indice);
    rs.moveFirst();
    while (!rs.eof()) {
        // A return inside the body ends just the current row, because moveNext still follows;
        // GrabaMatriculasPendientes relies on this to skip rows. A body may edit the row but must
        // leave the fields of the index alone, or the row would change its place in the walk.
        cuerpo();
        rs.moveNext();
    }
}

} // namespace

// Hands out a reference to one static function object shared by the whole program, so a caller
// installs or clears the hook by assignment. It is empty until then.
std::function<void(const char*)>& PuntoDeCierre() {
    static std::function<void(const char*)> f;
    return f;
}

// The position of a row is its index in the casillas array, 0 to 4, while casillas[5] stands apart
// for the matrícula lines. Inserting or reordering rows therefore shifts the meaning of the
// checkboxes, and also the order in which EjecutaCierre writes and reloads the files.
const QList<ClaseCierre>& ClasesCierre() {
    static const QList<ClaseCierre> clases{
        {"ChkPedPro", "P", "P", "P", "CiePPro.@@@", "PPEDPRO"},
        {"ChkPedCli", "C", "P", "P", "CiePCli.@@@", "PPEDCLI"},
        {"ChkPresu", "C", "N", "P", "CiePres.@@@", "PPRESU"},
        {"ChkProfor", "C", "E", "P", "CieProf.@@@", "PPROFOR"},
        {"ChkAlba", "C", "A", "A", "CieAlba.@@@", "PCABECE"},
    };
    return clases;
}

// ---- checks ----------------------------------------------------------------------------------

QString CompruebaCierre(const DatosCierre& d, bool* destinoExiste) {
    // An empty result means the close may go ahead; any other result is the message for the user.
    // The checks go from the typed fields to the companies table, the yearly balances and finally
    // the other workstations, and the first failure ends them.
    db::Sesion& s = ses();
    // Set before the first exit so the caller gets a defined value; the real answer is stored once
    // the destination has been looked up.
    if (destinoExiste) *destinoExiste = false;
    if (!shell::LeeFecha(d.fecha).isValid()) return QStringLiteral("¡¡¡ FECHA INCORRECTA !!!");
    static const QRegularExpression kAno(QStringLiteral("^[0-9]{4}$"));
    // Exactly four digits pass, so "2023" is accepted and "23" is not. CreaEmpresaDestino later
    // converts this text to a number and adds one, which depends on this check.
    if (!kAno.match(d.ano.trimmed()).hasMatch())
        return QStringLiteral("El año de cierre para saldos anuales debe tener cuatro cifras.");
    // EjecutaCierre normalises the code again in the same way, so both functions must keep the
    // same trimming and upper case to speak of the same company.
    const QString destino = d.destino.trimmed().toUpper();
    if (destino.compare(s.EmpresaActual.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("La empresa de destino no puede ser la misma que la de origen.");

    // The company in use must be the one its row names (never the fallback company).
    dao::Recordset emp = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
    emp.setIndex(QStringLiteral("EmpCodKey"));
    emp.seek(QStringLiteral("="), QVariantList{s.EmpresaActual});
    // QFileInfo compares the location of the files and not the raw text, so another spelling of
    // the same path is still accepted.
    if (emp.noMatch() ||
        QFileInfo(s.RutaBaseEmpresa) !=
            QFileInfo(carpetaDe(s.EmpresaActual) + QLatin1Char('/') + QLatin1String(kBaseTrabajo)))
        return QStringLiteral("La empresa en curso no está en el fichero de empresas: no puede "
                              "cerrarse.");

    {
        dao::Recordset ope = s.dbEmpresa.openTable(QStringLiteral("Operario"));
        ope.setIndex(QStringLiteral("OpeCodKey"));
        ope.seek(QStringLiteral("="), QVariantList{d.operario.trimmed().toUpper()});
        if (ope.noMatch())
            return QStringLiteral("No existe el operario ") + d.operario.trimmed().toUpper() +
                   QLatin1Char('.');
    }

    // The table is still on EmpCodKey from the lookup of the current company, so the destination
    // is found through the same index.
    emp.seek(QStringLiteral("="), QVariantList{destino});
    const bool existe = !emp.noMatch();
    if (destinoExiste) *destinoExiste = existe;
    const QString carpeta = carpetaDe(destino);
    // A folder without an Empresas row counts as a close to resume when its mark names the current
    // company. For example, a close of 01 into 02 that stopped before the rows were written leaves
    // folder 02 marked "01": repeating 01 into 02 sets this flag, while closing 03 into 02 does
    // not.
    const bool dejada = !existe && QFileInfo(carpeta).isDir() &&
                        origenDeCarpeta(carpeta).compare(s.EmpresaActual, Qt::CaseInsensitive) == 0;
    if (const QString e = db::ValidaCodigoEmpresa(destino, s.CarpetaDatos, existe || dejada);
        !e.isEmpty())
        return e;

    // TraspasaSaldosAnuales adds one set of rows for this year to a copy of this database. If the
    // year were already present, its balances would be there twice, so both tables are checked,
    // each by its own year field.
    for (const char* t : {"SalAnu", "SalAnuRef"}) {
        const QString campo = QString::fromLatin1(t) == QLatin1String("SalAnu")
                                  ? QStringLiteral("SalAno")
                                  : QStringLiteral("SalRAno");
        // Table and field names cannot be bound as parameters, so they come from the constants
        // above; the typed year is bound.
        dao::Recordset q = s.dbEmpresa.openRecordset(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(QLatin1String(t), campo),
            {d.ano.trimmed()}, dao::RecordsetType::Snapshot);
        if (q.value(0).toLongLong() > 0)
            return QStringLiteral("Ya existen saldos anuales del año ") + d.ano.trimmed() +
                   QStringLiteral(". Compruebe el año de cierre.");
    }

    // The whole installation to this workstation: the companies database and every company.
    const QString fuera = QStringLiteral(" Todos los usuarios deberán estar fuera del programa "
                                         "aunque trabajen con distintas empresas.");
    if (s.dbEmpresas.othersPresent())
        return QStringLiteral("Hay otros puestos de trabajo en el programa.") + fuera;
    if (s.dbEmpresa.othersPresent())
        return QStringLiteral("Hay otros puestos de trabajo en esta empresa.") + fuera;
    // Walks every company of the installation, the destination included when it already has a row.
    emp.moveFirst();
    while (!emp.eof()) {
        const QString cod = emp.value("EmpCod").toString().trimmed();
        // Moves on before the tests below, because their continue would otherwise stay on the same
        // row for ever. The code was copied out first for that reason.
        emp.moveNext();
        if (cod.isEmpty() || cod.compare(s.EmpresaActual, Qt::CaseInsensitive) == 0) continue;
        // A row whose code does not validate is passed over, so no path is built from it.
        if (db::ValidaCodigoEmpresa(cod, s.CarpetaDatos, true).isEmpty() &&
            dao::Workspace::isInUse(carpetaDe(cod) + QLatin1Char('/') +
                                    QLatin1String(kBaseTrabajo)))
            return QStringLiteral("Hay usuarios trabajando en la empresa ") + cod +
                   QLatin1Char('.') + fuera;
    }
    // A folder left by an unfinished close has no row in Empresas, so the loop above cannot have
    // reached it and it needs its own check.
    if (dejada && dao::Workspace::isInUse(carpeta + QLatin1Char('/') + QLatin1String(kBaseTrabajo)))
        return QStringLiteral("Hay usuarios trabajando en la empresa ") + destino +
               QLatin1Char('.') + fuera;
    return {};
}

// ---- old company -----------------------------------------------------------------------------

void GrabaMarcaCierre(const QDate& fecha, const QString& operario) {
    // Adds the closing row to the Histo table open in the session, which must be that of the old
    // company. Its warehouse "CIERRE" and reference "ANUALGESTI.VORN" are the same values that
    // GeneraMovimientosApertura leaves out of the opening stock.
    dao::Recordset& h = engine::tabla(ses().rsHisto, "Histo");
    h.addNew();
    const QVariantMap v{{"HisTip", "I"},       {"HisEst", "I"},     {"HisDef", "I"},
                        {"HisLin", "INI"},     {"HisFec", fecha},   {"HisFec2", fecha},
                        {"HisTMov", "CI"},     {"HisTex", "CIERRE"}, {"HisMat", ""},
                        {"HisPer", operario},  {"HisDoc1", ""},     {"HisDoc2", ""},
                        {"HisDoc3", ""},       {"HisSer", ""},      {"HisFam", ""},
                        {"HisAge", ""},        {"HisZon", ""},      {"HisTLin", "1"},
                        {"HisDes", ""},        {"HisApl", ""},      {"HisAlm", "CIERRE"},
                        {"HisRef", "ANUALGESTI.VORN"}, {"HisPer2", ""}};
    for (auto it = v.cbegin(); it != v.cend(); ++it) h.setValue(it.key(), it.value());
    // The amounts are written as 0 and not left unset, so the marker adds nothing when quantities
    // or values are summed.
    for (const char* c : {"HisCan", "HisPre", "HisMed", "HisAct", "HisDto", "HisCom", "HisImp",
                          "HisIva", "HisRec"})
        h.setValue(c, 0.0);
    h.update();
}

void RegeneraFacturasAnuales(const QString& empresa, const QString& rutaFichero) {
    // Replaces the rows of this company in FactuAnu, inside one transaction. Deleting first makes
    // a repeated close give the same rows and not a second set. An invoice whose customer is gone
    // gets 'CLIENTE NO EXISTE', while a customer on file without a name keeps the empty name,
    // because existence is tested separately.
    db::Sesion& s = ses();
    dao::Transaction t(s.dbEmpresa);
    s.dbEmpresa.execute(QStringLiteral("DELETE * FROM FactuAnu WHERE FacAnuEmpre = ?"), {empresa},
                        dao::FailOnError);
    // Every customer invoice of the register in its FacCodKey order, with its customer's name.
    s.dbEmpresa.execute(
        QStringLiteral(
            "INSERT INTO FactuAnu (FacAnuTip, FacAnuCli, FacAnuCliNom, FacAnuEst, FacAnuSer, "
            "FacAnuNum, FacAnuFec, FacAnuNet, FacAnuEMail, FacAnuDocum, FacAnuEnv, FacAnuEnvFec, "
            "FacAnuEmpre, FacAnuEntorno) "
            "SELECT FacTip, FacCli, CASE WHEN EXISTS (SELECT 1 FROM Clientes WHERE CliCod = FacCli) "
            "THEN (SELECT CliNom FROM Clientes WHERE CliCod = FacCli) ELSE 'CLIENTE NO EXISTE' END, "
            "FacEst, FacSer, FacNum, FacFec, FacNet, FacEMail, FacDocum, "
            "FacEnv, FacEnvFec, ?, ? FROM Factu WHERE FacTip = 'C' "
            "ORDER BY FacTip, FacSer, FacCli, FacNum, IdFac"),
        {empresa, rutaFichero}, dao::FailOnError);
    t.commit();
}

QStringList GrabaDocumentosPendientes(const QString& tipo, const QString& clase,
                                      const QString& estado) {
    // Collects each header of the given type, class and state, followed by its own lines, as text
    // records in CabCodNumKey order. An empty list means there is nothing to carry over, and
    // GrabaFicheroCierre then removes the file.
    db::Sesion& s = ses();
    QStringList lineas;
    dao::Recordset cab = s.dbEmpresa.openTable(QStringLiteral("Cabece"));
    dao::Recordset his = s.dbEmpresa.openTable(QStringLiteral("Histo"));
    cab.setIndex(QStringLiteral("CabCodNumKey"));
    his.setIndex(QStringLiteral("HisAlbKey"));
    // Seeks with the first two key fields alone, which lands on the first header of this type and
    // class. The index keeps such headers together, so the first one of another type or class ends
    // the walk.
    cab.seek(QStringLiteral(">="), QVariantList{tipo, clase});
    if (cab.noMatch()) return lineas;
    for (; !cab.eof(); cab.moveNext()) {
        if (cab.value("CabTip").toString() != tipo || cab.value("CabDef").toString() != clase)
            break;
        // Headers of other states lie between the wanted ones, so they are skipped and must not
        // end the loop.
        if (cab.value("CabEst").toString() != estado) continue;
        lineas << db::GrabaRegistroTexto(cab, db::ReglaTexto::Blanqueo);
        const QString ser = cab.value("CabSer").toString();
        const QString per = cab.value("CabPer").toString();
        const QString num = cab.value("CabNum").toString();
        // Every line of the document by its key, whatever its date.
        his.seek(QStringLiteral(">="), QVariantList{tipo, clase, ser, per, num});
        // No match means that no key is equal or higher. A hit on a later document is caught by
        // the comparisons below. In both cases the header has already been written and travels
        // without lines.
        if (his.noMatch()) continue;
        for (; !his.eof(); his.moveNext()) {
            if (!engine::mismoCodigo(his.value("HisTip").toString(), tipo) ||
                !engine::mismoCodigo(his.value("HisDef").toString(), clase) ||
                !engine::mismoCodigo(his.value("HisSer").toString(), ser) ||
                !engine::mismoCodigo(his.value("HisPer").toString(), per) ||
                !engine::mismoCodigo(his.value("HisDoc2").toString(), num))
                break;
            lineas << db::GrabaRegistroTexto(his, db::ReglaTexto::Blanqueo);
        }
    }
    return lineas;
}

// Collects the Histo lines that have a HisMat and whose HisPun is not set, apart from those that
// already travel with a ticked document class. They are written as "L" records with empty document
// fields, which RecargaMatriculasPendientes reads back.
QStringList GrabaMatriculasPendientes(const bool casillas[6]) {
    QStringList lineas;
    dao::Recordset his = ses().dbEmpresa.openTable(QStringLiteral("Histo"));
    const auto& clases = ClasesCierre();
    // The ordinals are looked up once, outside the walk, since the walk goes through the whole
    // Histo table.
    const int doc1 = his.fieldIndex("HisDoc1");
    const int doc2 = his.fieldIndex("HisDoc2");
    const int doc3 = his.fieldIndex("HisDoc3");
    recorre(his, "HisMatKey", [&] {
        if (his.value("HisMat").toString().trimmed().isEmpty() || his.value("HisPun").toBool())
            return;
        const QString tip = his.value("HisTip").toString();
        const QString def = his.value("HisDef").toString();
        const QString est = his.value("HisEst").toString();
        // The checkbox is part of the test because an unticked class exports no documents. A C/P/P
        // line goes with its order when casillas[1] is ticked, and must be written here when it is
        // not.
        for (int i = 0; i < clases.size(); ++i)
            if (casillas[i] && tip == QLatin1String(clases[i].tipo) &&
                def == QLatin1String(clases[i].clase) && est == QLatin1String(clases[i].estado))
                return; // travels with its document
        QString linea = QStringLiteral("L,");
        // Field 0 is left out to match leeFila, which fills the row from field 1 onwards.
        for (int f = 1; f < his.fieldCount(); ++f) {
            if (f != doc1 && f != doc2 && f != doc3)
                linea += db::ValorRegistroTexto(his, f, db::ReglaTexto::Blanqueo);
            // The comma is added for the blanked document fields too, so the later fields keep
            // their position: three fields with the second one blanked give "L,a,,c,".
            linea += QLatin1Char(',');
        }
        lineas << linea;
    });
    return lineas;
}

void GrabaFicheroCierre(const QString& fichero, const QStringList& lineas) {
    const QString ruta = db::RutaEnDatos(fichero);
    // Nothing to carry over deletes the file of an earlier close; otherwise its old documents
    // would be loaded into the new company. The reload takes a missing file as nothing to do.
    if (lineas.isEmpty()) {
        if (QFileInfo::exists(ruta) && !QFile::remove(ruta))
            throw dao::DaoError(75, QStringLiteral("No se puede borrar el fichero ") + ruta);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure leaves
    // no half-written carry-over file under the final name.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        throw dao::DaoError(75, QStringLiteral("No se puede crear el fichero ") + ruta);
    // The result of write needs no test here, because commit reports an earlier write error by
    // returning false.
    f.write(db::TextoFicheroTraspaso(lineas));
    if (!f.commit())
        throw dao::DaoError(61, QStringLiteral("No se puede escribir el fichero ") + ruta);
}

// ---- new company -----------------------------------------------------------------------------

namespace {

// Adds one yearly row with twelve months of sales and costs, rounded to two decimals. Both `ven`
// and `cos` are the ordinal just before January, as month m is read at base + m. A negative `cos`
// means the table has no costs, and zeros are stored.
void grabaSaldoAnual(dao::Recordset& sal, const QString& ano, const char* tipo, const QString& codigo,
                     const dao::Recordset& rs, int ven, int cos) {
    sal.addNew();
    sal.setValue("SalAno", ano);
    sal.setValue("SalPre", QString::fromLatin1(tipo));
    sal.setValue("SalCod", codigo);
    for (int m = 1; m <= 12; ++m) {
        sal.setValue(QStringLiteral("SalVen%1").arg(m), r2(n(rs, ven + m)));
        sal.setValue(QStringLiteral("SalCos%1").arg(m), cos < 0 ? 0.0 : r2(n(rs, cos + m)));
    }
    sal.update();
}

// Adds one SalAnuRef row from four blocks of twelve months, stored in the order SalUE, SalIE,
// SalUS, SalIS. Each entry of `bloques` is the ordinal just before January. The warehouse "@REGUL"
// gets no row.
void grabaSaldoAnualReferencia(dao::Recordset& sal, const QString& ano, const char* tipo,
                               const QString& almacen, const QString& articulo,
                               const dao::Recordset& rs, const int bloques[4], bool redondea) {
    if (almacen == QLatin1String("@REGUL")) return;
    sal.addNew();
    sal.setValue("SalRAno", ano);
    sal.setValue("SalRPre", QString::fromLatin1(tipo));
    sal.setValue("SalRAlm", almacen);
    sal.setValue("SalRArt", articulo);
    static const char* const kCampos[] = {"SalUE", "SalIE", "SalUS", "SalIS"};
    for (int b = 0; b < 4; ++b)
        for (int m = 1; m <= 12; ++m) {
            const double v = n(rs, bloques[b] + m);
            sal.setValue(QString::fromLatin1(kCampos[b]) + QString::number(m), redondea ? r2(v) : v);
        }
    sal.update();
}

} // namespace

// Saves the monthly figures of the finished year under `ano` and then clears them, on the new
// company's copy and inside the caller's transaction. It has to run before
// GeneraMovimientosApertura, which reads the opening stock set here, and before the reload, whose
// postings these resets would wipe out.
void TraspasaSaldosAnuales(const QString& ano, const EstadoCierre& estado) {
    db::Sesion& s = ses();
    dao::Database& base = engine::baseEmpresa();
    dao::Recordset salAnu = base.openTable(QStringLiteral("SalAnu"));
    dao::Recordset salRef = base.openTable(QStringLiteral("SalAnuRef"));

    // The VAT accumulators are cleared without a yearly row, so in this copy their old figures are
    // gone afterwards.
    dao::Recordset& iva = engine::tabla(s.rsIva, "Iva");
    recorre(iva, "IvaCodKey", [&] {
        iva.edit();
        for (const char* c : {"IvaBasI", "IvaBasR", "IvaCuoI", "IvaCuoR"}) iva.setValue(c, 0.0);
        iva.update();
    });

    dao::Recordset& cli = engine::tabla(s.rsClientes, "Clientes");
    recorre(cli, "CliCodKey", [&] {
        const QString cod = cli.value("CliCod").toString();
        muestra(estado, QStringLiteral("Borrando acumulados de clientes  ") + cod);
        // The yearly row must be written before the edit below, since it reads the same fields
        // that are then set to 0.
        grabaSaldoAnual(salAnu, ano, "C", cod, cli, engine::Ordinal::CliVen,
                        engine::Ordinal::CliCos);
        cli.edit();
        // Ordinals 47 to 70 are 24 fields, twelve months of sales and twelve of costs. They are
        // positions in the table, so a column added before them in Clientes would make this clear
        // the wrong fields.
        ceros(cli, 47, 70);
        for (const char* c : {"CliRie1A", "CliRie2A", "CliRie3A"}) cli.setValue(c, 0.0);
        cli.update();
    });

    dao::Recordset& pro = engine::tabla(s.rsProve, "Prove");
    recorre(pro, "ProCodKey", [&] {
        const QString cod = pro.value("ProCod").toString();
        muestra(estado, QStringLiteral("Borrando acumulados de proveedores  ") + cod);
        // Suppliers have no cost block, hence the -1; SalCos1 to SalCos12 are stored as 0, and
        // twelve fields are cleared below instead of 24.
        grabaSaldoAnual(salAnu, ano, "P", cod, pro, engine::Ordinal::ProVen, -1);
        pro.edit();
        ceros(pro, 38, 49);
        pro.update();
    });

    // Both special warehouses go before the statements below, which have no filter of their own.
    // Otherwise their rows would get yearly balances and be reset like normal stock.
    base.execute(QStringLiteral("DELETE * FROM Almacen WHERE AlmCod ='@REGUL'"));
    base.execute(QStringLiteral("DELETE * FROM Almacen WHERE AlmCod ='@CONJU'"));
    // The stock rows are the bulk of the walk (every article in every warehouse): their yearly
    // rows and their reset go as two statements over the whole table, which give the same rows
    // as the walk (the stock figures are not rounded; an empty figure counts as 0).
    muestra(estado, QStringLiteral("Borrando acumulados de Almacenes  "));
    {
        // The target and source lists are built in step and matched by position, so an entry added
        // to one needs its partner in the other.
        QStringList destino{QStringLiteral("SalRAno"), QStringLiteral("SalRPre"),
                            QStringLiteral("SalRAlm"), QStringLiteral("SalRArt")};
        QStringList origen{QStringLiteral("?"), QStringLiteral("'A'"), QStringLiteral("AlmCod"),
                           QStringLiteral("AlmArt")};
        // Inside this block the name hides the ceros() function used for the other tables; here it
        // holds the assignments for the UPDATE.
        QStringList ceros;
        static const char* const kDe[] = {"AlmUE", "AlmPE", "AlmUS", "AlmPS"};
        static const char* const kA[] = {"SalUE", "SalIE", "SalUS", "SalIS"};
        // Gives 48 column pairs, four blocks of twelve months. For b = 1 and m = 3, SalIE3
        // receives COALESCE(AlmPE3, 0) and "AlmPE3 = 0" joins the reset.
        for (int b = 0; b < 4; ++b)
            for (int m = 1; m <= 12; ++m) {
                const QString de = QLatin1String(kDe[b]) + QString::number(m);
                destino << QLatin1String(kA[b]) + QString::number(m);
                origen << QStringLiteral("COALESCE(%1, 0)").arg(de);
                ceros << de + QStringLiteral(" = 0");
            }
        // The INSERT must come before the UPDATE, which clears the columns it reads. The single
        // parameter is the year, the first column of the SELECT.
        base.execute(QStringLiteral("INSERT INTO SalAnuRef (%1) SELECT %2 FROM Almacen")
                         .arg(destino.join(QStringLiteral(", ")), origen.join(QStringLiteral(", "))),
                     {ano}, dao::FailOnError);
        // The right-hand sides see the row as it was before the UPDATE, so AlmSIni takes the real
        // stock although AlmSAct is changed in the same statement. A stock of -3 gives AlmSIni -3
        // and AlmSAct 0; a stock of 5 gives 5 in both. Negative prices become 0 as well.
        base.execute(QStringLiteral("UPDATE Almacen SET %1, AlmSIni = COALESCE(AlmSAct, 0), "
                                    "AlmSAct = MAX(COALESCE(AlmSAct, 0), 0), "
                                    "AlmPreM = MAX(COALESCE(AlmPreM, 0), 0), "
                                    "AlmPreU = MAX(COALESCE(AlmPreU, 0), 0), AlmSPenR = 0, "
                                    "AlmSPenS = 0, AlmSRes = 0, AlmSReg = 0")
                         .arg(ceros.join(QStringLiteral(", "))),
                     {}, dao::FailOnError);
    }

    dao::Recordset& age = engine::tabla(s.rsAgentes, "Agentes");
    // Each value is one less than its January field: 7 stands for fields 8 to 19 and 43 for 44 to
    // 55. Together the four blocks are exactly the range 8 to 55 cleared below.
    static const int kBloquesAge[4] = {7, 19, 31, 43}; // AgeVen, AgeCom, AgeVenI, AgeComI
    recorre(age, "AgeCodKey", [&] {
        const QString cod = age.value("AgeCod").toString();
        muestra(estado, QStringLiteral("Borrando acumulados de Agentes  ") + cod);
        // SalAnuRef is keyed by warehouse and article; an agent has neither, so its code fills
        // both fields. Unlike the stock figures, these are rounded.
        grabaSaldoAnualReferencia(salRef, ano, "G", cod, cod, age, kBloquesAge, true);
        age.edit();
        ceros(age, 8, 55);
        age.update();
    });

    dao::Recordset& fam = engine::tabla(s.rsFamilias, "Familias");
    recorre(fam, "FamCodKey", [&] {
        const QString cod = fam.value("FamCod").toString();
        muestra(estado, QStringLiteral("Borrando acumulados de Familias  ") + cod);
        grabaSaldoAnual(salAnu, ano, "F", cod, fam, engine::Ordinal::FamVen,
                        engine::Ordinal::FamCos);
        fam.edit();
        // Two blocks of twelve months, sales and costs, as in Clientes; the zones below follow the
        // same pattern at ordinals 2 to 25.
        ceros(fam, 5, 28);
        fam.update();
    });

    dao::Recordset& zon = engine::tabla(s.rsZonas, "Zonas");
    recorre(zon, "ZonCodKey", [&] {
        const QString cod = zon.value("ZonCod").toString();
        muestra(estado, QStringLiteral("Borrando acumulados de Zonas  ") + cod);
        grabaSaldoAnual(salAnu, ano, "Z", cod, zon, engine::Ordinal::ZonVen,
                        engine::Ordinal::ZonCos);
        zon.edit();
        ceros(zon, 2, 25);
        zon.update();
    });

    // Series are reset without a yearly row of their own.
    dao::Recordset& ser = engine::tabla(s.rsSeries, "Series");
    recorre(ser, "SerCodKey", [&] {
        muestra(estado, QStringLiteral("Borrando acumulados de Series  ") +
                            ser.value("SerCod").toString());
        ser.edit();
        ceros(ser, 12, 35);
        // Puts the document counters back to 1, as text padded with blanks to six characters. This
        // must precede the reload, which calls ActualizaContadorSerie for each header it adds.
        for (const char* c : {"SerInt", "SerPPro", "SerPCli", "SerPres", "SerProf", "SerAlbP",
                              "SerAlb", "SerFac", "SerRec"})
            ser.setValue(c, QStringLiteral("     1"));
        ser.update();
    });
}

void GeneraMovimientosApertura(const QDate& fecha, const QString& operario,
                               const EstadoCierre& estado) {
    // One statement over every stock row whose article exists, in warehouse and article order:
    // the same rows the walk of the stock table writes one by one.
    muestra(estado, QStringLiteral("Grabando movimiento de apertura  "));
    // The opening is dated the day after the close: a closing date of 31 December 2023 gives
    // movements of 1 January 2024.
    const QDate dia = fecha.addDays(1);
    // Writes just the Histo rows, as Almacen already holds the stock after TraspasaSaldosAnuales.
    // The four parameters fill HisFec, HisFec2, HisTMov and HisPer in that order. The amount is
    // price times opening stock, so 10 units at 2.5 give 25, and an opening stock of -3 at 2 gives
    // -6 while HisAct holds 0.
    engine::baseEmpresa().execute(
        QStringLiteral(
            "INSERT INTO Histo (HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, HisTMov, HisTex, "
            "HisMat, HisPer, HisDoc1, HisDoc2, HisDoc3, HisSer, HisAge, HisZon, HisApl, HisPer2, "
            "HisFam, HisTLin, HisDes, HisAlm, HisRef, HisCan, HisPre, HisMed, HisAct, HisDto, "
            "HisCom, HisIva, HisRec, HisImp) "
            "SELECT 'I', 'A', 'A', 'INI', ?, ?, ?, '', '', ?, '', '', '', '', '', '', '', '', "
            "COALESCE(ArtFam, ''), '1', ArtNom, AlmCod, AlmArt, COALESCE(AlmSIni, 0), "
            "COALESCE(AlmPreM, 0), COALESCE(AlmPreM, 0), COALESCE(AlmSAct, 0), 0, 0, 0, 0, "
            "COALESCE(AlmPreM, 0) * COALESCE(AlmSIni, 0) "
            "FROM Almacen INNER JOIN Articulo ON Articulo.ArtCod = Almacen.AlmArt "
            "WHERE AlmCod <> 'CIERRE' AND AlmCod <> '@CONJU' AND AlmArt <> 'ANUALGESTI.VORN' "
            "AND TRIM(AlmCod) <> '' AND TRIM(AlmArt) <> '' ORDER BY AlmCod, AlmArt"),
        {dia, dia, QLatin1String(db::MovInicial), operario}, dao::FailOnError);
}

namespace {

// The lines of a carry-over file; false when it cannot be read.
bool leeLineas(const QString& fichero, QList<QString>& lineas, bool* existe, QString* error) {
    const QString ruta = db::RutaEnDatos(fichero);
    *existe = QFileInfo::exists(ruta);
    // A missing file is a normal case and not an error, since GrabaFicheroCierre keeps no file for
    // an empty list; callers must look at `existe`.
    if (!*existe) return true;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("No se puede leer el fichero ") + ruta;
        return false;
    }
    const QList<QByteArray> crudas = f.readAll().split('\n');
    for (int i = 0; i < crudas.size(); ++i) {
        QByteArray l = crudas[i];
        if (l.endsWith('\r')) l.chop(1);
        // Text that ends in a line break leaves one empty piece after the split, so "C,1\r\n"
        // gives two. Just that last piece is accepted; an empty line in the middle is rejected
        // below.
        if (l.isEmpty() && i == crudas.size() - 1) break; // the end of the last line
        // The length is tested before l[1] and l[0] are read, so a line of one character never
        // reaches them. A carriage return still inside the line, or a first letter other than C or
        // L, stops the whole load.
        if (l.size() > db::kLineaMaxima || l.contains('\r') || l.size() < 2 || l[1] != ',' ||
            (l[0] != 'C' && l[0] != 'L')) {
            *error = QStringLiteral("Línea %1: línea incorrecta").arg(i + 1);
            return false;
        }
        // Decoding comes after the length test, so the limit counts the bytes of the file and not
        // the characters of the string.
        lineas << os::desdeWindows1252(l);
    }
    return true;
}

// Fills the row opened by the caller from field 1 onwards, the counterpart of the export. On false
// the caller must cancel the pending addNew, as nothing is cancelled here.
bool leeFila(dao::Recordset& rs, QString resto, int linea, QString* error) {
    db::ProblemaRegistro problema;
    db::OpcionesLectura op;
    op.linea = linea;
    op.convierteTexto = false;
    if (!db::LeeRegistroTexto(rs, resto, 1, rs.fieldCount(), &problema, op)) {
        *error = problema.texto();
        return false;
    }
    return true;
}

// Adds the row being filled; false (row dropped) on a key already there.
bool agrega(dao::Recordset& rs) {
    try {
        rs.update();
    } catch (const dao::DaoError& e) {
        // Just a duplicate key is tolerated; any other database error goes up and ends the close.
        if (e.number() != dao::err::DuplicateKey) throw;
        rs.cancelUpdate();
        return false;
    }
    // After saving a new row, the recordset does not stand on it. This moves there, so that
    // LineaHisto::desdeHisto in the caller reads the line just added.
    rs.setBookmark(rs.lastModified());
    return true;
}

} // namespace

// Loads one carry-over file into the new company: "C" records become headers, and the rest become
// Histo lines that are posted to the accumulators. Returning false leaves the rows added so far in
// place; EjecutaCierre turns it into an exception before its transaction commits.
bool RecargaDocumentosPendientes(const QString& fichero, const QString& tipo,
                                 const QString& programa, QString* error) {
    db::Sesion& s = ses();
    QList<QString> lineas;
    bool existe = false;
    if (!leeLineas(fichero, lineas, &existe, error)) return false;
    if (!existe) return true;
    dao::Recordset& cab = engine::tabla(s.rsCabece, "Cabece");
    dao::Recordset& his = engine::tabla(s.rsHisto, "Histo");
    engine::ContextoContable ctx;
    ctx.programa = programa;
    ctx.modoRiesgo = -1; // no risk warning per carried line
    // ActualizaPersona is told by this code which side to post to: "1" for customer documents and
    // "2" for the others, which are the supplier orders.
    const QString persona = tipo == QLatin1String("C") ? QStringLiteral("1") : QStringLiteral("2");
    for (int i = 0; i < lineas.size(); ++i) {
        const QString& l = lineas[i];
        // Drops the record letter and its comma, already checked by leeLineas.
        const QString resto = l.mid(2);
        if (l.startsWith(QLatin1Char('C'))) {
            cab.addNew();
            if (!leeFila(cab, resto, i + 1, error)) {
                cab.cancelUpdate();
                return false;
            }
            cab.setValue("CabFac", QString());
            // Series and number are read from the row being filled, before it is saved.
            const QString serie = cab.value("CabSer").toString();
            const QString numero = cab.value("CabNum").toString();
            // A header whose key is already there is skipped, and the series counter is not moved
            // for it.
            if (!agrega(cab)) continue;
            // A series no longer on file only leaves the engine's notice.
            engine::ActualizaContadorSerie(programa, serie, QString(), numero);
            continue;
        }
        his.addNew();
        if (!leeFila(his, resto, i + 1, error)) {
            his.cancelUpdate();
            return false;
        }
        // HisDoc2 is deliberately kept: it holds the document number that ties the line to its
        // header, the same field GrabaDocumentosPendientes uses to find the lines.
        his.setValue("HisDoc1", QString());
        his.setValue("HisDoc3", QString());
        // A duplicate line is left out before any posting, so its amounts are not counted twice.
        if (!agrega(his)) continue;
        const engine::LineaHisto lh = engine::LineaHisto::desdeHisto(his);
        // The month alone is used, not the year: a line dated 15 November of the closed year is
        // posted to month 11 of the new one. A line without a valid date goes to January, which
        // keeps the month between 1 and 12.
        const int mes = lh.HisFec.isValid() ? lh.HisFec.month() : 1;
        const double coste = lh.coste();
        // Each posting runs only when the one before it succeeded, and the first failure stops the
        // load. Lines without a zone or family skip those two postings, which is not a failure.
        bool ok = engine::ActualizaAlmacen(lh, db::SignoSumar, db::SignoRestar, mes, lh.HisCan,
                                           lh.HisPre, lh.HisImp, ctx);
        ok = ok && engine::ActualizaPersona(persona, lh, db::SignoSumar, mes, lh.HisImp, coste,
                                            ctx.modoRiesgo, ctx);
        ok = ok && engine::ActualizaSerie(lh, lh.HisSer, db::SignoSumar, mes, lh.HisImp, coste, ctx);
        if (ok && !lh.HisZon.isEmpty())
            ok = engine::ActualizaZonaFamilia(QLatin1String(db::AcuZona), lh, lh.HisZon,
                                              db::SignoSumar, mes, lh.HisImp, coste, ctx);
        if (ok && !lh.HisFam.isEmpty())
            ok = engine::ActualizaZonaFamilia(QLatin1String(db::AcuFamilia), lh, lh.HisFam,
                                              db::SignoSumar, mes, lh.HisImp, coste, ctx);
        if (!ok) {
            *error = QStringLiteral("Línea %1: no se ha podido contabilizar").arg(i + 1);
            return false;
        }
    }
    return true;
}

// Adds the lines written by GrabaMatriculasPendientes as plain rows, without posting them to
// stock, persons or series; the balances of the copy already stand on their own. HisTex "CIERRE"
// marks where they come from.
bool RecargaMatriculasPendientes(const QString& fichero, QString* error) {
    QList<QString> lineas;
    bool existe = false;
    if (!leeLineas(fichero, lineas, &existe, error)) return false;
    if (!existe) return true;
    dao::Recordset& his = engine::tabla(ses().rsHisto, "Histo");
    for (int i = 0; i < lineas.size(); ++i) {
        his.addNew();
        if (!leeFila(his, lineas[i].mid(2), i + 1, error)) {
            his.cancelUpdate();
            return false;
        }
        his.setValue("HisDoc1", QString());
        his.setValue("HisDoc3", QString());
        his.setValue("HisTex", QStringLiteral("CIERRE"));
        // The result is ignored on purpose: a line already present is dropped and the load goes
        // on.
        agrega(his);
    }
    return true;
}

// ---- shared companies database ---------------------------------------------------------------

void CreaEmpresaDestino(const QString& origen, const QString& destino, const QString& ano) {
    // Copies the FacturaE and Empresas rows of the old company under the new code, in one
    // transaction. EjecutaCierre calls it last and just for a destination without a row, because
    // this is what makes the new company appear in the list.
    db::Sesion& s = ses();
    dao::Database base = s.dbEmpresas;
    dao::Transaction t(base);
    dao::Recordset fe = base.openTable(QStringLiteral("FacturaE"));
    fe.setIndex(QStringLiteral("FacECodKey"));
    fe.seek(QStringLiteral("="), QVariantList{origen});
    if (!fe.noMatch()) {
        // The values are taken out before the delete and the addNew, since both would disturb the
        // row they are read from.
        const QVariantList v = fe.values();
        // A row left by a company deleted long ago gives way to the copy.
        base.execute(QStringLiteral("DELETE * FROM FacturaE WHERE EmpCod = ?"), {destino},
                     dao::FailOnError);
        fe.addNew();
        // Copies every column, the old code included; EmpCod has to be set after this loop or both
        // rows would have the same key.
        for (int i = 0; i < v.size(); ++i) fe.setValue(i, v[i]);
        fe.setValue("EmpCod", destino);
        fe.update();
    }
    dao::Recordset emp = base.openTable(QStringLiteral("Empresas"));
    emp.setIndex(QStringLiteral("EmpCodKey"));
    emp.seek(QStringLiteral("="), QVariantList{origen});
    // A FacturaE row may be missing, but without the Empresas row there is nothing to copy.
    // Throwing here leaves the FacturaE copy above uncommitted too.
    if (emp.noMatch())
        throw dao::DaoError(dao::err::NoCurrentRecord,
                            QStringLiteral("La empresa ") + origen +
                                QStringLiteral(" no está en el fichero de empresas."));
    const QVariantList v = emp.values();
    emp.addNew();
    for (int i = 0; i < v.size(); ++i) emp.setValue(i, v[i]);
    emp.setValue("EmpCod", destino);
    // The new company gets the year after the closed one: "2023" becomes "2024".
    emp.setValue("EmpAno", QString::number(ano.trimmed().toInt() + 1));
    emp.setValue("EmpNomFile", destino + QStringLiteral("\\DOCUMENTOS"));
    emp.update();
    t.commit();
}

// ---- the run ---------------------------------------------------------------------------------

namespace {

// The new company's folder under construction, beside the companies.
QString carpetaTemporal(const QString& destino) {
    // Lies in the same data folder as the companies, which lets the finished folder be put in
    // place by a rename and not by a copy.
    return db::RutaEnDatos(QStringLiteral(".cierre-") + destino);
}

void escribeOrigen(const QString& carpeta, const QString& origen) {
    // Saved through QSaveFile so that the mark is either complete or absent; a cut-off code would
    // name the wrong company to origenDeCarpeta.
    QSaveFile f(carpeta + QLatin1Char('/') + QLatin1String(kOrigenCierre));
    if (!f.open(QIODevice::WriteOnly) || f.write(origen.toUtf8()) < 0 || !f.commit())
        throw dao::DaoError(75, QStringLiteral("No se puede escribir en ") + carpeta);
}

void renombra(const QString& de, const QString& a) {
    // The system call is used because QFile::rename refuses a target that exists, while POSIX
    // rename replaces it in one step. EjecutaCierre needs that to put the new database over the
    // one of an existing company.
    if (::rename(QFile::encodeName(de).constData(), QFile::encodeName(a).constData()) != 0)
        throw dao::DaoError(75, QStringLiteral("No se puede mover ") + de + QStringLiteral(" a ") + a);
}

// The session on the database file `ruta`, exclusively, with the table recordsets; the agenda
// closed.
void abreEnSesion(const QString& ruta, bool tablas) {
    // Replaces the session's databases, so every recordset taken from the session before this call
    // is out of date afterwards. The previous company is closed first, and the agenda recordset is
    // released before its database.
    db::Sesion& s = ses();
    ProcesoLargo::cierraEmpresa();
    s.rsAgenda = dao::Recordset();
    if (s.dbAgenda.isOpen()) s.dbAgenda.close();
    s.dbAgenda = dao::Database();
    s.RutaBaseEmpresa = ruta;
    s.dbEmpresa = dao::Database::open(ruta, true, false, db::ConexionEmpresa());
    // EjecutaCierre passes false for the fresh copy, because some of its tables are still to be
    // replaced; it opens the recordsets itself once that is done.
    if (tablas) db::AbreTablas();
}

} // namespace

// Runs the whole close and returns true with the new company open in the session. On false `error`
// holds the reason. A failure up to the moment the new files are in place goes back to the old
// company through vuelveAlOrigen; a later one keeps the new folder, and the close has to be
// repeated to finish it.
bool EjecutaCierre(const DatosCierre& d, ProcesoLargo& p, const EstadoCierre& estado,
                   QString* error) {
    db::Sesion& s = ses();
    const QString origen = s.EmpresaActual.trimmed();
    const QString destino = d.destino.trimmed().toUpper();
    const QString ano = d.ano.trimmed();
    const QString operario = d.operario.trimmed().toUpper();
    const QDate fecha = shell::LeeFecha(d.fecha);
    // Kept in a local because abreEnSesion overwrites the path in the session; both the way back
    // and step 4 need it. The active program below is saved for the same reason.
    const QString rutaOrigen = s.RutaBaseEmpresa;
    const QString agendaOrigen = s.RutaAgenda.isEmpty()
                                     ? ficheroEn(QFileInfo(rutaOrigen).path(), QLatin1String(kBaseAgenda))
                                     : s.RutaAgenda;
    const QString carpetaDestino = carpetaDe(destino);
    const QString temporal = carpetaTemporal(destino);
    const QString programaAntes = s.ProgramaActivo;

    bool destinoExiste = false;
    if (const QString motivo = CompruebaCierre(d, &destinoExiste); !motivo.isEmpty()) {
        *error = motivo;
        return false;
    }
    // One close at a time in the installation: the carry-over files are shared. The hold goes
    // with its process, however that ends (a close killed in the middle blocks no other).
    os::CerrojoFichero cerrojo(db::RutaEnDatos(QStringLiteral("Cierre.lck")));
    if (!cerrojo.intenta()) {
        *error = QStringLiteral("Otro puesto está realizando un cierre de ejercicio.");
        return false;
    }

    QString rutaFichero;
    {
        dao::Recordset emp = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
        emp.setIndex(QStringLiteral("EmpCodKey"));
        emp.seek(QStringLiteral("="), QVariantList{origen});
        if (!emp.noMatch()) rutaFichero = emp.value("EmpNomFile").toString();
    }

    // These two flags tell vuelveAlOrigen how far the run has come: whether the session is on the
    // copy, and whether a new folder already stands in its final place.
    bool nuevaEnSesion = false;
    bool carpetaColocada = false;
    const auto vuelveAlOrigen = [&] {
        // The flag is set just after a whole new folder was renamed into place, so the folder of a
        // company that existed before is not deleted here.
        if (carpetaColocada) QDir(carpetaDestino).removeRecursively();
        try {
            // A failure to close is swallowed so that the rest of the way back still runs and the
            // first error reaches the user.
            if (nuevaEnSesion) ProcesoLargo::cierraEmpresa();
        } catch (const dao::DaoError&) {
        }
        QDir(temporal).removeRecursively();
        s.ProgramaActivo = programaAntes;
        s.RutaBaseEmpresa = rutaOrigen;
        try {
            abreEnSesion(rutaOrigen, true);
        } catch (const dao::DaoError&) {
            // Back to the shared opening below.
        }
    };

    try {
        // 1. The old company: its invoice index, then the carry-over files.
        punto("inicio");
        // Has to come before the copy: Factu starts empty in the new company, but FactuAnu is not
        // in kTablasVacias, so the copy carries the invoice index along.
        RegeneraFacturasAnuales(origen, rutaFichero);
        punto("facturas");
        const auto& clases = ClasesCierre();
        // An unticked class leaves its file untouched. That does no harm, as the reload below
        // tests the same checkbox before it reads the file.
        for (int i = 0; i < clases.size(); ++i)
            if (d.casillas[i])
                GrabaFicheroCierre(QString::fromLatin1(clases[i].fichero),
                                   GrabaDocumentosPendientes(QString::fromLatin1(clases[i].tipo),
                                                             QString::fromLatin1(clases[i].clase),
                                                             QString::fromLatin1(clases[i].estado)));
        if (d.casillas[5])
            GrabaFicheroCierre(QLatin1String(kFicheroMatriculas), GrabaMatriculasPendientes(d.casillas));
        punto("ficheros");

        // 2. The new company in its temporary folder, from consistent copies.
        QDir(temporal).removeRecursively();
        QString problema;
        if (!db::CreaCarpetaEmpresa(temporal + QStringLiteral("/DOCUMENTOS"), QString(), QString(),
                                    nullptr, &problema))
            throw dao::DaoError(75, problema);
        const QString baseNueva = temporal + QLatin1Char('/') + QLatin1String(kBaseTrabajo);
        const QString agendaNueva = temporal + QLatin1Char('/') + QFileInfo(agendaOrigen).fileName();
        dao::Workspace::copyDatabaseFile(rutaOrigen, baseNueva);
        // The agenda is optional; a company without one gives a new company without one.
        if (QFileInfo::exists(agendaOrigen)) dao::Workspace::copyDatabaseFile(agendaOrigen, agendaNueva);
        punto("copia");

        // Set before the opening, so that an opening that fails halfway is also closed on the way
        // back.
        nuevaEnSesion = true;
        abreEnSesion(baseNueva, false);
        for (const char* t : kTablasVacias) {
            db::CopiaTablaBase0(QString::fromLatin1(t));
            // Looks for the table first, so a missing one is reported with this message and not as
            // a failed query. A single row left over stops the close, since it would mix the old
            // year with the new.
            if (!s.dbEmpresa.hasTable(QString::fromLatin1(t)) ||
                s.dbEmpresa
                        .openRecordset(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t),
                                       {}, dao::RecordsetType::Snapshot)
                        .value(0)
                        .toLongLong() != 0)
                throw dao::DaoError(3211, QStringLiteral("No se ha podido vaciar la tabla ") +
                                              QLatin1String(t));
        }
        // Opened only now, because the recordsets must belong to the replaced tables.
        db::AbreTablas();
        punto("tablas");
        {
            // Balances, opening movements and reloaded documents share one transaction, so an
            // exception in any of them leaves before the commit.
            dao::Transaction t(s.dbEmpresa);
            TraspasaSaldosAnuales(ano, estado);
            punto("saldos");
            GeneraMovimientosApertura(fecha, operario, estado);
            punto("apertura");
            for (int i = 0; i < clases.size(); ++i) {
                if (!d.casillas[i]) continue;
                // The session is set to the document class being loaded, as if its own program
                // were running; ProgramaActivo is put back after the loop, and by vuelveAlOrigen
                // on a failure.
                s.TipoDocumento = QString::fromLatin1(clases[i].tipo);
                s.ClaseDocumento = QString::fromLatin1(clases[i].clase);
                s.ProgramaActivo = QString::fromLatin1(clases[i].programa);
                s.NombreFichero = QString::fromLatin1(clases[i].fichero);
                QString motivo;
                if (!RecargaDocumentosPendientes(s.NombreFichero, s.TipoDocumento,
                                                 s.ProgramaActivo, &motivo))
                    throw dao::DaoError(3000, QStringLiteral("Errores en la importación de datos. ") +
                                                  s.NombreFichero + QStringLiteral(": ") + motivo);
            }
            s.ProgramaActivo = programaAntes;
            if (d.casillas[5]) {
                QString motivo;
                if (!RecargaMatriculasPendientes(QLatin1String(kFicheroMatriculas), &motivo))
                    throw dao::DaoError(3000, QStringLiteral("Errores en la importación de datos. ") +
                                                  QLatin1String(kFicheroMatriculas) +
                                                  QStringLiteral(": ") + motivo);
            }
            punto("recarga");
            t.commit();
        }
        // The new database must be closed before its files are moved. Clearing the flag then keeps
        // the way back from closing it again.
        ProcesoLargo::cierraEmpresa();
        nuevaEnSesion = false;
        // The mark is written before the move, so a new folder carries it from the moment it
        // appears under its final name.
        escribeOrigen(temporal, origen);
        punto("completa");

        // 3. Into place: a new folder by one rename; an existing company's files one by one.
        if (!QFileInfo::exists(carpetaDestino)) {
            renombra(temporal, carpetaDestino);
            carpetaColocada = true;
        } else {
            const QString baseDestino = ficheroEn(carpetaDestino, QLatin1String(kBaseTrabajo));
            // Checked again because another workstation may have opened the company since
            // CompruebaCierre ran.
            if (dao::Workspace::isInUse(baseDestino))
                throw dao::DaoError(3356, QStringLiteral("La empresa ") + destino +
                                              QStringLiteral(" está abierta en otro puesto."));
            // A folder without an Empresas row is being taken over, so its mark is renewed; a
            // listed company needs none.
            if (!destinoExiste) escribeOrigen(carpetaDestino, origen);
            QDir().mkpath(carpetaDestino + QStringLiteral("/DOCUMENTOS"));
            // The database goes over the old one by a rename, while other files already in the
            // destination folder stay as they are.
            renombra(baseNueva, baseDestino);
            if (QFileInfo::exists(agendaNueva))
                renombra(agendaNueva, ficheroEn(carpetaDestino, QFileInfo(agendaNueva).fileName()));
            // Removes what was not moved: the temporary folder with its mark and its empty
            // DOCUMENTOS.
            QDir(temporal).removeRecursively();
        }
        punto("colocada");
    } catch (const dao::DaoError& e) {
        vuelveAlOrigen();
        *error = e.description();
        return false;
    } catch (const ParadaUsuario&) {
        // A stop by the user is not a DaoError, so it needs its own handler to go through the same
        // way back.
        vuelveAlOrigen();
        *error = QStringLiteral("Detenido por el usuario.");
        return false;
    }

    // 4. The old company is closed: its marker; its registration goes.
    try {
        s.RutaBaseEmpresa = rutaOrigen;
        abreEnSesion(rutaOrigen, true);
        // Written after the new company is in place, so a close that fails earlier does not leave
        // the old one marked as closed. GrabaMarcaCierre uses the session's Histo, hence the
        // reopening above.
        GrabaMarcaCierre(fecha, operario);
        punto("marca");
        s.ProcesoFin = QLatin1String(kProceso);
        s.ProcesoActual = QLatin1String(shell::kProcesoBorrar);
        shell::ControlProcesoRed();
        ProcesoLargo::cierraEmpresa();

        // 5. Last the new company's rows: from here on it is listed.
        if (!destinoExiste) CreaEmpresaDestino(origen, destino, ano);
        // Removed after the rows exist, so the folder always has either its mark or its row, and a
        // close cut off in between can be resumed.
        QFile::remove(carpetaDestino + QLatin1Char('/') + QLatin1String(kOrigenCierre));
        punto("filas");
    } catch (const dao::DaoError& e) {
        *error = QStringLiteral("El ejercicio ha quedado cerrado pero la nueva empresa no se ha "
                                "dado de alta: ") +
                 e.description() +
                 QStringLiteral(" Repita el cierre marcando \"Desea continuar con el cierre\".");
        // The new folder and the closing marker stay as they are; just the session goes back,
        // through the normal shared opening.
        s.RutaBaseEmpresa = rutaOrigen;
        try {
            ProcesoLargo::cierraEmpresa();
            db::AbreFicheros();
        } catch (const dao::DaoError&) {
        }
        return false;
    }

    // 6. The new company in use.
    QString codigo = destino;
    s.RutaBaseEmpresa = carpetaDestino + QLatin1Char('/') + QLatin1String(kBaseTrabajo);
    // The code is passed in a variable that may come back changed, so the comparison below tells
    // whether the session really ended up in the new company.
    db::CambiaDeEmpresa(codigo);
    if (codigo.compare(destino, Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("No se ha podido abrir la nueva empresa ") + destino + QLatin1Char('.');
        return false;
    }
    s.EmpresaActual = destino;
    s.ProcesoActual = QLatin1String(kProceso);
    shell::ControlProcesoRed();
    // The exclusive hold of the old company ended with its closing; nothing to give back.
    Q_UNUSED(p);
    return true;
}

} // namespace tools
