#pragma once
// The master-file window: a code at the top, tabs of fields named after the table's fields and
// a toolbar that moves through the table, saves and deletes. Every master window (customers,
// suppliers, companies, addresses, articles, warehouses, tariffs, families, code tables) is a
// MaestroBase with a declaration of what makes it different:
//
//     FZonas::FZonas() : MaestroBase(definicion()) { ...build the tabs... ; montaBarra(); }
//     DefinicionMaestro FZonas::definicion() {
//         DefinicionMaestro d;
//         d.nombre = "FZonas"; d.caption = "Gestión de Zonas";
//         d.tabla = "Zonas"; d.recordset = &db::Sesion::rsZonas;
//         d.indiceCodigo = "ZonCodKey"; d.claves = {"ZonCod"};
//         d.campoNombre = "ZonNom"; d.indiceNombre = "ZonNomKey";
//         d.acumulados = {{1, 24}}; d.mensajeAcumulados = " Esta Zona tiene acumulados...";
//         d.tipoSaldo = "Z";
//         d.barra = barraMaestro();   // the usual toolbar
//         return d;
//     }
//
// What the base does once for all of them:
//   - code entry: Enter (trimmed, upper case, sought: found -> Editar, not found -> a new
//     record with that code), "?" (the code look-up), "?" in the name field (by name), and a
//     code handed in CodigoPasado / CodigoPasado2 taken when the code field first gets the focus;
//   - Editar / LimpiaCampos / AgregarRegistro over forms::Enlace, minus the fields that the
//     postings keep (`soloLectura`), with hooks for the window's coded fields;
//   - the toolbar states, navigation with the remembered bookmark, save (seek, edit or add; a
//     row locked elsewhere is waited for, other errors offer Retry/Cancel), delete (question,
//     accumulator check by ordinal ranges, the row and its yearly balances in one
//     transaction), closing by "Salir", Esc or the close box;
//   - Enter on the last field of a tab moving to the next tab (`pasos`);
//   - buttons that open other windows by name, disabled while that window is not registered.
// Opened from its menu entry (not modal) the window holds the process "GESTIONES DE FICHEROS"
// that the menu registered and ends it once when it closes; opened modally from another window
// it registers and ends nothing.

#include "db/Sesion.h"
#include "platform/forms/FormBase.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QLineEdit;
class QTabWidget;
class QVBoxLayout;

namespace forms {
class BarraHerramientas;
struct ColumnaRejilla;
}

namespace masters {
// A grid column in one line: field, caption, format, width in pixels, hidden.
forms::ColumnaRejilla columna(const QString& campo, const QString& titulo = {},
                              const QString& formato = {}, int ancho = 0, bool oculta = false);
}

