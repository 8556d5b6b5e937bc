#pragma once
// FAlba: the full delivery-note editor ("Gestión de Albaranes"), and the registration of the
// sales windows by name.

#include "editors/EditorDocumento.h"

namespace sales {

// The menu entries the delivery-note editors disable while another window is active; the
// other editor's own entry is added by each.
QStringList entradasBloqueadasAlbaranes(const QString& otroEditor);

class FAlba : public editors::EditorDocumento {
    Q_OBJECT
public:
    explicit FAlba(QWidget* parent = nullptr);
};

// Registers the sales windows, so that the menu and the customer window open them by name.
void registraFormularios();

} // namespace sales
