/*
 * Writes one row of table EtiArt for each label to print and launches a report that selects those
 * rows. FEtiquetas gathers its boxes into a PeticionEtiquetas; the free RellenaEtiquetas deletes
 * the user's former rows of that class, walks the source in code order and lets ControlTopes say
 * whether a row is taken, skipped or ends the walk. Delete and fill share one transaction. Rows
 * are told apart by user and label type, so the delete, the insert and the report's selection
 * formula must use the same pair.
 */
#include "stock/Etiquetas.h"

#include "db/Sesion.h"
#include "platform/db/Collation.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "stock/InventarioConjunto.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace stock {

using reports::ParRango;

namespace {

// Texts compared as the indexes order them; an empty from bound lets everything through.
bool debajo(const QString& valor, const QString& desde) {
    return !desde.isEmpty() && dao::compareText(valor, desde) < 0;
}
// Unlike debajo, this makes no exception for an empty bound: the value is compared with it as it
// stands.
bool encima(const QString& valor, const QString& hasta) { return dao::compareText(valor, hasta) > 0; }
bool fuera(const QString& valor, const QString& desde, const QString& hasta) {
    return debajo(valor, desde) || encima(valor, hasta);
}

QString txt(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
double num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

// The number of a box as the program reads a typed number; false when it holds none.
bool numeroCaja(const QString& texto, double& valor) {
    // "2.5" is read directly; "2,5" fails the first attempt and is read again with a point, giving
    // 2.5. "1.234,5" becomes "1.234.5" and is refused. An empty text returns before valor is
    // touched, so callers start it at a value of their own.
    const QString t = texto.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    valor = t.toDouble(&ok);
    if (!ok) {
        QString c = t;
        valor = c.replace(u',', u'.').toDouble(&ok);
    }
    return ok;
}

// Appends label rows and counts them. rs must stay the first member, because the ordinals below
// are initialised from it in declaration order. The request is held by reference and has to
// outlive the writer.
struct Escritor {
    dao::Recordset rs;
    const PeticionEtiquetas& p;
    QString tipo;
    int escritas = 0;
    // Field ordinals, looked up once for the whole run.
    int usu = rs.fieldIndex("EtiUsu"), pro = rs.fieldIndex("EtiPro"), alm = rs.fieldIndex("EtiAlm"),
        ref = rs.fieldIndex("EtiRef"), pre = rs.fieldIndex("EtiPre"), cli = rs.fieldIndex("EtiCli"),
        mat = rs.fieldIndex("EtiMat"), prov = rs.fieldIndex("EtiProv");

    // Adds one label. The usuario and tipo written here are what BorraEtiquetas and the report
    // formula look for later. EtiMat is set only for suppliers; for the other classes the field is
    // left as addNew gives it.
    void escribe(const QString& almacen, const QString& articulo, double precio, const QString& codigo) {
        rs.addNew();
        rs.setValue(usu, p.usuario);
        rs.setValue(pro, tipo);
        rs.setValue(alm, almacen);
        rs.setValue(ref, articulo);
        rs.setValue(pre, precio);
        rs.setValue(cli, codigo);
        if (p.clase == ClaseEtiqueta::Proveedor) rs.setValue(mat, QString());
        rs.setValue(prov, QString());
        rs.update();
        ++escritas;
    }
};

}  // namespace

// The text stored in EtiPro. Rows already in the table are found by it, so changing one of these
// would leave them out of reach of the delete.
QString TipoEtiqueta(ClaseEtiqueta clase) {
    switch (clase) {
    case ClaseEtiqueta::Articulo: return QStringLiteral("ETIART");
    case ClaseEtiqueta::Cliente: return QStringLiteral("ETICLI");
    case ClaseEtiqueta::Proveedor: return QStringLiteral("ETIPRO");
    }
    return {};
}

// Returns 0 to take the row, 1 to skip it and 2 to end the walk. Answering 2 is right only because
// the rows come in ascending code order: with an upper bound of B20, the row B21 ends the walk,
// since later codes are higher too. Family, zone, agent and category follow no such order, so a
// mismatch there only skips.
int ControlTopes(const PeticionEtiquetas& p, const FilaEtiqueta& f) {
    switch (p.clase) {
    case ClaseEtiqueta::Articulo:
        // Tested before the warehouse comparison, so asking for this warehouse itself skips its
        // rows one by one and gives no labels.
        if (dao::compareText(f.almacen, QString::fromLatin1(kAlmacenConjunto)) == 0) return 1;
        if (dao::compareText(f.almacen, p.almacen) != 0) return 2;
        if (debajo(f.codigo, p.articulo1)) return 1;
        if (encima(f.codigo, p.articulo2)) return 2;
        // Comes before the family test because a row without its article has no family to compare.
        if (!f.articuloExiste) return 1;
        if (fuera(f.familia, p.familia1, p.familia2)) return 1;
        return 0;
    case ClaseEtiqueta::Cliente:
        // There is no test against p.desde here: the query in RellenaEtiquetas already starts at
        // that code.
        if (encima(f.codigo, p.hasta)) return 2;
        if (fuera(f.zona, p.zona1, p.zona2)) return 1;
        if (fuera(f.agente, p.agente1, p.agente2)) return 1;
        if (fuera(f.categoria, p.cate1, p.cate2)) return 1;
        return 0;
    case ClaseEtiqueta::Proveedor:
        if (encima(f.codigo, p.hasta)) return 2;
        if (fuera(f.zona, p.zona1, p.zona2)) return 1;
        if (fuera(f.categoria, p.cate1, p.cate2)) return 1;
        return 0;
    }
    return 2;
}

// Rounds to the nearest whole number, halves to the even one: 2.5 gives 2 and 3.5 gives 4. The
// limits of 2000000000 either way keep the conversion within the range of int.
int RedondeaPar(double valor) {
    // nearbyint rounds in the current mode, which is to the nearest with ties to even.
    const double r = std::nearbyint(valor);
    if (r > 2e9) return 2000000000;
    if (r < -2e9) return -2000000000;
    return int(r);
}

// Number of labels for one article: the typed copies for tipo 0, the month's entries for tipo 1,
// the stock otherwise. A stock of 7.5 gives 8 labels, one of -3 gives none. An unreadable copies
// box or an invalid month also gives 0, so the article is walked but writes nothing.
int EtiquetaArticulo(const PeticionEtiquetas& p, double entradasMes, double stock) {
    double n = 0;
    switch (p.tipo) {
    case 0:
        if (!numeroCaja(p.numCopias, n)) return 0;
        break;
    case 1: {
        double mes = 0;
        if (!numeroCaja(p.mes, mes) || mes != std::floor(mes) || mes < 1 || mes > 12) return 0;
        n = entradasMes;
        break;
    }
    default:
        n = stock;
        break;
    }
    const int etiquetas = RedondeaPar(n);
    return etiquetas > 0 ? etiquetas : 0;
}

// Removes only the rows of this user and class, so other users' labels and his own of another
// class remain. It serves both as the first step of a fill and as the cleanup after article labels
// are printed.
void BorraEtiquetas(const QString& usuario, ClaseEtiqueta clase) {
    db::sesion().dbEmpresa.execute(QStringLiteral("DELETE * FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ?"),
                                   {usuario, TipoEtiqueta(clase)});
}

// Does the whole fill and returns the counts. inicioEncontrado is set to false when there is no
// row to start from; rows found but all filtered out are not that case and simply leave etiquetas
// at 0. progreso may be empty; otherwise it is called after each label is written.
ResultadoEtiquetas RellenaEtiquetas(const PeticionEtiquetas& p,
                                    const std::function<void(const FilaEtiqueta&, int, int)>& progreso) {
    const dao::Database& db = db::sesion().dbEmpresa;
    ResultadoEtiquetas r;
    // Opened before the delete, so that removing the old labels and writing the new ones are
    // committed together.
    dao::Transaction t(db);
    BorraEtiquetas(p.usuario, p.clase);
    Escritor w{db.openTable(QStringLiteral("EtiArt")), p, TipoEtiqueta(p.clase)};
    // Repeats una once per label and reports positions from 1 to total. With a total of 0 nothing
    // is written and progreso is not called for that row.
    const auto etiquetas = [&](const FilaEtiqueta& fila, int total, const std::function<void()>& una) {
        for (int i = 1; i <= total; ++i) {
            una();
            if (progreso) progreso(fila, i, total);
        }
    };

    if (p.clase == ClaseEtiqueta::Articulo) {
        // The walk starts at the first row at or after (warehouse, from article).
        dao::Recordset inicio = db.openTable(QStringLiteral("Almacen"));
        // The index has to be chosen before seek, which looks up the two values in the order of
        // that index's fields.
        inicio.setIndex(QStringLiteral("AlmCodKey"));
        inicio.seek(QStringLiteral(">="), p.almacen, p.articulo1);
        // No match means no row at or after the key in the whole table. If the warehouse has no
        // rows but a later one does, the seek succeeds and the query below returns nothing, so the
        // caller gets zero labels and not a missing start.
        if (inicio.noMatch()) {
            r.inicioEncontrado = false;
            // Committed although nothing was written, so that the deletion of the former labels
            // stands.
            t.commit();
            return r;
        }
        double mes = 0;
        // Same condition as in EtiquetaArticulo. With an invalid month the query still needs an
        // existing column, so AlmUE1 is read; for tipo 1 EtiquetaArticulo then returns 0 and that
        // figure goes unused.
        const bool mesValido = numeroCaja(p.mes, mes) && mes == std::floor(mes) && mes >= 1 && mes <= 12;
        // The column name cannot be a bound parameter, so it is put into the SQL text; it is built
        // from a whole number from 1 to 12, for example AlmUE3 for month 3.
        const QString entradas = QStringLiteral("AlmUE%1").arg(mesValido ? int(mes) : 1);
        // Tariff prices read once; an article missing from the tariff takes the sale price.
        QHash<QString, double> tarifa;
        const bool conTarifa = !p.tarifa.trimmed().isEmpty();
        if (conTarifa) {
            dao::Recordset tr = db.openRecordset(QStringLiteral("SELECT TarRef, TarPre FROM Tarifas WHERE TarCod = ?"),
                                                 {p.tarifa.trimmed()}, dao::RecordsetType::Snapshot);
            // Keys are trimmed and upper-cased exactly as in the lookup further down; the two must
            // stay alike. A tariff row with a null price is stored as 0 and counts as a price, so
            // the sale price does not replace it. If two rows give the same key, the last one read
            // wins.
            for (; !tr.eof(); tr.moveNext()) tarifa.insert(tr.value(0).toString().trimmed().toUpper(), num(tr.value(1)));
        }
        // The rows of the warehouse from the from article on; the walk stops where ControlTopes
        // says so (past the article range, or at once for another warehouse).
        dao::Recordset rs = db.openRecordset(
            QStringLiteral("SELECT Almacen.AlmCod, Almacen.AlmArt, Almacen.AlmSAct, Almacen.AlmPreV, Almacen.%1, "
                           "Articulo.ArtCod, Articulo.ArtFam FROM Almacen LEFT JOIN Articulo "
                           "ON Almacen.AlmArt = Articulo.ArtCod WHERE Almacen.AlmCod = ? AND Almacen.AlmArt >= ? "
                           "ORDER BY Almacen.AlmArt")
                .arg(entradas),
            {p.almacen, p.articulo1}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            FilaEtiqueta f;
            f.almacen = txt(rs.value(0));
            f.codigo = txt(rs.value(1));
            // The left join keeps warehouse rows whose article is missing and gives them a null
            // ArtCod, which ControlTopes turns into a skip.
            f.articuloExiste = !rs.value(5).isNull();
            f.familia = txt(rs.value(6));
            const int topes = ControlTopes(p, f);
            if (topes == 2) break;
            if (topes == 1) continue;
            // Counts the rows that pass the limits, including those that end up with no label.
            ++r.registros;
            double precio = num(rs.value(3));
            // The sale price read just above is the default of the lookup, used when the article
            // is not in the tariff.
            if (conTarifa) precio = tarifa.value(f.codigo.trimmed().toUpper(), precio);
            // The indexes follow the SELECT list: 4 is the month's entries and 2 the current
            // stock.
            const int n = EtiquetaArticulo(p, num(rs.value(4)), num(rs.value(2)));
            etiquetas(f, n, [&] { w.escribe(f.almacen, f.codigo, precio, QStringLiteral("ETIART")); });
        }
    } else {
        const bool cli = p.clase == ClaseEtiqueta::Cliente;
        // The walk starts at the first code at or after the from code, as the article labels do
        // (a from code deleted meanwhile still gives the labels of the codes after it).
        const QString sql = cli ? QStringLiteral("SELECT CliCod, CliZon, CliAge, CliCat FROM Clientes "
                                                 "WHERE CliCod >= ? ORDER BY CliCod")
                                : QStringLiteral("SELECT ProCod, ProZon, '' AS ProAge, ProCat FROM Prove "
                                                 "WHERE ProCod >= ? ORDER BY ProCod");
        dao::Recordset rs = db.openRecordset(sql, {p.desde}, dao::RecordsetType::Snapshot);
        if (rs.eof()) {
            r.inicioEncontrado = false;
            t.commit();
            return r;
        }
        double copias = 0;
        // Clients and suppliers get the same number of labels per code, so it is worked out once.
        // An unreadable or negative number gives 0; the walk still runs and counts its rows.
        const int n = numeroCaja(p.numCopias, copias) ? std::max(0, RedondeaPar(copias)) : 0;
        const QString tipo = TipoEtiqueta(p.clase);
        for (; !rs.eof(); rs.moveNext()) {
            FilaEtiqueta f;
            f.codigo = txt(rs.value(0));
            f.zona = txt(rs.value(1));
            // For suppliers this is the constant ProAge column, present so that the category stays
            // at index 3 in both queries. ControlTopes does not look at the agent for them.
            f.agente = txt(rs.value(2));
            f.categoria = txt(rs.value(3));
            const int topes = ControlTopes(p, f);
            if (topes == 2) break;
            if (topes == 1) continue;
            ++r.registros;
            // The label type fills the warehouse and article fields, the price is 0, and the
            // client or supplier code goes into EtiCli for both classes.
            etiquetas(f, n, [&] { w.escribe(tipo, tipo, 0.0, f.codigo); });
        }
    }
    r.etiquetas = w.escritas;
    t.commit();
    return r;
}

// Replaces the mailing document in the models folder. The source is first copied in full to a
// temporary file there and then renamed over the old document, so a failed copy leaves the old one
// as it was. On failure it returns false and, if error is not null, stores the message in it.
bool CopiaMailing(const QString& origen, const QString& carpetaModelos, QString* error) {
    const auto falla = [&](const QString& m) {
        if (error) *error = m;
        return false;
    };
    QFile fuente(os::aBarras(origen));
    if (!fuente.exists())
        return falla(QStringLiteral("No se encuentra el documento para Mailing: %1").arg(origen));
    // The document keeps the name it already has in the folder (whatever its case).
    QString destino = carpetaModelos + QStringLiteral("/mailing.Doc");
    const QStringList existentes = QDir(carpetaModelos).entryList(QDir::Files);
    // Compared without regard to case because file names may be case-sensitive here: an existing
    // MAILING.DOC is replaced under that name and no second file appears beside it.
    for (const QString& e : existentes)
        if (e.compare(QLatin1String("mailing.Doc"), Qt::CaseInsensitive) == 0) destino = carpetaModelos + u'/' + e;
    // The temporary file lies in the target folder because rename does not work across file
    // systems. The process id keeps two running programs from sharing it.
    const QString temporal = carpetaModelos + QStringLiteral("/mailing.Doc.%1.tmp").arg(QCoreApplication::applicationPid());
    // QFile::copy refuses to overwrite, so a leftover with the same name would make the copy fail.
    QFile::remove(temporal);
    if (!fuente.copy(temporal)) {
        QFile::remove(temporal);
        return falla(QStringLiteral("No se ha podido copiar el documento para Mailing: %1").arg(fuente.errorString()));
    }
    // rename(2) replaces the old document in one step.
    if (::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(destino).constData()) != 0) {
        QFile::remove(temporal);
        return falla(QStringLiteral("No se ha podido sustituir el documento para Mailing %1.").arg(destino));
    }
    return true;
}