namespace masters {

inline constexpr const char* kProcesoFicheros = "GESTIONES DE FICHEROS";
inline constexpr const char* kMsgBloqueado = "Rango de registros bloqueado por otro usuario. Espere que finalice. ";
inline constexpr const char* kMsgSuprimir = "¿Suprimir registro actual?";

// What a toolbar button does.
enum class Rol {
    Primero, Anterior, Siguiente, Ultimo, Grabar, Borrar,
    Separador, Hueco,
    Calculadora, BusquedaNombre, OrdenaAsc, OrdenaDesc, Salir, Ayuda,
    Ventana,  // opens `ventana` by name (modal or not); the window's abreVentana hooks apply
    Propio,   // the window's own (botonPropio)
};

struct BotonBarra {
    BotonBarra(Rol r, QString t = {}, QString v = {}, bool m = true)
        : rol(r), tooltip(std::move(t)), ventana(std::move(v)), modal(m) {}
    Rol rol;
    QString tooltip;
    QString ventana;  // Rol::Ventana
    bool modal = true;
};

// The toolbar of the customer window, which most master windows share: 1-4 moves, 6 save,
// 7 delete, 9 `documentos`, 10 calculator, 11 `grafico`, 12 `listado`, 13 `etiquetas`,
// 15 `mailing`, 17 help, 19 search by name, 21-22 sort, 23 exit. Empty names give plain
// placeholders.
QList<BotonBarra> barraMaestro(const QString& documentos, const QString& grafico,
                               const QString& listado, const QString& etiquetas,
                               const QString& mailing);

// The shorter toolbar of the company and address windows: 1-4 moves, 6 save, 7 delete,
// 9 calculator, 10 `listado`, 12 help, 14 search by name, 16 exit.
QList<BotonBarra> barraFichero(const QString& listado, bool listadoModal = true);

// Enter in `campo` moves to tab `pestana` of `tabs` and focuses `siguiente` (after saving the
// record when `graba`).
struct PasoPestana {
    PasoPestana(QString c, QString t, int p, QString s, bool g = false)
        : campo(std::move(c)), tabs(std::move(t)), pestana(p), siguiente(std::move(s)), graba(g) {}
    QString campo;
    QString tabs;
    int pestana = 0;
    QString siguiente;
    bool graba = false;
};

// A code field with its table: Enter seeks the code, "?" opens the look-up, a code that does
// not exist opens the table's window (handing it the code when `pasaCodigo`, so that it can be
// created at once) and the picture button `boton` opens `ventanaBoton`; the focus comes back.
struct CampoConsulta {
    QString campo, tabla, indice, ventanaNoExiste;
    bool pasaCodigo = false;
    QString ventanaBoton, boton;
};

// A postal code and its town (Postal of the postal database): Enter keeps what was typed (in
// capitals, whether the postal table holds it or not) and moves on; "?" or the picture buttons
// open the look-up by code or by town and fill both boxes.
struct ParPostal {
    QString pos, pob, botonPos, botonPob;
};

struct RangoOrdinales {
    int desde = 0;  // ordinals of the table's fields, both included
    int hasta = -1;
};

struct DefinicionMaestro {
    QString nombre;   // the window's name ("FClien")
    QString caption;  // "Gestión de Clientes"
    forms::VentanaTwips modo1, modo2;

    QString tabla;                              // "Clientes"
    dao::Recordset db::Sesion::*recordset = nullptr;  // &db::Sesion::rsClientes
    QString indiceCodigo;                       // "CliCodKey"
    QStringList claves;                         // key fields, each shown in the control of its name
    // Keys of several parts typed field by field (kind, party, address code): only the last
    // part seeks the row (Enter, "?"); the first parts and a handed code are the window's own.
    bool entradaEnUltimaClave = false;
    // Fields that LimpiaCampos leaves as they are (proposals kept for a new record).
    QStringList conservaAlLimpiar;
    // Fixed values of the rows this window keeps (AlmSer "N"): rows with other values are not
    // found, not reached by the moves and not deleted; new rows take them.
    QVariantMap filtro;
    // Fixed leading parts of the code index put before the typed key in every seek ("C" of the
    // special prices' kind on TarECodKey).
    QVariantList prefijoClave;
    // The window handles Enter and "?" in its key fields itself (tariffs, special prices).
    bool claveManual = false;
    // The seek and the add of a save are one step (one write transaction), so that two
    // workstations saving the same new key of a non-unique index store one row.
    bool claveAtomica = false;
    QString campoNombre, indiceNombre;          // "CliNom", "CliNomKey"
    QString opcion;                             // option code while it runs ("PCLIEN")

    QList<RangoOrdinales> acumulados;           // must all be 0 for a delete
    QString mensajeAcumulados;
    QString tipoSaldo;                          // SalAnu kind deleted with the row
    QString tipoSaldoRef;                       // SalAnuRef kind deleted with the row
    QStringList soloLectura;                    // fields never written from the screen
    // Number boxes that must hold a number for a save: one that does not (an emptied box
    // included) ends the save with one message, nothing written, the focus in that box.
    QStringList cifras;

