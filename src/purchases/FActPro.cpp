#include "purchases/FActPro.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "engine/Calcul.h"
#include "editors/PanelesLinea.h"
#include "engine/Totales.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "purchases/RecepcionPedidos.h"
#include "shell/Consultas.h"
#include "shell/Permisos.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"
#include "shell/fMenu.h"

namespace purchases {

namespace {

using editors::busca;
using editors::ColumnaFija;

db::Sesion& ses() {
    return db::sesion();
}

QString hoy() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy"));
}

QDate fechaDeTexto(const QString& t) {
    return shell::LeeFecha(t);
}

QString fechaTexto(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString();
}

void abreMaestro(const char* ventana, const QString& codigo) {
    ses().CodigoPasado = codigo;
    if (forms::existeFormulario(QLatin1String(ventana)))
        forms::abreFormulario(QLatin1String(ventana), true);
    ses().CodigoPasado.clear();
}

const char* const kMovimientoSuprimido = "Movimiento suprimido por otro usuario";

} // namespace

FActPro::FActPro(QWidget* parent) : VentanaDocumento(QStringLiteral("FActPro"), parent) {
    setCaption(QStringLiteral("Actualización de Pedidos a Proveedores"));
    setVentanaTwips({7905, 14055, 1200, 500}, {12105, 19125, 1200, 500});
    setTituloProceso(QStringLiteral("ACTUALIZACION DE PEDIDOS A PROVEEDOR"));
    construye();
    enlaza();
}

