#include "purchases/ListadosPedidos.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Documento.h"
#include "engine/Impresion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/DHasta.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "reports/VentanasDocumentos.h"
#include "shell/Consultas.h"
#include "shell/UtilidadesShell.h"
#include "shell/Utilidades.h"

namespace purchases {

namespace {

QString rango(const QString& campo, const QString& a, const QString& b) {
    return campo + QStringLiteral(" in ") + report::formulaLiteral(a) + QStringLiteral(" to ") +
           report::formulaLiteral(b);
}

QString rangoFechas(const QString& campo, const QDate& a, const QDate& b) {
    const auto f = [](const QDate& d) {
        return QStringLiteral("cdate(") +
               report::formulaLiteral(d.toString(QStringLiteral("dd/MM/yyyy"))) + QStringLiteral(")");
    };
    return campo + QStringLiteral(" in ") + f(a) + QStringLiteral(" to ") + f(b);
}

QString hoy() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy"));
}

} // namespace

QString FormulaRepeticionPedidos(const QString& prove1, const QString& prove2,
                                 const QString& serie, const QString& docum1,
                                 const QString& docum2, const QDate& fecha1, const QDate& fecha2) {
    return rango(QStringLiteral("{Cabece.CabPer}"), prove1, prove2) + QStringLiteral(" and ") +
           rango(QStringLiteral("{Cabece.CabSer}"), serie, serie) + QStringLiteral(" and ") +
           rango(QStringLiteral("{Histo.HisDoc1}"), docum1, docum2) + QStringLiteral(" and ") +
           rangoFechas(QStringLiteral("{Cabece.CabFec}"), fecha1, fecha2) +
           QStringLiteral(" and {Cabece.CabEst} = 'A' and {Cabece.CabTip}='P' ");
}

QString FormulaPedidosConjunto(const QString& almacen1, const QString& almacen2,
                               const QString& articulo1, const QString& articulo2,
                               const QDate& fecha1, const QDate& fecha2, const QString& cliente1,
                               const QString& cliente2, const QString& prove1,
                               const QString& prove2) {
    return rango(QStringLiteral("{Histo.HisAlm}"), almacen1, almacen2) + QStringLiteral(" and ") +
           rango(QStringLiteral("{Histo.HisRef}"), articulo1, articulo2) + QStringLiteral(" and ") +
           rangoFechas(QStringLiteral("{Histo.HisFec}"), fecha1, fecha2) +
           QStringLiteral(" and {Histo.HisEst} ='P' and {Histo.HisTLin}='1'") +
           QStringLiteral(" and (({Histo.HisLin}='PCL' and {Histo.HisTip}='C' and ") +
           rango(QStringLiteral("{Histo.HisPer}"), cliente1, cliente2) +
           QStringLiteral(") or ({Histo.HisLin}='PPR' and {Histo.HisTip}='P' and ") +
           rango(QStringLiteral("{Histo.HisPer}"), prove1, prove2) + QStringLiteral("))");
}

// ---- the range-window shape -----------------------------------------------------------------

VentanaRango::VentanaRango(const QString& nombre, const QString& finProceso, QWidget* parent)
    : FormBase(nombre, parent) {
    setTituloProceso(finProceso);
}

void VentanaRango::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    e.descartar();
    descargar();
}

