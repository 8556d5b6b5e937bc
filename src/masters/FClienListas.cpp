// The lists of the customer window: positioning lists, the search tab, the movements tab with
// its printed extract, and the ledger extract of the accounting tab.
#include "masters/FClien.h"

#include "db/EnlaceContable.h"
#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/RegistroProcesos.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace masters {

const char* const kTiposMovimiento[10] = {
    "     TODOS LOS MOVIMIENTOS          ", "SF | Salida por Facturación         ",
    "PC | Pedido de Cliente              ", "PR | Presupuesto                    ",
    "FP | Factura Proforma               ", "SV | Salidas Varias de Almacén      ",
    "SC | Salida precio coste            ", "SD | Salida deposito a cliente      ",
    "ED | Entrada por Depósito a Cliente ", "EA | Entrada Devolución mercancía   "};

namespace {

constexpr int kTabExtractos = 7;
const char* const kCamposBusqueda[10] = {"CliCod", "CliNom", "CliDom", "CliDni", "CliPer",
                                         "CliTel1", "CliTel2", "CliPob", "CliPro", "CliRaz"};
// Fields of the search list's columns (-1 entries: the list comes without order).
const char* const kOrdenColumnas[11] = {"CliCod", "CliNom", "CliRaz", "CliDom", "CliPob", "CliPro",
                                        nullptr, "CliDni", "CliPer", "CliTel1", "CliTel2"};
const char* const kOrdenMovimientos[18] = {nullptr, nullptr, nullptr, nullptr, "HisAlm", "HisRef",
                                           nullptr, "HisFec", "HisTMov", "HisFam", nullptr, nullptr,
                                           "HisCan", "HisPre", "HisDto", "HisCom", "HisImp", "HisMat"};
const char* const kCamposMov =
    "IdHis, HisTip, HisEst, HisDef, HisAlm, HisRef, HisDes, HisFec, HisTMov, HisFam, HisPer, "
    "HisPer2, HisCan, HisPre, HisDto, HisCom, HisImp, HisMat, HisSer, HisDoc1, HisDoc2, HisDoc3, "
    "HisAge, HisFec2";
const char* const kPosicionables[6] = {"CliRaz", "CliDom", "CliPob", "CliPro", "CliPos", "CliDni"};
const char* const kTitulosPosicionables[6] = {"Razón Social", "Domicilio", "Población", "Provincia",
                                              "Código Postal", "C.I.F."};

}  // namespace

QString campoBusqueda(int opcion) {
    return QString::fromLatin1(kCamposBusqueda[opcion >= 0 && opcion < 10 ? opcion : 0]);
}

QString sentenciaBusqueda(int opcion, const QString& orden, QVariantList& parametros, const QString& texto) {
    const QString campo = campoBusqueda(opcion);
    parametros.clear();
    (void)orden;
    // The code is required in every row: listing by code needs no filter.
    if (texto.isEmpty()) return opcion == 0 ? QString() : campo + " IS NOT NULL";
    // The typed text is a value, never part of the statement: quotes, "*", "%", "_", "[" and
    // "?" are plain characters. A text of plain ASCII characters is found with the engine's own
    // case-blind search (the same rows as a case-blind LIKE, at a fraction of its cost); any
    // other text goes through LIKE with the wildcards taken literally.
    bool ascii = true;
    for (QChar c : texto) ascii = ascii && c.unicode() < 128;
    if (ascii) {
        parametros << texto.toUpper();
        return "instr(upper(" + campo + "), ?) > 0";
    }
    parametros << dao::likeContains(texto);
    return campo + " LIKE ?";
}

// ---- building ------------------------------------------------------------------------------

QWidget* FClien::creaBusquedas() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    // The ten options in two rows of five.
    auto* marco = forms::frame("frmBusqueda", "Búsquedas de datos ");
    auto* go = new QGridLayout(marco);
    const char* const opciones[10] = {"Código", "Nombre", "Domicilio", "C.I.F.", "Persona Contacto",
                                      "Teléfono 1", "Teléfono 2", "Población", "Provincia", "Razón Social"};
    for (int i = 0; i < 10; ++i) go->addWidget(forms::optionButton("optBusqueda", QString::fromUtf8(opciones[i]), i), i / 5, i % 5);
    v->addWidget(marco);
    auto* ht = new QHBoxLayout;
    ht->addWidget(etiquetaDe("Texto de Búsqueda"));
    QLineEdit* t = forms::textBox("txtBusqueda", 50);
    t->setMinimumWidth(320);
    ht->addWidget(t);
    ht->addStretch();
    v->addLayout(ht);
    m_lstBusqueda = new forms::Rejilla("lstBusqueda");
    m_lstBusqueda->setDescartarPrimeraTecla(true);
    v->addWidget(m_lstBusqueda, 1);
    return p;
}

