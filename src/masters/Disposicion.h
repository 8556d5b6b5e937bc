#pragma once
// Building the tabs of the master windows: a caption and its fields in one line of a grid, text
// boxes sized by their width in characters, the small look-up picture beside a field.
//
//     auto* g = new QGridLayout(pagina);
//     fila(g, 0, "Población", {caja("CliPob", 50, 30), lupa("picPob", "Consulta de Poblaciones")});

#include <QString>

#include <initializer_list>

class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace masters {

// A caption that binds to no field.
QLabel* etiquetaDe(const QString& texto);
// Row `r` of a grid: the caption in column 0, the widgets side by side from column 1.
void fila(QGridLayout* g, int r, const QString& caption, std::initializer_list<QWidget*> ws, int span = 1);
// A text box of `limite` characters, `ancho` characters wide (0: as wide as its limit, up to 40;
// given: fixed), re-formatted by `tag`.
QLineEdit* caja(const QString& nombre, int limite, int ancho = 0, const QString& tag = {});
// The look-up picture button beside a field.
QToolButton* lupa(const QString& nombre, const QString& tooltip = QStringLiteral("Consulta"));

}  // namespace masters
