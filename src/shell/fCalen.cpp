/*
 * Lets the user pick a date from a modal month grid and hands it back to the caller. fvGetDate
 * seeds a date object shared by the whole process, shows the dialog, then reads that object to
 * learn the outcome. Clicks, the button strip and the keyboard all change the shared date and then
 * redraw through fbMostrarMes, so the framed cell follows it. The cancel flag starts set and is
 * cleared on acceptance, which is why the date alone doesn't tell whether the user confirmed.
 */
#include "shell/fCalen.h"

#include "platform/forms/Controles.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Calendar.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace shell {

// The single instance is built on first use and lives until the program ends, so a date left by
// one dialog stays there until fvGetDate overwrites it.
FechaCalendario& fechaCalendario() {
    static FechaCalendario f;
    return f;
}

// February follows the Gregorian rule: 2024 and 2000 give 29, 1900 gives 28 because it divides by
// 100 but not by 400. A month outside 1 to 12 shows a message and still yields 28, so callers get
// a usable number.
int fiNumDiasMes(int mes, int anio) {
    switch (mes) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return ((anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0) ? 29 : 28;
    default:
        vb::MsgBox("Mes no válido: " + QString::number(mes), vb::vbOKOnly, "Calendario");
        return 28;
    }
}

// Accepts a date, a date-time or a text; another type, or a text that gives no valid date, opens
// the calendar on today. Returns a null QDate on cancel, so callers must test isValid() before
// using the result.
QDate fvGetDate(const QVariant& inicio) {
    QDate d;
    if (inicio.typeId() == QMetaType::QDate || inicio.typeId() == QMetaType::QDateTime)
        d = inicio.toDate();
    else if (inicio.typeId() == QMetaType::QString)
        d = vb::fechaDesdeTexto(inicio.toString());
    FechaCalendario& fc = fechaCalendario();
    fc.FechaElegida = d.isValid() ? d : QDate::currentDate();
    // Set before showing, so a dialog closed by a path other than aceptar() counts as cancelled,
    // even though FechaElegida may hold a date the user merely browsed to.
    fc.Cancelado = true;
    auto* f = new fCalen;
    f->mostrarModal();
    if (fc.Cancelado || !fc.FechaElegida.isValid()) return {};
    return fc.FechaElegida;
}

// The strip of buttons over the month: pixel zones (year back below 21, month back 21 to 42,
// today 85 to 130, month on 173 to 194, year on above 194); the pressed zone is drawn inverted
// until the button is released.
class BotonesCalendario : public QWidget {
public:
    explicit BotonesCalendario(fCalen* cal) : QWidget(cal), m_cal(cal) {
        setObjectName("imgBotones");
        setFixedSize(216, 22);
        setCursor(Qt::PointingHandCursor);
    }

    // The result is both the step code for fbGotoDate (0 to 4) and the index into the zones drawn
    // by paintEvent, so the three must keep the same order. Gaps give -1: x = 60 falls between
    // month back and today.
    static int pasoEn(int x) {
        if (x < 21) return 0;
        if (x <= 42) return 1;
        if (x >= 85 && x <= 130) return 2;
        if (x >= 173 && x <= 194) return 3;
        if (x > 194) return 4;
        return -1;
    }

protected:
    void mousePressEvent(QMouseEvent* ev) override {
        if (ev->button() != Qt::LeftButton) return;
        m_pulsado = pasoEn(int(ev->position().x()));
        update();
    }
    void mouseReleaseEvent(QMouseEvent* ev) override {
        if (ev->button() != Qt::LeftButton) return;
        // The step comes from where the button is released, not from where it was pressed;
        // releasing over a gap moves nothing.
        const int paso = pasoEn(int(ev->position().x()));
        if (paso >= 0) m_cal->fbGotoDate(paso);
        m_pulsado = -1;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor cara = palette().color(QPalette::Button);
        const QColor tinta = palette().color(QPalette::ButtonText);
        struct Zona {
            int x0, x1;
            const char* texto;
        };
        static const Zona zonas[] = {{0, 20, "\u00AB"}, {21, 42, "\u2039"}, {85, 130, "Hoy"},
                                     {173, 194, "\u203A"}, {195, 215, "\u00BB"}};
        for (int i = 0; i < 5; ++i) {
            // Both ends of a zone are inclusive, hence the + 1: 21 to 42 is 22 pixels wide.
            const QRect r(zonas[i].x0, 0, zonas[i].x1 - zonas[i].x0 + 1, 22);
            const bool invertido = (m_pulsado == i);
            p.setPen(palette().color(QPalette::Mid));
            p.setBrush(invertido ? tinta : cara);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
            p.setPen(invertido ? cara : tinta);
            QFont f = font();
            f.setBold(true);
            p.setFont(f);
            p.drawText(r, Qt::AlignCenter, QString::fromUtf8(zonas[i].texto));
        }
    }

private:
    // Not owned: the calendar is this widget's parent and destroys it.
    fCalen* m_cal;
    // -1 matches no zone index, so nothing is drawn inverted.
    int m_pulsado = -1;
};

