/*
 * Lists yearly balances for a range of codes and years by building a selection formula and handing
 * it to the report viewer. The base class supplies the years, the order, the buttons and the keys
 * of the code boxes, and leaves preparaPeticion to the derived window. FLisSalAnu serves several
 * kinds of master record from one table: formLoad picks the row from the session's OpcionExportar,
 * and the look-ups, the proposed range and the formula then work from that row. The word must
 * therefore be in the session before the window loads.
 */
#include "masters/FLisSalAnu.h"

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace masters {

namespace {

// The first column is compared exactly, including case, with the word the opener leaves in
// OpcionExportar. The letter filters the balance records by kind, and "G" also makes
// preparaPeticion read a different balance table. A new kind needs a row here and its report file.
const FLisSalAnu::Clase kTabla[] = {
    {"Cliente", "Clientes", "CliCod", "CliCodKey", "C", "LisSalAnuC.rpt"},
    {"Proveedor", "Prove", "ProCod", "ProCodKey", "P", "LisSalAnuP.rpt"},
    {"Agente", "Agentes", "AgeCod", "AgeCodKey", "G", "LisSalAnuG.rpt"},
    {"Familia", "Familias", "FamCod", "FamCodKey", "F", "LisSalAnuF.rpt"},
    {"Zona", "Zonas", "ZonCod", "ZonCodKey", "Z", "LisSalAnuZ.rpt"},
};

}  // namespace

ListadoSaldosAnuales::ListadoSaldosAnuales(const QString& nombre, const QString& primeraCaja)
    : forms::FormBase(nombre), m_primeraCaja(primeraCaja) {
    setCaption("Listado de Saldos Anuales");
}

// Called from the derived constructor once its own boxes are in the grid. It fills rows 0 to 2 of
// the given column, so that column must be free: 2 when there is one code column, 3 when there are
// two.
void ListadoSaldosAnuales::monta(QGridLayout* rangos, int columnaAnos) {
    auto* v = new QVBoxLayout(this);
    rangos->addWidget(forms::label(QString(), "Año"), 0, columnaAnos);
    rangos->addWidget(forms::textBox("Ano1", 4), 1, columnaAnos);
    rangos->addWidget(forms::textBox("Ano2", 4), 2, columnaAnos);
    v->addLayout(rangos);
    v->addWidget(forms::frameOpciones("frmOrden", "Ordenado por ", {{"Option1", "&Años"}, {"Option2", "&Código"}},
                                      Qt::Horizontal));
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(forms::commandButton("cmnImp", "&Imprimir"));
    h->addWidget(forms::commandButton("cmnSalir", "&Salir"));
    v->addLayout(h);

    onLostFocus("Ano2", [this] {
        // Compared as numbers: 2020 to 2018 returns the focus to the second year, and so does an
        // empty second year, which reads as 0.
        if (texto("Ano1").toInt() > texto("Ano2").toInt()) foco("Ano2");
    });
    onClick("cmnImp", [this] { imprime(); });
    onClick("cmnSalir", [this] { descargar(); });
}

void ListadoSaldosAnuales::cajaCodigo(const QString& campo, std::function<bool(QString&, int&)> busca) {
    // The field name and the search function are captured by value because the handler outlives
    // this call.
    onKeyPress(campo, [this, campo, busca = std::move(busca)](forms::Evento& e) {
        // Esc is handled first and returns at once, so neither the search nor the box is touched
        // after the window has been told to unload.
        if (e.caracter == QChar(27)) {
            e.descartar();
            descargar();
            return;
        }
        if (!e.esEnter() && !e.esCaracter('?')) return;
        QString t = texto(campo).trimmed();
        int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
        const bool encontrado = busca(t, tecla);
        // A key set to 0 was used by the search, so it is discarded and the "?" does not end up in
        // the box. The text is written back even when nothing was found, since the search may have
        // completed or emptied it.
        if (tecla == 0) e.descartar();
        setTexto(campo, t);
        if (!encontrado) {
            e.detener();
            foco(campo);
        }
    });
}

void ListadoSaldosAnuales::proponeAnos() {
    // With 2024 as the current year the range proposed is 2019 to 2023, the five years before it.
    const int ano = db::sesion().EjercicioActual.toInt();
    setTexto("Ano1", QString::number(ano - 5));
    setTexto("Ano2", QString::number(ano - 1));
    setMarcado("Option1", true);
}

bool ListadoSaldosAnuales::porAnos() const { return marcado("Option1"); }

reports::PeticionInforme ListadoSaldosAnuales::peticionBase(const QString& informe) const {
    const db::Sesion& s = db::sesion();
    reports::PeticionInforme p;
    p.ArchivoInforme = s.CarpetaDatos + "\\Reports\\" + informe;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    p.TituloVentana = s.NombreEmpresa;
    p.Destino = 0;
    return p;
}

// An empty report file means that the window was opened without a known kind, and nothing is
// printed. The viewer receives a pointer to m_peticion, so the request is a member and not a
// local. Both listings tie the focus of the first box to rangoCompleto, so the full range is
// proposed again when the focus returns there.
void ListadoSaldosAnuales::imprime() {
    preparaPeticion();
    if (m_peticion.ArchivoInforme.isEmpty()) return;
    reports::InformeActual = &m_peticion;
    reports::CRXI::muestra(true);
    if (auto* k = control(m_primeraCaja); k && k->isEnabled()) foco(m_primeraCaja);
}

FLisSalAnu::FLisSalAnu() : ListadoSaldosAnuales("FLisSalAnu", "Key1") {
    setVentanaTwips({3400, 6600, 2000, 3000}, {4200, 8200, 2600, 4000});
    auto* g = new QGridLayout;
    g->addWidget(forms::label("LabelClase"), 0, 1);
    g->addWidget(forms::label(QString(), "Desde "), 1, 0);
    g->addWidget(forms::textBox("Key1", 15), 1, 1);
    g->addWidget(forms::label(QString(), "Hasta "), 2, 0);
    g->addWidget(forms::textBox("Key2", 15), 2, 1);
    monta(g, 2);

    for (const char* k : {"Key1", "Key2"})
        cajaCodigo(QString::fromLatin1(k), [this](QString& t, int& tecla) {
            if (t.isEmpty()) return true;  // an empty box: nothing happens
            BuscaKey(t, tecla);
            return m_encontrado;
        });
    onGotFocus("Key1", [this] { rangoCompleto(); });
}

void FLisSalAnu::formLoad() {
    const QString palabra = db::sesion().OpcionExportar;
    setTexto("LabelClase", palabra);
    // Cleared first so that an unknown word leaves no kind: the range is then not proposed and
    // preparaPeticion gives an empty request.
    m_clase = nullptr;
    for (const auto& c : kTabla)
        if (palabra == QLatin1String(c.palabra)) m_clase = &c;
    proponeAnos();
    // The code boxes take no more than the code field holds.
    if (m_clase) {
        try {
            const dao::TableDef t = db::sesion().dbEmpresa.tableDef(QString::fromLatin1(m_clase->tabla));
            if (const dao::FieldDef* f = t.findField(QString::fromLatin1(m_clase->campo)); f && f->size > 0)
                for (const char* k : {"Key1", "Key2"}) control<QLineEdit>(QString::fromLatin1(k))->setMaxLength(f->size);
        } catch (const dao::DaoError&) {
        }
    }
    foco("Key1");
    rangoCompleto();
}

void FLisSalAnu::rangoCompleto() {
    if (!m_clase) return;
    try {
        dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
            QStringLiteral("SELECT MIN(%1), MAX(%1) FROM %2").arg(m_clase->campo, m_clase->tabla), {},
            dao::RecordsetType::Snapshot);
        // MIN and MAX without grouping return one row even for an empty table, with Null in both
        // columns, so the Null test is what detects that there is nothing to list.
        if (!r.hasCurrent() || r.value(0).isNull()) {
            vb::MsgBox("No hay datos para listar", vb::vbInformation);
            return;
        }
        setTexto("Key1", r.value(0).toString());
        setTexto("Key2", r.value(1).toString());
        if (auto* k = control<QLineEdit>("Key1")) k->selectAll();
    } catch (const dao::DaoError&) {
    }
}

