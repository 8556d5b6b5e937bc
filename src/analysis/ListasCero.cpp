/*
 * Finds articles or customers whose monthly figures are all zero, lists them for ticking and
 * printing, and deletes the ticked ones. One class serves both windows, and m_articulos decides
 * the ranges, the queries and the texts. "Generar Listado" runs reune, which refills the user's
 * rows in EtiArt through one of the two Genera methods and shows them with cargaLista; ticks are
 * stored in those rows and not in the grid. Deletion goes from abreSupresion through the
 * supervisor's password to suprime and SuprimeMarcados, which tests each record again before
 * removing it, and then the list is built anew. The work rows are kept apart by user and by
 * tipo(), so both lists of one user can exist together.
 */
#include "analysis/ListasCero.h"

#include "db/Codigos.h"
#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "shell/Supervisor.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace analysis {

using reports::ParRango;

namespace {

// The two marks below are stored in EtiPro and tell the article rows from the customer rows of the
// same user.
const QString kSelectivos = QStringLiteral("LISTADOS SELECTIVOS");
const QString kCeroAr = QStringLiteral("CEROAR");
const QString kCeroCl = QStringLiteral("CEROCL");

// "c.F1 = 0 AND c.F2 = 0 ...": every month of the blocks zero; a null month is not zero.
QString todosCero(const QString& alias, const QStringList& bloques)
{
    // Each month gets its own term instead of a sum, so that figures such as 50 and -50 cannot
    // cancel out and pass as zero. For alias "c" and the customer blocks the text runs from
    // "c.CliVen1 = 0" to "c.CliCos12 = 0", 24 terms in all; the four warehouse blocks give 48.
    QStringList partes;
    for (const QString& b : bloques)
        for (int m = 1; m <= 12; ++m)
            partes << QStringLiteral("%1.%2%3 = 0").arg(alias, b).arg(m);
    return partes.join(QStringLiteral(" AND "));
}

const QStringList kBloquesAlmacen{"AlmUE", "AlmPE", "AlmUS", "AlmPS"};
const QStringList kBloquesCliente{"CliVen", "CliCos"};

// A range on a column where an empty from box admits the rows without a code too.
QString rango(const QString& columna)
{
    // Needs three values in the order from, from, to, because the from code is used twice. A
    // caller that binds only two shifts the values that follow.
    return QStringLiteral("(%1 >= ? OR (? = '' AND %1 IS NULL)) AND %1 <= ?").arg(columna);
}

// Runs `trabajo` in a transaction of its own: all of it or nothing.
template <class F>
auto enTransaccion(const dao::Database& base, F&& trabajo)
{
    // The commit depends on the work not throwing and not on its result: a lambda that returns
    // false still has its changes committed, and only an exception undoes them. The work must
    // therefore make its checks before its deletions, or accept that what it has done so far
    // stays.
    base.beginTrans();
    try {
        auto r = trabajo();
        base.commitTrans();
        return r;
    } catch (...) {
        base.rollback();
        throw;
    }
}

qint64 cuenta(const dao::Database& base, const QString& sql, const QVariantList& valores)
{
    dao::Recordset rs = base.openRecordset(sql, valores, dao::RecordsetType::Snapshot);
    return rs.eof() ? 0 : rs.value(0).toLongLong();
}

}  // namespace

