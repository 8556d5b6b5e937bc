#pragma once
// Window geometry in twips. Every window states its size and its offset from the principal
// window's top-left corner in twips, once for each layout mode (1: telvar, 2: telvarxl).

#include <QPoint>
#include <QSize>

class QWidget;

namespace forms {

inline constexpr int kTwipsPorPixel = 15;

// Layout mode of the running program (1 or 2). Set once by the program's main.
int modoPantalla();
void setModoPantalla(int modo);

// How much larger than the toolkit's own the program's letters are (1 in telvar; more in the
// enlarged layout). Widths given in pixels for text (grid columns) grow with it.
double escalaLetras();
void setEscalaLetras(double escala);

inline int twipsAPixeles(int twips) { return (twips + kTwipsPorPixel / 2) / kTwipsPorPixel; }
inline int pixelesATwips(int px) { return px * kTwipsPorPixel; }

// Outer size and offset of a window for one layout mode, in twips, as the window tables give
// them (height first).
struct VentanaTwips {
    int alto = 0;
    int ancho = 0;
    int arriba = 0;     // from the principal window's top
    int izquierda = 0;  // from the principal window's left
};

// The pair for the running layout mode.
inline const VentanaTwips& segunModo(const VentanaTwips& modo1, const VentanaTwips& modo2) {
    return modoPantalla() == 2 ? modo2 : modo1;
}

}  // namespace forms
