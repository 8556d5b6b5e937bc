#pragma once
// "Fichero de Empresas": the companies of the data folder (Empresas.mdb). Saving a company
// makes it the company in use, creating its folder and work database when the code is new;
// deleting a company removes its files and opens the first company left. Closing the window
// puts the company in use back as the current companies row.

#include "db/AltaEmpresa.h"
#include "masters/MaestroBase.h"
#include "reports/PeticionInforme.h"

#include <QHash>

namespace masters {

inline constexpr const char* kMsgEmpresaEnCurso = "No puede suprimir la empresa en curso. ";
inline constexpr const char* kMsgUnicaEmpresa = "No puede suprimir la única empresa que existe. ";
inline constexpr const char* kMsgPreguntaBorrado =
    "La supresión de una empresa implica el borrado de todos sus datos. ¿Desea suprimir la empresa actual?";
inline constexpr const char* kTituloBorrado = "¡¡¡ BORRADO DE EMPRESAS !!!";
inline constexpr const char* kMsgArchivosEmpresa =
    "Existen archivos en la carpeta de la empresa que no deja suprimir. Tiene que borrar esta "
    "carpeta del sistema manualmente. ";
using db::kMsgCodigoEmpresa;
inline constexpr const char* kMsgEmpresaAbierta =
    "La empresa está abierta en otro puesto de trabajo. No puede suprimirse mientras se use.";

// "S" and "N" of older rows read as "2" and "0"; anything else as it stands.
QString DecimalesEmpresa(const QString& valor);
// The document folder as the window shows and stores it, relative to the data folder: empty,
// or a drive or network path outside the data folder, gives `codigo` + "\DOCUMENTOS"
// (`sustituida` true); a path inside the data folder loses that prefix and its separator.
QString CarpetaDocumentosRelativa(const QString& guardada, const QString& carpetaDatos,
                                  const QString& codigo, bool* sustituida = nullptr);
// The check of a company code lives with the company files in the database layer.
using db::ValidaCodigoEmpresa;

class FEmpre : public MaestroBase {
    Q_OBJECT
public:
    FEmpre();
    static DefinicionMaestro definicion();

    bool GrabarRegistro() override;
    void BorrarRegistro() override;
    // Saving: true when the company was saved and is the company in use.
    bool CreaEmpresa();
    void BorraEmpresa();
    void ListadoEmpresas();
    const reports::PeticionInforme& peticion() const { return m_peticion; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void alCambiarRegistro() override;
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    void antesDelEnlace(dao::Recordset& rs) override;
    void despuesDelEnlace(dao::Recordset& rs) override;
    void formUnloadPropio() override;
    void botonPropio(int posicion) override;

private:
    QWidget* creaFiscales();
    QWidget* creaFacturacion();
    QWidget* creaContabilidad();
    QWidget* creaVarios();
    void instalaReglas();
    void compruebaCuenta(const QString& campo);
    void eligeCarpeta();
    void descargaOtrasVentanas();
    // Opens `codigo` as the company in use; false (message shown) when it could not.
    bool abreEmpresa(QString codigo);
    void criterioCajaClientes(bool criterioCaja);

    QTabWidget* m_tabs = nullptr;
    QString m_empresaEnUso;
    QHash<QString, QString> m_antes;
    reports::PeticionInforme m_peticion;
};

}  // namespace masters