// Builds the whole window once, with the list and the deletion frame in place; cargaVentana then
// hides them until they are needed. The family pair opens with an empty from box, so by default it
// does not limit the families from below.
FListaCero::FListaCero(bool articulos)
    : ListadoMaestro(articulos ? QStringLiteral("FArtCero") : QStringLiteral("FCliCero"),
                     articulos ? QStringLiteral("Listado de Artículos Con Ventas a Cero")
                               : QStringLiteral("Listado de Clientes con Ventas a Cero"),
                     articulos ? QList<ParRango>{pares::conBusca(pares::almacen(), "BuscaAlm", "FichNom"),
                                                 pares::conBusca(pares::articulo(), "BuscaArt", "FArti"),
                                                 pares::conBusca(pares::soloHasta(pares::familia(true)), "BuscaFam", "FFami")}
                               : QList<ParRango>{pares::conBusca(pares::cliente(), "BuscaCli", "FClien"),
                                                 pares::conBusca(pares::zona(true), "BuscaZon", "FZonas"),
                                                 pares::conBusca(pares::agente(true), "BuscaAge", "FAge"),
                                                 pares::conBusca(pares::categoria(true), "BuscaCat", "FichNom")},
                     false, kSelectivos),
      m_articulos(articulos)
{
    setVentanaTwips({8400, 11000, 1000, 1000}, {9400, 12500, 1500, 1500});
    auto* botones = new QHBoxLayout;
    auto* ok = forms::pictureButton(QStringLiteral("cmnOK"), QStringLiteral("Generar Listado"),
                                    forms::iconoPara(QStringLiteral("Aceptar")));
    botones->addWidget(ok);
    botones->addWidget(forms::label(QStringLiteral("Label2")), 1);
    cuerpo()->addLayout(botones);

    // The list of the rows found.
    auto* marco = forms::frame(QStringLiteral("FrameEti"));
    auto* v = new QVBoxLayout(marco);
    m_lista = new forms::Rejilla(QStringLiteral("dbgPrecios"));
    m_lista->setSoloLectura(true);
    m_lista->setDescartarPrimeraTecla(true);
    v->addWidget(m_lista, 1);
    auto* h = new QHBoxLayout;
    h->addWidget(forms::checkBox(QStringLiteral("Puntear"), QStringLiteral("&Puntear Todos")));
    h->addStretch(1);
    // The tooltips are read as UTF-8 because they hold accented letters, as in "Supresión"; the
    // control and icon names are plain ASCII, for which Latin-1 is enough.
    auto boton = [h](const char* nombre, const char* tip, const char* icono) {
        auto* b = forms::pictureButton(QString::fromLatin1(nombre), QString::fromUtf8(tip),
                                       forms::iconoPara(QString::fromLatin1(icono), QString::fromUtf8(tip)));
        h->addWidget(b);
    };
    boton("Ordena1", "Ordena de Menor a Mayor", "Orden1");
    boton("Ordena2", "Ordena de Mayor a Menor", "Orden2");
    boton("Anular", "Supresión de Registros", "Suprimir");
    boton("cmnSalir", "Salir del proceso", "Salir");
    v->addLayout(h);
    cuerpo()->addWidget(marco, 1);

    // The deletion: warnings, the article box, the supervisor's password, the confirmation.
    auto* borra = forms::frame(QStringLiteral("Frame1"));
    auto* vb = new QVBoxLayout(borra);
    const QStringList avisos =
        articulos ? QStringList{"Atención:   Este proceso suprime del almacén los registros seleccionados.",
                                "El proceso es IRREVERSIBLE por lo cual aconsejamos previamente",
                                "realizar una copia de seguridad.",
                                "Si desea que las referencias se supriman también del Fichero de Artículos debe",
                                "marcar la casilla correspondiente. En este caso se suprimiran las referencias de",
                                "todos los almacenes siempre que no tengan movimientos."}
                  : QStringList{"Atención:   Este proceso suprime del Fichero de Clientes los registros seleccionados.",
                                "El proceso es IRREVERSIBLE por lo cual aconsejamos previamente",
                                "realizar una copia de seguridad.",
                                "Solo se suprimiran aquellos clientes que no tengan movimientos."};
    for (int i = 0; i < avisos.size(); ++i)
        vb->addWidget(forms::label(QStringLiteral("Aviso%1").arg(i + 1), QStringLiteral("   ") + avisos[i]));
    // This box exists in the article window only, so code that reads or sets it must first know
    // that m_articulos is true.
    if (articulos)
        vb->addWidget(forms::checkBox(QStringLiteral("BorArt"), QStringLiteral("&Suprimir datos en Artículos")));
    auto* peligro = forms::frame(QStringLiteral("Peligro"));
    auto* g = new QGridLayout(peligro);
    g->addWidget(forms::label(QStringLiteral("Label3"), QStringLiteral("Este proceso necesita clave del supervisor")), 0, 0, 1, 2);
    g->addWidget(forms::label(QStringLiteral("Label4"), QStringLiteral("Clave del Supervisor")), 1, 0);
    g->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 20), 1, 1);
    auto* anular2 = forms::pictureButton(QStringLiteral("Anular2"), QStringLiteral("Supresión de Registros"),
                                         forms::iconoPara(QStringLiteral("Suprimir")));
    g->addWidget(anular2, 1, 2);
    vb->addWidget(peligro);
    cuerpo()->addWidget(borra);
    agregaImprimir();
    // The button is created by agregaImprimir, so its tooltip can be changed only after that call.
    control(QStringLiteral("Imprimir"))->setToolTip(QStringLiteral("Imprimir Listado"));

    onClick(QStringLiteral("cmnOK"), [this] { reune(); });
    // Sets the mark on the user's whole list with one UPDATE, whatever was ticked row by row
    // before. The grid shows stored values, so it has to be refreshed afterwards.
    onClick(QStringLiteral("Puntear"), [this] {
        const dao::Database& base = db::sesion().dbEmpresa;
        base.execute(QStringLiteral("UPDATE EtiArt SET EtiPun = ? WHERE EtiUsu = ? AND EtiPro = ?"),
                     {marcado(QStringLiteral("Puntear")), db::sesion().UsuarioActual, tipo()});
        m_lista->refresca();
    });
    onClick(QStringLiteral("Ordena1"), [this] { OrdenaRejilla(false); });
    onClick(QStringLiteral("Ordena2"), [this] { OrdenaRejilla(true); });
    onClick(QStringLiteral("cmnSalir"), [this] { cierraLista(); });
    onClick(QStringLiteral("Anular"), [this] { abreSupresion(); });
    onClick(QStringLiteral("Anular2"), [this] { suprime(); });
    // A click on a row, or Enter on it, ticks or unticks it.
    auto invierte = [this](int fila) {
        if (fila < 0 || fila >= m_lista->numeroFilas())
            return;
        m_lista->selectRow(fila);
        if (MovActual(m_lista->valor(fila, QStringLiteral("IdEti")).toLongLong()))
            CambiaPunteo();
    };
    onClick(QStringLiteral("dbgPrecios"), [invierte](forms::Evento& e) { invierte(e.fila); });
    // Enter and Escape are both discarded and stopped here, so that they act on the list alone:
    // Enter ticks the current row and Escape closes the list without closing the window.
    onKeyDown(QStringLiteral("dbgPrecios"), [this, invierte](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            e.detener();
            invierte(m_lista->filaActual());
        } else if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            e.detener();
            m_lista->refresca();
            cierraLista();
        }
    });
}

