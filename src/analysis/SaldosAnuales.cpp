/*
 * Compares the monthly sums of two periods, row by row of a master table, and deletes yearly
 * balances in bulk. In fCompar the boxes of the current tab become a Comparativo,
 * GeneraComparativo turns it into one INSERT ... SELECT over the master and annual tables, and the
 * report then reads the resulting EtiArt rows by user and 'COMPAR'. Those rows are the state
 * shared between generation, printing and clearing, so they must be written before the report is
 * launched. fBorAnu works apart from this: it removes a range of years from SalAnu and SalAnuRef,
 * the two tables the comparison joins for past years.
 */
#include "analysis/SaldosAnuales.h"

#include "analysis/ListadosMaestros.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/os/Clock.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace analysis {

using reports::ParRango;

namespace {

// Marks this program's work rows in EtiArt. The same word is written as a literal in the INSERT of
// GeneraComparativo and in the selection formula of fCompar::imprime, so all of them must change
// together.
const QString kCompar = QStringLiteral("COMPAR");

// Where the figures of a kind come from.
struct Origen {
    const char* tabla;   // master table
    const char* codigo;  // its code field (the warehouse for "A")
    const char* nombre;  // its second field (the article for "A")
    const char* actual1; // monthly block of the master row: first option
    const char* actual2; //                                  second option
    // Decides the shape of the join in GeneraComparativo: SalAnu is matched by one code, SalAnuRef
    // by a pair of them.
    const char* anual;   // "SalAnu" or "SalAnuRef"
    const char* anual1;  // monthly block of the annual row: first option
    const char* anual2;
};

// The kind letter picks the table and fields, and the same letter is bound as SalPre or SalRPre to
// pick that kind's annual rows. The entries are static, so the pointer stays valid after the
// return; an unknown letter gives null, which the caller must test.
const Origen* origenDe(const QString& tipo) {
    static const Origen c{"Clientes", "CliCod", "CliNom", "CliVen",
                          "CliCos",   "SalAnu", "SalVen", "SalCos"};
    // Suppliers have a single block, repeated in both options, so primeraOpcion makes no
    // difference for them.
    static const Origen p{"Prove",  "ProCod", "ProNom", "ProVen",
                          "ProVen", "SalAnu", "SalVen", "SalVen"};
    static const Origen a{"Almacen", "AlmCod",    "AlmArt", "AlmPS",
                          "AlmPE",   "SalAnuRef", "SalIS",  "SalIE"};
    static const Origen z{"Zonas",  "ZonCod", "ZonNom", "ZonVen",
                          "ZonCos", "SalAnu", "SalVen", "SalCos"};
    static const Origen f{"Familias", "FamCod", "FamNom", "FamVen",
                          "FamCos",   "SalAnu", "SalVen", "SalCos"};
    // Agents share SalAnuRef with articles and are told apart there by SalRPre.
    static const Origen g{"Agentes", "AgeCod",    "AgeNom", "AgeVen",
                          "AgeCom",  "SalAnuRef", "SalUE",  "SalIE"};
    if (tipo == QLatin1String("C")) return &c;
    if (tipo == QLatin1String("P")) return &p;
    if (tipo == QLatin1String("A")) return &a;
    if (tipo == QLatin1String("Z")) return &z;
    if (tipo == QLatin1String("F")) return &f;
    if (tipo == QLatin1String("G")) return &g;
    return nullptr;
}

// "(COALESCE(x.F3, 0) + COALESCE(x.F4, 0))": a missing row or month counts 0.
QString suma(const QString& alias, const QString& bloque, int desde, int hasta) {
    // Month fields are the block name plus the month number: alias m, block CliVen, months 1 to 2
    // give "(COALESCE(m.CliVen1, 0) + COALESCE(m.CliVen2, 0))". With desde greater than hasta the
    // loop adds nothing and the sum is the literal 0, which keeps the SQL valid.
    QStringList l;
    for (int m = desde; m <= hasta; ++m)
        l << QStringLiteral("COALESCE(%1.%2%3, 0)").arg(alias, bloque).arg(m);
    return l.isEmpty() ? QStringLiteral("0")
                       : QLatin1Char('(') + l.join(QStringLiteral(" + ")) + QLatin1Char(')');
}

// An empty year counts as the current one. The text must match the first entry that cargaVentana
// puts in the year combos.
bool esActual(const PeriodoComparativo& p) {
    return p.ejercicio.isEmpty() || p.ejercicio == QLatin1String("Actual");
}

} // namespace

