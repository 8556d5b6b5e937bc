/*
 * Shows stock movements in a grid with a detail panel, and supplies the movement queries, styles
 * and extract request for use outside the page too. The page is built by crea(), which sets the
 * grid, type box and detail map the other methods rely on, so it must come first; instala() then
 * ties the window's events to it. A load fills the grid and goes to its last row; the row's IdHis
 * is then sought in the session's shared rsHisto, and that record fills the panel. Loading also
 * sets the session's EnRejilla flag, which Escape clears.
 */
#include "reports/PaginaMovimientos.h"

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/FuenteDao.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "shell/UtilidadesShell.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace reports {

namespace {

QLabel* etiquetaDe(const QString& texto) { return forms::label(QString(), texto); }
// Leaves bloqueada at the default of columnaRejilla(), so the lists below need not give it.
forms::ColumnaRejilla columna(const QString& campo, const QString& titulo, const QString& formato, int ancho,
                              bool oculta = false) {
    return columnaRejilla(campo, titulo, formato, ancho, oculta);
}

}  // namespace

forms::ColumnaRejilla columnaRejilla(const QString& campo, const QString& titulo, const QString& formato,
                                     int ancho, bool oculta, bool bloqueada) {
    forms::ColumnaRejilla c;
    c.campo = campo;
    c.titulo = titulo;
    c.formato = formato;
    c.ancho = ancho;
    c.oculta = oculta;
    c.bloqueada = bloqueada;
    return c;
}

// Colours a row by its movement type. Only the first two characters of the chosen entry count, so
// with "AB text" chosen, a row of type "AB" turns light green. Other rows turn light grey, except
// "SF", which keeps the grid's own background. The match is tested first, so "SF" turns green too
// when it is the chosen type.
forms::EstiloCelda estiloMovimiento(const QString& tmov, const QString& elegido) {
    forms::EstiloCelda e;
    e.texto = QColor(0, 0, 128);
    if (tmov == elegido.left(2)) e.fondo = QColor(192, 255, 192);
    else if (tmov != QLatin1String("SF")) e.fondo = QColor(224, 224, 224);
    return e;
}

// The order matters: detalleActual() takes position 0 as IdHis and the row style takes position 8
// as HisTMov. It must also stay in step with columnasMovimientos(), which lists the same fields in
// the same order.
QString camposMovimientos() {
    return QStringLiteral(
        "IdHis, HisTip, HisEst, HisDef, HisTLin, HisAlm, HisMat, HisFec, HisTMov, HisFec2, HisPer, "
        "HisPer2, HisCan, HisPre, HisDto, HisCom, HisImp, HisDoc1, HisDoc2, HisDoc3, HisSer, HisFam, "
        "HisAge, HisZon, HisAct, HisMed, HisIva, HisRec");
}

// The number formats come from the session at the time of the call. The hidden columns at the
// front keep their places so that positions match the query.
QList<forms::ColumnaRejilla> columnasMovimientos() {
    const db::Sesion& s = db::sesion();
    QList<forms::ColumnaRejilla> c = {
        columna("IdHis", {}, {}, 0, true),       columna("HisTip", {}, {}, 0, true),
        columna("HisEst", {}, {}, 0, true),      columna("HisDef", {}, {}, 0, true),
        columna("HisTLin", {}, {}, 0, true),     columna("HisAlm", "Almacén", {}, 60),
        columna("HisMat", "Matrícula", {}, 90),  columna("HisFec", "Fecha", "dd/mm/yy", 70),
        columna("HisTMov", "T.M.", {}, 40),      columna("HisFec2", "Garantía", "dd/mm/yy", 70),
        columna("HisPer", "Cliente/Prove.", {}, 90), columna("HisPer2", "Prove./Ope.", {}, 90),
        columna("HisCan", "Cantidad", s.FormatoCantidad, 80), columna("HisPre", "Precio", s.FormatoPrecio, 80),
        columna("HisDto", "% Dto.", s.FormatoPorcentaje, 55), columna("HisCom", "% Com.", s.FormatoPorcentaje, 55),
        columna("HisImp", "Importe", s.FormatoImporte, 90)};
    // These trailing fields have no caption of their own and show the field name as their title.
    for (const char* f : {"HisDoc1", "HisDoc2", "HisDoc3", "HisSer", "HisFam", "HisAge", "HisZon", "HisAct",
                          "HisMed", "HisIva", "HisRec"})
        c << columna(QString::fromLatin1(f), QString::fromLatin1(f), {}, 60);
    return c;
}

