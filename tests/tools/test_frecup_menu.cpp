// The recovery window as a user runs it: opened from its menu entry (exclusive process
// "RECUPERACION DE DATOS"), the question with the database path, the run with every option,
// the problem list in the report viewer (also written to PDF and read back), the success text,
// the user's rows gone afterwards and the company open again; a second workstation refused.

#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Geometria.h"
#include "platform/forms/Registro.h"
#include "platform/report/Viewer.h"
#include "reports/CRXI.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"
#include "tools/fRecup.h"

namespace {

// Takes the window captures and the exported PDF lists, which are read back from here.
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/tools/";

// Adds one row to the open company without going through a window, so codes that exist nowhere can
// be stored. The given values are set after NuevoRegistroVacio and replace what it put in those
// fields.
void alta(const QString& tabla, const QVariantMap& valores) {
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    rs.addNew();
    engine::NuevoRegistroVacio(rs);
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) rs.setValue(it.key(), it.value());
    rs.update();
}

// Gives 0 both for an empty result and for a stored zero, so the checks that expect 0 use COUNT or
// a row known to exist.
double num(const QString& sql, const QVariantList& p = {}) {
    dao::Recordset r = engine::baseEmpresa().openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.eof() ? 0 : r.value(0).toDouble();
}

}  // namespace