// ---- the window -----------------------------------------------------------------------------------

namespace {

struct Ajustes {
    const char* nombre;
    const char* caption;
    forms::VentanaTwips modo1, modo2;
    const char* patron;
};

// Indexed by the value of the enumerator, so the rows must keep the order of ClaseEtiqueta.
const Ajustes& ajustes(ClaseEtiqueta c) {
    static const Ajustes a[] = {
        {"FEtiArt", "Etiquetas de Artículos", {6165, 10965, 1300, 1200}, {7710, 12945, 2700, 2300}, "*.ear"},
        {"FEtiCli", "Etiquetas de Clientes", {7110, 10590, 1305, 1200}, {8550, 13110, 2700, 2300}, "*.ECL"},
        {"FEtiPro", "Etiquetas de Proveedores", {5625, 11100, 1400, 1200}, {6615, 12390, 2900, 2300}, "*.EPR"},
    };
    return a[int(c)];
}

ParRango icono(ParRango p, const char* nombre, const char* ventana) {
    p.icono = QString::fromLatin1(nombre);
    p.iconoTooltip = QStringLiteral("Consultar");
    p.iconoVentana = QString::fromLatin1(ventana);
    return p;
}

// Builds the secondary ranges, which differ only in names, title, table and validator. In
// ControlTopes an empty from box leaves that side open, while the to box is compared as it stands.
ParRango segundo(const char* nombre, const char* etiqueta, const char* titulo, const char* tabla,
                 reports::ValidadorCodigo v) {
    return {nombre, etiqueta, QString::fromUtf8(titulo), 6, tabla, v, ParRango::Defecto::SoloHasta,
            ParRango::Ausente::VaciaAmbosYSigue};
}

}  // namespace

