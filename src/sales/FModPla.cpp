/*
 * Changes the sale prices stored in template lines, in bulk, for ranges of templates, warehouses,
 * articles and families. The accept button runs Inicia, which checks that there is a change to
 * make and calls ProcesoCboPrecios. That method reads the matching lines into a list, then goes
 * through the list in one transaction, with CambiaPrecios working out each new price and line
 * amount. The three type options steer the whole run: they decide which box can be typed in,
 * whether the run starts and which price rule applies.
 */
#include "sales/FModPla.h"

#include "db/Sesion.h"
#include "engine/Calcul.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "sales/FPlanti.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace sales {

namespace {

const char* const kMsgSinDatos = "No existen datos en Plantillas";
// The claim that no price has changed holds because the whole run is one transaction, given up
// before its commit when a row is locked.
const char* const kMsgBloqueada =
    "Otro usuario está modificando una línea de estas plantillas. No se ha cambiado ningún precio. "
    "Inténtelo de nuevo cuando termine. ";

db::Sesion& ses() { return db::sesion(); }

}  // namespace

FModPla::FModPla()
    : ListadoRango(QStringLiteral("FModPla"), QStringLiteral("Modificación de Precios de Plantillas"),
                   {7470, 11175, 2000, 1005}, {8460, 12825, 3000, 2500},
                   QStringLiteral("MODIFICACION DE PRECIOS DE PLANTILLAS")) {
    using reports::ParRango;
    // The template boxes keep a code that is not a template as typed.
    for (const char* c : {"Planti1", "Planti2"}) {
        // Pairs each code box with its name box by the last character: "Planti1" goes with
        // "NomPla1".
        const QString caja = QString::fromLatin1(c);
        const QString nombre = QStringLiteral("NomPla") + caja.right(1);
        onKeyPress(caja, [this, caja, nombre](forms::Evento& e) { teclaCodigoPlantilla(this, caja, nombre, e); });
    }
    // The prefixes given to the four ranges matter beyond the layout: ProcesoCboPrecios reads each
    // pair of ends by prefix plus 1 or 2, such as "Almacen1" and "Almacen2". Renaming a range here
    // means renaming it there.
    ParRango pla(QStringLiteral("Planti"), QStringLiteral("NomPla"), QStringLiteral("Plantilla"), 6,
                 QStringLiteral("rsNPla"), nullptr);
    pla.icono = QStringLiteral("BuscaPla2");
    pla.iconoTooltip = QStringLiteral("Acceso a Nombres de Plantilla");
    pla.iconoVentana = QStringLiteral("FichNom");
    ParRango alm(QStringLiteral("Almacen"), QStringLiteral("NomAlm"), QStringLiteral("Almacén"), 6,
                 QStringLiteral("rsNAlm"), reports::ValidaAlmacen);
    alm.icono = QStringLiteral("BuscaAlm");
    alm.iconoTooltip = QStringLiteral("Acceso a Almacenes");
    alm.iconoVentana = QStringLiteral("FichNom");
    ParRango art(QStringLiteral("Articulo"), QStringLiteral("NomArt"), QStringLiteral("Artículo"), 15,
                 QStringLiteral("rsArt"), reports::ValidaArticulo);
    art.icono = QStringLiteral("BuscaArt");
    art.iconoTooltip = QStringLiteral("Acceso a Artículos");
    art.iconoVentana = QStringLiteral("FArti");
    ParRango fam(QStringLiteral("Familia"), QStringLiteral("NomFam"), QStringLiteral("Familia"), 6,
                 QStringLiteral("rsFam"), reports::ValidaFamilia, ParRango::Defecto::Completo,
                 ParRango::Ausente::VaciaAmbosYSigue);
    fam.icono = QStringLiteral("BuscaFam");
    fam.iconoTooltip = QStringLiteral("Acceso a Familias");
    fam.iconoVentana = QStringLiteral("FFami");
    agregaRangos({pla, alm, art, fam});

    auto* fila = new QHBoxLayout;
    fila->addWidget(forms::frameOpciones(QStringLiteral("frmTipo"), QStringLiteral("Tipo de variación "),
                                         {{"Option1", "en &Porcentaje"},
                                          {"Option2", "en &Euros"},
                                          {"Option3", "Grabar Precios del Almacén"}}));
    auto* var = forms::frame(QStringLiteral("frmVariacion"), QStringLiteral("Variación "));
    auto* gv = new QGridLayout(var);
    gv->addWidget(forms::label(QString(), QStringLiteral("% Variación")), 0, 0);
    auto* porce = forms::textBox(QStringLiteral("Porce"), 5, QStringLiteral("%"));
    porce->setFixedWidth(80);
    porce->setAlignment(Qt::AlignRight);
    gv->addWidget(porce, 0, 1);
    gv->addWidget(forms::label(QString(), QStringLiteral("Importe")), 1, 0);
    auto* imp = forms::textBox(QStringLiteral("Importe"), 12, QStringLiteral("I"));
    imp->setFixedWidth(120);
    imp->setAlignment(Qt::AlignRight);
    gv->addWidget(imp, 1, 1);
    fila->addWidget(var);
    // These labels start empty and are filled by ProcesoCboPrecios with each line it stores.
    auto* pro = forms::frame(QStringLiteral("frmProceso"), QStringLiteral("Registro en Proceso "));
    auto* gp = new QGridLayout(pro);
    gp->addWidget(forms::label(QString(), QStringLiteral("Almacén")), 0, 0);
    gp->addWidget(forms::label(QStringLiteral("lblAlmacen")), 0, 1);
    gp->addWidget(forms::label(QStringLiteral("lblNomAlm")), 0, 2);
    gp->addWidget(forms::label(QString(), QStringLiteral("Artículo")), 1, 0);
    gp->addWidget(forms::label(QStringLiteral("lblArticulo")), 1, 1);
    gp->addWidget(forms::label(QStringLiteral("lblNomArt")), 1, 2);
    gp->setColumnStretch(2, 1);
    fila->addWidget(pro, 1);
    cuerpo()->addLayout(fila);

    auto* h = new QHBoxLayout;
    h->addStretch();
    auto* ok = forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("&Aceptar"));
    ok->setIcon(forms::iconoPara(QStringLiteral("Aceptar")));
    h->addWidget(ok);
    cuerpo()->addStretch();
    cuerpo()->addLayout(h);

    // The loop number is captured by value, so each option passes its own number to eligeTipo.
    for (int i = 1; i <= 3; ++i)
        onClick(QStringLiteral("Option%1").arg(i), [this, i] { eligeTipo(i); });
    for (const char* c : {"Porce", "Importe"})
        onKeyPress(QString::fromLatin1(c), [](forms::Evento& e) {
            // Escape and Enter skip the amount filter and so reach the window's usual key handling
            // unchanged.
            if (e.caracter != QChar(27) && !e.esEnter()) shell::SoloImportes(e);
        });
    onClick(QStringLiteral("cmnOK"), [this] { Inicia(); });
}

