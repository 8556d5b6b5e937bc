/*
 * Takes a stock receipt for one warehouse article while the user is in the middle of a line in
 * another editor, and proposes the quantity that is short. Warehouse, article, typed quantity and
 * line id come from the caller or are read from the editor that has the focus, and they stay fixed
 * while the window is open. Enter leads through operator, movement type, supplier, concept,
 * quantity, price and discount, checking codes and recalculating the amount on the way. The answer
 * "S" gathers the boxes into a DatosEntrada and passes it to GrabaEntrada. The registration of the
 * stock windows by name also lives here.
 */
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "stock/FEntrada.h"
#include "stock/VentanasOperacion.h"
#include "stock/FExtrac.h"
#include "stock/FLisExt.h"
#include "stock/FEmiInte.h"
#include "stock/FInterno.h"
#include "stock/Matriculas.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

#include <tuple>

namespace stock {

using namespace engine;

namespace {

QString mayusculas(const QString& s) {
    return s.trimmed().toUpper();
}

template <class Tabla>
bool existe(Tabla& rs, const char* nombre, const char* indice, const QString& codigo) {
    return buscaIgual(tabla(rs, nombre), indice, {codigo});
}

// Opens a master window modally with the code handed over, as a missing code asks.
void abreFicha(const QString& formulario, const QString& codigo) {
    // The code travels through the session because the window is opened by name and takes no
    // arguments. If it cannot be opened, the code is cleared so that a window opened later does
    // not take it as its own.
    db::sesion().CodigoPasado = codigo;
    if (!forms::abreFormulario(formulario, true)) db::sesion().CodigoPasado.clear();
}

// The editor that asked for the receipt: the window holding the line boxes, found from the
// focus (its quantity box has it when a line is refused).
forms::FormBase* editorQuePide() {
    // The walk goes from the focused widget up through its parents and stops at the first form
    // that has a HisCan child. With no focus, or no such form above it, the result is null and the
    // caller falls back to empty values.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<forms::FormBase*>(w); f && f->findChild<QWidget*>("HisCan"))
            return f;
    return nullptr;
}

struct LineaEditor {
    QString almacen, articulo;
    double cantidad = 0;
    qint64 idLinea = 0;
};

// Boxes are looked up by name in the editor found from the focus. A missing box reads as empty
// text, and an empty quantity counts as 0 instead of being handed to the number conversion.
LineaEditor lineaDelEditor() {
    LineaEditor l;
    forms::FormBase* f = editorQuePide();
    if (!f) return l;
    const auto caja = [f](const char* nombre) {
        auto* e = f->findChild<QLineEdit*>(QString::fromLatin1(nombre));
        return e ? e->text().trimmed() : QString();
    };
    l.almacen = caja("HisAlm").toUpper();
    l.articulo = caja("HisRef").toUpper();
    const QString cantidad = caja("HisCan");
    l.cantidad = cantidad.isEmpty() ? 0.0 : vb::numeroDesdeTexto(cantidad);
    // The line id is read from column 0 of the current row, whichever cell of that row is current.
    // Without a grid, a model or a current row it stays 0.
    if (auto* rejilla = f->findChild<QAbstractItemView*>(QStringLiteral("dbgHisto"))) {
        const QModelIndex actual = rejilla->currentIndex();
        if (actual.isValid() && rejilla->model())
            l.idLinea = rejilla->model()->index(actual.row(), 0).data().toLongLong();
    }
    return l;
}

} // namespace

// The window is built empty first and filled afterwards. The editor's boxes are read during
// construction, while the focus is still in the editor; once this window takes the focus, the
// search from the focus would start here instead. The two labels are set again because the
// delegated constructor created them empty.
FEntrada::FEntrada() : FEntrada(QString(), QString(), 0) {
    const LineaEditor l = lineaDelEditor();
    m_almacen = l.almacen;
    m_articulo = l.articulo;
    m_cantidadEditor = l.cantidad;
    m_idLinea = l.idLinea;
    setTexto(QStringLiteral("Almacen"), m_almacen);
    setTexto(QStringLiteral("Referencia"), m_articulo);
}

FEntrada::FEntrada(const QString& almacen, const QString& articulo, double cantidadEditor,
                   qint64 idLineaEditor, QWidget* parent)
    : forms::DialogBase(QStringLiteral("FEntrada"), parent), m_almacen(almacen),
      m_articulo(articulo), m_cantidadEditor(cantidadEditor), m_idLinea(idLineaEditor) {
    setCaption(QStringLiteral("Movimiento de Entrada  de Stock en Almacén"));
    setVentanaTwips({2265, 13005, 5040, 1200}, {2460, 14745, 6000, 2800});

    auto* rejilla = new QGridLayout;
    const auto titulo = [&](int col, const QString& texto) {
        rejilla->addWidget(new QLabel(texto), 0, col);
    };
    titulo(0, QStringLiteral("Almacén"));
    titulo(1, QStringLiteral("Referencia"));
    titulo(2, QStringLiteral("Operador"));
    titulo(3, QStringLiteral("T.M."));
    titulo(4, QStringLiteral("Proveedor"));
    titulo(5, QStringLiteral("Concepto"));
    titulo(6, QStringLiteral("Cantidad"));
    titulo(7, QStringLiteral("Precio"));
    titulo(8, QStringLiteral("% Dto."));
    titulo(9, QStringLiteral("Importe"));
    rejilla->addWidget(forms::label(QStringLiteral("Almacen"), almacen), 1, 0);
    rejilla->addWidget(forms::label(QStringLiteral("Referencia"), articulo), 1, 1);
    rejilla->addWidget(forms::textBox(QStringLiteral("Operario"), 10), 1, 2);
    // The two types steer the rest of the window: "ER" takes no supplier, price or discount, and
    // any other text is handled like "EV" by tipoIntro().
    auto* tipo = forms::comboBox(QStringLiteral("HisTMov2"), true);
    tipo->addItems({QStringLiteral("EV"), QStringLiteral("ER")});
    rejilla->addWidget(tipo, 1, 3);
    rejilla->addWidget(forms::textBox(QStringLiteral("HisPer22"), 10), 1, 4);
    rejilla->addWidget(forms::textBox(QStringLiteral("HisTex2"), 6), 1, 5);
    rejilla->addWidget(forms::textBox(QStringLiteral("HisCan2"), 0, QStringLiteral("C")), 1, 6);
    rejilla->addWidget(forms::textBox(QStringLiteral("HisPre2"), 0, QStringLiteral("P")), 1, 7);
    rejilla->addWidget(forms::textBox(QStringLiteral("HisDto2"), 0, QStringLiteral("%")), 1, 8);
    // The amount is display only. It is written by recalculaImporte() and read back by datos().
    auto* importe = forms::textBox(QStringLiteral("HisImp2"), 0, QStringLiteral("I"));
    forms::setSoloMostrar(importe);
    rejilla->addWidget(importe, 1, 9);

    auto* marco = forms::frame(QStringLiteral("FrameMat"));
    auto* marcoLayout = new QHBoxLayout(marco);
    marcoLayout->addWidget(new QLabel(QStringLiteral("Matrícula")));
    marcoLayout->addWidget(forms::textBox(QStringLiteral("HisMat2"), 20));
    marcoLayout->addWidget(new QLabel(QStringLiteral("Fecha Garantía")));
    marcoLayout->addWidget(forms::dateBox(QStringLiteral("HisFec22")));

    auto* pie = new QHBoxLayout;
    pie->addWidget(marco);
    pie->addStretch();
    pie->addWidget(new QLabel(QStringLiteral("¿Grabar? (S/N)")));
    pie->addWidget(forms::textBox(QStringLiteral("OK"), 1));
    pie->addWidget(forms::commandButton(QStringLiteral("cmnSalirPan"), QStringLiteral("&Salir")));

    auto* principal = new QVBoxLayout(this);
    principal->addLayout(rejilla);
    principal->addLayout(pie);

    // Ties Enter in a box to one member function, so the order of entry is decided by the focus
    // calls inside those functions.
    const auto alIntro = [this](const char* caja, void (FEntrada::*accion)()) {
        onKeyPress(QString::fromLatin1(caja), [this, accion](forms::Evento& e) {
            if (e.esEnter()) (this->*accion)();
        });
    };
    alIntro("Operario", &FEntrada::operarioIntro);
    alIntro("HisTMov2", &FEntrada::tipoIntro);
    alIntro("HisPer22", &FEntrada::proveedorIntro);
    alIntro("HisTex2", &FEntrada::conceptoIntro);
    alIntro("HisCan2", &FEntrada::cantidadIntro);
    alIntro("HisPre2", &FEntrada::recalculaImporte);
    alIntro("HisDto2", &FEntrada::recalculaImporte);
    alIntro("OK", &FEntrada::confirmacion);
    // "?" in a code box runs that box's own look-up.
    for (const auto& [caja, indice, tabla] : {std::tuple{"Operario", "OpeCodKey", "Operario"},
                                              std::tuple{"HisPer22", "ProCodKey", "Prove"},
                                              std::tuple{"HisTex2", "NConCodKey", "NomCon"}}) {
        // The question mark is discarded so that it does not end up in the code box, whose text is
        // used as the starting point of the look-up.
        onKeyPress(QString::fromLatin1(caja), [this, caja, indice, tabla](forms::Evento& e) {
            if (!e.esCaracter('?')) return;
            e.descartar();
            consulta(caja, indice, tabla);
        });
    }
    // These boxes carry two key handlers each: this filter and the Enter action tied above.
    for (const char* caja : {"HisCan2", "HisPre2", "HisDto2"})
        onKeyPress(QString::fromLatin1(caja), [this](forms::Evento& e) { filtraNumero(e); });
    // The answer is emptied whenever the box gets the focus, so each receipt needs its own "S" and
    // an earlier answer cannot be confirmed again with Enter alone.
    onGotFocus(QStringLiteral("OK"), [this] { setTexto(QStringLiteral("OK"), QString()); });
    onGotFocus(QStringLiteral("HisTMov2"), [this] {
        // The type cannot be chosen before the operator.
        if (texto(QStringLiteral("Operario")).trimmed().isEmpty()) foco(QStringLiteral("Operario"));
    });
    onClick(QStringLiteral("cmnSalirPan"), [this] { descargar(); });
}

// Loads what depends on the database: the present stock for the proposed quantity and the
// article's ArtMat mark, which decides whether the serial number frame is offered. An article
// missing from the warehouse counts as stock 0.
void FEntrada::formLoad() {
    db::Sesion& s = db::sesion();
    dao::Recordset& alm = tabla(s.rsAlmacen, "Almacen");
    const double stock =
        buscaIgual(alm, "AlmCodKey", {m_almacen, m_articulo}) ? numero(alm, "AlmSAct") : 0;
    dao::Recordset& art = tabla(s.rsArticulo, "Articulo");
    m_conMatricula = buscaIgual(art, "ArtCodKey", {m_articulo}) && marca(art, "ArtMat");
    setTexto(QStringLiteral("HisTMov2"), QStringLiteral("EV"));
    control<forms::DateBox>(QStringLiteral("HisFec22"))->setFecha(QDate::currentDate());
    // The proposal is what the line needs beyond the stock: 10 typed with 4 in the warehouse gives
    // 6, and with a stock of -2 it gives 12. It can come out negative when the stock already
    // covers the line; the user may overwrite it.
    setTexto(QStringLiteral("HisCan2"), vb::Format(m_cantidadEditor - stock, s.FormatoCantidad));
    muestra(QStringLiteral("FrameMat"), m_conMatricula);
    habilita(QStringLiteral("FrameMat"), m_conMatricula);
    foco(QStringLiteral("Operario"));
}

// Escape closes the window without saving. In the three number boxes Up steps back from discount
// to price to quantity and stops there, while Down is swallowed, so moving forward is left to
// Enter and its checks and recalculation.
void FEntrada::formKeyDown(forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
        return;
    }
    const QString caja = nombreControlActivo();
    if (e.tecla == Qt::Key_Down &&
        (caja == QLatin1String("HisCan2") || caja == QLatin1String("HisPre2") ||
         caja == QLatin1String("HisDto2"))) {
        e.descartar();
    } else if (e.tecla == Qt::Key_Up) {
        if (caja == QLatin1String("HisCan2")) {
            e.descartar();
        } else if (caja == QLatin1String("HisPre2")) {
            e.descartar();
            foco(QStringLiteral("HisCan2"));
        } else if (caja == QLatin1String("HisDto2")) {
            e.descartar();
            foco(QStringLiteral("HisPre2"));
        }
    }
}