// Limited to the current user and this program's mark, so other users' rows and other programs'
// rows in EtiArt stay. It opens no transaction of its own, which lets GeneraComparativo run it
// inside the one it holds.
void BorraComparativo() {
    db::sesion().dbEmpresa.execute(
        QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
        {db::sesion().UsuarioActual, kCompar}, dao::FailOnError);
}

// Builds one statement whose placeholders are filled by position: user, two dates, the values of
// the joins, those of the range, and the zero-rows flag. The text of the joins and the list v must
// therefore grow in the same order. Returns the number of rows inserted; an unknown kind returns 0
// and leaves the earlier work rows in place.
int GeneraComparativo(const Comparativo& c, const QDate& hoy) {
    const Origen* o = origenDe(c.tipo);
    if (!o) return 0;
    const bool articulos = c.tipo == QLatin1String("A");
    const bool agentes = c.tipo == QLatin1String("G");
    // A service keeps its sales in the block of amounts in.
    const bool primera = articulos && c.servicio == QLatin1String("S") ? false : c.primeraOpcion;
    const QString bActual = QString::fromLatin1(primera ? o->actual1 : o->actual2);
    const QString bAnual = QString::fromLatin1(primera ? o->anual1 : o->anual2);
    const QString cod = QString::fromLatin1(o->codigo);

    QVariantList v;
    QString joins;
    QString totales[2];
    const PeriodoComparativo* periodos[2] = {&c.periodo1, &c.periodo2};
    for (int i = 0; i < 2; ++i) {
        const PeriodoComparativo& p = *periodos[i];
        // The current year is read from the monthly fields of the master row itself, so it needs
        // no join and binds no value. Only a past year goes to the annual table.
        if (esActual(p)) {
            totales[i] = suma(QStringLiteral("m"), bActual, p.mesDesde, p.mesHasta);
            continue;
        }
        // The alias carries the period number, a1 or a2, because both periods may join the same
        // annual table, even for the same year.
        const QString a = QStringLiteral("a%1").arg(i + 1);
        if (QLatin1String(o->anual) == QLatin1String("SalAnu")) {
            // LEFT JOIN keeps a master row that has no balance for that year; its months come out
            // null and suma turns them into 0. An inner join would drop customers that sold in
            // just one of the two periods.
            joins +=
                QStringLiteral(
                    " LEFT JOIN SalAnu %1 ON %1.SalAno = ? AND %1.SalPre = ? AND %1.SalCod = m.%2")
                    .arg(a, cod);
            v << p.ejercicio << c.tipo;
        } else {
            // The key here is a pair. For articles it is warehouse and article; for agents the
            // agent's code is compared with both fields.
            joins += QStringLiteral(" LEFT JOIN SalAnuRef %1 ON %1.SalRAno = ? AND %1.SalRPre = ? "
                                    "AND %1.SalRAlm = m.%2"
                                    " AND %1.SalRArt = m.%3")
                         .arg(a, cod, agentes ? cod : QStringLiteral("AlmArt"));
            v << p.ejercicio << c.tipo;
        }
        totales[i] = suma(a, bAnual, p.mesDesde, p.mesHasta);
    }
    QString donde = QStringLiteral(" WHERE m.%1 >= ? AND m.%1 <= ?").arg(cod);
    // These come after the join values because WHERE follows the joins in the statement. Both ends
    // of the range are included.
    v << c.codigoDesde << c.codigoHasta;
    if (articulos) {
        // Articles and services live in the same table, and AlmSer separates them: the tab's "N"
        // or "S" is compared here.
        donde += QStringLiteral(" AND m.AlmArt >= ? AND m.AlmArt <= ? AND m.AlmSer = ?");
        v << c.articuloDesde << c.articuloHasta << c.servicio;
    }
    // EtiAlm gets the code for articles and agents and a fixed word for the rest. EtiRef gets the
    // article for kind "A" and the code otherwise, which is what the report sorts by.
    const QString alm = articulos || agentes ? QStringLiteral("x.cod") : QStringLiteral("'COMPAR'");
    const QString ref = articulos ? QStringLiteral("x.nom") : QStringLiteral("x.cod");
    // The inner SELECT names the two sums t1 and t2 so that the outer one can use them for the
    // columns, the difference and the filter without repeating them. Sums of 100 and 40 give
    // EtiCanE 100, EtiCanS 40 and EtiPre 60. A row with both sums at 0 enters only when the first
    // test of the filter, the flag, is 1.
    const QString sql =
        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, "
                       "EtiMat, EtiProv, EtiMemo, EtiFec1, "
                       "EtiFec2, EtiCanE, EtiCanS, EtiPun) "
                       "SELECT ?, 'COMPAR', %1, %2, x.t1 - x.t2, 'COMPAR', '', '', x.nom, ?, ?, "
                       "x.t1, x.t2, 0 FROM "
                       "(SELECT m.%3 AS cod, m.%4 AS nom, %5 AS t1, %6 AS t2 FROM %7 m%8%9) x "
                       "WHERE ? <> 0 OR x.t1 <> 0 OR x.t2 <> 0")
            .arg(alm, ref, cod, QString::fromLatin1(o->nombre), totales[0], totales[1],
                 QString::fromLatin1(o->tabla), joins, donde);
    // The date is bound twice, for EtiFec1 and EtiFec2.
    QVariantList todos{db::sesion().UsuarioActual, hoy, hoy};
    todos << v << (c.acumCero ? 1 : 0);
    dao::Database& base = db::sesion().dbEmpresa;
    // The old rows go and the new ones come in under one transaction, so the user's list is
    // replaced as a whole.
    dao::Transaction t(base);
    BorraComparativo();
    base.execute(sql, todos, dao::FailOnError);
    // Read straight after the INSERT, since the count belongs to the last statement executed.
    const int n = base.recordsAffected();
    t.commit();
    return n;
}

