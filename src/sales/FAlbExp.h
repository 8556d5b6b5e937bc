#pragma once
// FAlbExp: the express delivery-note editor ("Gestión de Albaranes Expres"): the full editor
// without agenda, block and previous-VAT boxes, with a header validation button and the line
// strip fixed under the grid with captions.

#include "editors/EditorDocumento.h"

namespace sales {

class FAlbExp : public editors::EditorDocumento {
    Q_OBJECT
public:
    explicit FAlbExp(QWidget* parent = nullptr);
};

} // namespace sales
