/*
 * Moves values between a record's fields and the window controls that carry the fields' names.
 * Three loops share one shape: for each field from `desde` on, find the control, skip the field
 * when there is none, then act by the field's type. Going to the screen, a value becomes text
 * through textoDeCampo and muestra puts it in the control; coming back, textoDe reads the control
 * and valorParaCampo turns the text into what the field stores. Buttons bound to a Boolean field
 * use their checked state instead of a text. No state is kept between calls.
 */
#include "platform/forms/Enlace.h"

#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace forms {

namespace {

bool esNumerico(dao::FieldType t) {
    switch (t) {
    case dao::FieldType::Byte:
    case dao::FieldType::Integer:
    case dao::FieldType::Long:
    case dao::FieldType::Currency:
    case dao::FieldType::Single:
    case dao::FieldType::Double:
        return true;
    default:
        return false;
    }
}

bool esTexto(dao::FieldType t) { return t == dao::FieldType::Text || t == dao::FieldType::Memo; }

// Gives an invalid QDate for a null value, so callers test isValid(). A number is read as an OLE
// day count: 2.0 is 1 January 1900.
QDate fechaDe(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return v.toDate();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return dao::fromOleDate(v.toDouble()).date();
    return vb::fechaDesdeTexto(v.toString());
}

// A null result means that the window does not show this field; the loops then leave the field
// alone, so a record may have more fields than the window has controls.
QWidget* controlDe(const FormBase* form, const QString& campo) {
    if (campo.startsWith(QLatin1String("Label"), Qt::CaseInsensitive)) return nullptr;
    return form->buscaControl(campo);
}

void muestra(QWidget* w, const QString& texto) {
    if (auto* d = qobject_cast<DateBox*>(w)) d->setTexto(texto);
    else if (auto* le = qobject_cast<QLineEdit*>(w)) le->setText(texto);
    else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) pt->setPlainText(texto);
    else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // In a fixed list a text that is not among the items gives index -1, which leaves nothing
        // selected.
        if (cb->isEditable()) cb->setEditText(texto);
        else cb->setCurrentIndex(cb->findText(texto, Qt::MatchFixedString));
    } else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(texto);
}

QString textoDe(const QWidget* w) {
    if (auto* d = qobject_cast<const DateBox*>(w)) return d->texto();
    if (auto* le = qobject_cast<const QLineEdit*>(w)) return le->text();
    if (auto* pt = qobject_cast<const QPlainTextEdit*>(w)) return pt->toPlainText();
    if (auto* cb = qobject_cast<const QComboBox*>(w)) return cb->currentText();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return {};
}

void avisoTipo(const dao::FieldDef& f) {
    vb::MsgBox("Tipo de Campo x" + f.name + " " + QString::number(int(f.type)));
}

}  // namespace

