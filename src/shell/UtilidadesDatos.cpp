#include "shell/UtilidadesShell.h"

#include "db/Sesion.h"
#include "platform/db/Dao.h"

#include <QCoreApplication>

namespace shell {

void LiberaRecordset(dao::Recordset& rs) {
    if (!rs.isOpen()) return;
    if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
    rs.setLockEdits(false);
}

void BorraTemporales() {
    const dao::Database& base = db::sesion().dbEmpresa;
    if (!base.isOpen()) return;
    // Each work table is emptied for every user; "zzzzzz" bounds every user code. The process
    // registry (LisErr) is left alone: it holds the running tool's own exclusive marker and the
    // other users' presence in the company, which only their own processes may remove.
    const char* const sentencias[] = {
        "DELETE * FROM CabAux WHERE AuxUsu >='' and AuxUsu <='zzzzzz'",
        "DELETE * FROM CabPan WHERE CabUsu >='' and CabUsu <='zzzzzz'",
        "DELETE * FROM EtiArt WHERE EtiUsu >='' and EtiUsu <='zzzzzz'",
    };
    for (const char* sql : sentencias) {
        base.execute(QString::fromLatin1(sql));
        QCoreApplication::processEvents();
    }
}

}  // namespace shell