void FActPro::construye() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 2, 4, 4);
    raiz->setSpacing(3);
    m_barra = forms::toolBar(QStringLiteral("Toolbar1"));
    m_barra->agregaBoton(QStringLiteral("Docum"), QStringLiteral("Consultar Documentos"));
    m_barra->agregaBoton(QStringLiteral("Listar"), QStringLiteral("Listar Documentos"));
    m_barra->agregaSeparador();
    m_barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    m_barra->agregaBoton(QStringLiteral("Ayuda"), QStringLiteral("Ayuda"));
    m_barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    raiz->addWidget(m_barra);

    const auto etiqueta = [](const char* t) { return new QLabel(QString::fromUtf8(t)); };
    const auto codigo = [](QGridLayout* g, int fila, int col, const char* caja, int largo,
                           const char* boton, const char* tip) {
        auto* h = new QHBoxLayout;
        h->setSpacing(1);
        auto* t = forms::textBox(QLatin1String(caja), largo);
        t->setMaximumWidth(16 + 11 * largo);
        h->addWidget(t);
        if (boton) h->addWidget(forms::pictureButton(QLatin1String(boton), QString::fromUtf8(tip)));
        g->addLayout(h, fila, col);
    };

    // Order key.
    auto* f1 = forms::frame(QStringLiteral("Frame1"));
    auto* g1 = new QGridLayout(f1);
    g1->setContentsMargins(6, 4, 6, 4);
    g1->addWidget(etiqueta("Serie"), 0, 0);
    codigo(g1, 0, 1, "CabSer", 2, "BuscaSer", "Series");
    g1->addWidget(etiqueta("Proveedor"), 0, 2);
    codigo(g1, 0, 3, "CabPer", 10, "BuscaPro", "Proveedores");
    g1->addWidget(etiqueta("Pedido"), 0, 4);
    codigo(g1, 0, 5, "CabNum", 6, "BuscaDoc", "Acceso a Documentos");
    g1->addWidget(etiqueta("Fecha"), 0, 6);
    g1->addWidget(forms::dateBox(QStringLiteral("CabFec")), 0, 7);
    for (auto [nombre, fila, col, span] :
         {std::tuple{"Nombre", 1, 1, 3}, {"Dni", 1, 4, 2}, {"observa", 1, 6, 3}}) {
        auto* l = forms::label(QLatin1String(nombre));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(nombre == QLatin1String("Nombre") ? 260 : 90);
        g1->addWidget(l, fila, col, 1, span);
    }
    g1->setColumnStretch(8, 1);
    raiz->addWidget(f1);

    // Receipt data and the order's other values.
    auto* f3 = forms::frame(QStringLiteral("Frame3"));
    auto* g3 = new QGridLayout(f3);
    g3->setContentsMargins(6, 4, 6, 4);
    g3->addWidget(etiqueta("Nº de Albarán"), 0, 0);
    auto* alb = forms::textBox(QStringLiteral("Albaran"), 6);
    alb->setMaximumWidth(80);
    g3->addWidget(alb, 0, 1);
    g3->addWidget(etiqueta("Fecha de Recepción "), 0, 2);
    g3->addWidget(forms::dateBox(QStringLiteral("CabPre2")), 0, 3);
    g3->addWidget(etiqueta("Concepto Almacén Albarán"), 0, 4);
    codigo(g3, 0, 5, "CabCon2", 6, "BuscaCon", "Acceso a Conceptos Almacén");
    g3->addWidget(etiqueta("Texto del Documento"), 1, 0);
    g3->addWidget(forms::textBox(QStringLiteral("CabTex"), 50), 1, 1, 1, 5);
    g3->addWidget(etiqueta("Fecha Prevista Recepción"), 2, 0);
    g3->addWidget(forms::dateBox(QStringLiteral("CabPre")), 2, 1);
    g3->addWidget(etiqueta("N/ Pedido"), 2, 2);
    g3->addWidget(forms::textBox(QStringLiteral("CabSPed"), 15), 2, 3);
    g3->addWidget(etiqueta("Concepto Almacén Pedido"), 2, 4);
    auto* con = forms::textBox(QStringLiteral("CabCon"), 6);
    con->setMaximumWidth(80);
    forms::setSoloMostrar(con);
    g3->addWidget(con, 2, 5);
    g3->setColumnStretch(6, 1);
    raiz->addWidget(f3);

    // Receipt options, shown when the header is complete.
    auto* op = forms::frame(QStringLiteral("FrameOpciones"));
    auto* lo = new QHBoxLayout(op);
    lo->addWidget(forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Actualizar el Pedido Completo")));
    lo->addWidget(forms::checkBox(QStringLiteral("Check2"), QStringLiteral("&Mantener Resto de Pedido Pendiente")));
    lo->addWidget(forms::commandButton(QStringLiteral("OK"), QStringLiteral("&Continuar")));
    lo->addWidget(forms::commandButton(QStringLiteral("Salir"), QStringLiteral("&Salir")));
    lo->addStretch(1);
    op->hide();
    raiz->addWidget(op);

    // Order lines.
    const db::Sesion& s = ses();
    const QList<forms::ColumnaRejilla> cols{
        ColumnaFija("IdHis", "IdHis", {}, true), ColumnaFija("HisTLin", "Tipo"),
        ColumnaFija("HisAlm", "Almacén"),        ColumnaFija("HisRef", "Referencia"),
        ColumnaFija("HisDes", "Descripción"),
        ColumnaFija("HisCan", "Cantidad", s.FormatoCantidad),
        ColumnaFija("HisPre", "Precio", s.FormatoPrecio),
        ColumnaFija("HisDto", "% Dto.", s.FormatoPorcentaje),
        ColumnaFija("HisImp", "Importe", s.FormatoImporte), ColumnaFija("HisMat", "Matrícula")};
    m_rejilla = new forms::Rejilla(QStringLiteral("dbgHisto"));
    m_rejilla->setColumnas(cols);
    QStringList campos;
    for (const auto& c : cols)
        campos << c.campo;
    m_fuente = std::make_shared<forms::FuenteMemoria>(campos);
    m_rejilla->setFuente(m_fuente);
    m_rejilla->setSoloLectura(true);
    m_rejilla->setEnabled(false);
    raiz->addWidget(m_rejilla, 1);

    // The open line.
    auto* tira = forms::frame(QStringLiteral("VenHis"));
    auto* gt = new QGridLayout(tira);
    gt->setContentsMargins(4, 2, 4, 2);
    gt->setHorizontalSpacing(2);
    int col = 0;
    for (auto [caja, caption, largo, tag, estira] :
         {std::tuple{"HisTLin", "Tipo", 1, "", 0}, {"HisAlm", "Almacén", 6, "", 0},
          {"HisRef", "Referencia", 15, "", 2}, {"Libro", "Descripción", 0, "", 5},
          {"HisCan", "Cantidad", 0, "C", 1}, {"HisPre", "Precio", 0, "P", 1},
          {"HisDto", "% Dto.", 0, "%", 1}, {"HisImp", "Importe", 0, "I", 1}}) {
        gt->addWidget(new QLabel(QString::fromUtf8(caption)), 0, col);
        auto* t = forms::textBox(QLatin1String(caja), largo, QLatin1String(tag));
        if (*tag) t->setAlignment(Qt::AlignRight);
        if (largo > 0 && largo <= 6) t->setMaximumWidth(16 + 12 * largo);
        if (!qstrcmp(caja, "HisTLin") || !qstrcmp(caja, "HisAlm") || !qstrcmp(caja, "HisRef") ||
            !qstrcmp(caja, "HisImp"))
            forms::setSoloMostrar(t);
        gt->addWidget(t, 1, col);
        gt->setColumnStretch(col++, estira);
    }
    gt->addWidget(forms::pictureButton(QStringLiteral("TablaPre"), QStringLiteral("Tabla de Precios")), 1, col);
    tira->setEnabled(false);
    raiz->addWidget(tira);

    auto* fila = new QHBoxLayout;
    // Serial number of the line.
    auto* matLinea = forms::frame(QStringLiteral("FrameMatLinea"));
    auto* lm = new QHBoxLayout(matLinea);
    lm->setContentsMargins(4, 2, 4, 2);
    lm->addWidget(etiqueta("Matrícula"));
    lm->addWidget(forms::textBox(QStringLiteral("HisMat"), 20));
    lm->addWidget(etiqueta("Fecha Garantía"));
    lm->addWidget(forms::dateBox(QStringLiteral("HisFec2")));
    lm->addWidget(forms::pictureButton(QStringLiteral("TablaMat"), QStringLiteral("Tabla de Matrículas")));
    matLinea->hide();
    fila->addWidget(matLinea);
    // Serial numbers unit by unit.
    auto* porUnidad = forms::frame(QStringLiteral("FrameMat"));
    auto* lu = new QGridLayout(porUnidad);
    lu->setContentsMargins(4, 2, 4, 2);
    lu->addWidget(forms::checkBox(QStringLiteral("MeterMat"),
                                  QStringLiteral("&Matricular el resto de las referencias")),
                  0, 0, 1, 2);
    lu->addWidget(forms::label(QStringLiteral("NumMat")), 0, 2, 1, 2);
    lu->addWidget(etiqueta("Matrícula"), 1, 0);
    lu->addWidget(forms::textBox(QStringLiteral("Matricula"), 20), 1, 1);
    lu->addWidget(etiqueta("Fecha Garantía"), 1, 2);
    lu->addWidget(forms::dateBox(QStringLiteral("FechaMat")), 1, 3);
    porUnidad->hide();
    fila->addWidget(porUnidad);
    // Stock of the line's warehouse article.
    auto* stock = forms::frame(QStringLiteral("FrameArticulo"));
    auto* ls = new QHBoxLayout(stock);
    ls->setContentsMargins(4, 2, 4, 2);
    for (auto [caption, caja] : {std::pair{"Stock Actual", "AlmSAct"}, {"Precio de Venta", "AlmPreV"},
                                 {"Precio de Coste", "AlmPreM"}}) {
        ls->addWidget(etiqueta(caption));
        auto* t = forms::textBox(QLatin1String(caja));
        forms::setSoloMostrar(t);
        t->setMaximumWidth(90);
        ls->addWidget(t);
    }
    ls->addStretch(1);
    fila->addWidget(stock, 1);
    raiz->addLayout(fila);

    // Footer and total.
    auto* pie = new QHBoxLayout;
    auto* f5 = forms::frame(QStringLiteral("Frame5"));
    auto* g5 = new QGridLayout(f5);
    g5->setContentsMargins(6, 4, 6, 4);
    col = 0;
    for (auto [caja, caption, tag] :
         {std::tuple{"CabPor", "Portes", "I"}, {"CabGas", "Gastos", "I"}, {"CabBul", "Bultos", "C"},
          {"CabKil", "Kilos", "C"}, {"CabDEsp", "% Dto.Especial", "%"}}) {
        g5->addWidget(etiqueta(caption), 0, col);
        auto* t = forms::textBox(QLatin1String(caja), 9, QLatin1String(tag));
        t->setAlignment(Qt::AlignRight);
        t->setMaximumWidth(90);
        g5->addWidget(t, 1, col++);
    }
    g5->addWidget(forms::pictureButton(QStringLiteral("ValidaDocumento"), QStringLiteral("Valida datos"),
                                       forms::iconoPara(QStringLiteral("Grabar"))),
                  1, col);
    f5->setEnabled(false);
    pie->addWidget(f5);
    forms::setSoloMostrar(cajaTotal(pie, QStringLiteral("Total Pedido")));
    raiz->addLayout(pie);

    m_precios = new forms::Rejilla(QStringLiteral("dbgPrecios"), this);
    m_precios->setColumnas({ColumnaFija("EtiAlm", "Almacen"), ColumnaFija("EtiRef", "Referencia"),
                            ColumnaFija("EtiMemo", "Descripción"),
                            ColumnaFija("EtiCanS", "Cantidad", s.FormatoCantidad),
                            ColumnaFija("EtiPre", "Precio", s.FormatoPrecio),
                            ColumnaFija("EtiCanE", "% Dto", s.FormatoPorcentaje),
                            ColumnaFija("EtiFec1", "Fecha")});
    m_precios->setSoloLectura(true);
    m_precios->hide();
    m_matriculas = editors::CreaRejillaMatriculas(this);

    for (const char* oculta : {"CabTip", "CabDef", "CabEst", "CabDto2", "CabEnv", "CabFis",
                               "HisTip", "HisDes"}) {
        auto* t = forms::textBox(QLatin1String(oculta));
        t->hide();
        raiz->addWidget(t);
    }
}

