/*
 * Completes and checks a bank account typed in six boxes of four characters, and links those boxes
 * to the windows that show them. The calculation works on a plain array of texts, while the window
 * functions read the boxes into such an array, run it and write the result back. A small
 * description of how a window names its boxes lets the same code serve control arrays and
 * separately named controls. The bank entity is handled apart: it is sought in the session's
 * Entidades table or chosen in a look-up, and the choice travels through the session's
 * `CodigoElegido` and `NombreElegido`.
 */
#include "masters/Iban.h"

#include "db/Sesion.h"
#include "masters/Disposicion.h"
#include "platform/forms/Controles.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormBase.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include "shell/Identificadores.h"

namespace masters {

namespace {

// An empty text also gives true, so callers test for emptiness or length themselves.
bool todoDigitos(const QString& s) {
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

// "0000": a number is left-padded with zeros to four digits; any other text stays as typed.
QString cuatroCifras(const QString& t) {
    // " 21 " becomes "0021". A number longer than four digits is not cut, and an empty box stays
    // empty.
    const QString s = t.trimmed();
    if (s.isEmpty() || !todoDigitos(s)) return t;
    return s.rightJustified(4, u'0');
}

}  // namespace

// Works in place, and the padding done before a refusal stays in `cajas`. Only `Vacio` is certain
// to leave the boxes untouched.
EstadoIban CompletaIban(CajasIban& cajas, const QString& paisBanco) {
    bool vacias = true;
    for (const QString& c : cajas)
        if (!c.trimmed().isEmpty()) vacias = false;
    if (vacias) return EstadoIban::Vacio;

    // Box 0 is skipped: it holds the country letters and is rebuilt further down.
    for (int i = 1; i < 6; ++i) cajas[size_t(i)] = cuatroCifras(cajas[size_t(i)]);
    const QString pais = paisBanco.trimmed().left(2).toUpper();
    const bool espana = pais == QLatin1String("ES");
    QString cuenta;
    for (int i = 1; i < 6; ++i) cuenta += cajas[size_t(i)];
    // Five boxes of four make 20 digits. An empty box is not padded, so it leaves the account
    // short and is refused here too.
    if (espana && (cuenta.size() != 20 || !todoDigitos(cuenta))) return EstadoIban::NoSonDigitos;

    // Spanish check digits only for a Spanish account.
    if (espana && cuenta.size() == 20 && todoDigitos(cuenta)) {
        // Positions 0-3 are the entity, 4-7 the office, 8-9 the check digits and 10-19 the account
        // number. Ten digits can exceed a 32-bit int, hence the double, which holds them exactly.
        const QString dc = shell::DigitosControlCCC(cuenta.mid(0, 4).toInt(), cuenta.mid(4, 4).toInt(),
                                                    cuenta.mid(10, 10).toDouble());
        const QString tecleados = cuenta.mid(8, 2);
        // Typed check digits are a check on the typing: a mismatch is refused, never replaced
        // by the right ones (that would give a mistyped account a valid IBAN).
        if (!tecleados.trimmed().isEmpty() && tecleados != QLatin1String("00") && tecleados != dc)
            return EstadoIban::ControlErroneo;
        // The last two characters of the box belong to the account number and are kept: "0012"
        // with calculated digits 45 becomes "4512".
        cajas[3] = dc + cajas[3].mid(2);
    }
    cajas[0] = paisBanco.trimmed().size() > 2 ? pais + QStringLiteral("00") : QStringLiteral("ES00");
    if (espana) {
        QString todo;
        for (const QString& c : cajas) todo += c;
        // The calculation gets all 24 characters, with "00" standing where the check digits go. If
        // it returns nothing, that "00" remains in the first box.
        const QString iban = shell::DigitosControlIBAN(todo);
        if (!iban.isEmpty()) cajas[0] = iban;
    }
    return EstadoIban::Completo;
}

// Assumes the Spanish layout: 4 + 4 + 4 + 2 + 10 characters. With a shorter text the parts past
// its end come out empty.
PartesCuenta PartesDeIban(const QString& iban) {
    return {iban.mid(4, 4), iban.mid(8, 4), iban.mid(12, 2), iban.mid(14, 10)};
}

CajasIban CajasDeIban(const QString& iban) {
    CajasIban c;
    for (int i = 0; i < 6; ++i) c[size_t(i)] = iban.mid(i * 4, 4);
    return c;
}

namespace {
// Goes together with `indiceCaja`: in an array the boxes share a name and differ by index,
// otherwise box 0 is "IBAN1" with index -1.
QString nombreCaja(const CajasVentana& cajas, int i) {
    return cajas.enArray ? cajas.nombre : cajas.nombre + QString::number(i + 1);
}
int indiceCaja(const CajasVentana& cajas, int i) { return cajas.enArray ? i : -1; }
}  // namespace

QGroupBox* marcoIban(const CajasVentana& cajas) {
    auto* iban = forms::frame("frmIBAN", " Datos IBAN de la cuenta ");
    auto* hi = new QHBoxLayout(iban);
    for (int i = 0; i < 6; ++i) {
        QLineEdit* c = forms::textBox(nombreCaja(cajas, i), 4);
        if (cajas.enArray) forms::setIndiceControl(c, i);
        c->setMaximumWidth(c->fontMetrics().horizontalAdvance("WWWW") + 10);
        hi->addWidget(c);
    }
    return iban;
}

void filasBanco(QGridLayout* g, const QString& x, const QString& lupaPob, const QString& lupaPos) {
    fila(g, 0, "Entidad Bancaria", {caja(x + "NomBan", 50, 40)});
    fila(g, 1, "Domicilio", {caja(x + "DomBan", 50, 40)});
    fila(g, 2, "Población", {caja(x + "PobBan", 50, 30), lupa(lupaPob, "Consulta de Poblaciones")});
    fila(g, 3, "Provincia", {caja(x + "ProBan", 50, 30)});
    fila(g, 4, "Código Postal", {caja(x + "PosBan", 5, 6), lupa(lupaPos, "Consulta de Códigos Postales")});
    auto* pais = forms::comboBox(x + "NPaisBan");
    pais->setMinimumWidth(220);
    fila(g, 5, "País", {pais});
}

CajasIban LeeCajasIban(const forms::FormBase* v, const CajasVentana& cajas) {
    CajasIban c;
    for (int i = 0; i < 6; ++i) c[size_t(i)] = v->texto(nombreCaja(cajas, i), indiceCaja(cajas, i));
    return c;
}

void PonCajasIban(forms::FormBase* v, const CajasVentana& cajas, const CajasIban& c) {
    for (int i = 0; i < 6; ++i) v->setTexto(nombreCaja(cajas, i), c[size_t(i)], indiceCaja(cajas, i));
}

void EntraEntidadCaja(forms::FormBase* v, const QString& caja, int indice, const QString& campoNombre,
                      const QString& campoSwift, bool consulta) {
    db::Sesion& s = db::sesion();
    QString t = v->texto(caja, indice).trimmed();
    if (t.endsWith(u'?')) t.chop(1);
    if (consulta) {
        v->foco(caja, indice);
        // The look-up leaves its choice in the session. An empty `CodigoElegido` means nothing was
        // chosen, and the boxes then stay as they are; the SWIFT box is not filled on this path.
        shell::ConsultaCodigo("EntCodKey", t, QString(), "Entidades", true);
        if (!s.CodigoElegido.isEmpty()) {
            v->setTexto(caja, s.CodigoElegido, indice);
            v->setTexto(campoNombre, s.NombreElegido);
        }
        v->foco(caja, indice);
        return;
    }
    t = t.toUpper();
    v->setTexto(caja, t, indice);
    // Set before the search, so the typed code also stands when the table is closed. It is cleared
    // only when the search finds no such entity.
    s.CodigoElegido = t;
    if (t.isEmpty() || !s.rsEntidades.isOpen()) return;
    try {
        // The index must be chosen before `seek`, which looks the value up in the current index.
        s.rsEntidades.setIndex("EntCodKey");
        s.rsEntidades.seek(dao::SeekOp::Equal, {t});
        if (s.rsEntidades.noMatch()) {
            s.CodigoElegido.clear();  // not in the table: kept as typed
            return;
        }
        v->setTexto(campoNombre, s.rsEntidades.field("EntNom").toString());
        if (!campoSwift.isEmpty()) v->setTexto(campoSwift, s.rsEntidades.field("EntSWIFT").toString());
    } catch (const dao::DaoError&) {
    }
}

void EntraEntidadVentana(forms::FormBase* v, const CajasVentana& cajas, const QString& campoNombre,
                         const QString& campoSwift, bool consulta) {
    EntraEntidadCaja(v, nombreCaja(cajas, 1), indiceCaja(cajas, 1), campoNombre, campoSwift, consulta);
}

void CompletaCajasVentana(forms::FormBase* v, const CajasVentana& cajas, const QString& campoPais,
                          const QString& campoSwift) {
    CajasIban c = LeeCajasIban(v, cajas);
    const EstadoIban estado = CompletaIban(c, v->texto(campoPais));
    if (estado == EstadoIban::Vacio) {
        v->setTexto(campoSwift, QString());
        return;
    }
    // Written back before any message, so the user corrects the padded boxes, not the text as
    // first typed.
    PonCajasIban(v, cajas, c);
    if (estado == EstadoIban::NoSonDigitos) {
        vb::MsgBox(QString::fromUtf8(kMsgNoDigitos), vb::vbExclamation);
        v->foco(nombreCaja(cajas, 1), indiceCaja(cajas, 1));
    } else if (estado == EstadoIban::ControlErroneo) {
        vb::MsgBox(QString::fromUtf8(kMsgControlErroneo), vb::vbExclamation);
        // Box 3 begins with the account check digits.
        v->foco(nombreCaja(cajas, 3), indiceCaja(cajas, 3));
    }
}

}  // namespace masters