PaginaMovimientos::PaginaMovimientos(forms::FormBase* ventana, bool servicio, QStringList ordenables)
    : m_ventana(ventana), m_servicio(servicio), m_ordenables(std::move(ordenables)) {}

// Returns a widget without a parent, for the caller to place. m_servicio chooses between two
// panels: without it there are boxes for serial number, stock and average price; with it those
// give way to a description label.
QWidget* PaginaMovimientos::crea() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    auto* h = new QHBoxLayout;
    h->addWidget(etiquetaDe("Buscar por Tipo de Movimiento"));
    auto* tipo = forms::comboBox("TipoM");
    tipo->setFont(QFont("DejaVu Sans Mono", 9));
    tipo->addItems(tiposMovimiento(m_servicio));
    h->addWidget(tipo);
    h->addWidget(forms::pictureButton("BuscaMovi", "Resaltar movimientos seleccionados",
                                      forms::iconoPara("Buscar", "Resaltar")));
    h->addStretch();
    h->addWidget(forms::pictureButton("Imprimir", "Extracto de movimientos", forms::iconoPara("Imprimir", "Imprimir")));
    v->addLayout(h);
    auto* cuerpo = new QHBoxLayout;
    m_rejilla = new forms::Rejilla("dbgHisto");
    m_rejilla->setSoloLectura(true);
    m_rejilla->setDescartarPrimeraTecla(true);
    cuerpo->addWidget(m_rejilla, 1);

    auto* marco = forms::frame("FrameHis", QString());
    auto* g = new QGridLayout(marco);
    g->setVerticalSpacing(2);
    // The name given here is the key under which the box is later found, so it must match the
    // names used by muestra().
    auto caja = [](const char* n, int ancho) {
        QLineEdit* e = forms::textBox(QString::fromLatin1(n), 20);
        forms::setSoloMostrar(e);
        e->setFixedWidth(ancho);
        return e;
    };
    // r moves on with the last widget of each row, so optional rows that are left out leave no
    // gap.
    int r = 0;
    if (!m_servicio) {
        g->addWidget(etiquetaDe("Matrícula"), r, 0);
        g->addWidget(caja("vHisMat", 150), r++, 1, 1, 2);
    }
    g->addWidget(etiquetaDe("   Serie   Nº Pedido    Nº Albarán    Nº Factura"), r++, 0, 1, 3);
    auto* docs = new QHBoxLayout;
    int c = 0;
    // The post-increment makes the first box, the series, 40 pixels wide and the three document
    // numbers 70.
    for (const char* n : {"vHisSer", "vHisDoc1", "vHisDoc2", "vHisDoc3"}) docs->addWidget(caja(n, c++ == 0 ? 40 : 70));
    docs->addStretch();
    g->addLayout(docs, r++, 0, 1, 3);
    g->addWidget(etiquetaDe("Cliente"), r, 0);
    g->addWidget(caja("vCliente", 90), r, 1);
    g->addWidget(forms::label("Nombre3"), r++, 2);
    g->addWidget(etiquetaDe("Proveedor"), r, 0);
    g->addWidget(caja("Proveedor", 90), r, 1);
    g->addWidget(forms::label("Nombre4"), r++, 2);
    g->addWidget(etiquetaDe("Operador"), r, 0);
    g->addWidget(caja("vHisPer2", 90), r++, 1);
    if (!m_servicio) {
        g->addWidget(etiquetaDe("Stock en Mov."), r, 0);
        g->addWidget(caja("vHisAct", 90), r++, 1);
        g->addWidget(etiquetaDe("P.M.  en Mov."), r, 0);
        g->addWidget(caja("vHisMed", 90), r++, 1);
    } else {
        auto* d = forms::label("Descri");
        d->setWordWrap(true);
        d->setMinimumWidth(220);
        g->addWidget(d, r++, 0, 1, 3);
    }
    // r is now the row after the last one: giving it the spare height keeps the filled rows
    // together at the top.
    g->setRowStretch(r, 1);
    g->setColumnStretch(2, 1);
    g->setColumnMinimumWidth(0, 100);
    marco->setFixedWidth(380);
    cuerpo->addWidget(marco);
    v->addLayout(cuerpo, 1);

    // The detail boxes are written on every move through the grid: found once, here.
    for (const char* n : {"vHisMat", "vHisSer", "vHisDoc1", "vHisDoc2", "vHisDoc3", "vCliente", "Proveedor",
                          "vHisPer2", "vHisAct", "vHisMed", "Nombre3", "Nombre4", "Descri"})
        if (auto* w = marco->findChild<QWidget*>(QString::fromLatin1(n))) m_detalle.insert(QString::fromLatin1(n), w);
    m_tipo = tipo;
    // The type box is read when a row is styled, not when this function is installed, so the
    // colours follow the current choice. Position 8 is HisTMov.
    m_rejilla->setEstiloFila([this](int, const QVariantList& valores) {
        return estiloMovimiento(valores.value(8).toString(), m_tipo->currentText());
    });
    return p;
}

