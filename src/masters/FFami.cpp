/*
 * Edits the family tree in two ways: a card for one family and a grid over the whole Familias
 * table. Both routes pass a typed parent through SuperiorValido, the card on Enter or "?" and
 * again in puedeGrabar, the grid in antesDeCelda before a cell is accepted. Sales accounts typed
 * in either place go through creaCuenta to the linked accounting company. The constructor builds
 * the boxes and tabs first and then attaches the handlers to them by name. The session's EnRejilla
 * flag follows whether the user is working in the grid.
 */
#include "masters/FFami.h"

#include "db/EnlaceContable.h"
#include "masters/Disposicion.h"
#include "masters/FClien.h"
#include "masters/TablasCodigo.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/VentasAnuales.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace masters {

namespace {

constexpr int kTabAcumulados = 0, kTabRegistros = 1;
const char* const kMsgAcumulados = " Esta Familia tiene acumulados. No puede suprimirla.";
const char* const kMsgNivelUno =
    "No puede asignar un nivel uno a una subfamilia. Corriga los datos. Pulse una tecla. ";
const char* const kMsgNivelSinSuperior =
    "Para poner un nivel a las familias debe asignarles la Familia Superior. Si la familia no "
    "tiene familia superior, se le asignará el nivel 1. Pulse una tecla. ";
const char* const kMsgCodigoVacio = "El campo de Familia no puede estar vacio. Pulse una tecla. ";
const char* const kMsgNombreFamiliaVacio = "El campo de Nombre de Familia no puede estar vacio. Pulse una tecla. ";
const char* const kMsgYaExiste = "Esta Familia ya existe. Pulse una tecla. ";

// The parent of a family, or nothing when the family is not in the table.
std::optional<QString> superiorDe(dao::Recordset& r, const QString& cod) {
    // The two empty answers differ: nullopt means there is no such row, while an empty string
    // means the family exists and is a root. The index must already be set on r, and the seek
    // moves its current record.
    r.seek(dao::SeekOp::Equal, {cod});
    if (r.noMatch()) return std::nullopt;
    return r.field("FamSup").toString().trimmed().toUpper();
}

}  // namespace

// Existence is checked before the walk, so a missing parent and a loop give different messages;
// entraSuperior relies on that difference. Both codes are compared trimmed and in upper case. An
// empty parent is accepted at once, without opening the table, because it makes the family a root.
bool SuperiorValido(const QString& familia, const QString& superior, QString* mensaje) {
    const QString fam = familia.trimmed().toUpper();
    QString sup = superior.trimmed().toUpper();
    if (sup.isEmpty()) return true;
    // A separate recordset, so that the seeks of the walk do not move the window's own current
    // record.
    dao::Recordset r = db::sesion().dbEmpresa.openTable("Familias");
    r.setIndex("FamCodKey");
    auto falla = [&](const char* m) {
        if (mensaje) *mensaje = QString::fromUtf8(m);
        return false;
    };
    if (!superiorDe(r, sup)) return falla(kMsgFamiliaSuperiorNoExiste);
    // Walk up from the parent: reaching the family itself would close a loop.
    QSet<QString> vistos;
    // With A under B and B under C, giving C the parent A walks A, B, C and stops at C with the
    // loop message. Giving C a parent D that is a root reads an empty parent above D and ends the
    // walk as valid. A family proposed as its own parent fails on the first turn.
    while (!sup.isEmpty()) {
        if (sup.compare(fam, Qt::CaseInsensitive) == 0) return falla(kMsgFamiliaLazo);
        if (vistos.contains(sup)) break;  // an older loop above: not this family's
        vistos.insert(sup);
        const auto arriba = superiorDe(r, sup);
        // An ancestor that is named but not in the table ends the chain there; it does not reject
        // the parent being checked, whose own existence was tested above.
        if (!arriba) break;
        sup = *arriba;
    }
    return true;
}