fCalen::fCalen() : DialogBase("fCalen") {
    setCaption("Seleccione Fecha");
    setTeclasComunes(false);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet("fCalen { background: palette(window); }");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(6);
    m_botones = new BotonesCalendario(this);
    lay->addWidget(m_botones, 0, Qt::AlignHCenter);
    m_mes = forms::label("lblMes");
    m_mes->setAlignment(Qt::AlignCenter);
    QFont fm = m_mes->font();
    fm.setBold(true);
    fm.setPointSizeF(fm.pointSizeF() + 1);
    m_mes->setFont(fm);
    lay->addWidget(m_mes);

    auto* rejilla = new QGridLayout;
    rejilla->setSpacing(2);
    static const char* const semana[] = {"Lu", "Ma", "Mi", "Ju", "Vi", "Sá", "Do"};
    for (int c = 0; c < 7; ++c) {
        auto* cab = forms::label(QString("lblSemana%1").arg(c), QString::fromUtf8(semana[c]));
        cab->setAlignment(Qt::AlignCenter);
        if (c >= 5) cab->setStyleSheet("color: #a00000;");
        rejilla->addWidget(cab, 0, c);
    }
    // 37 cells cover the worst case: a 31-day month starting on Sunday leaves 6 blanks and ends in
    // cell 36.
    for (int i = 0; i < 37; ++i) {
        QLabel* l = forms::label("lblDay");
        // The cells share one name, so this index is what tells the click handlers which day was
        // hit.
        forms::setIndiceControl(l, i);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedSize(30, 24);
        // Without this the label would not paint the white Window colour set below.
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, Qt::white);
        l->setPalette(pal);
        l->setFrameShape(QFrame::NoFrame);
        m_dias[i] = l;
        // Row 0 holds the weekday headings; cell 18 lands in row 3, column 4, a Friday.
        rejilla->addWidget(l, 1 + i / 7, i % 7);
    }
    lay->addLayout(rejilla);

    onClick("lblDay", [this](forms::Evento& e) { eligeDia(e.indice, false); });
    onDblClick("lblDay", [this](forms::Evento& e) { eligeDia(e.indice, true); });
}

void fCalen::formLoad() {
    m_enmarcada = -1;
    // Zero is no real month or year, so the first fbMostrarMes is forced to fill in the day
    // numbers and the title.
    m_mesMostrado = 0;
    m_anioMostrado = 0;
    if (!fbMostrarMes()) {
        fechaCalendario().Cancelado = true;
        descargar();
        return;
    }
    setFocus();
}

QString fCalen::tituloMes() const { return m_mes->text(); }

