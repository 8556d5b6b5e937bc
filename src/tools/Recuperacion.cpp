/*
 * Rebuilds a company's accumulated figures by setting them to zero and posting the movement
 * history again, and also compacts its database and packs it into zip copies. ReconstruyeFicheros
 * leads the rebuild: it runs the passes in a fixed order inside one engine posting, so zeroing
 * must come before the history, whose postings add to what they find. The history walk creates
 * missing master records as it meets their codes, and what the passes find wrong goes as text into
 * LisErr. The passes share the session's open recordsets, and a seek changes both the index and
 * the current row of the one it uses. ReparayCompacta closes and reopens the company, so
 * recordsets and positions from before it must not be relied on after it.
 */
#include "tools/Recuperacion.h"

#include <algorithm>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include "db/Apertura.h"
#include "db/Codigos.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/LineaHisto.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/PeticionInforme.h"
#include "tools/PasadasRecuperacion.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recorrido.h"

namespace tools {

using namespace recorrido;

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// Serves both to find the company's folder within its path and as the name of the database inside
// the zip copies.
const QString kBaseTrabajo = QStringLiteral("gesvornw.mdb");
// The name given to a created master; it marks the records whose real data someone still has to
// enter.
const QString kGrabarNombre = QStringLiteral("GRABAR NOMBRE");

// The brackets let a field name stand in a statement even if it is a reserved word or holds
// blanks.
QString nombreSql(const dao::Recordset& rs, int i) {
    return QLatin1Char('[') + rs.fieldDef(i).name + QLatin1Char(']');
}

// What db::RellenaNulos gives a Null field of this type (null: the field stays Null).
QVariant valorDeRelleno(const dao::FieldDef& f) {
    switch (f.type) {
    case dao::FieldType::Boolean:
        return false;
    case dao::FieldType::Integer:
    case dao::FieldType::Long:
        return qlonglong(0);
    case dao::FieldType::Currency:
    case dao::FieldType::Single:
    case dao::FieldType::Double:
        return 0.0;
    case dao::FieldType::Date:
        return QDate(1990, 1, 1);
    case dao::FieldType::Text:
    case dao::FieldType::Memo:
        // The empty text is built so as not to be a null QString, which could pass for a Null
        // value once inside a variant. Fields that refuse empty text get one space.
        return f.allowZeroLength ? QString(QLatin1String("")) : QStringLiteral(" ");
    default:
        // An invalid value tells rellenaNulosTabla to leave fields of the remaining types as they
        // are.
        return {};
    }
}

// The fields desde..hasta (and `otros`) of every row (or of those `donde` picks) set to 0.
void cerosTabla(dao::Recordset& rs, int desde, int hasta, const QStringList& otros = {},
                const QString& donde = {}) {
    QStringList pon;
    // Positions count from 0 in the table's own field order, with both ends included: 47 to 70 are
    // 24 fields, twice twelve months. A `desde` of -1 fails the test at once and sets no range.
    for (int i = desde; i >= 0 && i <= hasta; ++i)
        pon << nombreSql(rs, i) + QStringLiteral(" = 0.0");
    for (const QString& o : otros)
        pon << QLatin1Char('[') + o + QStringLiteral("] = 0.0");
    // Without fields the statement would have an empty SET.
    if (pon.isEmpty()) return;
    // `donde` goes into the statement as it is, so callers must pass a fixed condition and no
    // typed data.
    ses().dbEmpresa.execute(QStringLiteral("UPDATE [") + rs.tableName() + QStringLiteral("] SET ") +
                                pon.join(QStringLiteral(", ")) +
                                (donde.isEmpty() ? QString() : QStringLiteral(" WHERE ") + donde),
                            {}, dao::FailOnError);
}

} // namespace

// The fields of an index each in a statement of their own, the others together, so that no
// index is written for a row whose key did not change.
void recorrido::rellenaNulosTabla(dao::Recordset& rs) {
    // Names are kept in capitals because an index definition may spell a field differently from
    // the table.
    QSet<QString> indexados;
    const dao::TableDef def = ses().dbEmpresa.tableDef(rs.tableName());
    for (const dao::IndexDef& i : def.indexes())
        for (const QString& f : i.fieldNames())
            indexados.insert(f.toUpper());
    const QString tabla = QStringLiteral("UPDATE [") + rs.tableName() + QStringLiteral("] SET ");
    QStringList pon, nulos;
    QVariantList valores;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& f = rs.fieldDef(i);
        // The database gives these fields their value, so they are not written.
        if (f.autoIncrement) continue;
        const QVariant v = valorDeRelleno(f);
        if (v.isNull()) continue;
        const QString campo = nombreSql(rs, i);
        // The condition on the field itself limits the write to rows where it is Null, so the
        // other rows' index entries are left alone.
        if (indexados.contains(f.name.toUpper())) {
            ses().dbEmpresa.execute(tabla + campo + QStringLiteral(" = ? WHERE ") + campo +
                                        QStringLiteral(" IS NULL"),
                                    {v}, dao::FailOnError);
            continue;
        }
        // The shared statement touches a row if at least one of these fields is Null, and IFNULL
        // writes the others back unchanged: a row with Null and 5 becomes 0 and 5.
        pon << campo + QStringLiteral(" = IFNULL(") + campo + QStringLiteral(", ?)");
        nulos << campo + QStringLiteral(" IS NULL");
        // The values follow the order of the question marks in SET; the WHERE part has none, so no
        // more are needed.
        valores << v;
    }
    if (pon.isEmpty()) return;
    ses().dbEmpresa.execute(tabla + pon.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                nulos.join(QStringLiteral(" OR ")),
                            valores, dao::FailOnError);
}

// =============================================================================================
// Problem list

