#pragma once
// Look-ups. The name of the focused box says which table is searched and which columns are
// shown (TablaConsultas), because boxes are named after the fields they hold:
//   F6  rows whose name begins with the typed text      (ConsultaF6)
//   F11 rows whose name contains it                      (ConsultaF11)
//   F7  articles whose code begins with it               (ConsultaF7)
//   F11/F12 on a line's article box: articles of the line's warehouse (ConsultaF11Almacen,
//       ConsultaF12Almacen)
//   "?" in a code box: the box's own look-up            (ConsultaCodigo)
// The choice comes back in sesion().CodigoElegido and NombreElegido ("" when none). Typed text
// reaches the database only as a bound value, with the LIKE wildcards in it taken literally.

#include <QString>
#include <QVariantList>

class QWidget;

namespace forms {
class FormBase;
}

namespace shell {

// One group of the convention table: the table searched and its columns.
struct GrupoConsulta {
    const char* tabla;
    const char* codigo;
    const char* nombre;
    const char* indiceNombre;  // the F6 (name) index of the group
};

// The group of a field name (F6/F11 and direct calls), nullptr when the field has no look-up.
// The counterpart fields (CabPer, HisPer2) follow TipoTercero, AgendaCod only while the agenda
// runs ("PAGENDA"); `directa` also accepts the names used only by direct calls ("CliCodKey").
const GrupoConsulta* GrupoDeCampo(const QString& campo, bool directa = false);

// State the pop-ups read while they are open.
struct EstadoConsulta {
    QString CampoCodigoConsulta;
    QString CampoNombreConsulta;
    QString TablaConsulta;     // "" when the rows come from `sentencia`
    QString TextoConsulta;     // typed text, or the warehouse of the warehouse look-ups
    QString ArticuloConsulta;  // typed article text of the warehouse look-ups
    bool ConsultaPorCodigo = false;
    QString sentencia;         // whole statement of the SQL searches (with `parametros`)
    QVariantList parametros;
};
EstadoConsulta& estadoConsulta();

// ---- key handlers (read the focused box; nothing unless it is a text box) -------------------
void ConsultaF6(forms::FormBase* form, QWidget* control);
void ConsultaF11(forms::FormBase* form, QWidget* control);
void ConsultaF7(forms::FormBase* form, QWidget* control);
// The form passes its warehouse code; the article text is the box's.
void ConsultaF11Almacen(QWidget* control, const QString& almacen);
void ConsultaF12Almacen(QWidget* control, const QString& almacen);

// ---- dispatchers: the text comes back as the chosen code when one was chosen ---------------
void BuscaPorNombre(QString& texto, const QString& campo);
void BuscaPorCodigo(QString& texto, const QString& campo);
void BuscaArticulo(QString& texto, const QString& campo);
void BuscaPorCampo(QString& texto, const QString& campo);
void BuscaArticuloAlmacen(const QString& almacen, QString& texto, const QString& campo);
void BuscaStockAlmacen(const QString& almacen, QString& texto, const QString& campo);

// ---- generic look-ups called by the windows ------------------------------------------------
// The look-up behind a code box: `indice` names the index or search, `clave` the fixed key of
// the SQL searches (warehouse, tariff, side) and the text when no text box has the focus,
// `extra` the customer of the address searches, `tabla` the table of the list look-up.
void ConsultaCodigo(const QString& indice, const QString& clave, const QString& extra,
                    const QString& tabla, bool porCodigo);
// The list look-up (FQuery): walks an index from the typed text.
void ConsultaLista(const QString& indice, const QString& texto, const QString& extra,
                   const QString& tabla, bool porCodigo);
// The document pick list (FQryDoc): the headers of one side, kind, series and counterpart.
void ConsultaDocumentos(const QString& indice, const QString& lado, const QString& clase,
                        const QString& serie, const QString& tercero, const QString& tabla);
// An article's code from its code or its second (EAN-13) code; unchanged when none matches.
void BuscaCodigoEAN(QString& codigo);
// The operator box `caja` of `ventana` confirmed (Enter) or asked about ("?", `consulta`): the
// code upper-cased, the look-up offered, an unknown code handed to the operators' window. True
// only when the box holds an existing operator (the caller moves on); else the box keeps the focus.
bool ConfirmaOperario(forms::FormBase* ventana, const QString& caja, bool consulta);

void MuestraConsultaF6(const QString& codigo, const QString& nombre, const QString& texto,
                       const QString& tabla);
void MuestraConsultaF11(const QString& codigo, const QString& nombre, const QString& texto,
                        const QString& tabla);
void MuestraConsultaF11Almacen(const QString& codigo, const QString& nombre,
                               const QString& almacen, const QString& texto, const QString& tabla);
void MuestraConsultaF12Almacen(const QString& codigo, const QString& nombre,
                               const QString& almacen, const QString& texto, const QString& tabla);

// The chosen code cut to the key width of its column.
QString CortaAlAnchoDeClave(const QString& codigo, const QString& columna, bool f6);

// Registers the pop-up windows in the form registry.
void registraVentanasConsulta();

}  // namespace shell