// ---- fCompar ----------------------------------------------------------------------------------

namespace {

struct PestanaCompar {
    const char* titulo;
    const char* tipo;
    const char* opcion1; // "" when the tab has no options
    const char* opcion2;
    const char* caption2;
};

// The position is the tab number, and kPares, the pares array of the constructor and primeros in
// cambiaPestana follow the same order. Position 3, the services tab, is also tested by number, so
// inserting or moving a tab means changing all of these.
const PestanaCompar kPestanas[] = {
    {"Clientes", "C", "optCliV", "optCliC", "&Coste"},
    {"Proveedores", "P", "", "", ""},
    {"Almacén", "A", "optAlmV", "optAlmC", "&Compras"},
    {"Servicios", "A", "", "", ""},
    {"Zonas", "Z", "optZonV", "optZonC", "&Coste"},
    {"Familias", "F", "optFamV", "optFamC", "&Coste"},
    {"Agentes", "G", "optAgeV", "optAgeC", "&Comisiones"},
};

// Range pairs of the tabs (the services tab's boxes are laid out by the window itself).
const char* const kPares[][2] = {
    {"Cliente", nullptr}, {"Prove", nullptr},   {"Almacen", "Articulo"}, {nullptr, nullptr},
    {"Zona", nullptr},    {"Familia", nullptr}, {"Agente", nullptr},
};

// Works on a copy of the pair and changes just what happens with a code that is not found.
ParRango segundaManera(ParRango p) {
    p.ausente = ParRango::Ausente::VaciaAmbos;
    return p;
}

ParRango parAlmacen() {
    return ParRango(QStringLiteral("Almacen"), QStringLiteral("NomAlm"), QStringLiteral("Almacén"),
                    6, QStringLiteral("rsNAlm"), reports::ValidaAlmacen,
                    ParRango::Defecto::Completo, ParRango::Ausente::VaciaAmbos);
}

} // namespace

