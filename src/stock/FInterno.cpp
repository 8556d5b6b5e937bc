/*
 * Runs the entry window for internal warehouse notes, a document editor set up by one settings
 * record and extended with its own boxes and handlers. A line goes from movement type to
 * warehouse, reference, concept, counterparty, quantity, price and discount, and the movement
 * chosen decides which of these are open. Each step checks its box on Enter, through record sets
 * shared in the session, and passes the focus on. Lines with serial numbers and more than one unit
 * can be split into one row per unit, with two counters tracking the units still to write. The
 * first unit written also saves the header when it is new.
 */
#include "stock/FInterno.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

#include "db/Sesion.h"
#include "editors/PanelesLinea.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "engine/Calcul.h"
#include "engine/LineasDocumento.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace stock {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// Today in the same dd/MM/yy text that fechaDeTexto reads back, so the guarantee date proposed by
// abreReparto passes the check in unidadReparto.
QString hoy() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy")).left(8).rightJustified(8, u'0');
}

// Qt reads a two-digit year as 19yy, so years before 1950 move up a century: "05/03/24" is read as
// 1924 and becomes 2024, while "05/03/75" stays 1975. Text that is not a date comes back as an
// invalid QDate, which callers test with isValid.
QDate fechaDeTexto(const QString& t) {
    const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("dd/MM/yy"));
    return d.isValid() ? d.addYears(d.year() < 1950 ? 100 : 0) : d;
}

// One row of the movement table. The first two characters of `entrada` are the movement code that
// the rest of the window works with; `caption` is the long text shown beside it.
struct Movimiento {
    const char* entrada;
    const char* caption;
};

// The order here is the order of the list on screen, and formLoad relies on EV being first. Codes
// must stay two characters long at the very start, because they are cut out with left(2). A new
// code also needs its place in TerceroDe if it has a counterparty.
const Movimiento kMovimientos[] = {
    {"EV | Entradas Varias de Almacén", "Entradas varias de almacén"},
    {"ER | Entrada regularización stock", "Entrada por Regularización de Stock"},
    {"ED | Entrada devolución deposito", "Entrada por devolución de deposito"},
    {"ET | Entrada traspaso almacén", "Entrada por traspaso entre almacenes"},
    {"EA | Entrada devolución mercancía", "Entrada por devolución de mercancía"},
    {"SV | Salidas Varias de Almacén", "Salidas varias de almacén"},
    {"SR | Salida regularización stock", "Salida por Regularización de Stock"},
    {"SA | Salida devolución a proveedor", "Salida por devolución a Proveedor"},
    {"ST | Salida traspaso almacén", "Salida por traspaso entre almacenes"},
    {"SC | Salida precio coste", "Salidas a precio de coste"},
    {"SD | Salida deposito a cliente", "Salida por deposito a cliente"},
    {"IN | Intercambio entre almacenes", "Intercambio entre almacenes"},
};

// A master window opened modally with codes handed over, when it is part of the program.
void abreMaestro(const char* ventana, const QString& codigo, const QString& codigo2 = {}) {
    // The codes travel in session fields, so they are set before the window opens and emptied
    // afterwards; otherwise the next window opened would find codes meant for this one. They are
    // emptied too when the window does not exist.
    ses().CodigoPasado = codigo;
    ses().CodigoPasado2 = codigo2;
    if (forms::existeFormulario(QLatin1String(ventana)))
        forms::abreFormulario(QLatin1String(ventana), true);
    ses().CodigoPasado.clear();
    ses().CodigoPasado2.clear();
}

} // namespace

QStringList MovimientosInternos() {
    QStringList l;
    // The text is decoded from UTF-8 before padding, so an accented letter counts as one character
    // towards the width of 34. Shorter entries are filled with blanks and longer ones would not be
    // cut.
    for (const Movimiento& m : kMovimientos)
        l << QString::fromUtf8(m.entrada).leftJustified(34);
    return l;
}

// An unknown or empty code gives an empty caption, which the focus handler of HisAlm uses as its
// test that a real movement has been chosen.
QString CaptionMovimiento(const QString& codigo) {
    for (const Movimiento& m : kMovimientos)
        if (QString::fromUtf8(m.entrada).left(2) == codigo) return QString::fromUtf8(m.caption);
    return {};
}

// "P" means a supplier and "C" a customer. ER, ET, SR, ST and IN give an empty string: they have
// no counterparty, and movimientoIntro then closes the counterparty, price and discount boxes.
QString FInterno::TerceroDe(const QString& mov) {
    if (engine::esCodigo(mov, {"EV", "SA"})) return QStringLiteral("P");
    if (engine::esCodigo(mov, {"ED", "EA", "SD", "SC", "SV"})) return QStringLiteral("C");
    return {};
}