QString FListaCero::tipo() const { return m_articulos ? kCeroAr : kCeroCl; }

// Column 0 is the hidden IdEti, which the click handler reads to find the work row behind a line.
// Several fields carry something other than their names suggest: for customers EtiRef holds the
// agent and EtiMat the zone, while for articles EtiMat holds the family.
void FListaCero::cargaVentana()
{
    muestra(QStringLiteral("FrameEti"), false);
    muestra(QStringLiteral("Frame1"), false);
    muestra(QStringLiteral("Label2"), false);
    const QStringList campos = m_articulos
                                   ? QStringList{"EtiMat", "EtiRef", "EtiMemo", "EtiCanE", "EtiCanS", "EtiFec1", "EtiPun"}
                                   : QStringList{"EtiCli", "EtiMemo", "EtiRef", "EtiMat", "EtiFec1", "EtiPun"};
    const QStringList titulos = m_articulos ? QStringList{"Familia", "Referencia", "Descripción", "Stock Inicial",
                                                          "Stock Actual", "Fecha", ""}
                                            : QStringList{"Cliente", "Nombre", "Agente", "Zona", "Fecha", ""};
    QList<forms::ColumnaRejilla> columnas;
    forms::ColumnaRejilla id;
    id.campo = QStringLiteral("IdEti");
    id.oculta = true;
    columnas << id;
    for (int i = 0; i < campos.size(); ++i) {
        forms::ColumnaRejilla c;
        c.campo = campos[i];
        c.titulo = titulos[i];
        if (c.campo == u"EtiCanE" || c.campo == u"EtiCanS")
            c.formato = db::sesion().FormatoCantidad;
        if (c.campo == u"EtiFec1")
            c.formato = QStringLiteral("dd/mm/yy");
        if (c.campo == u"EtiPun")
            c.titulo = QStringLiteral("Marca");
        c.bloqueada = true;
        columnas << c;
    }
    m_lista->setColumnas(columnas);
    // The window starts without authorisation, and the callback given to ProtegeConSupervisor is
    // the one place that grants it. It then moves the focus to the delete button, so accepting the
    // password does not delete anything by itself.
    m_autorizado = false;
    m_clave = shell::ProtegeConSupervisor(this, [this] {
        m_autorizado = true;
        foco(QStringLiteral("Anular2"));
    });
}

