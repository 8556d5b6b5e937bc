// Operators: code, name and four lines of job data; Enter in the last one saves.
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace masters {

DefinicionMaestro FOpe::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FOpe");
    d.caption = QStringLiteral("Gestión de Operadores");
    d.modo1 = {4335, 8160, 1200, 1995};
    d.modo2 = {4470, 10305, 5000, 2500};
    d.tabla = QStringLiteral("Operario");
    d.recordset = &db::Sesion::rsOperario;
    d.indiceCodigo = QStringLiteral("OpeCodKey");
    d.claves = {QStringLiteral("OpeCod")};
    d.campoNombre = QStringLiteral("OpeNom");
    d.indiceNombre = QStringLiteral("OpeNomKey");
    // OpeJef is the lowest box the constructor lays out. A box added under it has to take over
    // this step, or Enter would save before reaching the new one.
    d.pasos = {{"OpeJef", {}, 0, "OpeCod", true}};
    d.barra = barraCodigos(GrupoBarra::SinGrafico, {});
    return d;
}

FOpe::FOpe() : TablaCodigos(definicion(), {}, QStringLiteral("\\Reports\\LisOpe.rpt"), true) {
    QVBoxLayout* raiz = montaCabecera(10);
    auto* g = new QGridLayout;
    fila(g, 0, "Categoría", {caja("OpeCat", 50, 40)});
    fila(g, 1, "Departamento", {caja("OpeDep", 50, 40)});
    fila(g, 2, "Sección", {caja("OpeSec", 50, 40)});
    fila(g, 3, "Jefe de Grupo", {caja("OpeJef", 50, 40)});
    raiz->addLayout(g);
    raiz->addStretch();
    // OpeCat is named because it is the first box after the code and name of the header; if
    // another row is put on top of the grid, that row's box belongs here instead.
    exigeCodigoYNombre("OpeCat");
}

}  // namespace masters