// Settings that turn the general document editor into this one. The constructor hands them to the
// base class, and the part under `lineas` is passed again to GrabaLineaInterna with each unit of
// the serial split.
editors::DiferenciasEditor albaranesInternos() {
    editors::DiferenciasEditor d;
    d.nombre = QStringLiteral("FInterno");
    d.caption = QStringLiteral("Gestión de Albaranes Internos");
    d.tituloProceso = QStringLiteral("ALBARANES INTERNOS");
    d.programa = QStringLiteral("PINTERNO");
    d.lado = QStringLiteral("I");
    d.clase = QStringLiteral("A");
    d.estadoNuevo = QStringLiteral("A");
    d.contador = QStringLiteral("SerInt");
    d.etiquetaNumero = QStringLiteral("Albarán");
    d.etiquetaTotal = QStringLiteral("Total Albaran ");
    d.nombreDocumento = QStringLiteral("Albarán");
    d.sinLineas = QStringLiteral("No pueden grabarse albaranes sin lineas.");
    d.lineas.HisLin = QStringLiteral("INT");
    // No fixed movement type is set for the lines, since each one carries the type chosen in
    // TipoM.
    d.lineas.HisTMov.clear();
    d.lineas.palabra = QStringLiteral("INT");
    d.lineas.movimientoPorLinea = true;
    d.completo = false;
    d.tiraFija = true;
    d.retencion = false;
    d.operario = true;
    d.movimientoPorLinea = true;
    d.segundoAlmacen = true;
    d.contrapartida = true;
    d.botonValida = QStringLiteral("ValidaInterno");
    d.consultaDocumentos = QStringLiteral("FQryDoc2");
    d.ventanaListar = QStringLiteral("FEmiInte");
    d.programaListar = QStringLiteral("PEMIINTE");
    d.procesoListar = QStringLiteral("EMISION DE ALBARANES INTERNOS");
    d.modelos = QStringLiteral("*.Int");
    d.modo1 = {7905, 14055, 1200, 500};
    d.modo2 = {12105, 19125, 1200, 500};
    d.entradasMenu = {QStringLiteral("&Pedidos"), QStringLiteral("&Facturación")};
    d.barra = {"Grabar", "-", "Docum", "Listar", "-", "Calcula", "Impresora", "Ayuda", "Buscar",
               "F7", "Salir"};
    // Left, top, width and height in twips, layout modes 1 and 2.
    d.sitioMatriculas[0] = QRect(6120, 960, 7755, 4875);
    d.sitioMatriculas[1] = QRect(11280, 2400, 7455, 5955);
    d.sitioPrecios[0] = QRect(960, 3600, 12375, 1995);
    d.sitioPrecios[1] = QRect(840, 6120, 12555, 1635);
    d.sitioAlternas[0] = QRect(600, 2880, 12795, 1995);
    d.sitioAlternas[1] = QRect(2280, 3960, 11055, 1875);
    d.titulosStock = {{QStringLiteral("AlmSAct"), QStringLiteral("Stock Actual")},
                      {QStringLiteral("AlmPreV"), QStringLiteral("Precio de Venta")},
                      {QStringLiteral("AlmPreM"), QStringLiteral("Precio de Coste")},
                      {QStringLiteral("Ubicacion"), QStringLiteral("Ubicación")}};
    return d;
}