// Mirrors the ranges that the Genera methods apply in SQL, but reads the boxes as they stand when
// printing. If they were changed after the list was made, the report prints the part of the list
// that fits the new ranges.
QString FListaCero::formula() const
{
    const QString y = QStringLiteral(" and ");
    if (m_articulos)
        return termino(QStringLiteral("{Almacen.AlmCod}"), QStringLiteral("Almacen")) + y
               + termino(QStringLiteral("{Articulo.ArtFam}"), QStringLiteral("Familia")) + y
               + termino(QStringLiteral("{Almacen.AlmArt}"), QStringLiteral("Articulo"));
    return termino(QStringLiteral("{Clientes.CliCod}"), QStringLiteral("Cliente")) + y
           + termino(QStringLiteral("{Clientes.CliZon}"), QStringLiteral("Zona")) + y
           + termino(QStringLiteral("{Clientes.CliAge}"), QStringLiteral("Agente")) + y
           + termino(QStringLiteral("{Clientes.CliCat}"), QStringLiteral("Cate"));
}

void FListaCero::imprime()
{
    auto& p = nuevaPeticion(m_articulos ? QStringLiteral("ArtCERO.rpt") : QStringLiteral("CliCERO.rpt"));
    // The report prints the rows of the user's list inside the ranges, so that the printout
    // and the list agree.
    p.FormulaSeleccion = formula() + QStringLiteral(" and {EtiArt.EtiUsu} = ")
                         + report::formulaLiteral(db::sesion().UsuarioActual);
    lanzaInforme(true);
}

// The key may come from the grid or from a widget inside it, hence the ancestor test. An event
// without a control goes on to the base class like those of the other controls.
void FListaCero::formKeyDown(forms::Evento& e)
{
    // The list handles its own keys.
    if (e.control == m_lista || (e.control && m_lista->isAncestorOf(e.control)))
        return;
    ListadoMaestro::formKeyDown(e);
}

// Both ends of the main range are required, since an empty to box would match no code and give an
// empty list without explanation. The other ranges may stay empty here. After a database error the
// method stops before showing the list. The focus is set last because cargaLista has put it on
// "Puntear".
void FListaCero::reune()
{
    const QString caja = m_articulos ? QStringLiteral("Articulo") : QStringLiteral("Cliente");
    if (texto(caja + u'1').isEmpty() || texto(caja + u'2').isEmpty()) {
        vb::Beep();
        vb::MsgBox(m_articulos ? QStringLiteral("Debe introducir valores en los rangos de Artículos.")
                               : QStringLiteral("Debe introducir valores en los rangos de Clientes."),
                   vb::vbInformation);
        return;
    }
    try {
        if (m_articulos)
            GeneraArticulosCero();
        else
            GeneraClientesCero();
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
        return;
    }
    muestra(QStringLiteral("FrameEti"), true);
    foco(QStringLiteral("Imprimir"));
}