// Returns a reference to the stored function, so a caller can put another in its place and choose
// a document without showing the dialog. An empty result means nothing was chosen.
std::function<QString(QWidget*, const QString&)>& FEtiquetas::dialogoMailing() {
    static std::function<QString(QWidget*, const QString&)> f = [](QWidget* w, const QString& propuesto) {
        return QFileDialog::getOpenFileName(w, QStringLiteral("Archivos para Mailing"), propuesto,
                                            QStringLiteral("Archivos de Word (*.DOC *.doc *.DOCX *.docx)"));
    };
    return f;
}

// Adds the range boxes first, then the controls of the class, the list of report models and the
// progress labels. The control names given here are the ones peticionEtiquetas, cargaVentana and
// RellenaEtiquetas look up, so a rename has to be made in all of them.
FEtiquetas::FEtiquetas(ClaseEtiqueta clase)
    : reports::ListadoRango(QString::fromLatin1(ajustes(clase).nombre), QString::fromUtf8(ajustes(clase).caption),
                            ajustes(clase).modo1, ajustes(clase).modo2),
      m_clase(clase) {
    QList<ParRango> pares;
    const char* numCopias = "Nº Etiquetas";
    switch (clase) {
    case ClaseEtiqueta::Articulo: {
        ParRango alm{"Almacen", "NomAlm", "Código Almacén", 6, "rsNAlm", reports::ValidaAlmacen};
        // A single box: peticionEtiquetas reads only Almacen1, and the article walk covers one
        // warehouse.
        alm.unico = true;
        ParRango art{"Articulo", "NomArt", "Artículo", 15, "rsArt", reports::ValidaArticulo};
        art.codigoEAN = true;
        // The tariff box: a code gives tariff prices.
        ParRango tar{"Tarifa", "NomTar", "Tarífa", 6, "rsNTar", reports::ValidaTarifa, ParRango::Defecto::Ninguno};
        tar.unico = true;
        pares = {icono(alm, "BuscaAlm", "FichNom"), icono(art, "BuscaArt", "FArti"),
                 icono(segundo("Familia", "NomFam", "Familia", "rsFam", reports::ValidaFamilia), "BuscaFam", "FFami"),
                 tar};
        break;
    }
    case ClaseEtiqueta::Cliente:
        pares = {icono({"Cliente", "NomCli", "Cliente", 10, "rsCli", reports::ValidaCliente}, "BuscaCli", "FClien"),
                 icono(segundo("Zona", "NomZon", "Zona", "rsZon", reports::ValidaZona), "BuscaZon", "FZonas"),
                 icono(segundo("Agente", "NomAge", "Agente", "rsAge", reports::ValidaAgente), "BuscaAge", "FAge"),
                 icono(segundo("Cate", "NomCat", "Categoría", "rsNCat", reports::ValidaCategoria), "BuscaCate", "FichNom")};
        numCopias = "Etiquetas por Cliente";
        break;
    case ClaseEtiqueta::Proveedor:
        pares = {icono({"Prove", "NomPro", "Proveedor", 10, "rsPro", reports::ValidaProveedor}, "BuscaPro", "FProve"),
                 icono(segundo("Zona", "NomZon", "Zona", "rsZon", reports::ValidaZona), "BuscaZon", "FZonas"),
                 icono(segundo("Cate", "NomCat", "Categoría", "rsNCat", reports::ValidaCategoria), "BuscaCate", "FichNom")};
        numCopias = "Etiquetas por Proveedor";
        break;
    }
    QGridLayout* g = agregaRangos(pares);
    int fila = g->rowCount();

    auto* h = new QHBoxLayout;
    cuerpo()->addLayout(h);
    if (clase == ClaseEtiqueta::Articulo) {
        auto* marco = forms::frame(QStringLiteral("frmEtiquetas"), QStringLiteral(" Etiquetas "));
        auto* mg = new QGridLayout(marco);
        // The indexes 0, 1 and 2 go into PeticionEtiquetas::tipo and select the case in
        // EtiquetaArticulo, so they cannot be renumbered on one side only.
        mg->addWidget(forms::optionButton(QStringLiteral("EtiTip"), QStringLiteral("&Bloques"), 0), 0, 0);
        mg->addWidget(forms::optionButton(QStringLiteral("EtiTip"), QStringLiteral("&Unidades Entradas"), 1), 1, 0);
        mg->addWidget(forms::optionButton(QStringLiteral("EtiTip"), QStringLiteral("&Stock"), 2), 2, 0);
        mg->addWidget(forms::label(QString(), QString::fromUtf8(numCopias)), 0, 1);
        auto* copias = forms::textBox(QStringLiteral("NumCopias"), 4);
        copias->setFixedWidth(50);
        mg->addWidget(copias, 0, 2);
        mg->addWidget(forms::label(QString(), QStringLiteral("Mes")), 1, 1);
        auto* mes = forms::textBox(QStringLiteral("Mes1"), 2);
        mes->setFixedWidth(50);
        mg->addWidget(mes, 1, 2);
        h->addWidget(marco);
        auto* precios = forms::frame(QStringLiteral("frmPrecio"), QStringLiteral("Precio"));
        auto* pv = new QVBoxLayout(precios);
        pv->addWidget(forms::optionButton(QStringLiteral("EtiPre"), QStringLiteral("Precio de &Venta"), 0));
        pv->addWidget(forms::optionButton(QStringLiteral("EtiPre"), QStringLiteral("Precio de &Tarífa"), 1));
        h->addWidget(precios);
        onClick(QStringLiteral("EtiTip"), [this] { opcionesEtiquetas(); });
        onClick(QStringLiteral("EtiPre"), [this] { opcionesEtiquetas(); });
        onKeyPress(QStringLiteral("Mes1"), [this](forms::Evento& e) {
            if (!e.esEnter()) return;
            double mes = 0;
            // On a month that is unreadable or outside 1 to 12 the Enter is swallowed and the
            // focus stays in the box. With a valid one the event is left untouched.
            if (!numeroCaja(texto(QStringLiteral("Mes1")), mes) || mes < 1 || mes > 12) {
                vb::Beep();
                e.descartar();
                e.detener();
                foco(QStringLiteral("Mes1"));
            }
        });
    } else {
        // Goes in the first free row of the range grid, so the copies box lines up with the code
        // boxes above it.
        g->addWidget(forms::label(QString(), QString::fromUtf8(numCopias)), fila, 0);
        auto* copias = forms::textBox(QStringLiteral("NumCopias"), 4);
        copias->setFixedWidth(50);
        g->addWidget(copias, fila++, 1);
        if (clase == ClaseEtiqueta::Cliente) {
            auto* marco = forms::frame(QStringLiteral("frmMailing"), QStringLiteral("Seleccione Documento de Word para Mailing"));
            auto* mh = new QHBoxLayout(marco);
            mh->addWidget(forms::textBox(QStringLiteral("NomFile"), 250), 1);
            mh->addWidget(forms::commandButton(QStringLiteral("cmnNomFile"), QStringLiteral("Buscar documento")));
            cuerpo()->addWidget(marco);
            onClick(QStringLiteral("cmnNomFile"), [this] { BuscaDocumentoMailing(); });
        }
    }
    auto* modelo = forms::frame(QStringLiteral("frmModelo"), QStringLiteral("Modelo de Impresión"));
    auto* mv = new QVBoxLayout(modelo);
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(80);
    mv->addWidget(lista);
    h->addWidget(modelo, 1);
    onClick(QStringLiteral("File1"), [this] {
        m_modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    });

    auto* progreso = forms::frame(QStringLiteral("Frame3"), QStringLiteral("Registro en Proceso"));
    auto* ph = new QHBoxLayout(progreso);
    // RellenaEtiquetas works out the same name to show the current code; both places must agree.
    const QString pinta = clase == ClaseEtiqueta::Articulo ? QStringLiteral("PintaRef") : QStringLiteral("PintaCli");
    ph->addWidget(forms::label(pinta), 1);
    ph->addWidget(forms::label(QString(), QStringLiteral("Nº Etiqueta")));
    ph->addWidget(forms::label(QStringLiteral("PintaEti")), 1);
    cuerpo()->addWidget(progreso);
    agregaImprimir();
}

