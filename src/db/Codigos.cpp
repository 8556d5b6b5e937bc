/*
 * Finds the text of a movement code by a linear search of kTiposMovimiento, classifies codes and
 * documents, and resets the session's per-company flags.
 */
#include "db/Codigos.h"

#include "db/Sesion.h"

namespace db {

QString TextoMovimiento(const QString& codigo) {
    for (const auto& t : kTiposMovimiento) {
        if (codigo == QLatin1String(t.codigo)) return QString::fromUtf8(t.texto);
    }
    return {};
}

// Codes such as "RA" or "PC" fail both this test and EsSalida, so neither is the negation of the
// other.
bool EsEntrada(const QString& codigo) { return codigo.startsWith(QLatin1Char('E')); }
bool EsSalida(const QString& codigo) { return codigo.startsWith(QLatin1Char('S')); }

bool EsMovimientoInterno(const QString& tipo, const QString& clase) {
    return tipo == QLatin1String(DocumentoTipo::Interno) &&
           clase == QLatin1String(DocumentoClase::Albaran);
}

void InicializaConstantes() {
    Sesion& s = sesion();
    s.FechaIva2012 = QDate(2012, 9, 1);
    s.FormDesactivado = false;
    s.EnRejilla = false;
    s.SerieConIva = true;
    s.FacturaISP = false;
    s.TipoTercero = QStringLiteral("C");
}

}  // namespace db
