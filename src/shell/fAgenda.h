#pragma once
// "Agenda de Trabajo": the company's shared diary of notes about customers and suppliers.
// Lists the entries of the signed-on user (the supervisor may see everybody's), filtered by
// state, privacy and reminder or due date; opens an entry in the entry frame to change or
// delete it (holding its row while it is open), adds new ones, attaches a document, and
// prepares the agenda listing.

#include "platform/db/Recordset.h"
#include "platform/forms/FormBase.h"

#include <QDate>

#include <functional>
#include <memory>

namespace forms {
class FuenteDao;
class Rejilla;
}  // namespace forms

namespace shell {

inline constexpr const char* kMsgAnotacionVacia =
    "Indique el código del cliente o proveedor, o una descripción de la anotación.";

// What the listing tab asks the report viewer to print.
struct ListadoAgenda {
    QString informe;         // data folder + "/Reports/Agenda.rpt" or "AgendaC.rpt"
    QString datos;           // RutaAgenda
    QString formula;         // selection formula
    QString orden;           // sort field, "+{Agenda.AgendaCod}"...
    QString parametro1;      // "Listado de Agenda ordenada por" + title word
    QString titulo;          // NombreEmpresa
};

class fAgenda : public forms::FormBase {
    Q_OBJECT
public:
    fAgenda();

    // The file chooser of "Documentos de cliente" and the opening of an attached document with
    // the desktop's program; replaceable (tests).
    static std::function<QString(QWidget* padre, const QString& carpeta)>& selectorDocumento();
    static std::function<bool(const QString& ruta)>& abridorDocumento();
    // Prints the agenda listing; installed by the reports library.
    static std::function<void(const ListadoAgenda&)>& impresor();

    forms::Rejilla* rejilla() const { return m_rejilla; }
    int anotacionAbierta() const { return m_abierta ? m_id : 0; }
    // The listing request the listing tab would print now.
    ListadoAgenda listado() const;

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

private:
    void CargaUsuariosAgenda();
    void FiltraAgenda();
    void IniciaListadoAgenda();
    void OrdenaAgenda(bool ascendente);
    void consulta();
    void abreFila(int fila);
    bool BloqueaAnotacion(int id);
    void MuestraAnotacion(int id);
    void cierraAnotacion(bool ocultar);
    bool validaTercero(const QString& caja, const QString& etiqueta, bool cliente, bool consulta,
                       int indice = -1);
    void grabar();
    void borrar();
    // After a save or a delete: the list re-read and on its last row; the frame closed or kept.
    void trasEscribir(bool cierraMarco);
    void limpiaTexto(const QString& caja);
    void filtroPorFecha(bool aviso);
    void verDocumento();
    void imprimir();
    bool esCliente() const;

    forms::Rejilla* m_rejilla = nullptr;
    dao::Recordset m_rs;
    int m_id = 0;
    bool m_abierta = false;
    bool m_filtroAviso = false;
    bool m_filtroVto = false;
    QDate m_fechaFiltro;
    QString m_orden = QStringLiteral("IdAge, FecAviso ASC");
    QString m_donde;
    QVariantList m_params;
};

// True when the signed-on user has pending entries whose reminder date is today.
bool HayAvisosAgenda();

// Registers fAgenda and fCalen in the form registry.
void registraAgenda();

}  // namespace shell
