/*
 * Collects a warehouse, article and family ranges, two months and a percentage, and passes them to
 * the minimum stock calculation. Enter in the percentage box starts it. The months are checked on
 * Enter in their own boxes and again before the calculation, because a box can be left without
 * pressing Enter.
 */
#include "stock/FCboStock.h"

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Utilidades.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace stock {

FCboStock::FCboStock()
    : VentanaOperacion(QStringLiteral("FCboStock"), QStringLiteral("Cálculo de Stock Mínimo"),
                       {5685, 11160, 2505, 1200}, {6630, 12720, 2505, 1200}) {
    agregaRangos({pares::almacen(true), pares::articulo(), pares::familia()});
    auto* marco = forms::frame(QStringLiteral("frmCalculo"), QStringLiteral("Cálculo"));
    auto* g = new QGridLayout(marco);
    int col = 0;
    // Each pass takes three columns: the first month uses 0 to 2, the second 3 to 5, and the
    // percentage follows at 6 and 7. The last digit of the box name ties Mes1 to NombreMes1.
    for (const auto& [caja, titulo] : {std::pair{"Mes1", "Desde Mes"}, {"Mes2", "Hasta Mes"}}) {
        const QString n = QString::fromLatin1(caja);
        g->addWidget(forms::label(QString(), QString::fromLatin1(titulo)), 0, col);
        auto* m = forms::textBox(n, 2);
        m->setFixedWidth(40);
        m->setAlignment(Qt::AlignRight);
        g->addWidget(m, 0, col + 1);
        auto* nombre = forms::label(QStringLiteral("NombreMes") + n.right(1));
        nombre->setFrameShape(QFrame::Panel);
        nombre->setFrameShadow(QFrame::Sunken);
        nombre->setMinimumWidth(100);
        g->addWidget(nombre, 0, col + 2);
        col += 3;
        // The box name is captured by value, as the handler outlives the loop.
        onKeyPress(n, [this, n](forms::Evento& e) {
            if (e.esEnter()) {
                const int m = mes(n);
                QString nom;
                shell::NombreMes(texto(n).trimmed(), nom);
                setTexto(QStringLiteral("NombreMes") + n.right(1), nom);
                if (m == 0) {
                    // Enter is swallowed only for a wrong month, which holds the focus here; with
                    // a good one it goes on to the usual handling.
                    e.descartar();
                    e.detener();
                    vb::Beep();
                    foco(n);
                }
            } else if (e.caracter != QChar(27)) {
                shell::SoloEnteros(e);
            }
        });
    }
    g->addWidget(forms::label(QString(), QStringLiteral("% Cálculo")), 0, col);
    auto* porce = forms::textBox(QStringLiteral("Porce"), 6, QStringLiteral("%"));
    porce->setFixedWidth(70);
    porce->setAlignment(Qt::AlignRight);
    g->addWidget(porce, 0, col + 1);
    g->setColumnStretch(col + 2, 1);
    cuerpo()->addWidget(marco);
    agregaProgreso();
    cuerpo()->addStretch();

    onKeyPress(QStringLiteral("Porce"), [this](forms::Evento& e) {
        if (!e.esEnter()) {
            if (e.caracter != QChar(27)) shell::SoloImportes(e);
            return;
        }
        e.descartar();
        e.detener();
        if (texto(QStringLiteral("Porce")).trimmed().isEmpty()) setTexto(QStringLiteral("Porce"), QStringLiteral("0"));
        // A percentage of 0 skips the calculation and just returns to the warehouse. When the
        // months are refused the focus stays where ProcesoCboStock put it, on the wrong box.
        if (shell::ValorDeTexto(texto(QStringLiteral("Porce"))) != 0 && !ProcesoCboStock()) return;
        foco(QStringLiteral("Almacen1"));
    });
}

void FCboStock::cargaVentana() {
    const QString m = QString::number(QDate::currentDate().month());
    QString nom;
    shell::NombreMes(m, nom);
    // Both ends start at the current month, a range of one month. With the percentage at 0, Enter
    // on an untouched window calculates nothing.
    for (const char* c : {"1", "2"}) {
        setTexto(QStringLiteral("Mes") + QLatin1String(c), m);
        setTexto(QStringLiteral("NombreMes") + QLatin1String(c), nom);
    }
    setTexto(QStringLiteral("Porce"), QStringLiteral("0"));
}

int FCboStock::mes(const QString& caja) const {
    bool ok = false;
    const int m = texto(caja).trimmed().toInt(&ok);
    // "7" and "07" give 7; "0", "13", letters and an empty box give 0, which callers take as no
    // month.
    return ok && m >= 1 && m <= 12 ? m : 0;
}

bool FCboStock::ProcesoCboStock() {
    const int m1 = mes(QStringLiteral("Mes1")), m2 = mes(QStringLiteral("Mes2"));
    if (m1 == 0 || m2 == 0) {
        vb::Beep();
        foco(m1 == 0 ? QStringLiteral("Mes1") : QStringLiteral("Mes2"));
        return false;
    }
    // Months across the year end would set every minimum to 0.
    if (m1 > m2) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kMsgMesesInvertidos), vb::vbExclamation);
        foco(QStringLiteral("Mes1"));
        return false;
    }
    ParametrosStockMinimo p;
    p.almacen = texto(QStringLiteral("Almacen1")).trimmed();
    p.articulos = rango(QStringLiteral("Articulo"));
    p.familias = rango(QStringLiteral("Familia"));
    p.mes1 = m1;
    p.mes2 = m2;
    p.porcentaje = float(shell::ValorDeTexto(texto(QStringLiteral("Porce"))));
    try {
        // Only a negative result means there was no source data; 0 brings no message.
        if (stock::ProcesoCboStock(db::sesion().dbEmpresa, p, progreso()) < 0) {
            vb::Beep();
            vb::MsgBox(QString::fromUtf8(kMsgSinDatosOrigen));
        }
    } catch (const dao::DaoError& e) {
        muestraError(e);
    }
    // True says the months were accepted, not that rows changed: it is also returned after a
    // database error or when no data was found.
    return true;
}

}  // namespace stock
