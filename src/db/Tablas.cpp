/*
 * Keeps the session's table recordsets opened, released and closed together. Lists of pointers to
 * Sesion members drive the loops: one also carries the table names and serves the look-up by name,
 * one gives the closing order, one names the recordsets to release. CierraTablas runs LiberaTablas
 * first, so that no edit is pending on those, clears the user's LisErr rows while dbEmpresa is
 * still open, and then drops the handles. Database errors are swallowed in these steps;
 * RellenaNulos lets them out to its caller.
 */
#include "db/Tablas.h"

#include "db/Sesion.h"
#include "platform/db/DaoError.h"

#include <QThread>

namespace db {

namespace {

// Ties a table name to the Sesion member that holds its recordset. The second field is a pointer
// to member, so a loop reaches the handle with s.*v.rs.
struct Vinculo {
    const char* tabla;
    dao::Recordset Sesion::*rs;
};

// The 49 tables in their opening order.
const Vinculo kApertura[] = {
    {"NomAlm", &Sesion::rsNomAlm},       {"NomCat", &Sesion::rsNomCat},
    {"NomCon", &Sesion::rsNomCon},       {"NomRef", &Sesion::rsNomRef},
    {"NomTab", &Sesion::rsNomTab},       {"NomTar", &Sesion::rsNomTar},
    {"NomPla", &Sesion::rsNomPla},       {"Clientes", &Sesion::rsClientes},
    {"Zonas", &Sesion::rsZonas},         {"Familias", &Sesion::rsFamilias},
    {"Articulo", &Sesion::rsArticulo},   {"Almacen", &Sesion::rsAlmacen},
    {"Series", &Sesion::rsSeries},       {"Agentes", &Sesion::rsAgentes},
    {"Prove", &Sesion::rsProve},         {"Cabece", &Sesion::rsCabece},
    {"CabAux", &Sesion::rsCabAux},       {"Histo", &Sesion::rsHisto},
    {"Operario", &Sesion::rsOperario},   {"Pagos", &Sesion::rsPagos},
    {"Tarifas", &Sesion::rsTarifas},     {"TarifasE", &Sesion::rsTarifasE},
    {"Traspo", &Sesion::rsTraspo},       {"Bancos", &Sesion::rsBancos},
    {"RefPro", &Sesion::rsRefPro},       {"Envios", &Sesion::rsEnvios},
    {"EtiArt", &Sesion::rsEtiArt},       {"RefAlt", &Sesion::rsRefAlt},
    {"Rete", &Sesion::rsRete},           {"SalAnu", &Sesion::rsSalAnu},
    {"SalAnuRef", &Sesion::rsSalAnuRef}, {"NomImp", &Sesion::rsNomImp},
    {"CabPan", &Sesion::rsCabPan},       {"HistoAnu", &Sesion::rsHistoAnu},
    {"HistoCon", &Sesion::rsHistoCon},   {"FactuAnu", &Sesion::rsFactuAnu},
    {"Fiscal", &Sesion::rsFiscal},       {"Iva", &Sesion::rsIva},
    {"EmiFac", &Sesion::rsEmiFac},       {"Factu", &Sesion::rsFactu},
    {"Cobros", &Sesion::rsCobros},       {"Liquida", &Sesion::rsLiquida},
    {"Recibos", &Sesion::rsRecibos},     {"Comision", &Sesion::rsComision},
    {"DtoFam", &Sesion::rsDtoFam},       {"Pedidos", &Sesion::rsPedidos},
    {"PlanCab", &Sesion::rsPlanCab},     {"PlanLin", &Sesion::rsPlanLin},
    {"LisErr", &Sesion::rsLisErr},
};

// Closing order.
dao::Recordset Sesion::* const kCierre[] = {
    &Sesion::rsNomAlm,   &Sesion::rsNomCat,   &Sesion::rsNomTab,  &Sesion::rsNomTar,
    &Sesion::rsNomPla,   &Sesion::rsNomRef,   &Sesion::rsNomCon,  &Sesion::rsNomImp,
    &Sesion::rsClientes, &Sesion::rsZonas,    &Sesion::rsFamilias, &Sesion::rsArticulo,
    &Sesion::rsAlmacen,  &Sesion::rsSeries,   &Sesion::rsAgentes, &Sesion::rsProve,
    &Sesion::rsCabece,   &Sesion::rsCabPan,   &Sesion::rsCabAux,  &Sesion::rsHisto,
    &Sesion::rsOperario, &Sesion::rsPagos,    &Sesion::rsTarifas, &Sesion::rsTarifasE,
    &Sesion::rsTraspo,   &Sesion::rsBancos,   &Sesion::rsRefPro,  &Sesion::rsEnvios,
    &Sesion::rsEtiArt,   &Sesion::rsRete,     &Sesion::rsRefAlt,  &Sesion::rsFiscal,
    &Sesion::rsIva,      &Sesion::rsEmiFac,   &Sesion::rsFactu,   &Sesion::rsCobros,
    &Sesion::rsLiquida,  &Sesion::rsRecibos,  &Sesion::rsComision, &Sesion::rsDtoFam,
    &Sesion::rsPedidos,  &Sesion::rsPlanCab,  &Sesion::rsPlanLin, &Sesion::rsLisErr,
    &Sesion::rsSalAnu,   &Sesion::rsSalAnuRef, &Sesion::rsHistoCon, &Sesion::rsHistoAnu,
    &Sesion::rsFactuAnu, &Sesion::rsAgenda,
};

// The recordsets that windows edit; the work tables and the rarely edited ones are left alone.
dao::Recordset Sesion::* const kLiberables[] = {
    &Sesion::rsNomAlm,   &Sesion::rsNomCat,   &Sesion::rsNomCon,  &Sesion::rsNomRef,
    &Sesion::rsNomTab,   &Sesion::rsNomTar,   &Sesion::rsNomPla,  &Sesion::rsClientes,
    &Sesion::rsZonas,    &Sesion::rsFamilias, &Sesion::rsArticulo, &Sesion::rsAlmacen,
    &Sesion::rsSeries,   &Sesion::rsAgentes,  &Sesion::rsProve,   &Sesion::rsCabece,
    &Sesion::rsCabAux,   &Sesion::rsHisto,    &Sesion::rsOperario, &Sesion::rsPagos,
    &Sesion::rsTarifas,  &Sesion::rsTraspo,   &Sesion::rsBancos,  &Sesion::rsRefPro,
    &Sesion::rsEnvios,   &Sesion::rsFiscal,   &Sesion::rsIva,     &Sesion::rsEmiFac,
    &Sesion::rsFactu,    &Sesion::rsCobros,   &Sesion::rsLiquida, &Sesion::rsRecibos,
    &Sesion::rsComision, &Sesion::rsDtoFam,   &Sesion::rsPedidos, &Sesion::rsPlanCab,
    &Sesion::rsPlanLin,  &Sesion::rsLisErr,   &Sesion::rsSalAnu,  &Sesion::rsSalAnuRef,
    &Sesion::rsAgenda,
};

// Closes a handle and leaves it unset, also when the close fails.
void cierra(dao::Recordset& rs) {
    try {
        if (rs.isOpen()) rs.close();
    } catch (const dao::DaoError&) {
    }
    // Stands after the catch on purpose: a failed close still ends with isOpen() false, and the
    // loop in CierraTablas goes on to the next handle.
    rs = dao::Recordset();
}

}  // namespace

// Returns a reference to the static value, so a caller changes the wait by assigning to the call;
// 0 or less skips it.
int& EsperaCierreTablasMs() {
    static int ms = 500;
    return ms;
}

// Compares without regard to case, so "histo" finds rsHisto. The pointer leads into the one
// session object and stays good after a close, but the recordset behind it may then be unset.
dao::Recordset* RecordsetDeTabla(const QString& tabla) {
    Sesion& s = sesion();
    if (tabla.compare(QLatin1String("Agenda"), Qt::CaseInsensitive) == 0) return &s.rsAgenda;
    for (const auto& v : kApertura)
        if (tabla.compare(QLatin1String(v.tabla), Qt::CaseInsensitive) == 0) return &(s.*v.rs);
    return nullptr;
}

void CierraRecordsetDeTabla(const QString& tabla) {
    if (dao::Recordset* rs = RecordsetDeTabla(tabla)) cierra(*rs);
}

void AbreTablas() {
    Sesion& s = sesion();
    for (const auto& v : kApertura) {
        try {
            s.*v.rs = s.dbEmpresa.openTable(QString::fromLatin1(v.tabla));
        } catch (const dao::DaoError&) {
            // A table that fails to open must not keep the handle of an earlier opening.
            s.*v.rs = dao::Recordset();
        }
    }
    try {
        s.rsAgenda = s.dbAgenda.openTable(QStringLiteral("Agenda"));
    } catch (const dao::DaoError&) {
        s.rsAgenda = dao::Recordset();
    }
}

void LiberaTablas() {
    Sesion& s = sesion();
    // The try block sits inside the loop, so a failure on one recordset does not keep the rest
    // from being released.
    for (auto m : kLiberables) {
        dao::Recordset& rs = s.*m;
        try {
            if (!rs.isOpen()) continue;
            if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
            rs.setLockEdits(false);
        } catch (const dao::DaoError&) {
        }
    }
}

void BorraLisErrUsuario() {
    Sesion& s = sesion();
    try {
        if (s.dbEmpresa.isOpen())
            s.dbEmpresa.execute(QStringLiteral("DELETE * FROM LisErr WHERE LisUsu = ?"),
                                {s.UsuarioActual});
    } catch (const dao::DaoError&) {
    }
}

// The order matters: pending edits are cancelled first, and the LisErr rows go before the handles
// are closed.
void CierraTablas() {
    LiberaTablas();
    BorraLisErrUsuario();
    Sesion& s = sesion();
    for (auto m : kCierre) cierra(s.*m);
    if (EsperaCierreTablasMs() > 0) QThread::msleep(EsperaCierreTablasMs());
}

// Releases the editable recordsets too, so an edit pending on another of them is lost as well.
void CierraRecordset(dao::Recordset& rs, const QString&) {
    LiberaTablas();
    cierra(rs);
}

void AbreRecordset(dao::Recordset& rs, const QString& tabla) {
    LiberaTablas();
    try {
        // When the opening throws, the assignment does not happen and `rs` keeps the handle it
        // had, unlike in AbreTablas.
        rs = sesion().dbEmpresa.openTable(tabla);
    } catch (const dao::DaoError&) {
    }
}

void BorraProcesosUsuario() {
    BorraLisErrUsuario();
    // The recordsets go before the databases they were opened on.
    CierraTablas();
    Sesion& s = sesion();
    for (dao::Database* d : {&s.dbEmpresa, &s.dbAgenda}) {
        try {
            if (d->isOpen()) d->close();
        } catch (const dao::DaoError&) {
        }
        *d = dao::Database();
    }
}

// Needs a row in edit or add mode, and leaves the row saved and open for editing again.
void RellenaNulos(dao::Recordset& rs) {
    if (!rs.isOpen() || rs.editMode() == dao::EditMode::None) return;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& f = rs.fieldDef(i);
        // A counter is given its value by the database, and a field that holds something is left
        // as it is.
        if (f.autoIncrement || !rs.value(i).isNull()) continue;
        switch (f.type) {
        case dao::FieldType::Boolean: rs.setValue(i, false); break;
        case dao::FieldType::Integer:
        case dao::FieldType::Long:
        case dao::FieldType::Currency:
        case dao::FieldType::Single:
        case dao::FieldType::Double: rs.setValue(i, 0); break;
        case dao::FieldType::Date: rs.setValue(i, QDate(1990, 1, 1)); break;
        case dao::FieldType::Text:
        case dao::FieldType::Memo:
            rs.setValue(i, f.allowZeroLength ? QString("") : QString(" "));
            break;
        default: break;
        }
    }
    rs.update();
    // After saving an added row, DAO does not make it the current one; moving to lastModified
    // makes the edit below open the row just saved.
    rs.setBookmark(rs.lastModified());
    rs.edit();
}

}  // namespace db
