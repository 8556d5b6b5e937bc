/*
 * Copies one chosen table entry from an origin company to a destination, either adding to the rows
 * there or replacing them. The origin is always worked on as the company in use: choosing another
 * one switches the session to it and registers the process there, or goes back if that fails. The
 * list shows the entries of TablasCopia with row counts from the session's database, and the
 * current row, kept in m_fila, says what Copia transfers. The destination is only looked up and
 * must already exist.
 */
#include "tools/fCopTbl.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "tools/HerramientasEmpresa.h"
#include "tools/VentanasEmpresa.h"

namespace tools {

namespace {

constexpr const char* kProceso = "COPIA DE TABLAS";
// The program name under which the window registers itself again when origenIntro changes company.
constexpr const char* kOpcion = "PCOPTBL";

// Every label made here is called Label1 and is told apart by its index. Other methods reach them
// by that number: 3 is the notice of the copy mode, 9 the rows copied and 10 the total, so those
// indices must not be changed alone.
QLabel* etiqueta(int indice, const QString& texto) {
    QLabel* l = forms::label(QStringLiteral("Label1"), texto);
    forms::setIndiceControl(l, indice);
    l->setWordWrap(true);
    return l;
}

} // namespace

fCopTbl::fCopTbl() : forms::DialogBase(QStringLiteral("fCopTbl")) {
    setCaption(QStringLiteral("Copiar datos entre empresas"));
    setVentanaTwips({8400, 9600, 300, 1200}, {9600, 11400, 300, 1500});
    setTituloProceso(QLatin1String(kProceso));
    auto* v = new QVBoxLayout(this);

    auto* g = new QGridLayout;
    g->addWidget(etiqueta(0, QStringLiteral("Empresa origen")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("EmpCod1"), 10), 0, 1);
    g->addWidget(forms::label(QStringLiteral("EmpNom1")), 0, 2);
    g->addWidget(etiqueta(1, QStringLiteral("Empresa destino")), 1, 0);
    g->addWidget(forms::textBox(QStringLiteral("EmpCod2"), 10), 1, 1);
    g->addWidget(forms::label(QStringLiteral("EmpNom2")), 1, 2);
    g->setColumnStretch(2, 1);
    v->addLayout(g);

    auto* modos = forms::frameOpciones(
        QStringLiteral("Frame1"), QString(),
        {{QStringLiteral("optAnexa"), QStringLiteral("&Añadir los registros sin borrar los existentes")},
         {QStringLiteral("optCop"), QStringLiteral("&Copiar los registros inicializando la TABLA")}});
    v->addWidget(modos);
    v->addWidget(etiqueta(3, QString()));

    // One row for each entry of TablasCopia plus the heading in row 0, so entry 0 stands in row 1.
    // The columns are the number, the caption and the row count.
    auto* lista = new forms::RejillaFija(QStringLiteral("flxTablas"), TablasCopia().size() + 1, 3);
    lista->setTexto(0, 1, QStringLiteral("Tabla"));
    lista->setTexto(0, 2, QStringLiteral("Registros"));
    lista->setAnchoColumna(0, 30);
    lista->setAnchoColumna(1, 300);
    lista->setAnchoColumna(2, 100);
    // The captions read from the left; the counts stay right-aligned.
    for (int i = 1; i < lista->rowCount(); ++i)
        if (QTableWidgetItem* it = lista->item(i, 1)) it->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Whole rows, one at a time, because Copia handles a single entry for each run.
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(lista, 1);

    auto* cuenta = new QHBoxLayout;
    cuenta->addWidget(etiqueta(7, QStringLiteral("Copiando registro:")));
    cuenta->addWidget(etiqueta(9, QStringLiteral("0")));
    cuenta->addWidget(etiqueta(8, QStringLiteral("de:")));
    cuenta->addWidget(etiqueta(10, QStringLiteral("0")));
    cuenta->addStretch();
    v->addLayout(cuenta);
    auto* aviso = etiqueta(2, QStringLiteral("Debe realizar una copia de seguridad antes de realizar "
                                             "este proceso. No debe haber ningún usuario en ninguna "
                                             "de las dos empresas en proceso"));
    forms::pintaFondo(aviso, QColor(255, 255, 160));
    v->addWidget(aviso);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("Ac&eptar")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addLayout(botones);

    // Keeps the grid's own row number, heading included: for the first entry m_fila is 1, not 0.
    // Copia passes it on in that form.
    connect(lista, &QTableWidget::currentCellChanged, this,
            [this](int fila, int, int, int) { m_fila = fila; });
    onClick(QStringLiteral("optAnexa"), [this] { modo(); });
    onClick(QStringLiteral("optCop"), [this] { modo(); });
    // Both boxes share one handler; origen is captured by value, so each keeps its own side after
    // the loop ends.
    for (const char* c : {"EmpCod1", "EmpCod2"}) {
        const bool origen = QLatin1String(c) == QLatin1String("EmpCod1");
        onKeyPress(QString::fromLatin1(c), [this, origen](forms::Evento& e) {
            if (e.esEnter() || e.esCaracter('?')) {
                const bool consulta = !e.esEnter();
                e.descartar();
                if (origen) origenIntro(consulta);
                else destinoIntro(consulta);
            }
        });
    }
    // The destination cannot be entered until the origin has been resolved; the focus goes back to
    // the origin instead.
    onGotFocus(QStringLiteral("EmpCod2"), [this] {
        setTexto(QStringLiteral("EmpCod1"), texto(QStringLiteral("EmpCod1")).toUpper());
        if (!m_origenHallado) foco(QStringLiteral("EmpCod1"));
    });
    // The code is cleaned up on every exit. The focus is then pulled back to an empty box, except
    // during a run or a lookup, or when the operator goes to the exit button or the origin.
    onLostFocus(QStringLiteral("EmpCod2"), [this] {
        setTexto(QStringLiteral("EmpCod2"), texto(QStringLiteral("EmpCod2")).trimmed().toUpper());
        if (m_enCurso || m_consultando) return;
        const QString a = nombreControlActivo();
        if (a == QLatin1String("cmnSalir") || a == QLatin1String("EmpCod1")) return;
        if (texto(QStringLiteral("EmpCod2")).isEmpty()) foco(QStringLiteral("EmpCod2"));
    });
    onClick(QStringLiteral("cmnOk"), [this] { Copia(); });
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_enCurso) descargar();
    });
}