    QList<CampoConsulta> consultas;
    QList<ParPostal> postales;
    QStringList camposEscape;                   // Esc in these fields closes the window
    QList<PasoPestana> pasos;
    QList<BotonBarra> barra;
};

class MaestroBase : public forms::FormBase {
    Q_OBJECT
public:
    explicit MaestroBase(DefinicionMaestro definicion, QWidget* parent = nullptr);

    const DefinicionMaestro& definicion() const { return m_def; }
    dao::Recordset& rs() const;

    // ---- the public operations of every master window ----
    void Editar();
    void LimpiaCampos(bool bTodos);
    // False when the user gave up after a database error (nothing written).
    bool AgregarRegistro(bool graba);

    // ---- the roles (toolbar and keys) ----
    virtual void PrimerRegistro();
    void RegistroAnterior();
    void SiguienteRegistro();
    virtual void UltimoRegistro();
    virtual bool GrabarRegistro();
    virtual void BorrarRegistro();
    void SalirEscape();
    void SalirPrograma();
    // True when every accumulator of the current row is 0; otherwise the message.
    bool CompruebaAcumulados();
    // The same without a message.
    bool acumuladosACero() const;

    // Key values as typed in the key controls (trimmed, upper case).
    QVariantList clave() const;
    QString codigo() const;
    // Seeks the key with "=" among the rows of this window (filter applied).
    bool buscaClave(const QVariantList& clave);
    // Loads a code as Enter in the code field does.
    void cargaCodigo();

    forms::BarraHerramientas* barra() const { return m_barra; }
    int posicion(Rol rol) const;
    void habilitaBoton(Rol rol, bool habilitado);

    // Opens another window by name with the hand-over `antes` and the restore `despues`
    // (run also when it could not be opened: then `yaAbierta` is shown when not empty).
    // Nothing happens, and false comes back, when the window is not registered.
    bool abreVentana(const QString& nombre, bool modal, const std::function<void()>& antes = {},
                     const std::function<void()>& despues = {}, const QString& yaAbierta = {});
    // A button (command or picture) that opens a window by name: disabled while it is not
    // registered.
    void enlazaVentana(const QString& control, const QString& ventana, bool modal,
                       const std::function<void()>& antes = {},
                       const std::function<void()>& despues = {}, const QString& yaAbierta = {});

    // The look-ups of the code fields and postal pairs of the definition (also for fields of
    // the window's own pages).
    void buscaCodigoTabla(const CampoConsulta& c);
    void consultaTabla(const CampoConsulta& c);
    void buscaPostal(const ParPostal& par, bool porCodigo, bool consulta);
    // The bank entity typed in box `caja` (`indice` in a control array, -1 for none): Enter
    // seeks it in Entidades (found: its name into `campoNombre` and, when `campoSwift` is
    // given, its BIC; not found: kept as typed, nothing else changes); "?" opens the entity
    // look-up and puts the code and name chosen.
    void entraEntidadBancaria(const QString& caja, int indice, bool consulta, const QString& campoNombre,
                              const QString& campoSwift);

    // Enter in `desde`, after the box's own Enter handling (registered before this call), goes
    // on to `hasta` (running `antes` first: a tab to show), past the buttons and lists laid
    // between them, which Tab and their keys still reach.
    void enterSalta(const QString& desde, const QString& hasta, int indice = -1,
                    const std::function<void()>& antes = {});

    // Whether every box of `cifras` holds a number; the message and the focus when not.
    bool compruebaCifras();

