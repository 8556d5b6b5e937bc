// Entry point of telvar and telvarxl; the two differ only in the layout mode.
#include "analysis/Analisis.h"
#include "analysis/ListadosMaestros.h"
#include "db/Ganchos.h"
#include "db/Instalacion.h"
#include "einvoice/FFacturaE.h"
#include "masters/FClien.h"
#include "purchases/Compras2.h"
#include "receivables/FCobros.h"
#include "tools/fRecup.h"
#include "platform/forms/Geometria.h"
#include "reports/CRXI.h"
#include "purchases/FPedPro.h"
#include "sales/FAlba.h"
#include "shell/AvisosMotor.h"
#include "shell/Actualizacion.h"
#include "shell/Aplicacion.h"
#include "shell/Configuracion.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/Version.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "shell/fUserNew.h"
#include "stock/FEntrada.h"
#include "stock/ListadosAlmacen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTextStream>

#include <cstring>

int main(int argc, char** argv) {
    db::SinVolcadosDeMemoria();
    // "--install-only FOLDER": create a ready data folder (and VornSoft.ini), then leave.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--install-only") == 0) {
            QCoreApplication app(argc, argv);
            if (QString aviso; !shell::RecuperaActualizacionInterrumpida(&aviso)) {
                QTextStream(stderr) << aviso << '\n';
                return 1;
            }
            return db::InstalacionDesdeLineaDeOrdenes(QString::fromLocal8Bit(argv[i + 1]));
        }
    }
    // "--clave-servicio": the service password, read as one line from the standard input, is
    // stored hashed in VornSoft.ini (an empty line removes it).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clave-servicio") == 0) {
            QCoreApplication app(argc, argv);
            const QString clave = QTextStream(stdin).readLine();
            if (!shell::GrabaClaveServicio(clave)) {
                QTextStream(stderr) << "No se ha podido grabar VornSoft.ini\n";
                return 1;
            }
            return 0;
        }
    }
    shell::preparaIdioma();
    QApplication app(argc, argv);
    QApplication::setApplicationName(TELVAR_MODO_PANTALLA == 2 ? "telvarxl" : "telvar");
    QApplication::setApplicationVersion(shell::versionPrograma());
    if (app.arguments().contains("--version")) {
        QTextStream(stdout) << QApplication::applicationName() << ' '
                            << QApplication::applicationVersion() << '\n';
        return 0;
    }

    // An update left half done is finished or undone before anything is opened.
    if (QString aviso; !shell::RecuperaActualizacionInterrumpida(&aviso)) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), aviso);
        return 1;
    }
    forms::setModoPantalla(TELVAR_MODO_PANTALLA);
    // What the document engine says goes to the message boxes and the status bar.
    shell::instalaAvisosMotor();
    stock::registraFormularios();
    stock::registraListados();
    shell::preparaAplicacion();
    // The shared form behaviour, the process registry and every library's windows, so that the
    // menu can open them by name.
    shell::instalaComportamientoFormularios();
    shell::instalaRegistroProcesos();
    shell::registraVentanasConsulta();
    shell::registraAgenda();
    shell::registraGestionUsuarios();
    shell::registraFormulariosShell();
    reports::registraFormularios();
    masters::registraFormularios();
    sales::registraFormularios();
    purchases::registraFormularios();
    receivables::registraFormularios();
    einvoice::registraFormularios();
    purchases::registraFormulariosCompras2();
    analysis::registraListadosMaestros();
    analysis::registraFormularios();
    tools::registraFormularios();

    try {
        auto* menu = new shell::fMenu;
        if (!menu->Arranca()) {
            const int codigo = menu->codigoSalida();
            delete menu;
            return codigo;
        }
        return app.exec();
    } catch (const db::FinDelPrograma& fin) {
        return fin.codigo();
    }
}
