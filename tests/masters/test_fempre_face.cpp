// The seller data of the electronic invoice: a code typed as users do (blanks, lower case), a
// new code prefilled from its company, the save's checks (CNAE and postcode of five digits, a
// natural person's names), the residence round trip, deletion, the listing, and the window
// opened from the company window, which keeps its registration.
#include "MaestrosFixture.h"

#include "masters/FEmpre.h"
#include "masters/FEmpreFacE.h"
#include "platform/report/Render.h"
#include "support/PdfTools.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>

using namespace masters;

namespace {

QVariant campoFacE(const QString& cod, const QString& campo) {
    dao::Recordset r = db::sesion().dbEmpresasFacE.openRecordset("SELECT " + campo + " FROM FacturaE WHERE EmpCod = ?",
                                                                 {cod}, dao::RecordsetType::Snapshot);
    return r.hasCurrent() ? r.value(0) : QVariant();
}

int filasUsuario() {
    return prueba::cuenta("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ?", {db::sesion().UsuarioActual});
}

// Fills the boxes a save needs, typing into each.
void rellena(FormDriver& d) {
    for (const auto& [caja, valor] : {std::pair{"EmpDom", "MAYOR 1"}, {"EmpPob", "MADRID"}, {"EmpPro", "MADRID"},
                                      {"EmpPos", "28001"}, {"EmpCIF", "B12345678"}, {"EmpMail", "a@b.es"},
                                      {"EmpPer", "ANA"}, {"EmpCNAE", "46660"}})
        d.escribe(caja, valor);
}

}  // namespace