// eligeTipo is called directly so that the boxes match the marked option from the start. It also
// empties the amount set just before, so the window opens with a percentage of 0, and accepting it
// as it stands does nothing.
void FModPla::cargaVentana() {
    setTexto(QStringLiteral("Porce"), QStringLiteral("0"));
    setTexto(QStringLiteral("Importe"), QStringLiteral("0"));
    setMarcado(QStringLiteral("Option1"), true);
    eligeTipo(1);
}

// Keeps one kind of change open at a time: the other box is disabled and emptied, so no old figure
// stays in it. Option 3 leaves both boxes as they are, since the warehouse price uses neither.
void FModPla::eligeTipo(int opcion) {
    if (opcion == 1) {
        habilita(QStringLiteral("Porce"), true);
        habilita(QStringLiteral("Importe"), false);
        setTexto(QStringLiteral("Importe"), QString());
    } else if (opcion == 2) {
        habilita(QStringLiteral("Porce"), false);
        setTexto(QStringLiteral("Porce"), QString());
        habilita(QStringLiteral("Importe"), true);
    }
}

// A percentage or amount of zero, or a box left empty, starts nothing and shows no message. The
// warehouse option has no figure to check and runs at once.
void FModPla::Inicia() {
    const bool porcentaje = marcado(QStringLiteral("Option1"));
    const bool euros = marcado(QStringLiteral("Option2"));
    const bool almacen = marcado(QStringLiteral("Option3"));
    if ((porcentaje && shell::ValorDeTexto(texto(QStringLiteral("Porce"))) != 0) ||
        (euros && shell::ValorDeTexto(texto(QStringLiteral("Importe"))) != 0) || almacen) {
        ProcesoCboPrecios();
        foco(QStringLiteral("Planti1"));
    }
}

