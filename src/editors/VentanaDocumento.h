#pragma once
// What every document window shares, the editors and the receipt of supplier orders alike: the
// Enter handling of a box that lets a step decide where the focus goes, the number boxes read
// and written in the company's formats, the menu entries held while the window is active, the
// footer's total box, the look-ups and serial-number check of the line's article, and the
// document recordsets released on closing.

#include "platform/forms/FormBase.h"

#include <QStringList>
#include <QVariantList>

#include <functional>

class QBoxLayout;
class QLineEdit;

namespace dao {
class Recordset;
}

namespace editors {

// The row of `claves` in `rs` by `indice`; false when `rs` is not open or holds no such row.
bool busca(dao::Recordset& rs, const char* indice, const QVariantList& claves);

class VentanaDocumento : public forms::FormBase {
    Q_OBJECT
public:
    using forms::FormBase::FormBase;

    void SalirPrograma();

protected:
    // Enter in `caja` runs `paso`; a step that sends the focus somewhere (`enfoca`) keeps the
    // shared Enter handling from moving it on.
    void alIntro(const char* caja, std::function<void()> paso);
    // Focus to a box chosen by a step: the shared Enter handling then leaves it there.
    void enfoca(const QString& nombre);
    double valor(const char* caja) const;
    void ponValor(const char* caja, double v, const QString& formato);
    // The number in the format given, "0.00" when none.
    static QString fmt(double v, const QString& formato);
    // The footer's total: the frame "Frame2" with `caption` over the total box (CabTot),
    // right-aligned, in bold and larger than the rest; the frame is added to `pie`.
    static QLineEdit* cajaTotal(QBoxLayout* pie, const QString& caption);
    // The main menu's entries of these captions enabled or disabled (the user's rights
    // applied again on enabling).
    static void habilitaEntradasMenu(const QStringList& captions, bool habilitado);
    // F11 and F12 in the line's article box (HisRef): the articles, and the stock of the line's
    // warehouse (HisAlm). True when the key was taken (it is discarded).
    bool consultaArticuloLinea(forms::Evento& e);
    // The line on screen is an article line (HisTLin 1) whose article carries serial numbers
    // (rsArticulo left on it); otherwise its serial box (HisMat) is emptied.
    bool lineaConMatricula();
    // On closing: the document recordsets still open (lines, headers, series) released.
    static void liberaRecordsetsDocumento();

    bool m_focoFijado = false;
};

} // namespace editors