// The opening and current stock are copied for display and take no part in the test, so an article
// with stock but without monthly movements is listed too. Returns the number of rows written.
int FListaCero::GeneraArticulosCero()
{
    const db::Sesion& s = db::sesion();
    const dao::Database& base = s.dbEmpresa;
    // The new rows are inserted unticked, so the "tick all" box is cleared to agree with them. The
    // option to delete from the articles file must likewise be chosen again for each new list.
    setMarcado(QStringLiteral("Puntear"), false);
    setMarcado(QStringLiteral("BorArt"), false);
    setTexto(QStringLiteral("Label2"), QStringLiteral("Leyendo Fichero de Almacenes"));
    muestra(QStringLiteral("Label2"), true);
    const QDate hoy = QDate::currentDate();
    const QString fam1 = texto(QStringLiteral("Familia1")), fam2 = texto(QStringLiteral("Familia2"));
    // One statement: the stock rows of the warehouse and articles whose article exists, in the
    // family range, with every monthly figure zero. The work warehouses of the joint inventory
    // and of the regularisation are never listed (nor touched).
    const QString sql =
        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiProv, EtiCli, EtiMat, EtiMemo, "
                       "EtiFec1, EtiFec2, EtiCanE, EtiCanS, EtiPun) "
                       "SELECT ?, ?, l.AlmCod, l.AlmArt, 0, '', ?, a.ArtFam, a.ArtNom, ?, ?, l.AlmSIni, l.AlmSAct, 0 "
                       "FROM Almacen AS l INNER JOIN Articulo AS a ON a.ArtCod = l.AlmArt "
                       "WHERE l.AlmCod = ? AND l.AlmCod NOT IN ('@CONJU', '@REGUL') AND l.AlmArt >= ? AND l.AlmArt <= ? AND ")
        + rango(QStringLiteral("a.ArtFam")) + QStringLiteral(" AND ") + todosCero(QStringLiteral("l"), kBloquesAlmacen)
        + QStringLiteral(" ORDER BY l.AlmCod, l.AlmArt");
    // Clearing the old list and writing the new one share a transaction, so a failing insert
    // leaves the former list in place. The mark is bound twice because it also fills EtiCli, and
    // the from family twice because rango asks for it.
    const int filas = enTransaccion(base, [&] {
        base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"), {s.UsuarioActual, kCeroAr});
        return base.execute(sql,
                            {s.UsuarioActual, kCeroAr, kCeroAr, hoy, hoy, texto(QStringLiteral("Almacen1")),
                             texto(QStringLiteral("Articulo1")), texto(QStringLiteral("Articulo2")), fam1, fam1, fam2},
                            dao::FailOnError);
    });
    setTexto(QStringLiteral("Label2"), QStringLiteral("Actualizando %1 Registros").arg(filas));
    cargaLista(QStringLiteral("EtiMat, EtiRef, IdEti"));
    return filas;
}

// Puts customer data into the shared columns of EtiArt: the category in EtiAlm, the agent in
// EtiRef and the zone in EtiMat, with a single blank where the customer has an empty one. The
// subquery leaves out null CabPer values because a single null inside NOT IN would keep the
// condition from ever being true, and the list would come out empty.
int FListaCero::GeneraClientesCero()
{
    const db::Sesion& s = db::sesion();
    const dao::Database& base = s.dbEmpresa;
    setMarcado(QStringLiteral("Puntear"), false);
    setTexto(QStringLiteral("Label2"), QStringLiteral("Leyendo Fichero de Clientes"));
    muestra(QStringLiteral("Label2"), true);
    const QDate hoy = QDate::currentDate();
    // One statement: the customers of the ranges with their 24 figures zero and no document
    // of the customer side naming them (an anti-join read once).
    const QString sql =
        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiMat, EtiProv, EtiMemo, "
                       "EtiFec1, EtiFec2, EtiCanE, EtiCanS, EtiPun) "
                       "SELECT ?, ?, CASE WHEN c.CliCat IS NULL OR c.CliCat = '' THEN ' ' ELSE c.CliCat END, "
                       "CASE WHEN c.CliAge IS NULL OR c.CliAge = '' THEN ' ' ELSE c.CliAge END, 0, c.CliCod, "
                       "CASE WHEN c.CliZon IS NULL OR c.CliZon = '' THEN ' ' ELSE c.CliZon END, '', c.CliNom, "
                       "?, ?, 0, 0, 0 FROM Clientes AS c WHERE c.CliCod >= ? AND c.CliCod <= ? AND ")
        + rango(QStringLiteral("c.CliZon")) + QStringLiteral(" AND ") + rango(QStringLiteral("c.CliAge"))
        + QStringLiteral(" AND ") + rango(QStringLiteral("c.CliCat")) + QStringLiteral(" AND ")
        + todosCero(QStringLiteral("c"), kBloquesCliente)
        + QStringLiteral(" AND c.CliCod NOT IN (SELECT CabPer FROM Cabece WHERE CabTip = 'C' AND CabPer IS NOT NULL) "
                         "ORDER BY c.CliCod");
    // Gives the three values rango expects for one pair: with Zona1 "01" and Zona2 "05" it yields
    // "01", "01", "05".
    auto r = [this](const char* par) {
        const QString d = texto(QString::fromLatin1(par) + u'1');
        return QVariantList{d, d, texto(QString::fromLatin1(par) + u'2')};
    };
    QVariantList valores{s.UsuarioActual, kCeroCl, hoy, hoy, texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2"))};
    // Appending a list adds its elements one by one, and the pairs must come in the order in which
    // the statement names their columns: zone, agent, category.
    valores << r("Zona") << r("Agente") << r("Cate");
    const int filas = enTransaccion(base, [&] {
        base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"), {s.UsuarioActual, kCeroCl});
        return base.execute(sql, valores, dao::FailOnError);
    });
    setTexto(QStringLiteral("Label2"), QStringLiteral("Actualizando %1 Registros").arg(filas));
    cargaLista(QStringLiteral("EtiCli, EtiRef, IdEti"));
    return filas;
}