// Uses the folder that buscaRutaExistente finds under the data folder. If it finds none, the plain
// path is returned all the same, so the result may name a folder that does not exist.
QString FEtiquetas::carpetaModelos() const {
    const QString datos = os::aBarras(db::sesion().CarpetaDatos);
    const QString c = os::buscaRutaExistente(datos, QStringLiteral("Modelos"));
    return c.isEmpty() ? datos + QStringLiteral("/Modelos") : c;
}

void FEtiquetas::cargaVentana() {
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    // Folder and pattern are set before refresca, so that the list is filled from them.
    lista->setCarpeta(carpetaModelos());
    lista->setPatron(QString::fromLatin1(ajustes(m_clase).patron));
    lista->refresca();
    if (lista->count() > 0) lista->setCurrentRow(0);
    // Read here as well as in the click handler, so that printing works without first clicking the
    // list. If it stays empty, imprime refuses to go on.
    m_modelo = lista->fichero().trimmed();
    setTexto(QStringLiteral("NumCopias"), QStringLiteral("1"));
    if (m_clase == ClaseEtiqueta::Articulo) {
        setTexto(QStringLiteral("Mes1"), QString::number(QDate::currentDate().month()));
        setMarcado(QStringLiteral("EtiTip"), true, 0);
        setMarcado(QStringLiteral("EtiPre"), true, 0);
        // Brings the enabled boxes into line with the options just marked.
        opcionesEtiquetas();
    } else if (m_clase == ClaseEtiqueta::Cliente) {
        // Differs from the target name in imprime only by case, so leaving this proposal untouched
        // copies nothing.
        setTexto(QStringLiteral("NomFile"), carpetaModelos() + QStringLiteral("/mailing.doc"));
    }
}

