#pragma once
// What the tests of the invoice editors' deletions and printing share: a small company on the
// engine's work database (three articles with their tax types, customers by VAT regime in zone
// Z1, families F1, series A) and the keyboard steps that type a document (series A and
// warehouse A1 unless told).

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QString>

#include <utility>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "support/EngineFixture.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "sales/FAlba.h"
#include "shell/Utilidades.h"
#include "support/FormDriver.h"

namespace datosfacturas {

// An empty window standing for one the tests do not drive.
class Ventana : public forms::DialogBase {
public:
    explicit Ventana(const QString& nombre) : forms::DialogBase(nombre) {}
};

// What the editors' tests register first: the key behaviour of the windows, the sales
// windows and a stand-in for the entry window.
inline void registraEditores() {
    shell::instalaComportamientoFormularios();
    sales::registraFormularios();
    forms::registraFormulario("FEntrada", [] { return new Ventana("FEntrada"); });
}

// Closes every window a test left open (one that stops half-way leaves none for the next).
inline void cierraVentanas() {
    for (forms::FormBase* f : forms::formulariosAbiertos())
        f->descargar();
    QCoreApplication::processEvents();
}

inline QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

// The editors' number formats and the user "PRUEBAS".
inline void sesionPruebas() {
    db::Sesion& s = db::sesion();
    s.FormatoCantidad = "#,##0.00";
    s.FormatoPrecio = "#,##0.00";
    s.FormatoImporte = "#,##0.00";
    s.FormatoPorcentaje = "##0.00";
    s.UsuarioActual = "PRUEBAS";
}

inline void datos(EmpresaMotor& e) {
    sesionPruebas();
    const struct {
        const char *cod, *iva;
    } articulos[] = {{"ART1", "NOR"}, {"ART2", "RED"}, {"ART3", "SUP"}};
    for (const auto& a : articulos) {
        e.alta("Almacen", {{"AlmCod", "A1"},
                           {"AlmArt", a.cod},
                           {"AlmSer", "N"},
                           {"AlmCon", 1},
                           {"AlmSAct", 100.0},
                           {"AlmPreM", 8.0},
                           {"AlmPreV", 10.0}});
        e.alta("Articulo", {{"ArtCod", a.cod},
                            {"ArtNom", QString("ARTICULO ") + a.cod},
                            {"ArtIva", a.iva},
                            {"ArtFam", "F1"},
                            {"ArtBul", 0.5}});
    }
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Iva", {{"IvaCod", "RED"}, {"IvaPor", 10.0}, {"IvaRec", 1.4}});
    e.alta("Iva", {{"IvaCod", "SUP"}, {"IvaPor", 4.0}, {"IvaRec", 0.5}});
    e.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "ZONA NORTE"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLERIA"}});
    for (const char* r : {"G", "R", "E"})
        e.alta("Clientes", {{"CliCod", QString("C") + r},
                            {"CliNom", QString("CLIENTE ") + r},
                            {"CliDni", "B12345678"},
                            {"CliObs", "BUEN PAGADOR"},
                            {"CliIva", r},
                            {"CliZon", "Z1"},
                            {"CliFac", "F"},
                            {"CliPais", "E"},
                            {"CliCriterio", "N"}});
    // The code tables a user fills before typing documents.
    for (const char* almacen : {"A1", "A2"})
        e.alta("NomAlm", {{"NAlmCod", almacen}, {"NAlmNom", QString("ALMACEN ") + almacen}});
    e.alta("NomRef", {{"NRefCod", "R1"}, {"NRefNom", "REFERENCIA UNO"}});
    e.alta("Series", {{"SerCod", "A"},
                      {"SerNom", "SERIE A"},
                      {"SerAlb", "    12"},
                      {"SerFac", "    20"},
                      {"SerRF", "N"}});
}

// The key of a document of `serie`: a note's number typed (or the proposal taken), a direct
// invoice's customer that proposes its number.
inline void clave(FormDriver& d, const QString& cliente, const QString& numero = {},
                  const QString& serie = QStringLiteral("A")) {
    d.escribe("CabSer", serie);
    d.pulsa(Qt::Key_Return);
    d.escribe("CabPer", cliente);
    d.pulsa(Qt::Key_Return);
    if (d.form()->nombre() == "FFacDir") return;
    if (!numero.isEmpty()) d.escribe("CabNum", numero);
    d.pulsaEn("CabNum", Qt::Key_Return);
}

// From the header to a new line of the grid.
inline void aLineas(FormDriver& d) {
    d.pulsaEn("CabTex", Qt::Key_Return);
    d.pulsa(Qt::Key_Return);
}

// The box that has the focus is `caja`: the Enter before took the entry there.
inline bool en(const FormDriver& d, const char* caja) {
    if (d.foco() == QLatin1String(caja)) return true;
    qWarning("the entry is in %s, not in %s", qPrintable(d.foco()), caja);
    return false;
}

// Types `texto` in the box that has the focus and confirms it with Enter.
inline void intro(FormDriver& d, const QString& texto) {
    d.teclea(texto);
    d.pulsa(Qt::Key_Return);
}

// The kind, warehouse and article of the open line, typed from the kind box on by Enter; the
// entry ends in the description.
inline void articulo(FormDriver& d, const QString& articulo,
                     const QString& almacen = QStringLiteral("A1")) {
    QVERIFY(en(d, "HisTLin"));
    intro(d, "1");
    QVERIFY(en(d, "HisAlm"));
    intro(d, almacen);
    QVERIFY(en(d, "HisRef"));
    intro(d, articulo);
}

// From the description (or the quantity) to the commit, by Enter only; the next new line opens.
inline void cifras(FormDriver& d, const QString& cantidad) {
    if (d.foco() == QLatin1String("Libro") || d.foco() == QLatin1String("HisDes"))
        d.pulsa(Qt::Key_Return);
    QVERIFY(en(d, "HisCan"));
    intro(d, cantidad);
    for (const char* caja : {"HisPre", "HisDto", "HisCom"}) {
        QVERIFY(en(d, caja));
        d.pulsa(Qt::Key_Return);
    }
    QVERIFY(en(d, "HisApl"));
    d.pulsa(Qt::Key_Return);
}

inline void linea(FormDriver& d, const QString& ref, const QString& cantidad,
                  const QString& almacen = QStringLiteral("A1")) {
    articulo(d, ref, almacen);
    cifras(d, cantidad);
}

// A whole document of `serie`: its key (the number proposed), its article lines (reference and
// quantity) from warehouse `almacen`, and out to the footer.
inline void documento(FormDriver& d, const QString& cliente,
                      const QList<std::pair<QString, QString>>& lineas,
                      const QString& serie = QStringLiteral("A"),
                      const QString& almacen = QStringLiteral("A1")) {
    clave(d, cliente, {}, serie);
    aLineas(d);
    for (const auto& [ref, cantidad] : lineas) linea(d, ref, cantidad, almacen);
    d.pulsa(Qt::Key_Escape);
    d.pulsa(Qt::Key_Escape);
}

// A stored direct invoice keeps its window open until it is posted; the tests take it away
// before closing.
inline void cierra(FormDriver& d) {
    if (d.form() && d.form()->nombre() == "FFacDir")
        engine::baseEmpresa().execute("DELETE FROM Cabece WHERE CabDef = 'F'");
    d.cierra();
}

} // namespace datosfacturas