QWidget* FClien::creaExtractos() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    auto* h = new QHBoxLayout;
    h->addWidget(etiquetaDe("Buscar por Tipo de Movimiento"));
    auto* tipo = forms::comboBox("TipoM");
    tipo->setFont(QFont("DejaVu Sans Mono", 9));
    for (const char* t : kTiposMovimiento) tipo->addItem(QString::fromUtf8(t));
    h->addWidget(tipo);
    h->addWidget(forms::pictureButton("picResaltar", "Resaltar movimientos seleccionados",
                                      forms::iconoPara("Buscar", "Resaltar")));
    h->addStretch();
    h->addWidget(forms::pictureButton("cmdExtCli", "Extracto de movimientos", forms::iconoPara("Imprimir", "Imprimir")));
    v->addLayout(h);
    m_lstMov = new forms::Rejilla("lstMov");
    m_lstMov->setSoloLectura(true);
    m_lstMov->setDescartarPrimeraTecla(true);
    v->addWidget(m_lstMov, 1);
    auto* det = new QGridLayout;
    det->addWidget(etiquetaDe("   Serie    Pedido           Albarán        Factura"), 0, 0, 1, 4);
    int c = 0;
    for (const char* n : {"vHisSer", "vHisDoc1", "vHisDoc2", "vHisDoc3"}) {
        QLineEdit* e = forms::textBox(n, 6);
        forms::setSoloMostrar(e);
        e->setMaximumWidth(80);
        det->addWidget(e, 1, c++);
    }
    auto* d2 = new QHBoxLayout;
    for (const auto& [n, cap] : std::initializer_list<std::pair<const char*, const char*>>{
             {"vHisRef", "Referencia"}, {"vHisMat", "Matrícula"}, {"vHisAge", "Agente"},
             {"vHisPer2", "Operador"}, {"vHisFec2", "Fecha Garantía"}}) {
        d2->addWidget(etiquetaDe(QString::fromUtf8(cap)));
        QLineEdit* e = forms::textBox(n, 20);
        forms::setSoloMostrar(e);
        e->setMaximumWidth(120);
        d2->addWidget(e);
    }
    d2->addStretch();
    det->addLayout(d2, 2, 0, 1, 6);
    det->addWidget(forms::label("LabelDesMov"), 1, 4, 1, 2);
    v->addLayout(det);
    return p;
}

// ---- search tab --------------------------------------------------------------------------------

void FClien::instalaBusquedas() {
    // The list is queried once typing pauses, not at every key.
    m_pausa.setSingleShot(true);
    m_pausa.setInterval(250);
    connect(&m_pausa, &QTimer::timeout, this, [this] {
        FiltraBusqueda(texto("txtBusqueda").toUpper(), forms::opcionElegida(this, "optBusqueda"));
    });
    onChange("txtBusqueda", [this] { m_pausa.start(); });
    onClick("optBusqueda", [this] { m_pausa.start(); });
    m_lstBusqueda->setCeldaBloqueada([this](int fila, int columna) {
        // The code cell only while empty (a new row).
        if (columna != m_lstBusqueda->indiceColumna("CliCod")) return false;
        return fila >= 0 && !m_lstBusqueda->valor(fila, "CliCod").toString().isEmpty();
    });
    onBeforeColUpdate("lstBusqueda", [this](forms::Evento& e) { editaCeldaBusqueda(e); });
    onKeyDown("lstBusqueda", [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        db::sesion().EnRejilla = false;
        m_tabs->setCurrentIndex(0);
        foco("CliCod");
    });
    onClick("lstBusqueda", [] { db::sesion().EnRejilla = true; });

    // Movements.
    onClick("picResaltar", [this] { EditarExtracto(); });
    onKeyPress("TipoM", [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            EditarExtracto();
        }
    });
    onClick("lstMov", [this] { detalleFilaActual(); });
    onKeyDown("lstMov", [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        db::sesion().EnRejilla = false;
        m_tabs->setCurrentIndex(0);
        foco("CliCod");
    });
    onRowColChange("lstMov", [this] { detalleFilaActual(); });
    onClick("cmdExtCli", [this] { imprimeExtracto(); });

    // Positioning lists.
    for (const char* c : kPosicionables) {
        const QString campo = QString::fromLatin1(c);
        onClick("pic" + campo.mid(3), [this, campo] { MuestraListaClientes(campo, texto(campo)); });
    }
    onClick("lstClientes", [this] { eligeDeLista(); });
    onKeyDown("lstClientes", [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            eligeDeLista();
        } else if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            m_lstClientes->hide();
        }
    });
}