// The recovery window is modal: ejecutaEntrada returns once it has closed. Each menu test
// therefore hands its steps to cuandoAbraModal beforehand, collects the results in local variables
// and checks them after the call.
class TestFRecupMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        tools::registraFormularios();
        QDir().mkpath(kSalida);
    }

    // The complete path with the options as they come. The data holds two faults: a stock figure
    // that does not match the movements, and a movement of a client that does not exist.
    void desdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "CENTRAL"}});
        alta("Articulo", {{"ArtCod", "T1"}, {"ArtNom", "TORNILLO"}});
        // 77 is wrong on purpose. The single movement is an output of 4, so the rebuilt figure
        // must be -4.
        alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "T1"}, {"AlmSer", "N"}, {"AlmSAct", 77.0}});
        // The client code O'B is in no Clientes row, which produces the problem sentence. Its
        // apostrophe also tests that codes are quoted properly when the run looks them up.
        alta("Histo", {{"HisTip", "C"}, {"HisLin", "ALB"}, {"HisTLin", "1"}, {"HisTMov", "SF"},
                       {"HisEst", "A"}, {"HisAlm", "A1"}, {"HisRef", "T1"}, {"HisPer", "O'B"},
                       {"HisCan", 4.0}, {"HisImp", 8.0}, {"HisFec", QDate(2024, 6, 3)}});
        menu->refrescaDisponibles();
        QVERIFY(menu->accionMenu("UtlRec")->isEnabled());
        // Kept before the run, which closes and reopens the company; it is compared with the
        // label, the question and the lock check.
        const QString ruta = db::sesion().RutaBaseEmpresa;

        // Declared outside the callbacks, which fill them by reference while ejecutaEntrada is
        // still running.
        QString final, lista, pdf;
        bool visto = false, visor = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.form()->objectName(), QString("fRecup"));
            QCOMPARE(d.form()->windowTitle(), QString("Recuperación de Datos"));
            QCOMPARE(db::sesion().ProgramaActivo, QString("PRECUP"));
            // The window shows the path of the database it is about to work on.
            QCOMPARE(d.texto("Label1", 3), ruta);
            // chkPack is a control array, so its boxes are told apart by index. Both start ticked,
            // and Verificar is the one option that does not.
            QVERIFY(d.marcado("chkPack", 1) && d.marcado("chkRep") && d.marcado("chkAcu"));
            QVERIFY(!d.marcado("Verificar") && d.marcado("chkPack", 0));
            QVERIFY(d.form()->width() <= 1366 && d.form()->height() <= 768);
            QVERIFY(d.habilitado("Verificar") && d.habilitado("chkPack", 0));
            QVERIFY(d.captura(kSalida + "fRecup.png"));
            // The problem list, in the viewer, once the run has ended.
            FormDriver::cuandoAbraModal([&](FormDriver& v) {
                visor = true;
                // The cast is not checked, so this relies on the viewer being the next modal
                // window to open after the callback is set.
                auto* crxi = static_cast<reports::CRXI*>(v.form());
                lista = crxi->visor()->document().plainText();
                pdf = kSalida + "LisErr.pdf";
                // Exported while the viewer is open; the run goes on once it closes, and the
                // user's problem rows are deleted afterwards.
                crxi->visor()->exportPdf(pdf);
                v.cierra();
            });
            // The answer is queued before the click, because the question appears inside it.
            cajas.answer(vb::vbYes);
            d.clic("cmnOk");
            // The click returns when the run has ended, so the label already holds the final text.
            final = d.texto("frLabel", 0);
            QVERIFY(!d.visible("lblCopia"));
            QVERIFY(d.captura(kSalida + "fRecup_final.png"));
            // Ready for another run.
            QVERIFY(d.habilitado("cmnOk") && d.habilitado("chkPack", 1) && d.habilitado("Verificar"));
            // Closes the modal window, which lets ejecutaEntrada return.
            d.clic("cmnSalir");
        });
        menu->ejecutaEntrada("UtlRec");
        // Both flags are needed: a callback that never ran would leave its checks undone without
        // failing the test.
        QVERIFY(visto);
        QVERIFY(visor);
        QVERIFY2(cajas.contains("¿Desea continuar: " + ruta), qPrintable(cajas.transcript()));
        QCOMPARE(final, QString("Proceso realizado correctamente"));
        // The plain text comes from the viewer's document; the PDF checked next shows that the
        // sentence also survives the export.
        QVERIFY2(lista.contains("Cliente:  O'B No existe el registro. Grabar datos."), qPrintable(lista));
        const QString texto = pdftools::text(pdf);
        QVERIFY2(texto.contains("No existe el registro. Grabar datos."), qPrintable(texto));
        // Figures rebuilt, problem rows gone, company open and shared again, process ended.
        QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmCod = 'A1' AND AlmArt = 'T1'"), -4.0);
        // The filter on the user and on the start of the text limits the count to the client
        // problem raised above.
        QCOMPARE(num("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex LIKE 'Cliente%'",
                     {db::sesion().UsuarioActual}), 0.0);
        // An open rsClientes shows that the session's recordsets were opened again after the run,
        // and the next check that the exclusive hold was released.
        QVERIFY(db::sesion().rsClientes.isOpen());
        QVERIFY(!dao::Workspace::isHeldExclusively(ruta));
        QCOMPARE(db::sesion().ProgramaActivo, QString());
        // The packed copy is left beside the database, under the company's code.
        QVERIFY(QFile::exists(QFileInfo(ruta).path() + "/" + db::sesion().EmpresaActual + ".zip"));
    }

    // The counterpart of the run with defaults: with chkPack 1, chkRep and chkAcu unticked,
    // neither the zip nor the stock may change.
    void todasLasOpcionesQuitadas() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "CENTRAL"}});
        // There is no movement behind this stock of 77, so a rebuild could not arrive at it;
        // finding 77 at the end means that none took place.
        alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "T1"}, {"AlmSer", "N"}, {"AlmSAct", 77.0}});
        const QString zip = QFileInfo(db::sesion().RutaBaseEmpresa).path() + "/" +
                            db::sesion().EmpresaActual + ".zip";
        QString final;
        bool visor = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            for (const char* c : {"chkRep", "chkAcu"}) d.clic(c);
            d.clic("chkPack", 1);
            QVERIFY(!d.marcado("chkPack", 1) && !d.marcado("chkRep") && !d.marcado("chkAcu"));
            // The viewer opens even without those options, so it needs its own callback to close
            // it, or the run would wait there.
            FormDriver::cuandoAbraModal([&](FormDriver& v) {
                visor = true;
                v.cierra();
            });
            cajas.answer(vb::vbYes);
            d.clic("cmnOk");
            final = d.texto("frLabel", 0);
            d.clic("cmnSalir");
        });
        menu->ejecutaEntrada("UtlRec");
        QVERIFY(cajas.contains("¿Desea continuar: "));
        QCOMPARE(final, QString("Proceso realizado correctamente"));
        QVERIFY(visor);
        // Nothing packed, nothing rebuilt; the company open again.
        QVERIFY(!QFile::exists(zip));
        QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmCod = 'A1' AND AlmArt = 'T1'"), 77.0);
        QVERIFY(db::sesion().rsAlmacen.isOpen());
    }

    // One fault per rule of the passes: the problem list printed (to PDF) holds each sentence.
    void listaDeProblemasDeCadaRegla() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // These rows are the valid codes: A1, T1, K1, V1, FA, TA and PA. Most faults below pair
        // one of them with a missing code, so that a row breaks one rule and its sentence can be
        // told from the others.
        alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "CENTRAL"}});
        alta("Articulo", {{"ArtCod", "T1"}, {"ArtNom", "TORNILLO"}, {"ArtIva", "ORDINA"}});
        alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "T1"}, {"AlmSer", "N"}});
        // The client exists but its carrier TZ does not. That fault comes out through the client's
        // invoice and collection added below.
        alta("Clientes", {{"CliCod", "K1"}, {"CliNom", "CLIENTE"}, {"CliPais", "N"}, {"CliCriterio", "N"},
                          {"CliTra", "TZ"}});
        alta("Prove", {{"ProCod", "V1"}, {"ProNom", "PROVEEDOR"}});
        alta("Familias", {{"FamCod", "FA"}, {"FamNom", "FAMILIA"}});
        alta("NomTar", {{"NTarCod", "TA"}, {"NTarNom", "TARIFA"}});
        alta("NomPla", {{"NPlaCod", "PA"}, {"NPlaNom", "PLANTILLA"}});
        // AX and AY are each other's superior. Following the chain would never end, so the run
        // must notice the loop, report it and add the commission once.
        alta("Agentes", {{"AgeCod", "AX"}, {"AgeNom", "X"}, {"AgeSup", "AY"}, {"AgeCSup", 1.0}});
        alta("Agentes", {{"AgeCod", "AY"}, {"AgeNom", "Y"}, {"AgeSup", "AX"}, {"AgeCSup", 1.0}});
        // Adds a header and, unless conLineas is false, one line tied to it by type, state,
        // series, client and number. The line is of kind FAC for definition F and ALB for the
        // others.
        const auto documento = [](const char* def, const char* est, const char* per, const char* num,
                                  const char* age, bool conLineas = true) {
            alta("Cabece", {{"CabTip", "C"}, {"CabDef", def}, {"CabEst", est}, {"CabSer", "A"}, {"CabPer", per},
                            {"CabNum", num}, {"CabFac", num}, {"CabAge", age}, {"CabFec", QDate(2024, 6, 1)}});
            if (conLineas)
                alta("Histo", {{"HisTip", "C"}, {"HisDef", def}, {"HisEst", est}, {"HisSer", "A"}, {"HisPer", per},
                               {"HisDoc2", num}, {"HisLin", QString(def) == "F" ? "FAC" : "ALB"}, {"HisTLin", "2"},
                               {"HisTMov", "SF"}, {"HisImp", 10.0}, {"HisCom", 5.0}, {"HisFec", QDate(2024, 6, 3)}});
        };
        // One document with two faults: the missing client KX and the missing agent AZ.
        documento("A", "Z", "KX", "000001", "AZ");       // CLI (history), AGE (headers)
        // The header alone, without lines, which the run reports and deletes.
        documento("A", "A", "K1", "000002", "", false);   // CAB
        // An invoice with no row in Factu: the run removes it together with its lines.
        documento("F", "F", "K1", "000003", "");          // FACBOR
        documento("A", "Z", "K1", "000004", "AX");        // AGESUP
        // The sound invoice. The rows of Factu, Cobros and Liquida numbered 000005 hang from it,
        // and its collection is the one that must survive.
        documento("F", "Z", "K1", "000005", "");          // direct invoice: its collection, TRA
        // State E is reported as an interrupted invoicing, while state Z in the next row is
        // reported because no delivery note 000008 exists.
        alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "K1"}, {"EmiAlb", "000009"},
                        {"EmiFac", "000009"}, {"EmiEst", "E"}});  // EMI
        alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "K1"}, {"EmiAlb", "000008"},
                        {"EmiFac", "000008"}, {"EmiEst", "Z"}});  // EMI2
        alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "000005"}, {"FacCli", "K1"}, {"FacPro", "F"},
                       {"FacPag", "CONTRA"}, {"FacEst", "Z"}});
        // Invoice 000007 has no issued record to match, so it is marked as void.
        alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "000007"}, {"FacCli", "K1"}, {"FacPro", "A"},
                       {"FacEst", "Z"}});                                       // FAC
        // The reverse case: an issued record, type E, for which there is no invoice 000006 of type
        // C.
        alta("Factu", {{"FacTip", "E"}, {"FacSer", "A"}, {"FacNum", "000006"}, {"FacCli", "K1"}});  // FAC2
        // In a row of type F the family code travels in FacPag, and FZ is not in Familias.
        alta("Factu", {{"FacTip", "F"}, {"FacSer", "A"}, {"FacNum", "000005"}, {"FacCli", "K1"},
                       {"FacPag", "FZ"}, {"FacPro", "F"}});                    // FAM
        // Two collections of 8.0: the first has its invoice and stays, the second has none and is
        // deleted.
        for (const char* f : {"000005", "000099"})                             // TRA; COB
            alta("Cobros", {{"CobSer", "A"}, {"CobCli", "K1"}, {"CobFac", f}, {"CobImp", 8.0}, {"CobEst", "I"},
                            {"CobFec", QDate(2024, 6, 5)}, {"CobTip", "R"}, {"CobSEPA", "CORE"}, {"CobRem", " "}});
        alta("Liquida", {{"LiqSer", "A"}, {"LiqCli", "K1"}, {"LiqFac", "000005"}, {"LiqAge", "AW"}});  // AGE
        // The increment comes before the use, so the four rows get the years 2021 to 2024. SalPre
        // says where SalCod is looked up: client, family, supplier or zone.
        int ano = 2020;
        for (const auto& [pre, cod] : QList<std::pair<const char*, const char*>>{
                 {"C", "SC"}, {"F", "SF"}, {"P", "SP"}, {"Z", "SZ"}})
            alta("SalAnu", {{"SalAno", QString::number(++ano)}, {"SalPre", pre}, {"SalCod", cod}});
        // With prefix A the row is keyed by warehouse and article. With G, in the next row, the
        // agent's code sits in SalRAlm and the article is blank.
        alta("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "A"}, {"SalRAlm", "A1"}, {"SalRArt", "SA"}});
        alta("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "G"}, {"SalRAlm", "SG"}, {"SalRArt", " "}});
        // Envios and Fiscal share one sentence; the type, C or P, decides whether it speaks of a
        // client or a supplier.
        alta("Envios", {{"EnvTip", "C"}, {"EnvCli", "EC"}, {"EnvCod", "E1"}});
        alta("Fiscal", {{"FisTip", "P"}, {"FisCli", "FP"}, {"FisCod", "F1"}});
        // The agent AX is valid in both rows; the first fails by its article, the second by its
        // tariff.
        alta("Comision", {{"ComCod", "AX"}, {"ComTar", "TA"}, {"ComRef", "CR"}});
        alta("Comision", {{"ComCod", "AX"}, {"ComTar", "CT"}, {"ComRef", "T1"}});
        // Three ways for a discount to be orphaned, one per row: client, family and table. The
        // column that does not apply is left empty and must raise no sentence of its own.
        alta("DtoFam", {{"DtoCli", "DC"}, {"DtoFam", "FA"}, {"DtoTab", ""}});
        alta("DtoFam", {{"DtoCli", "K1"}, {"DtoFam", "DF"}, {"DtoTab", ""}});
        alta("DtoFam", {{"DtoCli", ""}, {"DtoFam", "FA"}, {"DtoTab", "DT"}});
        alta("RefAlt", {{"RefRef", "RA"}, {"RefAlt", "T1"}});
        alta("RefPro", {{"RefArt", "RP"}, {"RefPro", "V1"}});
        alta("RefPro", {{"RefArt", "T1"}, {"RefPro", "RV"}});
        alta("Tarifas", {{"TarCod", "TA"}, {"TarRef", "TR"}});
        alta("Tarifas", {{"TarCod", "TT"}, {"TarRef", "T1"}});
        // Here the code in TarECod is a client's: the first row has a missing article, the second
        // a missing client.
        alta("TarifasE", {{"TarETip", "C"}, {"TarECod", "K1"}, {"TarERef", "ER"}});
        alta("TarifasE", {{"TarETip", "C"}, {"TarECod", "EK"}, {"TarERef", "T1"}});
        alta("PlanCab", {{"PCCod", "PA"}, {"PCCli", "PK"}});
        alta("PlanCab", {{"PCCod", "PP"}, {"PCCli", "K1"}});
        // The line of type 1 is checked against the warehouse's stock rows, where LR is missing.
        // The next one has no article and fails by its template.
        alta("PlanLin", {{"PLCod", "PA"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "LR"}});
        alta("PlanLin", {{"PLCod", "PL"}, {"PLTLin", "2"}});
        // The wording has to match, but the spacing does not, since blanks are removed from both
        // sides before comparing. The sentence for 000006 is one entry split over two literals
        // with no comma between them.
        const QStringList esperadas{
            "Cliente:  KX No existe el registro. Grabar datos.",
            "Agente:   AZ No existe el registro. Grabar datos.",
            "Cabecera: A K1 000002 Cabecera sin lineas. Borramos el registro.",
            "Factura:  A K1 000003 No existe en el registro de facturas. Borramos la factura y sus lineas.",
            "Agente:   AX Sus agentes superiores vuelven a él. Acumulamos la comisión una sola vez.",
            "EmiFac:   Ser:A Cli:K1 Fac.000009 Alb.000009 Proceso de facturación corrupto. Borramos el registro.",
            "EmiFac:   Ser:A Cli: K1 Fac.000008 Alb.000008 No encuentra cabecera de albarán. Tiene que grabarlo de nuevo.",
            "Cobros:   A K1 000099 No encuentra registro de factura. Borramos registro de cobros.",
            "Transportista: TZ No existe el registro. Grabar datos.",
            "Facturas: A K1 000007 No encuentra registro de factura emitida. Marcamos factura como anulada.",
            "Facturas: A K1 000006 Proceso de facturación corrupto al Emitir facturas. Anulamos el registro. "
            "Compruebe que existe la factura.",
            "Familia:  FZ No existe el registro. Grabar datos.",
            "Agente:   AW No existe el registro. Grabar datos.",
            "Cliente:  SC No existe el registro. Borramos Saldos Anuales.",
            "Familia:  SF No existe el registro. Borramos Saldos Anuales.",
            "Proveedor:  SP No existe el registro. Borramos Saldos Anuales.",
            "Zona:  SZ No existe el registro. Borramos Saldos Anuales.",
            "Almacen:  A1   Referencia:  SA No existe el registro. Borramos Saldos Anuales.",
            "Agente:  SG No existe el registro. Borramos Saldos Anuales.",
            "ENVIO/FISCAL Cliente: EC No existe el registro. Lo Borramos de Códigos de Envío / Fiscal.",
            "ENVIO/FISCAL Proveedor: FP No existe el registro. Lo Borramos de Códigos de Envío / Fiscal.",
            "COMISIONES Referencia: CR No existe la referencia. Borramos registros de Tablas de Comisiones.",
            "COMISIONES Tarifa: CT No existe la tarifa. Borramos registros de Tablas de Comisiones.",
            "DESCUENTOS Cliente: DC No existe el Cliente. Borramos registros de Tablas de Descuentos.",
            "DESCUENTOS Familia: DF No existe la Familia. Borramos registros de Tablas de Descuentos.",
            "DESCUENTOS Tabla: DT No existe la Tabla. Borramos registros de Tablas de Descuentos.",
            "ALTERNATIVAS Referencia: RA No existe la Referencia. Borramos registros de Ref. Alternativas.",
            "REFPROV Referencia: RP No existe la Referencia. Borramos registros de Ref. de Proveedor.",
            "REFPROV Proveedor: RV No existe el Proveedor. Borramos registros de Ref. de Proveedor.",
            "TARIFAS Referencia TR No existe la Referencia. Borramos registros de Tarifas.",
            "TARIFAS Tarifa: TT No existe la Tarifa. Borramos registros de Tarifas.",
            "TARIFASE Referencia: ER No existe la Referencia. Borramos registros de Tarifas Especiales.",
            "TARIFASE Cliente: EK No existe el Cliente. Borramos registros de Tarifas Especiales.",
            "PLANCAB Cliente: PK No existe el Cliente. Borramos registros de Plantillas.",
            "PLANCAB Plantilla: PP No existe la Plantilla. Borramos registros de Plantillas.",
            "PLANLIN Almacén: A1 Referencia LR No existe en el almacén. Borramos registros de Plantillas.",
            "PLANLIN Plantilla: PL No existe la Plantilla. Borramos registros de Plantillas.",
        };
        QString final, pdf;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            // Ticks the one option that is off by default. With it lblCopia is visible at the end,
            // whereas the run with defaults leaves it hidden.
            d.clic("Verificar");
            QVERIFY(d.marcado("Verificar"));
            FormDriver::cuandoAbraModal([&](FormDriver& v) {
                auto* crxi = static_cast<reports::CRXI*>(v.form());
                pdf = kSalida + "LisErr-recuperacion.pdf";
                crxi->visor()->exportPdf(pdf);
                v.cierra();
            });
            cajas.answer(vb::vbYes);
            d.clic("cmnOk");
            final = d.texto("frLabel", 0);
            QVERIFY(d.visible("lblCopia"));
            d.clic("cmnSalir");
        });
        menu->ejecutaEntrada("UtlRec");
        QCOMPARE(final, QString("Proceso realizado correctamente"));
        // Read back without the layout's line breaks and spacing.
        const auto junto = [](QString t) { return t.remove(QRegularExpression("\\s+")); };
        // A sentence broken over two lines in the PDF would not be found as it stands; without
        // blanks, "No existe" and its broken form both become "Noexiste".
        const QString texto = junto(pdftools::text(pdf));
        // Looks for each expected sentence and names the one that is missing. Further sentences in
        // the list do not make the test fail.
        for (const QString& frase : esperadas)
            QVERIFY2(texto.contains(junto(frase)), qPrintable(frase));
        // Reporting is not enough: both orphaned tariff rows must have been deleted.
        QCOMPARE(num("SELECT COUNT(*) FROM Tarifas WHERE TarRef = 'TR' OR TarCod = 'TT'"), 0.0);
        QCOMPARE(num("SELECT COUNT(*) FROM Cobros WHERE CobCli = 'K1'"), 1.0);
        // Ties the figures to the clean-up: the surviving collection gives 8.0, and the deleted
        // one would have raised it to 16.0.
        QCOMPARE(num("SELECT CliRie3A FROM Clientes WHERE CliCod = 'K1'"), 8.0);
    }

    // Under telvarxl the window, with every control, fits a 1366 x 768 screen.
    void cabeEnModoGrande() {
        // Mode 2 is set before the window is built, because its size is checked as it comes out;
        // the earlier mode returns at the end.
        const int antes = forms::modoPantalla();
        forms::setModoPantalla(2);
        auto* w = new tools::fRecup;
        FormDriver d(w);
        QVERIFY(w->width() <= 1366 && w->height() <= 768);
        QVERIFY(w->sizeHint().height() <= w->height() + 1);
        QVERIFY(d.captura(kSalida + "fRecup_xl.png"));
        d.cierra();
        forms::setModoPantalla(antes);
    }

    // The refusal is checked by its message and by the final label, which must not show the
    // success text.
    void otroPuestoRechazado() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<shell::fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        // Another workstation with the company open: the run refuses before changing anything.
        dao::Database otra =
            dao::Database::open(db::sesion().RutaBaseEmpresa, false, false, db::ConexionEmpresa());
        // `otra` stays open until the end of the test, so the company is in use during the whole
        // run.
        bool visto = false;
        QString final;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            // The question is answered with yes, so what stops the run is the other connection and
            // not the user.
            cajas.answer(vb::vbYes);
            d.clic("cmnOk");
            final = d.texto("frLabel", 0);
            d.clic("cmnSalir");
        });
        menu->ejecutaEntrada("UtlRec");
        // Without it, a window that never opened would leave `final` empty and satisfy the last
        // check.
        QVERIFY(visto);
        QVERIFY2(cajas.contains("No debe haber ningún usuario utilizando esta empresa"),
                 qPrintable(cajas.transcript()));
        QVERIFY(final != QString("Proceso realizado correctamente"));
    }
};

QTEST_MAIN(TestFRecupMenu)
#include "test_frecup_menu.moc"