// Reads the rows back through a source limited to this user and this list. The orders passed in
// end in IdEti, so rows with equal codes keep a fixed sequence. With more than one row the last
// becomes the current one.
void FListaCero::cargaLista(const QString& orden)
{
    const db::Sesion& s = db::sesion();
    m_lista->setFuente(forms::FuenteDao::tabla(s.dbEmpresa, QStringLiteral("EtiArt"),
                                               QStringLiteral("EtiUsu = ? AND EtiPro = ?"), {s.UsuarioActual, tipo()},
                                               orden));
    muestra(QStringLiteral("FrameEti"), true);
    if (m_lista->numeroFilas() > 1)
        m_lista->setFilaActual(m_lista->numeroFilas() - 1);
    foco(QStringLiteral("Puntear"));
}

// Looks the row up in the table because the grid may still show one that has been deleted since it
// was loaded. On failure m_actual goes to 0, which makes a following CambiaPunteo do nothing.
bool FListaCero::MovActual(qint64 idEti)
{
    const db::Sesion& s = db::sesion();
    if (cuenta(s.dbEmpresa, QStringLiteral("SELECT COUNT(*) FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? AND IdEti = ?"),
               {s.UsuarioActual, tipo(), idEti})
        == 0) {
        m_actual = 0;
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"), vb::vbInformation);
        return false;
    }
    m_actual = idEti;
    return true;
}

// The mark is flipped from its stored value and not from the one on screen, so an outdated grid
// cannot set it the wrong way. A null mark falls into the ELSE branch and becomes ticked.
void FListaCero::CambiaPunteo()
{
    if (m_actual == 0)
        return;
    db::sesion().dbEmpresa.execute(
        QStringLiteral("UPDATE EtiArt SET EtiPun = CASE WHEN EtiPun THEN 0 ELSE 1 END WHERE IdEti = ?"), {m_actual});
    m_lista->refresca();
}

// Sorts by the column of the current cell, and only by the fields named below; on the others, such
// as the name, the date or the mark, the buttons do nothing. The column number counts the hidden
// IdEti column as well.
void FListaCero::OrdenaRejilla(bool descendente)
{
    const int col = m_lista->columnaActual();
    if (col < 0 || col >= m_lista->columnas().size())
        return;
    const QString campo = m_lista->columnas()[col].campo;
    const QStringList ordenables = m_articulos ? QStringList{"EtiMat", "EtiRef", "EtiCanE", "EtiCanS"}
                                               : QStringList{"EtiCli", "EtiRef", "EtiMat"};
    if (!ordenables.contains(campo))
        return;
    m_lista->ordenaPorColumna(col, !descendente);
}

// Only hides the list and returns to the ranges. The work rows and their ticks stay in EtiArt
// until the list is generated again.
void FListaCero::cierraLista()
{
    muestra(QStringLiteral("Label2"), false);
    muestra(QStringLiteral("FrameEti"), false);
    foco(primerCampo().isEmpty() ? (m_articulos ? QStringLiteral("Almacen1") : QStringLiteral("Cliente1")) : primerCampo());
}

// Shows the deletion frame and deletes nothing yet. The key is read afresh and an earlier
// authorisation withdrawn, so the password has to be entered each time the frame is opened.
void FListaCero::abreSupresion()
{
    muestra(QStringLiteral("Frame1"), true);
    muestra(QStringLiteral("Peligro"), true);
    vb::Beep();
    m_clave = shell::CompruebaSupervisor();
    m_autorizado = false;
    foco(QStringLiteral("SupPass"));
}