// Enables only the box that belongs to the chosen option: copies for 0, month for 1, neither for
// stock. Disabled boxes keep their text and peticionEtiquetas still reads them.
void FEtiquetas::opcionesEtiquetas() {
    const int tipo = forms::opcionElegida(this, QStringLiteral("EtiTip"));
    habilita(QStringLiteral("NumCopias"), tipo == 0);
    habilita(QStringLiteral("Mes1"), tipo == 1);
    // Only whether the box holds a code counts for the price: a code typed before choosing the
    // sale price still gives tariff prices.
    habilita(QStringLiteral("Tarifa1"), forms::opcionElegida(this, QStringLiteral("EtiPre")) == 1);
}

// Copies the boxes as text; numbers are interpreted later by numeroCaja. Fields that do not belong
// to the class keep their defaults.
PeticionEtiquetas FEtiquetas::peticionEtiquetas() const {
    PeticionEtiquetas p;
    p.clase = m_clase;
    p.usuario = db::sesion().UsuarioActual;
    p.numCopias = texto(QStringLiteral("NumCopias"));
    switch (m_clase) {
    case ClaseEtiqueta::Articulo:
        p.almacen = texto(QStringLiteral("Almacen1"));
        p.articulo1 = texto(QStringLiteral("Articulo1"));
        p.articulo2 = texto(QStringLiteral("Articulo2"));
        p.familia1 = texto(QStringLiteral("Familia1"));
        p.familia2 = texto(QStringLiteral("Familia2"));
        // A negative answer is taken as option 0, the typed number of copies.
        p.tipo = std::max(0, forms::opcionElegida(this, QStringLiteral("EtiTip")));
        p.mes = texto(QStringLiteral("Mes1"));
        p.tarifa = texto(QStringLiteral("Tarifa1"));
        break;
    case ClaseEtiqueta::Cliente:
        p.desde = texto(QStringLiteral("Cliente1"));
        p.hasta = texto(QStringLiteral("Cliente2"));
        p.agente1 = texto(QStringLiteral("Agente1"));
        p.agente2 = texto(QStringLiteral("Agente2"));
        // Clients share the zone and category boxes with suppliers. The test below keeps the
        // fall-through from replacing the client range with Prove boxes this window does not have.
        [[fallthrough]];
    case ClaseEtiqueta::Proveedor:
        if (m_clase == ClaseEtiqueta::Proveedor) {
            p.desde = texto(QStringLiteral("Prove1"));
            p.hasta = texto(QStringLiteral("Prove2"));
        }
        p.zona1 = texto(QStringLiteral("Zona1"));
        p.zona2 = texto(QStringLiteral("Zona2"));
        p.cate1 = texto(QStringLiteral("Cate1"));
        p.cate2 = texto(QStringLiteral("Cate2"));
        break;
    }
    return p;
}

