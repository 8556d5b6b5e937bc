// The selection fields shared by the invoicing windows, hosted by a small window: which boxes
// each member has, their defaults, the checks of each key, the range proposal of a series and
// the refusal of a print without numbers or model.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QVBoxLayout>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/os/Clock.h"
#include "sales/RangoFacturacion.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

using namespace sales;

namespace {

class Anfitriona : public forms::FormBase {
public:
    explicit Anfitriona(const CamposRango& campos) : forms::FormBase(QStringLiteral("FPrueba"))
    {
        rango = new RangoFacturacion(this, campos);
        rango->setAlConfirmarSerie([this] {
            series << rango->serie();
            rango->proponeRango(texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2")));
        });
        auto* v = new QVBoxLayout(this);
        v->addWidget(rango->marcoRangos());
        if (rango->marcoModelo())
            v->addWidget(rango->marcoModelo());
        resize(700, 520);
    }
    void formLoad() override
    {
        db::sesion().ProgramaActivo = QStringLiteral("PFACTU");
        rango->cargaDefectos();
        foco(QStringLiteral("SeriePan"));
    }

    RangoFacturacion* rango;
    QStringList series;
};

void datos(EmpresaPrueba& emp)
{
    emp.cliente("A1", "PRIMERO");
    emp.cliente("M5", "QUINTO");
    emp.cliente("ZZ9", "NOVENO");
    emp.fila("NomImp", {{"NImpCod", "IMP1"}, {"NImpNom", "IMPRESION UNO"}});
    emp.fila("NomImp", {{"NImpCod", "IMP9"}, {"NImpNom", "IMPRESION NUEVE"}});
    emp.serie("A", "SERIE A");
    emp.serie("B", "SERIE B");
    const auto nota = [&](const char* cli, const char* num, QDate fecha) {
        emp.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                            {"CabPer", cli}, {"CabNum", num}, {"CabFec", fecha}});
    };
    nota("A1", "     4", QDate(2024, 3, 2));
    nota("M5", "    17", QDate(2024, 3, 20));
}

QString hoy() { return RangoFacturacion::textoFecha(os::hoy()); }

}  // namespace

class TestRangoFacturacion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { shell::registraVentanasConsulta(); }
    void cajasDeCadaVentana();
    void valoresAlAbrir();
    void teclasDeLasCajas();
    void serieYPropuesta();
    void faltanDatosOModelo();
    void filaRetenida();
};

void TestRangoFacturacion::cajasDeCadaVentana()
{
    EmpresaPrueba emp;
    const struct {
        const char* ventana;
        const CamposRango* campos;
        QStringList tiene, falta;
    } casos[] = {
        {"FEmiFac", &kCamposFEmiFac,
         {"SeriePan", "Cliente1", "Cliente2", "NomCli1", "Docum1", "Docum2", "Fecha1", "Fecha2",
          "CodImp1", "CodImp2", "NomImp2", "FechaFactu", "File1", "Impresora", "Puerto",
          "Configurar"},
         {}},
        {"FEmiFac3", &kCamposFEmiFac3,
         {"Cliente1", "Docum1", "Fecha2", "FechaFactu", "File1"},
         {"Cliente2", "CodImp1", "CodImp2"}},
        {"FActFac", &kCamposFActFac,
         {"Cliente1", "Cliente2", "Nombre1", "Nombre2", "Docum2", "Fecha1"},
         {"NomCli1", "CodImp1", "FechaFactu", "File1", "Configurar"}},
        {"FRepFac", &kCamposFRepFac,
         {"Cliente2", "CodImp1", "CodImp2", "File1"},
         {"FechaFactu"}},
        {"listados", &kCamposListadoFacturas,
         {"Cliente1", "Cliente2", "Docum1", "Fecha2"},
         {"CodImp1", "FechaFactu", "File1"}},
    };
    for (const auto& c : casos) {
        Anfitriona v(*c.campos);
        for (const QString& nombre : c.tiene)
            QVERIFY2(v.buscaControl(nombre), qPrintable(QString(c.ventana) + ": " + nombre));
        for (const QString& nombre : c.falta)
            QVERIFY2(!v.buscaControl(nombre), qPrintable(QString(c.ventana) + ": " + nombre));
    }
}

