/*
 * Opens the databases shared by all companies into the session, bringing older table layouts up to
 * the catalogue's on the way, and closes them again. AbreBasesCompartidas drives the work: it
 * opens each table, hands Usuario and Empresas to their Amplia functions, and creates Autoriza or
 * FacturaE when they are missing. Upgrade steps mostly run through sigue, so one failure is shown
 * and the next step still runs, whereas errors in the opening itself mostly reach the caller.
 * Recordsets are closed before their table's columns change and reopened afterwards.
 */
#include "db/Compartidas.h"

#include "db/Apertura.h"
#include "db/Catalogo.h"
#include "db/Esquema.h"
#include "db/Ganchos.h"
#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"

#include <QFileInfo>

namespace db {

namespace {

QString rutaAcceso() { return RutaEnDatos(QStringLiteral("Acceso.mdb")); }
QString rutaEmpresas() { return RutaEnDatos(QStringLiteral("Empresas.mdb")); }
QString rutaPostal() { return RutaEnDatos(QStringLiteral("Postal.mdb")); }

// Takes the column's definition from the catalogue, so upgraded tables get the same type and size
// as new ones. Both lookups are dereferenced unchecked: the table and field names must exist
// there.
dao::FieldDef campoDe(BaseDatos base, const char* tabla, const char* campo) {
    return aFieldDef(*db::tabla(base, QString::fromLatin1(tabla))->campo(QString::fromLatin1(campo)));
}

// Runs one step; an error is shown and the procedure goes on with its next step.
template <typename F>
void sigue(F&& f) {
    // Only DaoError is caught; any other exception leaves the whole procedure.
    try {
        f();
    } catch (const dao::DaoError& e) {
        MuestraErrorDao(e);
    }
}

// A failed close is ignored, and the variable is replaced by an empty recordset either way, so no
// caller goes on using the old one.
void cierra(dao::Recordset& rs) {
    try {
        if (rs.isOpen()) rs.close();
    } catch (const dao::DaoError&) {
    }
    rs = dao::Recordset();
}

void cierra(dao::Database& d) {
    try {
        if (d.isOpen()) d.close();
    } catch (const dao::DaoError&) {
    }
    d = dao::Database();
}

}  // namespace

void AbreBasesCompartidas() {
    Sesion& s = sesion();
    const QString acceso = ConexionAcceso();
    s.dbAcceso = dao::Database::open(rutaAcceso(), false, false, acceso);
    s.rsUsuario = s.dbAcceso.openTable(QStringLiteral("Usuario"));
    // The recordset opened just above is closed and reopened inside this call, so rsUsuario sees
    // any columns added.
    AmpliaTablaUsuario(QStringLiteral("dbUsuario"));
    // The rights' and denials' tables are only held open (other workstations see them in use):
    // they go on the users table's handle.
    s.dbAccesoPermiso = s.dbAcceso;
    s.rsPermiso = s.dbAccesoPermiso.openTable(QStringLiteral("Permiso"));
    s.dbAccesoAutoriza = s.dbAcceso;
    try {
        s.rsAutoriza = s.dbAccesoAutoriza.openTable(QStringLiteral("Autoriza"));
    } catch (const dao::DaoError& e) {
        // Only a missing table leads to its creation; any other error goes to the caller. If the
        // creation fails, the second openTable throws and the caller hears of it that way.
        if (e.number() != dao::err::ObjectNotFound) throw;
        CreaTablasAcceso(QStringLiteral("dbAutoriza"));
        s.rsAutoriza = s.dbAccesoAutoriza.openTable(QStringLiteral("Autoriza"));
    }

    s.dbEmpresas = dao::Database::open(rutaEmpresas());
    s.rsEmpresas = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
    AmpliaTablaEmpresas(QStringLiteral("dbEmp"));
    s.dbEmpresasFacE = dao::Database::open(rutaEmpresas());
    try {
        s.rsFacturaE = s.dbEmpresasFacE.openTable(QStringLiteral("FacturaE"));
    } catch (const dao::DaoError& e) {
        if (e.number() != dao::err::ObjectNotFound) throw;
        // This returns only with the table copied; a failed copy ends in TerminaPrograma.
        CopiaTablaFacturaE();
        s.rsFacturaE = s.dbEmpresasFacE.openTable(QStringLiteral("FacturaE"));
    }
    // Tables copied from an older template lack the seller's trade name.
    if (!s.dbEmpresasFacE.tableDef(QStringLiteral("FacturaE")).findField(QStringLiteral("EmpNom"))) {
        cierra(s.rsFacturaE);
        s.dbEmpresasFacE.appendField(QStringLiteral("FacturaE"), campoDe(BaseDatos::Empresas, "FacturaE", "EmpNom"));
        s.rsFacturaE = s.dbEmpresasFacE.openTable(QStringLiteral("FacturaE"));
    }

    // Only looked up, never in a transaction: one handle for its three tables.
    s.dbPostal = dao::Database::open(rutaPostal());
    s.dbPostal2 = s.dbPostal;
    s.dbPostal3 = s.dbPostal;
    s.rsPostal = s.dbPostal.openTable(QStringLiteral("Postal"));
    s.rsEntidades = s.dbPostal2.openTable(QStringLiteral("Entidades"));
    s.rsIBANEX = s.dbPostal3.openTable(QStringLiteral("IBANEX"));
}

// Recordsets go first, then the databases they were opened from. Since cierra swallows DAO errors,
// one that fails to close does not keep the rest open.
void CierraBasesCompartidas() {
    Sesion& s = sesion();
    for (dao::Recordset* rs : {&s.rsUsuario, &s.rsPermiso, &s.rsAutoriza, &s.rsEmpresas,
                               &s.rsFacturaE, &s.rsPostal, &s.rsEntidades, &s.rsIBANEX})
        cierra(*rs);
    for (dao::Database* d : {&s.dbAcceso, &s.dbAccesoPermiso, &s.dbAccesoAutoriza, &s.dbEmpresas,
                             &s.dbEmpresasFacE, &s.dbPostal, &s.dbPostal2, &s.dbPostal3})
        cierra(*d);
}

void CreaTablasAcceso(const QString& clave) {
    if (clave != QLatin1String("dbAutoriza")) return;
    dao::Database d;
    sigue([&] {
        // The file is asked for in exclusive mode, so this open fails while someone else has it
        // open.
        d = dao::Database::open(rutaAcceso(), true, false, ConexionAcceso());
    });
    if (!d.isOpen()) {
        // Another workstation holds the users database: the sign-on reports it once.
        return;
    }
    sigue([&] { d.createTable(aTableDef(*tabla(BaseDatos::Acceso, QStringLiteral("Autoriza")))); });
    cierra(d);
}

void AmpliaTablaUsuario(const QString& clave) {
    if (clave != QLatin1String("dbUsuario")) return;
    Sesion& s = sesion();
    cierra(s.rsUsuario);
    const QString t = QStringLiteral("Usuario");
    sigue([&] {
        dao::Database d = s.dbAcceso.isOpen()
                              ? s.dbAcceso
                              : dao::Database::open(rutaAcceso(), false, false, ConexionAcceso());
        auto tiene = [&](const char* c) { return d.tableDef(t).findField(QString::fromLatin1(c)); };
        // UseCtaMail stands for the whole group of mail columns. Each one is added in its own
        // step, so a failure in one does not stop the others.
        if (!tiene("UseCtaMail")) {
            for (const char* c : {"UseCtaMail", "UseClaMail", "UseServerMail", "UseUseMail"})
                sigue([&] { d.appendField(t, campoDe(BaseDatos::Acceso, "Usuario", c)); });
            // Rows that existed before hold Null in a new column; they are given the empty text
            // instead.
            for (const char* c : {"UseCtaMail", "UseClaMail", "UseServerMail", "UseUseMail"})
                sigue([&] {
                    d.execute(QStringLiteral("UPDATE Usuario SET %1 = ''").arg(QLatin1String(c)));
                });
        }
        if (!tiene("UsePort")) {
            sigue([&] { d.appendField(t, campoDe(BaseDatos::Acceso, "Usuario", "UsePort")); });
            sigue([&] { d.execute(QStringLiteral("UPDATE Usuario SET UsePort = '25'")); });
        }
        // A database opened just for this call is handed to the session, because the reopening
        // below goes through s.dbAcceso.
        if (!s.dbAcceso.isOpen()) s.dbAcceso = d;
    });
    sigue([&] { s.rsUsuario = s.dbAcceso.openTable(t); });
}

void ReformaTablaEmpresas() {
    Sesion& s = sesion();
    const dao::Database& d = s.dbEmpresas;
    const QString t = QStringLiteral("Empresas");
    const QString copia = QStringLiteral("EmpreCop");
    // The years are copied aside before the column is dropped. A copy left by an interrupted
    // run is the one that still holds them; without a copy nothing is dropped.
    if (!d.hasTable(copia)) {
        try {
            d.execute(QStringLiteral("SELECT * INTO EmpreCop FROM Empresas"));
        } catch (const dao::DaoError& e) {
            MuestraErrorDao(e);
            return;
        }
    }
    // The old column goes so that the loop below can add it again with the catalogue's definition.
    // If the drop fails, findField still sees it and the loop leaves it as it is.
    if (d.tableDef(t).findField(QStringLiteral("EmpAno")))
        sigue([&] { d.deleteField(t, QStringLiteral("EmpAno")); });
    for (const char* c : {"EmpRete", "EmpFacE", "EmpAno", "EmpCriCaja", "EmpCtaVI", "EmpConVI"}) {
        sigue([&] {
            if (!d.tableDef(t).findField(QString::fromLatin1(c)))
                d.appendField(t, campoDe(BaseDatos::Empresas, "Empresas", c));
        });
    }
    // These values go to every company. EmpAno is '0' only until the copy is read back; a company
    // with no row in the copy keeps it.
    for (const char* u : {"EmpRete = FALSE", "EmpFacE = FALSE", "EmpAno = '0'",
                          "EmpCriCaja = FALSE", "EmpCtaVI = ''", "EmpConVI = ''"})
        sigue([&] { d.execute(QStringLiteral("UPDATE Empresas SET ") + QLatin1String(u)); });
    // sigue hides the exception, so this flag carries the outcome: it turns false on entry and
    // true again only after the last row. Any error in between leaves it false and EmpreCop is
    // kept, still holding the years.
    bool repuesto = true;
    sigue([&] {
        repuesto = false;
        dao::Recordset cop = d.openTable(copia);
        // A copy without EmpAno has nothing to give back: the loop is skipped and the years stay
        // '0'.
        const bool conAno = cop.fieldIndex(QStringLiteral("EmpAno")) >= 0;
        dao::Recordset e = d.openTable(t);
        e.setIndex(QStringLiteral("EmpCodKey"));
        for (; conAno && !cop.eof(); cop.moveNext()) {
            e.seek(QStringLiteral("="), cop["EmpCod"].toString());
            if (e.noMatch()) continue;
            const QString ano = cop["EmpAno"].toString().trimmed();
            e.edit();
            // A blank year becomes "0" and longer text is cut to four characters: " 2012 " is
            // stored as "2012", "2012/13" also as "2012".
            e["EmpAno"] = ano.isEmpty() ? QStringLiteral("0") : ano.left(4);
            e.update();
        }
        cop.close();
        e.close();
        repuesto = true;
    });
    if (repuesto) sigue([&] { d.deleteTable(copia); });
}

void AmpliaTablaEmpresas(const QString& clave) {
    if (clave != QLatin1String("dbEmp")) return;
    Sesion& s = sesion();
    cierra(s.rsEmpresas);
    // This open is outside sigue: without the database no later step could work, so its error goes
    // to the caller.
    if (!s.dbEmpresas.isOpen()) s.dbEmpresas = dao::Database::open(rutaEmpresas());
    const dao::Database& d = s.dbEmpresas;
    const QString t = QStringLiteral("Empresas");
    auto tiene = [&](const char* c) { return d.tableDef(t).findField(QString::fromLatin1(c)); };
    sigue([&] {
        if (!tiene("EmpConta")) {
            d.appendField(t, campoDe(BaseDatos::Empresas, "Empresas", "EmpConta"));
            dao::Recordset e = d.openTable(t);
            e.setIndex(QStringLiteral("EmpCodKey"));
            for (e.moveFirst(); !e.eof(); e.moveNext()) {
                e.edit();
                // The new column starts with each company's own EmpEmpC value.
                e["EmpConta"] = e["EmpEmpC"].value();
                e.update();
            }
        }
    });
    sigue([&] {
        // EmpCtaVI marks a table already reformed. The reform resets several columns for all
        // companies, so it must not run on a table that has it.
        if (!tiene("EmpCtaVI")) ReformaTablaEmpresas();
    });
    sigue([&] {
        if (!tiene("EmpNomFile")) {
            d.appendField(t, campoDe(BaseDatos::Empresas, "Empresas", "EmpNomFile"));
            d.execute(QStringLiteral("UPDATE Empresas SET EmpNomFile = ''"));
        }
    });
    sigue([&] { s.rsEmpresas = d.openTable(t); });
}

// Turns a DAO error into false, leaving the caller to decide how serious it is. CopiaTablaFacturaE
// copies the rows itself afterwards.
bool CopyTableDef(const dao::Database& fuente, const QString& tabla, const dao::Database& objetivo,
                  const QString& nombre) {
    try {
        objetivo.copyTableDef(fuente, tabla, nombre);
        return true;
    } catch (const dao::DaoError&) {
        return false;
    }
}

void CopiaTablaFacturaE() {
    dao::Database plantilla;
    dao::Database empresas;
    bool copiada = false;
    try {
        // The template is opened read-only, since it is just a source.
        plantilla = dao::Database::open(RutaEnDatos(QStringLiteral("FacturaE.mdb")), false, true);
        empresas = dao::Database::open(rutaEmpresas());
        copiada = CopyTableDef(plantilla, QStringLiteral("FacturaE"), empresas,
                               QStringLiteral("FacturaE"));
        if (copiada) {
            dao::Recordset de = plantilla.openTable(QStringLiteral("FacturaE"));
            dao::Recordset a = empresas.openTable(QStringLiteral("FacturaE"));
            for (; !de.eof(); de.moveNext()) {
                a.addNew();
                // Values are matched by field name, so the two tables need not share the same
                // column order.
                for (int i = 0; i < de.fieldCount(); ++i) a.setValue(de.fieldDef(i).name, de.value(i));
                a.update();
            }
        }
    } catch (const dao::DaoError&) {
        // An error while copying rows counts as a failure too, even when the table definition was
        // copied.
        copiada = false;
    }
    // Both handles are closed before the message box, which would otherwise hold them open until
    // the user answers.
    cierra(plantilla);
    cierra(empresas);
    if (!copiada) {
        vb::MsgBox(QStringLiteral("Fallo en la copia de Tablas FACTURA ELECTRONICA. Póngase en "
                                  "contacto con su distribuidor"),
                   vb::vbCritical);
        TerminaPrograma(QStringLiteral("Fallo en la copia de FacturaE"));
    }
}

}  // namespace db
