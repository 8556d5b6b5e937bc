#pragma once
// New rows of one table written through its kept-open recordset with the fields set by
// position: the postings add many rows of the same few tables, and a map of names per row
// costs more than the row itself. A row gets exactly what db::AnadeFila gives it: every field
// not set here takes the value a new row of that table starts with (text "", numbers 0,
// Yes/No false, no date, and the fixed values of the tables that have them).

#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/db/Recordset.h"

namespace engine {

class AltaPorOrdinal {
public:
    // The fields a writer sets, in the order of pon()'s positions.
    explicit AltaPorOrdinal(std::initializer_list<const char*> campos);
    explicit AltaPorOrdinal(const QStringList& campos);

    // Starts a new row (addNew) on `rs` with every field at its starting value; the layout of
    // the table is worked out again whenever the recordset reads another table or other
    // definitions.
    void empieza(dao::Recordset& rs);
    // Sets field number `i` of the list given to the constructor.
    void pon(int i, const QVariant& valor);
    // The same for a number, a text or a flag, set without making a variant (the field keeps
    // what pon(i, QVariant(valor)) would keep).
    void pon(int i, double valor);
    void pon(int i, const QString& valor);
    void pon(int i, bool valor);
    // A text in UTF-8 (a literal), as QVariant takes it; a flag it would otherwise be taken for.
    void pon(int i, const char* valor) { pon(i, QString::fromUtf8(valor)); }
    // Stores the row; its bookmark (the counter of the new row).
    dao::Bookmark graba();

private:
    void prepara(dao::Recordset& rs);
    // Field number `i` set through `pone` (by name when the table has no such field).
    template <typename T>
    void ponCon(int i, T valor, void (dao::Recordset::*pone)(int, T));

    std::vector<QString> m_nombres;
    std::vector<int> m_ordinales; // -1: the table has no such field
    // Fields not set by the writer, with their starting values: the rows start from them.
    dao::NewRowValues m_iniciales;
    dao::Recordset* m_rs = nullptr;
};

} // namespace engine