QVariant valorParaCampo(const dao::FieldDef& campo, const QVariant& valor) {
    const dao::FieldType t = campo.type;
    if (t == dao::FieldType::Boolean) {
        // Text needs its own test because QVariant::toBool() takes any text but empty, "0" and
        // "false" as true, and "N" would then store true. Here " s " gives true, and "N" or an
        // empty text gives false.
        if (valor.typeId() == QMetaType::QString) {
            const QString s = valor.toString().trimmed().toUpper();
            return s == "S" || s == "-1" || s == "TRUE" || s == "1";
        }
        return valor.toBool();
    }
    if (esNumerico(t)) {
        if (valor.typeId() != QMetaType::QString) return valor.toDouble();
        // Text that is not a number gives a null QVariant, which lets the caller tell it from a
        // typed zero.
        bool ok = true;
        const double d = vb::numeroDesdeTexto(valor.toString(), &ok);
        return ok ? QVariant(d) : QVariant();
    }
    if (t == dao::FieldType::Date) {
        const QDate d = fechaDe(valor);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    if (esTexto(t)) return valor.isNull() ? QString() : valor.toString();
    return valor;
}

QString textoDeCampo(const dao::FieldDef& campo, const QVariant& valor) {
    const dao::FieldType t = campo.type;
    if (esNumerico(t)) return valor.isNull() ? QStringLiteral("0") : vb::Format(valor.toDouble());
    if (t == dao::FieldType::Date) {
        // A null date (or the engine's zero date) shows an empty box: showing today instead
        // would store today at the next save of an unrelated change.
        const QDate d = fechaDe(valor);
        // The zero date, 30/12/1899, fails the year test and shows nothing, while 01/01/1900
        // passes and shows as "01/01/00".
        return d.isValid() && d.year() > 1899 ? d.toString("dd/MM/yy") : QString();
    }
    if (t == dao::FieldType::Boolean) return valor.toBool() ? QStringLiteral("S") : QStringLiteral("N");
    return valor.isNull() ? QString() : valor.toString();
}

void CopiaCamposAControles(FormBase* form, const dao::Recordset& rs, int desde) {
    for (int i = desde; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& f = rs.fieldDef(i);
        QWidget* w = controlDe(form, f.name);
        if (!w) continue;
        const QVariant v = rs.value(i);
        if (f.type == dao::FieldType::Boolean) {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(v.toBool());
            else muestra(w, textoDeCampo(f, v));
        } else if (esNumerico(f.type) || f.type == dao::FieldType::Date || esTexto(f.type)) {
            QString texto = textoDeCampo(f, v);
            const QString tag = etiqueta(w);
            // Only numbers go through the tag's format; a date or a text is shown as it is even
            // when its control has a tag.
            if (esNumerico(f.type) && !tag.isEmpty()) texto = formateaPorEtiqueta(tag, texto);
            muestra(w, texto);
        } else {
            avisoTipo(f);
        }
    }
}

void CopiaControlesACampos(const FormBase* form, dao::Recordset& rs, int desde,
                           const QStringList& excluidos) {
    for (int i = desde; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& f = rs.fieldDef(i);
        if (excluidos.contains(f.name, Qt::CaseInsensitive)) continue;
        const QWidget* w = controlDe(form, f.name);
        if (!w) continue;
        if (f.type == dao::FieldType::Boolean) {
            if (auto* b = qobject_cast<const QAbstractButton*>(w)) rs.setValue(i, b->isChecked());
            else rs.setValue(i, valorParaCampo(f, textoDe(w)));
        } else if (esNumerico(f.type)) {
            const QVariant v = valorParaCampo(f, textoDe(w));
            // Text that does not parse is stored as 0, not as null.
            rs.setValue(i, v.isNull() ? QVariant(0.0) : v);
        } else if (f.type == dao::FieldType::Date) {
            // An empty box stores a null date.
            const QString texto = textoDe(w);
            // A box holding just its separators, such as "  /  /  ", counts as empty. A text that
            // is neither empty nor a date also ends as null, through valorParaCampo.
            const bool vacia = QString(texto).remove('/').trimmed().isEmpty();
            rs.setValue(i, vacia ? QVariant() : valorParaCampo(f, texto));
        } else if (esTexto(f.type)) {
            rs.setValue(i, textoDe(w));
        } else {
            avisoTipo(f);
        }
    }
}

void LimpiaControles(FormBase* form, const dao::Recordset& rs, int desde,
                     const QStringList& excluidos) {
    for (int i = desde; i < rs.fieldCount(); ++i) {
        const dao::FieldDef& f = rs.fieldDef(i);
        if (excluidos.contains(f.name, Qt::CaseInsensitive)) continue;
        QWidget* w = controlDe(form, f.name);
        if (!w) continue;
        if (f.type == dao::FieldType::Boolean) {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(false);
        } else if (esNumerico(f.type)) {
            muestra(w, QStringLiteral("0"));
        } else if (f.type == dao::FieldType::Date) {
            // Saving after this stores today's date unless the box is changed or emptied first.
            muestra(w, QDate::currentDate().toString("dd/MM/yy"));
        } else if (esTexto(f.type)) {
            muestra(w, QString());
        }
    }
}

}  // namespace forms