void FActPro::enlaza() {
    const auto consulta = [this](const char* caja, const char* indice, const char* tabla) {
        onKeyPress(QLatin1String(caja), [=, this](forms::Evento& e) {
            if (!e.esCaracter('?')) return;
            e.descartar();
            ses().CodigoElegido.clear();
            shell::ConsultaCodigo(QLatin1String(indice), texto(QLatin1String(caja)), QString(),
                                  QLatin1String(tabla), true);
            if (!ses().CodigoElegido.isEmpty()) setTexto(QLatin1String(caja), ses().CodigoElegido);
            foco(QLatin1String(caja));
        });
    };
    consulta("CabSer", "SerCodKey", "Series");
    consulta("CabPer", "ProCodKey", "Prove");
    consulta("CabCon2", "NConCodKey", "NomCon");
    alIntro("CabSer", [this] { serieIntro(); });
    alIntro("CabPer", [this] { proveedorIntro(); });
    alIntro("CabNum", [this] { numeroIntro(); });
    alIntro("Albaran", [this] { albaranIntro(); });
    alIntro("CabCon2", [this] { conceptoIntro(); });
    onKeyPress("CabNum", [this](forms::Evento& e) {
        if (!e.esCaracter('?')) return;
        e.descartar();
        shell::ConsultaDocumentos(QStringLiteral("CabCodNumKey"), QStringLiteral("P"),
                                  QStringLiteral("P"), texto(QStringLiteral("CabSer")),
                                  texto(QStringLiteral("CabPer")), QStringLiteral("Cabece"));
        if (!ses().CodigoElegido.isEmpty()) setTexto(QStringLiteral("CabNum"), ses().CodigoElegido);
        foco(QStringLiteral("CabNum"));
    });
    onKeyPress("CabTex", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.detener();
        textoIntro();
    });
    for (const char* fecha : {"CabPre2", "CabPre"}) {
        onLostFocus(QLatin1String(fecha), [this, fecha] {
            auto* w = control<QWidget>(QLatin1String(fecha));
            if (w && w->isEnabled() && isVisible() &&
                !shell::ValidaFecha(texto(QLatin1String(fecha)), w).isValid())
                foco(QLatin1String(fecha));
        });
    }
    onClick("BuscaSer", [this] {
        abreMaestro("FSeries", QString());
        foco(QStringLiteral("CabSer"));
    });
    onClick("BuscaPro", [this] {
        abreMaestro("FProve", QString());
        foco(QStringLiteral("CabPer"));
    });
    onClick("BuscaCon", [this] {
        abreMaestro("FichNom", QString());
        foco(QStringLiteral("CabCon2"));
    });
    onClick("BuscaDoc", [this] {
        if (texto(QStringLiteral("CabPer")).trimmed().isEmpty()) {
            vb::MsgBox(QStringLiteral("Debe introducir la SERIE y el PROVEEDOR"));
            foco(QStringLiteral("CabSer"));
            return;
        }
        ses().CodigoElegido.clear();
        shell::ConsultaDocumentos(QStringLiteral("CabCodNumKey"), QStringLiteral("P"),
                                  QStringLiteral("P"), texto(QStringLiteral("CabSer")),
                                  texto(QStringLiteral("CabPer")), QStringLiteral("Cabece"));
        if (ses().CodigoElegido.isEmpty()) return;
        setTexto(QStringLiteral("CabNum"), ses().CodigoElegido);
        numeroIntro();
    });
    // Options.
    onClick("Check1", [this] {
        const bool completo = marcado(QStringLiteral("Check1"));
        if (completo) setMarcado(QStringLiteral("Check2"), false);
        habilita(QStringLiteral("Check2"), !completo);
        foco(QLatin1String(completo ? "OK" : "Check2"));
    });
    onClick("OK", [this] { continuar(); });
    onClick("Salir", [this] { salirOpciones(); });
    for (const char* c : {"Check1", "Check2", "OK", "Salir"})
        onKeyDown(QLatin1String(c), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            salirOpciones();
        });
    // Footer.
    onGotFocus("CabPor", [this] { piePorte(); });
    onClick("ValidaDocumento", [this] { validaDatos(); });
    onClick("Toolbar1", [this](forms::Evento& e) { botonBarra(e.valor.toString()); });
    // Grid.
    onKeyDown("dbgHisto", [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            m_enRejilla = false;
            m_rejilla->setEnabled(false);
            habilita(QStringLiteral("Frame5"), true);
            foco(QStringLiteral("CabPor"));
        } else if (e.esEnter()) {
            e.descartar();
            abreFila(m_rejilla->filaActual());
        }
    });
    onDblClick("dbgHisto", [this](forms::Evento& e) { abreFila(e.fila); });
    // The open line.
    alIntro("Libro", [this] { libroIntro(); });
    onGotFocus("HisCan", [this] { cantidadFoco(); });
    alIntro("HisCan", [this] { calculaImporte(); });
    alIntro("HisPre", [this] { calculaImporte(); });
    alIntro("HisDto", [this] {
        calculaImporte();
        confirmaLinea();
    });
    onClick("TablaPre", [this] {
        if (texto(QStringLiteral("HisTLin")) != QLatin1String("1")) return;
        if (m_precios->isVisible()) m_precios->hide();
        else CargaHistoricoPrecios();
    });
    onClick("dbgPrecios", [this](forms::Evento& e) { tomaPrecio(e.fila); });
    onClick("TablaMat", [this] {
        if (m_matriculas->isVisible()) m_matriculas->hide();
        else editors::MuestraMatriculas(m_matriculas, this, texto(QStringLiteral("HisAlm")),
                                        texto(QStringLiteral("HisRef")));
    });
    onClick("dbgMat", [this](forms::Evento& e) { tomaMatricula(e.fila); });
    onKeyDown("dbgMat", [this](forms::Evento& e) {
        const bool intro = e.esEnter();
        e.descartar();
        if (intro) {
            tomaMatricula(m_matriculas->filaActual());
            return;
        }
        m_matriculas->hide();
        foco(QStringLiteral("HisMat"));
    });
    onKeyDown("dbgPrecios", [this](forms::Evento& e) {
        const bool intro = e.esEnter();
        e.descartar();
        if (intro) {
            tomaPrecio(m_precios->filaActual());
            return;
        }
        m_precios->hide();
        foco(QStringLiteral("HisPre"));
    });
    alIntro("HisMat", [this] {
        setTexto(QStringLiteral("HisMat"), texto(QStringLiteral("HisMat")).trimmed().toUpper());
        enfoca(QStringLiteral("HisFec2"));
    });
    alIntro("HisFec2", [this] {
        if (!shell::ValidaFecha(texto(QStringLiteral("HisFec2")), control<QWidget>(QStringLiteral("HisFec2")))
                 .isValid()) {
            enfoca(QStringLiteral("HisFec2"));
            return;
        }
        m_ofrecerMatricula = false;
        muestra(QStringLiteral("FrameMatLinea"), false);
        enfoca(QStringLiteral("HisCan"));
    });
    onKeyPress("MeterMat", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.detener();
        unidadMeterMat();
    });
    onClick("MeterMat", [this] {
        // Cleared while units wait: those units stay on the order line.
        if (marcado(QStringLiteral("MeterMat"))) return;
        muestra(QStringLiteral("FrameMat"), false);
        RefrescaLineas();
    });
    onGotFocus("Matricula", [this] {
        if (!marcado(QStringLiteral("MeterMat"))) foco(QStringLiteral("MeterMat"));
    });
    alIntro("Matricula", [this] {
        setTexto(QStringLiteral("Matricula"), texto(QStringLiteral("Matricula")).trimmed().toUpper());
        enfoca(QStringLiteral("FechaMat"));
    });
    alIntro("FechaMat", [this] { unidadFechaMat(); });
    for (const char* caja : {"Libro", "HisCan", "HisPre", "HisDto", "HisMat", "HisFec2",
                             "Matricula", "FechaMat"})
        onKeyDown(QLatin1String(caja), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            m_ofrecerMatricula = false;
            muestra(QStringLiteral("FrameMat"), false);
            RefrescaLineas();
        });
    for (const char* caja : {"CabSer", "CabPer", "CabNum", "CabFec", "Albaran", "CabPre2",
                             "CabCon2", "CabTex"})
        onKeyDown(QLatin1String(caja), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            SalirPrograma();
        });
}