// An empty box counts as 0, which keeps empty text away from the number conversion.
double FEntrada::valor(const char* caja) const {
    const QString t = texto(QString::fromLatin1(caja)).trimmed();
    return t.isEmpty() ? 0.0 : vb::numeroDesdeTexto(t);
}

void FEntrada::filtraNumero(forms::Evento& e) {
    shell::SoloImportes(e);
}

void FEntrada::consulta(const char* caja, const char* indice, const char* tabla) {
    const QString nombre = QString::fromLatin1(caja);
    // The chosen code is cleared before the look-up so that a choice left by an earlier one is not
    // mistaken for a new answer. If nothing is chosen, the box keeps its text and gets the focus
    // back.
    db::sesion().CodigoElegido.clear();
    shell::ConsultaCodigo(QString::fromLatin1(indice), texto(nombre), QString(),
                          QString::fromLatin1(tabla), true);
    if (!db::sesion().CodigoElegido.isEmpty()) setTexto(nombre, db::sesion().CodigoElegido);
    foco(nombre);
}

// The operator is compulsory, so an empty code beeps and stays. An unknown code opens its master
// window, and afterwards the focus returns here so that Enter checks the code again before going
// on.
void FEntrada::operarioIntro() {
    const QString codigo = mayusculas(texto(QStringLiteral("Operario")));
    setTexto(QStringLiteral("Operario"), codigo);
    if (codigo.isEmpty()) {
        vb::Beep();
        foco(QStringLiteral("Operario"));
        return;
    }
    if (!existe(db::sesion().rsOperario, "Operario", "OpeCodKey", codigo)) {
        abreFicha(QStringLiteral("FOpe"), codigo);
        foco(QStringLiteral("Operario"));
        return;
    }
    foco(QStringLiteral("HisTMov2"));
}