// The base constructor has to build the boxes first, as the code here looks them up by name
// straight away. After that come the split panel, the grid columns and the handlers of the line
// boxes.
FInterno::FInterno(QWidget* parent) : EditorDocumento(albaranesInternos(), parent) {
    using editors::ColumnaFija;
    const db::Sesion& s = ses();
    auto* tipo = control<QComboBox>(QStringLiteral("TipoM"));
    tipo->addItems(MovimientosInternos());
    // The destination starts hidden because only an exchange between warehouses (IN) uses it;
    // movimientoIntro shows it when that movement is chosen.
    control<QWidget>(QStringLiteral("Destino"))->hide();
    control<QWidget>(QStringLiteral("EtiDestino"))->hide();

    // The serial split: one row per unit, each with its serial number and guarantee date.
    auto* reparto = forms::frame(QStringLiteral("FrameMatricular"));
    auto* lr = new QHBoxLayout(reparto);
    lr->setContentsMargins(4, 2, 4, 2);
    lr->addWidget(forms::checkBox(QStringLiteral("MeterMat"),
                                  QStringLiteral("&Matricular el resto de las referencias")));
    lr->addWidget(forms::label(QStringLiteral("NumMat")));
    lr->addWidget(new QLabel(QStringLiteral("Matrícula")));
    auto* matricula = forms::textBox(QStringLiteral("Matricula"), 20);
    matricula->setMinimumWidth(110);
    lr->addWidget(matricula);
    lr->addWidget(new QLabel(QStringLiteral("Fecha Garantía")));
    lr->addWidget(forms::dateBox(QStringLiteral("FechaMat")));
    lr->addStretch(1);
    reparto->hide();
    // The split panel goes directly below the strip of line boxes. Its position is looked up
    // rather than fixed, so widgets added above the strip do not displace it.
    if (auto* raiz = qobject_cast<QVBoxLayout*>(layout())) {
        const int i = raiz->indexOf(m_tira);
        raiz->insertWidget(i + 1, reparto);
    }
    control<QWidget>(QStringLiteral("MeterMat"))->setFocusPolicy(Qt::StrongFocus);

    // The field names have to match the SELECT in CargaHistoricoPrecios, and tomaPrecio reads the
    // chosen price by the name EtiPre.
    m_precios->setColumnas({ColumnaFija("IdEti", "IdEti", {}, true),
                            ColumnaFija("EtiAlm", "Almacen"),
                            ColumnaFija("EtiRef", "Referencia"),
                            ColumnaFija("EtiMemo", "Descripción"),
                            ColumnaFija("EtiCanE", "Entrada", s.FormatoCantidad),
                            ColumnaFija("EtiCanS", "Salida", s.FormatoCantidad),
                            ColumnaFija("EtiPre", "Precio", s.FormatoPrecio),
                            ColumnaFija("EtiFec1", "Fecha", QStringLiteral("dd/mm/yy"))});
    // The alternatives reuse the same generic fields as the price grid under other headings:
    // EtiCanE is shown here as minimum stock and EtiCanS as current stock, not as entry and exit
    // quantities.
    m_alternas->setColumnas({ColumnaFija("IdEti", "IdEti", {}, true),
                             ColumnaFija("EtiAlm", "Almacen"),
                             ColumnaFija("EtiRef", "Referencia"),
                             ColumnaFija("EtiMemo", "Comentarios"),
                             ColumnaFija("EtiCanE", "Stock Min", s.FormatoCantidad),
                             ColumnaFija("EtiCanS", "Stock Act", s.FormatoCantidad),
                             ColumnaFija("EtiPre", "Precio", s.FormatoPrecio)});
    m_rejilla->setColumnas({ColumnaFija("IdHis", "IdHis", {}, true),
                            ColumnaFija("HisTLin", "Tipo", {}, true),
                            ColumnaFija("HisAlm", "Almacén"),
                            ColumnaFija("HisRef", "Referencia"),
                            ColumnaFija("HisDes", "Descripción"),
                            ColumnaFija("HisTMov", "T.M."),
                            ColumnaFija("HisTex", "Concep."),
                            ColumnaFija("HisPer2", "Cli./Pro."),
                            ColumnaFija("HisCan", "Cantidad", s.FormatoCantidad),
                            ColumnaFija("HisPre", "Precio", s.FormatoSeisDecimales),
                            ColumnaFija("HisDto", "% Dto.", s.FormatoPorcentaje),
                            ColumnaFija("HisCom", "% Com.", {}, true),
                            ColumnaFija("HisImp", "Importe", s.FormatoImporte),
                            ColumnaFija("HisApl", "Ref.Com.", {}, true),
                            ColumnaFija("HisIva", "HisIva", {}, true),
                            ColumnaFija("HisRec", "HisRec", {}, true)});

    // The movement list, the destination, the concept and the counterparty. Typing a code
    // chooses the first movement it begins ("S", "SV"); the arrows move in the list.
    onGotFocus("TipoM", [this] { m_tecleado.clear(); });
    // Letters gather in m_tecleado, emptied each time the list gets the focus. Typing "S" selects
    // the SV entry, and "R" after it looks for "SR" and selects that one.
    onKeyPress("TipoM", [this](forms::Evento& e) {
        // Enter, the arrows and anything that is not a letter are left alone, so they keep their
        // usual effect in the list.
        if (e.esEnter() || e.caracter.isNull() || !e.caracter.isLetter()) return;
        auto* lista = control<QComboBox>(QStringLiteral("TipoM"));
        const auto elige = [lista](const QString& prefijo) {
            for (int i = 0; i < lista->count(); ++i)
                if (lista->itemText(i).startsWith(prefijo)) {
                    lista->setCurrentIndex(i);
                    return true;
                }
            return false;
        };
        const QChar c = e.caracter.toUpper();
        // When the letters so far match nothing, the new letter starts again by itself. After
        // "SR", an "E" looks for "SRE", finds no entry, and then selects EV as the first one
        // beginning with "E".
        if (!elige(m_tecleado + c)) {
            m_tecleado.clear();
            elige(QString(c));
        }
        m_tecleado = (m_tecleado + c).right(2);
        // The key is discarded so that the list does not also run its own search by letter and
        // move the selection again.
        e.descartar();
    });
    alIntro("TipoM", [this] { movimientoIntro(); });
    // A line cannot go on to its warehouse without a movement from the table. Otherwise the code
    // is emptied and the focus returns to the list.
    onGotFocus("HisAlm", [this] {
        if (CaptionMovimiento(movimiento()).isEmpty() || movimiento().isEmpty()) {
            setTexto(QStringLiteral("HisTMov"), QString());
            engine::avisos().pitido();
            foco(QStringLiteral("TipoM"));
        }
    });
    // Only an exchange may stop here. With another movement the box is hidden and disabled and the
    // movement has to be chosen again; with IN, the source warehouse must be filled in first.
    onGotFocus("Destino", [this] {
        if (movimiento() != QLatin1String("IN")) {
            setTexto(QStringLiteral("HisTMov"), QString());
            engine::avisos().pitido();
            muestra(QStringLiteral("Destino"), false);
            habilita(QStringLiteral("Destino"), false);
            foco(QStringLiteral("TipoM"));
        } else if (texto(QStringLiteral("HisAlm")).trimmed().isEmpty()) {
            foco(QStringLiteral("HisAlm"));
        }
    });
    alIntro("Destino", [this] { destinoIntro(); });
    consultaCodigo("Destino", "NAlmCodKey", "NomAlm", false);
    // An exchange needs both warehouses before the reference, because referenciaIntro checks the
    // article in each of them. The source is asked for first, then the destination.
    onGotFocus("HisRef", [this] {
        if (movimiento() != QLatin1String("IN")) return;
        if (texto(QStringLiteral("HisAlm")).trimmed().isEmpty()) foco(QStringLiteral("HisAlm"));
        else if (texto(QStringLiteral("Destino")).trimmed().isEmpty()) foco(QStringLiteral("Destino"));
    });
    onGotFocus("HisTex", [this] {
        if (texto(QStringLiteral("HisRef")).trimmed().isEmpty()) {
            engine::avisos().pitido();
            foco(QStringLiteral("HisRef"));
        }
    });
    alIntro("HisTex", [this] { conceptoIntro(); });
    consultaCodigo("HisTex", "NConCodKey", "NomCon", false);
    // A question mark opens the supplier or customer list, depending on the movement, and is
    // discarded so that it does not end up in the code.
    onKeyPress("HisPer2", [this](forms::Evento& e) {
        if (!e.esCaracter('?')) return;
        e.descartar();
        const bool proveedor = TerceroDe(movimiento()) == QLatin1String("P");
        // Emptied before the list opens, so that leaving it without a choice is seen as empty
        // below and the code already in the box is kept.
        ses().CodigoElegido.clear();
        shell::ConsultaCodigo(QLatin1String(proveedor ? "ProCodKey" : "CliCodKey"),
                              texto(QStringLiteral("HisPer2")), QString(),
                              QLatin1String(proveedor ? "Prove" : "Clientes"), true);
        if (!ses().CodigoElegido.isEmpty()) setTexto(QStringLiteral("HisPer2"), ses().CodigoElegido);
        foco(QStringLiteral("HisPer2"));
    });
    onKeyDown("HisPer2", [this](forms::Evento& e) {
        // Set again on each key, because formActivate puts "O" in this session field whenever the
        // window becomes active.
        ses().TipoTercero = TerceroDe(movimiento());
        if (e.tecla == Qt::Key_Up) {
            e.descartar();
            foco(QStringLiteral("HisTex"));
        } else if (e.tecla == Qt::Key_Down) {
            e.descartar();
        }
    });
    alIntro("HisPer2", [this] { contrapartidaIntro(); });
    // The warehouse boxes keep the focus on Up and Down.
    for (const char* caja : {"HisAlm", "Destino"})
        onKeyDown(QLatin1String(caja), [](forms::Evento& e) {
            if (e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) e.descartar();
        });
    // Escape in these boxes gives up the line being typed and goes back to the recorded lines.
    for (const char* caja : {"TipoM", "Destino", "HisTex", "HisPer2"})
        onKeyDown(QLatin1String(caja), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            RefrescaLineas();
        });

    // The serial split.
    alIntro("MeterMat", [this] { metermatIntro(); });
    onClick("MeterMat", [this] { metermatIntro(); });
    // Where Enter leads depends on the tick. Ticked, it goes on to the date, whose Enter writes
    // one unit; unticked, it returns to MeterMat, whose Enter writes the units left as one row
    // with this serial number.
    alIntro("Matricula", [this] {
        normaliza("Matricula");
        if (!marcado(QStringLiteral("MeterMat"))) enfoca(QStringLiteral("MeterMat"));
        else enfoca(QStringLiteral("FechaMat"));
    });
    alIntro("FechaMat", [this] { unidadReparto(); });
    // Escape on the serial number or the date closes the split and leaves the remaining units
    // unwritten; the unit rows already recorded are not undone here. On the tick box it means
    // "write the rest together" instead.
    for (const char* caja : {"MeterMat", "Matricula", "FechaMat"})
        onKeyDown(QLatin1String(caja), [this, caja](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            // The contents are compared, not the pointers, since two equal literals need not share
            // an address. Keeping the pointer in the handler is valid because a literal lives as
            // long as the program.
            if (!qstrcmp(caja, "MeterMat")) {
                // Esc unticks the box first, then acts as its Enter.
                setMarcado(QStringLiteral("MeterMat"), false);
                metermatIntro();
                return;
            }
            muestra(QStringLiteral("FrameMatricular"), false);
            muestra(QStringLiteral("FrameMat"), false);
            RefrescaLineas();
        });

    // The footer's validation closes the note.
    auto* valida = control<QWidget>(QStringLiteral("ValidaInterno"));
    // The button must be able to take the focus, by Tab as well as by click, for the Enter handler
    // below to work.
    valida->setFocusPolicy(Qt::StrongFocus);
    valida->setProperty(forms::kPropFueraDelRecorrido, false);
    onClick("ValidaInterno", [this] { validaAlbaran(); });
    onKeyDown("ValidaInterno", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        validaAlbaran();
    });
    // Keys typed while the hidden movement code has the focus do nothing.
    onKeyPress("HisTMov", [](forms::Evento& e) { e.descartar(); });
}