void FClien::FiltraBusqueda(const QString& texto, int opcion) {
    ++m_busquedas;
    const QString campo = campoBusqueda(opcion);
    QVariantList params;
    const QString donde = sentenciaBusqueda(opcion, campo, params, texto);
    try {
        auto fuente = forms::FuenteDao::tabla(db::sesion().dbEmpresa, "Clientes", donde, params, campo);
        const bool primera = !m_lstBusqueda->fuente();
        m_lstBusqueda->setFuente(fuente);
        if (primera) {
            m_lstBusqueda->setColumnas({columna("CliCod", "Código"),
                                        columna("CliNom", "Nombre", QString(), 220),
                                        columna("CliRaz", "Razón Social", QString(), 180),
                                        columna("CliDom", "Domicilio", QString(), 180),
                                        columna("CliPob", "Población", QString(), 120),
                                        columna("CliPro", "Provincia", QString(), 100),
                                        columna("CliPos", "C.P."),
                                        columna("CliDni", "C.I.F."),
                                        columna("CliPer", "Persona Contacto", QString(), 140),
                                        columna("CliTel1", "Teléfono 1"),
                                        columna("CliTel2", "Teléfono 2")});
        }
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FClien::OrdenaBusqueda(bool ascendente) {
    if (!m_lstBusqueda->fuente()) FiltraBusqueda(texto("txtBusqueda").toUpper(), forms::opcionElegida(this, "optBusqueda"));
    const int col = m_lstBusqueda->columnaActual();
    const char* campo = col >= 0 && col < 11 ? kOrdenColumnas[col] : nullptr;
    QVariantList params;
    const QString t = texto("txtBusqueda").toUpper();
    QString donde;
    if (!t.isEmpty()) donde = sentenciaBusqueda(forms::opcionElegida(this, "optBusqueda"), {}, params, t);
    const QString orden = campo ? QString::fromLatin1(campo) + (ascendente ? QString() : QStringLiteral(" DESC")) : QString();
    try {
        m_lstBusqueda->setFuente(forms::FuenteDao::tabla(db::sesion().dbEmpresa, "Clientes", donde, params, orden));
        m_lstBusqueda->setColumnaActual(col);
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FClien::editaCeldaBusqueda(forms::Evento& e) {
    const QString campo = m_lstBusqueda->columnas().value(e.columna).campo;
    if (campo == QLatin1String("CliCod") && e.valor.toString().trimmed().isEmpty()) {
        vb::MsgBox("El campo de Cliente no puede estar vacio. Pulse una tecla. ", vb::vbCritical);
        e.cancelar = true;
    } else if (campo == QLatin1String("CliNom") && e.valor.toString().trimmed().isEmpty()) {
        vb::MsgBox("El campo de Nombre de Cliente no puede estar vacio. Pulse una tecla. ", vb::vbCritical);
        e.cancelar = true;
    } else if (campo == QLatin1String("CliCod")) {
        e.valor = e.valor.toString().trimmed().toUpper();
    }
}

void FClien::ordena(bool ascendente) {
    if (m_tabs->currentIndex() == 6) OrdenaBusqueda(ascendente);
    else if (m_tabs->currentIndex() == kTabExtractos) OrdenaMovimientos(ascendente);
}

// ---- movements tab -------------------------------------------------------------------------------

void FClien::EditarExtracto() {
    db::Sesion& s = db::sesion();
    s.EnRejilla = true;
    const QString cod = codigo();
    try {
        auto fuente = forms::FuenteDao::consulta(
            s.dbEmpresa,
            QStringLiteral("SELECT %1 FROM Histo WHERE (HisTip = 'C' AND HisPer = ?) OR (HisTip = 'I' "
                           "AND HisPer2 = ? AND HisTMov IN ('ED', 'EA', 'SD', 'SC', 'SV')) "
                           "ORDER BY HisFec, IdHis")
                .arg(QLatin1String(kCamposMov)),
            {cod, cod});
        const bool primera = !m_lstMov->fuente();
        m_lstMov->setFuente(fuente);
        if (primera) {
            m_lstMov->setColumnas({columna("IdHis", QString(), QString(), 0, true),
                                   columna("HisTip", QString(), QString(), 0, true),
                                   columna("HisEst", QString(), QString(), 0, true),
                                   columna("HisDef", QString(), QString(), 0, true),
                                   columna("HisAlm", "Almacén"),
                                   columna("HisRef", "Referencia", QString(), 110),
                                   columna("HisDes", "Descripción", QString(), 200),
                                   columna("HisFec", "Fecha", "dd/mm/yy"),
                                   columna("HisTMov", "T.M."),
                                   columna("HisFam", "Familia"),
                                   columna("HisPer", "Cliente/Prove."),
                                   columna("HisPer2", "Operario"),
                                   columna("HisCan", "Cantidad", s.FormatoCantidad),
                                   columna("HisPre", "Precio", s.FormatoPrecio),
                                   columna("HisDto", "% Dto.", s.FormatoPorcentaje),
                                   columna("HisCom", "% Com.", s.FormatoPorcentaje),
                                   columna("HisImp", "Importe", s.FormatoImporte),
                                   columna("HisMat", "Matrícula")});
            m_lstMov->setEstiloFila([this](int, const QVariantList& v) {
                forms::EstiloCelda e;
                const QString tm = v.value(8).toString();
                e.texto = QColor(0, 0, 128);
                if (tm == texto("TipoM").left(2)) e.fondo = QColor(192, 255, 192);
                else if (tm != QLatin1String("SF")) e.fondo = QColor(224, 224, 224);
                return e;
            });
        }
        m_lstMov->setFocus();
        m_lstMov->refrescaFinal();
        detalleFilaActual();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FClien::OrdenaMovimientos(bool ascendente) {
    const int col = m_lstMov->columnaActual();
    const char* campo = col >= 0 && col < 18 ? kOrdenMovimientos[col] : nullptr;
    if (!campo) return;  // no current column, or one that does not sort: unchanged
    const QString cod = codigo();
    try {
        m_lstMov->setFuente(forms::FuenteDao::consulta(
            db::sesion().dbEmpresa,
            QStringLiteral("SELECT %1 FROM Histo WHERE (HisTip = 'C' AND HisPer = ?) OR (HisTip = 'I' "
                           "AND HisPer2 = ?) ORDER BY %2%3")
                .arg(QLatin1String(kCamposMov), QLatin1String(campo), ascendente ? "" : " DESC"),
            {cod, cod}));
        m_lstMov->refrescaFinal();
        detalleFilaActual();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FClien::detalleFilaActual() {
    const QVariant id = m_lstMov->valorActual("IdHis");
    if (id.isNull()) return;
    MovHisActual(id.toLongLong());
    MuestraDetalleMovimiento();
}

void FClien::MovHisActual(qint64 lRegHis) {
    dao::Recordset& h = db::sesion().rsHisto;
    try {
        h.setIndex("IdHisKey");
        h.seek(dao::SeekOp::Equal, {lRegHis});
        if (!h.noMatch()) m_marcaMov = h.bookmark();
        else vb::MsgBox(QString::fromUtf8(kMsgMovimientoSuprimido), vb::vbInformation);
    } catch (const dao::DaoError&) {
    }
}

void FClien::MuestraDetalleMovimiento() {
    dao::Recordset& h = db::sesion().rsHisto;
    if (!h.hasCurrent()) return;
    auto seis = [&h](const char* campo) {
        const QVariant v = h.value(QString::fromLatin1(campo));
        return v.isNull() ? QStringLiteral("      ") : v.toString();
    };
    setTexto("LabelDesMov", h.field("HisDes").toString());
    const QVariant f2 = h.value("HisFec2");
    const QDate fecha = (f2.isNull() ? h.value("HisFec") : f2).toDate();
    setTexto("vHisFec2", fecha.isValid() ? fecha.toString("dd/MM/yy") : QString());
    setTexto("vHisMat", h.field("HisMat").toString());
    setTexto("vHisDoc1", seis("HisDoc1"));
    setTexto("vHisDoc2", seis("HisDoc2"));
    setTexto("vHisDoc3", seis("HisDoc3"));
    if (!h.value("HisSer").isNull()) setTexto("vHisSer", h.field("HisSer").toString());
    setTexto("vHisPer2", h.field(h.field("HisTip").toString() == QLatin1String("I") ? "HisPer" : "HisPer2").toString());
    setTexto("vHisAge", h.field("HisAge").toString());
    setTexto("vHisRef", h.field("HisRef").toString());
}

void FClien::imprimeExtracto() {
    db::Sesion& s = db::sesion();
    const QString c = report::formulaLiteral(codigo());
    reports::PeticionInforme p;
    p.ArchivoInforme = s.CarpetaDatos + "\\Reports\\ExtCli.rpt";
    p.FormulaSeleccion = "(({Histo.HisTip} = 'I' and {Histo.HisPer2} in " + c + " to " + c +
                         ") or ({Histo.HisTip} = 'C' and {Histo.HisPer} in " + c + " to " + c + "))";
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    p.Formulas["Nombre"] = report::formulaLiteral(texto("CliNom"));
    m_peticion = p;
    reports::InformeActual = &m_peticion;
    reports::CRXI::muestra(true);
    if (auto* w = control("CliCod"); w && w->isEnabled()) foco("CliCod");
}

// ---- positioning lists ------------------------------------------------------------------------------

void FClien::MuestraListaClientes(const QString& campo, const QString& texto) {
    if (m_lstClientes->isVisible()) return;
    int cual = -1;
    for (int i = 0; i < 6; ++i)
        if (campo == QLatin1String(kPosicionables[i])) cual = i;
    if (cual < 0) return;
    try {
        auto fuente = forms::FuenteDao::consulta(
            db::sesion().dbEmpresa,
            QStringLiteral("SELECT CliCod, CliNom, %1 FROM Clientes WHERE %1 >= ? ORDER BY %1, CliCod").arg(campo),
            {texto});
        m_lstClientes->setFuente(fuente);
        const int ancho = campo == QLatin1String("CliPos") ? 800 : campo == QLatin1String("CliDni") ? 1500 : 3500;
        m_lstClientes->setColumnas({columna("CliCod", "Código", QString(), 90),
                                    columna("CliNom", "Nombre", QString(), 260),
                                    columna(campo, QString::fromUtf8(kTitulosPosicionables[cual]), QString(), forms::twipsAPixeles(ancho))});
        const bool cuatro = campo != QLatin1String("CliPos") && campo != QLatin1String("CliDni");
        const int modo = forms::modoPantalla();
        const int izq = modo == 2 ? 9720 : (cuatro ? 1545 : 3100);
        const int anchoLista = cuatro ? 9705 : campo == QLatin1String("CliPos") ? 7200 : 8000;
        m_lstClientes->setGeometry(forms::twipsAPixeles(izq) / 2, 4, forms::twipsAPixeles(anchoLista) * 3 / 4,
                                   forms::twipsAPixeles(modo == 2 ? 6975 : 4095));
        m_lstClientes->show();
        m_lstClientes->raise();
        m_lstClientes->setFocus();
        m_lstClientes->setFilaActual(0);
        m_lstClientes->setColumnaActual(0);
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FClien::eligeDeLista() {
    const QString cod = m_lstClientes->valorActual("CliCod").toString();
    if (cod.isEmpty()) return;
    m_lstClientes->hide();
    setTexto("CliCod", cod);
    cargaCodigo();
    foco("CliNom");
}

// ---- accounting -----------------------------------------------------------------------------------------

void FClien::alCambiarRegistro() { borraExtracto(); }

void FClien::borraExtracto() {
    const db::Sesion& s = db::sesion();
    if (!s.dbEmpresa.isOpen()) return;
    try {
        s.dbEmpresa.execute("DELETE FROM HistoCon WHERE HistoUsu = ?", {s.UsuarioActual});
    } catch (const dao::DaoError&) {
    }
    leeExtracto();
}

void FClien::leeExtracto() {
    const db::Sesion& s = db::sesion();
    if (!s.dbEmpresa.isOpen()) return;
    try {
        m_lstConta->setFuente(forms::FuenteDao::consulta(
            s.dbEmpresa, "SELECT * FROM HistoCon WHERE HistoUsu = ? ORDER BY IdHis", {s.UsuarioActual}));
        {
            m_lstConta->setColumnas({columna("DiaCod", "Diario"),
                                     columna("DiaFec", "Fecha", "dd/mm/yy"),
                                     columna("HisAsi", "Asiento"),
                                     columna("MaeCod", "Cuenta"),
                                     columna("HisDoc", "Docum."),
                                     columna("HisTFij", "T.Fijo"),
                                     columna("HisTVar", "Concepto", QString(), 200),
                                     columna("HisDeb", "Debe", s.FormatoImporte),
                                     columna("HisHab", "Haber", s.FormatoImporte),
                                     columna("HisCon", "Contrapartida")});
        }
    } catch (const dao::DaoError&) {
    }
}

void FClien::cuentaContable() {
    const db::Sesion& s = db::sesion();
    // Writing into the accounting program needs the accounting right, like reading its ledger.
    if (!s.AccesoContable) return;
    if (texto("CliCta").trimmed().isEmpty() || s.EmpresaEnlazada.isEmpty()) return;
    if (!db::CompruebaEnlaceContable(s.EmpresaEnlazada)) return;
    db::DatosCuentaContable d;
    d.empresa = s.EmpresaEnlazada;
    d.cuenta = texto("CliCta").trimmed();
    d.crearOActualizar = true;
    d.nombre = texto("CliNom");
    d.domicilio = texto("CliDom");
    d.poblacion = texto("CliPob");
    d.provincia = texto("CliPro");
    d.postal = texto("CliPos");
    d.nif = texto("CliDni");
    d.contacto = texto("CliPer");
    d.telefono = texto("CliTel1");
    d.fax = texto("CliFax");
    d.movil = texto("CliTel2");
    d.email = texto("CliEMail").left(50);
    d.observaciones = texto("CliObs");
    d.pais = texto("CliNPais");
    d.paisBanco = texto("CliNPaisBan");
    for (const QString& c : cajasIban()) d.iban += c;
    d.swift = texto("CliSWIFT");
    db::CreaCuentaContable(d);
}

void FClien::extractoContable() {
    const db::Sesion& s = db::sesion();
    const QString cuenta = texto("CliCta").trimmed();
    if (cuenta.isEmpty() || s.EmpresaEnlazada.isEmpty()) return;
    if (!db::CompruebaEnlaceContable(s.EmpresaEnlazada)) return;
    ExtraeHistoricoContable(s.EmpresaEnlazada, cuenta);
}

bool FClien::ExtraeHistoricoContable(const QString& empresa, const QString& cuenta) {
    db::Sesion& s = db::sesion();
    const QString carpeta = os::buscaRutaExistente(s.CarpetaContabilidad, empresa);
    const QString ruta = carpeta.isEmpty() ? QString() : os::buscaRutaExistente(carpeta, "DatCon.mdb");
    QList<QVariantList> filas;
    const QStringList campos = {"DiaCod", "DiaFec", "HisAsi", "MaeCod", "HisDoc", "HisTFij", "HisTVar", "HisDeb",
                                "HisHab", "HisCon", "HisPun", "AplCod", "IvaKey1", "CarKey1", "DiaGen", "HisFecC",
                                "HisObs", "HisDocum", "HisObsDoc", "HisCB", "HisRem", "HisAbo"};
    const bool leido = reintenta([&] {
        filas.clear();
        if (ruta.isEmpty())
            throw dao::DaoError(dao::err::FileNotFoundDb, dao::DaoError::standardDescription(dao::err::FileNotFoundDb, {"DatCon.mdb"}));
        // The accounting database is opened shared and only read.
        dao::Database conta = dao::Database::open(ruta, false, true, ";PWD=" + s.ClaveBaseEmpresa);
        dao::Recordset r = conta.openRecordset(
            "SELECT " + campos.join(", ") + " FROM Historico WHERE MaeCod = ? ORDER BY DiaFec, HisAsi, idHis",
            {cuenta}, dao::RecordsetType::Snapshot);
        for (; !r.eof(); r.moveNext()) filas << r.values();
        r.close();
        conta.close();
    });
    if (!leido) return false;
    // The user's rows are replaced in one transaction: an extract is whole or not there.
    const bool ok = reintenta([&] {
        dao::Transaction t(s.dbEmpresa);
        s.dbEmpresa.execute("DELETE FROM HistoCon WHERE HistoUsu = ?", {s.UsuarioActual});
        dao::Recordset h = s.dbEmpresa.openTable("HistoCon");
        for (const QVariantList& f : filas) {
            h.addNew();
            h.setValue("HistoUsu", s.UsuarioActual);
            for (int i = 0; i < campos.size(); ++i) h.setValue(campos[i], f.value(i));
            h.update();
        }
        h.close();
        t.commit();
    });
    leeExtracto();
    if (filas.isEmpty()) return ok;
    if (m_lstConta->numeroFilas() >= 2) m_lstConta->refrescaFinal();
    foco("cmdExtracto");
    return ok;
}

}  // namespace masters