// Starts with the company in use as origin, already counted as found, and in adding mode. modo is
// called here so that the notice agrees with the ticked option from the start.
void fCopTbl::formLoad() {
    setMarcado(QStringLiteral("optAnexa"), true);
    modo();
    setTexto(QStringLiteral("EmpCod1"), db::sesion().EmpresaActual.trimmed());
    setTexto(QStringLiteral("EmpNom1"), db::sesion().NombreEmpresa);
    m_origenHallado = true;
    m_destinoHallado = false;
    RellenaTablasCopia();
    foco(QStringLiteral("EmpCod1"));
}

// Rewrites the notice and its colour from the option now ticked: cyan for replacing the rows,
// yellow for adding to them.
void fCopTbl::modo() {
    QLabel* l = control<QLabel>(QStringLiteral("Label1"), 3);
    if (!l) return;
    if (marcado(QStringLiteral("optCop"))) {
        l->setText(QStringLiteral("Los datos de la empresa de destino serán sustituidos por los de "
                                  "la empresa de origen."));
        forms::pintaFondo(l, Qt::cyan);
    } else {
        l->setText(QStringLiteral("Los datos de la empresa de origen se anexarán a los existentes "
                                  "en la de destino."));
        forms::pintaFondo(l, Qt::yellow);
    }
}

// Fills the list with counts from the session's database, so they are the origin's only once the
// origin is the company in use; origenIntro therefore calls this after switching.
void fCopTbl::RellenaTablasCopia() {
    auto* lista = control<forms::RejillaFija>(QStringLiteral("flxTablas"));
    if (!lista) return;
    const auto& tablas = TablasCopia();
    for (int i = 0; i < tablas.size(); ++i) {
        lista->setTexto(i + 1, 0, QString::number(i + 1));
        lista->setTexto(i + 1, 1, QString::fromUtf8(tablas[i].titulo));
        // Only the first table of an entry is counted; where an entry groups several, the rows of
        // the others do not show in this figure.
        lista->setTexto(i + 1, 2,
                        QString::number(CuentaFilas(db::sesion().dbEmpresa, tablas[i].tablas.first())));
    }
}

// Looks the origin up and, when it is not the company in use, moves the session there. The flag is
// dropped at the start, so an unknown code leaves the destination box closed.
void fCopTbl::origenIntro(bool consulta) {
    db::Sesion& s = db::sesion();
    m_origenHallado = false;
    QString t = texto(QStringLiteral("EmpCod1")).trimmed();
    if (consulta) {
        m_consultando = true;
        t = ConsultaEmpresa(t).trimmed();
        m_consultando = false;
    }
    t = t.toUpper();
    setTexto(QStringLiteral("EmpCod1"), t);
    bool hay = false;
    const QString nombre = NombreDeEmpresa(t, &hay);
    if (!hay) {
        foco(QStringLiteral("EmpCod1"));
        return;
    }
    setTexto(QStringLiteral("EmpNom1"), nombre);
    // Compared without outer blanks or case, so typing the current company's code in small letters
    // does not cause a needless switch.
    if (t != s.EmpresaActual.trimmed().toUpper()) {
        // The origin becomes the company in use, and the window's process goes with it.
        const QString antes = s.EmpresaActual;
        // The order matters: the processes are removed before leaving, and the new registration
        // comes after EmpresaActual has changed, so that it is made for the new company.
        db::BorraProcesosUsuario();
        QString codigo = t;
        db::CambiaDeEmpresa(codigo);
        s.EmpresaActual = codigo;
        if (!RegistraEnEmpresa(QLatin1String(kOpcion), QLatin1String(kProceso))) {
            // Somebody works there: back to the company the window started in.
            db::BorraProcesosUsuario();
            // The same steps are run backwards to the saved company, and the process is registered
            // there again.
            codigo = antes;
            db::CambiaDeEmpresa(codigo);
            s.EmpresaActual = codigo;
            RegistraEnEmpresa(QLatin1String(kOpcion), QLatin1String(kProceso));
            setTexto(QStringLiteral("EmpCod1"), codigo.trimmed());
            setTexto(QStringLiteral("EmpNom1"), s.NombreEmpresa);
            // The former origin is valid again, so the flag goes back to true and the operator may
            // carry on with it or type another code.
            m_origenHallado = true;
            RellenaTablasCopia();
            foco(QStringLiteral("EmpCod1"));
            return;
        }
    }
    // Set before the focus moves to EmpCod2, whose got-focus handler would otherwise return it to
    // the origin.
    m_origenHallado = true;
    RellenaTablasCopia();
    foco(QStringLiteral("EmpCod2"));
}

