#include "stock/FTrasAlm.h"

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Supervisor.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stock {

namespace {
const QString kTitulo = QStringLiteral("¡¡¡ A T EN C I O N !!!");

}  // namespace

FTrasAlm::FTrasAlm()
    : VentanaOperacion(QStringLiteral("FTrasAlm"), QStringLiteral("Cambio de Códigos de Almacén"),
                       {6510, 10725, 1200, 800}, {7620, 11775, 2800, 1500}) {
    agregaPeligro(QStringLiteral("Frame1"));
    agregaRangos({pares::almacen(false, "Almacén", false), pares::articulo(false)});
    if (auto* f = findChild<QGroupBox*>(QStringLiteral("frmRangos"))) f->setObjectName(QStringLiteral("Frame2"));
    renombraTitulo(QStringLiteral("Desde Almacén"), QStringLiteral("Almacén Origen"));
    renombraTitulo(QStringLiteral("Hasta Almacén"), QStringLiteral("Almacén Destino"));
    auto* avisos = new QVBoxLayout;
    for (const char* t : {"   Atención:   Este proceso cambia la codificación del fichero de almacenes",
                          "No debe haber ningún usuario utilizando esta empresa.",
                          "¡¡¡ DEBE REALIZAR PREVIAMENTE COPIA DE SEGURIDAD !!!"}) {
        auto* l = forms::label(QString(), QString::fromUtf8(t));
        l->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
        avisos->addWidget(l);
    }
    cuerpo()->addLayout(avisos);
    auto* msg = forms::label(QStringLiteral("lblMsg"));
    msg->setFrameShape(QFrame::Panel);
    msg->setFrameShadow(QFrame::Sunken);
    msg->setMinimumHeight(24);
    cuerpo()->addWidget(msg);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("Ejecutar cambios")));
    h->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir")));
    cuerpo()->addStretch();
    cuerpo()->addLayout(h);
    setPrimerCampo(QStringLiteral("SupPass"));
    onClick(QStringLiteral("cmnOK"), [this] { ejecuta(); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
}

void FTrasAlm::cargaVentana() {
    protegeConSupervisor(
        [this] {
            habilita(QStringLiteral("Frame2"), true);
            habilita(QStringLiteral("cmnOK"), true);
        },
        QStringLiteral("Almacen1"));
    // Going back to the password locks the ranges again.
    onGotFocus(QStringLiteral("SupPass"), [this](forms::Evento&) {
        habilita(QStringLiteral("Frame2"), false);
        habilita(QStringLiteral("cmnOK"), false);
    });
    habilita(QStringLiteral("Frame2"), false);
    habilita(QStringLiteral("cmnOK"), false);
}

void FTrasAlm::ejecuta() {
    setTexto(QStringLiteral("lblMsg"), QString());
    const int estilo = vb::vbYesNo | vb::vbDefaultButton2 | vb::vbCritical;
    if (vb::MsgBox(QStringLiteral("¿ Está seguro de continuar con la recodificación de códigos ?"), estilo, kTitulo)
        != vb::vbYes)
        return;
    if (vb::MsgBox(QStringLiteral("¿ Ha realizado copia de seguridad de sus datos ?"), estilo, kTitulo) != vb::vbYes)
        return;
    RecodificaAlmacenes();
}

bool FTrasAlm::RecodificaAlmacenes() {
    ParametrosRecodificacion p{texto(QStringLiteral("Almacen1")).trimmed(), texto(QStringLiteral("Almacen2")).trimmed(),
                               rango(QStringLiteral("Articulo"))};
    if (const QString m = CompruebaRecodificacion(p); !m.isEmpty()) {
        vb::MsgBox(m);
        return false;
    }
    const dao::Database& base = db::sesion().dbEmpresa;
    try {
        // Another workstation could be posting on the rows being moved.
        if (base.othersPresent()) {
            vb::MsgBox(QString::fromUtf8(kMsgOtrosUsuarios), vb::vbExclamation);
            return false;
        }
        if (const QString art = ArticuloDuplicadoRecodificacion(base, p); !art.isEmpty()) {
            vb::MsgBox(QStringLiteral("El almacén %1 ya tiene el artículo %2. No se realizará ningún proceso.")
                           .arg(p.destino, art),
                       vb::vbExclamation);
            return false;
        }
        stock::RecodificaAlmacenes(base, p, [this](const QString& t, const QString&, const QString&) {
            setTexto(QStringLiteral("lblMsg"), t);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const dao::DaoError& e) {
        setTexto(QStringLiteral("lblMsg"), QString());
        muestraError(e);
        return false;
    }
    setTexto(QStringLiteral("lblMsg"), QString::fromUtf8(kMsgRecodificacionFin));
    foco(QStringLiteral("cmnSalir"));
    return true;
}

void FTrasAlm::formUnload(bool& cancelar) {
    VentanaOperacion::formUnload(cancelar);
    db::sesion().ProgramaActivo.clear();
}

}  // namespace stock
