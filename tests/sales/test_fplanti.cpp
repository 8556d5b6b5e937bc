// The template window's grids: what each line cell accepts, proposes and recomputes (kinds of
// line, warehouse price with its margin, second codes, decimal marks, refusals), the
// assignment cells, the template box that opens the name tables for an unknown code, delete
// with its question, sort and search.

#include <QtTest>

#include <QTabWidget>

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "sales/FPlanti.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

enum { ColCod = 1, ColTipo, ColAlm, ColRef, ColDes, ColCan, ColPre, ColDto, ColCom, ColImp };

void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = QStringLiteral(APP_SOURCE_DIR) + "/data";
    s.FormatoCantidad = s.FormatoPrecio = s.FormatoPorcentaje = s.FormatoImporte = "#,##0.00";
    e.alta("NomPla", {{"NPlaCod", "P1"}, {"NPlaNom", "MENSUAL"}});
    e.alta("NomPla", {{"NPlaCod", "P2"}, {"NPlaNom", "TRIMESTRAL"}});
    e.alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "CENTRAL"}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "Tornillo"}, {"ArtCod2", "8412345678905"}});
    e.alta("Articulo", {{"ArtCod", "ART2"}, {"ArtNom", "SIN ALMACEN"}});
    e.alta("Articulo", {{"ArtCod", "ART3"}, {"ArtNom", "TUERCA"}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmPreV", 10.0}, {"AlmBen", 25.0}, {"AlmPreM", 4.0}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART3"}, {"AlmPreV", 10.0}, {"AlmBen", 0.0}});
    e.alta("Clientes", {{"CliCod", "C10"}, {"CliNom", "Ferreteria Sur"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Clientes", {{"CliCod", "C20"}, {"CliNom", "ALMACENES NORTE"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Clientes", {{"CliCod", "C30"}, {"CliNom", "BLOQUEADO SA"}, {"CliBlo", true}, {"CliBloObs", "IMPAGOS"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
}

// The stored line shown in a row of the grid, as field -> value.
QVariantMap linea(forms::Rejilla* r, int fila) {
    QVariantMap m;
    const QStringList campos = r->fuente()->campos();
    const QVariantList v = r->valoresFila(fila);
    for (int i = 0; i < campos.size(); ++i) m.insert(campos[i], v.value(i));
    return m;
}

// A stand-in for the name tables, so that the tests see when it opens and with which code.
struct NombresAbiertos {
    QStringList codigos;
    NombresAbiertos() {
        forms::registraFormulario("FichNom", [] { return new forms::FormBase("FichNom"); });
    }
    void espera() {
        FormDriver::cuandoAbraModal([this](FormDriver& m) {
            codigos << db::sesion().CodigoPasado;
            m.cierra();
        });
    }
};

}  // namespace

class TestFPlanti : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::registraVentanasConsulta();
        reports::registraFormularios();
        sales::registraPlantillas();
    }

    // The listing of each tab: its report over every row, no selection; the run tab none.
    void listados() {
        EmpresaMotor e;
        datos(e);
        e.alta("PlanCab", {{"PCCod", "P1"}, {"PCCli", "C10"}, {"PCCliNom", "FERRETERIA SUR"}});
        e.alta("PlanLin", {{"PLCod", "P1"}, {"PLTLin", "3"}, {"PLDes", "UNO"}});
        e.alta("PlanLin", {{"PLCod", "P2"}, {"PLTLin", "2"}, {"PLDes", "DOS"}, {"PLCan", 2.0}, {"PLPre", 3.0}, {"PLImp", 6.0}});
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FPlanti);
        auto* w = static_cast<sales::FPlanti*>(d.form());
        const struct {
            int tab;
            const char* informe;
            int filas;
        } casos[] = {{4, nullptr, 0}, {0, "PlanCab.rpt", 1}, {1, "PlanCab.rpt", 1}, {2, "PlanLin.rpt", 2},
                     {3, "PlanLin2.rpt", 2}};
        QString informe;
        int filas = -1;
        bool deshabilitada = false, formulaVacia = false;
        for (const auto& c : casos) {
            w->muestraPestana(c.tab);
            informe.clear();
            // The viewer's action stays queued while a tab opens no viewer.
            if (FormDriver::accionesModalesPendientes() == 0)
                FormDriver::cuandoAbraModal([&](FormDriver& visor) {
                    const reports::PeticionInforme& p = *reports::InformeActual;
                    informe = QFileInfo(p.ArchivoInforme).fileName();
                    formulaVacia = p.FormulaSeleccion.isEmpty() && p.CamposOrden[0].isEmpty();
                    filas = reports::construyeInforme(p, true).recordCount;
                    deshabilitada = !w->isEnabled();
                    visor.cierra();
                });
            d.pulsaBoton("Toolbar1", "Listado");
            if (!c.informe) {
                QCOMPARE(FormDriver::accionesModalesPendientes(), 1);
                QVERIFY(informe.isEmpty());
                continue;
            }
            QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
            QVERIFY(formulaVacia);
            QCOMPARE(informe, QString(c.informe));
            QCOMPARE(filas, c.filas);
            QVERIFY(deshabilitada);
            QVERIFY(w->isEnabled());
        }
        QCOMPARE(cajas.count(), 0);
    }

    // Each cell of a line goes through the checks before it is stored and the line is
    // recomputed after: a table of lines typed cell by cell into the template's grid.
    void celdasDeLinea() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FPlanti);
        auto* w = static_cast<sales::FPlanti*>(d.form());
        w->muestraPestana(2);
        d.escribe("PLCod", "p1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("PLCod"), QString("P1"));
        QCOMPARE(d.texto("NomPla"), QString("MENSUAL"));
        forms::Rejilla* r = w->rejilla("TDBGLin");
        QVERIFY(r->isEnabled());
        QCOMPARE(d.foco(), QString("TDBGLin"));

        struct Celda {
            int columna;
            QString valor;
        };
        const struct Caso {
            const char* nombre;
            QList<Celda> celdas;
            QVariantMap esperado;
        } casos[] = {
            {"texto: sin almacen ni referencia, cifras a cero",
             {{ColTipo, "3"}, {ColDes, "Cuota de mantenimiento"}},
             {{"PLCod", "P1"}, {"PLTLin", "3"}, {"PLAlm", ""}, {"PLRef", ""}, {"PLDes", "Cuota de mantenimiento"},
              {"PLCan", 0.0}, {"PLPre", 0.0}, {"PLDto", 0.0}, {"PLCom", 0.0}, {"PLImp", 0.0}}},
            {"articulo: precio de venta mas su margen, nombre del articulo",
             {{ColTipo, "1"}, {ColAlm, "a1"}, {ColRef, "art1"}, {ColCan, "2"}},
             {{"PLAlm", "A1"}, {"PLRef", "ART1"}, {"PLDes", "TORNILLO"}, {"PLPre", 12.5}, {"PLImp", 25.0}}},
            {"articulo sin margen: el precio de venta",
             {{ColTipo, "1"}, {ColAlm, "A1"}, {ColRef, "ART3"}, {ColCan, "3"}},
             {{"PLDes", "TUERCA"}, {"PLPre", 10.0}, {"PLImp", 30.0}}},
            {"segundo codigo: el codigo del articulo y su nombre",
             {{ColTipo, "1"}, {ColAlm, "A1"}, {ColRef, "8412345678905"}},
             {{"PLRef", "ART1"}, {"PLDes", "TORNILLO"}, {"PLPre", 12.5}, {"PLImp", 0.0}}},
            {"cantidad con punto decimal; descuento en el importe",
             {{ColTipo, "1"}, {ColAlm, "A1"}, {ColRef, "ART1"}, {ColCan, "1.5"}, {ColDto, "10"}},
             {{"PLCan", 1.5}, {"PLPre", 12.5}, {"PLDto", 10.0}, {"PLImp", 16.88}}},
            {"una cantidad con letra es cero",
             {{ColTipo, "1"}, {ColAlm, "A1"}, {ColRef, "ART1"}, {ColCan, "1a"}},
             {{"PLCan", 0.0}, {"PLImp", 0.0}}},
            {"precio tecleado sustituido al cambiar la cantidad",
             {{ColTipo, "1"}, {ColAlm, "A1"}, {ColRef, "ART3"}, {ColPre, "7,25"}, {ColCan, "4"}},
             {{"PLPre", 10.0}, {"PLImp", 40.0}}},
            {"tipo 2 sobre un articulo: sin almacen ni articulo",
             {{ColTipo, "1"}, {ColAlm, "A1"}, {ColRef, "ART1"}, {ColTipo, "2"}, {ColDes, "Portes"}, {ColCan, "1"},
              {ColPre, "15"}},
             {{"PLTLin", "2"}, {"PLAlm", ""}, {"PLRef", ""}, {"PLDes", "Portes"}, {"PLPre", 15.0}, {"PLImp", 15.0}}},
        };
        for (const Caso& c : casos) {
            const int fila = r->numeroFilas();
            for (const Celda& celda : c.celdas)
                QVERIFY2(r->escribeCelda(fila, celda.columna, celda.valor), c.nombre);
            QCoreApplication::processEvents();
            QCOMPARE(r->numeroFilas(), fila + 1);
            const QVariantMap l = linea(r, fila);
            for (auto it = c.esperado.cbegin(); it != c.esperado.cend(); ++it)
                QVERIFY2(l.value(it.key()) == it.value(),
                         qPrintable(QString("%1: %2 = %3").arg(c.nombre, it.key(), l.value(it.key()).toString())));
        }
        QCOMPARE(cajas.count(), 0);

        // Type "2" and "3" lock the cells they keep empty until the next stored cell.
        const int f = r->numeroFilas();
        QVERIFY(r->escribeCelda(f, ColTipo, "3"));
        QVERIFY(r->columna("PLAlm")->bloqueada && r->columna("PLPre")->bloqueada);
        QVERIFY(!r->columna("PLImp")->bloqueada);
        QVERIFY(r->escribeCelda(f, ColDes, "NOTA"));
        QVERIFY(!r->columna("PLAlm")->bloqueada);
        // The description of a text line sends the cursor to the next row.
        QCoreApplication::processEvents();
        QCOMPARE(r->filaActual(), f + 1);
    }

    // Typed from the keyboard: the key that loaded the grid is spent; a text line typed as
    // "3" Enter jumps to its description, and the description to the next line.
    void tecladoEnLaRejilla() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FPlanti);
        auto* w = static_cast<sales::FPlanti*>(d.form());
        w->muestraPestana(2);
        d.escribe("PLCod", "P1");
        d.pulsa(Qt::Key_Return);
        forms::Rejilla* r = w->rejilla("TDBGLin");
        d.teclea("9");  // spent: the grid was just loaded
        QCOMPARE(e.filas("PlanLin"), 0);
        r->setFilaActual(r->numeroFilas());
        r->setColumnaActual(ColTipo);
        d.teclea("3");
        d.pulsa(Qt::Key_Return);
        QTRY_COMPARE(r->columnaActual(), int(ColDes));
        QCOMPARE(d.foco(), QString("TDBGLin"));
        QCOMPARE(e.filas("PlanLin"), 1);
        d.teclea("Aviso");
        d.pulsa(Qt::Key_Return);
        QTRY_COMPARE(r->filaActual(), 1);
        QCOMPARE(r->columnaActual(), int(ColTipo));
        const QVariantMap l = linea(r, 0);
        QCOMPARE(l.value("PLDes").toString(), QString("Aviso"));
        QCOMPARE(l.value("PLTLin").toString(), QString("3"));
        QCOMPARE(cajas.count(), 0);
    }

    // Refused cells: the message of their check, nothing stored, the line as it was.
    void celdasRechazadas() {
        EmpresaMotor e;
        datos(e);
        e.alta("PlanLin", {{"PLCod", "P1"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "ART1"}, {"PLDes", "TORNILLO"},
                           {"PLCan", 1.0}, {"PLPre", 12.5}, {"PLImp", 12.5}});
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FPlanti);
        auto* w = static_cast<sales::FPlanti*>(d.form());
        w->muestraPestana(2);
        d.escribe("PLCod", "P1");
        d.pulsa(Qt::Key_Return);
        forms::Rejilla* r = w->rejilla("TDBGLin");
        QCOMPARE(r->numeroFilas(), 1);
        // The tab shows every line until a template is chosen: nothing typed there moves a line
        // out of its template.
        w->muestraPestana(2);
        QCOMPARE(r->numeroFilas(), 1);
        QVERIFY(!r->escribeCelda(0, ColDes, "OTRA"));
        QCOMPARE(cajas.lastPrompt(), QString("Debe de introducir código de plantilla. Pulse una tecla. "));
        QCOMPARE(e.consulta("SELECT PLCod, PLDes FROM PlanLin")[0]["PLCod"].toString(), QString("P1"));
        d.escribe("PLCod", "P1");
        d.pulsa(Qt::Key_Return);
        const struct {
            int fila, columna;
            const char* valor;
            const char* mensaje;
        } casos[] = {
            {0, ColRef, "ART2", "Debe de introducir el articulo. Pulse una tecla. "},
            {0, ColRef, "NOEXISTE", "Debe de introducir el articulo. Pulse una tecla. "},
            {0, ColRef, "", "El campo de Referencia no puede estar vacío. Pulse una tecla. "},
            {0, ColAlm, "ZZ", "Debe de introducir Almacen. Pulse una tecla. "},
            {0, ColTipo, "4", "Debe de introducir el Tipo de Linea. Pulse una tecla. "},
            {1, ColCan, "2", "Debe de introducir el Tipo de Linea. Pulse una tecla. "},
        };
        for (const auto& c : casos) {
            cajas.clear();
            QVERIFY2(!r->escribeCelda(c.fila, c.columna, c.valor), c.valor);
            QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(c.mensaje));
        }
        const QVariantMap l = linea(r, 0);
        QCOMPARE(l.value("PLRef").toString(), QString("ART1"));
        QCOMPARE(l.value("PLAlm").toString(), QString("A1"));
        QCOMPARE(l.value("PLTLin").toString(), QString("1"));
        QCOMPARE(r->numeroFilas(), 1);
        // An article line without its article refuses the later cells.
        QVERIFY(r->escribeCelda(1, ColTipo, "1"));
        cajas.clear();
        QVERIFY(!r->escribeCelda(1, ColCan, "3"));
        QCOMPARE(cajas.lastPrompt(), QString("Debe de introducir el Almacen y la referencia. Pulse una tecla. "));

        // The all-lines grid: a line without template is refused at its first cell; an
        // unknown template opens the name tables and is refused.
        NombresAbiertos nombres;
        w->muestraPestana(3);
        forms::Rejilla* r2 = w->rejilla("TDBGLin2");
        const int n = r2->numeroFilas();
        cajas.clear();
        QVERIFY(!r2->escribeCelda(n, ColTipo, "1"));
        QCOMPARE(cajas.lastPrompt(), QString("Debe de introducir código de plantilla. Pulse una tecla. "));
        nombres.espera();
        QVERIFY(!r2->escribeCelda(n, ColCod, "nueva"));
        QCOMPARE(nombres.codigos, QStringList{"NUEVA"});
        QCOMPARE(r2->numeroFilas(), n);
        QVERIFY(r2->escribeCelda(n, ColCod, "p2"));
        QVERIFY(r2->escribeCelda(n, ColTipo, "3"));
        QCOMPARE(linea(r2, n).value("PLCod").toString(), QString("P2"));
        QCOMPARE(e.filas("PlanLin"), 3);
    }

    // The template box: an unknown code opens the name tables and loads nothing; Esc in the
    // grid gives the box back; a double click on an assignment shows its template's lines.
    void cajaDePlantillaYDobleClic() {
        EmpresaMotor e;
        datos(e);
        e.alta("PlanCab", {{"PCCod", "P2"}, {"PCCli", "C10"}, {"PCCliNom", "FERRETERIA SUR"}});
        e.alta("PlanLin", {{"PLCod", "P1"}, {"PLTLin", "3"}, {"PLDes", "UNO"}});
        e.alta("PlanLin", {{"PLCod", "P2"}, {"PLTLin", "3"}, {"PLDes", "DOS"}});
        e.alta("PlanLin", {{"PLCod", "P2"}, {"PLTLin", "3"}, {"PLDes", "TRES"}});
        ScriptedMsgBox cajas;
        NombresAbiertos nombres;
        FormDriver d(new sales::FPlanti);
        auto* w = static_cast<sales::FPlanti*>(d.form());
        QCOMPARE(w->pestana(), 0);
        QCOMPARE(w->rejilla("TDBGLin2")->numeroFilas(), 3);
        w->muestraPestana(2);
        QCOMPARE(d.foco(), QString("PLCod"));
        nombres.espera();
        d.escribe("PLCod", "px");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(nombres.codigos, QStringList{"PX"});
        QCOMPARE(d.texto("NomPla"), QString());
        QCOMPARE(d.foco(), QString("PLCod"));

        d.escribe("PLCod", "P2");
        d.pulsa(Qt::Key_Return);
        forms::Rejilla* r = w->rejilla("TDBGLin");
        QCOMPARE(r->numeroFilas(), 2);
        QCOMPARE(d.foco(), QString("TDBGLin"));
        // The key after loading is spent, then Esc returns to the box.
        d.pulsa(Qt::Key_Down);
        d.pulsa(Qt::Key_Escape);
        QVERIFY(d.abierto());
        QCOMPARE(d.foco(), QString("PLCod"));
        QVERIFY(!r->isEnabled());

        w->muestraPestana(0);
        forms::Rejilla* cab = w->rejilla("TDBGCab");
        d.form()->setTexto("PLCod", "P1");
        d.form()->setTexto("NomPla", QString());
        emit cab->doubleClicked(cab->model()->index(0, 1));
        QCoreApplication::processEvents();
        QCOMPARE(w->pestana(), 2);
        QCOMPARE(d.texto("PLCod"), QString("P2"));
        QCOMPARE(d.texto("NomPla"), QString("TRIMESTRAL"));
        QCOMPARE(r->numeroFilas(), 2);
        QVERIFY(r->isEnabled());
        QCOMPARE(d.foco(), QString("TDBGLin"));
    }

    // The assignment grids: the customer's name copied, an empty customer taken from the
    // search box, the template of the template tab forced, unknown customers refused without
    // a message and unknown templates sent to the name tables.
    void celdasDeAsignacion() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        NombresAbiertos nombres;
        FormDriver d(new sales::FPlanti);
        auto* w = static_cast<sales::FPlanti*>(d.form());
        forms::Rejilla* cab = w->rejilla("TDBGCab");
        // A blocked customer in the search box is refused with its note.
        d.escribe("MiCliente", "C30");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(), QString("CLIENTE BLOQUEADO IMPAGOS"));
        QCOMPARE(d.texto("MiCliente"), QString());
        d.escribe("MiCliente", "c20");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("MiCliente"), QString("C20"));
        QCOMPARE(d.texto("Nombre"), QString("ALMACENES NORTE"));
        cajas.clear();

        QVERIFY(cab->escribeCelda(0, 1, "p1"));      // new row: template first
        QVERIFY(cab->escribeCelda(0, 4, "X1"));
        QList<QVariantMap> filas = e.consulta("SELECT * FROM PlanCab");
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0]["PCCod"].toString(), QString("P1"));
        QCOMPARE(filas[0]["PCCli"].toString(), QString("C20"));  // from the search box
        QCOMPARE(filas[0]["PCCliNom"].toString(), QString());    // without its name
        QCOMPARE(filas[0]["PCCon"].toString(), QString("X1"));
        QVERIFY(!cab->escribeCelda(0, 2, "NADIE"));
        QCOMPARE(cajas.count(), 0);
        QVERIFY(cab->escribeCelda(0, 2, "c10"));
        filas = e.consulta("SELECT * FROM PlanCab");
        QCOMPARE(filas[0]["PCCli"].toString(), QString("C10"));
        QCOMPARE(filas[0]["PCCliNom"].toString(), QString("FERRETERIA SUR"));
        nombres.espera();
        QVERIFY(!cab->escribeCelda(0, 1, "nueva"));
        QCOMPARE(nombres.codigos, QStringList{"NUEVA"});
        QCOMPARE(e.consulta("SELECT PCCod FROM PlanCab")[0]["PCCod"].toString(), QString("P1"));

        // The template tab: every row belongs to the template of its box.
        w->muestraPestana(1);
        QCOMPARE(d.foco(), QString("MiPlantilla"));
        d.escribe("MiPlantilla", "P2");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Nombre2"), QString("TRIMESTRAL"));
        forms::Rejilla* cab2 = w->rejilla("TDBGCab2");
        QCOMPARE(cab2->numeroFilas(), 0);
        QVERIFY(cab2->escribeCelda(0, 2, "C20"));
        QVERIFY(cab2->escribeCelda(0, 1, "P1"));
        filas = e.consulta("SELECT * FROM PlanCab WHERE PCCli = 'C20'");
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0]["PCCod"].toString(), QString("P2"));
        QCOMPARE(filas[0]["PCCliNom"].toString(), QString("ALMACENES NORTE"));
    }

    // Delete asks first; an assignment goes without its template's lines; a line goes alone;
    // the tabs of all lines and of the run delete nothing.
    void borrar() {
        EmpresaMotor e;
        datos(e);
        e.alta("PlanCab", {{"PCCod", "P1"}, {"PCCli", "C10"}});
        e.alta("PlanCab", {{"PCCod", "P1"}, {"PCCli", "C20"}});
        e.alta("PlanLin", {{"PLCod", "P1"}, {"PLTLin", "3"}, {"PLDes", "UNO"}});
        e.alta("PlanLin", {{"PLCod", "P1"}, {"PLTLin", "3"}, {"PLDes", "DOS"}});
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FPlanti);
        auto* w = static_cast<sales::FPlanti*>(d.form());
        forms::Rejilla* cab = w->rejilla("TDBGCab");
        cab->setFilaActual(0);
        cajas.answer(vb::vbNo);
        d.pulsaBoton("Toolbar1", "Borrar");
        QCOMPARE(cajas.lastPrompt(), QString("¿Suprimir registro actual?"));
        QCOMPARE(e.filas("PlanCab"), 2);
        for (int i = 0; i < 2; ++i) {
            cab->setFilaActual(0);
            cajas.answer(vb::vbYes);
            d.pulsaBoton("Toolbar1", "Borrar");
        }
        QCOMPARE(e.filas("PlanCab"), 0);
        QCOMPARE(e.filas("PlanLin"), 2);  // the last assignment gone, the lines stay

        cajas.clear();
        w->muestraPestana(3);
        w->rejilla("TDBGLin2")->setFilaActual(0);
        d.pulsaBoton("Toolbar1", "Borrar");
        QCOMPARE(cajas.count(), 0);
        QCOMPARE(e.filas("PlanLin"), 2);

        w->muestraPestana(2);
        d.escribe("PLCod", "P1");
        d.pulsa(Qt::Key_Return);
        forms::Rejilla* r = w->rejilla("TDBGLin");
        r->setFilaActual(0);
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", "Borrar");
        QCOMPARE(r->numeroFilas(), 1);
        QCOMPARE(e.consulta("SELECT PLDes FROM PlanLin")[0]["PLDes"].toString(), QString("DOS"));
    }

    // Sorting by the cursor's column both ways, and the search highlight of the cells that
    // match the boxes.
    void ordenYLocalizar() {
        EmpresaMotor e;
        datos(e);
        e.alta("PlanCab", {{"PCCod", "P2"}, {"PCCli", "C10"}, {"PCCliNom", "FERRETERIA SUR"}});
        e.alta("PlanCab", {{"PCCod", "P1"}, {"PCCli", "C20"}, {"PCCliNom", "ALMACENES NORTE"}});
        e.alta("PlanCab", {{"PCCod", "P3"}, {"PCCli", "C30"}, {"PCCliNom", "FERRETERIA ESTE"}});
        ScriptedMsgBox cajas;
        FormDriver d(new sales::FPlanti);
        auto* w = static_cast<sales::FPlanti*>(d.form());
        forms::Rejilla* cab = w->rejilla("TDBGCab");
        QCOMPARE(cab->valor(0, "PCCli").toString(), QString("C10"));
        cab->setColumnaActual(1);
        d.pulsaBoton("Toolbar2", "Descendente");
        QCOMPARE(cab->valor(0, "PCCod").toString(), QString("P3"));
        d.pulsaBoton("Toolbar2", "Ascendente");
        QCOMPARE(cab->valor(0, "PCCod").toString(), QString("P1"));

        d.form()->setTexto("Nombre", "ferreteria*");
        d.pulsaBoton("Toolbar2", "Localizar");
        auto negrita = [cab](int fila, int col) {
            return cab->model()->data(cab->model()->index(fila, col), Qt::FontRole).value<QFont>().bold();
        };
        int marcadas = 0;
        for (int f = 0; f < 3; ++f) marcadas += negrita(f, 3) ? 1 : 0;
        QCOMPARE(marcadas, 2);
        QVERIFY(!negrita(0, 2));
    }
};

QTEST_MAIN(TestFPlanti)
#include "test_fplanti.moc"