// Tests m_fila, the last row reported by the progress callback, against the boxes as they are now.
// Rows that gave no label do not reach m_fila.
void FEtiquetas::ControlTopes(int& resultado) const {
    resultado = stock::ControlTopes(peticionEtiquetas(), m_fila);
}

// Runs the fill from the boxes and shows its progress. Returns false on a database error or when
// there is no starting row, after telling the user; true does not mean that labels were written.
bool FEtiquetas::RellenaEtiquetas() {
    const QString pinta = m_clase == ClaseEtiqueta::Articulo ? QStringLiteral("PintaRef") : QStringLiteral("PintaCli");
    ResultadoEtiquetas r;
    try {
        r = stock::RellenaEtiquetas(peticionEtiquetas(), [this, &pinta](const FilaEtiqueta& fila, int n, int total) {
            m_fila = fila;
            setTexto(pinta, fila.codigo);
            setTexto(QStringLiteral("PintaEti"), QStringLiteral(" %1 de %2").arg(n).arg(total));
        });
    } catch (const dao::DaoError& e) {
        vb::MsgBox(QStringLiteral("Número de error: %1\n%2").arg(e.number()).arg(e.description()), vb::vbCritical);
        return false;
    }
    if (!r.inicioEncontrado) {
        vb::Beep();
        vb::MsgBox(m_clase == ClaseEtiqueta::Articulo ? QStringLiteral("No existen datos en el almacén origen.")
                                                      : QStringLiteral("No existen datos en el fichero origen."));
        return false;
    }
    return true;
}

