// The registry over the company's work database and the session.

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/FConRed.h"
#include "shell/FRed.h"
#include "shell/RegistroProcesos.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRegistro)

namespace shell {

namespace {

// Holds the handler that replaces the FRed window. It starts empty, and while it is empty a
// conflict opens that window; setAvisoRed assigns through the returned reference.
AvisoRed& aviso() {
    static AvisoRed a;
    return a;
}

// Code and name come from the session first, so they are still filled when rsEmpresas is closed or
// has no current row; the address, tax code and telephones then stay empty.
DatosEmpresaRegistro empresaEnUso() {
    const db::Sesion& s = db::sesion();
    DatosEmpresaRegistro e;
    e.cod = s.EmpresaActual;
    e.nom = s.NombreEmpresa;
    const dao::Recordset& rs = s.rsEmpresas;
    if (rs.isOpen() && rs.hasCurrent()) {
        e.cod = rs["EmpCod"].toString();
        e.nom = rs["EmpNom"].toString();
        e.dom = rs["EmpDom"].toString();
        e.pob = rs["EmpPob"].toString();
        e.pro = rs["EmpPro"].toString();
        e.pos = rs["EmpPos"].toString();
        e.cif = rs["EmpCIF"].toString();
        e.tel1 = rs["EmpTel1"].toString();
        e.tel2 = rs["EmpTel2"].toString();
        e.fax = rs["EmpFax"].toString();
    }
    return e;
}

}  // namespace

void MuestraErroresRegistro(const dao::DaoError& e) {
    vb::MsgBox(TextoErroresDao(e), vb::vbCritical);
}

// Sends the session's process, program, finished title and user to controlaProceso as one request.
// An error is shown and refuses the process before any conflict is looked at; otherwise the result
// is r.admitido, whether or not a notice appeared.
bool ControlProcesoRed() {
    db::Sesion& s = db::sesion();
    // Without a company open there is no registry to keep.
    if (!s.dbEmpresa.isOpen()) return true;
    const PeticionRegistro p{s.ProcesoActual, s.ProgramaActivo, s.ProcesoFin, s.UsuarioActual};
    const ResultadoRegistro r = controlaProceso(s.dbEmpresa, p, empresaEnUso());
    if (!r.error.isEmpty()) {
        vb::MsgBox(r.error, vb::vbCritical);
        return false;
    }
    if (r.conflicto) {
        qCInfo(lcRegistro).noquote() << "proceso" << p.proceso << "rechazado:" << r.conflicto->usu
                                     << "está realizando" << r.conflicto->tex;
        if (const AvisoRed& a = aviso()) {
            a(r.conflicto->usu, r.conflicto->tex);
        } else {
            auto* f = new FRed(r.conflicto->usu, r.conflicto->tex);
            f->mostrarModal();
        }
    }
    return r.admitido;
}

// ControlProcesoRed takes its input from the session, so both fields must be set before the call;
// its result is not used.
void FinProcesoRed(const QString& titulo) {
    db::Sesion& s = db::sesion();
    s.ProcesoActual = kProcesoMenu;
    s.ProcesoFin = titulo;
    ControlProcesoRed();
}

// While work is in progress the close is cancelled and the registry call skipped, leaving the
// session as it was.
void TerminaVentanaExclusiva(bool enCurso, bool& cancelar, const QString& titulo) {
    if (enCurso) {
        cancelar = true;
        return;
    }
    FinProcesoExclusivo(titulo);
}

void FinProcesoExclusivo(const QString& titulo) {
    db::Sesion& s = db::sesion();
    s.ProcesoFin = titulo;
    s.ProcesoActual = QString::fromLatin1(kProcesoBorrar);
    ControlProcesoRed();
    // Cleared only after the call, because the request copies ProgramaActivo from the session.
    s.ProgramaActivo.clear();
}

void setAvisoRed(AvisoRed a) { aviso() = std::move(a); }

void instalaRegistroProcesos() {
    forms::setFinDeProceso([](forms::FormBase*, const QString& titulo) { FinProcesoRed(titulo); });
    forms::registraFormulario("FRed", [] { return new FRed(QString(), QString()); });
    forms::registraFormulario("FConRed", [] { return new FConRed; });
}

}  // namespace shell