void VentanaRango::parCodigos(QGridLayout* g, int fila, const char* titulo1, const char* caja1,
                              const char* nombre1, const char* titulo2, const char* caja2,
                              const char* nombre2, const char* etiqueta,
                              void (*valida)(int&, QString&, QString&, bool&), const char* icono,
                              const char* ventanaIcono) {
    const auto pon = [&](int f, const char* titulo, const char* caja, const char* nombre) {
        g->addWidget(new QLabel(QString::fromUtf8(titulo)), f, 0);
        auto* t = forms::textBox(QLatin1String(caja), 15);
        t->setMaximumWidth(140);
        g->addWidget(t, f, 1);
        auto* n = forms::label(QLatin1String(nombre));
        n->setMinimumWidth(180);
        n->setFrameShape(QFrame::Panel);
        n->setFrameShadow(QFrame::Sunken);
        g->addWidget(n, f, 2);
        onKeyPress(QLatin1String(caja), [this, caja, nombre, valida](forms::Evento& e) {
            int tecla = e.esEnter() ? reports::kTeclaEnter
                                    : e.esCaracter('?') ? reports::kTeclaInterrogacion : 0;
            if (!tecla) return;
            e.descartar();
            QString codigo = texto(QLatin1String(caja)), nom;
            bool encontrado = false;
            valida(tecla, codigo, nom, encontrado);
            setTexto(QLatin1String(caja), codigo);
            setTexto(QLatin1String(nombre), nom);
            codigoConfirmado(QLatin1String(caja));
            if (encontrado) siguienteCampo();
            else foco(QLatin1String(caja));
        });
    };
    pon(fila, titulo1, caja1, nombre1);
    pon(fila + 1, titulo2, caja2, nombre2);
    if (icono) {
        g->addWidget(forms::pictureButton(QLatin1String(icono), QString::fromUtf8(titulo1)), fila, 3);
        onClick(QLatin1String(icono), [this, ventanaIcono, caja1] {
            if (forms::existeFormulario(QLatin1String(ventanaIcono)))
                forms::abreFormulario(QLatin1String(ventanaIcono), true);
            foco(QLatin1String(caja1));
        });
    }
    m_pares.append({QLatin1String(etiqueta), QLatin1String(caja1), QLatin1String(nombre1),
                    QLatin1String(caja2), QLatin1String(nombre2)});
}

