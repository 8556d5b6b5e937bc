// Every master window walked by Enter alone, as a user types a new record: open it, type a new
// code, then at each box type a value and press Enter, until the focus is back in the code box;
// save with the toolbar's "Grabar Registro" and read the stored row. The walk must visit every
// box of the window once, never stop in a box, never press a button on the way, open no window
// and show no message; the row keeps what was typed. The company's code tables are filled
// (agents, zones, carriers, payment terms, name tables, warehouses, families, banks, postal rows
// and countries), and the postal table holds some of the towns typed and not others. No two
// captions of a tab answer to the same Alt letter.
#include "MaestrosFixture.h"

#include "masters/FAlma.h"
#include "masters/FArti.h"
#include "masters/FEmpre.h"
#include "masters/FEnvio.h"
#include "masters/FFami.h"
#include "masters/FProve.h"
#include "masters/TablasCodigo.h"
#include "platform/forms/Controles.h"
#include "platform/vb/Format.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

using namespace masters;

namespace {

// What a walk of one window types: the first key parts set before the walk (by name, as the
// starting point), the boxes with a value of their own (a code of a filled table, a town, a
// number), the boxes left as they are, and the boxes the walk must visit.
struct Recorrido {
    QString ventana;
    QString tabla;
    QString codigo;                    // typed in the key box the walk starts from
    QString inicio;                    // that box, when not the window's usual one
    QVariantMap claveInicial;          // earlier key parts, set before
    QMap<QString, QString> valores;    // box -> text typed
    QStringList sinTeclear;            // boxes passed with Enter only
    QStringList obligatorias;          // boxes the walk must visit
    QVariantMap esperados;             // fields stored otherwise than typed (filled by a look-up)
    QString condicion;                 // WHERE of the stored row
    QVariantList parametros;
};

QStringList g_modales;  // windows that opened during a walk

QString nombreDe(QWidget* w) {
    const int i = forms::indiceControl(w);
    return i >= 0 ? w->objectName() + QString("(%1)").arg(i) : w->objectName();
}

// The database that holds `tabla`: the companies file for the companies, else the company's.
dao::Database& baseDe(const QString& tabla) {
    db::Sesion& s = db::sesion();
    return tabla == "Empresas" ? s.dbEmpresas : s.dbEmpresa;
}

bool esNumero(const dao::TableDef& def, const QString& campo) {
    const dao::FieldDef* f = def.findField(campo);
    if (!f) return false;
    switch (f->type) {
    case dao::FieldType::Byte:
    case dao::FieldType::Integer:
    case dao::FieldType::Long:
    case dao::FieldType::Currency:
    case dao::FieldType::Single:
    case dao::FieldType::Double: return true;
    default: return false;
    }
}

}  // namespace