    // Runs one step of a save, retrying it while the row is locked elsewhere and while the user
    // answers Retry to any other database error. False when the user cancelled.
    static bool reintenta(const std::function<void()>& paso);

protected:
    // Builds the toolbar of the definition (call it where it goes in the layout).
    forms::BarraHerramientas* montaBarra();
    // Lays out the top of the window on a new root layout: the toolbar, then the header row with
    // the code box (the first key field, `largoCodigo` characters, `anchoCodigo` wide) under
    // "Código" and the name box (`anchoNombre` wide) under `etiquetaNombre`. `espaciado` < 0
    // keeps the style's spacing. The rest of the window goes below on the layout returned.
    QVBoxLayout* montaRaiz(int largoCodigo, int anchoCodigo, int anchoNombre,
                           const QString& etiquetaNombre = QStringLiteral("Nombre"), int espaciado = 4);

    // ---- hooks of the window ----
    // Before Editar/LimpiaCampos/moves show another record (the customer window empties its
    // ledger extract here).
    virtual void alCambiarRegistro() {}
    virtual void editarPropio() {}
    virtual void limpiarPropio(bool bTodos) {}
    // Before the bound fields are written (defaults that depend on other fields) and after them
    // (coded fields). The row is in edit or being added.
    virtual void antesDelEnlace(dao::Recordset& rs) {}
    virtual void despuesDelEnlace(dao::Recordset& rs) {}
    // After a record is loaded by code entry, look-up or a move (addresses...), and blanked.
    virtual void cargaAsociados() {}
    virtual void limpiaAsociados() {}
    // After the row is saved (addresses...).
    virtual void grabaAsociados() {}
    // Before anything is written: false refuses the save (the window has said why).
    virtual bool antesDeGrabar() { return true; }
    virtual void botonPropio(int posicion) {}
    // Before a typed or handed code is sought (the key controls already trimmed and upper-cased):
    // false stops there (the window refused the code, or opened another window for it).
    virtual bool antesDeBuscar() { return true; }
    // "?" in the code (or name) field: true when the window ran its own look-up.
    virtual bool consultaPropia(bool porNombre) { return false; }
    // Inside the delete's transaction, after the row and its balances (rows that go with it).
    virtual void borraAsociados(dao::Database& base, const QVariantList& clave) {}
    // "Borrar Registro" pressed: true when the window deleted something of its own instead (a
    // line of a grid that has the focus).
    virtual bool borradoPropio() { return false; }
    // After the delete's question and accumulator check: false keeps the row (the window said why).
    virtual bool puedeBorrar() { return true; }
    // Before a save: false refuses it (the window has told the user why).
    virtual bool puedeGrabar() { return true; }
    // A toolbar button of Rol::Ventana: true when the window opened it itself (hand-overs).
    virtual bool ventanaBarra(const QString& ventana) { return false; }
    virtual void ordena(bool ascendente) {}
    // A control of the window that is not text but shows a field (grids).
    virtual void formUnloadPropio() {}

    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void formKeyDown(forms::Evento& e) override;

    // Whether the current row of rs() belongs to this window (filter).
    bool filaAdmitida() const;
    void recuerdaMarca();
    dao::Bookmark marca() const { return m_marca; }
    // Loads the current row with everything that goes with it (Editar, bookmark, associates).
    void cargaRegistroActual();
    // A move: `paso` places the recordset (from the remembered row when `desdeMarca`); the row
    // reached is loaded, and past either end the remembered row is current again.
    // `vaciaEnBlanco`: past either end (or on an empty table) the window is blanked instead.
    void mueve(const std::function<void(dao::Recordset&)>& paso, bool desdeMarca,
               bool vaciaEnBlanco = false);

private:
    void instalaManejadores();
    void clicBarra(int posicion);
    void entraCodigo();
    void tomaCodigoPasado();
    void consultaCodigo(bool porNombre);

    DefinicionMaestro m_def;
    forms::BarraHerramientas* m_barra = nullptr;
    QList<std::pair<QString, QString>> m_botonesVentana;  // control, window it opens
    dao::Bookmark m_marca;
    bool m_codigoPasadoTomado = false;
    mutable QPointer<QLineEdit> m_cajaCodigo;
};

}  // namespace masters