// The base class loads first and these values go on top. HisTMov and the caption are set by hand
// to match entry 0 of the list, as movimientoIntro has not run yet; changing the first row of the
// table means changing "EV" here too.
void FInterno::formLoad() {
    EditorDocumento::formLoad();
    control<QComboBox>(QStringLiteral("TipoM"))->setCurrentIndex(0);
    setTexto(QStringLiteral("HisTMov"), QStringLiteral("EV"));
    setTexto(QStringLiteral("TipoMovi"), CaptionMovimiento(QStringLiteral("EV")));
}

// The session starts with type "O" on each activation. The movement's own type replaces it in
// movimientoIntro, in contrapartidaIntro and on any key pressed in HisPer2.
void FInterno::formActivate() {
    EditorDocumento::formActivate();
    ses().TipoTercero = QStringLiteral("O");
}

// The movement in force is the one in the HisTMov box, not the one selected in the list: moving
// through TipoM changes nothing until Enter runs movimientoIntro.
QString FInterno::movimiento() const {
    return texto(QStringLiteral("HisTMov")).left(2);
}

// ---- header ---------------------------------------------------------------------------------

void FInterno::clienteIntro() {
    // For this document the step asks for the operator in CabPer, not for a customer. It cannot be
    // blank, and the name, category and department shown come from the operator's record.
    const QString operario = normaliza("CabPer");
    if (operario.isEmpty()) {
        engine::avisos().pitido();
        return;
    }
    dao::Recordset& rs = ses().rsOperario;
    if (!claveEnFichero(rs, "OpeCodKey", operario, "FOpe", "CabPer")) return;
    guardaMarca("Operario", rs);
    setTexto(QStringLiteral("Nombre"), engine::texto(rs, "OpeNom"));
    setTexto(QStringLiteral("Cate"), engine::texto(rs, "OpeCat"));
    setTexto(QStringLiteral("Depar"), engine::texto(rs, "OpeDep"));
}