class TestRecorridoMaestros : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

    void llenaTablas() {
        EmpresaPrueba& e = *m_emp;
        e.fila("Agentes", {{"AgeCod", "AG1"}, {"AgeNom", "AGENTE UNO"}});
        e.fila("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
        e.fila("Traspo", {{"TrasCod", "T1"}, {"TrasNom", "TRANSPORTES UNO"}});
        e.fila("Pagos", {{"PagCod", "P1"}, {"PagNom", "CONTADO"}});
        e.fila("NomCat", {{"NCatCod", "CA1"}, {"NCatNom", "MAYORISTA"}});
        e.fila("NomTab", {{"NTabCod", "TB1"}, {"NTabNom", "TABLA UNO"}});
        e.fila("NomTar", {{"NTarCod", "TA1"}, {"NTarNom", "TARIFA UNO"}});
        e.fila("NomImp", {{"NImpCod", "IM1"}, {"NImpNom", "IMPRESION UNO"}});
        e.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "FAMILIA UNO"}, {"FamSup", ""}});
        e.almacen("A1", "CENTRAL");
        e.fila("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "TORNILLO"}, {"ArtFam", "F1"}, {"ArtIva", "ORDINA"}});
        e.fila("Operario", {{"OpeCod", "OP1"}, {"OpeNom", "OPERARIO UNO"}});
        e.cliente("C1", "CLIENTE UNO");
        e.proveedor("PR1", "PROVEEDOR UNO");
        db::Sesion& s = db::sesion();
        // Postal rows: some of the towns typed are there, the others are not.
        db::AnadeFila(s.rsPostal, {{"PosCod", "42001"}, {"PosNom", "SORIA"}});
        db::AnadeFila(s.rsPostal, {{"PosCod", "09001"}, {"PosNom", "BURGOS"}});
        // One bank entity known, another one not.
        db::AnadeFila(s.rsEntidades, {{"EntCod", "2100"}, {"EntNom", "CAIXABANK"}, {"EntSWIFT", "CAIXESBBXXX"}});
    }

    // Walks the window from the code box; false (with the reason) when it stops, loops, opens
    // a window or shows a message.
    bool recorre(FormDriver& d, const Recorrido& r, const QString& inicio, QStringList& visitadas,
                 QMap<QString, QString>& tecleado, QString& fallo) {
        auto* f = qobject_cast<MaestroBase*>(d.form());
        dao::TableDef def;
        if (!r.tabla.isEmpty()) def = baseDe(r.tabla).tableDef(r.tabla);
        auto* tabs = f->findChild<QTabWidget*>();
        for (int paso = 0; paso < 400; ++paso) {
            QWidget* w = QApplication::focusWidget();
            if (!w || !f->isAncestorOf(w)) {
                fallo = "the focus left the window after " + visitadas.join(" ");
                return false;
            }
            const QString nombre = nombreDe(w);
            if (!g_modales.isEmpty()) {
                fallo = "windows opened: " + g_modales.join(", ") + " after " + visitadas.join(" ");
                return false;
            }
            // Back in a key box: the walk has gone round the window.
            if (paso > 0 && f->definicion().claves.contains(w->objectName())) return true;
            if (visitadas.contains(nombre)) {
                fallo = "Enter came back to " + nombre + ": " + visitadas.join(" ");
                return false;
            }
            if (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QCheckBox*>(w) &&
                !qobject_cast<QRadioButton*>(w)) {
                fallo = "Enter reached the button " + nombre + ": " + visitadas.join(" ");
                return false;
            }
            if (qobject_cast<QAbstractItemView*>(w)) {
                fallo = "Enter reached the list " + nombre + ": " + visitadas.join(" ");
                return false;
            }
            visitadas << nombre;
            auto* caja = qobject_cast<QLineEdit*>(w);
            auto* memo = qobject_cast<QPlainTextEdit*>(w);
            if (paso > 0 && !r.sinTeclear.contains(nombre) &&
                (!qobject_cast<forms::DateBox*>(w) || r.valores.contains(nombre)) &&
                ((caja && caja->isEnabled() && !caja->isReadOnly()) || memo)) {
                QString t = r.valores.value(nombre);
                if (t.isEmpty()) {
                    const QString campo = w->objectName();
                    t = esNumero(def, campo) ? QString::number(paso % 9 + 1)
                                             : QString("V%1%2").arg(paso).arg(campo.left(3).toUpper());
                    if (caja && caja->maxLength() < t.size()) t = t.right(caja->maxLength());
                    if (const dao::FieldDef* fd = def.findField(campo);
                        fd && fd->type == dao::FieldType::Text && fd->size > 0 && t.size() > fd->size)
                        t = t.right(fd->size);
                }
                if (caja) caja->selectAll();
                if (memo) memo->selectAll();
                d.teclea(t);
                // What the box took of it (number boxes drop letters).
                tecleado[nombre] = caja ? caja->text() : t;
            }
            // A picture of each tab with what was typed in it (the last one before Enter leaves it).
            if (tabs && paso > 0)
                d.captura(prueba::salida(QString("recorrido-%1-%2-%3.png").arg(r.ventana, r.codigo).arg(tabs->currentIndex())));
            const QString antes = nombre;
            d.pulsa(Qt::Key_Return);
            QWidget* despues = QApplication::focusWidget();
            if (despues == w && nombreDe(despues) == antes && !(paso == 0 && antes == inicio)) {
                fallo = "Enter stays in " + antes + ": " + visitadas.join(" ");
                return false;
            }
        }
        fallo = "no end: " + visitadas.join(" ");
        return false;
    }

    void camina(const Recorrido& r) {
        ScriptedMsgBox cajas;
        g_modales.clear();
        QVERIFY(forms::abreFormulario(r.ventana, false));
        FormDriver d(forms::formularioAbierto(r.ventana), false);
        auto* f = qobject_cast<MaestroBase*>(d.form());
        QVERIFY(f);
        // Every tab of the window: no Alt letter answered by two captions.
        if (auto* tabs = f->findChild<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                const QString repetidas = prueba::letrasAltRepetidas(f);
                QVERIFY2(repetidas.isEmpty(), qPrintable(r.ventana + ", " + tabs->tabText(i) + ": " + repetidas));
            }
            tabs->setCurrentIndex(0);
        }
        const QStringList claves = f->definicion().claves;
        for (auto it = r.claveInicial.constBegin(); it != r.claveInicial.constEnd(); ++it)
            f->setTexto(it.key(), it.value().toString());
        const QString ultima = !r.inicio.isEmpty() ? r.inicio
                               : f->definicion().entradaEnUltimaClave || f->definicion().claveManual
                                   ? claves.last()
                                   : claves.first();
        d.escribe(ultima, r.codigo);
        QStringList visitadas;
        QMap<QString, QString> tecleado;
        QString fallo;
        const bool ok = recorre(d, r, ultima, visitadas, tecleado, fallo);
        QVERIFY(d.captura(prueba::salida("recorrido-" + r.ventana + "-" + r.codigo + ".png")));
        QVERIFY2(ok, qPrintable(r.ventana + ": " + fallo));
        QVERIFY2(cajas.count() == 0, qPrintable(r.ventana + " said: " + cajas.transcript()));
        for (const QString& c : r.obligatorias)
            QVERIFY2(visitadas.contains(c), qPrintable(r.ventana + ": Enter never reached " + c + ": " + visitadas.join(" ")));
        // Saved with the toolbar's save button.
        d.pulsaBoton("Toolbar1", "Grabar");
        QVERIFY2(cajas.count() == 0, qPrintable(r.ventana + " said on saving: " + cajas.transcript()));
        dao::Recordset fila = baseDe(r.tabla).openRecordset("SELECT * FROM " + r.tabla + " WHERE " + r.condicion,
                                                                   r.parametros, dao::RecordsetType::Snapshot);
        QVERIFY2(fila.hasCurrent(), qPrintable(r.ventana + ": nothing stored"));
        const dao::TableDef def = baseDe(r.tabla).tableDef(r.tabla);
        int comparados = 0;
        for (auto it = tecleado.constBegin(); it != tecleado.constEnd(); ++it) {
            if (!def.findField(it.key())) continue;
            const QVariant v = fila.value(it.key());
            ++comparados;
            if (esNumero(def, it.key()))
                QVERIFY2(v.toDouble() == vb::numeroDesdeTexto(it.value()),
                         qPrintable(r.ventana + ": " + it.key() + " stored " + v.toString() + ", typed " + it.value()));
            else
                QVERIFY2(v.toString().trimmed().compare(it.value(), Qt::CaseInsensitive) == 0,
                         qPrintable(r.ventana + ": " + it.key() + " stored " + v.toString() + ", typed " + it.value()));
        }
        QVERIFY2(comparados > 0, qPrintable(r.ventana + ": no typed box is a field"));
        for (auto it = r.esperados.constBegin(); it != r.esperados.constEnd(); ++it)
            QVERIFY2(fila.value(it.key()).toString().trimmed() == it.value().toString(),
                     qPrintable(r.ventana + ": " + it.key() + " stored " + fila.value(it.key()).toString()));
        d.cierra();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        prueba::instalaVentanas();
        FormDriver nadie(nullptr, false);  // the driver's own watch first, then ours
        forms::setObservadorModal([](forms::FormBase* v) {
            g_modales << v->nombre();
            v->descargar();
        });
    }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        llenaTablas();
    }
    void cleanup() {
        prueba::cierraTodo();
        m_emp.reset();
    }

    void recorrido_data() {
        QTest::addColumn<int>("caso");
        for (int i = 0; i < casos().size(); ++i) QTest::newRow(qPrintable(casos()[i].ventana + QString::number(i))) << i;
    }
    void recorrido() {
        QFETCH(int, caso);
        camina(casos()[caso]);
    }