// Works on the line in memory only and hands the new amount back through importe; the caller does
// the storing. l.precio must hold the price to start from, as it is both input and result. With a
// price of 20, a percentage of 5 gives 20 + 20 * 5 / 100 = 21, and an amount of 1.5 gives 21.5.
void FModPla::CambiaPrecios(Linea& l, double& importe) {
    // The box of the type not chosen was emptied by eligeTipo, so it gets its zero back here;
    // after the first line this changes nothing more.
    for (const char* c : {"Porce", "Importe"})
        if (texto(QString::fromLatin1(c)).trimmed().isEmpty()) setTexto(QString::fromLatin1(c), QStringLiteral("0"));
    double precio = l.precio;
    if (marcado(QStringLiteral("Option1")))
        precio = engine::Redondea(precio + precio * shell::ValorDeTexto(texto(QStringLiteral("Porce"))) / 100,
                                  engine::RedondeoPrecio);
    else if (marcado(QStringLiteral("Option2")))
        precio = engine::Redondea(precio + shell::ValorDeTexto(texto(QStringLiteral("Importe"))), engine::RedondeoPrecio);
    else
        precio = l.precioAlmacen;
    l.precio = precio;
    // The amount is worked out from the new price, so that the price and amount stored together
    // agree.
    importe = engine::ImporteLinea(l.cantidad, precio, l.descuento);
}

