#pragma once
// "Seleccione Fecha": a month calendar. 37 day labels (lblDay 0..36) in rows of seven from
// Monday, a strip of buttons (year back, month back, today, month on, year on), and keys:
// Enter accepts, Esc cancels, Page Up/Down a month, Home/End the month's first/last day, the
// arrows a day or a week. Reads and writes fechaCalendario().

#include "platform/forms/FormBase.h"

#include <QDate>

class QLabel;

namespace shell {

class BotonesCalendario;

class fCalen : public forms::DialogBase {
    Q_OBJECT
public:
    fCalen();

    // The strip's moves, by step: 0 a year back, 1 a month back, 2 today, 3 a month on, 4 a
    // year on, 5 a day back, 6 a day on, 7 a week back, 8 a week on.
    bool fbGotoDate(int paso);
    bool fbMostrarMes();
    int etiquetaEnmarcada() const { return m_enmarcada; }
    QString tituloMes() const;

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void aceptar();
    void eligeDia(int indice, bool aceptarTambien);

    QLabel* m_dias[37] = {};
    QLabel* m_mes = nullptr;
    BotonesCalendario* m_botones = nullptr;
    int m_enmarcada = -1;
    int m_mesMostrado = 0;
    int m_anioMostrado = 0;
    int m_desplazamiento = 0;
};

}  // namespace shell