// ---- lifecycle ------------------------------------------------------------------------------

void FActPro::formLoad() {
    ses().TipoTercero = QStringLiteral("P");
    setMarcado(QStringLiteral("Check1"), true);
    setMarcado(QStringLiteral("Check2"), false);
    habilita(QStringLiteral("Check2"), false);
    LimpiaCampos(true);
    for (const char* f : {"CabFec", "CabPre", "CabPre2", "HisFec2"})
        setTexto(QLatin1String(f), hoy());
    habilita(QStringLiteral("CabFec"), false);
    m_barra->setHabilitado(QStringLiteral("Docum"), forms::existeFormulario(QStringLiteral("FQryDoc2")));
    enfoca(QStringLiteral("CabSer"));
}

void FActPro::formDeactivate() {
    if (m_cerrando) return;
    habilitaMenu(false);
    ses().FormDesactivado = true;
}

void FActPro::formActivate() {
    db::Sesion& s = ses();
    s.TipoTercero = QStringLiteral("P");
    if (s.FormDesactivado) {
        s.FormDesactivado = false;
        habilitaMenu(true);
    }
    s.ProgramaActivo = QStringLiteral("PACTPRO");
}

void FActPro::formUnload(bool&) {
    m_cerrando = true;
    db::Sesion& s = ses();
    s.FormDesactivado = false;
    liberaRecordsetsDocumento();
    habilitaMenu(true);
}

void FActPro::formKeyDown(forms::Evento& e) {
    ses().ProgramaActivo = QStringLiteral("PACTPRO");
    ses().TipoTercero = QStringLiteral("P");
    consultaArticuloLinea(e);
}

void FActPro::habilitaMenu(bool habilitado) {
    habilitaEntradasMenu({QStringLiteral("&Facturación")}, habilitado);
}

// ---- header ---------------------------------------------------------------------------------

void FActPro::serieIntro() {
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    const QString serie = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    setTexto(QStringLiteral("CabSer"), serie);
    dao::Recordset& rs = ses().rsSeries;
    if (!busca(rs, "SerCodKey", {serie})) {
        abreMaestro("FSeries", serie);
        enfoca(QStringLiteral("CabSer"));
        return;
    }
    engine::DatosConversion d = datos();
    d.Albaran = engine::texto(rs, "SerAlbP");
    setTexto(QStringLiteral("Albaran"), engine::NumeroDocumentoDestino(d));
    for (const char* f : {"CabFec", "CabPre", "CabPre2", "HisFec2"})
        setTexto(QLatin1String(f), hoy());
}

void FActPro::proveedorIntro() {
    ses().TipoTercero = QStringLiteral("P");
    const QString codigo = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    setTexto(QStringLiteral("CabPer"), codigo);
    if (codigo.isEmpty()) {
        engine::avisos().pitido();
        enfoca(QStringLiteral("CabPer"));
        return;
    }
    dao::Recordset& pro = ses().rsProve;
    if (!busca(pro, "ProCodKey", {codigo})) {
        abreMaestro("FProve", codigo);
        enfoca(QStringLiteral("CabPer"));
        return;
    }
    setTexto(QStringLiteral("Nombre"), engine::texto(pro, "ProNom"));
    setTexto(QStringLiteral("Dni"), engine::texto(pro, "ProDni"));
    setTexto(QStringLiteral("observa"), engine::texto(pro, "ProObs"));
    shell::MensajeEstado(-1, engine::texto(pro, "ProObs"));
}

void FActPro::numeroIntro() {
    QString numero = texto(QStringLiteral("CabNum")).trimmed();
    if (numero.isEmpty()) {
        engine::avisos().pitido();
        enfoca(QStringLiteral("CabNum"));
        return;
    }
    if (!shell::ValidaNumeroDocumento(numero)) {
        enfoca(QStringLiteral("CabNum"));
        return;
    }
    setTexto(QStringLiteral("CabNum"), numero);
    dao::Recordset& cab = ses().rsCabece;
    if (busca(cab, "CabCodNumKey",
              {QStringLiteral("P"), QStringLiteral("P"), texto(QStringLiteral("CabSer")),
               texto(QStringLiteral("CabPer")), numero})) {
        m_documentoGrabado = true;
        m_rejilla->setEnabled(true);
        Editar();
        m_barra->setHabilitado(QStringLiteral("Salir"), true);
    } else {
        m_documentoGrabado = false;
        LimpiaCampos(false);
        enfoca(QStringLiteral("CabPer"));
    }
}

void FActPro::albaranIntro() {
    // A typed number is kept as documents keep theirs: right-aligned in six characters.
    QString numero = texto(QStringLiteral("Albaran")).trimmed();
    if (numero.isEmpty() || !shell::ValidaNumeroDocumento(numero)) {
        if (numero.isEmpty()) engine::avisos().pitido();
        enfoca(QStringLiteral("Albaran"));
        return;
    }
    setTexto(QStringLiteral("Albaran"), numero);
}

