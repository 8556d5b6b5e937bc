/*
 * Carries a long job from taking the company to the closing text, while the window stays alive and
 * can stop it. Building the object puts its collector in the engine's message slot, and destroying
 * it puts the former receiver back. Inside a step, progress calls store the latest text and
 * counts, and refresca paints them when the interval has passed, lets window events run and throws
 * if a stop was asked for. paso turns that exception or a database error into the first recorded
 * failure, which blocks later steps and feeds textoFinal. Shared use is not restored by the
 * destructor, so whoever took the company must call liberaExclusiva.
 */
#include "tools/ProcesoLargo.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/DaoError.h"
#include "platform/forms/FormBase.h"
#include "platform/vb/MsgBox.h"

namespace tools {

class ProcesoLargo::Recolector : public engine::Avisos {
public:
    explicit Recolector(engine::Avisos* siguiente) : m_siguiente(siguiente) {}
    void mensaje(const QString& texto, int) override { anota(texto); }
    bool reintentar(const QString& texto) override {
        // The answer is no without asking, so an unattended run never waits on a retry question.
        anota(texto);
        return false;
    }
    void pitido() override {}
    void estado(int codigo, const QString& texto) override {
        if (m_siguiente) m_siguiente->estado(codigo, texto);
    }
    void anota(const QString& t) {
        if (!t.isEmpty() && !textos.contains(t)) textos << t;
    }
    QStringList textos;

private:
    engine::Avisos* m_siguiente;
};

int& ProcesoLargo::intervaloMs() {
    static int ms = 100;
    return ms;
}

ProcesoLargo::ProcesoLargo(QWidget* ventana) : m_ventana(ventana) {
    m_reloj.start();
    m_anterior = &engine::avisos();
    m_recolector = new Recolector(m_anterior);
    // The collector needs the current receiver before it is installed; the value returned here is
    // the one the destructor puts back.
    m_anterior = engine::instalaAvisos(m_recolector);
}

ProcesoLargo::~ProcesoLargo() {
    // Reinstalling comes before the delete, or the engine would keep a pointer to a destroyed
    // collector.
    engine::instalaAvisos(m_anterior);
    delete m_recolector;
}

QStringList ProcesoLargo::mensajes() const {
    return m_recolector->textos;
}
void ProcesoLargo::olvidaMensajes() {
    m_recolector->textos.clear();
}

// --- Exclusive use ---------------------------------------------------------------------------

void ProcesoLargo::cierraEmpresa() {
    db::Sesion& s = db::sesion();
    db::LiberaTablas();
    // Table names can only be read while the database is open, so the recordsets are emptied
    // before the close; with it already closed the loop has nothing to visit.
    for (const QString& t : s.dbEmpresa.isOpen() ? s.dbEmpresa.tableNames() : QStringList())
        if (dao::Recordset* rs = db::RecordsetDeTabla(t)) *rs = dao::Recordset();
    if (s.dbEmpresa.isOpen()) s.dbEmpresa.close();
    s.dbEmpresa = dao::Database();
}

// If the opening throws, the company is left closed and the caller has to reopen it, as
// tomaExclusiva does.
void ProcesoLargo::reabreExclusiva() {
    db::Sesion& s = db::sesion();
    cierraEmpresa();
    s.dbEmpresa = dao::Database::open(s.RutaBaseEmpresa, true, false, db::ConexionEmpresa());
    db::AbreTablas();
}

bool ProcesoLargo::tomaExclusiva() {
    db::Sesion& s = db::sesion();
    const auto rechaza = [] {
        vb::MsgBox(QStringLiteral("No debe haber ningún usuario utilizando esta empresa. "
                                  "Otro puesto la tiene abierta."),
                   vb::vbExclamation);
        return false;
    };
    // This check comes before anything is closed, so a refusal here leaves the shared opening
    // untouched.
    if (s.dbEmpresa.isOpen() && s.dbEmpresa.othersPresent()) return rechaza();
    try {
        reabreExclusiva();
    } catch (const dao::DaoError&) {
        // Somebody came in between: back to the shared opening.
        cierraEmpresa();
        db::AbreFicheros();
        return rechaza();
    }
    m_exclusiva = true;
    return true;
}

void ProcesoLargo::liberaExclusiva() {
    // Does nothing unless tomaExclusiva succeeded, so a second call is harmless.
    if (!m_exclusiva) return;
    m_exclusiva = false;
    cierraEmpresa();
    db::AbreFicheros();
}

// --- Progress --------------------------------------------------------------------------------

QLabel* ProcesoLargo::etiqueta(const char* nombre, int indice) const {
    auto* f = qobject_cast<forms::FormBase*>(m_ventana.data());
    if (!f) return nullptr;
    return qobject_cast<QLabel*>(f->buscaControl(QString::fromLatin1(nombre), indice));
}

void ProcesoLargo::titulo(int linea, const QString& texto) {
    if (linea == 2) m_registro = texto;
    if (QLabel* l = etiqueta("frLabel", linea)) l->setText(texto);
    if (m_ventana) QApplication::processEvents();
}

void ProcesoLargo::registro(const QString& texto) {
    m_registro = texto;
    m_pendiente = true;
    refresca(false);
}

void ProcesoLargo::contador(qint64 n, qint64 total) {
    m_n = n;
    m_total = total;
    m_pendiente = true;
    refresca(false);
}

void ProcesoLargo::ocultaBarra() {
    auto* f = qobject_cast<forms::FormBase*>(m_ventana.data());
    if (!f) return;
    if (auto* b = qobject_cast<QProgressBar*>(f->buscaControl(QStringLiteral("PrgBar"))))
        b->setVisible(false);
    if (QLabel* l = etiqueta("lblReg", -1)) l->clear();
}

void ProcesoLargo::compruebaParada() {
    refresca(false);
    if (m_detener) throw ParadaUsuario{};
}

// With an interval of 100 ms, a call at 40 ms only looks at the stop flag and leaves the stored
// text pending; one at 120 ms restarts the clock and paints.
void ProcesoLargo::refresca(bool forzado) {
    if (!forzado && m_reloj.elapsed() < intervaloMs()) {
        if (m_detener) throw ParadaUsuario{};
        return;
    }
    m_reloj.restart();
    auto* f = qobject_cast<forms::FormBase*>(m_ventana.data());
    if (f && m_pendiente) {
        if (QLabel* l = etiqueta("frLabel", 2)) l->setText(m_registro);
        if (m_total > 0) {
            if (QLabel* l = etiqueta("lblReg", -1))
                l->setText(QStringLiteral("Movimiento: %1 de: %2").arg(m_n).arg(m_total));
            if (auto* b = qobject_cast<QProgressBar*>(f->buscaControl(QStringLiteral("PrgBar")))) {
                b->setVisible(true);
                // The bar takes an int, so a total of 3,000,000,000 is capped at INT_MAX.
                b->setMaximum(int(qMin<qint64>(m_total, INT_MAX)));
                b->setValue(int(qMin(m_n, m_total)));
            }
        }
        m_pendiente = false;
    }
    // The stop button is the one control the window leaves enabled while it runs.
    if (f) QApplication::processEvents();
    // The click is handled inside processEvents, so the flag is looked at again straight
    // afterwards.
    if (m_detener) throw ParadaUsuario{};
}

// --- Steps -----------------------------------------------------------------------------------

void ProcesoLargo::anotaFallo(const QString& nombre, const QString& causa) {
    // The first failure is kept, since it is the one that ended the run.
    if (m_fallo.isEmpty()) m_fallo = nombre + QStringLiteral(": ") + causa;
}

// No transaction is opened here: the message that nothing changed holds only if the body rolls
// back its own while the exception leaves it. Other exception types pass through to the caller.
bool ProcesoLargo::paso(const QString& nombre, const std::function<void()>& cuerpo) {
    if (fallo()) return false;
    try {
        cuerpo();
        return true;
    } catch (const ParadaUsuario&) {
        anotaFallo(nombre,
                   QStringLiteral("detenido por el usuario. Este paso no ha cambiado nada."));
    } catch (const dao::DaoError& e) {
        anotaFallo(nombre, QStringLiteral("Número de error: %1 %2. Este paso no ha cambiado nada.")
                               .arg(e.number())
                               .arg(e.description()));
    }
    return false;
}

QString ProcesoLargo::textoFinal() const {
    if (m_fallo.isEmpty()) return QStringLiteral("Proceso realizado correctamente");
    return QStringLiteral("Proceso interrumpido. ") + m_fallo;
}

} // namespace tools