void TestRangoFacturacion::valoresAlAbrir()
{
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    auto* v = new Anfitriona(kCamposFEmiFac);
    FormDriver d(v);
    QCOMPARE(d.texto("Cliente1"), QString("A1"));
    QCOMPARE(d.texto("NomCli1"), QString("PRIMERO"));
    QCOMPARE(d.texto("Cliente2"), QString("ZZ9"));
    QCOMPARE(d.texto("NomCli2"), QString("NOVENO"));
    // Only the last print code: customers without one stay inside the range.
    QCOMPARE(d.texto("CodImp1"), QString());
    QCOMPARE(d.texto("NomImp1"), QString());
    QCOMPARE(d.texto("CodImp2"), QString("IMP9"));
    QCOMPARE(d.texto("NomImp2"), QString("IMPRESION NUEVE"));
    for (const char* f : {"Fecha1", "Fecha2", "FechaFactu"})
        QCOMPARE(d.texto(f), hoy());
    QCOMPARE(v->rango->modelo(), QString("Normal.Fac"));
    QVERIFY(d.control("Impresora") && d.control("Puerto"));
    QVERIFY(d.captura(QStringLiteral(APP_TEST_OUTPUT_DIR "/sales/RangoFacturacion.png")));
    QCOMPARE(cajas.count(), 0);
}

void TestRangoFacturacion::teclasDeLasCajas()
{
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    auto* v = new Anfitriona(kCamposFEmiFac);
    FormDriver d(v);

    // An unknown customer empties the box, which keeps the focus; a known one shows its name.
    d.escribe("Cliente2", "NOEXISTE");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente2"), QString());
    QCOMPARE(d.foco(), QString("Cliente2"));
    d.escribe("Cliente2", "m5");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente2"), QString("M5"));
    QCOMPARE(d.texto("NomCli2"), QString("QUINTO"));
    // An empty first customer is a range end as it stands.
    d.escribe("Cliente1", "");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente1"), QString());
    QVERIFY(d.foco() != QString("Cliente1"));

    // A print code that does not exist empties box and name and lets the focus go on.
    d.escribe("CodImp2", "XX");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("CodImp2"), QString());
    QCOMPARE(d.texto("NomImp2"), QString());
    QVERIFY(d.foco() != QString("CodImp2"));
    d.escribe("CodImp1", "imp1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("CodImp1"), QString("IMP1"));
    QCOMPARE(d.texto("NomImp1"), QString("IMPRESION UNO"));

    // Numbers: letters never reach the box; Enter right-aligns in six characters.
    d.escribe("Docum1", "1a2");
    QCOMPARE(d.texto("Docum1"), QString("12"));
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Docum1"), QString("    12"));
    QCOMPARE(v->rango->numero("Docum1"), QString("    12"));
    d.escribe("Docum2", "7");
    QCOMPARE(v->rango->numero("Docum2"), QString("     7"));  // typed without Enter

    // Up in a date box holding the 31st of February: the date message, the focus stays.
    d.escribe("Fecha1", "31/02/24");
    cajas.clear();
    d.pulsa(Qt::Key_Up);
    QCOMPARE(cajas.lastPrompt(), QString::fromUtf8("¡¡¡ FECHA INCORRECTA !!!"));
    QCOMPARE(d.foco(), QString("Fecha1"));
    d.escribe("Fecha1", "01/03/24");
    d.pulsa(Qt::Key_Up);
    QCOMPARE(v->rango->fecha("Fecha1"), QDate(2024, 3, 1));
    // The invoice date is also checked on Enter.
    d.escribe("FechaFactu", "32/01/24");
    cajas.clear();
    d.pulsa(Qt::Key_Return);
    QCOMPARE(cajas.count(), 1);
    QCOMPARE(d.foco(), QString("FechaFactu"));
}

