// Operators: code, name and four lines of job data; Enter in the last one saves.
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"
#include "platform/db/Dao.h"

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
    exigeCodigoYNombre("OpeCat");
}

QString FOpe::codigoElegido(const QString& elegido, const QString& nombre) const {
    // The shared look-up returns six characters of a code of up to ten: the whole code is the
    // one that begins with them and carries the name chosen.
    try {
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
            "SELECT OpeCod, OpeNom FROM Operario WHERE OpeCod >= ? ORDER BY OpeCod", {elegido},
            dao::RecordsetType::Snapshot);
        QString exacto, primero;
        for (; !r.eof(); r.moveNext()) {
            const QString cod = r.value(0).toString();
            if (!cod.startsWith(elegido)) break;
            if (r.value(1).toString().trimmed() == nombre) return cod;
            if (cod == elegido) exacto = cod;
            if (primero.isEmpty()) primero = cod;
        }
        if (!exacto.isEmpty()) return exacto;
        if (!primero.isEmpty()) return primero;
    } catch (const dao::DaoError&) {
    }
    return elegido;
}

}  // namespace masters