DefinicionMaestro FFami::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FFami");
    d.caption = QStringLiteral("Gestión de Familias");
    d.modo1 = {7995, 10155, 1400, 2000};
    d.modo2 = {9555, 12615, 1400, 2000};
    d.tabla = QStringLiteral("Familias");
    d.recordset = &db::Sesion::rsFamilias;
    d.indiceCodigo = QStringLiteral("FamCodKey");
    d.claves = {QStringLiteral("FamCod")};
    d.campoNombre = QStringLiteral("FamNom");
    d.indiceNombre = QStringLiteral("FamNomKey");
    d.opcion = QStringLiteral("PFAMI");
    // The same field positions that editarPropio reads: 5 to 16 for the monthly sales and 17 to 28
    // for the monthly costs. A change in the column order of Familias must be carried to both
    // places.
    d.acumulados = {{5, 28}};
    d.mensajeAcumulados = QString::fromUtf8(kMsgAcumulados);
    d.tipoSaldo = QStringLiteral("F");
    for (int m = 1; m <= 12; ++m) d.soloLectura << QStringLiteral("FamVen%1").arg(m) << QStringLiteral("FamCos%1").arg(m);
    d.camposEscape = {"FamSup", "FamCta"};
    d.barra = barraCodigos(GrupoBarra::ConGrafico, QStringLiteral("FLisFam"));
    return d;
}

FFami::FFami() : MaestroBase(definicion()) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    raiz->addWidget(montaBarra());
    auto* g = new QGridLayout;
    fila(g, 0, "Código", {caja("FamCod", 6, 8), etiquetaDe("  Nombre"), caja("FamNom", 50, 40)});
    QLineEdit* niv = caja("FamNiv", 2, 3);
    niv->setAlignment(Qt::AlignRight);
    fila(g, 1, "Familia Superior", {caja("FamSup", 6, 8), etiquetaDe("  Nivel"), niv, etiquetaDe("  Cta.Ventas"),
                                    caja("FamCta", 12, 13)});
    g->setColumnStretch(1, 1);
    raiz->addLayout(g);
    m_tabs = forms::tabControl("SSTab1");
    m_tabs->addTab(creaAcumulados(), "&Acumulados");
    m_tabs->addTab(creaRegistros(), "&Registros");
    raiz->addWidget(m_tabs, 1);
    // Handlers are attached last because they refer to the boxes, the tabs and the grid created
    // above; the tab handler connects to m_tabs directly.
    instalaTarjeta();
    instalaRejilla();
}

// Also sets m_saldos, which formLoad and the tab handler use, so the page has to be built before
// either of them runs.
QWidget* FFami::creaAcumulados() { return creaPestanaAcumulados(m_saldos); }

QWidget* FFami::creaRegistros() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    auto* orden = forms::toolBar("Toolbar2");
    orden->agregaBoton("OrdenAsc", "Ordenar de menor a mayor");
    orden->agregaBoton("OrdenDesc", "Ordenar de Mayor a Menor");
    v->addWidget(orden);
    m_rejilla = new forms::Rejilla("dbgFami");
    // The order of these columns matters elsewhere: the code must stay in column 0 for the cell
    // lock below, and the five family columns must stay 0 to 4 for the sort buttons. The 24 month
    // columns follow from 5 on.
    QList<forms::ColumnaRejilla> cols = {columna("FamCod", "Código", {}, 70), columna("FamNom", "Nombre", {}, 240),
                                         columna("FamCta", "Cuenta", {}, 100), columna("FamSup", "Superior", {}, 70),
                                         columna("FamNiv", "Nivel", "0", 50)};
    const QString fmt = db::sesion().FormatoImporte;
    for (const char* pre : {"FamVen", "FamCos"})
        for (int m = 1; m <= 12; ++m) {
            forms::ColumnaRejilla c = columna(QString::fromLatin1(pre) + QString::number(m), {}, fmt, 80);
            c.bloqueada = true;  // the postings keep them
            cols << c;
        }
    m_rejilla->setColumnas(cols);
    m_rejilla->setFilaNueva(true);
    m_rejilla->setBorraConTecla(false);  // families are added and changed here, never deleted
    m_rejilla->setDescartarPrimeraTecla(true);
    // Only the code of the new line can be typed; a stored family keeps its code.
    m_rejilla->setCeldaBloqueada([](int f, int c) { return f >= 0 && c == 0; });
    v->addWidget(m_rejilla, 1);
    return p;
}

