#pragma once
// The frame every long run of the tools shares: the company to itself for the whole run,
// progress on the window's labels frLabel(0..2), lblReg and PrgBar (refreshed about ten times a
// second, not per row), a stop button, the engine's messages gathered instead of shown one by
// one, and an ending text that says what happened.
//
//     ProcesoLargo p(this);
//     if (!p.tomaExclusiva()) return;           // another workstation is in the company
//     const bool ok = p.paso("Borrando acumulados", [&] { ... p.registro(codigo); ... });
//     p.liberaExclusiva();
//     frLabel(0) <- p.textoFinal();

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>

#include "engine/Avisos.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace tools {

// Thrown out of a pass when the user pressed the stop button; the pass's transaction is rolled
// back on its way out.
struct ParadaUsuario {};

class ProcesoLargo {
public:
    // `ventana` holds the progress controls (any of them may be missing: a run without window).
    explicit ProcesoLargo(QWidget* ventana = nullptr);
    ~ProcesoLargo();
    ProcesoLargo(const ProcesoLargo&) = delete;
    ProcesoLargo& operator=(const ProcesoLargo&) = delete;

    // --- Exclusive use of the company -----------------------------------------------------
    // Refuses (false, with the notice) while another workstation has the company database
    // open; otherwise reopens the company's database exclusively, with its table recordsets, so
    // that nobody can come in until liberaExclusiva (a workstation opening it meanwhile is told
    // the database is open in exclusive use elsewhere).
    bool tomaExclusiva();
    // Closes the company's recordsets and database (every handle on the file gone), for a file
    // operation; reabreExclusiva opens it again exclusively.
    static void cierraEmpresa();
    static void reabreExclusiva();
    // The company back in shared use: closed and opened again by the usual opening (the user's
    // LisErr rows stay).
    void liberaExclusiva();
    bool exclusiva() const { return m_exclusiva; }

    // --- Progress ---------------------------------------------------------------------------
    void titulo(int linea, const QString& texto); // frLabel(linea), shown at once
    void registro(const QString& texto);          // frLabel(2), at the refresh rate
    // The same for a text made by `texto()`, made only when the window is due to show it
    // (a long walk names every row it passes, but shows about ten a second).
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<QString, F>>>
    void registro(F&& texto) {
        if (m_reloj.elapsed() < intervaloMs()) {
            if (m_detener) throw ParadaUsuario{};
            return;
        }
        registro(QString(texto()));
    }
    // lblReg "Movimiento: n de: total" and PrgBar, at the refresh rate; also where the stop
    // button is looked at (throws ParadaUsuario).
    void contador(qint64 n, qint64 total);
    void ocultaBarra();
    // The stop button's click.
    void detener() { m_detener = true; }
    bool detenido() const { return m_detener; }
    // Throws ParadaUsuario when the stop was asked for; lets the window's events run at the
    // refresh rate.
    void compruebaParada();

    // --- Steps and ending -------------------------------------------------------------------
    // Runs one step. A database error or a stop ends it: false, and the step's name with the
    // cause is kept for the ending text. Steps after a failed one are not run (false at once).
    bool paso(const QString& nombre, const std::function<void()>& cuerpo);
    bool fallo() const { return !m_fallo.isEmpty(); }
    // "Proceso realizado correctamente" when every step ran; else what stopped and why.
    QString textoFinal() const;
    void anotaFallo(const QString& nombre, const QString& causa);

    // --- Engine messages ----------------------------------------------------------------------
    // While the frame lives the engine's messages are gathered (each text once) instead of
    // shown; mensajes() gives them in the order first seen.
    QStringList mensajes() const;
    void olvidaMensajes();

    // Refresh interval in milliseconds (100).
    static int& intervaloMs();

private:
    void refresca(bool forzado);
    QLabel* etiqueta(const char* nombre, int indice) const;

    class Recolector;
    QPointer<QWidget> m_ventana;
    QElapsedTimer m_reloj;
    bool m_detener = false;
    bool m_exclusiva = false;
    QString m_fallo;
    QString m_registro;
    qint64 m_n = 0, m_total = 0;
    bool m_pendiente = false;
    Recolector* m_recolector = nullptr;
    engine::Avisos* m_anterior = nullptr;
};

} // namespace tools