void FEntrada::tipoIntro() {
    const QString tipo = texto(QStringLiteral("HisTMov2")).left(2).toUpper();
    setTexto(QStringLiteral("HisTMov2"), tipo);
    // The boxes are enabled again first because an earlier pass with "ER" may have disabled them.
    // Going from "ER" back to "EV" gives usable but empty boxes, since their contents were
    // cleared.
    for (const char* caja : {"HisPer22", "HisPre2", "HisDto2"})
        habilita(QString::fromLatin1(caja), true);
    if (tipo == QLatin1String("ER")) {
        for (const char* caja : {"HisPer22", "HisPre2", "HisDto2"}) {
            setTexto(QString::fromLatin1(caja), QString());
            habilita(QString::fromLatin1(caja), false);
        }
        muestra(QStringLiteral("FrameMat"), false);
        habilita(QStringLiteral("FrameMat"), false);
        foco(QStringLiteral("HisTex2"));
        return;
    }
    // For the other types the frame follows the article's mark read in formLoad(), so it stays
    // hidden for articles without serial numbers.
    muestra(QStringLiteral("FrameMat"), m_conMatricula);
    habilita(QStringLiteral("FrameMat"), m_conMatricula);
    foco(QStringLiteral("HisPer22"));
}

// Unlike the operator, the supplier may be left empty. Only a code that was typed and is not found
// opens the master window and holds the focus here.
void FEntrada::proveedorIntro() {
    const QString codigo = mayusculas(texto(QStringLiteral("HisPer22")));
    setTexto(QStringLiteral("HisPer22"), codigo);
    if (!codigo.isEmpty() && !existe(db::sesion().rsProve, "Prove", "ProCodKey", codigo)) {
        abreFicha(QStringLiteral("FProve"), codigo);
        foco(QStringLiteral("HisPer22"));
        return;
    }
    foco(QStringLiteral("HisTex2"));
}

