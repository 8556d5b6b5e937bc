#pragma once
// Boxes the sales tools share: the customer boxes with their blocked-customer check, the
// series box with its look-up, Esc closing the window from its entry boxes, and the widths
// and date texts of short boxes.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace forms {
class FormBase;
struct Evento;
} // namespace forms

namespace sales {

// A box as wide as `caracteres` characters of its font (codes, series, numbers).
void AjustaAnchoCaja(QWidget* caja, int caracteres);

// Enter (13) or "?" (63) in a customer box: ValidaCliente, then a blocked customer shows
// "CLIENTE BLOQUEADO " and its reason. The box and its name label take the result; false (box
// emptied, focus kept) when the code is not usable.
bool ValidaClienteCaja(forms::FormBase* form, const QString& caja, const QString& etiqueta,
                       int tecla);
// The handlers of the boxes Cliente1 and Cliente2 (labels NomCli1, NomCli2): a usable code
// typed with Enter moves on.
void CajasDeClientes(forms::FormBase* form);
// The handlers of a series box: Enter runs `alIntro`; "?" opens the series look-up and puts
// the chosen code in the box, which keeps the focus.
void CajaDeSerie(forms::FormBase* form, const QString& caja, std::function<void()> alIntro);
// Esc in one of `cajas` closes the window; true when it did.
bool CierraConEscape(forms::FormBase* form, forms::Evento& e, const QStringList& cajas);

// The 8-character text of the date boxes ("05/03/24").
QString TextoFecha(const QDate& fecha);

} // namespace sales
