#include "support/BaseConsultas.h"

#include "db/Catalogo.h"
#include "db/Sesion.h"

#include <QDir>

#include <iterator>
#include <memory>

namespace {

dao::FieldType tipoDao(db::TipoCampo t) {
    switch (t) {
    case db::TipoCampo::Texto: return dao::FieldType::Text;
    case db::TipoCampo::Memo: return dao::FieldType::Memo;
    case db::TipoCampo::SiNo: return dao::FieldType::Boolean;
    case db::TipoCampo::Byte: return dao::FieldType::Byte;
    case db::TipoCampo::Entero: return dao::FieldType::Integer;
    case db::TipoCampo::Largo:
    case db::TipoCampo::Contador: return dao::FieldType::Long;
    case db::TipoCampo::Moneda: return dao::FieldType::Currency;
    case db::TipoCampo::Simple: return dao::FieldType::Single;
    case db::TipoCampo::Doble: return dao::FieldType::Double;
    case db::TipoCampo::Fecha: return dao::FieldType::Date;
    }
    return dao::FieldType::Text;
}

dao::Database creaBase(const QString& ruta, db::BaseDatos base) {
    dao::Database d = dao::Database::create(ruta);
    for (const db::DefTabla& t : db::tablasDe(base)) {
        dao::TableDef def(t.nombre);
        for (const db::DefCampo& c : t.campos) {
            if (c.tipo == db::TipoCampo::Contador) {
                def.counter(c.nombre);
                continue;
            }
            def.field(c.nombre, tipoDao(c.tipo), c.tipo == db::TipoCampo::Texto ? c.tam : 0);
            if (c.requerido) def.required();
            // Rows written by the tests fill only the fields they are about.
            if (c.requerido && c.tipo == db::TipoCampo::Texto) def.defaultValue(QString());
            else if (c.defectoCero || (c.requerido && c.tipo != db::TipoCampo::Fecha)) def.defaultValue(0);
        }
        for (const db::DefIndice& i : t.indices) def.index(dao::IndexDef(i.nombre, i.campos, i.unico, i.primario));
        d.createTable(def);
    }
    return d;
}

const char* const kApellidos[] = {"GARCIA", "FERNANDEZ", "GONZALEZ", "RODRIGUEZ", "LOPEZ",
                                  "MARTINEZ", "SANCHEZ", "PEREZ", "GOMEZ", "MARTIN", "JIMENEZ",
                                  "RUIZ", "HERNANDEZ", "DIAZ", "MORENO", "MUÑOZ", "ALVAREZ",
                                  "ROMERO", "ALONSO", "GUTIERREZ", "NAVARRO", "TORRES",
                                  "DOMINGUEZ", "VAZQUEZ", "RAMOS", "GIL", "RAMIREZ", "SERRANO"};
const char* const kNombres[] = {"ANTONIO", "MARIA", "JOSE", "CARMEN", "MANUEL", "ANA", "JUAN",
                                "LAURA", "PEDRO", "ELENA", "LUIS", "PILAR", "JAVIER", "ISABEL"};
const char* const kArticulos[] = {"TORNILLO", "TUERCA", "ARANDELA", "BROCA", "MARTILLO",
                                  "DESTORNILLADOR", "LLAVE INGLESA", "ALICATE", "CABLE", "ENCHUFE",
                                  "BOMBILLA", "INTERRUPTOR", "TUBO PVC", "CODO", "GRIFO"};

}  // namespace

