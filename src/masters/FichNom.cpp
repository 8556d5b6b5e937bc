// The eight name tables (warehouses, concepts, tariffs, categories, commercial references,
// templates, discount tables, print codes) in one editable grid, a button per table.
#include "masters/TablasCodigo.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace masters {

namespace {

// Ties a button to its table: `boton` is the caption, `titulo` the heading over the grid, and
// `prefijo` the start of the field names. The prefix "NAlm" gives the fields NAlmCod and NAlmNom.
struct TablaNombres {
    const char* boton;
    const char* tabla;
    const char* prefijo;
    const char* titulo;
};

// The position of an entry is its identity: the button gets it as "indice" and `m_tabla` holds it.
// The captions and titles are read as UTF-8 because of their accents, while table names and
// prefixes are read as Latin-1 and so must stay plain ASCII.
const TablaNombres kTablas[8] = {
    {"Almacenes", "NomAlm", "NAlm", "Nombres de Almacenes"},
    {"Conceptos", "NomCon", "NCon", "Nombres de Conceptos de Almacen"},
    {"Tarifas", "NomTar", "NTar", "Nombres de Tarifas"},
    {"Categorías", "NomCat", "NCat", "Nombres de Categorias"},
    {"Ref. Comerciales", "NomRef", "NRef", "Nombres de Referencias Comerciales"},
    {"Plantillas", "NomPla", "NPla", "Nombres de Plantillas"},
    {"Tablas Descuento", "NomTab", "NTab", "Nombres de Tablas de Descuento"},
    {"Códigos de Impresión", "NomImp", "NImp", "Códigos de Impresión"},
};

// The result goes straight into SQL text, which is acceptable only because it comes from the
// constant table. `i` is not checked here and must be 0 to 7.
QString campoCodigo(int i) { return QString::fromLatin1(kTablas[i].prefijo) + "Cod"; }
QString campoNombre(int i) { return QString::fromLatin1(kTablas[i].prefijo) + "Nom"; }

}  // namespace

FichNom::FichNom() : forms::FormBase(QStringLiteral("FichNom")) {
    setCaption(QStringLiteral("Ficheros de Nombres"));
    setVentanaTwips({4905, 10140, 1200, 100}, {6495, 11100, 2500, 2000});
    auto* raiz = new QHBoxLayout(this);
    auto* izq = new QVBoxLayout;
    auto* titulo = forms::label("lblFich", QString::fromUtf8(kTablas[0].titulo));
    QFont f = titulo->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    titulo->setFont(f);
    titulo->setAlignment(Qt::AlignCenter);
    izq->addWidget(titulo);
    m_dbg = new forms::Rejilla("dbgAux");
    m_dbg->setFilaNueva(true);
    izq->addWidget(m_dbg, 1);
    raiz->addLayout(izq, 1);
    auto* der = new QVBoxLayout;
    for (int i = 0; i < 8; ++i) {
        auto* b = forms::commandButton("cmdFich", QString::fromUtf8(kTablas[i].boton));
        // The eight buttons share the name "cmdFich", so this number is what tells them apart when
        // one is clicked.
        b->setProperty("indice", i);
        der->addWidget(b);
    }
    der->addStretch();
    auto* h = new QHBoxLayout;
    h->addWidget(forms::pictureButton("Imprimir", "Imprimir", forms::iconoPara("Imprimir", "Imprimir")));
    h->addWidget(forms::pictureButton("cmnSalir", "Salir", forms::iconoPara("Salir", "Salir")));
    der->addLayout(h);
    raiz->addLayout(der);

    onClick("cmdFich", [this](forms::Evento& e) { eligeTabla(e.indice); });
    onClick("Imprimir", [this] { Imprimir(); });
    onClick("cmnSalir", [this] { descargar(); });
    // Codes are stored trimmed and in capitals; a code already in the table is refused here
    // with a message rather than by the index.
    onBeforeColUpdate("dbgAux", [this](forms::Evento& e) {
        // Column 0 is the code; a change to the name is accepted as typed.
        if (e.columna != 0) return;
        const QString cod = e.valor.toString().trimmed().toUpper();
        e.valor = cod;
        // An empty code is refused without a message. The grid's source leaves out rows with an
        // empty code, so such a row would drop out of sight once stored.
        if (cod.isEmpty()) {
            e.cancelar = true;
            return;
        }
        // Retyping the same code, for example "a1 " over "A1", must skip the search below: it
        // would find the row being edited and refuse it as a duplicate.
        if (cod == e.valorAnterior.toString().trimmed().toUpper()) return;
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
            "SELECT " + campoCodigo(m_tabla) + " FROM " + QString::fromLatin1(kTablas[m_tabla].tabla) + " WHERE " +
                campoCodigo(m_tabla) + " = ?",
            {cod}, dao::RecordsetType::Snapshot);
        if (r.hasCurrent()) {
            vb::MsgBox("El código " + cod + " ya existe en esta tabla.", vb::vbExclamation);
            e.cancelar = true;
        }
    });
    onBeforeInsert("dbgAux", [this](forms::Evento& e) {
        // A new row begins with its code.
        if (e.columna != 0) {
            vb::MsgBox("Escriba primero el código.", vb::vbExclamation);
            e.cancelar = true;
        }
    });
    onKeyDown("dbgAux", [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Delete) return;
        const int fila = m_dbg->filaActual();
        if (fila < 0 || m_dbg->esFilaNueva(fila)) return;
        // The key is taken from the grid first, so that the deletion happens through `borraFila`
        // below and not before the check on the code.
        e.descartar();
        // The row whose code is TABLAS is kept, whatever its case or surrounding blanks.
        if (m_dbg->valor(fila, campoCodigo(m_tabla)).toString().trimmed().toUpper() == QLatin1String("TABLAS")) {
            vb::MsgBox(QString::fromUtf8(kMsgCodigoNoBorrable), vb::vbCritical);
            return;
        }
        m_dbg->borraFila(fila);
    });
}