// The operator has to be filled in before the general search runs; if it is blank, the search does
// not start and the focus goes to the series.
void FInterno::buscaDocumento() {
    if (texto(QStringLiteral("CabPer")).trimmed().isEmpty()) {
        vb::MsgBox(QStringLiteral("Debe introducir la SERIE y el OPERADOR"));
        enfoca(QStringLiteral("CabSer"));
        return;
    }
    EditorDocumento::buscaDocumento();
}

// The base class runs first so that its own focus change does not undo this one. The package count
// is offered only once the header has been recorded.
void FInterno::salirDeRejilla() {
    EditorDocumento::salirDeRejilla();
    if (m_cabeceraGrabada) enfoca(QStringLiteral("CabBul"));
}

// ---- lines ----------------------------------------------------------------------------------

void FInterno::movimientoIntro() {
    // Everything that depends on the movement changes together here: code, counterparty type, open
    // boxes, destination and caption. For IN, the counterparty, price and discount are emptied and
    // closed and the destination appears; for SV, the reverse.
    const QString mov = texto(QStringLiteral("TipoM")).left(2);
    setTexto(QStringLiteral("HisTMov"), mov);
    const QString tercero = TerceroDe(mov);
    ses().TipoTercero = tercero;
    for (const char* caja : {"HisPer2", "HisPre", "HisDto"}) {
        if (tercero.isEmpty()) setTexto(QLatin1String(caja), QString());
        // Whether HisPre is enabled matters later: cantidadIntro uses it to decide if prices are
        // proposed and if the line is written straight from the quantity.
        habilita(QLatin1String(caja), !tercero.isEmpty());
    }
    if (tercero.isEmpty()) setTexto(QStringLiteral("NomCli"), QString());
    const bool traspaso = mov == QLatin1String("IN");
    for (const char* c : {"Destino", "EtiDestino"}) {
        muestra(QLatin1String(c), traspaso);
        habilita(QLatin1String(c), traspaso);
    }
    setTexto(QStringLiteral("TipoMovi"), CaptionMovimiento(mov));
    enfoca(QStringLiteral("HisAlm"));
}

// Checks only that the destination warehouse exists. Whether it holds the article is left to
// filaValida, once the reference is known.
void FInterno::destinoIntro() {
    const QString destino = normaliza("Destino");
    if (destino.isEmpty()) {
        engine::avisos().pitido();
        // With the box blank, the focus handler of HisRef sends the focus back here as long as the
        // movement is IN and the source warehouse is filled in.
        enfoca(QStringLiteral("HisRef"));
        return;
    }
    dao::Recordset rs = engine::baseEmpresa().openTable(QStringLiteral("NomAlm"));
    if (!editors::busca(rs, "NAlmCodKey", {destino})) {
        abreMaestro("FichNom", QString());
        enfoca(QStringLiteral("Destino"));
        return;
    }
    enfoca(QStringLiteral("HisRef"));
}

// Tells whether the article can move in that warehouse: its stock row must exist, must not belong
// to a services warehouse, and the movement must be accepted for the note's date. `caja` is the
// box that gets the focus when the warehouse is the problem. On success the session's warehouse
// record stays on the row found.
bool FInterno::filaValida(const QString& almacen, const QString& articulo, const char* caja) {
    dao::Recordset& alm = ses().rsAlmacen;
    if (!editors::busca(alm, "AlmCodKey", {almacen, articulo})) {
        // The result is false even if the row is created in the window opened here, so the
        // reference has to be entered again, which repeats all the checks.
        abreMaestro("FAlma", almacen, articulo);
        enfoca(QStringLiteral("HisRef"));
        return false;
    }
    if (engine::texto(alm, "AlmSer").trimmed() == QLatin1String("S")) {
        engine::avisos().pitido();
        vb::MsgBox(QStringLiteral("No puede ser un almacen de Servicios"));
        setTexto(QStringLiteral("HisRef"), QString());
        enfoca(QLatin1String(caja));
        return false;
    }
    if (!engine::ValidaMovimiento(QStringLiteral("1"), almacen, articulo,
                                  texto(QStringLiteral("CabFec")))) {
        setTexto(QStringLiteral("HisRef"), QString());
        enfoca(QStringLiteral("HisRef"));
        return false;
    }
    return true;
}