// The dialog starts from the path already in the box, and an empty answer leaves that path in
// place.
void FEtiquetas::BuscaDocumentoMailing() {
    const QString elegido = dialogoMailing()(this, texto(QStringLiteral("NomFile")));
    if (!elegido.isEmpty()) setTexto(QStringLiteral("NomFile"), elegido);
}

// Prints in a fixed order: model check, mailing document, fill, report, cleanup. The report
// selects on what the fill has written, so the fill must come first.
void FEtiquetas::imprime() {
    db::Sesion& s = db::sesion();
    if (m_modelo.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("No existe ningún modelo de etiquetas en la carpeta Modelos."), vb::vbInformation);
        return;
    }
    if (m_clase == ClaseEtiqueta::Cliente) {
        const QString nom = os::aBarras(texto(QStringLiteral("NomFile")).trimmed());
        const QString destino = carpetaModelos() + QStringLiteral("/mailing.Doc");
        // Copies only when the path contains "mailing" in lower case and is not already the
        // target, compared without regard to case. A failed copy is reported and the printing goes
        // on.
        if (nom.contains(QLatin1String("mailing")) && nom.compare(destino, Qt::CaseInsensitive) != 0) {
            QString error;
            if (!CopiaMailing(nom, carpetaModelos(), &error)) vb::MsgBox(error, vb::vbExclamation);
        }
    }
    // The report is asked for even when the walk found nothing: it then shows no labels.
    RellenaEtiquetas();
    const QString usuario = s.UsuarioActual;
    auto& p = nuevaPeticion(m_modelo);
    p.ArchivoInforme = carpetaModelos() + u'/' + m_modelo;
    // Limits the report to this user and class, the pair under which Escritor stored the rows;
    // without it the labels of others in the same table would be printed too.
    p.FormulaSeleccion = formulaRango(QStringLiteral("{EtiArt.EtiUsu}"), usuario, usuario)
                         + QStringLiteral(" and {EtiArt.EtiPro} = ") + report::formulaLiteral(TipoEtiqueta(m_clase));
    lanzaInforme(true);
    // Comes after the launch because the report reads these rows. Client and supplier rows are
    // left in the table until that user's next fill of the same class.
    if (m_clase == ClaseEtiqueta::Articulo) {
        try {
            BorraEtiquetas(usuario, m_clase);
        } catch (const dao::DaoError&) {
            // The next fill deletes them.
        }
    }
}

// These names match the ones in ajustes; a new label class needs its entry in both, besides its
// type text and its limits.
void registraEtiquetas() {
    forms::registraFormulario(QStringLiteral("FEtiArt"), [] { return new FEtiquetas(ClaseEtiqueta::Articulo); });
    forms::registraFormulario(QStringLiteral("FEtiCli"), [] { return new FEtiquetas(ClaseEtiqueta::Cliente); });
    forms::registraFormulario(QStringLiteral("FEtiPro"), [] { return new FEtiquetas(ClaseEtiqueta::Proveedor); });
}

}  // namespace stock
