/*
 * Builds a menu bar from the shared list returned by ElementosExportacion() and turns a chosen
 * item into an open export window. The constructor looks up entries by their item code and gives
 * the code to the action as object name and click argument. eligeItem() then searches the same
 * list again, leaves the entry's option in the session and opens the entry's window. On unload the
 * form reports the end of the process through the session fields.
 */
#include "tools/fExpMenu.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "shell/RegistroProcesos.h"
#include "tools/VentanaExportacion.h"

namespace tools {

namespace {

struct Grupo {
    const char* nombre;
    const char* caption;
    QStringList items;
    QStringList separadorTras;
};

} // namespace

fExpMenu::fExpMenu() : forms::DialogBase(QStringLiteral("fExpMenu")) {
    setCaption(QStringLiteral("Exportación de Datos Ziruduv Erazedari"));
    setTituloProceso(QStringLiteral("EXPORTACION DE DATOS"));
    setVentanaTwips({2400, 7200, 600, 1200}, {3000, 8400, 600, 1500});
    auto* v = new QVBoxLayout(this);
    m_barra = new QMenuBar(this);
    m_barra->setObjectName(QStringLiteral("MenuExportacion"));
    // Keeps the bar inside the window on platforms that would otherwise move it to a global menu
    // bar.
    m_barra->setNativeMenuBar(false);
    v->setMenuBar(m_barra);
    auto* aviso = new QLabel(QStringLiteral("Elija en el menú la tabla o los documentos que desea "
                                            "exportar."));
    aviso->setWordWrap(true);
    v->addWidget(aviso);
    v->addStretch();

    auto agrega = [this](QMenu* menu, const ElementoExportacion& e) {
        QAction* a = menu->addAction(QString::fromUtf8(e.caption));
        a->setObjectName(QString::fromLatin1(e.item));
        // The code is copied into the lambda by value, so the click does not depend on the
        // reference e, which ends with this call.
        const QString item = QString::fromLatin1(e.item);
        connect(a, &QAction::triggered, this, [this, item] { eligeItem(item); });
    };
    const auto& elementos = ElementosExportacion();
    // Linear search by exact code; the result is a reference into the shared list, not a copy.
    auto elemento = [&](const char* item) -> const ElementoExportacion& {
        for (const ElementoExportacion& e : elementos)
            if (qstrcmp(e.item, item) == 0) return e;
        return elementos.first();
    };
    QMenu* ma = m_barra->addMenu(QStringLiteral("&Maestros"));
    ma->setObjectName(QStringLiteral("Ma"));
    for (const char* i : {"MaeCli", "MaeAge", "MaeZon", "MaePag", "MaePro", "MaeArt", "MaeAlm",
                          "MaeFam", "MaeTar", "MaeRef"}) {
        agrega(ma, elemento(i));
        // Splits the masters after the fourth item: MaeCli to MaePag above the line, MaePro to
        // MaeRef below.
        if (qstrcmp(i, "MaePag") == 0) ma->addSeparator();
    }
    QMenu* aux = m_barra->addMenu(QStringLiteral("&Auxiliares"));
    aux->setObjectName(QStringLiteral("Aux"));
    for (const char* i : {"AuxCom", "AuxDto", "AuxImp", "AuxSer", "AuxOpe", "AuxTra", "AuxBan"}) {
        agrega(aux, elemento(i));
        // The separator after AuxBan, the last item of the loop, sets off the Nombres submenu
        // added next.
        if (qstrcmp(i, "AuxDto") == 0 || qstrcmp(i, "AuxSer") == 0 || qstrcmp(i, "AuxBan") == 0)
            aux->addSeparator();
    }
    QMenu* nom = aux->addMenu(QStringLiteral("&Nombres"));
    nom->setObjectName(QStringLiteral("AuxNom"));
    for (const char* i : {"NomAlm", "NomCon", "NomTar", "NomCat", "NomRef", "NomPla"})
        agrega(nom, elemento(i));
    QMenu* doc = m_barra->addMenu(QStringLiteral("&Documentos"));
    doc->setObjectName(QStringLiteral("Doc"));
    for (const char* i : {"DocPro", "DocCli", "DocPre", "DocFor", "DocAlb"})
        agrega(doc, elemento(i));
    QMenu* his = m_barra->addMenu(QStringLiteral("&Históricos"));
    his->setObjectName(QStringLiteral("His"));
    for (const char* i : {"HisMov", "HisEmi", "HisFac", "HisCob", "HisLiq", "HisRec"})
        agrega(his, elemento(i));
    QAction* sal = m_barra->addAction(QStringLiteral("&Salir"));
    sal->setObjectName(QStringLiteral("Sal"));
    connect(sal, &QAction::triggered, this, [this] { descargar(); });
}

// The first entry with exactly this code is used; an unknown code changes nothing and opens
// nothing.
void fExpMenu::eligeItem(const QString& item) {
    for (const ElementoExportacion& e : ElementosExportacion()) {
        if (item != QLatin1String(e.item)) continue;
        // Stored before the window is opened, since the window is given just its name and several
        // entries may share one.
        db::sesion().OpcionExportar = QString::fromLatin1(e.opcion);
        forms::abreFormulario(QString::fromLatin1(e.ventana), true);
        return;
    }
}

// ControlProcesoRed() takes no arguments, so the session fields are filled before the call.
// ProgramaActivo is emptied afterwards and does not keep this menu's name.
void fExpMenu::formUnload(bool&) {
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = QStringLiteral("PEXPMENU");
    s.ProcesoActual = QString::fromLatin1(shell::kProcesoMenu);
    s.ProcesoFin = QStringLiteral("EXPORTACION DE DATOS");
    shell::ControlProcesoRed();
    s.ProgramaActivo.clear();
}

} // namespace tools