// Writes to a line edit or a label, and only when the text differs, which avoids needless updates
// while moving through the grid. A name this layout lacks gives a null widget and is ignored, so
// callers need not know which panel was built.
void PaginaMovimientos::pon(const QString& caja, const QString& texto) {
    QWidget* w = m_detalle.value(caja);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != texto) e->setText(texto);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text() != texto) l->setText(texto);
    }
}

// The search button and Enter in the type box share recarga, while printing and leaving are left
// to the window's functions. The handlers capture the page itself, so it must live as long as they
// can be called.
void PaginaMovimientos::instala(std::function<void()> recarga, std::function<void()> imprime,
                                std::function<void()> sale) {
    forms::FormBase* v = m_ventana;
    v->onClick("BuscaMovi", [recarga] { recarga(); });
    v->onKeyPress("TipoM", [recarga](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        recarga();
    });
    v->onClick("dbgHisto", [this] { detalleActual(); });
    v->onClick("Imprimir", [imprime] { imprime(); });
    v->onKeyDown("dbgHisto", [this, v, sale](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            // Cleared before sale() runs, so that whatever leaving the grid triggers already sees
            // the flag down.
            db::sesion().EnRejilla = false;
            sale();
        } else if (e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down || e.tecla == Qt::Key_PageUp ||
                   e.tecla == Qt::Key_PageDown || e.tecla == Qt::Key_Home || e.tecla == Qt::Key_End) {
            // The row moves after the key: its detail is shown then.
            QMetaObject::invokeMethod(v, [this] { detalleActual(); }, Qt::QueuedConnection);
        }
    });
}

// donde is placed in the statement as SQL text, while its values travel separately in params.
// Without an order, rows go by date and then by IdHis, which settles the order within one day.
void PaginaMovimientos::carga(const QString& donde, const QVariantList& params, const QString& orden) {
    // Kept so that ordena() can repeat the load. It passes these same members back in, and
    // assigning them to themselves changes nothing.
    m_donde = donde;
    m_params = params;
    db::sesion().EnRejilla = true;
    const QString sql = QStringLiteral("SELECT %1 FROM Histo WHERE %2 ORDER BY %3")
                            .arg(camposMovimientos(), donde, orden.isEmpty() ? QStringLiteral("HisFec, IdHis") : orden);
    // After a failed load the panel keeps what it showed, as the error has already been reported.
    if (!cargaRejillaMovimientos(m_rejilla, m_sql, sql, params, columnasMovimientos())) return;
    if (m_rejilla->numeroFilas() > 0) detalleActual();
    else limpiaDetalle();
}

