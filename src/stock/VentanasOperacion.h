#pragma once
// What the windows of the mass stock and price operations share: each is the listing-window
// skeleton (ranges, validators, look-up icons, toolbar, exit) with its run in place of the
// print, a frame "Registro en Proceso " showing the row being written and, for the dangerous
// ones, the supervisor's password.

#include "platform/db/DaoError.h"
#include "reports/ListadoRango.h"
#include "stock/OperacionesStock.h"

#include <QElapsedTimer>

class QGridLayout;

namespace stock {

// The range pairs of these windows.
namespace pares {
reports::ParRango almacen(bool unico = false, const char* titulo = "Almacén", bool icono = true);
reports::ParRango articulo(bool icono = true);
// The family from box starts empty unless `completo` (a family not found empties box and name,
// and the focus moves on).
reports::ParRango familia(bool completo = false, bool icono = true);
reports::ParRango tarifa(bool icono = true);
}  // namespace pares

class VentanaOperacion : public reports::ListadoRango {
    Q_OBJECT
public:
    using reports::ListadoRango::ListadoRango;

    // The range of a pair's boxes (a single box: its code from and to).
    RangoCodigos rango(const QString& par) const;

protected:
    // The frame "Registro en Proceso ": Label1(13)/Nombre7 for the warehouse or tariff (when
    // `conGrupo`), Label1(14)/Nombre8 for the article.
    void agregaProgreso(bool conGrupo = true);
    // Gives the caption `de` of a range box (as "Desde Almacén") the text `a`.
    void renombraTitulo(const QString& de, const QString& a);
    // The frame `marco` with the supervisor's password box SupPass and its notice.
    void agregaPeligro(const QString& marco = QStringLiteral("Peligro"));
    // Hooks SupPass: the right password runs `desbloquea` and moves the focus to `campo`
    // (once the focus change that left the box is over).
    void protegeConSupervisor(std::function<void()> desbloquea, const QString& campo);
    // The row just written, shown at most a few times a second so that long runs stay fast.
    Progreso progreso();
    // The database error of a run, as every window shows it.
    static void muestraError(const dao::DaoError& e);
    // A run has no print.
    void imprime() override {}

private:
    QElapsedTimer m_reloj;
    QString m_grupo, m_nombreGrupo;
};

// Registers the windows of the mass operations by name.
void registraOperaciones();

}  // namespace stock