void VentanaRango::parFechas(QGridLayout* g, int fila) {
    g->addWidget(new QLabel(QStringLiteral("Desde Fecha")), fila, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha1")), fila, 1);
    g->addWidget(new QLabel(QStringLiteral("Hasta Fecha")), fila + 1, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha2")), fila + 1, 1);
    for (const char* caja : {"Fecha1", "Fecha2"})
        onLostFocus(QLatin1String(caja), [this, caja] {
            auto* w = control<QWidget>(QLatin1String(caja));
            if (isVisible() && w->isEnabled() &&
                !shell::ValidaFecha(texto(QLatin1String(caja)), w).isValid())
                foco(QLatin1String(caja));
        });
}

void VentanaRango::defectos() {
    for (const Par& p : m_pares) {
        QString c1, c2, n1, n2;
        reports::RangoDesdeHasta(c1, c2, n1, n2, p.etiqueta);
        setTexto(p.caja1, c1);
        setTexto(p.caja2, c2);
        setTexto(p.nombre1, n1);
        setTexto(p.nombre2, n2);
    }
}

QGridLayout* VentanaRango::marcoPedidos(QVBoxLayout* raiz) {
    auto* f = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(f);
    g->addWidget(new QLabel(QStringLiteral("Serie")), 0, 0);
    auto* serie = forms::textBox(QStringLiteral("SeriePan"), 2);
    serie->setMaximumWidth(50);
    g->addWidget(serie, 0, 1);
    parCodigos(g, 1, "Desde Proveedor", "Prove1", "NomPro1", "Hasta Proveedor", "Prove2", "NomPro2",
               "rsPro", &reports::ValidaProveedor);
    g->addWidget(new QLabel(QStringLiteral("Desde Pedido")), 3, 0);
    g->addWidget(forms::textBox(QStringLiteral("Docum1"), 6), 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Hasta Pedido")), 4, 0);
    g->addWidget(forms::textBox(QStringLiteral("Docum2"), 6), 4, 1);
    parFechas(g, 5);
    g->setColumnStretch(2, 1);
    raiz->addWidget(f);
    return g;
}

void VentanaRango::confirmaSerie(const QString& clase, const QString& programa,
                                 const QString& desde, const QString& hasta) {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    db::Sesion& s = db::sesion();
    s.TipoDocumento = QStringLiteral("P");
    s.ClaseDocumento = clase;
    s.SerieDocumento = serie;
    const QString antes = s.ProgramaActivo;
    s.ProgramaActivo = programa;
    QString d1, d2;
    QDate f1, f2;
    reports::RangoDocumentos(desde, hasta, d1, d2, f1, f2);
    s.ProgramaActivo = antes;
    if (!d1.isEmpty() && !d2.isEmpty()) {
        setTexto(QStringLiteral("Docum1"), d1);
        setTexto(QStringLiteral("Docum2"), d2);
        setTexto(QStringLiteral("Fecha1"), f1.toString(QStringLiteral("dd/MM/yy")));
        setTexto(QStringLiteral("Fecha2"), f2.toString(QStringLiteral("dd/MM/yy")));
    }
    foco(QStringLiteral("Prove1"));
}

QDate VentanaRango::fecha(const char* caja) const {
    return shell::LeeFecha(texto(QLatin1String(caja)));
}

void VentanaRango::muestraInforme(bool modal) {
    reports::InformeActual = &m_peticion;
    setEnabled(false);
    reports::CRXI::muestra(modal);
    reports::InformeActual = nullptr;
    setEnabled(true);
}

namespace {

// Toolbar 2 "Calcula", 4 "Help", 6 "Buscar", 8 "Salir".
forms::BarraHerramientas* barraListado(forms::FormBase* f) {
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    f->onClick(QStringLiteral("Toolbar1"), [f](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Calcula")) shell::Calculadora();
        else if (clave == QLatin1String("Buscar")) shell::ConsultaF6(f, f->controlActivo());
        else if (clave == QLatin1String("Salir")) f->descargar();
    });
    return barra;
}

void numeroDocumento(forms::FormBase* f, const char* caja) {
    f->onKeyPress(QLatin1String(caja), [f, caja](forms::Evento& e) {
        if (!e.esEnter()) {
            shell::SoloEnteros(e);
            return;
        }
        e.descartar();
        QString t = f->texto(QLatin1String(caja)).trimmed();
        if (!t.isEmpty() && !shell::ValidaNumeroDocumento(t)) {
            f->foco(QLatin1String(caja));
            return;
        }
        f->setTexto(QLatin1String(caja), t);
        f->siguienteCampo();
    });
    // The numbers are asked again for every print.
    f->onLostFocus(QStringLiteral("Imprimir"), [f] {
        f->setTexto(QStringLiteral("Docum1"), QString());
        f->setTexto(QStringLiteral("Docum2"), QString());
    });
}

} // namespace

// ---- FEmiPro --------------------------------------------------------------------------------

FEmiPro::FEmiPro(QWidget* parent)
    : VentanaRango(QStringLiteral("FEmiPro"), QStringLiteral("EMISION DE PEDIDOS A PROVEEDOR"), parent) {
    setCaption(QStringLiteral("Emisión de Pedidos a Proveedor"));
    setVentanaTwips({5805, 10635, 1500, 1200}, {6585, 11580, 2500, 2000});
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(barraListado(this));
    marcoPedidos(raiz);
    auto* f2 = forms::frame(QStringLiteral("Frame2"));
    auto* g2 = new QGridLayout(f2);
    g2->addWidget(new QLabel(QStringLiteral("Modelo de Impresión")), 0, 0);
    auto* modelos = forms::fileList(QStringLiteral("File1"));
    modelos->setMaximumHeight(80);
    g2->addWidget(modelos, 1, 0, 3, 1);
    g2->addWidget(forms::label(QStringLiteral("Impresora")), 1, 1);
    g2->addWidget(forms::label(QStringLiteral("Puerto")), 2, 1);
    g2->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("Configurar")), 3, 1);
    g2->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")), 4, 1);
    raiz->addWidget(f2);
    raiz->addStretch(1);

    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            // The supplier range printed is taken again from both boxes.
            m_desde = texto(QStringLiteral("Prove1"));
            m_hasta = texto(QStringLiteral("Prove2"));
            confirmaSerie(QStringLiteral("P"), QStringLiteral("PEMIPRO"), m_desde, m_hasta);
        } else if (e.esCaracter('?')) {
            e.descartar();
            db::sesion().CodigoElegido.clear();
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"), texto(QStringLiteral("SeriePan")),
                                  QString(), QStringLiteral("Series"), true);
            if (!db::sesion().CodigoElegido.isEmpty())
                setTexto(QStringLiteral("SeriePan"), db::sesion().CodigoElegido);
            foco(QStringLiteral("SeriePan"));
        }
    });
    numeroDocumento(this, "Docum1");
    numeroDocumento(this, "Docum2");
    onClick(QStringLiteral("File1"), [this] {});
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
    onClick(QStringLiteral("Configurar"), [this] {
        if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
            texto(QStringLiteral("Docum2")).trimmed().isEmpty() ||
            control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().isEmpty()) {
            QApplication::beep();
            vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla y seleccione el modelo."));
            return;
        }
        reports::ConfiguraImpresora(this);
        setTexto(QStringLiteral("Impresora"), reports::impresoraActual());
        setTexto(QStringLiteral("Puerto"), reports::puertoImpresora());
    });
}