// Loads the grid in one of two ways. If the statement text is the one already loaded, only the
// parameters change and the existing source is reused; otherwise a new source is opened. sqlActual
// is the caller's memory of that text and must be kept together with its grid, one for each.
bool cargaRejillaMovimientos(forms::Rejilla* r, QString& sqlActual, const QString& sql,
                             const QVariantList& params, const QList<forms::ColumnaRejilla>& columnas) {
    try {
        // The cast gives null both for a grid without a source and for a source of another kind,
        // and either leads to a new query.
        auto* actual = dynamic_cast<forms::FuenteDao*>(r->fuente());
        if (actual && sqlActual == sql) {
            // The same statement for another article or again: its rows are read afresh.
            actual->setParametros(params);
            r->setFocus();
            r->refrescaFinal();
        } else {
            // Must be read before setFuente(), after which the grid has a source.
            const bool primera = !r->fuente();
            r->setFuente(forms::FuenteDao::consulta(db::sesion().dbEmpresa, sql, params));
            // Recorded only once the new source is in place: if opening it throws, the old text
            // still describes the grid.
            sqlActual = sql;
            // Columns are set with the first source only, so a later statement for the same grid
            // must select the same fields in the same order.
            if (primera) r->setColumnas(columnas);
            r->setFocus();
            vaAlFinal(r);
        }
        return true;
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return false;
    }
}

// Reloads the last query ordered by the current column: on HisFec, descending, the order text is
// "HisFec DESC". Nothing happens outside a column, on a field not in m_ordenables or before the
// first load. The field name enters the SQL as text, so that list also limits what can get there.
void PaginaMovimientos::ordena(bool ascendente) {
    const int col = m_rejilla->columnaActual();
    const QString campo = m_rejilla->columnas().value(col).campo;
    if (campo.isEmpty() || !m_ordenables.contains(campo) || m_donde.isEmpty()) return;
    carga(m_donde, m_params, campo + (ascendente ? QString() : QStringLiteral(" DESC")));
    // Returns to the column after the reload, so that ordering again acts on the same field.
    m_rejilla->setColumnaActual(col);
}

bool PaginaMovimientos::posiciona(qint64 idHis) { return posicionaMovimiento(idHis, m_marca); }

// Moves the session's shared rsHisto to the movement and leaves it there for the caller to read.
// The bookmark is written only when the record is found. A database error ends like a missing
// record: the same message and false.
bool posicionaMovimiento(qint64 idHis, dao::Bookmark& marca) {
    dao::Recordset& h = db::sesion().rsHisto;
    try {
        // Seek searches the current index, so it has to be chosen first; the key value is an
        // IdHis.
        h.setIndex("IdHisKey");
        h.seek(dao::SeekOp::Equal, {idHis});
        if (!h.noMatch()) {
            marca = h.bookmark();
            return true;
        }
    } catch (const dao::DaoError&) {
    }
    vb::MsgBox(QString::fromUtf8(kMsgMovSuprimido), vb::vbOKOnly);
    return false;
}

// Reads the movement again from the table instead of using the grid's values, so one deleted since
// the load is noticed and the panel emptied. With no current row the value is null and the panel
// is left alone.
void PaginaMovimientos::detalleActual() {
    const QVariant id = m_rejilla->valoresFila(m_rejilla->filaActual()).value(0);  // IdHis
    if (id.isNull()) return;
    if (posiciona(id.toLongLong())) muestra(db::sesion().rsHisto);
    else limpiaDetalle();
}

void PaginaMovimientos::limpiaDetalle() {
    for (auto it = m_detalle.cbegin(); it != m_detalle.cend(); ++it) pon(it.key(), QString());
}