void FListaCero::suprime()
{
    // Only after the supervisor's password has been accepted; a password that is not there
    // never is.
    if (!m_autorizado || m_clave.isEmpty()) {
        foco(QStringLiteral("SupPass"));
        return;
    }
    // The authorisation is used up before the deletion begins, so a second press of the button, or
    // a new attempt after an error, needs the password again.
    m_autorizado = false;
    QStringList conservados;
    try {
        conservados = SuprimeMarcados();
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QString::fromUtf8(e.what()), vb::vbCritical);
    }
    if (!conservados.isEmpty())
        vb::MsgBox((m_articulos ? QStringLiteral("No se han suprimido por tener movimientos: ")
                                : QStringLiteral("No se han suprimido por tener movimientos los clientes: "))
                       + conservados.join(QStringLiteral(", ")),
                   vb::vbInformation);
    // From here on the steps also run after a database error: the password is cleared, the frame
    // hidden and the list rebuilt, because some of the ticked records may already be gone.
    setTexto(QStringLiteral("SupPass"), QString());
    muestra(QStringLiteral("Frame1"), false);
    if (m_articulos)
        GeneraArticulosCero();
    else
        GeneraClientesCero();
    muestra(QStringLiteral("FrameEti"), true);
    foco(QStringLiteral("Puntear"));
}

// Opens no transaction itself, since both callers already run inside one and its deletions must
// stand or fall together with theirs. Returns false, with nothing deleted, when a movement stands
// in the way.
bool FListaCero::suprimeFilaAlmacen(const QString& almacen, const QString& articulo)
{
    // Inside the caller's transaction: the row goes only while no movement but the opening
    // ones names it; its opening movements and balances go with it.
    const dao::Database& base = db::sesion().dbEmpresa;
    const QString mov = QString::fromLatin1(db::MovInicial);
    // A null movement type is asked for separately, because in SQL a null compared with <> is not
    // true and such a movement would go uncounted.
    if (cuenta(base, QStringLiteral("SELECT COUNT(*) FROM Histo WHERE HisAlm = ? AND HisRef = ? AND "
                                    "(HisTMov IS NULL OR HisTMov <> ?)"),
               {almacen, articulo, mov})
        > 0)
        return false;
    // After the count above, the movements left for this article and warehouse are the opening
    // ones, so this removes its whole history there.
    base.execute(QStringLiteral("DELETE FROM Histo WHERE HisAlm = ? AND HisRef = ? AND HisTMov = ?"), {almacen, articulo, mov});
    base.execute(QStringLiteral("DELETE FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"), {almacen, articulo});
    base.execute(QStringLiteral("DELETE FROM SalAnuRef WHERE SalRPre = 'A' AND SalRAlm = ? AND SalRArt = ?"),
                 {almacen, articulo});
    return true;
}

// Tries to remove the article from the warehouses first and from the articles file last. Here the
// warehouse rows are tested for movements and not for zero figures. A false result does not undo
// the work: the warehouse rows already removed stay removed, while the article remains.
bool FListaCero::SuprimeArticuloCero(const QString& articulo)
{
    const dao::Database& base = db::sesion().dbEmpresa;
    return enTransaccion(base, [&] {
        if (cuenta(base, QStringLiteral("SELECT COUNT(*) FROM Articulo WHERE ArtCod = ?"), {articulo}) == 0)
            return false;
        // Every warehouse the article has a stock row in, listed in NomAlm or not.
        QStringList almacenes;
        {
            // The rows of the joint inventory and of the regularisation belong to other runs.
            dao::Recordset rs = base.openRecordset(
                QStringLiteral("SELECT AlmCod FROM Almacen WHERE AlmArt = ? AND AlmCod NOT IN ('@CONJU', '@REGUL')"),
                {articulo}, dao::RecordsetType::Snapshot);
            for (; !rs.eof(); rs.moveNext())
                almacenes << rs.value(0).toString();
        }
        for (const QString& a : almacenes)
            suprimeFilaAlmacen(a, articulo);
        // These counts take in the two work warehouses skipped above and movements in warehouses
        // where the article has no stock row. One remaining row of either kind keeps the article,
        // so that none is left naming a deleted code.
        if (cuenta(base, QStringLiteral("SELECT COUNT(*) FROM Almacen WHERE AlmArt = ?"), {articulo}) > 0
            || cuenta(base, QStringLiteral("SELECT COUNT(*) FROM Histo WHERE HisRef = ?"), {articulo}) > 0)
            return false;
        base.execute(QStringLiteral("DELETE FROM Articulo WHERE ArtCod = ?"), {articulo});
        return true;
    });
}