void FEmiPro::codigoConfirmado(const QString& caja) {
    // A confirmed supplier box moves its bound of the range printed.
    if (caja == QLatin1String("Prove1")) m_desde = texto(caja);
    else if (caja == QLatin1String("Prove2")) m_hasta = texto(caja);
}

void FEmiPro::formLoad() {
    auto* modelos = control<forms::ListaFicheros>(QStringLiteral("File1"));
    modelos->setPatron(QStringLiteral("*.ppr"));
    modelos->setCarpeta(db::sesion().CarpetaDatos + QStringLiteral("/Modelos"));
    if (modelos->count() > 0) modelos->setCurrentRow(0);
    setTexto(QStringLiteral("Impresora"), reports::impresoraActual());
    setTexto(QStringLiteral("Puerto"), reports::puertoImpresora());
    defectos();
    m_desde = texto(QStringLiteral("Prove1"));
    m_hasta = texto(QStringLiteral("Prove2"));
    setTexto(QStringLiteral("Fecha1"), hoy());
    setTexto(QStringLiteral("Fecha2"), hoy());
    const db::Sesion& s = db::sesion();
    if (!s.SerieDocumento.isEmpty() && s.ProgramaActivo == QLatin1String("PEMIPRO"))
        setTexto(QStringLiteral("SeriePan"), s.SerieDocumento);
    foco(QStringLiteral("SeriePan"));
}

void FEmiPro::imprime() {
    const QString modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum2")).trimmed().isEmpty() || modelo.isEmpty()) {
        QApplication::beep();
        vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla y seleccione el modelo."));
        return;
    }
    db::Sesion& s = db::sesion();
    s.SerieDocumento = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    s.TipoDocumento = QStringLiteral("P");
    s.ClaseDocumento = QStringLiteral("P");
    const QString antes = s.ProgramaActivo;
    s.ProgramaActivo = QStringLiteral("PEMIPRO");
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    engine::PreparaEmision(ctx, m_desde, m_hasta, texto(QStringLiteral("Docum1")),
                           texto(QStringLiteral("Docum2")), fecha("Fecha1"), fecha("Fecha2"));
    s.ProgramaActivo = antes;
    m_peticion = {};
    m_peticion.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + modelo;
    m_peticion.ArchivoDatos = s.RutaBaseEmpresa;
    m_peticion.TituloVentana = s.NombreEmpresa;
    m_peticion.FormulaSeleccion = rango(QStringLiteral("{CabAux.AuxUsu}"), s.UsuarioActual, s.UsuarioActual);
    muestraInforme(true);
    foco(QStringLiteral("SeriePan"));
}

// ---- FRepPPro -------------------------------------------------------------------------------

FRepPPro::FRepPPro(QWidget* parent)
    : VentanaRango(QStringLiteral("FRepPPro"), QStringLiteral("REPETICION DE DOCUMENTOS"), parent) {
    setCaption(QStringLiteral("Repetición de Pedidos a Proveedor"));
    setVentanaTwips({3630, 10455, 1200, 1200}, {3990, 11880, 2500, 3000});
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(barraListado(this));
    QGridLayout* g = marcoPedidos(raiz);
    g->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")), 6, 3);
    raiz->addStretch(1);
    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        confirmaSerie(QStringLiteral("A"), QStringLiteral("PREPPPRO"), texto(QStringLiteral("Prove1")),
                      texto(QStringLiteral("Prove2")));
    });
    numeroDocumento(this, "Docum1");
    numeroDocumento(this, "Docum2");
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
}

void FRepPPro::formLoad() {
    defectos();
    setTexto(QStringLiteral("Fecha1"), hoy());
    setTexto(QStringLiteral("Fecha2"), hoy());
    foco(QStringLiteral("SeriePan"));
}