class TestFEmpreFacE : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        db::sesion().dbEmpresas.execute("UPDATE Empresas SET EmpNom = 'EMPRESA DE PRUEBA', EmpTel1 = '911111111', "
                                        "EmpPos = '28002' WHERE EmpCod = 'PRUEBA'");
        dao::Recordset e = db::sesion().dbEmpresas.openTable("Empresas");
        e.addNew();
        e.setValue("EmpCod", "B12");
        e.setValue("EmpNom", "BETA");
        e.setValue("EmpTel1", "922222222");
        e.setValue("EmpAno", "2024");
        e.update();
    }
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    // The checks of a save, in order, the first that fails.
    void comprobaciones_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<bool>("fisica");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("bien") << "" << "" << false << "";
        QTest::newRow("nombre") << "EmpNom" << "" << false << "El campo Nombre de la Empresa es obligatorio";
        QTest::newRow("postal vacio") << "EmpPos" << "" << false << "El campo Código Postal de la Empresa es obligatorio";
        QTest::newRow("postal 280") << "EmpPos" << "280" << false
                                    << "El campo Código Postal de la Empresa tiene que tener obligatoriamente 5 dígitos";
        QTest::newRow("pais") << "EmpNPais" << "" << false << "El campo Pais de la Empresa es obligatorio";
        QTest::newRow("cnae 1234") << "EmpCNAE" << "1234" << false << "El campo CNAE tiene que tener obligatoriamente 5 dígitos";
        QTest::newRow("cnae letras") << "EmpCNAE" << "ABCDE" << false << "El campo CNAE tiene que tener obligatoriamente 5 dígitos";
        QTest::newRow("cnae seis") << "EmpCNAE" << "466601" << false << "El campo CNAE tiene que tener obligatoriamente 5 dígitos";
        QTest::newRow("fisica sin segundo") << "EmpApellido2" << "" << true << "Los datos de la persona Física son obligatorios";
        QTest::newRow("juridica sin nombres") << "EmpNombre" << "" << false << "";
    }
    void comprobaciones() {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(bool, fisica);
        QFETCH(QString, mensaje);
        QVariantMap c{{"EmpNom", "A"}, {"EmpRaz", "A"}, {"EmpDom", "A"}, {"EmpPob", "A"}, {"EmpPro", "A"},
                      {"EmpPos", "28001"}, {"EmpNPais", "ES ESPAÑA"}, {"EmpCIF", "B1"}, {"EmpMail", "a@b"},
                      {"EmpPer", "A"}, {"EmpCNAE", "46660"}, {"EmpNombre", "A"}, {"EmpApellido1", "B"},
                      {"EmpApellido2", "C"}};
        if (!campo.isEmpty()) c[campo] = valor;
        QCOMPARE(CompruebaEmpresaFacE(c, fisica), mensaje);
    }

    // From the company window: the company in use is proposed and prefilled; a typed code loses
    // its blanks; the saves, the residence round trip and the refusals; the company window keeps
    // its registration when this one closes.
    void desdeFichaDeEmpresa() {
        ScriptedMsgBox cajas;
        const int antes = filasUsuario();
        auto* empre = new FEmpre;
        FormDriver de(empre);
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            // The company in use, new here: prefilled from its row.
            QCOMPARE(d.texto("EmpCod"), QString("PRUEBA"));
            QCOMPARE(d.texto("EmpNom"), QString("EMPRESA DE PRUEBA"));
            QCOMPARE(d.texto("EmpRaz"), QString("EMPRESA DE PRUEBA"));
            QCOMPARE(d.texto("EmpTel"), QString("911111111"));
            QCOMPARE(d.texto("EmpNPais"), QString::fromUtf8("ES ESPAÑA"));
            QDir().mkpath(APP_TEST_OUTPUT_DIR "/masters");
            QVERIFY(d.captura(APP_TEST_OUTPUT_DIR "/masters/FEmpreFacE.png"));

            // "b 12" is B12, prefilled too.
            d.escribe("EmpCod", " b 12");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("EmpCod"), QString("B12"));
            QCOMPARE(d.texto("EmpNom"), QString("BETA"));
            QCOMPARE(d.texto("EmpTel"), QString("922222222"));
            rellena(d);
            d.escribe("EmpCNAE", "1234");
            cajas.clear();
            d.pulsaBoton("Toolbar1", 6);
            QCOMPARE(cajas.lastPrompt(), QString::fromUtf8("El campo CNAE tiene que tener obligatoriamente 5 dígitos"));
            QVERIFY(!campoFacE("B12", "EmpCod").isValid());
            d.escribe("EmpCNAE", "46660");
            // A natural person without second surname.
            d.clic("Option2");
            d.escribe("EmpNombre", "JUAN");
            d.escribe("EmpApellido1", "PEREZ");
            cajas.clear();
            d.pulsaBoton("Toolbar1", 6);
            QCOMPARE(cajas.lastPrompt(), QString::fromUtf8("Los datos de la persona Física son obligatorios"));
            d.escribe("EmpApellido2", "GOMEZ");
            d.control<QComboBox>("Combo1")->setCurrentIndex(2);  // "Residente en la UE"
            cajas.clear();
            d.pulsaBoton("Toolbar1", 6);
            QCOMPARE(cajas.count(), 0);
            QCOMPARE(campoFacE("B12", "EmpTipo").toString(), QString("F"));
            QCOMPARE(campoFacE("B12", "EmpRes").toString(), QString("U"));
            QCOMPARE(campoFacE("B12", "EmpCNAE").toString(), QString("46660"));
            // Loaded again: the options and the list show what was saved.
            d.escribe("EmpCod", "PRUEBA");
            d.pulsa(Qt::Key_Return);
            d.escribe("EmpCod", "B12");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Combo1"), QString("Residente en la UE"));
            QVERIFY(d.marcado("Option2"));
            QCOMPARE(d.texto("EmpApellido2"), QString("GOMEZ"));
            // A code no company has.
            cajas.clear();
            d.escribe("EmpCod", "NADA");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(cajas.lastPrompt(), QString(kMsgEmpresaNoExiste));
            QCOMPARE(d.texto("EmpNom"), QString());
            // Deleting asks first; No keeps the row.
            d.escribe("EmpCod", "B12");
            d.pulsa(Qt::Key_Return);
            cajas.answer(vb::vbNo);
            d.pulsaBoton("Toolbar1", 7);
            QVERIFY(campoFacE("B12", "EmpCod").isValid());
            cajas.answer(vb::vbYes);
            d.pulsaBoton("Toolbar1", 7);
            QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(kMsgBorrarFacE));
            QVERIFY(!campoFacE("B12", "EmpCod").isValid());
            QCOMPARE(d.texto("EmpCod"), QString());
            d.pulsaBoton("Toolbar1", 16);
        });
        de.clic("FacturaE");
        QVERIFY(visto);
        QCOMPARE(filasUsuario(), antes);
        QCOMPARE(empre->control<QTabWidget>("SSTabEmp")->currentIndex(), 0);
    }

    // A bank the company does not have opens the company's bank window, waited for.
    void bancoDesconocido() {
        ScriptedMsgBox cajas;
        auto* f = new FEmpreFacE;
        FormDriver d(f);
        QString abierta;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            abierta = m.form()->objectName();
            m.cierra();
        });
        d.escribe("EmpBan", "ZZ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(abierta, QString("FBancos"));
        QCOMPARE(d.foco(), QString("EmpBan"));
    }

    // The listing of the seller rows, read back from its PDF.
    void listado() {
        dao::Recordset r = db::sesion().dbEmpresasFacE.openTable("FacturaE");
        r.addNew();
        r.setValue("EmpCod", "PRUEBA");
        r.setValue("EmpRaz", "RAZON DE PRUEBA SL");
        r.setValue("EmpCNAE", "46660");
        r.update();
        ScriptedMsgBox cajas;
        auto* f = new FEmpreFacE;
        FormDriver d(f);
        const QString pdf = prueba::salida("LisEmpFacE.pdf");
        bool visto = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* visor = qobject_cast<reports::CRXI*>(m.form());
            QVERIFY(visor);
            report::writePdf(visor->visor()->document(), pdf);
            visto = true;
            m.cierra();
        });
        d.pulsaBoton("Toolbar1", 10);
        QVERIFY(visto);
        QVERIFY(f->peticion().ArchivoInforme.endsWith("\\Reports\\LisEmpFacE.rpt"));
        const QString t = pdftools::text(pdf);
        QVERIFY2(t.contains("RAZON DE PRUEBA SL") && t.contains("46660"), qPrintable(t));
    }
};

QTEST_MAIN(TestFEmpreFacE)
#include "test_fempre_face.moc"