// Same rule as the supplier: empty is accepted, and an unknown code must be created or changed
// before the quantity can be reached with Enter.
void FEntrada::conceptoIntro() {
    const QString codigo = mayusculas(texto(QStringLiteral("HisTex2")));
    setTexto(QStringLiteral("HisTex2"), codigo);
    if (!codigo.isEmpty() && !existe(db::sesion().rsNomCon, "NomCon", "NConCodKey", codigo)) {
        abreFicha(QStringLiteral("FichNom"), codigo);
        foco(QStringLiteral("HisTex2"));
        return;
    }
    foco(QStringLiteral("HisCan2"));
}

void FEntrada::cantidadIntro() {
    // Whether the price box is enabled tells whether the type takes a price, because tipoIntro()
    // disables it for "ER". In that case no price is proposed and the focus goes straight to the
    // confirmation.
    auto* precio = control<QLineEdit>(QStringLiteral("HisPre2"));
    if (precio && precio->isEnabled()) {
        // Proposed price and discount: the supplier's reference when it has a gross price,
        // else the last purchase price and the supplier's first discount.
        double pre = 0, dto = 0;
        const QString proveedor = texto(QStringLiteral("HisPer22")).trimmed();
        if (!proveedor.isEmpty()) {
            db::Sesion& s = db::sesion();
            dao::Recordset& ref = tabla(s.rsRefPro, "RefPro");
            // A supplier reference with gross price 0 is treated like no reference at all. Its
            // discount is ignored too, so price and discount come from the same source.
            if (buscaIgual(ref, "RefArtKey", {m_articulo, proveedor}) &&
                numero(ref, "RefPreB") != 0) {
                pre = numero(ref, "RefPreB");
                dto = numero(ref, "RefDto");
            } else {
                // The fallback takes its two values independently: a missing warehouse row leaves
                // the price at 0 and a missing supplier leaves the discount at 0.
                dao::Recordset& alm = tabla(s.rsAlmacen, "Almacen");
                if (buscaIgual(alm, "AlmCodKey", {m_almacen, m_articulo}))
                    pre = numero(alm, "AlmPreU");
                dao::Recordset& prove = tabla(s.rsProve, "Prove");
                if (buscaIgual(prove, "ProCodKey", {proveedor})) dto = numero(prove, "ProDto1");
            }
        }
        setTexto(QStringLiteral("HisPre2"), vb::Format(pre, db::sesion().FormatoPrecio));
        setTexto(QStringLiteral("HisDto2"), vb::Format(dto, db::sesion().FormatoPorcentaje));
    }
    // This runs after the proposals are written so that the amount uses them. The quantity box is
    // still active, so the focus rules in recalculaImporte() do nothing and the jump is made
    // below.
    recalculaImporte();
    if (precio && precio->isEnabled())
        foco(QStringLiteral("HisPre2"));
    else
        foco(QStringLiteral("OK"));
}