void FFami::formLoad() {
    reports::TitulaPestanasSaldos(this);
    m_saldos->setCurrentIndex(0);
    m_tabs->setCurrentIndex(kTabAcumulados);
    MaestroBase::formLoad();
}

// ---- card --------------------------------------------------------------------------------------

void FFami::instalaTarjeta() {
    // Sends the user back to the first box still empty, code before name, so that a parent is not
    // typed for a family without them.
    onGotFocus("FamSup", [this] {
        if (codigo().isEmpty()) foco("FamCod");
        else if (texto("FamNom").trimmed().isEmpty()) foco("FamNom");
    });
    onKeyPress("FamSup", [this](forms::Evento& e) {
        if (e.esEnter()) entraSuperior(e, false);
        else if (e.esCaracter('?')) entraSuperior(e, true);
    });
    onKeyPress("FamNiv", [this](forms::Evento& e) { entraNivel(e); });
    onKeyPress("FamCta", [this](forms::Evento& e) { entraCuenta(e); });
    onLostFocus("FamCta", [this] { foco("FamCod"); });
    // The word must be in OpcionExportar before the listing loads, since FLisSalAnu looks it up in
    // its table of kinds while loading. It is cleared when the listing is done, so that it does
    // not reach another window.
    enlazaVentana("ListaSaldos", "FLisSalAnu", true, [] { db::sesion().OpcionExportar = "Familia"; },
                  [this] {
                      db::sesion().OpcionExportar.clear();
                      foco("FamCod");
                  });
    // A new family typed: parent and level open.
    onKeyPress("FamCod", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        try {
            // The boxes may still be disabled from a family with figures shown before, so a code
            // that is not found enables them again. If the search fails with a database error they
            // stay as they were.
            if (!buscaClave(clave())) {
                habilita("FamSup", true);
                habilita("FamNiv", true);
            }
        } catch (const dao::DaoError&) {
        }
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == kTabRegistros) {
            muestraRegistros();
        } else {
            db::sesion().EnRejilla = false;
            m_saldos->setCurrentIndex(0);
        }
    });
}

// Enter checks the typed parent and lets the focus move on when it is valid; "?" first offers the
// look-up and then stays in the box, even with a valid choice, so that the user can confirm it. An
// empty parent on Enter sets level 1, the level of a root, while an empty look-up leaves the level
// alone.
void FFami::entraSuperior(forms::Evento& e, bool consulta) {
    e.descartar();
    QString sup = texto("FamSup").trimmed();
    if (consulta) {
        foco("FamSup");
        shell::ConsultaCodigo("FamCodKey", sup, QString(), "Familias", true);
        sup = db::sesion().CodigoElegido.trimmed();
    }
    sup = sup.toUpper();
    setTexto("FamSup", sup);
    if (sup.isEmpty()) {
        if (!consulta) setTexto("FamNiv", "1");
        if (consulta) e.detener();
        return;
    }
    QString msg;
    // Starts as false so that a database error counts as a rejection: the error is shown, msg
    // stays empty, and the box is emptied with the focus kept in it.
    bool valido = false;
    try {
        valido = SuperiorValido(codigo(), sup, &msg);
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
    }
    if (!valido || consulta) e.detener();
    if (valido) return;
    // A parent that does not exist is just erased; a loop is explained.
    if (msg == QString::fromUtf8(kMsgFamiliaLazo)) vb::MsgBox(msg, vb::vbInformation);
    setTexto("FamSup", QString());
    foco("FamSup");
}

// Keeps level and parent consistent. Level 1 with a parent is refused and the parent erased; level
// 2 without a parent is refused with a message; level 2 with a parent passes. After a refusal the
// focus goes to the parent box, where the mismatch is settled. An empty level reads as 0 and
// passes.
void FFami::entraNivel(forms::Evento& e) {
    if (!e.esEnter()) return;
    const int nivel = texto("FamNiv").trimmed().toInt();
    const bool conSuperior = !texto("FamSup").trimmed().isEmpty();
    bool mal = true;
    if (nivel < 0) {
        vb::Beep();
    } else if (nivel == 1 && conSuperior) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kMsgNivelUno), vb::vbInformation);
        setTexto("FamSup", QString());
    } else if (nivel > 1 && !conSuperior) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kMsgNivelSinSuperior), vb::vbInformation);
    } else {
        mal = false;
    }
    if (!mal) return;
    e.descartar();
    e.detener();
    foco("FamSup");
}