BaseConsultas::BaseConsultas() {
    db::reiniciaSesion();
    const QString carpetaEmpresa = m_dir.filePath("PRUEBA");
    QDir().mkpath(carpetaEmpresa);
    m_empresa = creaBase(carpetaEmpresa + "/gesvornw.mdb", db::BaseDatos::Empresa);
    m_agenda = creaBase(carpetaEmpresa + "/Agenda.mdb", db::BaseDatos::Agenda);
    m_postal = creaBase(m_dir.filePath("Postal.mdb"), db::BaseDatos::Postal);
    auto& s = db::sesion();
    s.CarpetaDatos = m_dir.path();
    s.EmpresaActual = "PRUEBA";
    s.NombreEmpresa = "EMPRESA DE PRUEBAS";
    s.UsuarioActual = "PEPE";
    s.RutaBaseEmpresa = carpetaEmpresa + "/gesvornw.mdb";
    s.RutaAgenda = carpetaEmpresa + "/Agenda.mdb";
    s.FormatoCantidad = "####,###,##0.00";
    s.FormatoPrecio = "####,###,##0.00";
    s.FormatoImporte = "####,###,##0.00";
    s.FormatoPorcentaje = "##0.00";
    s.SeparadorDecimal = ",";
    s.SeparadorMiles = ".";
    s.ModoPantalla = 1;
    s.dbEmpresa = std::make_shared<dao::Database>(m_empresa);
    s.dbAgenda = std::make_shared<dao::Database>(m_agenda);
    s.dbPostal = std::make_shared<dao::Database>(m_postal);
    s.rsArticulo = std::make_shared<dao::Recordset>(m_empresa.openTable("Articulo"));
    s.rsAgenda = std::make_shared<dao::Recordset>(m_agenda.openTable("Agenda"));
}

BaseConsultas::~BaseConsultas() { db::reiniciaSesion(); }

QString BaseConsultas::nombreCliente(int i) {
    const int na = int(std::size(kApellidos)), nn = int(std::size(kNombres));
    // Distinct for the first 28 x 28 x 14 customers.
    return QString("%1 %2, %3")
        .arg(QString::fromUtf8(kApellidos[(i * 11) % na]),
             QString::fromUtf8(kApellidos[(i / na) % na]),
             QString::fromUtf8(kNombres[(i / (na * na) + i) % nn]));
}

QString BaseConsultas::ean(int i) { return QString("84%1").arg(i, 11, 10, QChar('0')); }

void BaseConsultas::clientes(int n) {
    dao::Transaction t(m_empresa);
    for (int i = 1; i <= n; ++i)
        m_empresa.execute("INSERT INTO Clientes (CliCod, CliNom, CliPob) VALUES (?, ?, ?)",
                          {QString("C%1").arg(i, 5, 10, QChar('0')), nombreCliente(i), "MADRID"});
    t.commit();
}

void BaseConsultas::articulos(int n) {
    const int na = int(std::size(kArticulos));
    dao::Transaction t(m_empresa);
    for (int i = 1; i <= n; ++i) {
        const QString cod = QString("A%1").arg(i, 6, 10, QChar('0'));
        const QString nom = QString("%1 %2 MM").arg(QString::fromUtf8(kArticulos[i % na])).arg(i % 97);
        m_empresa.execute("INSERT INTO Articulo (ArtCod, ArtNom, ArtCod2) VALUES (?, ?, ?)",
                          {cod, nom, ean(i)});
        if (i % 2 == 0)
            m_empresa.execute("INSERT INTO Almacen (AlmCod, AlmArt, AlmSAct, AlmSMin) VALUES (?, ?, ?, ?)",
                              {"01", cod, double(i % 50), 5.0});
    }
    t.commit();
}

void BaseConsultas::cliente(const QString& codigo, const QString& nombre) {
    m_empresa.execute("INSERT INTO Clientes (CliCod, CliNom) VALUES (?, ?)", {codigo, nombre});
}

void BaseConsultas::proveedor(const QString& codigo, const QString& nombre) {
    m_empresa.execute("INSERT INTO Prove (ProCod, ProNom) VALUES (?, ?)", {codigo, nombre});
}

void BaseConsultas::serie(const QString& codigo, const QString& nombre) {
    m_empresa.execute("INSERT INTO Series (SerCod, SerNom, SerRF) VALUES (?, ?, ?)", {codigo, nombre, "N"});
}