// Here an unknown destination is refused, unlike in fCopEmp: the name is emptied and the focus
// stays on the code. A known one leads on to the choice of copy mode.
void fCopTbl::destinoIntro(bool consulta) {
    m_destinoHallado = false;
    QString t = texto(QStringLiteral("EmpCod2")).trimmed();
    if (consulta) {
        m_consultando = true;
        t = ConsultaEmpresa(t).trimmed();
        m_consultando = false;
    }
    t = t.toUpper();
    setTexto(QStringLiteral("EmpCod2"), t);
    bool hay = false;
    const QString nombre = NombreDeEmpresa(t, &hay);
    setTexto(QStringLiteral("EmpNom2"), hay ? nombre : QString());
    m_destinoHallado = hay;
    if (hay) foco(QStringLiteral("optAnexa"));
    else foco(QStringLiteral("EmpCod2"));
}

// Validates, asks twice and runs the copy of the current entry. It returns the result of the copy;
// each check or question that fails returns false before any row is touched.
bool fCopTbl::Copia() {
    if (m_enCurso) return false;
    const QString origen = texto(QStringLiteral("EmpCod1")).trimmed().toUpper();
    const QString destino = texto(QStringLiteral("EmpCod2")).trimmed().toUpper();
    if (destino == origen) {
        vb::MsgBox(QStringLiteral("Las empresas de origen y destino deben tener distinto codigo"),
                   vb::vbOKOnly);
        foco(QStringLiteral("EmpCod2"));
        return false;
    }
    // Looked up again because the box may have been edited since its last Enter.
    bool hay = false;
    NombreDeEmpresa(destino, &hay);
    if (destino.isEmpty() || !hay) {
        vb::MsgBox(QStringLiteral("No existe empresa de destino"), vb::vbOKOnly);
        foco(QStringLiteral("EmpCod2"));
        return false;
    }
    if (vb::MsgBox(QStringLiteral("¿Desea continuar?. ¡¡¡Si la Empresa de destino tiene datos se "
                                  "perderán !!!"),
                   vb::vbYesNo) != vb::vbYes)
        return false;
    if (vb::MsgBox(QStringLiteral("¿Está seguro que desea continuar copiando la tabla?. ¡¡¡Si la "
                                  "Empresa de destino tiene datos se perderán !!!"),
                   vb::vbYesNo) != vb::vbYes)
        return false;
    if (origen.isEmpty()) {
        foco(QStringLiteral("EmpCod1"));
        return false;
    }
    // From here until the copy returns, a second Copia, Esc and cmnSalir have no effect.
    m_enCurso = true;
    const auto contador = [this](qint64 n, qint64 total) {
        // Refreshes every 200 rows and at the last one: with 450 rows the labels change at 200,
        // 400 and 450. Doing it for each row would slow the copy down.
        if (n % 200 != 0 && n != total) return;
        setTexto(QStringLiteral("Label1"), QString::number(n), 9);
        setTexto(QStringLiteral("Label1"), QString::number(total), 10);
        // Repaints the counters while keeping clicks and keys waiting until the copy has ended.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The ticked option decides the mode: true for optCop empties the table first, false adds to
    // what is there.
    const ResultadoCopia r =
        CopiaTablaEntreEmpresas(origen, destino, m_fila, marcado(QStringLiteral("optCop")), contador);
    m_enCurso = false;
    // On success the counter is set from the result itself, so it is right even if the last
    // progress call showed another figure.
    if (!r.ok) vb::MsgBox(r.error, vb::vbExclamation);
    else setTexto(QStringLiteral("Label1"), QString::number(r.copiados), 9);
    // The counts are read again from the session's database, after a failed copy as well as after
    // a good one.
    RellenaTablasCopia();
    foco(QStringLiteral("cmnSalir"));
    return r.ok;
}

void fCopTbl::formKeyDown(forms::Evento& e) { CierraConEscEnCodigos(*this, e, m_enCurso); }

// m_enCurso goes along with the cancel flag, so the shared ending knows whether a copy is still
// running.
void fCopTbl::formUnload(bool& cancelar) {
    shell::TerminaVentanaExclusiva(m_enCurso, cancelar, QLatin1String(kProceso));
}

} // namespace tools