private:
    static QList<Recorrido> casos() {
        QList<Recorrido> c;
        {
            // A customer whose town and postal code the postal table does not hold, with a bank
            // entity it does not hold either.
            Recorrido r;
            r.ventana = "FClien";
            r.tabla = "Clientes";
            r.codigo = "N1";
            r.valores = {{"CliPob", "VILLAFRIA"}, {"CliPos", "09199"}, {"CliCat", "CA1"}, {"CliZon", "Z1"},
                         {"CliAge", "AG1"}, {"CliTar", "TA1"}, {"CliTab", "TB1"}, {"CliTra", "T1"},
                         {"CliPag", "P1"}, {"CliCodImp", "IM1"}, {"CliDia1", "5"}, {"CliDia2", "20"},
                         {"CliMes", "8"}, {"CliPobBan", "TARDAJOS"}, {"CliPosBan", "09130"},
                         {"txtIBAN(0)", ""}, {"txtIBAN(1)", "9999"}, {"txtIBAN(2)", "0001"},
                         {"txtIBAN(3)", "0000"}, {"txtIBAN(4)", "1234"}, {"txtIBAN(5)", "5678"},
                         {"EnvCod", "E1"}, {"FisCod", "F1"}, {"EnvPob", "QUINTANADUEÑAS"}, {"EnvPos", "09197"},
                         {"CliCta", "430000001"}, {"CliDni", "B09000000"}};
            r.sinTeclear = {"txtIBAN(0)", "CliSWIFT"};
            r.obligatorias = {"CliPob", "CliPos", "CliNPais", "CliDni", "CliPer", "CliEMail", "CliWeb", "CliObs",
                              "CliZon", "CliAge", "CliCodImp", "CliUniTra", "CliNomBan", "CliPosBan", "txtIBAN(1)",
                              "CliMandato", "CliClaBan", "CliCta", "CliRie3C", "EnvCod", "EnvFax", "FisFax", "CliMemo"};
            r.condicion = "CliCod = ?";
            r.parametros = {"N1"};
            c << r;
            // The same with the town, the postal code and the bank entity in their tables.
            r.codigo = "N2";
            r.valores["CliPob"] = "SORIA";
            r.valores["CliPos"] = "42001";
            r.valores["CliPobBan"] = "BURGOS";
            r.valores["CliPosBan"] = "09001";
            r.valores["txtIBAN(1)"] = "2100";
            r.sinTeclear << "CliNomBan";
            r.esperados = {{"CliNomBan", "CAIXABANK"}, {"CliSWIFT", "CAIXESBBXXX"}, {"CliPob", "SORIA"}};
            r.parametros = {"N2"};
            c << r;
        }
        {
            Recorrido r;
            r.ventana = "FProve";
            r.tabla = "Prove";
            r.codigo = "NP1";
            r.valores = {{"ProPob", "VILLAFRIA"}, {"ProPos", "09199"}, {"ProCat", "CA1"}, {"ProZon", "Z1"},
                         {"ProTra", "T1"}, {"ProPag", "P1"}, {"ProPobBan", "SORIA"}, {"ProPosBan", "42001"},
                         {"IBAN1", ""}, {"IBAN2", "9999"}, {"IBAN3", "0001"}, {"IBAN4", "0000"}, {"IBAN5", "1234"},
                         {"IBAN6", "5678"}, {"ProDni", "B09000001"}};
            r.sinTeclear = {"IBAN1", "ProSWIFT"};
            r.obligatorias = {"ProPob", "ProPos", "ProDni", "ProPer", "ProEMail", "ProWeb", "ProZon", "ProPag",
                              "ProTra", "ProCta", "ProNomBan", "ProPosBan", "IBAN2", "ProClaBan", "ProMemo"};
            r.condicion = "ProCod = ?";
            r.parametros = {"NP1"};
            c << r;
        }
        for (const char* v : {"FEnvio", "FFiscal"}) {
            const bool env = QString(v) == "FEnvio";
            const QString x = env ? "Env" : "Fis";
            Recorrido r;
            r.ventana = v;
            r.tabla = env ? "Envios" : "Fiscal";
            r.codigo = "D1";
            r.claveInicial = {{x + "Tip", "C"}, {x + "Cli", "C1"}};
            r.valores = {{x + "Pob", "VILLAFRIA"}, {x + "Pos", "09199"}};
            r.obligatorias = {x + "Pob", x + "Pos"};
            r.condicion = x + "Tip = 'C' AND " + x + "Cli = 'C1' AND " + x + "Cod = 'D1'";
            c << r;
        }
        {
            Recorrido r;
            r.ventana = "FBancos";
            r.tabla = "Bancos";
            r.codigo = "B1";
            r.valores = {{"BanPob", "VILLAFRIA"}, {"BanPos", "09199"}, {"IBAN2", "9999"}, {"IBAN3", "0001"},
                         {"IBAN4", "0000"}, {"IBAN5", "1234"}, {"IBAN6", "5678"}, {"BanDni", "B09000002"}};
            r.sinTeclear = {"IBAN1", "BanSWIFT", "BanRef"};
            r.obligatorias = {"BanPob", "BanPos"};
            r.condicion = "BanCod = 'B1'";
            c << r;
        }
        for (const auto& [v, t, k] : {std::tuple{"FZonas", "Zonas", "ZonCod"}, {"FOpe", "Operario", "OpeCod"},
                                      {"FPagos", "Pagos", "PagCod"}, {"FAge", "Agentes", "AgeCod"},
                                      {"FTraspo", "Traspo", "TrasCod"}, {"FSeries", "Series", "SerCod"},
                                      {"FArti", "Articulo", "ArtCod"}, {"FFami", "Familias", "FamCod"}}) {
            Recorrido r;
            r.ventana = v;
            r.tabla = t;
            r.codigo = "K9";
            r.valores = {{"ArtFam", "F1"}, {"AgeZon", "Z1"}, {"AgeSup", "AG1"}, {"FamSup", "F1"}};
            r.condicion = QString(k) + " = 'K9'";
            c << r;
        }
        for (bool servicio : {false, true}) {
            Recorrido r;
            r.ventana = servicio ? "FServi" : "FAlma";
            r.tabla = "Almacen";
            r.claveInicial = {{"AlmCod", "A1"}};
            r.inicio = "AlmArt";
            r.codigo = "ART1";
            // The opening movement of a new stocked row, dated in the current year.
            r.valores = {{"HisFec", QDate(db::sesion().EjercicioActual.toInt(), 1, 15).toString("dd/MM/yy")},
                         {"Operario1", "OP1"}};
            r.condicion = QString("AlmCod = 'A1' AND AlmArt = 'ART1' AND AlmSer = '%1'").arg(servicio ? "S" : "N");
            c << r;
        }
        {
            Recorrido r;
            r.ventana = "FTarifa";
            r.tabla = "Tarifas";
            r.claveInicial = {{"TarCod", "TA1"}};
            r.codigo = "ART1";
            r.condicion = "TarCod = 'TA1' AND TarRef = 'ART1'";
            c << r;
            r.ventana = "FTarifaE";
            r.tabla = "TarifasE";
            r.claveInicial = {{"TarECod", "C1"}};
            r.condicion = "TarETip = 'C' AND TarECod = 'C1' AND TarERef = 'ART1'";
            c << r;
        }
        {
            Recorrido r;
            r.ventana = "FEmpre";
            r.tabla = "Empresas";
            r.codigo = "K9";
            // A tax code that makes a valid creditor identifier; no accounting link (its check
            // needs the accounting program).
            r.valores = {{"EmpCif", "B09000001"}};
            r.sinTeclear = {"EmpConta"};
            r.obligatorias = {"EmpCif", "EmpAno", "EmpConta", "EmpCon", "EmpConF", "EmpPer", "EmpFax"};
            r.condicion = "EmpCod = 'K9'";
            c << r;
        }
        return c;
    }
};

QTEST_MAIN(TestRecorridoMaestros)
#include "test_recorrido_maestros.moc"