// Serves both as a plain recalculation and as the Enter action of price and discount. Empty boxes
// are filled with "0" so that the screen shows the values used in the amount; this reaches the
// disabled boxes of an "ER" receipt as well.
void FEntrada::recalculaImporte() {
    for (const char* caja : {"HisCan2", "HisPre2", "HisDto2"})
        if (texto(QString::fromLatin1(caja)).trimmed().isEmpty())
            setTexto(QString::fromLatin1(caja), QStringLiteral("0"));
    const double importe = ImporteLinea(valor("HisCan2"), valor("HisPre2"), valor("HisDto2"));
    setTexto(QStringLiteral("HisImp2"), vb::Format(importe, db::sesion().FormatoImporte));
    // The active box tells which Enter brought us here: from price to discount, and from discount
    // to the serial number when the article has one, otherwise to the confirmation.
    const QString caja = nombreControlActivo();
    if (caja == QLatin1String("HisPre2"))
        foco(QStringLiteral("HisDto2"));
    else if (caja == QLatin1String("HisDto2"))
        foco(m_conMatricula ? QStringLiteral("HisMat2") : QStringLiteral("OK"));
}

// Warehouse, article and line id come from the members, not from the screen. The amount is read
// from its box, so it has the decimals of the displayed format and not those of a fresh
// calculation.
DatosEntrada FEntrada::datos() const {
    DatosEntrada d;
    d.almacen = m_almacen;
    d.articulo = m_articulo;
    d.tipo = texto(QStringLiteral("HisTMov2")).left(2).toUpper();
    d.operario = texto(QStringLiteral("Operario")).trimmed();
    d.proveedor = texto(QStringLiteral("HisPer22")).trimmed();
    d.concepto = texto(QStringLiteral("HisTex2")).trimmed();
    d.matricula = texto(QStringLiteral("HisMat2")).trimmed();
    d.garantia = control<forms::DateBox>(QStringLiteral("HisFec22"))->fecha();
    d.cantidad = valor("HisCan2");
    d.precio = valor("HisPre2");
    d.descuento = valor("HisDto2");
    d.importe = valor("HisImp2");
    d.idLineaEditor = m_idLinea;
    return d;
}

// "S" saves, "N" goes back to the operator with the data untouched, and anything else beeps and
// asks again. The operator is checked once more because this box can be reached without pressing
// Enter in the operator box.
void FEntrada::confirmacion() {
    const QString r = texto(QStringLiteral("OK")).trimmed().toUpper();
    if (r == QLatin1String("S")) {
        if (datos().operario.isEmpty()) {
            vb::Beep();
            foco(QStringLiteral("Operario"));
            return;
        }
        // Only a receipt that GrabaEntrada() reports as written is counted. The window stays open
        // in either case, with the other boxes as they were, and returns to the operator for
        // another receipt.
        if (GrabaEntrada(datos())) ++m_grabadas;
        setTexto(QStringLiteral("OK"), QString());
        foco(QStringLiteral("Operario"));
    } else if (r == QLatin1String("N")) {
        foco(QStringLiteral("Operario"));
    } else {
        vb::Beep();
        foco(QStringLiteral("OK"));
    }
}

// Each entry gives a function that builds a new window when asked, so registering creates none.
// The windows must be registered before abreFormulario() or creaFormulario() can find them by
// name.
void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FEntrada"), [] { return new FEntrada; });
    forms::registraFormulario(QStringLiteral("FInterno"), [] { return new FInterno; });
    forms::registraFormulario(QStringLiteral("FEmiInte"), [] { return new FEmiInte; });
    registraFormulariosExtractos();
    registraFormulariosListadosMovimientos();
    registraFormulariosMatriculas();
    registraOperaciones();
}

} // namespace stock
