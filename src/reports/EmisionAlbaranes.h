#pragma once
// The windows that print customer documents of one series in bulk, for ranges of numbers,
// dates and customers, each a table of its differences (DiferenciasAlbaranes):
//   FEmiAlb  "Emisión de Albaranes"  open and invoiced-not-posted notes, through a model;
//   FRepAlb  "Repetición de Albaranes"  posted notes again, through a model;
//   FRepLAlb "Repetición de Listados de Albaranes"  a listing (rlisalb.rpt) of every note but
//            the open ones;
// and the order, quote and proforma windows declared in the sales library (pending documents
// through a model; the delivery-note lines made from orders, "rliscli.rpt").
// The model windows fill the user's print buffer (CabAux) through the engine and hand the
// model the user's rows; a run that found nothing, or failed, has said so and opens no viewer.
// The listings select on the documents directly. None changes a document, a state or a
// counter.
//
// Typed numbers go right-aligned in six characters into every range, confirmed with Enter or
// not, so that "7" to "40" takes the documents 7 to 40. The company tables stay open around a
// run: the report reads the committed buffer, and the user's registered processes survive it.

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace reports {

struct DiferenciasAlbaranes {
    const char* nombre;        // window name
    const char* caption;
    const char* opcion;        // option code (ProgramaActivo)
    const char* proceso;       // process title, ended on closing
    forms::VentanaTwips modo1, modo2;
    bool conModelo;            // model list, printer labels and "Configurar"
    bool conValorado;          // the "Valorado" box (else a model gets 'S')
    bool confirmaCajas;        // confirming the series takes the customer boxes as they stand

    // What the window lists without a model.
    enum class Listado {
        Albaranes,        // "rlisalb.rpt" over the headers of posted notes
        LineasDePedidos,  // "rliscli.rpt" over the delivery-note lines made from orders
    };
    const char* clase = "A";                  // ClaseDocumento of the proposals and the buffer
    const char* patron = "*.alb";             // models offered
    const char* documento1 = "Desde Albarán";  // captions of the number range
    const char* documento2 = "Hasta Albarán";
    Listado listado = Listado::Albaranes;
    bool clientesPrimero = false;  // the customer range comes first on screen and in entry order
    bool visorModal = false;       // the model's viewer in front of the window until it closes
    // After the model "lomido.pcl", the manufacturing sheets "LomiHoja1.pcl" ... "LomiHoja7.pcl".
    bool hojasFabricacion = false;
    const char* buscar = "Buscar";  // tooltip of the look-up by name
};

class VentanaAlbaranes : public forms::FormBase {
    Q_OBJECT

public:
    explicit VentanaAlbaranes(const DiferenciasAlbaranes& d);

    const DiferenciasAlbaranes& diferencias() const { return m_d; }
    QString modeloElegido() const { return m_modelo; }
    QString clienteConfirmado(int i) const { return i == 1 ? m_cliente1 : m_cliente2; }
    // The request of the last run.
    const PeticionInforme& peticion() const { return m_rptLis1; }
    // The model files a run may print with ("LomiHoja1.pcl" ... after "lomido.pcl").
    static QStringList hojasDeFabricacion();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void confirmaSerie();
    void confirmaCliente(int i, int tecla, forms::Evento& e);
    bool compruebaDatos();
    void configura();
    void imprime();
    bool preparaBuffer(const QString& numero1, const QString& numero2, const QDate& fecha1,
                       const QDate& fecha2);
    QString formulaListado(const QString& numero1, const QString& numero2) const;
    void hojasFabricacion();

    const DiferenciasAlbaranes& m_d;
    QString m_modelo;
    QString m_cliente1, m_cliente2;  // the confirmed customer codes
    PeticionInforme m_rptLis1;
};

extern const DiferenciasAlbaranes kFEmiAlb;
extern const DiferenciasAlbaranes kFRepAlb;
extern const DiferenciasAlbaranes kFRepLAlb;

// Registers the windows in the form registry.
void registraVentanasAlbaranes();

}  // namespace reports