// Gathers the texts in a map first and writes them at the end. A box with no entry is thus
// emptied, and an entry with no box in this layout is dropped.
void PaginaMovimientos::muestra(const dao::Recordset& h) {
    // Every box gets its value or is emptied, each written once.
    QHash<QString, QString> valores;
    // Hides the member of the same name: it only fills the map, and the last loop calls the member
    // through this.
    auto pon = [&valores](const char* caja, const QString& texto) { valores.insert(QString::fromLatin1(caja), texto); };
    // A null document number becomes six blanks rather than an empty text.
    auto seis = [&h](const char* campo) {
        const QVariant v = h.value(QString::fromLatin1(campo));
        return v.isNull() ? QStringLiteral("      ") : v.toString();
    };
    pon("vHisMat", h.field("HisMat").toString());
    pon("vHisDoc1", seis("HisDoc1"));
    pon("vHisDoc2", seis("HisDoc2"));
    pon("vHisDoc3", seis("HisDoc3"));
    pon("vHisSer", h.field("HisSer").toString());
    // What HisPer and HisPer2 hold depends on the movement, so its type fields are passed along to
    // sort them into customer, supplier and operator.
    const PartesMovimiento p = partesMovimiento(h.field("HisTip").toString(), h.field("HisTMov").toString(),
                                                h.field("HisPer").toString(), h.field("HisPer2").toString());
    pon("vCliente", p.cliente);
    pon("Proveedor", p.proveedor);
    pon("vHisPer2", p.operador);
    const dao::Database& base = db::sesion().dbEmpresa;
    // A blank code runs no query, and a code without a record gives an empty name.
    auto nombre = [&base](const char* sql, const QString& cod) -> QString {
        if (cod.trimmed().isEmpty()) return {};
        dao::Recordset r = base.openRecordset(QString::fromLatin1(sql), {cod}, dao::RecordsetType::Snapshot);
        return r.hasCurrent() ? r.value(0).toString() : QString();
    };
    // Names are an extra: if a query fails, the rest of the panel is still filled. A failure in
    // the first also skips the second, leaving both names empty.
    try {
        pon("Nombre3", nombre("SELECT CliNom FROM Clientes WHERE CliCod = ?", p.cliente));
        pon("Nombre4", nombre("SELECT ProNom FROM Prove WHERE ProCod = ?", p.proveedor));
    } catch (const dao::DaoError&) {
    }
    pon("vHisAct", h.field("HisAct").toString());
    pon("vHisMed", h.field("HisMed").toString());
    pon("Descri", h.field("HisDes").toString());
    for (auto it = m_detalle.cbegin(); it != m_detalle.cend(); ++it) this->pon(it.key(), valores.value(it.key()));
}

