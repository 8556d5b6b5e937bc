/*
 * Keyboard handling for the customer and series boxes of the sales windows, which are found in the
 * form by control name. CajasDeClientes sends Enter and "?" to ValidaClienteCaja, which leaves the
 * box either filled with a usable code or empty and focused. CajaDeSerie gets the look-up's choice
 * through the session's CodigoElegido. Handled keys are discarded and stopped before anything else
 * is done.
 */
#include "sales/CajasVentas.h"

#include <QWidget>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FormBase.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"

namespace sales {

void AjustaAnchoCaja(QWidget* caja, int caracteres) {
    // Three quarters of the width of that many W's, plus 16 pixels. With a 12-pixel W, 6
    // characters give 72 / 4 * 3 + 16 = 70.
    caja->setFixedWidth(
        caja->fontMetrics().horizontalAdvance(QString(caracteres, QLatin1Char('W'))) / 4 * 3 + 16);
}

bool ValidaClienteCaja(forms::FormBase* form, const QString& caja, const QString& etiqueta,
                       int tecla) {
    QString codigo = form->texto(caja).trimmed();
    QString nombre;
    bool encontrado = false;
    reports::ValidaCliente(tecla, codigo, nombre, encontrado);
    if (encontrado) {
        dao::Recordset& cli = engine::tabla(db::sesion().rsClientes, "Clientes");
        if (engine::buscaIgual(cli, "CliCodKey", {codigo}) && engine::marca(cli, "CliBlo")) {
            vb::MsgBox(QStringLiteral("CLIENTE BLOQUEADO ") + engine::texto(cli, "CliBloObs"),
                       vb::vbCritical);
            // From here a blocked customer is treated like an unknown code: box and label are
            // emptied.
            encontrado = false;
        }
    }
    form->setTexto(caja, encontrado ? codigo : QString());
    form->setTexto(etiqueta, encontrado ? nombre : QString());
    if (!encontrado) form->foco(caja);
    return encontrado;
}

void CajasDeClientes(forms::FormBase* form) {
    // The pairs end with the loop, but the handlers copy pointers to string literals, which last
    // as long as the program.
    for (const auto& [caja, etiqueta] :
         {std::pair{"Cliente1", "NomCli1"}, std::pair{"Cliente2", "NomCli2"}})
        form->onKeyPress(QString::fromLatin1(caja), [form, caja, etiqueta](forms::Evento& e) {
            if (!e.esEnter() && !e.esCaracter('?')) return;
            const int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
            e.descartar();
            e.detener();
            if (ValidaClienteCaja(form, QString::fromLatin1(caja), QString::fromLatin1(etiqueta),
                                  tecla) &&
                tecla == reports::kTeclaEnter)
                form->siguienteCampo();
        });
}

void CajaDeSerie(forms::FormBase* form, const QString& caja, std::function<void()> alIntro) {
    form->onKeyPress(caja, [form, caja, alIntro](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            e.detener();
            alIntro();
        } else if (e.esCaracter('?')) {
            e.descartar();
            e.detener();
            db::Sesion& s = db::sesion();
            // Cleared first, so that closing the look-up without choosing does not put an earlier
            // choice in the box.
            s.CodigoElegido.clear();
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"),
                                  form->texto(caja).trimmed().toUpper(), QString(),
                                  QStringLiteral("Series"), true);
            if (!s.CodigoElegido.isEmpty()) form->setTexto(caja, s.CodigoElegido);
            form->foco(caja);
        }
    });
}

bool CierraConEscape(forms::FormBase* form, forms::Evento& e, const QStringList& cajas) {
    if (e.tecla != Qt::Key_Escape || !cajas.contains(form->nombreControlActivo())) return false;
    e.descartar();
    e.detener();
    form->descargar();
    return true;
}

QString TextoFecha(const QDate& fecha) {
    return fecha.toString(QStringLiteral("dd/MM/yy"));
}

} // namespace sales
