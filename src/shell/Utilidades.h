#pragma once
// The shared behaviour of the data-entry windows: key filters of numeric fields, the date and
// document-number checks with their messages, the status-bar notices, and the small text and
// number helpers that go with them. The field-to-field movement with Enter/Up/Down and the
// re-formatting by tag are done by every window of the toolkit (forms::FormBase); this module
// installs the formats and the look-up keys they use (instalaComportamientoFormularios).

#include <QDate>
#include <QString>

class QWidget;

namespace forms {
class FormBase;
struct Evento;
class Rejilla;
}  // namespace forms

namespace shell {

// Hooks the company's number formats into the tag re-formatting of every window and the
// look-up keys F6/F7/F11 to the look-ups, and registers the look-up pop-ups, the agenda and
// the date picker in the form registry. Called once at start-up (and by tests).
void instalaComportamientoFormularios();

// Re-formats a field's text by its tag: "C" FormatoCantidad, "P" FormatoPrecio, "I"
// FormatoImporte, "%" FormatoPorcentaje; any other tag leaves the text as it is.
QString FormateaPorTag(const QString& tag, const QString& texto);

// Key filters for the KeyPress handlers of integer and decimal fields (every character but
// Enter). They change e.caracter: cleared when the character is dropped. Backspace removes
// the one character left of the caret (a selection is not deleted as a whole).
void SoloEnteros(forms::Evento& e);
void SoloImportes(forms::Evento& e);

// Checks a typed date ("dd/mm/yy", also "d/m/yy" and four-digit years whose last two digits
// match): the date, or an invalid QDate after the message "¡¡¡ FECHA INCORRECTA !!!" (the
// field's text is selected again when one is given). Sets sesion().FechaValidada.
QDate ValidaFecha(const QString& texto, QWidget* campo = nullptr);
// The same without message (for reading a date box before use).
QDate LeeFecha(const QString& texto);

// A document number right-aligned in 6 characters ("42" -> "    42"); false with the message
// "Número de documento erroneo. Introdúzcalo de nuevo." for 0, negatives and non-numbers (the
// text is then left as it was).
bool ValidaNumeroDocumento(QString& texto);

// Status-bar notice of the principal window by code (0 clears, 4..9 fixed texts, -1 the free
// text). Beeps at every call.
void MensajeEstado(int codigo, const QString& texto = {});
QString TextoMensajeEstado(int codigo, const QString& texto = {});
// The notice now shown (also when there is no principal window, for tests).
QString MensajeEstadoActual();

// The number a formatted field shows: "1.234,56" -> 1234.56. The text becomes "0" when it is
// empty or holds a character other than digits, "-", "," and ".".
double ValorDeTexto(QString& texto);
double ValorDeTexto(const QString& texto);
// Every "." becomes ","; digits, "," and "-" stay; any other character gives "0".
QString NormalizaDecimal(QString& texto);
// Removes every occurrence of `c` (with a null replacement) or overwrites it by `reemplazo`.
void QuitaCaracter(QString& texto, QChar c, QChar reemplazo = QChar());
// Removes every occurrence of `c` and trims blanks at both ends.
QString QuitaCaracterYRecorta(QString& texto, QChar c);
// Every occurrence of `c` becomes a blank; with CR the CR and the character after it become
// one blank. The result is also kept in sesion().TextoLimpio.
QString CambiaCaracterPorBlanco(QString& texto, QChar c);
// "1" -> "Enero" ... "12" -> "Diciembre"; any other text leaves `nombre` as it was.
void NombreMes(const QString& mes, QString& nombre);

// A text describing the operating system ("Debian GNU/Linux 12 (bookworm) (Linux 6.1...)").
QString DescribeVersionWindows();

// Starts the desktop's calculator, when one is installed.
void Calculadora();

// Re-shows a grid after its rows changed: on its last row (Final) or first row (Inicio).
void RefrescaRejillaFinal(forms::Rejilla* rejilla);
void RefrescaRejillaInicio(forms::Rejilla* rejilla);

}  // namespace shell