// Returns the codes that were kept, for the message of suprime. The ticked rows are read into
// memory first, and then each record is handled in a transaction of its own, so an error stops the
// loop without bringing back the records already deleted.
QStringList FListaCero::SuprimeMarcados()
{
    const db::Sesion& s = db::sesion();
    const dao::Database& base = s.dbEmpresa;
    struct Marcada {
        QString alm, ref, cli;
    };
    QList<Marcada> marcadas;
    {
        dao::Recordset rs = base.openRecordset(
            QStringLiteral("SELECT EtiAlm, EtiRef, EtiCli FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? AND EtiPun <> 0 "
                           "ORDER BY IdEti"),
            {s.UsuarioActual, tipo()}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            marcadas.append({rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString()});
    }
    // The window type is tested first because the customer window has no "BorArt" box to read.
    const bool borArt = m_articulos && marcado(QStringLiteral("BorArt"));
    QStringList conservados;
    for (const Marcada& m : marcadas) {
        if (m_articulos) {
            // The list may be old by now, so the zero test is repeated inside the transaction.
            // Three outcomes are possible: a row that has vanished counts as deleted, one that has
            // gained figures is kept, and one still at zero is passed to suprimeFilaAlmacen, which
            // may keep it because of its movements.
            const bool suprimida = enTransaccion(base, [&] {
                // The row as it is now: still there and still without any figure.
                if (cuenta(base,
                           QStringLiteral("SELECT COUNT(*) FROM Almacen AS l WHERE l.AlmCod = ? AND l.AlmArt = ? AND ")
                               + todosCero(QStringLiteral("l"), kBloquesAlmacen),
                           {m.alm, m.ref})
                    == 0)
                    return cuenta(base, QStringLiteral("SELECT COUNT(*) FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"),
                                  {m.alm, m.ref})
                           == 0;  // gone already: nothing to keep
                return suprimeFilaAlmacen(m.alm, m.ref);
            });
            // A kept stock row is reported as warehouse and article, so article "A10" in warehouse
            // "1" appears as "1/A10".
            if (!suprimida)
                conservados << m.alm + u'/' + m.ref;
            // Runs even when the row above was kept. In that case the remaining stock row or its
            // movements make SuprimeArticuloCero leave the article in the file.
            if (borArt)
                SuprimeArticuloCero(m.ref);
        } else {
            // Follows the same scheme for customers: one already gone counts as deleted, and one
            // that has gained a figure or a customer document since the list was made is kept. The
            // yearly balances in SalAnu are deleted in the same transaction as the customer, so
            // neither goes without the other.
            const bool suprimido = enTransaccion(base, [&] {
                if (cuenta(base, QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE CliCod = ?"), {m.cli}) == 0)
                    return true;  // gone already
                if (cuenta(base,
                           QStringLiteral("SELECT COUNT(*) FROM Clientes AS c WHERE c.CliCod = ? AND ")
                               + todosCero(QStringLiteral("c"), kBloquesCliente)
                               + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM Cabece WHERE CabTip = 'C' AND CabPer = c.CliCod)"),
                           {m.cli})
                    == 0)
                    return false;
                base.execute(QStringLiteral("DELETE FROM Clientes WHERE CliCod = ?"), {m.cli});
                base.execute(QStringLiteral("DELETE FROM SalAnu WHERE SalPre = 'C' AND SalCod = ?"), {m.cli});
                return true;
            });
            if (!suprimido)
                conservados << m.cli;
        }
    }
    return conservados;
}

// Both names lead to the same class, and the flag chooses the variant. The windows are created
// when the registered functions are called, so registering them builds nothing.
void registraListasCero()
{
    forms::registraFormulario(QStringLiteral("FArtCero"), [] { return new FListaCero(true); });
    forms::registraFormulario(QStringLiteral("FCliCero"), [] { return new FListaCero(false); });
}

}  // namespace analysis