void FActPro::conceptoIntro() {
    const QString cod = texto(QStringLiteral("CabCon2")).trimmed().toUpper();
    setTexto(QStringLiteral("CabCon2"), cod);
    if (cod.isEmpty()) return;
    dao::Recordset rs = engine::baseEmpresa().openTable(QStringLiteral("NomCon"));
    if (busca(rs, "NConCodKey", {cod})) return;
    abreMaestro("FichNom", QString());
    enfoca(QStringLiteral("CabCon2"));
}

void FActPro::Editar() {
    dao::Recordset& rs = ses().rsCabece;
    const engine::CabeceraDocumento c = engine::CabeceraDocumento::desdeCabece(rs);
    m_idCabPedido = c.IdCab;
    m_serieCargada = c.CabSer;
    m_proveedorCargado = c.CabPer;
    m_numeroCargado = c.CabNum;
    setTexto(QStringLiteral("CabPer"), c.CabPer);
    setTexto(QStringLiteral("CabNum"), c.CabNum);
    setTexto(QStringLiteral("CabEst"), c.CabEst);
    setTexto(QStringLiteral("CabFec"), fechaTexto(c.CabFec));
    setTexto(QStringLiteral("CabPre"), fechaTexto(c.CabPre));
    for (auto [v, caja] : {std::pair{&c.CabSer, "CabSer"}, {&c.CabSPed, "CabSPed"},
                           {&c.CabTex, "CabTex"}, {&c.CabCon, "CabCon"}, {&c.CabEnv, "CabEnv"},
                           {&c.CabFis, "CabFis"}})
        setTexto(QLatin1String(caja), *v);
    const db::Sesion& s = ses();
    ponValor("CabDEsp", c.CabDEsp, s.FormatoPorcentaje);
    ponValor("CabDto2", c.CabDto2, s.FormatoPorcentaje);
    ponValor("CabPor", c.CabPor, s.FormatoImporte);
    ponValor("CabGas", c.CabGas, s.FormatoImporte);
    ponValor("CabTot", c.CabTot, s.FormatoImporte);
    ponValor("CabBul", c.CabBul, s.FormatoCantidad);
    ponValor("CabKil", c.CabKil, s.FormatoCantidad);
    cargaLineas();
}

void FActPro::LimpiaCampos(bool bTodos) {
    if (bTodos) {
        for (const char* c : {"CabSer", "CabPer", "CabNum", "Nombre", "Dni", "observa"})
            setTexto(QLatin1String(c), QString());
    }
    m_serieCargada = texto(QStringLiteral("CabSer"));
    m_proveedorCargado = texto(QStringLiteral("CabPer"));
    m_numeroCargado = texto(QStringLiteral("CabNum"));
    m_idCabPedido = 0;
    for (const char* c : {"CabTip", "CabEst", "CabDef", "HisTip"})
        setTexto(QLatin1String(c), QStringLiteral("P"));
    for (const char* c : {"CabSPed", "CabTex", "CabCon"})
        setTexto(QLatin1String(c), QString());
    for (const char* c : {"CabDEsp", "CabDto2", "CabPor", "CabGas", "CabBul", "CabKil", "CabTot"})
        setTexto(QLatin1String(c), QStringLiteral("0"));
    cargaLineas();
}

void FActPro::textoIntro() {
    if (texto(QStringLiteral("CabPer")).isEmpty()) {
        foco(QStringLiteral("CabPer"));
        return;
    }
    if (texto(QStringLiteral("CabNum")).isEmpty()) {
        foco(QStringLiteral("CabNum"));
        return;
    }
    if (texto(QStringLiteral("CabSer")) != m_serieCargada ||
        texto(QStringLiteral("CabPer")) != m_proveedorCargado ||
        texto(QStringLiteral("CabNum")) != m_numeroCargado || !m_documentoGrabado) {
        vb::MsgBox(QStringLiteral("Se han cambiado los datos originales de la pantalla. Pulse una "
                                  "tecla. "),
                   vb::vbCritical);
        LimpiaCampos(true);
        m_documentoGrabado = false;
        m_rejilla->setEnabled(false);
        foco(QStringLiteral("CabSer"));
        return;
    }
    if (!fechaDeTexto(texto(QStringLiteral("CabPre2"))).isValid()) {
        shell::ValidaFecha(texto(QStringLiteral("CabPre2")), control<QWidget>(QStringLiteral("CabPre2")));
        foco(QStringLiteral("CabPre2"));
        return;
    }
    m_barra->setHabilitado(QStringLiteral("Salir"), false);
    m_rejilla->setEnabled(true);
    m_rejilla->setFilaActual(0);
    engine::avisos().pitido();
    muestra(QStringLiteral("FrameOpciones"), true);
    foco(QStringLiteral("Check1"));
}

