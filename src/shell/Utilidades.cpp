/*
 * Gives the data-entry windows their common behaviour: filters for typed keys, checks of dates and
 * document numbers, status-bar notices, and conversions between text and numbers.
 * instalaComportamientoFormularios hands the toolkit the tag formatter and the look-up keys, so it
 * has to run before windows rely on them. Formats and separators come from db::sesion(), with
 * fixed defaults when they are empty; FechaValidada and TextoLimpio are written back there for
 * other code to read.
 */
#include "shell/Utilidades.h"

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Estilo.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/fAgenda.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

namespace shell {

namespace {

// Kept apart from the status bar, so the last notice can be read even when there is no bar to show
// it.
QString g_mensajeEstado;

// An empty result means an unknown tag, and FormateaPorTag then leaves the text alone. A known tag
// whose session format is empty gets a default, so it cannot be mistaken for an unknown one.
QString formatoDe(const QString& tag) {
    const db::Sesion& s = db::sesion();
    const QString t = tag.trimmed().toUpper();
    QString f;
    if (t == "C") f = s.FormatoCantidad;
    else if (t == "P") f = s.FormatoPrecio;
    else if (t == "I") f = s.FormatoImporte;
    else if (t == "%") f = s.FormatoPorcentaje;
    else return {};
    if (f.isEmpty()) f = (t == "%") ? QStringLiteral("##0.00") : QStringLiteral("#,##0.00");
    return f;
}

// Backspace in a key filter: the character left of the caret goes, by itself.
void borraIzquierda(forms::Evento& e) {
    if (auto* le = qobject_cast<QLineEdit*>(e.control)) {
        const int pos = le->cursorPosition();
        if (pos > 0) {
            QString t = le->text();
            t.remove(pos - 1, 1);
            le->setText(t);
            // setText leaves the caret at the end, so it is put back by hand: "123" with the caret
            // at 2 becomes "13" with the caret at 1.
            le->setCursorPosition(pos - 1);
        }
    }
    // Clearing the character marks the key as used up, since the deletion is already done; this
    // holds also when nothing stands left of the caret.
    e.caracter = QChar();
}

// Accepts the ASCII digits alone; QChar::isDigit would also let in the digits of other scripts.
bool esDigito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

QString FormateaPorTag(const QString& tag, const QString& texto) {
    const QString formato = formatoDe(tag);
    if (formato.isEmpty()) return texto;
    // The const text selects the overload of ValorDeTexto that works on a copy. A text it cannot
    // read, such as "abc", is formatted as zero.
    return vb::Format(ValorDeTexto(texto), formato);
}

void instalaComportamientoFormularios() {
    forms::instalaEstiloAplicacion();
    registraVentanasConsulta();
    registraAgenda();
    forms::setFormateadorEtiqueta(&FormateaPorTag);
    forms::setManejadorConsultas([](forms::FormBase* form, QWidget* control, int tecla) {
        if (tecla == Qt::Key_F6) ConsultaF6(form, control);
        else if (tecla == Qt::Key_F11) ConsultaF11(form, control);
        else if (tecla == Qt::Key_F7) ConsultaF7(form, control);
    });
}

void SoloEnteros(forms::Evento& e) {
    if (e.caracter == QChar(8)) {
        borraIzquierda(e);
        return;
    }
    if (!esDigito(e.caracter)) e.caracter = QChar();
}

void SoloImportes(forms::Evento& e) {
    const db::Sesion& s = db::sesion();
    const QChar decimal = s.SeparadorDecimal.isEmpty() ? QLatin1Char(',') : s.SeparadorDecimal.at(0);
    const QChar miles = s.SeparadorMiles.isEmpty() ? QLatin1Char('.') : s.SeparadorMiles.at(0);
    if (e.caracter == decimal || e.caracter == QLatin1Char('-')) return;
    // The thousands key types the decimal mark: with the default separators a "." arrives in the
    // field as ",". The decimal mark is tested first, so it wins if both separators are the same.
    if (e.caracter == miles) {
        e.caracter = decimal;
        return;
    }
    SoloEnteros(e);
}

QDate LeeFecha(const QString& texto) {
    const QString t = texto.trimmed();
    const QStringList partes = t.split(QLatin1Char('/'));
    if (partes.size() != 3) return {};
    bool okD, okM, okA;
    const int d = partes[0].trimmed().toInt(&okD);
    const int m = partes[1].trimmed().toInt(&okM);
    const QString textoAnio = partes[2].trimmed();
    int a = textoAnio.toInt(&okA);
    // The year must have two or four characters: "1/2/24" and "01/02/2024" go on, "1/2/4" and
    // "1/2/024" do not. A year typed "+5" passes toInt and this test, but falls at the last
    // comparison, because "yy" gives two digits.
    if (!okD || !okM || !okA || textoAnio.size() < 2 || textoAnio.size() == 3 || textoAnio.size() > 4)
        return {};
    if (textoAnio.size() == 2) a = vb::anioCuatroCifras(a);
    const QDate f(a, m, d);
    if (!f.isValid()) return {};
    // The last two characters typed must be the year's two digits as the short date shows them.
    if (t.right(2) != f.toString("yy")) return {};
    return f;
}

QDate ValidaFecha(const QString& texto, QWidget* campo) {
    const QDate f = LeeFecha(texto);
    // Set on success and on failure, before the message opens, so the flag always belongs to the
    // latest call.
    db::sesion().FechaValidada = f.isValid();
    if (!f.isValid()) {
        vb::MsgBox(QStringLiteral("¡¡¡ FECHA INCORRECTA !!!"), vb::vbCritical);
        // The focus goes back after the message box has closed, as the box takes it while open. A
        // null field, or one that is not a QLineEdit, just gets the message and the beep.
        if (auto* le = qobject_cast<QLineEdit*>(campo)) {
            le->setFocus();
            le->selectAll();
        }
        QApplication::beep();
    }
    return f;
}

bool ValidaNumeroDocumento(QString& texto) {
    bool ok = false;
    const QString t = texto.trimmed();
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || n <= 0) {
        QApplication::beep();
        vb::MsgBox(QStringLiteral("Número de documento erroneo. Introdúzcalo de nuevo."));
        return false;
    }
    // Writing the parsed number drops leading zeros: "0042" becomes "    42". rightJustified does
    // not cut, so a number of seven digits or more keeps them all.
    texto = QString::number(n).rightJustified(6, QLatin1Char(' '));
    return true;
}

QString TextoMensajeEstado(int codigo, const QString& texto) {
    switch (codigo) {
    case -1: return texto;
    case 2: return QStringLiteral(" Grabe primero el Artículo.");
    case 3: return QStringLiteral(" Este Albarán está facturado. Si lo modifica deberá facturarlo de nuevo. ");
    case 4: return QStringLiteral(" No hay Facturas pendientes de Actualizar. ");
    case 5: return QStringLiteral("¡¡¡ Atencion el Agente con el que se grabó esta factura no existe.!!! ");
    case 6: return QStringLiteral("No ha leido record de Facturas Emitidas. ");
    case 7: return QStringLiteral("   ¡¡¡   STOCK BAJO MINIMO   !!!  ");
    case 8: return QStringLiteral("Comprobando si hay Stock en el almacen. Espere un momento. ");
    case 9: return QStringLiteral("Actualizando lineas de documento. Espere un momento. ");
    // Codes without a text, 0 among them, give an empty string, and MensajeEstado uses that to
    // clear the panel.
    default: return {};
    }
}

void MensajeEstado(int codigo, const QString& texto) {
    QApplication::beep();
    // Stored before the bar is looked up, so MensajeEstadoActual is right even when the function
    // returns early below.
    g_mensajeEstado = TextoMensajeEstado(codigo, texto);
    forms::FormularioMdi* p = forms::FormularioMdi::principal();
    auto* barra = p ? p->control<forms::BarraEstado>("Mensaje") : nullptr;
    if (!barra || !barra->panel(2)) return;
    QLabel* panel = barra->panel(2);
    panel->setText(g_mensajeEstado);
    QFont f = panel->font();
    // Size and weight are set at each call, so the notice after the low-stock one (code 7) goes
    // back to the normal look.
    f.setPointSize(codigo == 7 ? 12 : 11);
    f.setBold(codigo == 7);
    panel->setFont(f);
}

QString MensajeEstadoActual() { return g_mensajeEstado; }

// Reads "." as a thousands mark and "," as the decimal mark, whatever the session's separators
// are: "1.234,56" gives 1234.56, and "1.5" gives 15. A blank counts as a foreign character and
// gives 0.
double ValorDeTexto(QString& texto) {
    if (texto.isEmpty()) {
        texto = QStringLiteral("0");
        return 0;
    }
    QString r;
    for (const QChar c : texto) {
        if (c == QLatin1Char(',')) r += QLatin1Char('.');
        else if (c == QLatin1Char('.')) r += QLatin1Char(' ');
        else if (esDigito(c) || c == QLatin1Char('-')) r += c;
        else {
            texto = QStringLiteral("0");
            return 0;
        }
    }
    // The caller's text is left in the converted form, "1 234.56" for "1.234,56"; the blanks are
    // then removed from the working copy before Val reads it.
    texto = r;
    r.remove(QLatin1Char(' '));
    return vb::Val(r);
}

double ValorDeTexto(const QString& texto) {
    QString t = texto;
    // The copy is not const, so this calls the overload above and the caller's text stays as it
    // was.
    return ValorDeTexto(t);
}

QString NormalizaDecimal(QString& texto) {
    if (texto.isEmpty()) {
        texto = QStringLiteral("0");
        return texto;
    }
    QString r;
    for (const QChar c : texto) {
        // Here a point stands for the decimal mark, unlike in ValorDeTexto: "12.5" becomes "12,5".
        if (c == QLatin1Char('.')) r += QLatin1Char(',');
        else if (esDigito(c) || c == QLatin1Char(',') || c == QLatin1Char('-')) r += c;
        else {
            texto = QStringLiteral("0");
            return texto;
        }
    }
    texto = r;
    return texto;
}

void QuitaCaracter(QString& texto, QChar c, QChar reemplazo) {
    if (reemplazo.isNull()) texto.remove(c);
    else texto.replace(c, reemplazo);
}

QString QuitaCaracterYRecorta(QString& texto, QChar c) {
    texto.remove(c);
    texto = vb::Trim(texto);
    return texto;
}

QString CambiaCaracterPorBlanco(QString& texto, QChar c) {
    if (c == QLatin1Char('\r')) {
        QString r;
        for (int i = 0; i < texto.size(); ++i) {
            if (texto[i] == QLatin1Char('\r')) {
                r += QLatin1Char(' ');
                // "A\r\nB" becomes "A B". With a CR as the last character the index simply passes
                // the end and the loop stops.
                ++i;  // the character after the CR (the LF of a line break) goes with it
            } else {
                r += texto[i];
            }
        }
        texto = r;
    } else {
        texto.replace(c, QLatin1Char(' '));
    }
    db::sesion().TextoLimpio = texto;
    return texto;
}

void NombreMes(const QString& mes, QString& nombre) {
    static const char* const kMeses[] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio",
                                         "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre",
                                         "Diciembre"};
    bool ok = false;
    const int n = mes.toInt(&ok);
    // Comparing the number written back with the text refuses other spellings of it, such as "01",
    // which toInt would accept.
    if (ok && n >= 1 && n <= 12 && QString::number(n) == mes) nombre = QString::fromUtf8(kMeses[n - 1]);
}

QString DescribeVersionWindows() {
    return QSysInfo::prettyProductName() + " (" + QSysInfo::kernelType() + "." +
           QSysInfo::kernelVersion() + ")";
}

void Calculadora() {
    for (const char* programa : {"gnome-calculator", "kcalc", "mate-calc", "galculator",
                                 "qalculate-gtk", "xcalc"}) {
        const QString ruta = QStandardPaths::findExecutable(QString::fromLatin1(programa));
        // The first program that is found and does start ends the search; one that fails to start
        // lets the next be tried.
        if (!ruta.isEmpty() && QProcess::startDetached(ruta, {})) return;
    }
    vb::MsgBox(QStringLiteral("No se ha encontrado una calculadora instalada en este equipo."),
               vb::vbInformation);
}

void RefrescaRejillaFinal(forms::Rejilla* rejilla) {
    if (rejilla) rejilla->refrescaFinal();
}

void RefrescaRejillaInicio(forms::Rejilla* rejilla) {
    if (rejilla) rejilla->refrescaInicio();
}

}  // namespace shell