void FInterno::referenciaIntro() {
    QString ref = texto(QStringLiteral("HisRef")).trimmed().toUpper();
    if (ref.isEmpty()) {
        setTexto(QStringLiteral("HisRef"), QString());
        enfoca(QStringLiteral("HisAlm"));
        return;
    }
    // The EAN lookup may replace a bar code with the article's own reference, so the box is
    // rewritten from `ref` before the article is searched.
    shell::BuscaCodigoEAN(ref);
    setTexto(QStringLiteral("HisRef"), ref);
    dao::Recordset& art = ses().rsArticulo;
    if (!editors::busca(art, "ArtCodKey", {ref})) {
        engine::avisos().pitido();
        abreMaestro("FArti", ref);
        enfoca(QStringLiteral("HisRef"));
        return;
    }
    guardaMarca("Articulo", art);
    setTexto(QStringLiteral("HisDes"), engine::texto(art, "ArtNom"));
    // For an exchange the destination is checked first and the source last. Both checks move the
    // same session record, and what follows needs it on the source row: the mark kept below is
    // taken from it.
    if (movimiento() == QLatin1String("IN") &&
        !filaValida(normaliza("Destino"), ref, "Destino"))
        return;
    if (!filaValida(normaliza("HisAlm"), ref, "HisAlm")) return;
    guardaMarca("Almacen", ses().rsAlmacen);
    m_pedirMatricula = true;
    muestraArticulo();
    MuestraLibro();
}

void FInterno::conceptoIntro() {
    const QString concepto = normaliza("HisTex");
    // The name is emptied before the search, so that the old one does not stay beside a code that
    // is blank or not found. A blank concept is accepted.
    setTexto(QStringLiteral("NomCon"), QString());
    if (concepto.isEmpty()) return;
    dao::Recordset rs = engine::baseEmpresa().openTable(QStringLiteral("NomCon"));
    if (!editors::busca(rs, "NConCodKey", {concepto})) {
        abreMaestro("FichNom", QString());
        enfoca(QStringLiteral("HisTex"));
        return;
    }
    setTexto(QStringLiteral("NomCon"), engine::texto(rs, "NConNom"));
}

// A line that reaches this box must have a counterparty, so a blank code is refused. The movement
// decides which file is searched, suppliers for "P" and customers otherwise; an unknown code opens
// the matching master window and has to be entered again.
void FInterno::contrapartidaIntro() {
    const QString tercero = TerceroDe(movimiento());
    ses().TipoTercero = tercero;
    const QString codigo = normaliza("HisPer2");
    if (codigo.isEmpty()) {
        engine::avisos().pitido();
        enfoca(QStringLiteral("HisPer2"));
        return;
    }
    const bool proveedor = tercero == QLatin1String("P");
    dao::Recordset& rs = proveedor ? ses().rsProve : ses().rsClientes;
    if (!editors::busca(rs, proveedor ? "ProCodKey" : "CliCodKey", {codigo})) {
        abreMaestro(proveedor ? "FProve" : "FClien", codigo);
        enfoca(QStringLiteral("HisPer2"));
        return;
    }
    setTexto(QStringLiteral("NomCli"), engine::texto(rs, proveedor ? "ProNom" : "CliNom"));
}

void FInterno::cantidadIntro() {
    if (texto(QStringLiteral("HisCan")).trimmed().isEmpty())
        setTexto(QStringLiteral("HisCan"), QStringLiteral("0"));
    const QString almacen = normaliza("HisAlm");
    const QString articulo = normaliza("HisRef");
    const QString mov = movimiento();
    const db::Sesion& s = ses();
    // An enabled price box means that the movement has a counterparty. Both proposals are
    // rewritten each time the quantity is entered, and stay at 0 if no counterparty is typed.
    if (control<QWidget>(QStringLiteral("HisPre"))->isEnabled()) {
        // The price and discount proposals of the counterparty.
        const QString tercero = TerceroDe(mov);
        const QString persona = texto(QStringLiteral("HisPer2")).trimmed().toUpper();
        double precio = 0, descuento = 0;
        if (!persona.isEmpty()) {
            dao::Recordset& alm = ses().rsAlmacen;
            const bool hayFila = editors::busca(alm, "AlmCodKey", {almacen, articulo});
            if (tercero == QLatin1String("P")) {
                dao::Recordset& ref = ses().rsRefPro;
                // The supplier's own terms for the article win, but only with a price: RefPreB
                // 12.5 and RefDto 5 propose 12.5 and 5%. With RefPreB at 0 its discount is ignored
                // too, and the warehouse row's AlmPreU goes with the supplier's ProDto1.
                if (editors::busca(ref, "RefArtKey", {articulo, persona}) &&
                    engine::numero(ref, "RefPreB") != 0) {
                    precio = engine::numero(ref, "RefPreB");
                    descuento = engine::numero(ref, "RefDto");
                } else {
                    if (hayFila) precio = engine::numero(alm, "AlmPreU");
                    if (editors::busca(ses().rsProve, "ProCodKey", {persona}))
                        descuento = engine::numero(ses().rsProve, "ProDto1");
                }
            } else {
                // Customers get the sale price of the warehouse row and the first discount of
                // their own record.
                if (hayFila) precio = engine::numero(alm, "AlmPreV");
                if (editors::busca(ses().rsClientes, "CliCodKey", {persona}))
                    descuento = engine::numero(ses().rsClientes, "CliDto1");
            }
        }
        ponValor("HisPre", precio, s.FormatoSeisDecimales);
        ponValor("HisDto", descuento, s.FormatoPorcentaje);
    }
    // A negative result refuses the quantity: it goes back to 0 and stays selected, and the line
    // is not written.
    if (engine::ControlStock(QStringLiteral("1"), almacen, articulo, valor("HisCan"), 0, mov) < 0) {
        vb::MsgBox(QString::fromUtf8(engine::kStockBajoMinimo), vb::vbInformation);
        setTexto(QStringLiteral("HisCan"), QStringLiteral("0"));
        selecciona(QStringLiteral("HisCan"));
        return;
    }
    calculaImporte();
    // Without a price box there is nothing more to ask, so the line is written now. Otherwise it
    // goes on through price and discount, and descuentoIntro writes it.
    if (!control<QWidget>(QStringLiteral("HisPre"))->isEnabled()) ActualizaLineaAlbaran();
}

