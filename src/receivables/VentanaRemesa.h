#pragma once
// What the two remittance windows share: the grid of collections with its stored tick, the
// details of the picked collection with its new due date and commission, the file frame
// "Grabación del Fichero " (bank, dates, reference, layout, file name, check listing, the bank's
// web page and the OK that creates the remittance) and the hold on the chosen bank's row.

#include <QTime>

#include "platform/forms/FormBase.h"
#include "receivables/Remesas.h"

class QGroupBox;

namespace forms {
class Rejilla;
}

namespace receivables {

class VentanaRemesa : public forms::DialogBase {
    Q_OBJECT
public:
    forms::Rejilla* rejilla() const { return m_rejilla; }
    // Seeks the collection; "Movimiento suprimido por otro usuario" when it has gone.
    bool MovCobActual(qint64 idCob);
    // The last remittance this window created (tests and the caller's messages).
    const ResultadoRemesa& ultimaRemesa() const { return m_ultima; }

protected:
    explicit VentanaRemesa(const QString& nombre);
    ~VentanaRemesa() override;

    // The toolbar: "Calculadora", "Listados", "Ayuda", "Buscar", "Salir" at 2, 3, 5, 7, 9.
    // "Listados" shows `listado` modally under the option code `opcionListado`, then puts
    // `opcionPropia` back.
    QWidget* construyeBarra(const char* listado, const char* opcionListado, const char* opcionPropia);
    // The grid over Cobros with `columnas`, tick column CobMar stored at once.
    forms::Rejilla* construyeRejilla(bool conEstado);
    QGroupBox* construyeDetalle();
    // The file frame; `conBanco` puts the bank boxes in it (the cancellation window).
    QGroupBox* construyeFichero(bool conBanco);
    void formLoad() override;
    void formUnload(bool& cancelar) override;

    // The request of the OK button: what the window selects.
    virtual PeticionRemesa peticion() const = 0;
    // The selection formula of the check listing.
    virtual QString formulaListado() const = 0;
    // After a remittance was sent (or the file frame left).
    virtual void finRemesa() = 0;
    // cmnSalir, and Esc on cmnOK.
    virtual void alPulsarSalir() = 0;
    // After the bank's web page was handed to the desktop.
    virtual void trasWeb() = 0;

    void bancoIntro(int tecla);
    void liberaBanco();
    bool generaReferencia();
    void listadoPrevio();
    void abreWeb();
    void eligeFichero();
    void pulsaOK();
    void muestraDetalle();
    void nuevoVencimiento();
    void nuevaComision();
    void recargaRejilla();

    forms::Rejilla* m_rejilla = nullptr;
    qint64 m_idCob = 0;
    QString m_webBanco;
    bool m_bancoRetenido = false;
    QTime m_horaReferencia;
    QString m_nombrePropuesto; // the file name the window proposed last
    ResultadoRemesa m_ultima;
};

QString TextoFechaCorta(const QDate& f);

} // namespace receivables
