#include "purchases/RecepcionPedidos.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/LineasDocumento.h"
#include "engine/Totales.h"
#include "platform/db/Recordset.h"

namespace purchases {

engine::CabeceraDocumento BuscaDocumentoProveedor(const QString& clase, const QString& serie,
                                                  const QString& proveedor, const QString& numero) {
    dao::Recordset& cab = engine::tabla(db::sesion().rsCabece, "Cabece");
    if (!engine::buscaIgual(cab, "CabCodNumKey",
                            {QStringLiteral("P"), clase, serie, proveedor, numero}))
        return {};
    return engine::CabeceraDocumento::desdeCabece(cab);
}

bool CierraAlbaranProveedor(engine::CabeceraDocumento& nota) {
    bool encontrada = false;
    double total = 0;
    const bool hecho = engine::Contabilizacion::ejecuta([&] {
        encontrada = false;
        dao::Recordset& cab = engine::tabla(db::sesion().rsCabece, "Cabece");
        if (!engine::buscaIgual(cab, "CabCodNumKey",
                                {nota.CabTip, nota.CabDef, nota.CabSer, nota.CabPer, nota.CabNum}))
            return;
        encontrada = true;
        total = 0;
        for (const engine::LineaDocumento& l : engine::LineasDeDocumento(nota))
            if (!l.linea.esTexto()) total += l.linea.HisImp;
        total = engine::Redondea(total, engine::RedondeoImporte);
        engine::EdicionBloqueada ed(cab);
        cab.setValue(QStringLiteral("CabDEsp"), nota.CabDEsp);
        cab.setValue(QStringLiteral("CabDto2"), nota.CabDto2);
        cab.setValue(QStringLiteral("CabPor"), nota.CabPor);
        cab.setValue(QStringLiteral("CabGas"), nota.CabGas);
        cab.setValue(QStringLiteral("CabBul"), nota.CabBul);
        cab.setValue(QStringLiteral("CabKil"), nota.CabKil);
        cab.setValue(QStringLiteral("CabEnt"), false);
        cab.setValue(QStringLiteral("CabEnv"), nota.CabEnv);
        cab.setValue(QStringLiteral("CabFis"), nota.CabFis);
        cab.setValue(QStringLiteral("CabISP"), QString());
        cab.setValue(QStringLiteral("CabTot"), total);
        ed.actualiza();
    });
    if (hecho && encontrada) nota.CabTot = total;
    return hecho && encontrada;
}

bool BorraRestoPedido(const engine::CabeceraDocumento& pedido) {
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    // The pending receipt is taken back as the order editor posted it.
    ctx.programa = QStringLiteral("PPEDPRO");
    return engine::SuprimeDocumentoCompleto(ctx, pedido);
}

} // namespace purchases