// The discount depends on the price and the quantity, so it is worked out again here and replaces
// the one proposed by cantidadIntro. The amount is calculated first for lines with no
// counterparty, which stop there, and again after the discount changes.
void FInterno::precioIntro() {
    calculaImporte();
    const QString persona = texto(QStringLiteral("HisPer2")).trimmed().toUpper();
    if (persona.isEmpty()) return;
    const float dto = engine::DescuentoLinea(QStringLiteral("1"), TerceroDe(movimiento()), persona,
                                             valor("HisCan"), valor("HisPre"),
                                             texto(QStringLiteral("HisRef")));
    ponValor("HisDto", dto, ses().FormatoPorcentaje);
    calculaImporte();
}

void FInterno::descuentoIntro() {
    calculaImporte();
    // A single unit needs no split, as its serial number is already part of the line. With 3 units
    // the panel opens, and the line is written from there.
    if (lineaConMatricula() && valor("HisCan") > 1) {
        abreReparto();
        return;
    }
    ActualizaLineaAlbaran();
}

void FInterno::ActualizaLineaAlbaran() {
    // The usual end of a line, split or not, comes through here, so the panel is closed before the
    // base class writes. Once hidden, it makes metermatIntro ignore further calls.
    muestra(QStringLiteral("FrameMatricular"), false);
    EditorDocumento::ActualizaLineaAlbaran();
}

// ---- serial split ---------------------------------------------------------------------------

void FInterno::abreReparto() {
    muestra(QStringLiteral("FrameMatricular"), true);
    setMarcado(QStringLiteral("MeterMat"), true);
    setTexto(QStringLiteral("FechaMat"), hoy());
    setTexto(QStringLiteral("Matricula"), QString());
    // Two counters start equal: the total stays fixed and m_porMatricular goes down with each unit
    // written. While they are equal, no unit has been recorded yet.
    m_porMatricular = m_unidadesTotales = int(std::trunc(valor("HisCan")));
    // Counting starts at 2 because the first unit takes the serial number already typed in the
    // line. For 3 units the label reads "Matrícula 2 de 3".
    m_unidadActual = 2;
    setTexto(QStringLiteral("NumMat"),
             QStringLiteral(" Matrícula %1 de %2").arg(m_unidadActual).arg(m_unidadesTotales));
    enfoca(QStringLiteral("MeterMat"));
}

