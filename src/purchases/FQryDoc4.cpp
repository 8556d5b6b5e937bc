#include "purchases/FQryDoc4.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/Bloqueos.h"
#include "engine/FacturaPDF.h"
#include "engine/Impresion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "purchases/Columnas.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "reports/Impresora.h"
#include "reports/PeticionInforme.h"

namespace purchases {

namespace {

constexpr const char* kAsunto = "ENVIO DE DOCUMENTO";
constexpr const char* kSinCorreo = "No existe correo electrónico definido. ";
constexpr const char* kAdjunto = "DOCUMEN.PDF";
constexpr const char* kCampos =
    "IdCab, CabSer, CabPer, CabNum, CabFec, CabPre, CabTot, CabFac, CabSPed, CabTex, CabCon, "
    "CabAge, CabTar, CabPag, CabDEsp, CabDto2, CabPor, CabGas, CabBul, CabKil";
// Columns 1 to 6 of the grids sort by these fields.
const char* const kOrden[] = {nullptr, "CabSer", "CabPer", "CabNum", "CabFec", "CabPre", "CabTot"};

QString seleccionUsuario() {
    const QString u = report::formulaLiteral(db::sesion().UsuarioActual);
    return QStringLiteral("{CabAux.AuxUsu} in ") + u + QStringLiteral(" to ") + u;
}

} // namespace

FQryDoc4::FQryDoc4() : FormBase(QStringLiteral("FQryDoc4")) {
    setCaption(QStringLiteral("Consulta de Documentos de Proveedores"));
    setVentanaTwips({6840, 14310, 2700, 400}, {8313, 15510, 3600, 1000});

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    auto* tb = forms::toolBar(QStringLiteral("Toolbar1"));
    tb->agregaBoton(QStringLiteral("OrdenAsc"), QStringLiteral("Ordenar de Menor a Mayor"));
    tb->agregaBoton(QStringLiteral("OrdenDesc"), QStringLiteral("Ordenar de Mayor a Menor"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(tb);

    auto* cuerpo = new QHBoxLayout;
    auto* tabs = forms::tabControl(QStringLiteral("SSTab1"));
    for (int i = 0; i < 2; ++i) {
        auto* pagina = new QWidget;
        auto* pv = new QVBoxLayout(pagina);
        pv->setContentsMargins(2, 2, 2, 2);
        auto* g = new forms::Rejilla(i == 0 ? QStringLiteral("TDBGrid1") : QStringLiteral("TDBGrid2"));
        QList<forms::ColumnaRejilla> cols{
            columna(QStringLiteral("IdCab"), QStringLiteral("IdCab"), {}, 0, true, true),
            columna(QStringLiteral("CabSer"), QStringLiteral("Serie"), {}, 40, false, true),
            columna(QStringLiteral("CabPer"), QStringLiteral("Proveedor"), {}, 80, false, true),
            columna(QStringLiteral("CabNum"), i == 0 ? QStringLiteral("Pedido") : QStringLiteral("Albarán"), {}, 60, false, true),
            columna(QStringLiteral("CabFec"), QStringLiteral("Fecha"), QStringLiteral("dd/mm/yy"), 70, false, true),
            columna(QStringLiteral("CabPre"), QStringLiteral("Fecha Prevista"), QStringLiteral("dd/mm/yy"), 90, false, true),
            columna(QStringLiteral("CabTot"), QStringLiteral("Importe"), QStringLiteral("#,##0.00"), 90, false, true)};
        g->setColumnas(cols);
        g->setSoloLectura(true);
        pv->addWidget(g);
        if (i == 0)
            pv->addWidget(forms::commandButton(QStringLiteral("Pedido"), QStringLiteral("Gestión de Pedidos")),
                          0, Qt::AlignLeft);
        tabs->addTab(pagina, i == 0 ? QStringLiteral("&Pedidos") : QStringLiteral("&Albaranes"));
    }
    cuerpo->addWidget(tabs, 3);

    auto* derecha = new QVBoxLayout;
    auto* f2 = forms::frame(QStringLiteral("Frame2"), QStringLiteral("Modelo de Impresión"));
    auto* f2v = new QVBoxLayout(f2);
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(60);
    f2v->addWidget(lista);
    auto* botones = new QHBoxLayout;
    botones->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")));
    botones->addWidget(forms::commandButton(QStringLiteral("Pantalla"), QStringLiteral("Pantalla")));
    f2v->addLayout(botones);
    derecha->addWidget(f2);
    auto* f3 = forms::frame(QStringLiteral("Frame3"));
    auto* g3 = new QGridLayout(f3);
    g3->addWidget(forms::label(QString(), QStringLiteral("Asunto del Mensaje")), 0, 0);
    g3->addWidget(forms::textBox(QStringLiteral("Asunto"), 200), 0, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("E-Mail Origen")), 1, 0);
    g3->addWidget(forms::comboBox(QStringLiteral("Combo1")), 1, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("E-Mail Destino")), 2, 0);
    g3->addWidget(forms::textBox(QStringLiteral("Correo"), 200), 2, 1);
    g3->addWidget(forms::label(QString(), QStringLiteral("Texto del Mensaje")), 3, 0, Qt::AlignTop);
    auto* libro = forms::memoBox(QStringLiteral("Libro"));
    libro->setMaximumHeight(60);
    g3->addWidget(libro, 3, 1);
    g3->addWidget(forms::checkBox(QStringLiteral("Check3"),
                                  QStringLiteral("&Solicitar confirmación de lectura de E-Mail")), 4, 0, 1, 2);
    g3->addWidget(forms::commandButton(QStringLiteral("cmnSend"), QStringLiteral("Enviar Documento CON OUTLOOK")), 5, 0, 1, 2);
    g3->addWidget(forms::commandButton(QStringLiteral("cmnSend2"), QStringLiteral("Enviar Mensaje SIN OUTLOOK")), 6, 0, 1, 2);
    g3->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir")), 7, 0, 1, 2);
    derecha->addWidget(f3);
    cuerpo->addLayout(derecha, 2);
    v->addLayout(cuerpo, 1);

    for (const char* g : {"TDBGrid1", "TDBGrid2"}) {
        const QString n = QString::fromLatin1(g);
        onKeyDown(n, [this](forms::Evento& e) {
            if (e.esEnter()) {
                e.descartar();
                e.detener();
                eligeActual();
            } else if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                e.detener();
                descargar();
            }
        });
        onClick(n, [this] { eligeActual(); });
    }
    connect(tabs, &QTabWidget::currentChanged, this, [this] { cambiaPestana(); });
    onClick(QStringLiteral("File1"), [this] {
        m_modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    });
    onClick(QStringLiteral("Imprimir"), [this] { imprime(false); });
    onClick(QStringLiteral("Pantalla"), [this] { imprime(true); });
    onClick(QStringLiteral("cmnSend"), [this] { envia(true); });
    onClick(QStringLiteral("cmnSend2"), [this] { envia(false); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    onClick(QStringLiteral("Pedido"), [this] { gestionPedidos(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.indice == 1 || e.indice == 2) ordena(e.indice == 1);
        if (e.indice == 4) descargar();
    });
}

QString FQryDoc4::RellenaBusqueda(QVariantList& valores) {
    const db::Sesion& s = db::sesion();
    QStringList condiciones;
    valores.clear();
    const std::pair<const char*, QString> partes[] = {{"CabTip", s.TipoDocumento},
                                                      {"CabDef", s.ClaseDocumento},
                                                      {"CabSer", s.SerieDocumento},
                                                      {"CabPer", s.PersonaDocumento}};
    for (const auto& [campo, valor] : partes) {
        if (valor.isEmpty()) continue;
        condiciones << QString::fromLatin1(campo) + QStringLiteral(" = ?");
        valores << valor;
    }
    return condiciones.join(QStringLiteral(" AND "));
}

void FQryDoc4::cargaLista(bool pedidos, const QString& orden) {
    db::Sesion& s = db::sesion();
    s.ClaseDocumento = pedidos ? QStringLiteral("P") : QStringLiteral("A");
    QVariantList valores;
    const QString donde = RellenaBusqueda(valores);
    const QString sql = QStringLiteral("SELECT %1 FROM Cabece%2 ORDER BY %3")
                            .arg(QLatin1String(kCampos),
                                 donde.isEmpty() ? QString() : QStringLiteral(" WHERE ") + donde, orden);
    auto* g = control<forms::Rejilla>(pedidos ? QStringLiteral("TDBGrid1") : QStringLiteral("TDBGrid2"));
    g->setFuente(forms::FuenteDao::consulta(engine::baseEmpresa(), sql, valores));
}

void FQryDoc4::formLoad() {
    db::Sesion& s = db::sesion();
    m_programaAnterior = s.ProgramaActivo;
    s.ProgramaActivo = QStringLiteral("PPROVE");
    habilitaAcciones(false);
    cargaLista(true);
    cargaLista(false);
    s.FiltroModelos = QStringLiteral("*.PPR");
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    const QString carpeta = os::buscaRutaExistente(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos"));
    if (!carpeta.isEmpty()) lista->setCarpeta(carpeta);
    lista->setPatron(s.FiltroModelos);
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modelo = lista->fichero().trimmed();
    if (forms::FormBase* card = forms::formularioAbierto(QStringLiteral("FProve")))
        setTexto(QStringLiteral("Correo"), card->texto(QStringLiteral("ProEMail")).trimmed());
    // No Outlook here: the desktop mail program takes the message with its own account.
    habilita(QStringLiteral("Combo1"), false);
    setTexto(QStringLiteral("Asunto"), QString::fromLatin1(kAsunto) +
                                           (s.NombreEmpresa.isEmpty() ? QString() : u' ' + s.NombreEmpresa));
    setTexto(QStringLiteral("Libro"), QString::fromLatin1(kAsunto) + u'\n');
    // The first order is chosen at once.
    if (rejilla()->numeroFilas() > 0) {
        rejilla()->setFilaActual(0);
        eligeActual();
    }
}

void FQryDoc4::formUnload(bool&) {
    db::Sesion& s = db::sesion();
    s.SeriePasada.clear();
    s.ProveedorPasado.clear();
    s.NumeroPasado.clear();
    s.ProgramaActivo = m_programaAnterior;
}

forms::Rejilla* FQryDoc4::rejilla() const {
    return control<forms::Rejilla>(esPedidos() ? QStringLiteral("TDBGrid1") : QStringLiteral("TDBGrid2"));
}

bool FQryDoc4::esPedidos() const {
    return control<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex() == 0;
}

void FQryDoc4::habilitaAcciones(bool si) {
    for (const char* b : {"Imprimir", "Pantalla", "cmnSend", "cmnSend2"})
        habilita(QString::fromLatin1(b), si);
    if (si) habilita(QStringLiteral("cmnSend"), reports::HayProgramaCorreo());
}

void FQryDoc4::eligeActual() {
    forms::Rejilla* g = rejilla();
    if (g->filaActual() < 0) return;
    qint64 id = g->valor(g->filaActual(), QStringLiteral("IdCab")).toLongLong();
    MovActual(id);
}

void FQryDoc4::MovActual(qint64& idCab) {
    db::Sesion& s = db::sesion();
    s.SeriePasada.clear();
    s.ProveedorPasado.clear();
    s.NumeroPasado.clear();
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT CabSer, CabPer, CabNum, CabFec FROM Cabece WHERE IdCab = ?"), {idCab},
        dao::RecordsetType::Snapshot);
    if (rs.eof()) {
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"));
        idCab = 0;
    } else {
        s.TipoDocumento = QStringLiteral("P");
        s.SerieDocumento = rs["CabSer"].toString();
        s.ClaseDocumento = esPedidos() ? QStringLiteral("P") : QStringLiteral("A");
        s.SeriePasada = rs["CabSer"].toString();
        s.ProveedorPasado = rs["CabPer"].toString();
        s.NumeroPasado = rs["CabNum"].toString();
        engine::ContextoDocumento ctx;
        ctx.programa = s.ProgramaActivo;
        ctx.usuario = s.UsuarioActual;
        ctx.tipo = s.TipoDocumento;
        ctx.clase = s.ClaseDocumento;
        ctx.serie = s.SerieDocumento;
        const QVariant f = rs["CabFec"].value();
        if (!engine::PreparaDocumento(ctx, s.ProveedorPasado, s.NumeroPasado,
                                      f.typeId() == QMetaType::QDateTime ? f.toDateTime().date() : f.toDate()))
            idCab = 0;
    }
    m_idCab = idCab;
    habilitaAcciones(idCab != 0);
}

void FQryDoc4::cambiaPestana() {
    habilitaAcciones(false);
    m_idCab = 0;
    db::Sesion& s = db::sesion();
    s.FiltroModelos = esPedidos() ? QStringLiteral("*.PPR") : QStringLiteral("*.APR");
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    lista->setPatron(s.FiltroModelos);
    lista->refresca();
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modelo = lista->fichero().trimmed();
    if (rejilla()->numeroFilas() > 0) {
        if (rejilla()->filaActual() < 0) rejilla()->setFilaActual(0);
        eligeActual();
    }
}

void FQryDoc4::imprime(bool pantalla) {
    if (m_idCab == 0 || m_modelo.isEmpty()) return;
    const db::Sesion& s = db::sesion();
    reports::PeticionInforme& p = m_rptLis1;
    p = reports::PeticionInforme{};
    p.Destino = pantalla ? 0 : 1;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    p.FormulaSeleccion = seleccionUsuario();
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
    setEnabled(false);
    reports::InformeActual = &p;
    if (pantalla)
        reports::CRXI::muestra(true);
    else
        reports::ImprimeInforme();
    setEnabled(true);
}

QString FQryDoc4::ficheroPDF() const {
    const db::Sesion& s = db::sesion();
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT AuxPer, AuxSer, AuxNum FROM CabAux WHERE AuxUsu = ?"), {s.UsuarioActual},
        dao::RecordsetType::Snapshot);
    if (rs.eof()) return {};
    return engine::CarpetaDocumentos() + u'/' + engine::CodigoParaFichero(rs["AuxPer"].toString()) + u'-' +
           rs["AuxSer"].toString() + rs["AuxNum"].toString() + QStringLiteral(".PDF");
}

bool FQryDoc4::ExportToPDFQry4(const QString& ruta) {
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Written to a temporary file and put in place when whole: a failed export leaves no file.
    const bool ok = engine::ExportaModeloPDF(m_modelo, seleccionUsuario(), {}, ruta, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) vb::MsgBox(error, vb::vbExclamation);
    return ok;
}

void FQryDoc4::envia(bool programaCorreo) {
    const QString destino = texto(QStringLiteral("Correo")).trimmed();
    if (destino.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kSinCorreo), vb::vbExclamation);
        foco(QStringLiteral("Correo"));
        return;
    }
    if (m_idCab == 0 || m_modelo.isEmpty()) return;
    const QString ruta = ficheroPDF();
    if (ruta.isEmpty() || !QDir().mkpath(QFileInfo(ruta).absolutePath())) {
        vb::MsgBox(QStringLiteral("No se puede crear la carpeta de documentos."), vb::vbExclamation);
        return;
    }
    db::sesion().RutaFichero = ruta;
    if (!ExportToPDFQry4(ruta)) return;

    mail::Mensaje m;
    m.para = {destino};
    m.asunto = texto(QStringLiteral("Asunto"));
    m.cuerpo = texto(QStringLiteral("Libro"));
    if (m.cuerpo.isEmpty()) m.cuerpo = QString::fromLatin1(kAsunto) + u' ';
    if (programaCorreo) m.acuseLectura = marcado(QStringLiteral("Check3"));
    QString error;
    const bool enviado = reports::EnviaDocumentoPDF(m, ruta, programaCorreo, QString::fromLatin1(kAdjunto), &error);
    if (!enviado) vb::MsgBox(error, vb::vbExclamation);
}

void FQryDoc4::ordena(bool ascendente) {
    const int c = rejilla()->columnaActual();
    if (c < 1 || c > 6) return;
    cargaLista(esPedidos(), QString::fromLatin1(kOrden[c]) + (ascendente ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
}

void FQryDoc4::gestionPedidos() {
    db::Sesion& s = db::sesion();
    if (forms::formularioAbierto(QStringLiteral("FPedPro"))) {
        vb::MsgBox(QStringLiteral("Ya tiene abierto el proceso de Gestión de Pedidos"));
        return;
    }
    const QString anterior = s.ProgramaActivo;
    s.ProgramaActivo = QStringLiteral("PPEDPRO");
    forms::abreFormulario(QStringLiteral("FPedPro"), true);
    s.ProgramaActivo = anterior;
}

} // namespace purchases