// Returns false when no template line lies at or after the first code, or on a database error. A
// run that finds lines there but none inside all the ranges still returns true, with m_cambiadas
// at 0.
bool FModPla::ProcesoCboPrecios() {
    m_cambiadas = 0;
    dao::Database& db = ses().dbEmpresa;
    const QString pla1 = texto(QStringLiteral("Planti1"));
    try {
        // This first look tests only the lower end of the template range, so its message means
        // that nothing exists from that code on, not that the full selection is empty.
        dao::Recordset hay = db.openRecordset(QStringLiteral("SELECT IdPL FROM PlanLin WHERE PLCod >= ?"), {pla1},
                                              dao::RecordsetType::Snapshot);
        if (!hay.hasCurrent()) {
            vb::Beep();
            vb::MsgBox(QString::fromUtf8(kMsgSinDatos));
            foco(QStringLiteral("Planti1"));
            return false;
        }
        // The article lines from the first template on that fall into every range and whose
        // article and warehouse row exist; the ends of each range included, texts compared as
        // the database orders them.
        dao::Recordset q = db.openRecordset(
            QStringLiteral(
                "SELECT l.IdPL, l.PLAlm, l.PLRef, l.PLCan, l.PLPre, l.PLDto, a.AlmPreV, r.ArtNom, "
                "(SELECT n.NAlmNom FROM NomAlm n WHERE n.NAlmCod = l.PLAlm) AS NomAlm "
                "FROM PlanLin l JOIN Articulo r ON r.ArtCod = l.PLRef "
                "JOIN Almacen a ON a.AlmCod = l.PLAlm AND a.AlmArt = l.PLRef "
                "WHERE l.PLTLin = '1' "
                "AND COALESCE(l.PLCod, '') >= ? AND COALESCE(l.PLCod, '') <= ? "
                "AND COALESCE(l.PLAlm, '') >= ? AND COALESCE(l.PLAlm, '') <= ? "
                "AND COALESCE(l.PLRef, '') >= ? AND COALESCE(l.PLRef, '') <= ? "
                "AND COALESCE(r.ArtFam, '') >= ? AND COALESCE(r.ArtFam, '') <= ? "
                "ORDER BY l.PLCod, l.IdPL"),
            {pla1, texto(QStringLiteral("Planti2")), texto(QStringLiteral("Almacen1")),
             texto(QStringLiteral("Almacen2")), texto(QStringLiteral("Articulo1")), texto(QStringLiteral("Articulo2")),
             texto(QStringLiteral("Familia1")), texto(QStringLiteral("Familia2"))},
            dao::RecordsetType::Snapshot);
        // The lines are copied to a list before the transaction starts, so the rows being edited
        // are not the ones being walked through.
        QList<Linea> lineas;
        for (; !q.eof(); q.moveNext()) {
            Linea l;
            l.id = q.field("IdPL").value().toLongLong();
            l.almacen = q.field("PLAlm").toString();
            l.articulo = q.field("PLRef").toString();
            // The warehouse name comes from a subquery and not from a join, so a warehouse without
            // a name row does not drop its lines from the run.
            l.nombreAlmacen = q.field("NomAlm").toString();
            l.nombreArticulo = q.field("ArtNom").toString();
            l.cantidad = q.field("PLCan").toDouble();
            l.precio = q.field("PLPre").toDouble();
            l.descuento = q.field("PLDto").toDouble();
            // This is the price of the line's own article in its own warehouse, used when the
            // warehouse option is marked.
            l.precioAlmacen = q.field("AlmPreV").toDouble();
            lineas << l;
        }
        // One pass, one transaction: every line changes or none does.
        dao::Transaction tr(db);
        dao::Recordset t = db.openTable(QStringLiteral("PlanLin"));
        // The index has to be chosen before the first seek, which looks up the line id in it.
        t.setIndex(QStringLiteral("IdPLKey"));
        for (Linea& l : lineas) {
            t.seek(dao::SeekOp::Equal, {l.id});
            if (t.noMatch()) continue;  // deleted meanwhile
            double importe = 0;
            // The price is read again from the row, so the change applies to what is stored now.
            // If the list was read at 10 and the row has since gone to 12, ten percent gives 13.2
            // and not 11.
            l.precio = t["PLPre"].toDouble();
            CambiaPrecios(l, importe);
            // The fields must be set between edit and update; price and amount are stored in the
            // same update.
            t.edit();
            t["PLPre"] = l.precio;
            t["PLImp"] = importe;
            t.update();
            // After a good run the labels keep showing the last line changed; they are emptied
            // only on an error.
            setTexto(QStringLiteral("lblAlmacen"), l.almacen);
            setTexto(QStringLiteral("lblNomAlm"), l.nombreAlmacen);
            setTexto(QStringLiteral("lblArticulo"), l.articulo);
            setTexto(QStringLiteral("lblNomArt"), l.nombreArticulo);
            ++m_cambiadas;
        }
        // Any database error in the loop jumps past this line, and tr is destroyed without its
        // commit.
        tr.commit();
    } catch (const dao::DaoError& ex) {
        // The lines counted so far were not kept, so the count goes back to 0 and the labels stop
        // showing a line as changed.
        m_cambiadas = 0;
        for (const char* c : {"lblAlmacen", "lblNomAlm", "lblArticulo", "lblNomArt"})
            setTexto(QString::fromLatin1(c), QString());
        // A locked row is an expected case with its own message asking to try again; other
        // database errors go to the general error display.
        if (ex.number() == dao::err::RowLocked) vb::MsgBox(QString::fromUtf8(kMsgBloqueada), vb::vbExclamation);
        else shell::MuestraErroresRegistro(ex);
        foco(QStringLiteral("Planti1"));
        return false;
    }
    foco(QStringLiteral("Planti1"));
    return true;
}

}  // namespace sales
