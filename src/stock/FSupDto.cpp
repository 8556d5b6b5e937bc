#include "stock/FSupDto.h"

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "shell/Supervisor.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace stock {

using reports::ParRango;

FSupDto::FSupDto(bool tablas)
    : VentanaOperacion(tablas ? QStringLiteral("FSupDto2") : QStringLiteral("FSupDto1"),
                       tablas ? QStringLiteral("Supresión de Tablas de Descuentos")
                              : QStringLiteral("Supresión de Descuentos de Clientes"),
                       {5400, tablas ? 9645 : 10185, 2505, 1200}, {6255, 11280, 3500, 2000}),
      m_tablas(tablas) {
    agregaPeligro();
    ParRango parte = tablas ? ParRango{"Tabla", "NomTab", "Tabla", 6, "rsNTab", reports::ValidaTabla,
                                       ParRango::Defecto::Ninguno}
                            : ParRango{"Cliente", "NomCli", "Cliente", 10, "rsCli", reports::ValidaCliente,
                                       ParRango::Defecto::Ninguno};
    ParRango fam{"Familia", "NomFam", "Familia", 6, "rsFam", reports::ValidaFamilia, ParRango::Defecto::Ninguno};
    agregaRangos({parte, fam});
    auto* marco = forms::frame(QStringLiteral("Frame2"));
    auto* v = new QVBoxLayout(marco);
    auto* aviso = forms::label(QString(), QStringLiteral("ATENCION: Se suprimiran todos los registros del rango solicitado."));
    aviso->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    v->addWidget(aviso);
    auto* g = new QGridLayout;
    g->addWidget(forms::label(QString(), QStringLiteral("Está seguro de querer borrar los registros seleccionados (S/N)")), 0, 0);
    auto* s = forms::textBox(QStringLiteral("Suprime"), 1);
    s->setFixedWidth(30);
    g->addWidget(s, 0, 1);
    g->setColumnStretch(2, 1);
    v->addLayout(g);
    cuerpo()->addWidget(marco);
    cuerpo()->addStretch();
    setPrimerCampo(QStringLiteral("SupPass"));

    onKeyPress(QStringLiteral("Suprime"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        const QString r = texto(QStringLiteral("Suprime")).trimmed().toUpper();
        setTexto(QStringLiteral("Suprime"), r);
        if (r == u"N") {
            descargar();
        } else if (r == u"S") {
            SuprimeDescuentos();
        } else {
            foco(QStringLiteral("Suprime"));
        }
    });
}

void FSupDto::cargaVentana() {
    protegeConSupervisor([this] { bloquea(false); }, parte() + QStringLiteral("1"));
    bloquea(true);
}

void FSupDto::bloquea(bool bloqueada) {
    for (const QString& c : {parte() + "1", parte() + "2", QStringLiteral("Familia1"), QStringLiteral("Familia2"),
                             QStringLiteral("Suprime")})
        habilita(c, !bloqueada);
}

bool FSupDto::SuprimeDescuentos() {
    int borradas = -1;
    try {
        borradas = stock::SuprimeDescuentos(db::sesion().dbEmpresa, m_tablas, rango(parte()), rango("Familia"));
    } catch (const dao::DaoError& e) {
        muestraError(e);
        foco(parte() + QStringLiteral("1"));
        return false;
    }
    if (borradas < 0) {
        vb::MsgBox(QString::fromUtf8(kMsgDatosErroneos));
        foco(parte() + QStringLiteral("1"));
        return false;
    }
    // No defaults are kept: the next deletion starts from empty boxes and the password.
    for (const QString& c : {parte(), QStringLiteral("Familia")})
        for (int i = 1; i <= 2; ++i) {
            setTexto(c + QString::number(i), QString());
            setTexto((c == parte() ? (m_tablas ? QStringLiteral("NomTab") : QStringLiteral("NomCli"))
                                   : QStringLiteral("NomFam"))
                         + QString::number(i),
                     QString());
        }
    setTexto(QStringLiteral("Suprime"), QString());
    bloquea(true);
    foco(QStringLiteral("SupPass"));
    return true;
}

}  // namespace stock