void TestRangoFacturacion::serieYPropuesta()
{
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    auto* v = new Anfitriona(kCamposFEmiFac);
    FormDriver d(v);
    db::sesion().TipoDocumento = "C";
    db::sesion().ClaseDocumento = "A";
    // A series of the notes: the numbers and dates of its pending notes are proposed.
    db::sesion().SerieDocumento = "A";
    d.escribe("SeriePan", " a");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(v->series, QStringList{"A"});
    QCOMPARE(d.texto("SeriePan"), QString("A"));
    QCOMPARE(d.texto("Docum1"), QString("     4"));
    QCOMPARE(d.texto("Docum2"), QString("    17"));
    QCOMPARE(d.texto("Fecha1"), QString("02/03/24"));
    QCOMPARE(d.texto("Fecha2"), QString("20/03/24"));
    // A series without notes keeps the four boxes as they were.
    d.escribe("Docum1", "3");
    db::sesion().SerieDocumento = "B";
    d.escribe("SeriePan", "b");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Docum1"), QString("3"));
    QCOMPARE(d.texto("Docum2"), QString("    17"));
    QCOMPARE(d.texto("Fecha1"), QString("02/03/24"));
}

void TestRangoFacturacion::faltanDatosOModelo()
{
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    {
        auto* v = new Anfitriona(kCamposFEmiFac);
        FormDriver d(v);
        d.escribe("Docum1", "1");
        // "Configurar" with an empty second number: the message and no printer dialog.
        d.clic("Configurar");
        QCOMPARE(cajas.lastPrompt(), QString(RangoFacturacion::kFaltanDatos));
        QVERIFY(!v->rango->compruebaDatos());
        d.escribe("Docum2", "9");
        QVERIFY(v->rango->compruebaDatos());
    }
    // A models folder without invoice models: no model, and the check refuses.
    QDir modelos(emp.carpetaDatos() + "/Modelos");
    for (const QString& f : modelos.entryList({"*.fac"}, QDir::Files))
        QVERIFY(QFile::remove(modelos.filePath(f)));
    auto* v = new Anfitriona(kCamposFEmiFac);
    FormDriver d(v);
    QCOMPARE(v->rango->modelo(), QString());
    d.escribe("Docum1", "1");
    d.escribe("Docum2", "9");
    cajas.clear();
    QVERIFY(!v->rango->compruebaDatos());
    QCOMPARE(cajas.lastPrompt(), QString(RangoFacturacion::kFaltanDatos));
}

// The row an invoicing window holds across its series' Enter: a row locked by another
// workstation is waited for (the lock message, then taken once the other lets it go), a
// deleted series is told and nothing is held, and a held row is given back.
void TestRangoFacturacion::filaRetenida()
{
    EmpresaPrueba emp;
    datos(emp);
    dao::Database otra = dao::Database::open(db::sesion().RutaBaseEmpresa, false, false,
                                             db::ConexionEmpresa());
    const auto bloqueadaParaOtra = [] {
        return bloqueadaParaOtro(db::sesion().RutaBaseEmpresa, "Series", "SerCodKey", {"A"});
    };

    dao::Recordset suya = otra.openTable("Series");
    suya.setIndex("SerCodKey");
    suya.seek(dao::SeekOp::Equal, {"A"});
    suya.setLockEdits(true);
    suya.edit();
    QStringList avisos;
    const vb::MsgBoxHandler anterior = vb::msgBoxHandler();
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) {
        avisos << c.prompt;
        if (suya.editMode() != dao::EditMode::None) suya.cancelUpdate();  // the other lets go
        return QVariant(int(vb::vbOK));
    });
    FilaRetenida fila;
    const bool tomada = fila.tomaSerie("A");
    vb::setMsgBoxHandler(anterior);
    QVERIFY(tomada);
    QCOMPARE(avisos, QStringList{QString::fromUtf8(engine::kMensajeBloqueo)});
    QVERIFY(fila.retenida());
    QVERIFY(bloqueadaParaOtra());

    fila.libera();
    QVERIFY(!fila.retenida());
    QVERIFY(!bloqueadaParaOtra());

    ScriptedMsgBox cajas;
    QVERIFY(fila.tomaSerie("A"));
    QVERIFY(!fila.tomaSerie("Z"));  // lets go of A first
    QCOMPARE(cajas.lastPrompt(), QString("Registro de series ha sido suprimido por otro usuario"));
    QVERIFY(!fila.retenida());
    QVERIFY(!bloqueadaParaOtra());
    QCOMPARE(fila.toma("Clientes", "CliCodKey", "NADIE"), FilaRetenida::Toma::NoExiste);
    fila.cierra();
}

QTEST_MAIN(TestRangoFacturacion)
#include "test_rangofacturacion.moc"