void FRepPPro::imprime() {
    if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum2")).trimmed().isEmpty()) {
        QApplication::beep();
        vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla."));
        return;
    }
    const db::Sesion& s = db::sesion();
    m_peticion = {};
    m_peticion.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/reports/rlispro.rpt");
    m_peticion.ArchivoDatos = s.RutaBaseEmpresa;
    m_peticion.TituloVentana = s.NombreEmpresa;
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed();
    m_peticion.FormulaSeleccion = FormulaRepeticionPedidos(
        texto(QStringLiteral("Prove1")), texto(QStringLiteral("Prove2")), serie,
        texto(QStringLiteral("Docum1")), texto(QStringLiteral("Docum2")), fecha("Fecha1"),
        fecha("Fecha2"));
    muestraInforme(false);
    foco(QStringLiteral("SeriePan"));
}

// ---- FPedCon --------------------------------------------------------------------------------

FPedCon::FPedCon(QWidget* parent)
    : VentanaRango(QStringLiteral("FPedCon"), QStringLiteral("LISTADOS DE PEDIDOS"), parent) {
    setCaption(QStringLiteral("Listado Conjunto de Pedidos Pendientes de Recibir/Servir"));
    setVentanaTwips({5820, 11070, 1155, 500}, {6780, 12765, 1800, 2500});
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(barraListado(this));
    auto* f = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(f);
    parCodigos(g, 0, "Desde Almacén", "Almacen1", "NomAlm1", "Hasta Almacén", "Almacen2", "NomAlm2",
               "rsNAlm", &reports::ValidaAlmacen, "BuscaAlm", "FichNom");
    parCodigos(g, 2, "Desde Artículo", "Articulo1", "NomArt1", "Hasta Artículo", "Articulo2",
               "NomArt2", "rsArt", &reports::ValidaArticulo, "BuscaArt", "FArti");
    parFechas(g, 4);
    parCodigos(g, 6, "Desde Cliente", "Cliente1", "NomCli1", "Hasta Cliente", "Cliente2", "NomCli2",
               "rsCli", &reports::ValidaCliente, "BuscaCli", "FClien");
    parCodigos(g, 8, "Desde Proveedor", "Prove1", "NomPro1", "Hasta Proveedor", "Prove2", "NomPro2",
               "rsPro", &reports::ValidaProveedor, "BuscaPro", "FProve");
    g->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")), 10, 2,
                 Qt::AlignRight);
    g->setColumnStretch(2, 1);
    raiz->addWidget(f);
    raiz->addStretch(1);
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
}

void FPedCon::formLoad() {
    defectos();
    setTexto(QStringLiteral("Fecha1"),
             QStringLiteral("01/01/") + QDate::currentDate().toString(QStringLiteral("yy")));
    setTexto(QStringLiteral("Fecha2"), hoy());
    foco(QStringLiteral("Almacen1"));
}

void FPedCon::imprime() {
    const db::Sesion& s = db::sesion();
    m_peticion = {};
    m_peticion.Destino = 0;
    m_peticion.TituloVentana = s.NombreEmpresa;
    m_peticion.ArchivoDatos = s.RutaBaseEmpresa;
    for (const char* caja : {"Almacen1", "Almacen2", "Articulo1", "Articulo2", "Cliente1",
                             "Cliente2", "Prove1", "Prove2"}) {
        if (texto(QLatin1String(caja)).trimmed().isEmpty()) {
            QApplication::beep();
            vb::MsgBox(QStringLiteral("Debe introducir todos los valores en los rangos de pantalla."),
                       vb::vbInformation);
            return;
        }
    }
    m_peticion.FormulaSeleccion = FormulaPedidosConjunto(
        texto(QStringLiteral("Almacen1")), texto(QStringLiteral("Almacen2")),
        texto(QStringLiteral("Articulo1")), texto(QStringLiteral("Articulo2")), fecha("Fecha1"),
        fecha("Fecha2"), texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2")),
        texto(QStringLiteral("Prove1")), texto(QStringLiteral("Prove2")));
    m_peticion.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Reports/PedCon.rpt");
    muestraInforme(false);
    foco(QStringLiteral("Fecha1"));
}

void registraListados() {
    forms::registraFormulario(QStringLiteral("FEmiPro"), [] { return new FEmiPro; });
    forms::registraFormulario(QStringLiteral("FRepPPro"), [] { return new FRepPPro; });
    forms::registraFormulario(QStringLiteral("FPedCon"), [] { return new FPedCon; });
}

} // namespace purchases
