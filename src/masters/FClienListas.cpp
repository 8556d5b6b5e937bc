// The lists of the customer window: the positioning lists, and the customer's declaration of
// the search, movements, agenda and ledger lists it shares with the supplier window.
#include "masters/FClien.h"

#include "db/EnlaceContable.h"
#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/RegistroProcesos.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace masters {

// Entry 0 has no two-letter code before a "|", unlike the other nine. The extern declaration in
// the header gives this const array external linkage, and its size must match.
const char* const kTiposMovimiento[10] = {
    "     TODOS LOS MOVIMIENTOS          ", "SF | Salida por Facturación         ",
    "PC | Pedido de Cliente              ", "PR | Presupuesto                    ",
    "FP | Factura Proforma               ", "SV | Salidas Varias de Almacén      ",
    "SC | Salida precio coste            ", "SD | Salida deposito a cliente      ",
    "ED | Entrada por Depósito a Cliente ", "EA | Entrada Devolución mercancía   "};

namespace {

// The position is the search option number, so reordering these names changes what each option
// searches.
const char* const kCamposBusqueda[10] = {"CliCod", "CliNom", "CliDom", "CliDni", "CliPer",
                                         "CliTel1", "CliTel2", "CliPob", "CliPro", "CliRaz"};
// Parallel to kTitulosPosicionables: the index found here also picks the column title.
const char* const kPosicionables[6] = {"CliRaz", "CliDom", "CliPob", "CliPro", "CliPos", "CliDni"};
const char* const kTitulosPosicionables[6] = {"Razón Social", "Domicilio", "Población", "Provincia",
                                              "Código Postal", "C.I.F."};

}  // namespace

QString campoBusqueda(int opcion) {
    // An option outside 0 to 9 falls back to CliCod, which keeps the index inside the array: both
    // -1 and 10 give "CliCod".
    return QString::fromLatin1(kCamposBusqueda[opcion >= 0 && opcion < 10 ? opcion : 0]);
}

QString sentenciaBusqueda(int opcion, const QString& orden, QVariantList& parametros, const QString& texto) {
    (void)orden;
    // Option 0 is the code field and is flagged as such; option 7, for example, filters CliPob as
    // ordinary text. The returned text and parametros belong together and must be used as a pair.
    return condicionContiene(campoBusqueda(opcion), opcion == 0, parametros, texto);
}

// ---- building ------------------------------------------------------------------------------

// ---- search tab --------------------------------------------------------------------------------

void FClien::instalaBusquedas() {
    // Positioning lists.
    for (const char* c : kPosicionables) {
        // Dropping the first three letters gives the button name: "CliPob" is opened by "picPob".
        // The lambda copies campo because the loop variable is gone by then, and it reads the box
        // at the moment of the click.
        const QString campo = QString::fromLatin1(c);
        onClick("pic" + campo.mid(3), [this, campo] { MuestraListaClientes(campo, texto(campo)); });
    }
    onClick("lstClientes", [this] { eligeDeLista(); });
    // Enter picks the current row just as a click does, while Escape closes the list and leaves
    // the customer on screen as it was.
    onKeyDown("lstClientes", [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            eligeDeLista();
        } else if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            m_lstClientes->hide();
        }
    });
}

void FClien::ordena(bool ascendente) {
    // Sorting depends on tab positions, 6 for the search and 7 for the movements, so inserting or
    // moving a tab before them means changing these numbers. On other tabs the command does
    // nothing.
    if (m_tabs->currentIndex() == 6) m_listas->OrdenaBusqueda(ascendente);
    else if (m_tabs->currentIndex() == 7) m_listas->OrdenaMovimientos(ascendente);
}

// ---- positioning lists ------------------------------------------------------------------------------

void FClien::MuestraListaClientes(const QString& campo, const QString& texto) {
    // A list that is already open stays as it is, so another click on a button does not reload it.
    if (m_lstClientes->isVisible()) return;
    int cual = -1;
    for (int i = 0; i < 6; ++i)
        if (campo == QLatin1String(kPosicionables[i])) cual = i;
    // The field name is inserted into the SQL text, so only names found in kPosicionables get past
    // this point; the typed text travels as a bound parameter.
    if (cual < 0) return;
    try {
        // The list starts at the typed text and runs on to the end, rather than showing only
        // matches: "28" in CliPos skips "08001" and begins at the first code from "28" upwards.
        // CliCod as second key gives customers with equal values a fixed order.
        auto fuente = forms::FuenteDao::consulta(
            db::sesion().dbEmpresa,
            QStringLiteral("SELECT CliCod, CliNom, %1 FROM Clientes WHERE %1 >= ? ORDER BY %1, CliCod").arg(campo),
            {texto});
        m_lstClientes->setFuente(fuente);
        const int ancho = campo == QLatin1String("CliPos") ? 800 : campo == QLatin1String("CliDni") ? 1500 : 3500;
        m_lstClientes->setColumnas({columna("CliCod", "Código", QString(), 90),
                                    columna("CliNom", "Nombre", QString(), 260),
                                    columna(campo, QString::fromUtf8(kTitulosPosicionables[cual]), QString(), forms::twipsAPixeles(ancho))});
        // True for the four long text fields, which get a wider list starting further left than
        // the postal code and C.I.F. lists.
        const bool cuatro = campo != QLatin1String("CliPos") && campo != QLatin1String("CliDni");
        const int modo = forms::modoPantalla();
        const int izq = modo == 2 ? 9720 : (cuatro ? 1545 : 3100);
        const int anchoLista = cuatro ? 9705 : campo == QLatin1String("CliPos") ? 7200 : 8000;
        // Sizes are in twips, then scaled after conversion. CliPos outside mode 2 takes half of
        // 3100 as its left edge and three quarters of 7200 as its width.
        m_lstClientes->setGeometry(forms::twipsAPixeles(izq) / 2, 4, forms::twipsAPixeles(anchoLista) * 3 / 4,
                                   forms::twipsAPixeles(modo == 2 ? 6975 : 4095));
        m_lstClientes->show();
        m_lstClientes->raise();
        m_lstClientes->setFocus();
        // Starting on the first row lets an immediate Enter choose the closest match.
        m_lstClientes->setFilaActual(0);
        m_lstClientes->setColumnaActual(0);
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

void FClien::eligeDeLista() {
    const QString cod = m_lstClientes->valorActual("CliCod").toString();
    // With no current row the code comes back empty; the list then stays open and the record is
    // untouched.
    if (cod.isEmpty()) return;
    m_lstClientes->hide();
    // cargaCodigo takes no argument, so the chosen code has to be in its box before the call.
    setTexto("CliCod", cod);
    cargaCodigo();
    foco("CliNom");
}

// ---- accounting -----------------------------------------------------------------------------------------

void FClien::alCambiarRegistro() { m_listas->borraExtracto(); }

void FClien::cuentaContable() {
    QString iban;
    // The six boxes are joined in order with no separator, so "ES00" and "1111" become "ES001111".
    // Nothing is trimmed or checked for length here, and an empty box adds nothing.
    for (const QString& c : cajasIban()) iban += c;
    m_listas->cuentaContable(iban, false);
}

}  // namespace masters