// Does nothing, and says nothing, when the account is empty, no company is linked or the user
// lacks the accounting right. Those tests come before the link check, so an installation without
// accounting does not reach it. An existing account is updated with the family name instead of
// being refused.
void FFami::creaCuenta(const QString& cuenta, const QString& nombre) {
    db::Sesion& s = db::sesion();
    // Writing to the accounting program needs the accounting right, as in the customer window.
    if (cuenta.isEmpty() || s.EmpresaEnlazada.isEmpty() || !s.AccesoContable) return;
    if (!db::CompruebaEnlaceContable(s.EmpresaEnlazada)) return;
    db::DatosCuentaContable d;
    d.empresa = s.EmpresaEnlazada;
    d.cuenta = cuenta;
    d.crearOActualizar = true;
    d.nombre = nombre;
    db::CreaCuentaContable(d);
}

// The account is the last box of the card, so Enter here also saves. The key is discarded and
// stopped because the focus is sent to the code box, ready for another family, instead of
// following the normal order.
void FFami::entraCuenta(forms::Evento& e) {
    if (!e.esEnter()) return;
    e.descartar();
    e.detener();
    creaCuenta(texto("FamCta").trimmed(), texto("FamNom"));
    GrabarRegistro();
    foco("FamCod");
}

// Repeats the parent check of entraSuperior, which runs on Enter or "?" and is skipped when the
// user leaves the box with the mouse. A database error also refuses the save, since the chain
// could not be verified.
bool FFami::puedeGrabar() {
    QString msg;
    try {
        if (SuperiorValido(codigo(), texto("FamSup"), &msg)) return true;
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
        return false;
    }
    vb::MsgBox(msg, vb::vbInformation);
    foco("FamSup");
    return false;
}

void FFami::editarPropio() {
    dao::Recordset& r = rs();
    reports::Meses ventas{}, costes{};
    double tv = 0, tc = 0;
    for (int m = 0; m < 12; ++m) {
        // For m = 0 this reads fields 5 and 17, for m = 11 fields 16 and 28. The access is by
        // position, so it depends on the column order of the table.
        ventas[size_t(m)] = r.field(5 + m).toDouble();
        costes[size_t(m)] = r.field(17 + m).toDouble();
        tv += ventas[size_t(m)];
        tc += costes[size_t(m)];
    }
    if (auto* g = control<forms::RejillaFija>("flAcum")) reports::RellenaRejillaMargen(g, ventas, costes);
    reports::RellenaVentasAnuales("F", codigo(), this);
    // Months that cancel out leave the tree open to changes.
    const bool libre = std::round(tv * 100) == 0 && std::round(tc * 100) == 0;
    habilita("FamSup", libre);
    habilita("FamNiv", libre);
}

// Undoes the locks that editarPropio may have set and proposes level 1, which agrees with an empty
// parent. The grid is reloaded just for a full clear with its tab in front; m_tabs is tested
// because it is null until the constructor has created it.
void FFami::limpiarPropio(bool bTodos) {
    setTexto("FamNiv", "1");
    reports::SaldosACeros(this);
    habilita("FamSup", true);
    habilita("FamNiv", true);
    if (m_tabs && m_tabs->currentIndex() == kTabRegistros && bTodos) muestraRegistros();
}

// Answers true for the bar chart window alone, and false leaves other names to the caller. The
// chart gets its source and family through the session, so both values are set before it opens and
// cleared afterwards.
bool FFami::ventanaBarra(const QString& ventana) {
    if (ventana != QLatin1String("FGrafBar")) return false;
    abreVentana(
        ventana, true,
        [this] {
            db::sesion().TipoDocumento = "rsFam";
            db::sesion().CodigoPasado = codigo();
        },
        [] {
            db::sesion().TipoDocumento.clear();
            db::sesion().CodigoPasado.clear();
        });
    return true;
}

