#pragma once
// Binding between a window's controls and a record: every control named as a field shows that
// field. Controls whose name begins with "Label" never take part. Values are converted by the
// field's type, the same way everywhere:
//   Boolean  <-> check box ticked (a text box shows/reads "S"/"N" is not used: check boxes)
//   numbers  <-> text in Spanish form ("1234,5"; a box with a tag shows its tag's format)
//   Date     <-> "dd/mm/yy" (a null date shows an empty box and an empty box stores null)
//   Text/Memo <-> the text (null shows empty)

#include <QString>
#include <QStringList>
#include <QVariant>

namespace dao {
class Recordset;
struct FieldDef;
}  // namespace dao

namespace forms {

class FormBase;

// Editar: copies every field of the current row (from ordinal `desde` on) into the control of
// the same name.
void CopiaCamposAControles(FormBase* form, const dao::Recordset& rs, int desde = 0);
// AgregarRegistro: writes the controls into the fields (from ordinal `desde` on; the code field
// 0 is written by the window itself) of the row being edited or added. The caller has called
// edit()/addNew() and calls update(). Fields named in `excluidos` are never written (figures
// that other workstations keep up to date while the window shows them).
void CopiaControlesACampos(const FormBase* form, dao::Recordset& rs, int desde = 1,
                           const QStringList& excluidos = {});
// LimpiaCampos: blanks the controls of the fields from `desde` on (numbers "0", dates today),
// but those named in `excluidos`.
void LimpiaControles(FormBase* form, const dao::Recordset& rs, int desde = 1,
                     const QStringList& excluidos = {});

// A screen value (text, bool...) converted to what a field of this type stores; a null
// QVariant when the text is not a valid value of that type (empty numbers are 0).
QVariant valorParaCampo(const dao::FieldDef& campo, const QVariant& valor);
// The text a control shows for a stored value of this field.
QString textoDeCampo(const dao::FieldDef& campo, const QVariant& valor);

}  // namespace forms
