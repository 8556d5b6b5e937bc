#include "shell/RegistroProcesos.h"

#include "platform/db/Dao.h"

#include <QLoggingCategory>

#include <initializer_list>

Q_LOGGING_CATEGORY(lcRegistro, "telvar.shell.registro", QtInfoMsg)

namespace shell {

namespace {

bool enLista(const QString& s, std::initializer_list<const char*> lista) {
    for (const char* e : lista)
        if (s == QLatin1String(e)) return true;
    return false;
}

// The invoicing processes that change or post issued invoices and collections.
constexpr std::initializer_list<const char*> kActualizacionFacturas = {
    "PACTUALI", "PCONFAC", "PCONEFE", "PSUPCONFAC", "PSUPCONEFE", "PSUPCONREME"};

bool mismoUsuario(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool esMarcador(const FilaLisErr& f) {
    return f.nom.compare(QLatin1String(kMarcaExclusivo), Qt::CaseInsensitive) == 0 ||
           f.nom.compare(QLatin1String(kMarcaFacturacion), Qt::CaseInsensitive) == 0;
}

bool esMarcador(const FilaLisErr& f, const char* marca) {
    return f.nom.compare(QLatin1String(marca), Qt::CaseInsensitive) == 0;
}

bool sinUsuario(const QString& usu) { return usu.isNull() || usu == "" || usu == "      "; }

void agregaFila(const dao::Database& db, const QString& usuario, const DatosEmpresaRegistro& e,
                const QString& nom, const QString& cif, const QString& tex) {
    dao::Recordset rs = db.openTable("LisErr");
    rs.addNew();
    rs["LisUsu"] = usuario;
    rs["LisEmp"] = e.cod;
    rs["LisNom"] = nom;
    rs["LisDom"] = e.dom;
    rs["LisPob"] = e.pob;
    rs["LisPro"] = e.pro;
    rs["LisPos"] = e.pos;
    rs["LisCif"] = cif;
    rs["LisTel1"] = e.tel1;
    rs["LisTel2"] = e.tel2;
    rs["LisFax"] = e.fax;
    rs["LisTex"] = tex;
    rs["LisMar"] = false;
    rs.update();
}

}  // namespace

bool esProcesoExclusivo(const QString& o) {
    return enLista(o, {"PCIERRE", "PCOPEMP", "PCONSO", "PRECUP", "PIMPOR", "PCBOSTOCK", "PINITBL",
                       "PCOPTBL", "PINVREG", "PBLOQUE", "PBORFAM", "PBORANU", "PTRASCOD",
                       "PTRASALM", "PPLAN2008", "PPUNMAT", "PCBOIVA", "PCBOIVA2012", "PBORSER",
                       "PIMPDOS"});
}

bool esProcesoFacturacion(const QString& o) {
    return enLista(o, {"PFACTU", "PEMIFAC3", "PFACDIR", "PPLANTI", "PACTUALI", "PCONFAC",
                       "PCONEFE", "PSUPRIME", "PCBOALBA", "PALBAFAC", "PSUPCONFAC", "PSUPCONEFE",
                       "PSUPCONREME"});
}

// The windows that keep their selection in the invoices' shared marks (FacMar): while one
// user works in any of them, another user's search would clear his marks.
bool esProcesoMarcasFacturas(const QString& o) {
    return enLista(o, {"PFACTURAE", "PEXPFAC2", "PGESDOCUM"});
}

bool esAperturaFacturacion(const QString& o) {
    return enLista(o, {"PFACTU", "PEMIFAC3", "PFACDIR", "PPLANTI"});
}

bool TablaConflictos(const QString& opcion, const QString& cif, const QString& tex) {
    if (enLista(opcion, {"PACTUALI", "PCONFAC", "PSUPCONFAC", "PCONEFE"}))
        return enLista(cif, kActualizacionFacturas) ||
               enLista(cif, {"PSUPRIME", "PCBOALBA", "PFACTU", "PEMIFAC3", "PFACDIR", "PALBAFAC"});
    if (opcion == QLatin1String("PSUPCONEFE") || opcion == QLatin1String("PSUPCONREME")) {
        // Each of the two may run beside the other.
        const char* companero = opcion == QLatin1String("PSUPCONEFE") ? "PSUPCONREME"
                                                                       : "PSUPCONEFE";
        if (cif == QLatin1String(companero)) return false;
        return enLista(cif, kActualizacionFacturas) ||
               enLista(cif, {"PSUPRIME", "PCBOALBA", "PFACTU", "PEMIFAC3", "PFACDIR", "PALBAFAC"});
    }
    if (opcion == QLatin1String("PSUPRIME"))
        return enLista(cif, kActualizacionFacturas) || cif == QLatin1String("PSUPRIME");
    if (opcion == QLatin1String("PCBOALBA"))
        return enLista(cif, kActualizacionFacturas) || cif == QLatin1String("PCBOALBA");
    if (enLista(opcion, {"PFACTU", "PEMIFAC3", "PFACDIR", "PPLANTI", "PALBAFAC"})) {
        if (enLista(cif, kActualizacionFacturas)) return true;
        if (opcion == QLatin1String("PFACTU"))
            return enLista(tex, {"FACTURACION DIRECTA", "ALBARANES/FACTURAS"});
        if (opcion == QLatin1String("PFACDIR") || opcion == QLatin1String("PALBAFAC"))
            return tex == QLatin1String("EMISION DE FACTURAS");
    }
    return false;
}

PlanRegistro planificaRegistro(const QList<FilaLisErr>& filas, const PeticionRegistro& p) {
    PlanRegistro plan;
    auto propia = [&](const FilaLisErr& f) { return mismoUsuario(f.usu, p.usuario); };
    const auto menu = QLatin1String(kProcesoMenu);

    if (p.proceso == QLatin1String(kProcesoBorrar)) {
        for (const FilaLisErr& f : filas)
            if (propia(f) || sinUsuario(f.usu)) plan.borrar << f.id;
        plan.admitido = true;
        return plan;
    }

    if (p.proceso == menu) {
        // The closing window's own process row and, for exclusive and invoicing processes, the
        // marker its start added: the first of each among the user's rows with that title.
        bool fila = false, marca = false;
        for (const FilaLisErr& f : filas) {
            if (!propia(f) || f.tex != p.procesoFin) continue;
            bool& hecho = esMarcador(f) ? marca : fila;
            if (hecho) continue;
            hecho = true;
            plan.borrar << f.id;
        }
        plan.admitido = true;
        return plan;
    }

    // Markers: a stale one (titled "MENU") is removed; any other exclusive marker refuses the
    // start, the user's own included; an invoicing marker refuses an invoicing opener unless
    // it is the user's own or that of a direct invoicing, which may run side by side.
    std::optional<FilaLisErr> exclusivo, facturacion;
    for (const FilaLisErr& f : filas) {
        if (!esMarcador(f)) continue;
        if (f.tex == menu) {
            plan.borrar << f.id;
        } else if (esMarcador(f, kMarcaExclusivo)) {
            if (!exclusivo) exclusivo = f;
        } else if (esAperturaFacturacion(p.programa) && !propia(f) &&
                   f.tex != QLatin1String("FACTURACION DIRECTA") && !facturacion) {
            facturacion = f;
        }
    }
    plan.conflicto = exclusivo ? exclusivo : facturacion;
    if (plan.conflicto) return plan;

    // Admission of the two groups, over the other users' rows; a user who is only in the
    // principal menu blocks nobody.
    for (const FilaLisErr& f : filas) {
        if (propia(f) || plan.borrar.contains(f.id) || f.tex == menu) continue;
        if ((esProcesoFacturacion(p.programa) && TablaConflictos(p.programa, f.cif, f.tex)) ||
            (esProcesoMarcasFacturas(p.programa) && esProcesoMarcasFacturas(f.cif)) ||
            esProcesoExclusivo(p.programa)) {
            plan.conflicto = f;
            return plan;
        }
    }

    // Registration: the user's menu row becomes the process row; without one a row is added.
    for (const FilaLisErr& f : filas)
        if (propia(f) && !esMarcador(f) && f.tex == menu) {
            plan.reutiliza = f.id;
            break;
        }
    plan.agregaFila = !plan.reutiliza;
    if (esProcesoFacturacion(p.programa)) plan.marcador = kMarcaFacturacion;
    else if (esProcesoExclusivo(p.programa)) plan.marcador = kMarcaExclusivo;
    plan.admitido = true;
    return plan;
}

ResultadoRegistro controlaProceso(const dao::Database& db, const PeticionRegistro& p,
                                  const DatosEmpresaRegistro& e) {
    ResultadoRegistro r;
    try {
        // The transaction starts by taking the database's write lock: from reading the rows
        // to writing the process row and its marker, no other workstation can write.
        dao::Transaction t(db);
        QList<FilaLisErr> filas;
        {
            // Incident rows of the template runs share the table but are no processes.
            dao::Recordset q = db.openRecordset(
                "SELECT idLis, LisUsu, LisNom, LisCif, LisTex FROM LisErr WHERE LisCif <> ? OR "
                "LisCif IS NULL ORDER BY LisUsu, idLis",
                {QStringLiteral("INCIDENCIA")}, dao::RecordsetType::Snapshot);
            for (; !q.eof(); q.moveNext())
                filas << FilaLisErr{q.value(0).toLongLong(), q.value(1).toString(),
                                    q.value(2).toString(), q.value(3).toString(),
                                    q.value(4).toString()};
        }
        const PlanRegistro plan = planificaRegistro(filas, p);
        for (qint64 id : plan.borrar) db.execute("DELETE FROM LisErr WHERE idLis = ?", {id});
        const QString cif = p.programa.isEmpty() ? e.cif : p.programa;
        if (plan.reutiliza)
            db.execute("UPDATE LisErr SET LisTex = ?, LisCif = ? WHERE idLis = ?",
                       {p.proceso, cif, *plan.reutiliza});
        if (plan.agregaFila) agregaFila(db, p.usuario, e, e.nom, cif, p.proceso);
        if (!plan.marcador.isEmpty()) agregaFila(db, p.usuario, e, plan.marcador, cif, p.proceso);
        t.commit();
        r.admitido = plan.admitido;
        r.conflicto = plan.conflicto;
    } catch (const dao::DaoError& err) {
        r.admitido = false;
        r.error = TextoErroresDao(err);
        qCWarning(lcRegistro).noquote() << "registro de procesos:" << err.number()
                                        << err.description();
    }
    return r;
}

QString TextoErroresDao(const dao::DaoError& e) {
    QStringList l;
    for (const dao::ErrorItem& i : e.errors())
        l << QStringLiteral("Número de error: %1\r%2").arg(i.number).arg(i.description);
    return l.join("\r\r");
}

}  // namespace shell