// Brings the grid into line with the shared date, replacing an invalid one with today. Numbers and
// title are rewritten just when the month or year changes; otherwise only the frame moves.
bool fCalen::fbMostrarMes() {
    FechaCalendario& fc = fechaCalendario();
    if (!fc.FechaElegida.isValid()) fc.FechaElegida = QDate::currentDate();
    // The old frame must go before m_enmarcada is recomputed, or two days would appear framed.
    if (m_enmarcada >= 0) m_dias[m_enmarcada]->setFrameShape(QFrame::NoFrame);
    QDate f = fc.FechaElegida;
    const int dias = fiNumDiasMes(f.month(), f.year());
    if (f.day() > dias) f = QDate(f.year(), f.month(), dias);
    fc.FechaElegida = f;
    m_desplazamiento = QDate(f.year(), f.month(), 1).dayOfWeek() - 1;  // Monday 0 .. Sunday 6
    if (f.month() != m_mesMostrado || f.year() != m_anioMostrado) {
        for (int i = 0; i < 37; ++i) {
            // For March 2024, which starts on a Friday, the offset is 4: cell 3 gives 0 and stays
            // blank, cell 4 gives 1, and cell 35 gives 32 and is blank again.
            const int dia = i - m_desplazamiento + 1;
            m_dias[i]->setText((dia >= 1 && dia <= dias) ? QString::number(dia) : QString());
        }
        const QString titulo = vb::Format(f, "mmmm, yyyy");
        QString caption = titulo;
        if (!caption.isEmpty()) caption[0] = caption[0].toUpper();
        setWindowTitle(caption);
        m_mes->setText(caption);
        m_mesMostrado = f.month();
        m_anioMostrado = f.year();
    }
    // Inverse of the numbering above: with offset 4, day 15 is cell 18.
    m_enmarcada = m_desplazamiento + f.day() - 1;
    m_dias[m_enmarcada]->setFrameShape(QFrame::Box);
    return true;
}

// Steps 0 to 4 come from the button strip and 5 to 8 from the arrow keys; another value returns
// false and leaves the date alone. QDate clamps month and year moves to the last valid day, so 31
// March back one month is the end of February, and going forward again gives 28 or 29 March, not
// 31.
bool fCalen::fbGotoDate(int paso) {
    FechaCalendario& fc = fechaCalendario();
    QDate f = fc.FechaElegida.isValid() ? fc.FechaElegida : QDate::currentDate();
    switch (paso) {
    case 0: f = f.addYears(-1); break;
    case 1: f = f.addMonths(-1); break;
    case 2: f = QDate::currentDate(); break;
    case 3: f = f.addMonths(1); break;
    case 4: f = f.addYears(1); break;
    case 5: f = f.addDays(-1); break;
    case 6: f = f.addDays(1); break;
    case 7: f = f.addDays(-7); break;
    case 8: f = f.addDays(7); break;
    default: return false;
    }
    fc.FechaElegida = f;
    if (!fbMostrarMes()) {
        fc.Cancelado = true;
        descargar();
        return false;
    }
    return true;
}

void fCalen::eligeDia(int indice, bool aceptarTambien) {
    // Blank cells before day 1 and after the last day have no text and are ignored, even on a
    // double click.
    if (indice < 0 || indice >= 37 || m_dias[indice]->text().isEmpty()) return;
    FechaCalendario& fc = fechaCalendario();
    // The day is read from the label, so it has to be combined with the month and year on display.
    fc.FechaElegida = QDate(m_anioMostrado, m_mesMostrado, m_dias[indice]->text().toInt());
    fbMostrarMes();
    if (aceptarTambien) aceptar();
}

// Clears the flag before closing, because fvGetDate reads it once the dialog has been shown.
void fCalen::aceptar() {
    fechaCalendario().Cancelado = false;
    descargar();
}

void fCalen::formKeyDown(forms::Evento& e) {
    FechaCalendario& fc = fechaCalendario();
    switch (e.tecla) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        aceptar();
        break;
    case Qt::Key_Escape:
        fc.Cancelado = true;
        descargar();
        break;
    case Qt::Key_PageUp: fbGotoDate(1); break;
    case Qt::Key_PageDown: fbGotoDate(3); break;
    case Qt::Key_End: {
        const QDate f = fc.FechaElegida;
        // Home and End stay within the month, so the redraw just moves the frame.
        fc.FechaElegida = QDate(f.year(), f.month(), fiNumDiasMes(f.month(), f.year()));
        fbMostrarMes();
        break;
    }
    case Qt::Key_Home: {
        const QDate f = fc.FechaElegida;
        fc.FechaElegida = QDate(f.year(), f.month(), 1);
        fbMostrarMes();
        break;
    }
    case Qt::Key_Left: fbGotoDate(5); break;
    case Qt::Key_Right: fbGotoDate(6); break;
    case Qt::Key_Up: fbGotoDate(7); break;
    case Qt::Key_Down: fbGotoDate(8); break;
    default:
        // Keys not handled here leave without descartar(), so the event is not discarded for them.
        return;
    }
    e.descartar();
}

}  // namespace shell