// Collects a movement's details as texts keyed by box name, without touching any widget, so it
// needs no page. It reads the record h stands on, which must be placed beforehand.
QHash<QString, QString> detalleMovimiento(const dao::Recordset& h) {
    QHash<QString, QString> d;
    auto campo = [&h](const char* f) {
        const QVariant v = h.value(QString::fromLatin1(f));
        return v.isNull() ? QString() : v.toString();
    };
    // Null gives an empty text and a valid date gives dd/MM/yy. Text that Qt cannot read as a date
    // is padded with zeros to eight characters: "1/02/24" becomes "01/02/24".
    auto fecha = [&h](const char* f) {
        const QVariant v = h.value(QString::fromLatin1(f));
        if (v.isNull()) return QString();
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : v.toString().rightJustified(8, u'0');
    };
    auto seis = [&h](const char* f) {
        const QVariant v = h.value(QString::fromLatin1(f));
        return v.isNull() ? QStringLiteral("      ") : v.toString();
    };
    const dao::Database& base = db::sesion().dbEmpresa;
    // Catches its own errors, so a failed query empties one name and the others are still looked
    // up. Table and field names are put into the statement and must be fixed texts from the code;
    // the value is passed as a parameter.
    auto nombre = [&base](const char* tabla, const char* cod, const char* nom, const QString& valor) -> QString {
        if (valor.isEmpty()) return {};
        try {
            dao::Recordset r = base.openRecordset(
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(QLatin1String(nom), QLatin1String(tabla), QLatin1String(cod)),
                {valor}, dao::RecordsetType::Snapshot);
            return r.hasCurrent() ? r.value(0).toString() : QString();
        } catch (const dao::DaoError&) {
            return {};
        }
    };
    const QString tmov = campo("HisTMov");
    const PartesMovimiento p = partesMovimiento(campo("HisTip"), tmov, campo("HisPer"), campo("HisPer2"));
    d["vHisRef"] = campo("HisRef");
    d["NomHisRef"] = campo("HisDes");
    d["vHisPer"] = p.cliente;
    d["NomHisPer"] = nombre("Clientes", "CliCod", "CliNom", p.cliente);
    d["vHisPer2"] = p.proveedor;
    d["NomHisPer2"] = nombre("Prove", "ProCod", "ProNom", p.proveedor);
    d["vHisTex"] = campo("HisTex");
    // The code is read back from the map, so its entry must be filled before the name's; the pairs
    // below depend on the same order.
    d["NomHisTex"] = nombre("NomCon", "NConCod", "NConNom", d["vHisTex"]);
    d["vHisFam"] = campo("HisFam");
    d["NomHisFam"] = nombre("Familias", "FamCod", "FamNom", d["vHisFam"]);
    d["vHisAge"] = campo("HisAge");
    d["NomHisAge"] = nombre("Agentes", "AgeCod", "AgeNom", d["vHisAge"]);
    d["vHisZon"] = campo("HisZon");
    d["NomHisZon"] = nombre("Zonas", "ZonCod", "ZonNom", d["vHisZon"]);
    d["vHisApl"] = campo("HisApl");
    d["NomHisApl"] = nombre("NomRef", "NRefCod", "NRefNom", d["vHisApl"]);
    d["vHisMat"] = campo("HisMat");
    // Falls back to the movement's own date when HisFec2 is null.
    d["vHisFec2"] = h.value(QStringLiteral("HisFec2")).isNull() ? fecha("HisFec") : fecha("HisFec2");
    d["TipoMov"] = engine::textoMovimiento(tmov);
    d["vOperario"] = p.operador;
    d["NomOperario"] = nombre("Operario", "OpeCod", "OpeNom", p.operador);
    d["vHisSer"] = campo("HisSer");
    // State "P" shifts the numbers. With HisDoc1 "    12" and HisDoc2 "    34", such a line shows
    // "    34" in the first box and blanks in the second; any other shows "    12" and "    34".
    const bool pedido = campo("HisEst") == QLatin1String("P");
    d["vHisDoc1"] = pedido ? seis("HisDoc2") : seis("HisDoc1");
    d["vHisDoc2"] = pedido ? QStringLiteral("      ") : seis("HisDoc2");
    d["vHisDoc3"] = seis("HisDoc3");
    d["vHisFec"] = fecha("HisFec");
    d["vHisCom"] = campo("HisCom");
    d["vHisIva"] = campo("HisIva");
    d["vHisRec"] = campo("HisRec");
    d["vHisNMov"] = campo("IdHis");
    const QString cero = QStringLiteral("0");
    d["vHisAct"] = d["vHisMed"] = d["vAlmSAct"] = d["vAlmPreM"] = cero;
    // Stock figures are read only for lines whose HisTLin is "1". HisAct and HisMed come from the
    // movement itself, while AlmSAct and AlmPreM are what the warehouse record holds now, so the
    // two pairs can differ.
    if (campo("HisTLin") == QLatin1String("1")) {
        d["vHisAct"] = campo("HisAct");
        d["vHisMed"] = campo("HisMed");
        try {
            dao::Recordset a = base.openRecordset(
                QStringLiteral("SELECT AlmSAct, AlmPreM FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"),
                {campo("HisAlm"), campo("HisRef")}, dao::RecordsetType::Snapshot);
            if (a.hasCurrent()) {
                d["vAlmSAct"] = a.value(0).toString();
                d["vAlmPreM"] = a.value(1).toString();
            }
        } catch (const dao::DaoError&) {
        }
    }
    return d;
}

// Rows count from zero, so with three rows the last is 2. An empty grid is left untouched.
void vaAlFinal(forms::Rejilla* r) {
    const int n = r->numeroFilas();
    if (n <= 0) return;
    r->setFilaActual(n - 1);
    r->scrollToBottom();
    r->selectRow(n - 1);
}

// Only builds the request; launching it is up to the caller. An empty warehouse means the
// article's movements in all of them.
reports::PeticionInforme peticionExtracto(const QString& almacen, const QString& articulo,
                                          const QString& nombre) {
    const db::Sesion& s = db::sesion();
    reports::PeticionInforme p;
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    const QString art = report::formulaLiteral(articulo);
    // A range with the same value at both ends selects exactly that article; the form with a
    // warehouse below does the same for both fields.
    p.FormulaSeleccion = "({Histo.HisRef} in " + art + " to " + art + ")";
    if (!almacen.isEmpty()) {
        const QString alm = report::formulaLiteral(almacen);
        p.FormulaSeleccion = "({Histo.HisAlm} in " + alm + " to " + alm + " and {Histo.HisRef} in " + art +
                             " to " + art + ")";
    }
    // The entry is a formula expression, not plain text, so the name has to go in as a quoted
    // literal.
    p.Formulas["Nombre"] = report::formulaLiteral(nombre);
    p.ArchivoInforme = s.CarpetaDatos + "\\Reports\\ExtAlm.rpt";
    return p;
}

}  // namespace reports