// Both parameters are also results. A trailing "?" counts as the look-up key, so "12?" with Enter
// opens the look-up from "12", and the key becomes 0 to show that it was used. The code chosen is
// then searched like a typed one. A match is returned as the table stores it; a miss or a database
// error returns an empty text.
void FLisSalAnu::BuscaKey(QString& sCodKey, int& iTecla) {
    if (!m_clase) return;
    if (sCodKey.endsWith(u'?')) {
        sCodKey.chop(1);
        iTecla = 63;
    }
    if (iTecla == 63) {
        iTecla = 0;
        shell::ConsultaCodigo(m_clase->indice, sCodKey, QString(), m_clase->tabla, true);
        sCodKey = db::sesion().CodigoElegido;
    }
    m_encontrado = false;
    if (sCodKey.isEmpty()) return;
    try {
        dao::Recordset r = db::sesion().dbEmpresa.openTable(m_clase->tabla);
        // The index has to be set before the seek, which compares the code with the key of the
        // current index.
        r.setIndex(m_clase->indice);
        r.seek(dao::SeekOp::Equal, {sCodKey});
        m_encontrado = !r.noMatch();
        sCodKey = m_encontrado ? r.field(m_clase->campo).toString() : QString();
    } catch (const dao::DaoError&) {
        sCodKey.clear();
    }
}

// Agents take their balances from SalAnuRef, with the agent code in SalRAlm; the other kinds use
// SalAnu. For families F01 to F09 and years 2019 to 2023 the formula asks for SalCod from F01 to
// F09, SalPre equal to F and SalAno from 2019 to 2023. The chosen order becomes a single ascending
// field, the year or the code.
void FLisSalAnu::preparaPeticion() {
    if (!m_clase) {
        m_peticion = {};
        return;
    }
    reports::PeticionInforme p = peticionBase(QString::fromLatin1(m_clase->informe));
    const bool agente = QLatin1String(m_clase->tipo) == QLatin1String("G");
    const QString cod = agente ? "{SalAnuRef.SalRAlm}" : "{SalAnu.SalCod}";
    const QString pre = agente ? "{SalAnuRef.SalRPre}" : "{SalAnu.SalPre}";
    const QString ano = agente ? "{SalAnuRef.SalRAno}" : "{SalAnu.SalAno}";
    p.CamposOrden[0] = "+" + (porAnos() ? ano : cod);
    p.FormulaSeleccion = cod + " in " + report::formulaLiteral(texto("Key1")) + " to " +
                         report::formulaLiteral(texto("Key2")) + " and " + pre + " = " +
                         report::formulaLiteral(m_clase->tipo) + " and " + ano + " in " +
                         report::formulaLiteral(texto("Ano1")) + " to " + report::formulaLiteral(texto("Ano2"));
    m_peticion = p;
}

}  // namespace masters