void FActPro::estadoCabecera() {
    LimpiaCampos(true);
    m_documentoGrabado = false;
    m_enRejilla = false;
    m_rejilla->setEnabled(false);
    m_barra->setHabilitado(QStringLiteral("Salir"), true);
    habilita(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Frame3"), true);
    habilita(QStringLiteral("Frame5"), false);
    foco(QStringLiteral("CabSer"));
}

void FActPro::continuar() {
    muestra(QStringLiteral("FrameOpciones"), false);
    if (marcado(QStringLiteral("Check1"))) {
        engine::DatosConversion d = datos();
        engine::ActualizaDocumentoCompleto(d);
        setTexto(QStringLiteral("Albaran"), d.Albaran);
        estadoCabecera();
        return;
    }
    habilita(QStringLiteral("Frame1"), false);
    habilita(QStringLiteral("Frame3"), false);
    m_enRejilla = true;
    m_barra->setHabilitado(QStringLiteral("Salir"), false);
    m_rejilla->setEnabled(true);
    m_rejilla->setFilaActual(0);
    m_rejilla->setFocus();
}

void FActPro::salirOpciones() {
    muestra(QStringLiteral("FrameOpciones"), false);
    estadoCabecera();
}

void FActPro::piePorte() {
    if (!control<QWidget>(QStringLiteral("Frame5"))->isEnabled()) return;
    const engine::CabeceraDocumento nota = BuscaDocumentoProveedor(
        QStringLiteral("A"), texto(QStringLiteral("CabSer")), texto(QStringLiteral("CabPer")),
        texto(QStringLiteral("Albaran")));
    if (nota.IdCab == 0) {
        // Nothing has been received: the window starts again.
        estadoCabecera();
        return;
    }
    const db::Sesion& s = ses();
    ponValor("CabDEsp", nota.CabDEsp, s.FormatoPorcentaje);
    ponValor("CabDto2", nota.CabDto2, s.FormatoPorcentaje);
    ponValor("CabPor", nota.CabPor, s.FormatoImporte);
    ponValor("CabGas", nota.CabGas, s.FormatoImporte);
    ponValor("CabBul", nota.CabBul, s.FormatoCantidad);
    ponValor("CabKil", nota.CabKil, s.FormatoCantidad);
    m_barra->setHabilitado(QStringLiteral("Salir"), false);
}

void FActPro::AgregarRegistro(bool) {
    engine::CabeceraDocumento nota = BuscaDocumentoProveedor(
        QStringLiteral("A"), texto(QStringLiteral("CabSer")), texto(QStringLiteral("CabPer")),
        texto(QStringLiteral("Albaran")));
    if (nota.IdCab != 0) {
        nota.CabDEsp = valor("CabDEsp");
        nota.CabDto2 = valor("CabDto2");
        nota.CabPor = valor("CabPor");
        nota.CabGas = valor("CabGas");
        nota.CabBul = valor("CabBul");
        nota.CabKil = valor("CabKil");
        nota.CabEnv = texto(QStringLiteral("CabEnv"));
        nota.CabFis = texto(QStringLiteral("CabFis"));
        CierraAlbaranProveedor(nota);
    }
    if (!marcado(QStringLiteral("Check2"))) {
        const engine::CabeceraDocumento pedido = BuscaDocumentoProveedor(
            QStringLiteral("P"), texto(QStringLiteral("CabSer")), texto(QStringLiteral("CabPer")),
            texto(QStringLiteral("CabNum")));
        if (pedido.IdCab != 0) BorraRestoPedido(pedido);
    }
    LimpiaCampos(true);
}

void FActPro::validaDatos() {
    if (texto(QStringLiteral("CabPer")).isEmpty() || texto(QStringLiteral("CabNum")).isEmpty() ||
        texto(QStringLiteral("CabFec")).isEmpty())
        return;
    AgregarRegistro(m_documentoGrabado);
    estadoCabecera();
}

void FActPro::botonBarra(const QString& clave) {
    const bool cabeceraActiva = control<QWidget>(QStringLiteral("Frame1"))->isEnabled();
    db::Sesion& s = ses();
    if (clave == QLatin1String("Docum")) {
        if (!cabeceraActiva || !forms::existeFormulario(QStringLiteral("FQryDoc2"))) return;
        s.TipoDocumento = QStringLiteral("P");
        s.ClaseDocumento = QStringLiteral("P");
        s.PersonaDocumento = texto(QStringLiteral("CabPer"));
        s.SerieDocumento = texto(QStringLiteral("CabSer"));
        s.CodigoElegido.clear();
        forms::abreFormulario(QStringLiteral("FQryDoc2"), true);
        if (s.CodigoElegido.isEmpty()) return;
        setTexto(QStringLiteral("CabSer"), s.SerieDocumento);
        serieIntro();
        setTexto(QStringLiteral("CabPer"), s.PersonaDocumento);
        proveedorIntro();
        setTexto(QStringLiteral("CabNum"), s.CodigoElegido);
        numeroIntro();
    } else if (clave == QLatin1String("Listar")) {
        if (!cabeceraActiva) return;
        s.TipoDocumento = QStringLiteral("P");
        s.ClaseDocumento = QStringLiteral("P");
        s.SerieDocumento = texto(QStringLiteral("CabSer"));
        s.PersonaDocumento = texto(QStringLiteral("CabPer"));
        s.ProgramaActivo = QStringLiteral("PEMIPRO");
        if (forms::existeFormulario(QStringLiteral("FEmiPro")))
            forms::abreFormulario(QStringLiteral("FEmiPro"), true);
        s.ProgramaActivo = QStringLiteral("PACTPRO");
    } else if (clave == QLatin1String("Calcula")) {
        shell::Calculadora();
    } else if (clave == QLatin1String("Salir")) {
        SalirPrograma();
    }
}

// ---- the engine's hand-over -----------------------------------------------------------------

engine::DatosConversion FActPro::datos() const {
    engine::DatosConversion d;
    d.programa = QStringLiteral("PACTPRO");
    d.CabTip = QStringLiteral("P");
    d.CabSer = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    d.CabPer = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    d.CabNum = texto(QStringLiteral("CabNum"));
    d.CabFec = fechaDeTexto(texto(QStringLiteral("CabFec")));
    d.Albaran = texto(QStringLiteral("Albaran"));
    d.fecha = fechaDeTexto(texto(QStringLiteral("CabPre2")));
    d.CabSPed = texto(QStringLiteral("CabSPed"));
    d.CabTex = texto(QStringLiteral("CabTex"));
    d.CabCon = texto(QStringLiteral("CabCon2"));
    d.CabEnv = texto(QStringLiteral("CabEnv"));
    d.CabFis = texto(QStringLiteral("CabFis"));
    d.CabDEsp = valor("CabDEsp");
    d.CabDto2 = valor("CabDto2");
    d.CabPor = valor("CabPor");
    d.CabGas = valor("CabGas");
    d.CabKil = valor("CabKil");
    d.CabTot = valor("CabTot");
    d.CabBul = valor("CabBul");
    d.HisTLin = texto(QStringLiteral("HisTLin"));
    d.HisAlm = texto(QStringLiteral("HisAlm"));
    d.HisRef = texto(QStringLiteral("HisRef"));
    d.HisDes = texto(QStringLiteral("HisDes"));
    d.HisMat = texto(QStringLiteral("HisMat"));
    d.HisFec2 = fechaDeTexto(texto(QStringLiteral("HisFec2")));
    dao::Recordset& emp = ses().rsEmpresas;
    if (emp.isOpen() && !emp.eof() && !emp.bof()) d.EmpIvaLM = engine::texto(emp, "EmpIvaLM");
    return d;
}

void FActPro::tomaDatos(const engine::DatosConversion& d) {
    setTexto(QStringLiteral("Albaran"), d.Albaran);
    ponValor("CabTot", d.CabTot, ses().FormatoImporte);
    ponValor("CabBul", d.CabBul, ses().FormatoCantidad);
}

// ---- line receipt ---------------------------------------------------------------------------

void FActPro::cargaLineas() {
    m_lineas.clear();
    engine::CabeceraDocumento c;
    c.CabTip = QStringLiteral("P");
    c.CabDef = QStringLiteral("P");
    c.CabSer = texto(QStringLiteral("CabSer")).trimmed().toUpper();
    c.CabPer = texto(QStringLiteral("CabPer")).trimmed().toUpper();
    c.CabNum = texto(QStringLiteral("CabNum"));
    if (!c.CabSer.isEmpty() && !c.CabPer.isEmpty() && !c.CabNum.trimmed().isEmpty() &&
        engine::baseEmpresa().isOpen())
        for (const engine::LineaDocumento& l : engine::LineasDeDocumento(c))
            if (l.linea.HisLin == QLatin1String("PPR")) m_lineas << l;
    QList<QVariantList> filas;
    for (const engine::LineaDocumento& d : m_lineas) {
        const engine::LineaHisto& l = d.linea;
        filas.append({l.IdHis, l.HisTLin, l.HisAlm, l.HisRef, d.HisDes, l.HisCan, l.HisPre,
                      l.HisDto, l.HisImp, l.HisMat});
    }
    m_fuente->setFilas(filas);
    m_rejilla->setFuente(m_fuente);
}

bool FActPro::MovHisActual(qint64 lRegHis) {
    dao::Recordset& rs = ses().rsHisto;
    if (!busca(rs, "IdHisKey", {lRegHis})) {
        vb::MsgBox(QString::fromUtf8(kMovimientoSuprimido), vb::vbExclamation);
        return false;
    }
    return true;
}

void FActPro::abreFila(int fila) {
    if (fila < 0 || fila >= m_lineas.size()) return;
    m_filaActual = fila;
    m_idLineaActual = m_lineas[fila].linea.IdHis;
    if (!MovHisActual(m_idLineaActual)) {
        RefrescaLineas();
        return;
    }
    PasaDatosHisto(true);
}

void FActPro::PasaDatosHisto(bool) {
    const engine::LineaDocumento d = engine::LineaDocumento::desdeHisto(ses().rsHisto);
    const engine::LineaHisto& l = d.linea;
    setTexto(QStringLiteral("HisFec2"), d.HisFec2.isValid() ? fechaTexto(d.HisFec2) : hoy());
    setTexto(QStringLiteral("HisTLin"), l.HisTLin);
    setTexto(QStringLiteral("HisAlm"), l.HisAlm);
    setTexto(QStringLiteral("HisRef"), l.HisRef);
    setTexto(QStringLiteral("HisDes"), d.HisDes);
    setTexto(QStringLiteral("Libro"), d.HisDes);
    setTexto(QStringLiteral("HisMat"), l.HisMat);
    const db::Sesion& s = ses();
    ponValor("HisCan", l.HisCan, s.FormatoCantidad);
    ponValor("HisPre", l.HisPre, s.FormatoPrecio);
    ponValor("HisDto", l.HisDto, s.FormatoPorcentaje);
    ponValor("HisImp", l.HisImp, s.FormatoImporte);
    m_rejilla->setEnabled(false);
    m_enRejilla = false;
    habilita(QStringLiteral("Frame1"), false);
    habilita(QStringLiteral("Frame3"), false);
    habilita(QStringLiteral("Frame5"), false);
    habilita(QStringLiteral("VenHis"), true);
    muestraStock();
    InicializaLinea();
    enfoca(QStringLiteral("Libro"));
}

void FActPro::InicializaLinea() {
    const bool texto3 = texto(QStringLiteral("HisTLin")) == QLatin1String("3");
    for (const char* c : {"HisCan", "HisPre", "HisDto"})
        habilita(QLatin1String(c), !texto3);
}

void FActPro::muestraStock() {
    const bool articulo = texto(QStringLiteral("HisTLin")) == QLatin1String("1");
    dao::Recordset& alm = ses().rsAlmacen;
    if (!articulo || !busca(alm, "AlmCodKey", {texto(QStringLiteral("HisAlm")), texto(QStringLiteral("HisRef"))})) {
        for (const char* c : {"AlmSAct", "AlmPreV", "AlmPreM"})
            setTexto(QLatin1String(c), QString());
        muestra(QStringLiteral("FrameArticulo"), articulo);
        return;
    }
    muestra(QStringLiteral("FrameArticulo"), true);
    const db::Sesion& s = ses();
    ponValor("AlmSAct", engine::numero(alm, "AlmSAct"), s.FormatoCantidad);
    ponValor("AlmPreV", engine::numero(alm, "AlmPreV"), s.FormatoPrecio);
    // Workstations of the till never see costs.
    if (s.UsuarioActual.left(4).toUpper() == QLatin1String("CAJA"))
        setTexto(QStringLiteral("AlmPreM"), QString());
    else
        ponValor("AlmPreM", engine::numero(alm, "AlmPreM"), s.FormatoPrecio);
}

void FActPro::CargaHistoricoPrecios() {
    if (engine::PreparaPreciosProveedor(texto(QStringLiteral("HisRef")).trimmed().toUpper(),
                                        texto(QStringLiteral("CabPer")).trimmed().toUpper()) == 0) {
        m_precios->hide();
        foco(QStringLiteral("HisPre"));
        return;
    }
    const QStringList campos{"IdEti", "EtiAlm", "EtiRef", "EtiMemo", "EtiCanS", "EtiPre", "EtiCanE",
                             "EtiFec1"};
    QList<QVariantList> filas;
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT %1 FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? ORDER BY IdEti")
            .arg(campos.join(QLatin1String(", "))),
        {ses().UsuarioActual, QStringLiteral("PRECIO")}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        QVariantList f;
        for (int i = 0; i < campos.size(); ++i)
            f << q[i].value();
        filas << f;
    }
    m_precios->setFuente(std::make_shared<forms::FuenteMemoria>(campos, filas));
    const QRect tira = control<QWidget>(QStringLiteral("VenHis"))->geometry();
    const int alto = qMin(240, 28 + 22 * int(filas.size()));
    m_precios->setGeometry(tira.left() + 40, qMax(0, tira.top() - alto), qMin(760, width() - 60), alto);
    m_precios->raise();
    m_precios->show();
    m_precios->setFilaActual(int(filas.size()) - 1);
    m_precios->setFocus();
}

