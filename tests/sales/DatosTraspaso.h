#pragma once
// The company of the sales tools' tests: article ART1 in warehouse A1 (stock 1000, average
// cost 4), family F1, zones Z1 and Z2, customers CA (zone Z1) and CB (zone Z2), series A
// (delivery-note counter 1) and B (counter 40), and delivery notes committed as the editor
// commits them.

#include <QDate>
#include <QString>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"

// Texts the file's clean-up would change: commas, quotes, accented capitals, ordinal signs
// and line breaks.
inline const QString kDescripcion = QString::fromUtf8("TORNILLO \"M6\", ÁÉÍÓÚ ª º\r\nsegunda línea");
inline const QString kObservacion = QString::fromUtf8("CAMIÓN Nº 3, \"urgente\"");

// Rows are added through `alta`: an EmpresaMotor or any object with the same call.
template <class Empresa> void datosBase(Empresa& e) {
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "TORNILLO"}, {"ArtFam", "F1"},
                        {"ArtIva", "NOR"}, {"ArtBul", 1.0}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmSAct", 1000.0}, {"AlmCon", 1},
                       {"AlmPreM", 4.0}});
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "FAMILIA"}, {"FamNiv", 1}});
    e.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
    e.alta("Zonas", {{"ZonCod", "Z2"}, {"ZonNom", "SUR"}});
    for (const auto& [cod, zona] : {std::pair{"CA", "Z1"}, std::pair{"CB", "Z2"}})
        e.alta("Clientes", {{"CliCod", cod}, {"CliNom", QString("CLIENTE ") + cod},
                            {"CliZon", zona}, {"CliIva", "G"}, {"CliPais", "E"},
                            {"CliCriterio", "N"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerAlb", "     1"}, {"SerRF", "N"}});
    e.alta("Series", {{"SerCod", "B"}, {"SerAlb", "    40"}, {"SerRF", "N"}});
}

// A delivery note of `cliente` in series A dated 15/03/2024 with `lineas` lines of 2 units of
// ART1 at 10, committed and posted as the editor does.
inline engine::CabeceraDocumento nota(const QString& cliente, int numero, int lineas, const QString& estado = "A") {
    const engine::ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "A");
    engine::CabeceraDocumento cab;
    cab.CabTip = "C";
    cab.CabDef = "A";
    cab.CabEst = "A";
    cab.CabSer = "A";
    cab.CabPer = cliente;
    cab.CabNum = engine::FormateaNumero(numero);
    cab.CabFec = QDate(2024, 3, 15);
    cab.CabPre = cab.CabFec;
    cab.CabTex = kObservacion;
    for (int i = 0; i < lineas; ++i) {
        engine::LineaDocumento l;
        l.linea.HisTLin = "1";
        l.linea.HisAlm = "A1";
        l.linea.HisRef = "ART1";
        l.linea.HisCan = 2;
        l.linea.HisPre = 10;
        l.linea.HisImp = 20;
        l.HisDes = kDescripcion;
        if (engine::GrabaLineaDocumento(ctx, cab, l, 0, {}) != engine::ResultadoLinea::Grabada) return {};
    }
    if (lineas == 0) {
        engine::GrabaCabecera(ctx, cab, "ALB");
    }
    if (estado != "A") {
        dao::Recordset& rs = engine::tabla(db::sesion().rsCabece, "Cabece");
        engine::buscaIgual(rs, "IdCabKey", {cab.IdCab});
        rs.edit();
        rs.setValue("CabEst", estado);
        rs.update();
    }
    return cab;
}

