/*
 * Shows rows of LisErr in a grid and deletes those the user ticks. The constructor builds the grid
 * over a memory source, formLoad fills it through Refresca, and borraMarcados reads the ticks back
 * from that same source before it deletes and refreshes. Ticks live only in memory: a refresh
 * replaces the rows and starts them unticked.
 */
#include "shell/FConRed.h"

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

// Serves both as this window's process title and as the value Refresca filters out, so one
// constant keeps the two equal.
constexpr const char* kTitulo = "CONTROL DE RED";

// Gives the order of the SELECT, of the memory source and of each row's values. LisMar must stay
// last, since Refresca clears the tick with f.last().
const QStringList kCampos = {"idLis", "LisUsu", "LisEmp", "LisNom", "LisDom",  "LisPob", "LisPro",
                             "LisPos", "LisCif", "LisTel1", "LisTel2", "LisFax", "LisTex", "LisMar"};

}  // namespace

FConRed::FConRed() : DialogBase("FConRed") {
    setCaption("Control de Procesos de Red");
    setVentanaTwips({5385, 10545, 1400, 1500}, {5685, 10920, 1400, 1500});
    setTituloProceso(kTitulo);

    auto* marco = forms::frame("frmProcesos", "Procesos de Red");
    auto* rejilla = new forms::Rejilla("dbgUseE");
    // The columns read first: who, where, which process and the tick; the rest of the row
    // follows.
    QStringList orden = {"LisUsu", "LisEmp", "LisTex", "LisMar"};
    for (const QString& c : kCampos)
        if (!orden.contains(c)) orden << c;
    QList<forms::ColumnaRejilla> columnas;
    for (const QString& c : orden) {
        forms::ColumnaRejilla col;
        col.campo = c;
        col.bloqueada = c != "LisMar";
        col.marca = c == "LisMar";
        if (c == "LisUsu") col.titulo = "Usuario";
        else if (c == "LisEmp") col.titulo = "Empresa";
        else if (c == "LisTex") {
            col.titulo = "Proceso";
            col.ancho = 220;  // the longest process titles
        }
        else if (c == "LisMar") col.titulo = "Activo";
        columnas << col;
    }
    rejilla->setColumnas(columnas);
    m_filas = std::make_shared<forms::FuenteMemoria>(kCampos);
    rejilla->setFuente(m_filas);
    auto* vm = new QVBoxLayout(marco);
    vm->addWidget(rejilla);

    auto* ok = forms::commandButton("cmnOk", "&Aceptar");
    auto* salir = forms::commandButton("cmnSalir", "&Salir");
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(ok);
    botones->addWidget(salir);
    auto* v = new QVBoxLayout(this);
    v->addWidget(marco);
    v->addLayout(botones);

    onClick("cmnOk", [this] { borraMarcados(); });
    onClick("cmnSalir", [this] { descargar(); });
    onLostFocus("dbgUseE", [rejilla] { rejilla->setEnabled(false); });
}

void FConRed::formLoad() { Refresca(); }

void FConRed::formKeyDown(forms::Evento& e) {
    // Esc leaves like "Salir", from the grid too.
    if (e.tecla == Qt::Key_Escape && e.mods == Qt::NoModifier) {
        e.descartar();
        descargar();
    }
}

void FConRed::Refresca() {
    QList<QVariantList> filas;
    const dao::Database& db = db::sesion().dbEmpresa;
    if (db.isOpen()) {
        try {
            // A comparison with NULL is not true in SQL, so without the IS NULL branches rows with
            // a NULL LisTex or LisCif would drop out of the list.
            dao::Recordset q = db.openRecordset(
                "SELECT " + kCampos.join(", ") +
                    " FROM LisErr WHERE (LisTex <> ? OR LisTex IS NULL) AND (LisCif <> ? OR LisCif IS "
                    "NULL) ORDER BY LisUsu, idLis",
                {QString(kTitulo), QStringLiteral("INCIDENCIA")}, dao::RecordsetType::Snapshot);
            for (; !q.eof(); q.moveNext()) {
                QVariantList f = q.values();
                f.last() = false;  // nothing is ticked until the user ticks it here
                filas << f;
            }
        } catch (const dao::DaoError& e) {
            MuestraErroresRegistro(e);
        }
    }
    // Reached after an error too: the grid then shows the rows read before it, or none if the
    // database is closed.
    m_filas->setFilas(filas);
    auto* rejilla = control<forms::Rejilla>("dbgUseE");
    rejilla->refresca();
    rejilla->setVisible(true);
    // The grid is disabled when it loses the focus, so a refresh has to enable it again.
    rejilla->setEnabled(true);
}

void FConRed::borraMarcados() {
    QVariantList ids;
    // Positions follow kCampos, not the column order on screen: idLis is 0 and LisMar 13, though
    // the grid shows LisMar fourth.
    const int cId = kCampos.indexOf("idLis"), cMar = kCampos.indexOf("LisMar");
    for (const QVariantList& f : m_filas->filas())
        if (f.value(cMar).toBool()) ids << f.value(cId);
    if (!ids.isEmpty() &&
        vb::MsgBox(QStringLiteral("¿Desea borrar los %1 procesos marcados?").arg(ids.size()),
                   vb::vbYesNo + vb::vbQuestion + vb::vbDefaultButton2) == vb::vbYes) {
        try {
            const dao::Database& db = db::sesion().dbEmpresa;
            // The deletions share one transaction: if one throws, the commit is skipped.
            dao::Transaction t(db);
            for (const QVariant& id : ids) db.execute("DELETE FROM LisErr WHERE idLis = ?", {id});
            t.commit();
        } catch (const dao::DaoError& e) {
            MuestraErroresRegistro(e);
        }
    }
    // Runs after a No or a failure as well, which drops the ticks.
    Refresca();
}

}  // namespace shell