void FInterno::metermatIntro() {
    // Both a click and Enter arrive here, and neither may write anything while the panel is
    // closed.
    if (control<QWidget>(QStringLiteral("FrameMatricular"))->isHidden()) return;
    const bool primera = m_porMatricular == m_unidadesTotales;
    if (!marcado(QStringLiteral("MeterMat"))) {
        muestra(QStringLiteral("FrameMat"), false);
        if (primera) {
            // The line goes whole, with the one serial number typed.
            ActualizaLineaAlbaran();
            return;
        }
        // The units not yet written go as one row with the serial typed for the next one.
        setTexto(QStringLiteral("HisMat"), normaliza("Matricula"));
        setTexto(QStringLiteral("HisFec2"), texto(QStringLiteral("FechaMat")));
        // The row takes the units left, not the quantity typed: of 5 units with 2 already written,
        // it is recorded with 3.
        ponValor("HisCan", m_porMatricular, ses().FormatoCantidad);
        m_porMatricular = 0;
        ActualizaLineaAlbaran();
        return;
    }
    if (!primera) {
        enfoca(QStringLiteral("Matricula"));
        return;
    }
    // With the box ticked and nothing written yet, the first unit is recorded now as a row of
    // quantity 1, using the serial number and date of the line.
    ponValor("HisCan", 1, ses().FormatoCantidad);
    calculaImporte();
    engine::LineaDocumento d = lineaDeCajas();
    engine::CabeceraDocumento c = cabecera();
    // A header not yet recorded goes in with id 0. The call updates `c`, from which the saved
    // header and the totals on screen are then taken.
    if (!m_cabeceraGrabada) c.IdCab = 0;
    if (!articuloDeLineaValido()) return;
    if (engine::GrabaLineaInterna(engine::ContextoDocumento::actual(), c, d, QString(),
                                  m_d.lineas) != engine::ResultadoLinea::Grabada) {
        // The counters have not been touched, so Enter tries the same unit again.
        enfoca(QStringLiteral("MeterMat"));
        return;
    }
    // Has to be read before m_cabeceraGrabada becomes true two lines below, or a new header would
    // never be taken over.
    const bool nueva = !m_cabeceraGrabada;
    m_guardada = c;
    m_cabeceraGrabada = true;
    if (nueva) tomaCabeceraNueva(c);
    ponValor("CabTot", c.CabTot, ses().FormatoImporte);
    ponValor("CabBul", c.CabBul, ses().FormatoCantidad);
    // From here on the counters differ, so the next Enter on the ticked box leads to the serial
    // number instead of writing the first unit again.
    --m_porMatricular;
    // The serial just used is where the next one is typed from.
    setTexto(QStringLiteral("Matricula"), texto(QStringLiteral("HisMat")));
    setTexto(QStringLiteral("FechaMat"), texto(QStringLiteral("HisFec2")));
    muestraArticulo();
    enfoca(QStringLiteral("MeterMat"));
}

// Writes one unit with the serial number and date typed. For 3 units, metermatIntro records the
// first and leaves 2; the first Enter here records the second and leaves 1; the next one finds 1
// and ends the line.
void FInterno::unidadReparto() {
    if (!fechaDeTexto(texto(QStringLiteral("FechaMat"))).isValid()) {
        engine::avisos().pitido();
        enfoca(QStringLiteral("FechaMat"));
        return;
    }
    if (m_porMatricular <= 0) return;
    setTexto(QStringLiteral("HisMat"), normaliza("Matricula"));
    setTexto(QStringLiteral("HisFec2"), texto(QStringLiteral("FechaMat")));
    ponValor("HisCan", 1, ses().FormatoCantidad);
    calculaImporte();
    // The last unit goes through the normal line update rather than a direct write, which also
    // closes the panel.
    if (m_porMatricular == 1) {
        m_porMatricular = 0;
        ActualizaLineaAlbaran();
        return;
    }
    engine::LineaDocumento d = lineaDeCajas();
    engine::CabeceraDocumento c = cabecera();
    if (engine::GrabaLineaInterna(engine::ContextoDocumento::actual(), c, d, QString(),
                                  m_d.lineas) != engine::ResultadoLinea::Grabada) {
        enfoca(QStringLiteral("Matricula"));
        return;
    }
    m_guardada = c;
    ponValor("CabTot", c.CabTot, ses().FormatoImporte);
    ponValor("CabBul", c.CabBul, ses().FormatoCantidad);
    // Counted only after the row is recorded, so a failed write leaves the number of units and the
    // label as they were.
    --m_porMatricular;
    ++m_unidadActual;
    setTexto(QStringLiteral("NumMat"),
             QStringLiteral(" Matrícula %1 de %2").arg(m_unidadActual).arg(m_unidadesTotales));
    // The focus returns to the tick box before each unit, which is where unticking sends all the
    // units left to a single row.
    enfoca(QStringLiteral("MeterMat"));
}

// ---- side grids -----------------------------------------------------------------------------

void FInterno::CargaHistoricoPrecios() {
    const QString almacen = normaliza("HisAlm"), articulo = normaliza("HisRef");
    // The call prepares the rows in EtiArt and returns how many there are. With none, the grid
    // stays hidden and the price is typed directly.
    const int filas = engine::PreparaPreciosInternos(almacen, articulo);
    if (filas <= 0) {
        m_precios->hide();
        enfoca(QStringLiteral("HisPre"));
        return;
    }
    // The rows are filtered by user and by the mark "PRECIO", so the grid leaves out those that
    // other users or other uses have in the same table.
    m_precios->setFuente(forms::FuenteDao::consulta(
        engine::baseEmpresa(),
        QStringLiteral("SELECT IdEti, EtiAlm, EtiRef, EtiMemo, EtiCanE, EtiCanS, EtiPre, EtiFec1 "
                       "FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? ORDER BY IdEti"),
        {ses().UsuarioActual, QStringLiteral("PRECIO")}));
    colocaPanel(m_precios, m_d.sitioPrecios, m_tira, filas);
    m_precios->refrescaFinal();
    m_precios->setFocus();
}

void FInterno::tomaPrecio(int fila) {
    // Nothing changes if the row cannot be taken.
    if (!tomaFila(m_precios, fila, "EtiArt", "IdEti")) return;
    m_precios->hide();
    ponValor("HisPre", m_precios->valor(fila, QStringLiteral("EtiPre")).toDouble(),
             ses().FormatoPrecio);
    // The price counts as if it had been typed: discount and amount are worked out again. The box
    // is then left selected, so the price can be accepted with Enter or typed over.
    precioIntro();
    selecciona(QStringLiteral("HisPre"));
}

} // namespace stock