// Lays out the tabs, the two periods and the buttons. Control names are built from numbers here
// and looked up by the same names in cargaVentana, comparativo and mesesValidos, so a renamed box
// must be followed there.
fCompar::fCompar()
    : ListadoRango(QStringLiteral("fCompar"),
                   QStringLiteral("Listados Comparativos de Saldos Anuales"),
                   {7400, 9800, 1200, 1500}, {8400, 11400, 1500, 2000},
                   QStringLiteral("LISTADOS SELECTIVOS")) {
    auto* tabs = forms::tabControl(QStringLiteral("SSTab1"));
    const QList<ParRango> pares[] = {
        {segundaManera(pares::cliente())},
        {segundaManera(pares::proveedor())},
        {parAlmacen(), segundaManera(pares::articulo())},
        {},
        {segundaManera(pares::zona())},
        {segundaManera(pares::familia())},
        {segundaManera(pares::agente())},
    };
    for (int i = 0; i < 7; ++i) {
        const PestanaCompar& p = kPestanas[i];
        auto* pagina = new QWidget;
        auto* v = new QVBoxLayout(pagina);
        if (i == 3) {
            // Services: their own boxes, the first manner (a code not found empties the box).
            auto* marco = forms::frame(QStringLiteral("frmServicios"));
            auto* g = new QGridLayout(marco);
            int fila = 0;
            for (const auto& [nombre, etiqueta, titulo, ancho] :
                 {std::tuple{"Almacen", "NomAlm", "Almacén", 6},
                  std::tuple{"Articulo", "NomArt", "Artículo", 15}}) {
                for (int k = 1; k <= 2; ++k) {
                    // The extra 1 at the end keeps these names apart from the boxes of the
                    // warehouse tab: Almacen1 and Almacen2 there, Almacen11 and Almacen21 here.
                    const QString caja = QString::fromLatin1(nombre) + QString::number(k) + u'1';
                    const QString nom = QString::fromLatin1(etiqueta) + QString::number(k) + u'1';
                    g->addWidget(forms::label(QString(), (k == 1 ? QStringLiteral("Desde ")
                                                                 : QStringLiteral("Hasta ")) +
                                                             QString::fromUtf8(titulo)),
                                 fila, k == 1 ? 0 : 3);
                    g->addWidget(forms::textBox(caja, ancho), fila, k == 1 ? 1 : 4);
                    auto* n = forms::label(nom);
                    n->setFrameShape(QFrame::Panel);
                    n->setFrameShadow(QFrame::Sunken);
                    n->setMinimumWidth(110);
                    g->addWidget(n, fila, k == 1 ? 2 : 5);
                    cajaServicio(caja, nom,
                                 ancho == 6 ? reports::ValidaAlmacen : reports::ValidaArticulo);
                }
                ++fila;
            }
            v->addWidget(marco);
        } else {
            QGridLayout* g = agregaRangos(pares[i]);
            QWidget* marco = g->parentWidget();
            // The frame made by agregaRangos is taken out of the window's body and placed in the
            // tab page; adding it to the page's layout also gives it its new parent.
            cuerpo()->removeWidget(marco);
            v->addWidget(marco);
        }
        if (*p.opcion1) {
            v->addWidget(forms::frameOpciones(
                QStringLiteral("frmOpc%1").arg(i), QStringLiteral("Comparativo de: "),
                {{QString::fromLatin1(p.opcion1), QStringLiteral("&Ventas")},
                 {QString::fromLatin1(p.opcion2), QString::fromUtf8(p.caption2)}},
                Qt::Horizontal));
        }
        v->addStretch(1);
        tabs->addTab(pagina, QString::fromUtf8(p.titulo));
    }
    setPrimerCampo(QStringLiteral("Cliente1"));
    cuerpo()->addWidget(tabs);
    cuerpo()->addWidget(forms::checkBox(QStringLiteral("AcumCero"),
                                        QStringLiteral("Incluir registros &SIN Acumulados")));

    auto* periodos = new QHBoxLayout;
    for (int i = 1; i <= 2; ++i) {
        auto* f = forms::frame(QStringLiteral("frmPeriodo%1").arg(i),
                               i == 1 ? QStringLiteral("Primer Período")
                                      : QStringLiteral("Segundo Período"));
        auto* g = new QGridLayout(f);
        auto* eje = forms::comboBox(QStringLiteral("cbEje%1").arg(i));
        g->addWidget(forms::label(QString(), QStringLiteral("Ejercicio")), 0, 0);
        g->addWidget(eje, 0, 1);
        // Period 1 gets Mes1 and Mes2, period 2 gets Mes3 and Mes4: the odd box is the first
        // month, the even one the last.
        const QString m1 = QStringLiteral("Mes%1").arg(i * 2 - 1),
                      m2 = QStringLiteral("Mes%1").arg(i * 2);
        g->addWidget(forms::label(QString(), QStringLiteral("Desde Mes")), 1, 0);
        auto* caja1 = forms::textBox(m1, 2);
        caja1->setMaximumWidth(40);
        g->addWidget(caja1, 1, 1, Qt::AlignLeft);
        g->addWidget(forms::label(QString(), QStringLiteral("Hasta Mes")), 2, 0);
        auto* caja2 = forms::textBox(m2, 2);
        caja2->setMaximumWidth(40);
        g->addWidget(caja2, 2, 1, Qt::AlignLeft);
        g->addWidget(forms::label(QString(), QStringLiteral("Título")), 3, 0);
        g->addWidget(forms::textBox(QStringLiteral("Titulo%1").arg(i), 20), 3, 1);
        periodos->addWidget(f);
        // The name is captured by value because the handler runs long after the loop variable is
        // gone.
        for (const QString& m : {m1, m2})
            onKeyDown(m, [this, m](forms::Evento& e) {
                if (e.esEnter() || e.tecla == Qt::Key_Down) confirmaMes(m, e);
            });
    }
    cuerpo()->addLayout(periodos);
    auto* titulo = forms::frame(QStringLiteral("frmTitulo"), QStringLiteral("Título del Listado"));
    auto* th = new QHBoxLayout(titulo);
    th->addWidget(forms::textBox(QStringLiteral("Titulo3"), 50));
    cuerpo()->addWidget(titulo);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(forms::commandButton(QStringLiteral("cmnImp"), QStringLiteral("&Imprimir")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("Sa&lir")));
    cuerpo()->addLayout(botones);

    // Connected after the tabs are in place: QTabWidget emits currentChanged when its first page
    // is added, and cambiaPestana would then clear work rows and move the focus in a half-built
    // window.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { cambiaPestana(); });
    onClick(QStringLiteral("cmnImp"), [this] { imprime(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    onLostFocus(QStringLiteral("cmnImp"), [this] {
        if (isVisible() && isEnabled()) foco(QStringLiteral("cmnSalir"));
    });
}

// Gives one box of the services tab its keys. Enter checks the code and "?" hands the key to the
// validator as a query; other keys pass through untouched. An empty box is accepted on Enter,
// clearing its name label.
void fCompar::cajaServicio(const QString& caja, const QString& etiqueta,
                           reports::ValidadorCodigo valida) {
    onKeyPress(caja, [this, caja, etiqueta, valida](forms::Evento& e) {
        if (!e.esEnter() && !e.esCaracter('?')) return;
        int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
        // The key is consumed before the validator runs, so neither "?" nor Enter reaches the box
        // as input.
        e.descartar();
        e.detener();
        QString codigo = texto(caja).trimmed(), nombre;
        if (tecla == reports::kTeclaEnter && codigo.isEmpty()) {
            setTexto(etiqueta, QString());
            siguienteCampo();
            return;
        }
        bool encontrado = false;
        valida(tecla, codigo, nombre, encontrado);
        if (encontrado && !codigo.isEmpty()) {
            // The code is written back because the validator receives it by reference and may have
            // filled or changed it.
            setTexto(caja, codigo);
            setTexto(etiqueta, nombre);
            siguienteCampo();
        } else {
            setTexto(caja, QString());
            foco(caja);
        }
    });
}

// Sets the starting values: the current year in both combos, with months 1 to 3 against 4 to 6. It
// also drops the user's work rows from an earlier run.
void fCompar::cargaVentana() {
    const int ejercicio = db::sesion().EjercicioActual.toInt();
    for (const char* c : {"cbEje1", "cbEje2"}) {
        auto* cb = control<QComboBox>(QString::fromLatin1(c));
        cb->clear();
        cb->addItem(QStringLiteral("Actual"));
        // Offers the five years before the current one: with 2024 as the current year, 2023 down
        // to 2019.
        for (int i = 1; i <= 5; ++i)
            cb->addItem(QString::number(ejercicio - i));
        cb->setCurrentIndex(0);
    }
    setTexto(QStringLiteral("Mes1"), QStringLiteral("1"));
    setTexto(QStringLiteral("Mes2"), QStringLiteral("3"));
    setTexto(QStringLiteral("Mes3"), QStringLiteral("4"));
    setTexto(QStringLiteral("Mes4"), QStringLiteral("6"));
    setMarcado(QStringLiteral("AcumCero"), false);
    for (const PestanaCompar& p : kPestanas)
        if (*p.opcion1) setMarcado(QString::fromLatin1(p.opcion1), true);
    // Only the services boxes are filled here, as they were made outside agregaRangos. The second
    // letter tells the two names apart: "l" in Almacen, "r" in Articulo.
    for (const char* n : {"Almacen", "Articulo"}) {
        QString c1, c2, n1, n2;
        reports::RangoDesdeHasta(c1, c2, n1, n2,
                                 n[1] == 'l' ? QStringLiteral("rsNAlm") : QStringLiteral("rsArt"));
        setTexto(QString::fromLatin1(n) + QStringLiteral("11"), c1);
        setTexto(QString::fromLatin1(n) + QStringLiteral("21"), c2);
        setTexto(QString::fromLatin1(n[1] == 'l' ? "NomAlm11" : "NomArt11"), n1);
        setTexto(QString::fromLatin1(n[1] == 'l' ? "NomAlm21" : "NomArt21"), n2);
    }
    BorraComparativo();
}

// Work rows belong to the kind of the tab that produced them, so changing tab discards them. The
// index is tested because QTabWidget gives -1 when it has no current page.
void fCompar::cambiaPestana() {
    BorraComparativo();
    const int p = control<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex();
    static const char* const primeros[] = {"Cliente1", "Prove1",   "Almacen1", "Almacen11",
                                           "Zona1",    "Familia1", "Agente1"};
    if (p >= 0 && p < 7) {
        setPrimerCampo(QString::fromLatin1(primeros[p]));
        foco(QString::fromLatin1(primeros[p]));
    }
}

// Checks one month box as the user leaves it with Enter or Down. A last month must not come before
// the first of its period: with Mes1 at 4, a 3 in Mes2 is emptied and keeps the focus. Text that
// is not a number reads as 0 and is refused too.
void fCompar::confirmaMes(const QString& caja, forms::Evento& e) {
    const int m = texto(caja).trimmed().toInt();
    const bool hasta = caja == QLatin1String("Mes2") || caja == QLatin1String("Mes4");
    const int desde = hasta ? texto(caja == QLatin1String("Mes2") ? QStringLiteral("Mes1")
                                                                  : QStringLiteral("Mes3"))
                                  .trimmed()
                                  .toInt()
                            : 1;
    // qMax covers an empty or invalid first month, which reads as 0: the lower limit is then still
    // 1.
    if (m < qMax(1, desde) || m > 12) {
        e.descartar();
        e.detener();
        setTexto(caja, QString());
        foco(caja);
    }
}

// Repeats the test over the four boxes before printing, because confirmaMes runs only on Enter or
// Down and a first month can be raised after its last one was accepted. The two periods may
// overlap; they are not compared with each other.
bool fCompar::mesesValidos() const {
    int m[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        m[i] = texto(QStringLiteral("Mes%1").arg(i + 1)).trimmed().toInt(&ok);
        if (!ok || m[i] < 1 || m[i] > 12) return false;
    }
    return m[1] >= m[0] && m[3] >= m[2];
}

// Reads the current tab into a request. Month texts are converted without a check, so imprime
// calls mesesValidos first.
Comparativo fCompar::comparativo() const {
    Comparativo c;
    const int p = control<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex();
    const PestanaCompar& d = kPestanas[qBound(0, p, 6)];
    c.tipo = QString::fromLatin1(d.tipo);
    c.servicio = p == 3 ? QStringLiteral("S") : QStringLiteral("N");
    // Tabs without option buttons count as first option. For services GeneraComparativo overrides
    // this and takes the second block.
    c.primeraOpcion = !*d.opcion1 || marcado(QString::fromLatin1(d.opcion1));
    if (p == 3) {
        c.codigoDesde = texto(QStringLiteral("Almacen11"));
        c.codigoHasta = texto(QStringLiteral("Almacen21"));
        c.articuloDesde = texto(QStringLiteral("Articulo11"));
        c.articuloHasta = texto(QStringLiteral("Articulo21"));
    } else {
        // Box names come from the pair's name plus 1 or 2, as in Zona1 and Zona2. A second name in
        // kPares means the tab has an article range as well.
        const QString par = QString::fromLatin1(kPares[p][0]);
        c.codigoDesde = texto(par + u'1');
        c.codigoHasta = texto(par + u'2');
        if (kPares[p][1]) {
            c.articuloDesde = texto(QStringLiteral("Articulo1"));
            c.articuloHasta = texto(QStringLiteral("Articulo2"));
        }
    }
    c.periodo1 = {texto(QStringLiteral("cbEje1")), texto(QStringLiteral("Mes1")).trimmed().toInt(),
                  texto(QStringLiteral("Mes2")).trimmed().toInt()};
    c.periodo2 = {texto(QStringLiteral("cbEje2")), texto(QStringLiteral("Mes3")).trimmed().toInt(),
                  texto(QStringLiteral("Mes4")).trimmed().toInt()};
    c.acumCero = marcado(QStringLiteral("AcumCero"));
    return c;
}

// The work rows are generated before the report request is prepared, and a database error ends
// here with its message, so no report is launched on a failed generation.
void fCompar::imprime() {
    if (!mesesValidos()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Los valores introducidos en los meses son erróneos."),
                   vb::vbInformation);
        return;
    }
    const Comparativo c = comparativo();
    try {
        GeneraComparativo(c, os::hoy());
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
                   vb::vbCritical);
        return;
    }
    const bool articulos = c.tipo == QLatin1String("A");
    // Kind "A" has a report of its own because its rows are identified by warehouse and article
    // and are sorted by both; the others need just EtiRef.
    reports::PeticionInforme& p = nuevaPeticion(articulos ? QStringLiteral("LisCompar2.rpt")
                                                          : QStringLiteral("LisCompar.rpt"));
    if (articulos) {
        p.CamposOrden[0] = QStringLiteral("+{EtiArt.EtiAlm}");
        p.CamposOrden[1] = QStringLiteral("+{EtiArt.EtiRef}");
    } else {
        p.CamposOrden[0] = QStringLiteral("+{EtiArt.EtiRef}");
    }
    // Restricts the report to the rows just written for this user, with the name turned into a
    // formula literal so that it is quoted as the report expects.
    p.FormulaSeleccion = QStringLiteral("{EtiArt.EtiUsu} = ") +
                         report::formulaLiteral(db::sesion().UsuarioActual) +
                         QStringLiteral(" and {EtiArt.EtiPro} = 'COMPAR'");
    p.Parametros[1] = texto(QStringLiteral("Titulo3"));
    p.Parametros[2] = texto(QStringLiteral("Titulo1"));
    p.Parametros[3] = texto(QStringLiteral("Titulo2"));
    lanzaInforme();
}

// ---- fBorAnu ----------------------------------------------------------------------------------

fBorAnu::fBorAnu() : forms::FormBase(QStringLiteral("fBorAnu")) {
    setCaption(QStringLiteral("Borrado Fichero de Saldos Anuales"));
    setVentanaTwips({3600, 7200, 2500, 3000}, {4300, 8600, 3000, 3500});
    auto* v = new QVBoxLayout(this);
    v->addWidget(forms::label(
        QStringLiteral("Label1"),
        QStringLiteral("     Este proceso le permite borrar registros en bloque del fichero de")));
    v->addWidget(forms::label(QStringLiteral("Label2"), QStringLiteral("Saldos Anuales")), 0,
                 Qt::AlignHCenter);
    v->addWidget(forms::label(QStringLiteral("Label3"),
                              QStringLiteral("Seleccione el rango de Años que desea eliminar")));
    auto* g = new QGridLayout;
    g->addWidget(forms::label(QString(), QStringLiteral("Año")), 0, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Desde ")), 1, 0);
    g->addWidget(forms::textBox(QStringLiteral("Ano1"), 4), 1, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Hasta ")), 2, 0);
    g->addWidget(forms::textBox(QStringLiteral("Ano2"), 4), 2, 1);
    g->setColumnStretch(2, 1);
    v->addLayout(g);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(forms::commandButton(QStringLiteral("cmnBorrar"), QStringLiteral("&Borrar")));
    h->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addStretch(1);
    v->addLayout(h);

    // Sends the focus back to the last year while it is below the first. The visibility test
    // avoids moving the focus when the window is closing.
    onLostFocus(QStringLiteral("Ano2"), [this] {
        if (isVisible() &&
            texto(QStringLiteral("Ano1")).toInt() > texto(QStringLiteral("Ano2")).toInt())
            foco(QStringLiteral("Ano2"));
    });
    onClick(QStringLiteral("cmnBorrar"), [this] { borra(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
}

// Proposes the five years before the current one, the same span that fCompar offers: for 2024,
// from 2019 to 2023.
void fBorAnu::formLoad() {
    const int ano = db::sesion().EjercicioActual.toInt();
    setTexto(QStringLiteral("Ano1"), QString::number(ano - 5));
    setTexto(QStringLiteral("Ano2"), QString::number(ano - 1));
    foco(QStringLiteral("Ano1"));
}

void fBorAnu::formUnload(bool&) {
    db::sesion().ProgramaActivo.clear();
}

// Validates the years, counts what would go, asks twice and then deletes from both tables in one
// transaction. Refusing either question leaves the data untouched.
void fBorAnu::borra() {
    static const QRegularExpression cuatro(QStringLiteral("^\\d{4}$"));
    const QString a1 = texto(QStringLiteral("Ano1")).trimmed(),
                  a2 = texto(QStringLiteral("Ano2")).trimmed();
    for (const auto& [caja, valor] :
         {std::pair{QStringLiteral("Ano1"), a1}, std::pair{QStringLiteral("Ano2"), a2}}) {
        if (!cuatro.match(valor).hasMatch()) {
            vb::MsgBox(QStringLiteral("Los años deben tener cuatro cifras."), vb::vbExclamation);
            foco(caja);
            return;
        }
    }
    // Comparing the texts gives the same order as comparing the numbers because both are known to
    // have exactly four digits here; the test above must stay first.
    if (a1 > a2) {
        vb::MsgBox(QStringLiteral("El año inicial no puede ser mayor que el final."),
                   vb::vbExclamation);
        foco(QStringLiteral("Ano2"));
        return;
    }
    dao::Database& base = db::sesion().dbEmpresa;
    auto cuenta = [&](const char* sql) {
        dao::Recordset r =
            base.openRecordset(QString::fromLatin1(sql), {a1, a2}, dao::RecordsetType::Snapshot);
        return r.eof() ? 0LL : r.value(0).toLongLong();
    };
    try {
        const qint64 n1 = cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalAno >= ? AND SalAno <= ?");
        const qint64 n2 =
            cuenta("SELECT COUNT(*) FROM SalAnuRef WHERE SalRAno >= ? AND SalRAno <= ?");
        const QString anos = a1 == a2 ? QStringLiteral("del año %1").arg(a1)
                                      : QStringLiteral("de los años %1 a %2").arg(a1, a2);
        // The second button, No, is the default, so pressing Enter without reading does not
        // delete.
        const int estilo = vb::vbYesNo | vb::vbQuestion | vb::vbDefaultButton2;
        if (vb::MsgBox(
                QStringLiteral(
                    "Se van a borrar los saldos anuales %1: %2 registros de clientes, proveedores, "
                    "familias y zonas y %3 de artículos y agentes. ¿Desea continuar?")
                    .arg(anos)
                    .arg(n1)
                    .arg(n2),
                estilo) != vb::vbYes)
            return;
        if (vb::MsgBox(QStringLiteral("El borrado no se puede deshacer. ¿Confirma el borrado de "
                                      "los saldos anuales %1?")
                           .arg(anos),
                       estilo) != vb::vbYes)
            return;
        // The counts are taken again from the deletions, since rows may have changed while the
        // questions were open; the final message reports these and not n1 and n2.
        int b1 = 0, b2 = 0;
        {
            // The inner block ends the transaction before the closing message, so it is not held
            // open while the user reads. Each recordsAffected is read before the next statement
            // replaces it.
            dao::Transaction t(base);
            base.execute(QStringLiteral("DELETE FROM SalAnu WHERE SalAno >= ? AND SalAno <= ?"),
                         {a1, a2}, dao::FailOnError);
            b1 = base.recordsAffected();
            base.execute(
                QStringLiteral("DELETE FROM SalAnuRef WHERE SalRAno >= ? AND SalRAno <= ?"),
                {a1, a2}, dao::FailOnError);
            b2 = base.recordsAffected();
            t.commit();
        }
        vb::MsgBox(QStringLiteral("Se han borrado %1 registros de Saldos Anuales y %2 de Saldos "
                                  "Anuales por Referencia.")
                       .arg(b1)
                       .arg(b2),
                   vb::vbInformation);
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("Número de error: %1\r%2").arg(e.number()).arg(e.description()),
                   vb::vbCritical);
        return;
    }
    foco(QStringLiteral("cmnSalir"));
}

// Ties each form name to a function that creates a new window; it has to run before the forms are
// opened by name.
void registraSaldosAnuales() {
    forms::registraFormulario(QStringLiteral("fCompar"), [] { return new fCompar; });
    forms::registraFormulario(QStringLiteral("fBorAnu"), [] { return new fBorAnu; });
}

} // namespace analysis