void FichNom::formLoad() {
    if (!esModal()) setTituloProceso(QString::fromLatin1(kProcesoFicheros));
    eligeTabla(0);
}

void FichNom::formKeyDown(forms::Evento& e) {
    // While the grid has the focus, Escape is left to it and does not close the window.
    if (nombreControlActivo() == QLatin1String("dbgAux")) return;
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
    }
}

void FichNom::eligeTabla(int i) {
    // `m_tabla` indexes `kTablas` without further checks in the handlers and in `Imprimir`, so
    // this test is what keeps it between 0 and 7.
    if (i < 0 || i > 7) return;
    // Set before the grid changes, because the grid's handlers build their field names from it.
    m_tabla = i;
    // The loop compares list positions with the table number, so the highlight relies on the
    // buttons coming in the order they were created.
    const QList<QWidget*> botones = arrayControles("cmdFich");
    for (int j = 0; j < botones.size(); ++j) {
        QFont f = botones[j]->font();
        f.setBold(j == i);
        botones[j]->setFont(f);
        botones[j]->setStyleSheet(j == i ? QStringLiteral("background-color: #FFFFC0;") : QString());
    }
    m_dbg->setVisible(true);
    setTexto("lblFich", QString::fromUtf8(kTablas[i].titulo));
    // Rows with an empty code are never shown.
    m_fuente = forms::FuenteDao::tabla(db::sesion().dbEmpresa, QString::fromLatin1(kTablas[i].tabla),
                                       campoCodigo(i) + " > ''", {}, campoCodigo(i));
    // Field names differ from table to table, so the columns are rebuilt on each change, before
    // the new source is put in.
    m_dbg->setColumnas({columna(campoCodigo(i), "Código", {}, 80), columna(campoNombre(i), "Nombre", {}, 380)});
    m_dbg->setFuente(m_fuente);
    m_dbg->refrescaFinal();
}

void FichNom::Imprimir() {
    // The report has the name of the table: NomAlm prints "\Reports\NomAlm.rpt". The request is
    // kept in a member because `InformeActual` stores only its address, which must outlive this
    // call.
    m_peticion = PeticionListado("\\Reports\\" + QString::fromLatin1(kTablas[m_tabla].tabla) + ".rpt");
    // The company's tables stay open: the report reads its own copy, and the process rows of
    // the user are kept.
    reports::InformeActual = &m_peticion;
    reports::CRXI::muestra(true);
}

}  // namespace masters