QString TextoProblema(const QString& cod, const QString& d1, const QString& d2) {
    // The text is `primero`, first item, `union_`, second item and `segundo`, one after another
    // with nothing added, so the blanks between them belong to the literals.
    struct Frase {
        const char* codigo;
        const char* primero;
        const char* union_; // between the two data items; null: one data item
        const char* segundo;
    };
    static const Frase frases[] = {
        {"CLI", "Cliente:  ", nullptr, " No existe el registro. Grabar datos."},
        {"PRO", "Proveedor ", nullptr, " No existe el registro. Grabar datos."},
        {"OPE", "Operador: ", nullptr, " No existe el registro. Grabar datos."},
        {"AGE", "Agente:   ", nullptr, " No existe el registro. Grabar datos."},
        {"NOMALM", "Almacen:  ", nullptr, " No existe el registro. Grabar datos."},
        {"ART", "Articulo: ", nullptr, " No existe el registro. Grabar datos."},
        {"ALM", "Almacen:  ", " Referencia: ", " No existe el registro. Grabar datos."},
        {"FAM", "Familia:  ", nullptr, " No existe el registro. Grabar datos."},
        {"ZON", "Zona:     ", nullptr, " No existe el registro. Grabar datos."},
        {"HIS", "Histórico: Alm. ", " Ref.: ", " Corrupto Borramos el registro."},
        {"CAB", "Cabecera: ", nullptr, " Cabecera sin lineas. Borramos el registro."},
        {"CAB2", "Control: ", nullptr, " Cabecera sin lineas. Avisamos al usuario."},
        {"EMI", "EmiFac:   ", nullptr, " Proceso de facturación corrupto. Borramos el registro."},
        {"EMI2", "EmiFac:   ", nullptr,
         " No encuentra cabecera de albarán. Tiene que grabarlo de nuevo."},
        {"COB", "Cobros:   ", nullptr,
         " No encuentra registro de factura. Borramos registro de cobros."},
        {"FAC", "Facturas: ", nullptr,
         " No encuentra registro de factura emitida. Marcamos factura como anulada."},
        {"FACBOR", "Factura:  ", nullptr,
         " No existe en el registro de facturas. Borramos la factura y sus lineas."},
        {"AGESUP", "Agente:   ", nullptr,
         " Sus agentes superiores vuelven a él. Acumulamos la comisión una sola vez."},
        {"TRA", "Transportista: ", nullptr, " No existe el registro. Grabar datos."},
        {"FAC2", "Facturas: ", nullptr,
         " Proceso de facturación corrupto al Emitir facturas. Anulamos el registro. Compruebe "
         "que existe la factura."},
        {"SALANU1", "Cliente:  ", nullptr, " No existe el registro. Borramos Saldos Anuales."},
        {"SALANU2", "Familia:  ", nullptr, " No existe el registro. Borramos Saldos Anuales."},
        {"SALANU3", "Proveedor:  ", nullptr, " No existe el registro. Borramos Saldos Anuales."},
        {"SALANU4", "Zona:  ", nullptr, " No existe el registro. Borramos Saldos Anuales."},
        {"SALANU5",
         "Almacen:  ", "   Referencia:  ", " No existe el registro. Borramos Saldos Anuales."},
        {"SALANU6", "Agente:  ", nullptr, " No existe el registro. Borramos Saldos Anuales."},
        {"VERIFICA1", "ENVIO/FISCAL Cliente: ", nullptr,
         " No existe el registro. Lo Borramos de Códigos de Envío / Fiscal."},
        {"VERIFICA2", "ENVIO/FISCAL Proveedor: ", nullptr,
         " No existe el registro. Lo Borramos de Códigos de Envío / Fiscal."},
        {"VERIFICA3", "COMISIONES Referencia: ", nullptr,
         " No existe la referencia. Borramos registros de Tablas de Comisiones."},
        {"VERIFICA4", "COMISIONES Tarifa: ", nullptr,
         " No existe la tarifa. Borramos registros de Tablas de Comisiones."},
        {"VERIFICA5", "DESCUENTOS Cliente: ", nullptr,
         " No existe el Cliente. Borramos registros de Tablas de Descuentos."},
        {"VERIFICA6", "DESCUENTOS Familia: ", nullptr,
         " No existe la Familia. Borramos registros de Tablas de Descuentos."},
        {"VERIFICA7", "DESCUENTOS Tabla: ", nullptr,
         " No existe la Tabla. Borramos registros de Tablas de Descuentos."},
        {"VERIFICA8", "ALTERNATIVAS Referencia: ", nullptr,
         " No existe la Referencia. Borramos registros de Ref. Alternativas."},
        {"VERIFICA9", "REFPROV Referencia: ", nullptr,
         " No existe la Referencia. Borramos registros de Ref. de Proveedor."},
        {"VERIFICA10", "REFPROV Proveedor: ", nullptr,
         " No existe el Proveedor. Borramos registros de Ref. de Proveedor."},
        {"VERIFICA11", "SALANU Cliente: ", nullptr,
         " No existe el Cliente. Borramos registros de Saldos Anuales."},
        {"VERIFICA12", "SALANU Proveedor: ", nullptr,
         " No existe el Proveedor. Borramos registros de Saldos Anuales."},
        {"VERIFICA13", "SALANU Familia: ", nullptr,
         " No existe la Familia. Borramos registros de Saldos Anuales."},
        {"VERIFICA14", "SALANU Zona: ", nullptr,
         " No existe la Zona. Borramos registros de Saldos Anuales."},
        {"VERIFICA15", "SALANU2 Agente: ", nullptr,
         " No existe el Agente. Borramos registros de Saldos Anuales."},
        {"VERIFICA16", "SALANU2 Almacén: ", " Referencia ",
         " No existe en el almacén. Borramos registros de Saldos Anuales."},
        {"VERIFICA17", "TARIFAS Referencia ", nullptr,
         " No existe la Referencia. Borramos registros de Tarifas."},
        {"VERIFICA18", "TARIFAS Tarifa: ", nullptr,
         " No existe la Tarifa. Borramos registros de Tarifas."},
        {"VERIFICA19", "TARIFASE Referencia: ", nullptr,
         " No existe la Referencia. Borramos registros de Tarifas Especiales."},
        {"VERIFICA20", "TARIFASE Cliente: ", nullptr,
         " No existe el Cliente. Borramos registros de Tarifas Especiales."},
        {"VERIFICA21", "PLANCAB Cliente: ", nullptr,
         " No existe el Cliente. Borramos registros de Plantillas."},
        {"VERIFICA22", "PLANCAB Plantilla: ", nullptr,
         " No existe la Plantilla. Borramos registros de Plantillas."},
        {"VERIFICA23", "PLANLIN Almacén: ", " Referencia ",
         " No existe en el almacén. Borramos registros de Plantillas."},
        {"VERIFICA24", "PLANLIN Plantilla: ", nullptr,
         " No existe la Plantilla. Borramos registros de Plantillas."},
    };
    // For "ALM" with "01" and "X1" the result is "Almacen:  01 Referencia: X1 No existe el
    // registro. Grabar datos."
    for (const Frase& f : frases) {
        if (cod != QLatin1String(f.codigo)) continue;
        // VERIFICA4 names the tariff, the second item.
        const QString dato = cod == QLatin1String("VERIFICA4") ? d2 : d1;
        QString t = QString::fromUtf8(f.primero) + dato;
        // Without `union_` the second item is dropped, which is why VERIFICA4 has to swap it in as
        // the first.
        if (f.union_) t += QString::fromUtf8(f.union_) + d2;
        return t + QString::fromUtf8(f.segundo);
    }
    return {}; // an unknown code: an empty text
}

void GrabaTextoProblema(const QString& texto) {
    db::Sesion& s = ses();
    // The text is spread over three fields of 50 characters: one of 70 fills LisTex and puts 20 in
    // LisPob, and anything beyond 150 is lost. ProblemasUsuario joins the three again in the same
    // order.
    QVariantMap campos{{QStringLiteral("LisUsu"), s.UsuarioActual},
                       {QStringLiteral("LisEmp"), s.EmpresaActual},
                       {QStringLiteral("LisTex"), texto.left(50)},
                       {QStringLiteral("LisPob"), texto.mid(50, 50)},
                       {QStringLiteral("LisPro"), texto.mid(100, 50)},
                       {QStringLiteral("LisMar"), false}};
    dao::Recordset& e = s.rsEmpresas;
    // With the company table closed or without a current row, the name comes from the session and
    // the address fields stay empty.
    const bool ficha = e.isOpen() && e.hasCurrent();
    const auto emp = [&](const char* campo) {
        return ficha && !e.value(campo).isNull() ? e.value(campo).toString() : QString();
    };
    campos[QStringLiteral("LisNom")] = ficha ? emp("EmpNom") : s.NombreEmpresa;
    campos[QStringLiteral("LisDom")] = emp("EmpDom");
    campos[QStringLiteral("LisPos")] = emp("EmpPos");
    campos[QStringLiteral("LisTel1")] = emp("EmpTel1");
    campos[QStringLiteral("LisTel2")] = emp("EmpTel2");
    campos[QStringLiteral("LisFax")] = emp("EmpFax");
    // LisCif holds the code of the active program when there is one, and the tax number otherwise.
    // During the history walk that program is the last one contabiliza set.
    campos[QStringLiteral("LisCif")] =
        s.ProgramaActivo.isEmpty() ? emp("EmpCIF") : s.ProgramaActivo;
    db::AnadeFila(s.rsLisErr, campos);
}