void FActPro::tomaPrecio(int fila) {
    if (fila < 0 || fila >= m_precios->numeroFilas()) return;
    const QVariant id = m_precios->valor(fila, QStringLiteral("IdEti"));
    m_precios->hide();
    if (id.isNull() || id.toString().isEmpty()) {
        vb::MsgBox(QStringLiteral("No existe esta linea. Probablemente ha sido suprimida por otro "
                                  "usuario"));
        return;
    }
    ponValor("HisPre", m_precios->valor(fila, QStringLiteral("EtiPre")).toDouble(), ses().FormatoPrecio);
    ponValor("HisDto", m_precios->valor(fila, QStringLiteral("EtiCanE")).toDouble(),
             ses().FormatoPorcentaje);
    calculaImporte();
    foco(QStringLiteral("HisPre"));
}

void FActPro::tomaMatricula(int fila) {
    if (fila < 0 || fila >= m_matriculas->numeroFilas()) return;
    const QVariant id = m_matriculas->valor(fila, QStringLiteral("IdEti"));
    m_matriculas->hide();
    if (id.isNull() || id.toString().isEmpty()) {
        vb::MsgBox(QStringLiteral("No existe esta linea. Probablemente ha sido suprimida por otro "
                                  "usuario"));
        return;
    }
    setTexto(QStringLiteral("HisMat"), m_matriculas->valor(fila, QStringLiteral("EtiMemo")).toString());
    const QDate garantia = m_matriculas->valor(fila, QStringLiteral("EtiFec2")).toDate();
    if (garantia.isValid()) setTexto(QStringLiteral("HisFec2"), fechaTexto(garantia));
    foco(QStringLiteral("HisMat"));
}