// ---- grid ---------------------------------------------------------------------------------------

void FFami::muestraRegistros() {
    // The source is set again on each call, so families saved from the card appear when the tab is
    // opened. With 12 families in rows 0 to 11, the current row becomes 12.
    m_rejilla->setFuente(forms::FuenteDao::tabla(db::sesion().dbEmpresa, "Familias", {}, {}, "FamCod"));
    m_rejilla->refrescaFinal();
    m_rejilla->setFilaActual(m_rejilla->numeroFilas());  // the empty line, ready for a new family
    db::sesion().EnRejilla = true;
}

void FFami::instalaRejilla() {
    onBeforeColUpdate("dbgFami", [this](forms::Evento& e) { antesDeCelda(e); });
    onBeforeInsert("dbgFami", [](forms::Evento& e) {
        // A family is stored only with its code.
        const QVariantMap v = e.valor.toMap();
        if (v.value("FamCod").toString().trimmed().isEmpty()) e.cancelar = true;
    });
    onLostFocus("dbgFami", [] { db::sesion().EnRejilla = false; });
    onMouseDown("dbgFami", [] { db::sesion().EnRejilla = true; });
    onClick("Toolbar2", [this](forms::Evento& e) {
        const int c = m_rejilla->columnaActual();
        // Month columns, from 5 on, are not sorted, nor is anything when no column is current.
        // Index 1 is the second button of the toolbar, from highest to lowest.
        if (c < 0 || c > 4) return;
        m_rejilla->ordenaPorColumna(c, e.indice == 1);
    });
}

void FFami::antesDeCelda(forms::Evento& e) {
    const QString campo = m_rejilla->columnas().value(e.columna).campo;
    const QString v = e.valor.toString().trimmed();
    auto rechaza = [&e](const QString& m) {
        vb::MsgBox(m, vb::vbCritical);
        e.cancelar = true;
    };
    const QString fam = e.fila >= 0 ? m_rejilla->valor(e.fila, "FamCod").toString() : QString();
    if (e.fila < 0 && campo != QLatin1String("FamCod")) {
        rechaza(QString::fromUtf8(kMsgCodigoVacio));  // the code is the first cell of a new family
        return;
    }
    try {
        if (campo == QLatin1String("FamCod")) {
            if (v.isEmpty()) return rechaza(QString::fromUtf8(kMsgCodigoVacio));
            // Typing "AB?" opens the look-up from "AB". The edit is cancelled either way, so the
            // question mark is not stored as part of a code.
            if (v.endsWith(u'?')) {
                shell::ConsultaCodigo("FamCodKey", v.chopped(1), QString(), "Familias", true);
                e.cancelar = true;
                return;
            }
            dao::Recordset r = db::sesion().dbEmpresa.openTable("Familias");
            r.setIndex("FamCodKey");
            // The search uses the same upper-case form that is stored below, so "ab" is refused
            // when "AB" exists.
            r.seek(dao::SeekOp::Equal, {v.toUpper()});
            if (!r.noMatch()) return rechaza(QString::fromUtf8(kMsgYaExiste));
            e.valor = v.toUpper();
        } else if (campo == QLatin1String("FamNom")) {
            if (v.isEmpty()) rechaza(QString::fromUtf8(kMsgNombreFamiliaVacio));
        } else if (campo == QLatin1String("FamCta")) {
            // The account is created or updated as soon as the cell is accepted, with the name
            // already in the row. The cell value itself is left as typed.
            creaCuenta(v, m_rejilla->valor(e.fila, "FamNom").toString());
        } else if (campo == QLatin1String("FamSup")) {
            QString msg;
            // The row's own code goes in as the family, so a parent from its own subtree is
            // refused with the loop message. An empty cell passes and makes the family a root.
            if (!SuperiorValido(fam, v, &msg)) return rechaza(msg);
            e.valor = v.toUpper();
        }
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
        // A check that could not be completed refuses the edit, so the cell is not changed without
        // being verified.
        e.cancelar = true;
    }
}

}  // namespace masters
