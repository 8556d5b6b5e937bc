// Grid rows from the database: a grid over 100.000 rows opens, scrolls and sorts reading only
// the pages it shows; edits go through the table; binding converts by field type.
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Enlace.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "support/FormDriver.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace forms;

class TestFuenteDao : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    dao::Database m_db;

    // A window with one grid showing the fields Cod and `imp` (spelt as given).
    static Rejilla* rejillaCodImp(const char* ventana, const char* rejilla, const char* imp,
                                  FormBase*& f) {
        f = new FormBase(ventana);
        auto* lay = new QVBoxLayout(f);
        auto* r = new Rejilla(rejilla);
        lay->addWidget(r);
        ColumnaRejilla cod, importe;
        cod.campo = "Cod";
        importe.campo = imp;
        r->setColumnas({cod, importe});
        return r;
    }

private slots:
    void initTestCase() {
        m_db = dao::Database::create(m_dir.filePath("prueba.mdb"));
        m_db.createTable(dao::TableDef("Filas")
                             .text("Cod", 10)
                             .text("Nom", 40)
                             .field("Imp", dao::FieldType::Double)
                             .field("Mar", dao::FieldType::Boolean)
                             .field("Fec", dao::FieldType::Date)
                             .index("CodKey", {"Cod"}, dao::Primary));
        dao::Transaction t(m_db);
        for (int i = 0; i < 100000; ++i) {
            m_db.execute("INSERT INTO Filas (Cod, Nom, Imp, Mar) VALUES (?, ?, ?, ?)",
                         {QString("C%1").arg(i, 6, 10, QChar('0')),
                          QString("NOMBRE %1").arg((i * 7919) % 100000, 6, 10, QChar('0')),
                          double(i) / 100.0, false});
        }
        t.commit();
    }

    void cleanup() {
        for (FormBase* f : formulariosAbiertos()) f->descargar();
        QCoreApplication::processEvents();
    }

    void cienMilFilasPorPaginas() {
        auto* f = new FormBase("FGrande");
        auto* lay = new QVBoxLayout(f);
        auto* r = new Rejilla("dbgGrande");
        lay->addWidget(r);
        f->resize(600, 400);
        QElapsedTimer reloj;
        reloj.start();
        auto fuente = FuenteDao::tabla(m_db, "Filas", {}, {}, "Cod");
        r->setFuente(fuente);
        FormDriver d(f);
        QCOMPARE(r->numeroFilas(), 100000);
        QVERIFY2(reloj.elapsed() < 2000, qPrintable(QString::number(reloj.elapsed())));
        QVERIFY(fuente->filasLeidas() <= 400);
        r->verticalScrollBar()->setValue(r->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        r->viewport()->repaint();
        QCOMPARE(r->valor(99999, "Cod").toString(), QString("C099999"));
        QVERIFY(fuente->filasLeidas() <= 1000);
        // Sorting asks the database for the new order.
        const int colNom = r->indiceColumna("Nom");
        QVERIFY(r->ordenaPorColumna(colNom, false));
        QCOMPARE(r->valor(0, "Nom").toString(), QString("NOMBRE 099999"));
        QVERIFY(fuente->filasLeidas() <= 1400);
    }

    // A grid opened on its last row reads the last page whole (pages cut from the end); every
    // row is still where the order puts it, from either end and after new values.
    void paginasDesdeElFinal() {
        const QString sql = "SELECT Cod, Imp FROM Filas WHERE Cod >= ? AND Cod < ? ORDER BY Cod";
        for (const auto& [desde, hasta, total] : {std::tuple{"C000000", "C000450", 450}, {"C001000", "C001400", 400},
                                                  {"C002000", "C002050", 50}}) {
            auto fuente = FuenteDao::consulta(m_db, sql, {desde, hasta});
            QCOMPARE(fuente->numeroFilas(), total);
            QCOMPARE(fuente->fila(total - 1).value(0).toString(), QString(hasta).left(1) + QString::number(
                QString(hasta).mid(1).toInt() - 1).rightJustified(6, '0'));
            QVERIFY(fuente->filasLeidas() <= 200);
            for (int i = 0; i < total; ++i)
                QCOMPARE(fuente->fila(i).value(0).toString(),
                         QString("C%1").arg(QString(desde).mid(1).toInt() + i, 6, 10, QChar('0')));
            QCOMPARE(fuente->filasLeidas(), qint64(total));
            // Cell by cell, from one end and the other in turn: each value from its own page.
            for (int i = 0; i < total; i += 7) {
                for (const int k : {i, total - 1 - i})
                    QCOMPARE(fuente->valor(k, 0).toString(),
                             QString("C%1").arg(QString(desde).mid(1).toInt() + k, 6, 10, QChar('0')));
            }
            QVERIFY(!fuente->valor(total, 0).isValid());
        }
        auto fuente = FuenteDao::consulta(m_db, sql, {"C000000", "C000450"});
        QCOMPARE(fuente->fila(449).value(0).toString(), QString("C000449"));
        fuente->setParametros({"C003000", "C003250"});
        QCOMPARE(fuente->numeroFilas(), 250);
        QCOMPARE(fuente->fila(0).value(0).toString(), QString("C003000"));
        QCOMPARE(fuente->fila(249).value(0).toString(), QString("C003249"));
    }

    // A table's far pages are read backwards: rows of equal order keys still come once each,
    // in one order (the first row first), from either end.
    void empatesLeidosDesdeAmbosExtremos() {
        struct Caso {
            const char* orden;
            bool idAscendente;
        };
        for (const Caso c : {Caso{"Mar", true}, Caso{"Mar DESC", true}, Caso{"[Mar] asc, Imp DESC", false},
                             Caso{"Mar, rowid DESC", false}}) {
            auto fuente = FuenteDao::tabla(m_db, "Filas", "Cod < ?", {"C001000"}, c.orden);
            fuente->setTamanoPagina(30);
            QCOMPARE(fuente->numeroFilas(), 1000);
            // The last row first, as a grid opening on its last row asks.
            const qint64 ultimo = fuente->idFila(999);
            QVERIFY(fuente->filasLeidas() <= 30);
            QSet<qint64> vistos;
            qint64 anterior = 0;
            for (int i = 0; i < 1000; ++i) {
                const qint64 id = fuente->idFila(i);
                QVERIFY2(!vistos.contains(id), qPrintable(QString("%1: fila %2").arg(c.orden).arg(i)));
                vistos.insert(id);
                if (QByteArray(c.orden).startsWith("Mar") || QByteArray(c.orden).startsWith("[Mar]")) {
                    // Every row ties on Mar (and Imp grows with the row id).
                    if (i > 0) QVERIFY2(c.idAscendente ? id > anterior : id < anterior, c.orden);
                }
                anterior = id;
            }
            QCOMPARE(fuente->idFila(999), ultimo);
        }
        // Sorting by a column of many equal values, from the end and from the start alike.
        auto fuente = FuenteDao::tabla(m_db, "Filas", "Cod < ?", {"C000500"}, "Cod");
        fuente->setTamanoPagina(25);
        QVERIFY(fuente->ordena("Mar", false));
        QStringList desdeElFinal;
        for (int i = 499; i >= 0; --i) desdeElFinal.prepend(fuente->fila(i).value(0).toString());
        fuente->recarga();
        QStringList desdeElPrincipio;
        for (int i = 0; i < 500; ++i) desdeElPrincipio << fuente->fila(i).value(0).toString();
        QCOMPARE(desdeElFinal, desdeElPrincipio);
        QCOMPARE(QSet<QString>(desdeElPrincipio.begin(), desdeElPrincipio.end()).size(), 500);
    }

    // A query over one table ordered totally by its counter reads its far pages backwards (what
    // that spares is measured by the warehouse journal's benchmark): every row still comes once,
    // where the order puts it, from either end; other queries, read forwards, alike.
    void consultaDeUnaTablaDesdeElFinal() {
        m_db.createTable(dao::TableDef("Movs").counter("IdMov").text("Alm", 2).field("Fec", dao::FieldType::Double));
        {
            dao::Transaction t(m_db);
            for (int i = 0; i < 3000; ++i)
                m_db.execute("INSERT INTO Movs (Alm, Fec) VALUES (?, ?)", {i % 2 ? "02" : "01", double((i * 37) % 50)});
            t.commit();
        }
        for (const char* sql : {"SELECT IdMov, Fec FROM Movs WHERE Alm = ? AND Fec <= 40 ORDER BY Fec, IdMov",
                                "SELECT IdMov, Fec FROM [Movs] WHERE Alm = ? ORDER BY Fec DESC, [IdMov] DESC",
                                "SELECT IdMov, Fec FROM Movs WHERE Alm = ? ORDER BY Fec, IdMov DESC",
                                "SELECT IdMov, Fec FROM Movs WHERE Alm = ? ORDER BY Fec",
                                "SELECT m.IdMov, m.Fec FROM Movs m JOIN Movs n ON n.IdMov = m.IdMov "
                                "WHERE m.Alm = ? ORDER BY m.Fec, m.IdMov"}) {
            QStringList esperadas;
            for (dao::Recordset rs = m_db.openRecordset(sql, {"01"}, dao::RecordsetType::Snapshot); !rs.eof();
                 rs.moveNext())
                esperadas << rs.values().value(0).toString();
            auto fuente = FuenteDao::consulta(m_db, sql, {"01"});
            fuente->setTamanoPagina(40);
            const int total = fuente->numeroFilas();
            QCOMPARE(total, esperadas.size());
            QCOMPARE(fuente->fila(total - 1).value(0).toString(), esperadas.last());
            // From the end to the start, then from the start again: the same rows in the same places.
            for (int i = total - 1; i >= 0; --i) QCOMPARE(fuente->fila(i).value(0).toString(), esperadas[i]);
            fuente->recarga();
            for (int i = 0; i < total; ++i) QCOMPARE(fuente->fila(i).value(0).toString(), esperadas[i]);
        }
        m_db.execute("DROP TABLE Movs");
    }

    void escribeYAnadePorLaTabla() {
        auto fuente = FuenteDao::tabla(m_db, "Filas", "Cod < ?", {"C000003"}, "Cod");
        QCOMPARE(fuente->numeroFilas(), 3);
        QVERIFY(fuente->editable());
        QVERIFY(fuente->escribe(1, "Imp", QString("1.234,5")));
        QVERIFY(fuente->escribe(1, "Mar", true));
        QCOMPARE(fuente->fila(1).value(2).toDouble(), 1234.5);
        QVERIFY(fuente->fila(1).value(3).toBool());
        const int i = fuente->inserta({{"Cod", "C0000000"}, {"Nom", "NUEVA"}});
        QCOMPARE(i, 1);  // "C0000000" sorts after "C000000"
        QCOMPARE(fuente->numeroFilas(), 4);
        QVERIFY(fuente->borra(1));
        QCOMPARE(fuente->numeroFilas(), 3);
        // A query source is read only and keeps its own order until asked to sort.
        auto q = FuenteDao::consulta(m_db, "SELECT Cod, Nom FROM Filas WHERE Cod LIKE ? ORDER BY Cod DESC",
                                     {dao::likeEscape("C00000") + "*"});
        QCOMPARE(q->numeroFilas(), 10);
        QCOMPARE(q->fila(0).value(0).toString(), QString("C000009"));
        QVERIFY(!q->editable());
    }

    void enlaceConvierteSegunElTipo() {
        auto* f = new FormBase("FEnlace");
        auto* lay = new QVBoxLayout(f);
        lay->addWidget(textBox("Cod", 10));
        lay->addWidget(textBox("Nom", 40));
        lay->addWidget(textBox("Imp", 0, "I"));
        lay->addWidget(checkBox("Mar", "Marca"));
        lay->addWidget(dateBox("Fec"));
        lay->addWidget(label("LabelNom", "no se toca"));
        FormDriver d(f);
        dao::Recordset rs = m_db.openTable("Filas");
        rs.setIndex("CodKey");
        rs.seek("=", "C000001");
        QVERIFY(!rs.noMatch());
        CopiaCamposAControles(f, rs);
        QCOMPARE(d.texto("Cod"), QString("C000001"));
        QVERIFY(d.control<DateBox>("Fec")->vacia());  // a null date shows empty...
        {
            rs.edit();  // ...and an unrelated save keeps it null
            CopiaControlesACampos(f, rs);
            rs.update();
            rs.seek("=", "C000001");
            QVERIFY(rs["Fec"].isNull());
        }
        f->setTexto("Nom", "CAMBIADO");
        f->setTexto("Imp", "2.000,25");
        f->setMarcado("Mar", true);
        f->setTexto("Fec", "31/12/24");
        rs.edit();
        CopiaControlesACampos(f, rs);
        rs.update();
        rs.seek("=", "C000001");
        QCOMPARE(rs["Nom"].toString(), QString("CAMBIADO"));
        QCOMPARE(rs["Imp"].toDouble(), 2000.25);
        QVERIFY(rs["Mar"].toBool());
        QCOMPARE(rs["Fec"].value().toDate(), QDate(2024, 12, 31));
        LimpiaControles(f, rs);
        QCOMPARE(d.texto("Cod"), QString("C000001"));  // the code is the window's own
        QCOMPARE(d.texto("Imp"), QString("0"));
        QVERIFY(!d.marcado("Mar"));
    }

    // An order a table source reads only forwards (one with NULLS) still gives the grid's
    // columns in their places.
    void columnasMostradasBajoCualquierOrden() {
        FormBase* f = nullptr;
        Rejilla* r = rejillaCodImp("FOrden", "dbgOrden", "Imp", f);
        r->setFuente(FuenteDao::tabla(m_db, "Filas", "Cod >= ? AND Cod < ?", {"C000020", "C000025"},
                                      "Cod DESC NULLS LAST"));
        FormDriver d(f);
        QCOMPARE(r->numeroFilas(), 5);
        QCOMPARE(r->textoCelda(0, 0), QString("C000024"));
        QCOMPARE(r->valor(1, "Imp").toDouble(), 0.23);
        QCOMPARE(r->valor(4, "Cod").toString(), QString("C000020"));
    }

    // A field is found by its name whatever the case, as a case-blind comparison finds it:
    // ASCII letters fold, other ASCII characters one case bit apart ('@' and '`') do not,
    // letters beyond ASCII fold as Unicode folds them; the last of equal names wins.
    void camposPorNombreSinMayusculas() {
        auto fuente = FuenteDao::consulta(m_db, "SELECT Cod AS [C@d], Nom AS [Año], Imp AS [Kx], Mar AS cod, "
                                                "Fec AS COD FROM Filas");
        const QStringList campos = fuente->campos();
        QCOMPARE(campos, QStringList({"C@d", "Año", "Kx", "cod", "COD"}));
        const QStringList nombres{"c@d", "C`d", "c`D", "AÑO", "año", "Ano", QString::fromUtf8("Kx"), "kX",
                                  "Cod", "cOD", "Co", "Codx", "", "[x", "{x"};
        for (const QString& n : nombres) {
            int esperado = -1;
            for (int k = 0; k < campos.size(); ++k)
                if (campos[k].compare(n, Qt::CaseInsensitive) == 0) esperado = k;
            QCOMPARE(fuente->indiceCampo(n), esperado);
        }
        QCOMPARE(fuente->indiceCampo("cod"), 4);
        QCOMPARE(fuente->indiceCampo("c@D"), 0);
        QCOMPARE(fuente->indiceCampo("C`d"), -1);
    }

    // A grid over a table reads only its columns' fields; any other field of a row, the whole
    // row and values written through the grid or the source still come right, as do the rows
    // after the grid's columns change.
    void camposNoMostradosSeLeenAlPedirlos() {
        auto nombre = [](int i) { return QString("NOMBRE %1").arg((i * 7919) % 100000, 6, 10, QChar('0')); };
        FormBase* f = nullptr;
        // Field names are matched whatever their case.
        Rejilla* r = rejillaCodImp("FCorta", "dbgCorta", "imp", f);
        auto fuente = FuenteDao::tabla(m_db, "Filas", "Cod >= ? AND Cod < ?", {"C000020", "C000025"}, "Cod DESC");
        QCOMPARE(fuente->campos(), FuenteDao::consulta(m_db, "SELECT * FROM Filas")->campos());
        r->setFuente(fuente);
        FormDriver d(f);
        QCOMPARE(r->numeroFilas(), 5);
        QCOMPARE(r->textoCelda(0, 0), QString("C000024"));
        QCOMPARE(r->valor(1, "Imp").toDouble(), 0.23);
        QCOMPARE(fuente->idFila(1), fuente->idFila(1));
        QVERIFY(fuente->idFila(1) > 0);
        // Fields the grid does not show.
        QCOMPARE(r->valor(1, "Nom").toString(), nombre(23));
        QCOMPARE(r->valor(4, "nom").toString(), nombre(20));
        QCOMPARE(fuente->valor(2, 1).toString(), nombre(22));
        const QVariantList fila = r->valoresFila(3);
        QCOMPARE(fila.size(), 5);
        QCOMPARE(fila.value(0).toString(), QString("C000021"));
        QCOMPARE(fila.value(1).toString(), nombre(21));
        QCOMPARE(fila.value(2).toDouble(), 0.21);
        QCOMPARE(r->textoCelda(3, 1), QString("0.21"));
        QVERIFY(!fuente->valor(3, 5).isValid());
        // Written through the grid (shown field) and the source (field not shown), then re-read.
        QVERIFY(r->escribeCelda(2, 1, QString("7,5")));
        QCOMPARE(r->valor(2, "Imp").toDouble(), 7.5);
        QVERIFY(fuente->escribe(2, "Nom", "OTRO NOMBRE"));
        QCOMPARE(r->valor(2, "Nom").toString(), QString("OTRO NOMBRE"));
        QCOMPARE(fuente->fila(2).value(2).toDouble(), 7.5);
        QCOMPARE(r->textoCelda(2, 0), QString("C000022"));
        // Other columns on the same source.
        ColumnaRejilla nom, cod;
        nom.campo = "Nom";
        cod.campo = "Cod";
        r->setColumnas({nom, cod});
        QCOMPARE(r->textoCelda(2, 0), QString("OTRO NOMBRE"));
        QCOMPARE(r->textoCelda(0, 1), QString("C000024"));
        QCOMPARE(r->valor(2, "Imp").toDouble(), 7.5);
        // Sorted by a field not shown.
        QVERIFY(fuente->ordena("Imp", true));
        r->refresca();
        QCOMPARE(r->textoCelda(0, 1), QString("C000020"));
        QCOMPARE(r->textoCelda(4, 1), QString("C000022"));
        QVERIFY(fuente->escribe(4, "Nom", nombre(22)));
        QVERIFY(fuente->escribe(4, "Imp", 0.22));
        dao::Recordset rs = m_db.openTable("Filas");
        rs.setIndex("CodKey");
        rs.seek("=", "C000022");
        QCOMPARE(rs["Nom"].toString(), nombre(22));
        QCOMPARE(rs["Imp"].toDouble(), 0.22);
    }
    // A table source gives each value as the layer reads it, whether its page keeps it as a
    // text or as a value, read forwards or from the end, short or whole: Null and empty texts
    // apart, a blob in a text field, numbers, dates and ticks. The grid shows each text as it
    // stands or by its value text, texts to the left and numbers to the right.
    void valoresComoLosLeeLaCapa() {
        m_db.createTable(dao::TableDef("Tipos")
                             .text("Cod", 10)
                             .text("Nom", 40)
                             .memo("Obs")
                             .field("Imp", dao::FieldType::Double)
                             .field("Num", dao::FieldType::Long)
                             .field("Mar", dao::FieldType::Boolean)
                             .field("Fec", dao::FieldType::Date));
        const int total = 45;
        {
            dao::Transaction t(m_db);
            for (int i = 0; i < total; ++i) {
                const QVariant nom = i % 4 == 0 ? QVariant() : i % 4 == 1 ? QVariant(QString("")) : QVariant(QString("Ñandú %1").arg(i));
                const QVariant obs = i % 3 == 0 ? QVariant() : QVariant(i % 2 ? "A" : "B");
                m_db.execute("INSERT INTO Tipos (Cod, Nom, Obs, Imp, Num, Mar, Fec) VALUES (?, ?, ?, ?, ?, ?, ?)",
                             {QString("T%1").arg(i, 3, 10, QChar('0')), nom, obs,
                              i % 5 ? QVariant(i * 1.25) : QVariant(), i, i % 2 == 0,
                              i % 6 ? QVariant(QDate(2026, 1, 1 + i % 28)) : QVariant()});
            }
            t.commit();
        }
        m_db.execute("UPDATE Tipos SET Nom = X'C3914F' WHERE Cod = 'T007'");  // a blob: "ÑO"
        // The values as a recordset of the table reads them, in the source's order.
        QList<QVariantList> esperado;
        dao::Recordset rs = m_db.openRecordset("SELECT * FROM Tipos ORDER BY Cod", {}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) esperado << rs.values();
        QCOMPARE(esperado.size(), total);
        QCOMPARE(esperado[7][1], QVariant(QString::fromUtf8("ÑO")));
        auto igual = [](const QVariant& a, const QVariant& b) {
            return a.typeId() == b.typeId() && a.isNull() == b.isNull() && a == b &&
                   a.toString().isNull() == b.toString().isNull();
        };
        // Rows from the end first, then the rest scattered: pages cut from the end, some read
        // backwards; each access kind on whole pages and on short ones (two fields in use).
        QList<int> orden{44, 40, 0, 21, 35, 9, 22, 30, 1, 43, 10, 20, 36};
        for (int i = 0; i < total; ++i)
            if (!orden.contains(i)) orden << i;
        for (const bool corta : {false, true}) {
            for (const char* acceso : {"fila", "valor", "prestado"}) {
                auto fuente = FuenteDao::tabla(m_db, "Tipos", {}, {}, "Cod");
                fuente->setTamanoPagina(10);
                if (corta) fuente->usaCampos({"Nom", "Imp"});
                QCOMPARE(fuente->numeroFilas(), total);
                for (const int i : orden) {
                    const QByteArray donde = QByteArray(acceso) + (corta ? " corta" : "") + " fila " + QByteArray::number(i);
                    if (qstrcmp(acceso, "fila") == 0) {
                        const QVariantList fila = fuente->fila(i);
                        QCOMPARE(fila.size(), esperado[i].size());
                        for (int c = 0; c < fila.size(); ++c) QVERIFY2(igual(fila[c], esperado[i][c]), donde);
                        continue;
                    }
                    // The fields in use first: the others make the page be read whole.
                    for (const int c : {1, 3, 0, 2, 4, 5, 6}) {
                        const QVariant v = qstrcmp(acceso, "valor") == 0 ? fuente->valor(i, c) : *fuente->valorPrestado(i, c);
                        QVERIFY2(igual(v, esperado[i][c]), donde + " campo " + QByteArray::number(c));
                        bool nulo = false;
                        if (const QString* t = fuente->textoPrestado(i, c, nulo)) {
                            QVERIFY2(c <= 2, donde);  // texts only
                            QCOMPARE(nulo, esperado[i][c].isNull());
                            QCOMPARE(*t, esperado[i][c].toString());
                        } else {
                            QVERIFY2(c > 2, donde);
                        }
                    }
                }
                QVERIFY(!fuente->valor(total, 1).isValid());
                QVERIFY(!fuente->valorPrestado(total, 1));
                bool nulo = false;
                QVERIFY(!fuente->textoPrestado(-1, 1, nulo));
            }
        }
        // The grid's texts, alignment and ticks from the same rows.
        FormBase* f = new FormBase("FTipos");
        auto* lay = new QVBoxLayout(f);
        auto* r = new Rejilla("dbgTipos");
        lay->addWidget(r);
        ColumnaRejilla nom, obs, imp, mar;
        nom.campo = "Nom";
        obs.campo = "Obs";
        obs.valores = {{"A", "ALFA"}};
        imp.campo = "Imp";
        mar.campo = "Mar";
        r->setColumnas({nom, obs, imp, mar});
        r->setFuente(FuenteDao::tabla(m_db, "Tipos", {}, {}, "Cod"));
        FormDriver d(f);
        QAbstractItemModel* m = r->model();
        for (int i = 0; i < total; ++i) {
            const QVariant& n = esperado[i][1];
            const QString t = r->textoCelda(i, 0);
            QCOMPARE(t, n.toString());
            QCOMPARE(t.isNull(), n.isNull() || n.toString().isNull());
            const QString o = esperado[i][2].toString();
            QCOMPARE(r->textoCelda(i, 1), esperado[i][2].isNull() ? QString() : o == "A" ? QString("ALFA") : o);
            QCOMPARE(r->valor(i, "Nom"), n);
            for (int c = 0; c < 2; ++c) {
                QCOMPARE(m->data(m->index(i, c), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
                QVERIFY(!m->data(m->index(i, c), Qt::CheckStateRole).isValid());
                QCOMPARE(m->data(m->index(i, c), Qt::EditRole).toString(), c == 0 ? n.toString() : o);
            }
            if (!esperado[i][3].isNull())
                QCOMPARE(m->data(m->index(i, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
            QCOMPARE(m->data(m->index(i, 3), Qt::CheckStateRole).toInt(),
                     int(esperado[i][5].toBool() ? Qt::Checked : Qt::Unchecked));
        }
    }
};

QTEST_MAIN(TestFuenteDao)
#include "test_fuente_dao.moc"