void FActPro::libroIntro() {
    setTexto(QStringLiteral("HisDes"), texto(QStringLiteral("Libro")));
    m_ofrecerMatricula = true;
    if (texto(QStringLiteral("HisTLin")) == QLatin1String("3")) {
        ActualizaLineaPedido(true, true);
        m_focoFijado = true;
        return;
    }
    enfoca(QStringLiteral("HisCan"));
}

void FActPro::cantidadFoco() {
    if (!control<QWidget>(QStringLiteral("FrameMatLinea"))->isHidden()) {
        muestra(QStringLiteral("FrameMatLinea"), false);
        return;
    }
    if (!m_ofrecerMatricula) return;
    m_ofrecerMatricula = false;
    if (!lineaConMatricula()) return;
    muestra(QStringLiteral("FrameMatLinea"), true);
    enfoca(QStringLiteral("HisMat"));
}

void FActPro::calculaImporte() {
    for (const char* c : {"HisCan", "HisPre", "HisDto"})
        if (texto(QLatin1String(c)).trimmed().isEmpty()) setTexto(QLatin1String(c), QStringLiteral("0"));
    ponValor("HisImp", engine::ImporteLinea(valor("HisCan"), valor("HisPre"), valor("HisDto")),
             ses().FormatoImporte);
}

void FActPro::confirmaLinea() {
    const double cantidad = valor("HisCan");
    const double pendiente = m_filaActual < m_lineas.size() ? m_lineas[m_filaActual].linea.HisCan : 0;
    m_lineaAgotada = cantidad >= pendiente;
    dao::Recordset& art = ses().rsArticulo;
    const bool conMatricula = texto(QStringLiteral("HisTLin")) == QLatin1String("1") &&
                              busca(art, "ArtCodKey", {texto(QStringLiteral("HisRef"))}) &&
                              engine::numero(art, "ArtMat") == 1;
    if (conMatricula && cantidad > 1) {
        // One line per unit, each with its serial number; the first takes the line's own.
        m_unidadesTotales = int(std::trunc(cantidad));
        m_unidadesPorMatricular = m_unidadesTotales;
        m_unidadActual = 2;
        setMarcado(QStringLiteral("MeterMat"), true);
        setTexto(QStringLiteral("FechaMat"), hoy());
        setTexto(QStringLiteral("Matricula"), QString());
        setTexto(QStringLiteral("NumMat"), QStringLiteral(" Matrícula %1 de %2")
                                               .arg(m_unidadActual)
                                               .arg(m_unidadesTotales));
        muestra(QStringLiteral("FrameMat"), true);
        enfoca(QStringLiteral("MeterMat"));
        return;
    }
    ActualizaLineaPedido(true, true);
    m_focoFijado = true;
}

void FActPro::unidadMeterMat() {
    if (!marcado(QStringLiteral("MeterMat")) || m_unidadesPorMatricular <= 0) return;
    // The first unit, with the line's serial number.
    ponValor("HisCan", 1, ses().FormatoCantidad);
    calculaImporte();
    ActualizaLineaPedido(true, m_unidadesPorMatricular == 1);
    --m_unidadesPorMatricular;
    setTexto(QStringLiteral("Matricula"), texto(QStringLiteral("HisMat")));
    setTexto(QStringLiteral("FechaMat"), texto(QStringLiteral("HisFec2")));
    if (m_unidadesPorMatricular > 0) foco(QStringLiteral("MeterMat"));
}

void FActPro::unidadFechaMat() {
    if (!shell::ValidaFecha(texto(QStringLiteral("FechaMat")), control<QWidget>(QStringLiteral("FechaMat")))
             .isValid()) {
        enfoca(QStringLiteral("FechaMat"));
        return;
    }
    ponValor("HisCan", 1, ses().FormatoCantidad);
    calculaImporte();
    const bool ultima = m_unidadesPorMatricular <= 1;
    ActualizaLineaPedido(false, ultima);
    --m_unidadesPorMatricular;
    if (m_unidadesPorMatricular > 0) {
        ++m_unidadActual;
        setTexto(QStringLiteral("NumMat"), QStringLiteral(" Matrícula %1 de %2")
                                               .arg(m_unidadActual)
                                               .arg(m_unidadesTotales));
        enfoca(QStringLiteral("MeterMat"));
    } else {
        m_focoFijado = true;
    }
}

void FActPro::ActualizaLineaPedido(bool normal, bool primeraLin) {
    engine::DatosConversion d = datos();
    if (!normal) {
        d.HisMat = texto(QStringLiteral("Matricula")).trimmed().toUpper();
        d.HisFec2 = fechaDeTexto(texto(QStringLiteral("FechaMat")));
        setTexto(QStringLiteral("HisMat"), d.HisMat);
        setTexto(QStringLiteral("HisFec2"), texto(QStringLiteral("FechaMat")));
    }
    double cantidad = valor("HisCan"), precio = valor("HisPre"), descuento = valor("HisDto"),
           comision = 0, importe = valor("HisImp");
    if (engine::ActualizaLineaParcial(d, m_idLineaActual, cantidad, precio, descuento, comision,
                                      importe)) {
        tomaDatos(d);
    } else if (!busca(ses().rsHisto, "IdHisKey", {m_idLineaActual})) {
        // The order line went meanwhile: nothing is received for it.
        vb::MsgBox(QString::fromUtf8(kMovimientoSuprimido), vb::vbExclamation);
        m_unidadesPorMatricular = 0;
        primeraLin = true;
    }
    if (primeraLin) {
        muestra(QStringLiteral("FrameMat"), false);
        RefrescaLineas();
    }
}

void FActPro::RefrescaLineas() {
    dao::Recordset& rs = ses().rsHisto;
    if (rs.isOpen()) shell::LiberaRecordset(rs);
    muestra(QStringLiteral("FrameMatLinea"), false);
    habilita(QStringLiteral("VenHis"), false);
    m_ofrecerMatricula = false;
    cargaLineas();
    m_rejilla->setEnabled(true);
    m_enRejilla = true;
    const int filas = m_rejilla->numeroFilas();
    if (m_filaActual + 1 < filas + (m_lineaAgotada ? 1 : 0))
        m_rejilla->setFilaActual(m_lineaAgotada ? m_filaActual : m_filaActual + 1);
    else if (filas > 0)
        m_rejilla->setFilaActual(qMin(m_filaActual, filas - 1));
    m_lineaAgotada = false;
    m_rejilla->setColumnaActual(1);
    m_rejilla->setFocus();
}

} // namespace purchases