void GrabaProblema(const QString& codigo, const QString& dato1, const QString& dato2) {
    // An unknown code still adds a row, with an empty text.
    GrabaTextoProblema(TextoProblema(codigo, dato1, dato2));
}

QStringList ProblemasUsuario() {
    QStringList r;
    // Reads the signed-on user's rows in the order they were added.
    dao::Recordset q = ses().dbEmpresa.openRecordset(
        QStringLiteral("SELECT LisTex, LisPob, LisPro FROM LisErr WHERE LisUsu = ? ORDER BY idLis"),
        {ses().UsuarioActual}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        r << q.value("LisTex").toString() + q.value("LisPob").toString() +
                 q.value("LisPro").toString();
    return r;
}

QString FormulaProblemas() {
    const QString u = report::formulaLiteral(ses().UsuarioActual);
    // A range from the user to the same user picks exactly that user's rows; formulaLiteral turns
    // the name into a literal of the report's formula language.
    return QStringLiteral("{LisErr.LisUsu} in ") + u + QStringLiteral(" to ") + u;
}

void ImprimeProblemas() {
    // Static because InformeActual keeps its address after this function returns; it is reset on
    // every call so that nothing from the previous request stays in it.
    static reports::PeticionInforme r;
    r = reports::PeticionInforme();
    r.Destino = 0;
    r.TituloVentana = ses().NombreEmpresa;
    r.ArchivoDatos = ses().RutaBaseEmpresa;
    r.FormulaSeleccion = FormulaProblemas();
    r.ArchivoInforme = ses().CarpetaDatos + QStringLiteral("\\Reports\\LisErr.rpt");
    reports::InformeActual = &r;
    reports::CRXI::muestra(true);
}

// =============================================================================================
// Placeholder masters

void AgregaRegistroVacio(dao::Recordset& rs) {
    // Leaves the recordset with a new row being added: the caller sets the key and its own fields
    // and then has to save it, as guardaYSitua does.
    engine::NuevoRegistroVacio(rs);
}

namespace {

// Saves the row being added and stands on it.
void guardaYSitua(dao::Recordset& rs) {
    // In DAO, saving an added row leaves the current row where it was before, so the bookmark is
    // needed to stand on the new one.
    rs.update();
    rs.setBookmark(rs.lastModified());
}

} // namespace

void ClienteProvisional(const QString& cod) {
    dao::Recordset& rs = ses().rsClientes;
    // Leaves rsClientes standing on the new customer. Its CliIva is "G", so the "R" case of
    // ReconstruyeHistorico does not apply to it.
    AgregaRegistroVacio(rs);
    rs.setValue("CliCod", cod);
    rs.setValue("CliNom", kGrabarNombre);
    rs.setValue("CliIva", QStringLiteral("G"));
    rs.setValue("CliFac", QStringLiteral("F"));
    rs.setValue("CliCop", 1);
    rs.setValue("CliPais", QStringLiteral("N"));
    rs.setValue("CliCriterio", QStringLiteral("N"));
    guardaYSitua(rs);
}

namespace {

// The masters a walk has found or created, each code (as spelt) sought once, with what the walk
// reads of them.
struct MaestrosVistos {
    QHash<QString, QString> ivaCliente;     // customer -> CliIva
    QHash<QString, QString> nombreArticulo; // article -> ArtNom
    QSet<QString> otros;                    // "<table>\x1f<code>[\x1f<code>]"
    // The codes of the row before (the walk's rows come by warehouse and article).
    QString almacen, almacenArticulo, articulo, familia, zona;
};

// Works on the current row of rsHisto and makes sure that the masters it names exist. False means
// that the row itself has been deleted, so the caller must read nothing more from it. With
// `vistos` null nothing is remembered and each code is sought anew.
bool creaMaestrosFaltantes(MaestrosVistos* vistos) {
    db::Sesion& s = ses();
    dao::Recordset& h = s.rsHisto;
    const QString tip = h.value("HisTip").toString();
    const QString tlin = h.value("HisTLin").toString();
    // Referencing codes are compared without their trailing blanks (the masters' codes were
    // trimmed by the zeroing; the collation ignores case).
    const QString per = codigo(h.value("HisPer"));
    const QString alm = codigo(h.value("HisAlm"));
    const QString ref = codigo(h.value("HisRef"));
    const QString age = codigo(h.value("HisAge"));
    const QString fam = codigo(h.value("HisFam"));
    const QString zon = codigo(h.value("HisZon"));

    // A line of type "1" cannot be posted without both warehouse and article. The problem is
    // written before the deletion because its text comes from the row.
    if (tlin == QLatin1String("1") && (alm.isEmpty() || ref.isEmpty())) {
        GrabaProblema(QStringLiteral("HIS"), h.value("HisAlm").toString(),
                      h.value("HisRef").toString());
        h.remove();
        return false;
    }
    // The key of a master in `vistos`; empty when the walk keeps none.
    const auto clave = [&](const char* indice, const QString& c1, const QString& c2 = {}) {
        if (!vistos) return QString();
        QString k = QString::fromLatin1(indice) + QChar(0x1f) + c1;
        // A null `c2` means that it was not given, while an empty one still adds its separator, so
        // keys of one code and of two codes do not mix.
        if (!c2.isNull()) k += QChar(0x1f) + c2;
        return k;
    };
    // Without memory nothing counts as seen, and the check goes to the table.
    const auto visto = [&](const QString& k) { return vistos && vistos->otros.contains(k); };
    // Whether the row before named the same code (and so made sure of it); notes this one.
    const auto comoAntes = [&](QString MaestrosVistos::*ultimo, const QString& c) {
        // This test also stores: the code becomes the last one seen. Callers must therefore run it
        // for each row whose code they want noted, and a blank code is filtered out before it.
        if (!vistos) return false;
        if (vistos->*ultimo == c) return true;
        vistos->*ultimo = c;
        return false;
    };
    const auto asegura = [&](dao::Recordset& rs, const char* indice, const QVariantList& claves,
                             const std::function<void()>& alta, const QString& problema,
                             const QString& d1, const QString& d2 = {}) {
        // `alta` must leave the recordset adding a row, as the save follows directly. The seek at
        // the end brings back the chosen index with the recordset standing on the new record.
        if (!busca(rs, indice, claves)) {
            alta();
            guardaYSitua(rs);
            GrabaProblema(problema, d1, d2);
            busca(rs, indice, claves);
        }
    };
    const auto anota = [&](const QString& k) {
        if (vistos) vistos->otros.insert(k);
    };
    const auto simple = [&](dao::Recordset& rs, const char* campoCod, const char* campoNom,
                            const QString& cod, const QVariantMap& extra = {}) {
        // The code and the extra fields are captured by value because the returned function
        // outlives this call; only the recordset is held by reference.
        return [&rs, campoCod, campoNom, cod, extra] {
            AgregaRegistroVacio(rs);
            rs.setValue(campoCod, cod);
            rs.setValue(campoNom, kGrabarNombre);
            for (auto it = extra.begin(); it != extra.end(); ++it)
                rs.setValue(it.key(), it.value());
        };
    };

    // A walk that keeps the rows it posts into in memory finds them there (the seek that
    // reads them serves the check too).
    engine::AcumuladosEnMemoria* filas = vistos ? engine::AcumuladosEnMemoria::activo() : nullptr;
    // HisTip tells which master HisPer belongs to: "C" customers, "P" suppliers, "I" operators.
    // Customers have a map of their own because the walk later asks for their CliIva.
    if (tip == QLatin1String("C") && !per.isEmpty() &&
        !(vistos && vistos->ivaCliente.contains(per))) {
        if (filas) {
            // While rows are kept in memory, the customer is read through that store, so that
            // check and postings use the same row. A customer just created is asked for again to
            // bring it into the store.
            const engine::FilaMemoria* f = filas->fila(s.rsClientes, "CliCodKey", {per});
            if (!f) {
                ClienteProvisional(per);
                GrabaProblema(QStringLiteral("CLI"), per);
                f = filas->fila(s.rsClientes, "CliCodKey", {per});
            }
            if (f) vistos->ivaCliente.insert(per, f->value("CliIva").toString());
        } else {
            if (!busca(s.rsClientes, "CliCodKey", {per})) {
                ClienteProvisional(per);
                GrabaProblema(QStringLiteral("CLI"), per);
                busca(s.rsClientes, "CliCodKey", {per});
            }
            // A customer that could not be found again is left out of the map, and the next row
            // that names it seeks it once more.
            if (vistos && s.rsClientes.hasCurrent())
                vistos->ivaCliente.insert(per, s.rsClientes.value("CliIva").toString());
        }
    }
    // Suppliers and operators share the set of seen keys; the index name at the start of the key
    // keeps equal codes of different masters apart.
    if (tip == QLatin1String("P") && !per.isEmpty()) {
        const QString k = clave("ProCodKey", per);
        if (!visto(k)) {
            asegura(s.rsProve, "ProCodKey", {per},
                    simple(s.rsProve, "ProCod", "ProNom", per,
                           {{"ProIva", "G"}, {"ProFac", "F"}, {"ProCop", 1}}),
                    QStringLiteral("PRO"), per);
            anota(k);
        }
    }
    if (tip == QLatin1String("I") && !per.isEmpty()) {
        const QString k = clave("OpeCodKey", per);
        if (!visto(k)) {
            asegura(s.rsOperario, "OpeCodKey", {per}, simple(s.rsOperario, "OpeCod", "OpeNom", per),
                    QStringLiteral("OPE"), per);
            anota(k);
        }
    }
    // Two shortcuts come before the table: the same warehouse as in the row before, then the set
    // of codes seen. A blank code is not noted as the last one.
    if (!alm.isEmpty() && !comoAntes(&MaestrosVistos::almacen, alm)) {
        const QString k = clave("NAlmCodKey", alm);
        if (!visto(k)) {
            asegura(
                s.rsNomAlm, "NAlmCodKey", {alm},
                [&] {
                    s.rsNomAlm.addNew();
                    s.rsNomAlm.setValue("NAlmCod", alm);
                    s.rsNomAlm.setValue("NAlmNom", kGrabarNombre);
                },
                QStringLiteral("NOMALM"), alm);
            anota(k);
        }
    }
    // Articles do not go through `asegura`, since their name has to be remembered for the openings
    // even when the article already existed.
    if (!ref.isEmpty() && !(vistos && vistos->nombreArticulo.contains(ref))) {
        if (!busca(s.rsArticulo, "ArtCodKey", {ref})) {
            // The last pair of parentheses runs the function that `simple` returns, which starts
            // the new row; the next line saves it.
            simple(s.rsArticulo, "ArtCod", "ArtNom", ref,
                   {{"ArtIva", "ORDINA"}, {"ArtINom2", 0}, {"ArtMat", 0}})();
            guardaYSitua(s.rsArticulo);
            GrabaProblema(QStringLiteral("ART"), ref);
            busca(s.rsArticulo, "ArtCodKey", {ref});
        }
        if (vistos && s.rsArticulo.hasCurrent())
            vistos->nombreArticulo.insert(ref, s.rsArticulo.value("ArtNom").toString());
    }
    // The single & makes both calls run. With && the article would not be noted when the warehouse
    // changes: after 01/X1 and 02/X2, a row 02/X1 would be taken for the pair just seen and its
    // stock row would not be checked.
    if (tlin == QLatin1String("1") &&
        !(comoAntes(&MaestrosVistos::almacenArticulo, alm) &
          comoAntes(&MaestrosVistos::articulo, ref))) {
        const QString k = clave("AlmCodKey", alm, ref);
        if (!visto(k)) {
            // Looks in the memory store when there is one, so that the row found serves the
            // postings too, and seeks in the table otherwise.
            const auto hay = [&](dao::Recordset& rs, const char* indice, const QVariantList& c) {
                return filas ? filas->fila(rs, indice, c) != nullptr : busca(rs, indice, c);
            };
            // When the store does not find the row, `asegura` seeks it in the table once more
            // before creating it.
            if (!hay(s.rsAlmacen, "AlmCodKey", {alm, ref}))
                asegura(
                    s.rsAlmacen, "AlmCodKey", {alm, ref},
                    [&] {
                        AgregaRegistroVacio(s.rsAlmacen);
                        s.rsAlmacen.setValue("AlmCod", alm);
                        s.rsAlmacen.setValue("AlmArt", ref);
                        s.rsAlmacen.setValue("AlmIva", QStringLiteral("0"));
                        s.rsAlmacen.setValue("AlmSer", QStringLiteral("N"));
                        s.rsAlmacen.setValue("AlmCon", QStringLiteral("1"));
                    },
                    QStringLiteral("ALM"), alm, ref);
            anota(k);
        }
    }
    if (!age.isEmpty()) {
        const QString k = clave("AgeCodKey", age);
        if (!visto(k)) {
            asegura(
                s.rsAgentes, "AgeCodKey", {age},
                simple(s.rsAgentes, "AgeCod", "AgeNom", age, {{"AgeTVen", "L"}, {"AgeTCom", "I"}}),
                QStringLiteral("AGE"), age);
            anota(k);
        }
    }
    // Rows of one article tend to carry one family, so comparing with the row before saves most
    // lookups; the set catches codes that come back later.
    if (!fam.isEmpty() && !comoAntes(&MaestrosVistos::familia, fam)) {
        const QString k = clave("FamCodKey", fam);
        if (!visto(k)) {
            asegura(s.rsFamilias, "FamCodKey", {fam},
                    simple(s.rsFamilias, "FamCod", "FamNom", fam, {{"FamNiv", 1}}),
                    QStringLiteral("FAM"), fam);
            anota(k);
        }
    }
    if (!zon.isEmpty() && !comoAntes(&MaestrosVistos::zona, zon)) {
        const QString k = clave("ZonCodKey", zon);
        if (!visto(k)) {
            asegura(s.rsZonas, "ZonCodKey", {zon}, simple(s.rsZonas, "ZonCod", "ZonNom", zon),
                    QStringLiteral("ZON"), zon);
            anota(k);
        }
    }
    return true;
}

} // namespace

bool CreaMaestrosFaltantes() {
    // For a single movement: without memory of earlier rows, each master found or created is left
    // as the current row of its recordset.
    return creaMaestrosFaltantes(nullptr);
}

// =============================================================================================
// Zeroing

// The figures that only the header and collections passes rebuild (agents' commissions, the
// customers' collection risk, the carriers' cash on delivery) are zeroed only when those passes
// run after the history: until then the run keeps them as they are.
bool& PasosDeCabecerasYCobros() {
    // One value for the whole program, handed out by reference. Whoever sets it to false must set
    // it back, or later runs also stop after the history.
    static bool hay = true;
    return hay;
}

void BorraAcumulados(ProcesoLargo& p) {
    db::Sesion& s = ses();
    const bool todo = PasosDeCabecerasYCobros();
    // One row per table to be zeroed. The range `desde` to `hasta` holds field positions, so a
    // column added before or inside it in the table's layout means changing these numbers.
    struct Tabla {
        dao::Recordset* rs;
        const char* indice;
        const char* titulo;
        int desde, hasta;
        QStringList otros; // more fields set to 0
        // Row by row, for what a statement cannot do as the program does (codes in capitals,
        // mandate references): whether the row needs it, and the change on the row in edit.
        std::function<bool(const dao::Recordset&)> necesita;
        // `propio` and `necesita` go together: a table with the first is walked row by row and
        // calls the second on each row. `muestra` names the field shown as progress.
        std::function<void(dao::Recordset&)> propio;
        const char* muestra;
    };
    // The list of fields is copied into the returned function, which is stored in the table below
    // and runs later. A code such as "c01 " needs the change, as normaliza gives "C01".
    const auto codigosNormalizados = [](QList<const char*> campos) {
        return [campos](const dao::Recordset& rs) {
            for (const char* c : campos) {
                const QString v = rs.value(c).toString();
                if (normaliza(v) != v) return true;
            }
            return false;
        };
    };
    const auto normalizaCampos = [](QList<const char*> campos) {
        return [campos](dao::Recordset& rs) {
            for (const char* c : campos) {
                const QString v = rs.value(c).toString();
                // Writes just the fields that differ, so an index on a code already in order is
                // not touched.
                if (normaliza(v) != v) rs.setValue(c, normaliza(v));
            }
        };
    };
    const auto sinMandato = [](const dao::Recordset& rs) {
        return rs.value("CliMandato").toString().trimmed().isEmpty();
    };
    const auto clientes = [&](dao::Recordset& rs) {
        // The code is put in order first because the mandate reference is made from it: code "c01
        // " with tax number "T1" gives "C01/T1". The result is cut to 35 characters.
        normalizaCampos({"CliCod"})(rs);
        // A mandate reference already given stays with its date (a bank knows it by that
        // reference); a customer without one gets "code/tax id" of 31/10/2009.
        if (rs.value("CliMandato").toString().trimmed().isEmpty()) {
            rs.setValue("CliMandato", (rs.value("CliCod").toString() + QLatin1Char('/') +
                                       rs.value("CliDni").toString())
                                          .left(35));
            rs.setValue("CliFechaMandato", QDate(2009, 10, 31));
        }
    };
    const QStringList existencias{QStringLiteral("AlmSIni"),  QStringLiteral("AlmSAct"),
                                  QStringLiteral("AlmSPenR"), QStringLiteral("AlmSPenS"),
                                  QStringLiteral("AlmSRes"),  QStringLiteral("AlmSReg")};
    // The third risk field joins the list only if the collections pass will run afterwards to
    // build it again.
    QStringList riesgos{QStringLiteral("CliRie1A"), QStringLiteral("CliRie2A")};
    if (todo) riesgos << QStringLiteral("CliRie3A");
    const auto codigoCliente = codigosNormalizados({"CliCod"});
    // Envios and Fiscal have no figures, hence the -1, and are here for their codes. For agents
    // and carriers -1 switches the range off when the header and collections passes will not run,
    // whatever `hasta` says.
    const QList<Tabla> tablas = {
        {&s.rsEnvios,
         "EnvCodKey",
         "Fichero de Direcciones de Envios",
         -1,
         -1,
         {},
         codigosNormalizados({"EnvCod", "EnvCli"}),
         normalizaCampos({"EnvCod", "EnvCli"}),
         "EnvCod"},
        {&s.rsFiscal,
         "FisCodKey",
         "Fichero de Direcciones Fiscales",
         -1,
         -1,
         {},
         codigosNormalizados({"FisCod", "FisCli"}),
         normalizaCampos({"FisCod", "FisCli"}),
         "FisCod"},
        {&s.rsClientes, "CliCodKey", "Borrando acumulados de clientes", 47, 70, riesgos,
         [&](const dao::Recordset& rs) { return codigoCliente(rs) || sinMandato(rs); }, clientes,
         "CliCod"},
        {&s.rsProve,
         "ProCodKey",
         "Borrando acumulados de proveedores",
         38,
         49,
         {},
         codigosNormalizados({"ProCod"}),
         normalizaCampos({"ProCod"}),
         "ProCod"},
        {&s.rsAlmacen,
         "AlmCodKey",
         "Borrando acumulados de almacenes",
         18,
         65,
         existencias,
         {},
         {},
         nullptr},
        {&s.rsAgentes,
         "AgeCodKey",
         "Borrando acumulados de agentes",
         todo ? 8 : -1,
         55,
         {},
         {},
         {},
         nullptr},
        {&s.rsFamilias, "FamCodKey", "Borrando acumulados de familias", 5, 28, {}, {}, {}, nullptr},
        {&s.rsZonas, "ZonCodKey", "Borrando acumulados de zonas", 2, 25, {}, {}, {}, nullptr},
        {&s.rsTraspo,
         "TrasCodKey",
         "Borrando acumulados de transportistas",
         todo ? 7 : -1,
         30,
         {},
         {},
         {},
         nullptr},
        {&s.rsSeries, "SerCodKey", "Borrando acumulados de series", 12, 35, {}, {}, {}, nullptr},
    };
    for (const Tabla& t : tablas) {
        dao::Recordset& rs = *t.rs;
        // The special rows go before the count is taken, so they are neither filled nor zeroed,
        // and a table that held nothing else is skipped.
        if (&rs == &s.rsAlmacen)
            for (const char* especial : {"@REGUL", "@CONJU"})
                s.dbEmpresa.execute(QStringLiteral("DELETE * FROM Almacen WHERE AlmCod = ?"),
                                    {QString::fromLatin1(especial)});
        if (rs.recordCount() == 0) continue;
        p.titulo(1, QString::fromUtf8(t.titulo));
        p.titulo(2, QString());
        p.compruebaParada();
        // Empty fields filled and the accumulators zeroed for the whole table at once; only
        // the rows whose codes or mandate change are visited one by one.
        rellenaNulosTabla(rs);
        // Tables without `propio` need no visit to their rows: the statements before and after
        // this block do their work.
        if (t.propio) {
            // The fields the check and the change read and write, as a query over the rows as
            // they are now (a code changed on the way does not move a row in the walk).
            static const QHash<QString, QString> campos{
                {QStringLiteral("Envios"), QStringLiteral("EnvTip, EnvCli, EnvCod")},
                {QStringLiteral("Fiscal"), QStringLiteral("FisTip, FisCli, FisCod")},
                {QStringLiteral("Clientes"),
                 QStringLiteral("CliCod, CliMandato, CliDni, CliFechaMandato")},
                {QStringLiteral("Prove"), QStringLiteral("ProCod")}};
            // Customers are sorted by the first field of the list, CliCod, as section 0 to 0 takes
            // that one alone. For the others 0 to -1 takes the whole list, which for Envios gives
            // EnvTip, EnvCli, EnvCod.
            dao::Recordset q = s.dbEmpresa.openRecordset(
                QStringLiteral("SELECT ") + campos.value(rs.tableName()) + QStringLiteral(" FROM ") +
                    rs.tableName() + QStringLiteral(" ORDER BY ") +
                    campos.value(rs.tableName()).section(QLatin1Char(','), 0,
                                                         &rs == &s.rsClientes ? 0 : -1),
                {}, dao::RecordsetType::Dynaset);
            q.setLockEdits(false); // the company is ours alone for the run
            for (; !q.eof(); q.moveNext()) {
                p.registro([&] { return q.value(t.muestra).toString(); });
                // Rows already in order are not opened for edit, so on a company rebuilt before,
                // few rows or none are written.
                if (!t.necesita(q)) continue;
                q.edit();
                t.propio(q);
                q.update();
            }
        }
        // Comes after the Null filling, and sets the whole range to 0 whatever it held; the
        // history then adds to these zeros.
        cerosTabla(rs, t.desde, t.hasta, t.otros);
        // The average cost of stock articles (services keep theirs).
        if (&rs == &s.rsAlmacen)
            cerosTabla(rs, -1, -1, {QStringLiteral("AlmPreM")},
                       QStringLiteral("AlmSer = 'N' COLLATE BINARY"));
    }
}

// =============================================================================================
// Rebuild from the movement history

namespace {

// A year-end mark is known either by its article and warehouse together or by its text alone. It
// is no real movement: it is not posted, and no masters are created for its codes.
bool esMarcaCierre(const dao::Recordset& h) {
    return (h.value("HisRef").toString().trimmed() == QLatin1String("ANUALGESTI.VORN") &&
            h.value("HisAlm").toString().trimmed() == QLatin1String("CIERRE")) ||
           h.value("HisTex").toString().trimmed() == QLatin1String("CIERRE");
}

// Posts one line to the accumulators that its HisLin calls for, or takes it back when `signo` is
// -1. Both directions go through this same code, so that a withdrawal touches what the posting
// touched. Values of HisLin not listed here post nothing.
void contabiliza(const engine::LineaHisto& l, int mes, int signo) {
    db::Sesion& s = ses();
    engine::ContextoContable ctx;
    ctx.modoRiesgo = -1; // silent: no risk-limit notice
    // The session and the context must name the same program. It is left set on return, so
    // problems noted afterwards carry it.
    const auto programa = [&](const char* p) {
        ctx.programa = QString::fromLatin1(p);
        s.ProgramaActivo = ctx.programa;
    };
    const double coste = l.coste();
    const QString cliente = QLatin1String(db::AcuCliente);
    const QString proveedor = QLatin1String(db::AcuProveedor);
    const auto almacen = [&] {
        engine::ActualizaAlmacen(l, signo, -signo, mes, l.HisCan, l.HisPre, l.HisImp, ctx);
    };
    const auto zonaFamilia = [&] {
        engine::ActualizaZonaFamilia(QLatin1String(db::AcuZona), l, l.HisZon, signo, mes, l.HisImp,
                                     coste, ctx);
        engine::ActualizaZonaFamilia(QLatin1String(db::AcuFamilia), l, l.HisFam, signo, mes,
                                     l.HisImp, coste, ctx);
    };
    const QString& lin = l.HisLin;
    // On the customer side a delivery note reaches customer, stock, series, zone and family. Other
    // values of HisTip go to the supplier branch, which posts to supplier and stock.
    if (lin == QLatin1String("ALB")) {
        if (l.HisTip == QLatin1String("C")) {
            programa("PCABECE");
            engine::ActualizaPersona(cliente, l, signo, mes, l.HisImp, coste, -1, ctx);
            almacen();
            engine::ActualizaSerie(l, l.HisSer, signo, mes, l.HisImp, coste, ctx);
            zonaFamilia();
        } else {
            programa("PACTPRO");
            engine::ActualizaPersona(proveedor, l, signo, mes, l.HisImp, coste, -1, ctx);
            almacen();
        }
    } else if (lin == QLatin1String("PCL")) {
        programa("PPEDCLI");
        almacen();
        // The pending-order risk the order editor keeps (only pending lines count).
        if (l.HisTip == QLatin1String("C"))
            engine::ActualizaPersona(cliente, l, signo, mes, l.HisImp, coste, -1, ctx);
    } else if (lin == QLatin1String("PPR")) {
        programa("PPEDPRO");
        almacen();
    } else if (lin == QLatin1String("FAC")) {
        // Direct invoices reach the same five accumulators as customer delivery notes, under their
        // own program.
        programa("PFACDIR");
        almacen();
        engine::ActualizaPersona(cliente, l, signo, mes, l.HisImp, coste, -1, ctx);
        engine::ActualizaSerie(l, l.HisSer, signo, mes, l.HisImp, coste, ctx);
        zonaFamilia();
    } else if (lin == QLatin1String("PRE") || lin == QLatin1String("PRO")) {
        // The reserved stock of quotes and proformas, as their editors post it.
        programa(lin == QLatin1String("PRE") ? "PPRESU" : "PPROFOR");
        almacen();
    } else if (lin == QLatin1String("INT")) {
        programa("PINTERNO");
        almacen();
        // An internal line posts to the customer accumulators when it carries a HisPer2; stock,
        // zone and family are posted in both cases.
        if (!l.HisPer2.isEmpty())
            engine::ActualizaPersona(cliente, l, signo, mes, l.HisImp, coste, -1, ctx);
        zonaFamilia();
    }
}

} // namespace

void RetiraMovimientoActual() {
    const dao::Recordset& h = ses().rsHisto;
    // Takes the movement on which rsHisto stands out of the accumulators, so it must run while the
    // row still holds the values that were posted. Closing marks were not posted, so there is
    // nothing to take back.
    if (esMarcaCierre(h)) return;
    const QString mov = h.value("HisTMov").toString();
    // Openings and "RA" movements set the stock to a value and add nothing, so subtracting them
    // would leave a wrong figure.
    if (mov == QLatin1String("A ") || mov == QLatin1String("RA")) return;
    engine::LineaHisto l = engine::LineaHisto::desdeHisto(h);
    // Trims the same codes as the history walk does, so that the withdrawal finds the same
    // accumulator rows.
    for (QString* c :
         {&l.HisPer, &l.HisPer2, &l.HisAlm, &l.HisRef, &l.HisZon, &l.HisFam, &l.HisSer})
        *c = recortaDerecha(*c);
    // A line without a valid date has no month to post to; the walk passes over it as well, and
    // both stay in step.
    if (l.HisFec.isValid()) contabiliza(l, l.HisFec.month(), -1);
}

void ReconstruyeHistorico(ProcesoLargo& p) {
    db::Sesion& s = ses();
    dao::Recordset& h = s.rsHisto;
    // With no history nothing is posted, and the figures stay as the zeroing left them.
    if (h.recordCount() == 0) return;
    p.titulo(0, QStringLiteral("Fichero Historico de Movimientos"));
    p.titulo(1, QStringLiteral(" Actualizando movimientos "));
    p.titulo(2, QString());
    // Movements of the special warehouses go before the Nulls are filled and the total is taken,
    // so the progress count does not include them.
    for (const char* especial : {"@REGUL", "@CONJU"})
        s.dbEmpresa.execute(QStringLiteral("DELETE * FROM Histo WHERE HisAlm = ?"),
                            {QString::fromLatin1(especial)});
    // Empty fields filled for the whole table at once. The walk then changes no field of its
    // index (HisAlm, HisRef, HisFec, IdHis) and goes through the table as it stands.
    rellenaNulosTabla(h);
    const qint64 total = h.recordCount();
    qint64 n = 0;
    h.setLockEdits(false);
    // Lives as long as the walk, so a master is checked at its first mention and not at each of
    // its movements.
    MaestrosVistos vistos;
    // The run holds the company alone in one transaction: the rows posted into stay in memory
    // until the walk ends, and each is written once.
    engine::AcumuladosEnMemoria filas;
    // The walk comes by warehouse and article: a stock row is done once the walk leaves it.
    filas.escribeAlDejar(s.rsAlmacen);
    // The index goes by warehouse, article and date, and the figures depend on that: an opening
    // sets the stock and the movements after it add to it. A `return` in the body ends the current
    // row only.
    recorreEnOrden(h, QStringLiteral("HisAlmRefKey"), [&] {
        p.contador(++n, total);
        // The series in capitals (blanks alone: no series), the movement code of two
        // characters; a row that needs neither is not written again.
        const QString serieAntes = h.value("HisSer").toString();
        QString serie = serieAntes.toUpper();
        if (serie.trimmed().isEmpty()) serie.clear();
        QString mov = h.value("HisTMov").toString();
        // Pads "A" to "A ", the form that the comparisons below and RetiraMovimientoActual expect.
        const QString movNuevo = mov.size() < 2 ? mov.leftJustified(2, QLatin1Char(' ')) : mov;
        if (serie != serieAntes || movNuevo != mov) {
            h.edit();
            h.setValue("HisSer", serie);
            h.setValue("HisTMov", movNuevo);
            h.update();
        }
        p.registro([&] {
            return QStringLiteral("Tipo:") + h.value("HisTip").toString() +
                   QStringLiteral(" Serie ") + h.value("HisSer").toString() +
                   QStringLiteral(" Fecha ") +
                   h.value("HisFec").toDate().toString(QStringLiteral("dd/MM/yyyy")) +
                   QStringLiteral(" Nº Mov.") + h.value("IdHis").toString();
        });
        // Checked before the masters, or the mark's own codes would end up as a warehouse and an
        // article.
        if (esMarcaCierre(h)) return;
        // False means that the row has just been deleted, so the rest of the body must not read
        // it.
        if (!creaMaestrosFaltantes(&vistos)) return;
        mov = h.value("HisTMov").toString();
        const bool apertura = mov == QLatin1String("A ");
        const QString per = codigo(h.value("HisPer"));
        const QString ref = codigo(h.value("HisRef"));
        // Applies to customer lines with HisIva 8 whose customer has CliIva "R"; the value comes
        // from the map that creaMaestrosFaltantes filled a moment ago. Openings are left out.
        if (h.value("HisTip").toString() == QLatin1String("C") && !apertura &&
            h.value("HisIva").toDouble() == 8 && !per.isEmpty() &&
            vistos.ivaCliente.value(per) == QLatin1String("R")) {
            h.edit();
            h.setValue("HisRec", 1);
            h.update();
        }
        // Openings take the present name of the article as their description, so a renamed article
        // shows its current name there.
        if (apertura && !ref.isEmpty() && vistos.nombreArticulo.contains(ref)) {
            h.edit();
            h.setValue("HisDes", vistos.nombreArticulo.value(ref));
            h.update();
        }
        if (apertura || mov == QLatin1String("RA")) {
            // The row comes from the memory store, the same copy that the postings use, so the
            // stock set here is the one later movements add to.
            engine::FilaMemoria* a =
                filas.fila(s.rsAlmacen, "AlmCodKey", {codigo(h.value("HisAlm")), ref});
            if (!a) return;
            const double can = h.value("HisCan").toDouble();
            // An "RA" movement sets the present stock but leaves the initial stock of the opening
            // in place.
            if (apertura) a->setValue("AlmSIni", can);
            // The year-end close carries a negative closing stock as the initial stock while
            // the new year starts at the stock its opening records in HisAct (0): a recovery
            // after the close keeps that starting stock.
            const double act = h.value("HisAct").toDouble();
            // An opening of -5 with HisAct 0 gives AlmSIni -5 and AlmSAct 0; one of 12 gives 12 in
            // both. With -5 in HisAct as well, the stock starts at -5.
            a->setValue("AlmSAct", apertura && can < 0 && act >= 0 ? act : can);
            // Services, whose AlmSer is not "N", keep their prices, just as BorraAcumulados leaves
            // their average cost alone.
            if (a->value("AlmSer").toString() == QLatin1String("N")) {
                a->setValue("AlmPreM", h.value("HisPre").toDouble());
                a->setValue("AlmPreU", h.value("HisPre").toDouble());
            }
            // Setting the stock is all these movements do; going on to contabiliza would count the
            // quantity a second time.
            return;
        }
        engine::LineaHisto l = engine::LineaHisto::desdeHisto(h);
        // The codes are trimmed in the copy, not in the row: they belong to the index being
        // walked, and the masters are kept without trailing blanks.
        for (QString* c :
             {&l.HisPer, &l.HisPer2, &l.HisAlm, &l.HisRef, &l.HisZon, &l.HisFam, &l.HisSer})
            *c = recortaDerecha(*c);
        if (!l.HisFec.isValid()) return;
        contabiliza(l, l.HisFec.month(), 1);
    });
    // Writes the rows still held in memory. Without this call the customers, series and other rows
    // posted into would keep their old figures in the tables.
    filas.escribe();
    p.ocultaBarra();
}

// True needs both the step to have ended well and the posting to have gone through. `verificar`
// adds the check of the files.
bool ReconstruyeFicheros(ProcesoLargo& p, bool verificar) {
    bool hecho = false;
    const bool ok = p.paso(QStringLiteral("Reconstrucción de Ficheros"), [&] {
        QString error;
        // The pass under way, named in a failure.
        const char* enCurso = "";
        // Notes the name before running the pass, so after a failure `enCurso` still holds the one
        // that stopped.
        const auto pasada = [&](const char* nombre, void (*cuerpo)(ProcesoLargo&)) {
            enCurso = nombre;
            cuerpo(p);
        };
        // The passes form one posting: either they all count or, as the failure text says, nothing
        // has changed.
        hecho = engine::Contabilizacion::ejecutaUnaVez(
            [&] {
                // The order matters. Zeroing comes first, as a posting over old figures would
                // count movements twice, and the header, invoice and collection passes come after
                // the history.
                pasada("Puesta a cero de acumulados", BorraAcumulados);
                pasada("Saldos Anuales", DepuraSaldosAnuales);
                if (verificar) pasada("Verificación de Archivos", VerificaArchivos);
                pasada("Histórico de Movimientos", ReconstruyeHistorico);
                // Ends the list here without failing: the run still counts as done, with the
                // figures of the later passes kept as they were.
                if (!PasosDeCabecerasYCobros()) return;
                pasada("Cabeceras de Documentos", ReconstruyeCabeceras);
                pasada("Facturas Emitidas", ReconstruyeEmisiones);
                pasada("Cobros", ReconstruyeCobros);
                pasada("Histórico de Facturas", ReconstruyeFacturas);
                pasada("Liquidaciones", ReconstruyeLiquidaciones);
                pasada("Recibos", ReconstruyeRecibos);
            },
            &error);
        if (!hecho) {
            p.anotaFallo(QStringLiteral("Reconstrucción de Ficheros"),
                         error + QStringLiteral(" (") + QString::fromUtf8(enCurso) +
                             QStringLiteral("). Este paso no ha cambiado nada."));
            return;
        }
        // What the postings had to say (a series or counterpart that does not exist), once
        // per text, into the problem list.
        const QStringList textos = p.mensajes();
        // Forgotten once copied, so that the notices now going into the problem list are not
        // reported a second time.
        p.olvidaMensajes();
        // A posting of its own, after the rebuild has been closed; it is not opened when there is
        // nothing to write.
        if (!textos.isEmpty())
            engine::Contabilizacion::ejecuta([&] {
                for (const QString& t : textos)
                    GrabaTextoProblema(t);
            });
    });
    return ok && hecho;
}

// =============================================================================================
// Repair and compaction

bool ReparayCompacta(ProcesoLargo& p) {
    db::Sesion& s = ses();
    // The search ignores capitals. What stands before the file name is the folder with its
    // separator, so further names can be joined to it directly. A path without that name has
    // nothing to compact, which is reported as success.
    const int pos = s.RutaBaseEmpresa.indexOf(kBaseTrabajo, 0, Qt::CaseInsensitive);
    if (pos < 0) return true;
    const QString carpeta = s.RutaBaseEmpresa.left(pos);
    // Must come before the company is closed, as it uses the open connection.
    for (const char* especial : {"@REGUL", "@CONJU"})
        s.dbEmpresa.execute(QStringLiteral("DELETE * FROM Almacen WHERE AlmCod = ?"),
                            {QString::fromLatin1(especial)});
    // The file cannot be replaced while this program holds it open.
    ProcesoLargo::cierraEmpresa();
    bool ok = true;
    try {
        // These copies stand in the same `try` as the compaction: if one of them fails, the
        // database is not compacted.
        for (const char* t : {"CabAux", "CabPan", "EtiArt", "HistoCon"})
            db::CopiaTablaBase0(QString::fromLatin1(t));
        QFile::remove(carpeta + QStringLiteral("NewGes.mdb"));
        dao::Workspace::compactInPlace(s.RutaBaseEmpresa, db::ConexionEmpresa());
    } catch (const dao::DaoError& e) {
        ok = false;
        // DAO may report several errors for one failure; each is shown, but a single entry goes
        // into the list of failures.
        for (const auto& item : e.errors())
            vb::MsgBox(QStringLiteral("¡Falló la Reparación\rNúmero de error: %1\r%2")
                           .arg(item.number)
                           .arg(item.description));
        p.anotaFallo(QStringLiteral("Reparación y Compactación de Datos"),
                     QStringLiteral("Número de error: %1 %2. La empresa sigue con su base de "
                                    "datos anterior.")
                         .arg(e.number())
                         .arg(e.description()));
    }
    // The company open again (exclusively): on the new file, or on the old one after a failure.
    try {
        // Runs after a failed compaction as well, so that the program is not left without an open
        // company.
        ProcesoLargo::reabreExclusiva();
    } catch (const dao::DaoError& e) {
        // Another workstation came in while the file was closed: the company opens shared and
        // the run goes no further.
        ProcesoLargo::cierraEmpresa();
        db::AbreFicheros();
        p.anotaFallo(
            QStringLiteral("Reparación y Compactación de Datos"),
            QStringLiteral("otro puesto ha abierto la empresa (%1).").arg(e.description()));
        // Both kinds of failure return false but leave different states: shared here, exclusive
        // when only the compaction failed.
        return false;
    }
    return ok;
}

// =============================================================================================
// Packed copies

QString SelloFecha(const QDateTime& m) {
    // Year first and fixed widths make the names sort by time, and hyphens stand where a time
    // would have colons, which Windows does not allow in file names: 2009-10-31-09-05-00.
    return m.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

namespace {

// Copies the database into a working folder and packs that copy into the company's folder. `error`
// may be null and is written only on failure.
bool empaqueta(const QString& archivo, QString* error) {
    db::Sesion& s = ses();
    // Working folders of a packing that was killed half-way go first.
    QDir carpeta(db::CarpetaEmpresa());
    // Hidden is needed in the filter because names that begin with a dot count as hidden on some
    // systems. Every folder with this prefix goes, so two packings of one company must not run at
    // once.
    for (const QString& resto :
         carpeta.entryList({QStringLiteral(".empaquetado-*")}, QDir::Dirs | QDir::Hidden))
        QDir(carpeta.filePath(resto)).removeRecursively();
    // The folder removes itself when `tmp` goes out of scope, so each return below cleans up; the
    // X letters are replaced to give a name not yet in use.
    QTemporaryDir tmp(db::CarpetaEmpresa() + QStringLiteral("/.empaquetado-XXXXXX"));
    if (!tmp.isValid()) {
        if (error) *error = QStringLiteral("No se puede crear la carpeta temporal de la copia.");
        return false;
    }
    try {
        // The archive is made from this copy and not from the database in use. It bears the usual
        // file name, so that is the name found when unpacking.
        dao::Workspace::copyDatabaseFile(s.RutaBaseEmpresa, tmp.filePath(kBaseTrabajo));
    } catch (const dao::DaoError& e) {
        if (error) *error = e.description();
        return false;
    }
    // Packs the named file alone, taken from the working folder, so the archive holds no folders
    // of this machine.
    const os::ResultadoArchivo r = os::empaquetaZip(
        db::CarpetaEmpresa() + QLatin1Char('/') + archivo, tmp.path(), {kBaseTrabajo});
    if (!r.ok && error) *error = r.error;
    return r.ok;
}

} // namespace

bool EmpaquetaEmpresa(QString* error) {
    // The name is the company code alone, so each call aims at the same file;
    // EmpaquetaCopiaFechada adds the time and gives a new one.
    return empaqueta(ses().EmpresaActual + QStringLiteral(".zip"), error);
}

QString EmpaquetaCopiaFechada(const QDateTime& momento, QString* error) {
    const QString nombre =
        ses().EmpresaActual + QLatin1Char('_') + SelloFecha(momento) + QStringLiteral(".zip");
    // Returns the file name without its folder; an empty text means failure, with the reason in
    // `error`.
    return empaqueta(nombre, error) ? nombre : QString();
}

} // namespace tools
