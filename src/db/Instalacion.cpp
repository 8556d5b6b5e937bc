/*
 * Builds a complete data folder for a first run: templates, the user, company and postal
 * databases, a demo company with sample data and, on request, the entries of the ini file. The
 * command line entry collects passwords from the environment or the terminal and hands them to
 * InstalaCarpetaDatos, which checks them, finds the reports and models, refuses a folder already
 * in use and only then starts writing. Rows go in through AnadeFila, and the demo company's
 * databases get their password last. The result carries back the passwords really used, generated
 * ones included.
 */
#include "db/Instalacion.h"

#include "db/Catalogo.h"
#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/os/CodePage.h"
#include "platform/os/Paths.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace db {

namespace {

// Kept in order of country code. The length is that of the whole IBAN, country code and check
// digits included: 24 for ES is the two letters, two check digits and 20 more characters. The
// names are UTF-8 and have to be read with fromUtf8, or the Ñ of ESPAÑA is lost.
const PaisIban kPaises[] = {
    {"AD", "ANDORRA", 24}, {"AE", "EMIRATOS ARABES UNIDOS", 23}, {"AL", "ALBANIA", 28},
    {"AT", "AUSTRIA", 20}, {"AZ", "AZERBAIYAN", 28}, {"BA", "BOSNIA Y HERZEGOVINA", 20},
    {"BE", "BELGICA", 16}, {"BG", "BULGARIA", 22}, {"BH", "BAREIN", 22}, {"BI", "BURUNDI", 27},
    {"BR", "BRASIL", 29}, {"BY", "BIELORRUSIA", 28}, {"CH", "SUIZA", 21},
    {"CR", "COSTA RICA", 22}, {"CY", "CHIPRE", 28}, {"CZ", "REPUBLICA CHECA", 24},
    {"DE", "ALEMANIA", 22}, {"DJ", "YIBUTI", 27}, {"DK", "DINAMARCA", 18},
    {"DO", "REPUBLICA DOMINICANA", 28}, {"EE", "ESTONIA", 20}, {"EG", "EGIPTO", 29},
    {"ES", "ESPAÑA", 24}, {"FI", "FINLANDIA", 18}, {"FK", "ISLAS MALVINAS", 18},
    {"FO", "ISLAS FEROE", 18}, {"FR", "FRANCIA", 27}, {"GB", "REINO UNIDO", 22},
    {"GE", "GEORGIA", 22}, {"GI", "GIBRALTAR", 23}, {"GL", "GROENLANDIA", 18},
    {"GR", "GRECIA", 27}, {"GT", "GUATEMALA", 28}, {"HN", "HONDURAS", 28},
    {"HR", "CROACIA", 21}, {"HU", "HUNGRIA", 28}, {"IE", "IRLANDA", 22}, {"IL", "ISRAEL", 23},
    {"IQ", "IRAK", 23}, {"IS", "ISLANDIA", 26}, {"IT", "ITALIA", 27}, {"JO", "JORDANIA", 30},
    {"KW", "KUWAIT", 30}, {"KZ", "KAZAJISTAN", 20}, {"LB", "LIBANO", 28},
    {"LC", "SANTA LUCIA", 32}, {"LI", "LIECHTENSTEIN", 21}, {"LT", "LITUANIA", 20},
    {"LU", "LUXEMBURGO", 20}, {"LV", "LETONIA", 21}, {"LY", "LIBIA", 25}, {"MC", "MONACO", 27},
    {"MD", "MOLDAVIA", 24}, {"ME", "MONTENEGRO", 22}, {"MK", "MACEDONIA DEL NORTE", 19},
    {"MN", "MONGOLIA", 20}, {"MR", "MAURITANIA", 27}, {"MT", "MALTA", 31},
    {"MU", "MAURICIO", 30}, {"NI", "NICARAGUA", 28}, {"NL", "PAISES BAJOS", 18},
    {"NO", "NORUEGA", 15}, {"OM", "OMAN", 23}, {"PK", "PAKISTAN", 24}, {"PL", "POLONIA", 28},
    {"PS", "PALESTINA", 29}, {"PT", "PORTUGAL", 25}, {"QA", "CATAR", 29},
    {"RO", "RUMANIA", 24}, {"RS", "SERBIA", 22}, {"RU", "RUSIA", 33},
    {"SA", "ARABIA SAUDI", 24}, {"SC", "SEYCHELLES", 31}, {"SD", "SUDAN", 18},
    {"SE", "SUECIA", 24}, {"SI", "ESLOVENIA", 19}, {"SK", "ESLOVAQUIA", 24},
    {"SM", "SAN MARINO", 27}, {"SO", "SOMALIA", 23}, {"ST", "SANTO TOME Y PRINCIPE", 25},
    {"SV", "EL SALVADOR", 28}, {"TL", "TIMOR ORIENTAL", 23}, {"TN", "TUNEZ", 24},
    {"TR", "TURQUIA", 26}, {"UA", "UCRANIA", 29}, {"VA", "CIUDAD DEL VATICANO", 22},
    {"VG", "ISLAS VIRGENES BRITANICAS", 24}, {"XK", "KOSOVO", 20}, {"YE", "YEMEN", 30},
};

// Both folders must be there; this is the test for a usable source of templates wherever the
// search finds one.
bool tieneFicherosInstalacion(const QString& carpeta) {
    return QFileInfo(carpeta + "/Reports").isDir() && QFileInfo(carpeta + "/Modelos").isDir();
}

// A password VornSoft.ini keeps exactly: it is written in Windows-1252 and read back trimmed.
QString compruebaClaveIni(const QString& clave, const QString& que) {
    // An empty password passes because InstalaCarpetaDatos generates one in its place. Otherwise
    // the result is the message for the user, and an empty result means the password can be kept.
    if (clave.isEmpty()) return {};
    bool ok = true;
    // Windows-1252 holds ñ and €, for instance, but not Ω, so a password with Ω is refused here
    // instead of coming back changed from the ini file.
    os::codifica(clave, os::CodePage::Windows1252, &ok);
    if (!ok)
        return QStringLiteral("La contraseña %1 tiene caracteres que VornSoft.ini no puede "
                              "guardar; use letras, cifras y signos del alfabeto latino.")
            .arg(que);
    // Blanks at the ends would be lost on reading, and the password read back would no longer open
    // the databases.
    if (clave != clave.trimmed())
        return QStringLiteral("La contraseña %1 no puede empezar ni terminar con espacios.")
            .arg(que);
    // Looks inside the password too: a tab or line break in the middle survives trimming and the
    // encoding test.
    for (const QChar c : clave)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("La contraseña %1 no puede llevar caracteres de control.")
                .arg(que);
    return {};
}

// Shorthand for a row's field values. A name given twice keeps its last value.
QVariantMap m(std::initializer_list<std::pair<const char*, QVariant>> l) {
    QVariantMap v;
    for (const auto& [k, val] : l) v.insert(QString::fromLatin1(k), val);
    return v;
}

void rellenaPostal(const dao::Database& d) {
    // One recordset serves all the countries; the overload taking a database would open and close
    // the table for each row.
    dao::Recordset rs = d.openTable(QStringLiteral("IBANEX"));
    for (const auto& p : kPaises)
        AnadeFila(rs, m({{"CodPais", p.codigo}, {"NomPais", QString::fromUtf8(p.nombre)},
                         {"LonIban", p.longitud}}));
    rs.close();
}

// Adds the supervisor and the permissions that go with it. Both rows use the same user code and
// demo company code, which is what ties them together. The password is stored only as
// CifraClaveUsuario returns it.
void creaUsuarios(const dao::Database& d, const QString& claveSupervisor) {
    AnadeFila(d, QStringLiteral("Usuario"),
              m({{"UseCod", kUsuarioSupervisor}, {"UseNom", kNombreSupervisor},
                 {"UsePass", CifraClaveUsuario(claveSupervisor)}, {"UseEmp", kEmpresaPrueba},
                 {"UseEst", ""}, {"UsePort", "25"}}));
    QVariantMap permiso = m({{"PerCod", kUsuarioSupervisor}, {"PerEmp", kEmpresaPrueba}});
    // The permission fields are Yes/No and would start as false, so each one has to be named here
    // to be granted.
    for (const char* c : {"PerCli", "PerPro", "PerArt", "PerAlm", "PerPed", "PerFac", "PerLis",
                          "PerAux", "PerUtl", "PerTab", "PerOtr"})
        permiso.insert(QString::fromLatin1(c), true);
    AnadeFila(d, QStringLiteral("Permiso"), permiso);
}

// Registers the demo company in Empresas.mdb. Its own data lives in another database, so codes
// named here, such as the VAT code ORDINA, must match rows that rellenaEmpresaPrueba writes there.
// The document folder is written with a backslash; InstalaCarpetaDatos makes the DOCUMENTOS folder
// inside the company's.
void creaEmpresaPrueba(const dao::Database& d) {
    AnadeFila(d, QStringLiteral("Empresas"),
              m({{"EmpCod", kEmpresaPrueba}, {"EmpNom", "EMPRESA DE PRUEBA, S.L."},
                 {"EmpDom", "CALLE MAYOR, 1"}, {"EmpPob", "MADRID"}, {"EmpPro", "MADRID"},
                 {"EmpPos", "28013"}, {"EmpCIF", "B00000000"}, {"EmpTel1", "910000000"},
                 {"EmpPer", "ADMINISTRACION"}, {"EmpCanD", "2"}, {"EmpPreD", "2"},
                 {"EmpImpD", "2"}, {"EmpEuro", 0.00601012}, {"EmpIvaPor", "ORDINA"},
                 {"EmpIvaGas", "ORDINA"}, {"EmpIvaLM", "ORDINA"}, {"EmpIvaFin", "ORDINA"},
                 {"EmpCtaV", "700000000"}, {"EmpCtaD1", "706000000"}, {"EmpCtaD2", "665000000"},
                 {"EmpCtaP", "759000000"}, {"EmpCtaG", "759000001"}, {"EmpCtaF", "769000000"},
                 {"EmpAno", QString::number(QDate::currentDate().year())},
                 {"EmpNomFile", QStringLiteral("PRUEBA\\DOCUMENTOS")}}));
}

// The demo company's data: enough to write a quote, an order, a delivery note and an invoice.
void rellenaEmpresaPrueba(const dao::Database& d) {
    // Each call opens the table, adds one row and closes it. Fields not named get their starting
    // values from AnadeFila: the Series row, for example, gets its counters at 1 although only
    // code and name are given here.
    auto fila = [&](const char* t, QVariantMap v) { AnadeFila(d, QString::fromLatin1(t), v); };
    fila("NomAlm", m({{"NAlmCod", "01"}, {"NAlmNom", "ALMACEN CENTRAL"}}));
    fila("Series", m({{"SerCod", "01"}, {"SerNom", "SERIE GENERAL"}}));
    // The codes are what other rows refer to: ORDINA is used by the articles below and by the
    // company's row in Empresas.mdb. Renaming it means changing all of them.
    const struct { const char* cod; const char* nom; double iva; double rec; } ivas[] = {
        {"ORDINA", "IVA GENERAL", 21, 5.2}, {"REDUCI", "IVA REDUCIDO", 10, 1.4},
        {"SUPERR", "IVA SUPERREDUCIDO", 4, 0.5}, {"REDUC5", "IVA REDUCIDO 5%", 5, 0.62},
        {"EXENTO", "EXENTO", 0, 0}, {"VARIOS", "VARIOS", 0, 0},
    };
    for (const auto& i : ivas)
        fila("Iva", m({{"IvaCod", i.cod}, {"IvaNom", i.nom}, {"IvaPor", i.iva}, {"IvaRec", i.rec}}));
    // The customers and suppliers below point to CONTAD as their payment method.
    fila("Pagos", m({{"PagCod", "CONTAD"}, {"PagNom", "CONTADO"}, {"PagTip", "1"},
                     {"PagMes", "V"}, {"PagEmi", "N"}, {"PagVto", 1}, {"PagPor1", 100}}));
    fila("Pagos", m({{"PagCod", "30D"}, {"PagNom", "RECIBO A 30 DIAS"}, {"PagTip", "1"},
                     {"PagMes", "V"}, {"PagEmi", "S"}, {"PagVto", 1}, {"PagDes", 30},
                     {"PagPor1", 100}, {"PagDia1", 30}}));
    // GEN is the family of all the sample articles, and CEN, two lines down in the data, is the
    // zone of all the sample customers.
    fila("Familias", m({{"FamCod", "GEN"}, {"FamNom", "GENERAL"}, {"FamNiv", 1}}));
    fila("Zonas", m({{"ZonCod", "CEN"}, {"ZonNom", "ZONA CENTRO"}}));
    fila("Agentes", m({{"AgeCod", "01"}, {"AgeNom", "AGENTE DE PRUEBA"}, {"AgeCom", 2},
                       {"AgeTVen", "L"}, {"AgeTCom", "I"}}));
    fila("Traspo", m({{"TrasCod", "01"}, {"TrasNom", "TRANSPORTES DE PRUEBA"}}));
    fila("Operario", m({{"OpeCod", "01"}, {"OpeNom", "OPERARIO DE PRUEBA"}}));
    fila("NomTar", m({{"NTarCod", "01"}, {"NTarNom", "TARIFA GENERAL"}}));
    const struct { const char* cod; const char* nom; const char* dni; const char* pob; } clis[] = {
        {"CLI001", "COMERCIAL LOPEZ, S.L.", "B00000001", "MADRID"},
        {"CLI002", "DISTRIBUCIONES GARCIA, S.A.", "A00000002", "TOLEDO"},
        {"CLI003", "MARIA PEREZ MARTIN", "00000003T", "GUADALAJARA"},
    };
    // The one name fills both CliNom and CliRaz, and the one place both CliPob and CliPro. The
    // zone, agent, tariff, payment and carrier codes are those of the rows added above.
    for (const auto& c : clis)
        fila("Clientes", m({{"CliCod", c.cod}, {"CliNom", c.nom}, {"CliRaz", c.nom},
                            {"CliDni", c.dni}, {"CliPob", c.pob}, {"CliPro", c.pob},
                            {"CliZon", "CEN"}, {"CliAge", "01"}, {"CliTar", "01"},
                            {"CliPag", "CONTAD"}, {"CliTra", "01"}}));
    const struct { const char* cod; const char* nom; const char* dni; } provs[] = {
        {"PRO001", "SUMINISTROS INDUSTRIALES, S.L.", "B00000004"},
        {"PRO002", "MAYORISTA DEL CENTRO, S.A.", "A00000005"},
    };
    // PRO001 is also named by the article references below, so it has to stay among these
    // suppliers.
    for (const auto& p : provs)
        fila("Prove", m({{"ProCod", p.cod}, {"ProNom", p.nom}, {"ProRaz", p.nom},
                         {"ProDni", p.dni}, {"ProPag", "CONTAD"}}));
    const struct { const char* cod; const char* nom; double coste; double pvp; bool servicio; }
        arts[] = {
            {"ART001", "TORNILLO HEXAGONAL 8 MM (CAJA 100)", 4.10, 7.50, false},
            {"ART002", "TUERCA 8 MM (CAJA 100)", 2.30, 4.20, false},
            {"ART003", "ARANDELA 8 MM (CAJA 100)", 1.10, 2.00, false},
            {"SERV01", "HORA DE MONTAJE", 0, 30.00, true},
        };
    // One entry spreads over several tables. ART001 puts its cost of 4.10 in AlmPreM, AlmPreU,
    // RefPreB and RefPre, and its price of 7.50 in AlmPreV and TarPre, so the tables agree with
    // each other.
    for (const auto& a : arts) {
        fila("Articulo", m({{"ArtCod", a.cod}, {"ArtNom", a.nom}, {"ArtFam", "GEN"},
                            {"ArtIva", "ORDINA"}, {"ArtBul", 1}}));
        fila("Almacen", m({{"AlmCod", "01"}, {"AlmArt", a.cod}, {"AlmSer", a.servicio ? "S" : "N"},
                           {"AlmCon", 0}, {"AlmPreM", a.coste}, {"AlmPreU", a.coste},
                           {"AlmPreV", a.pvp}}));
        fila("Tarifas", m({{"TarCod", "01"}, {"TarRef", a.cod}, {"TarPre", a.pvp}}));
        // A service is not bought from a supplier: SERV01 gets its article, warehouse and tariff
        // rows but no supplier reference.
        if (!a.servicio)
            fila("RefPro", m({{"RefArt", a.cod}, {"RefPro", "PRO001"}, {"RefRef", a.cod},
                              {"RefPreB", a.coste}, {"RefPre", a.coste}, {"RefUni", 1}}));
    }
}

// Puts a password on a database that has none yet, hence the empty old password. DAO changes a
// password only on a database opened exclusively, so no other connection to the file may be open.
void protege(const QString& ruta, const QString& clave) {
    dao::Database d = dao::Database::open(ruta, true, false);
    d.newPassword(QString(), clave);
    d.close();
}

}  // namespace

// Sets both the soft and the hard limit to 0, so an unprivileged process cannot raise it again,
// and child processes inherit it. The results are dropped on purpose: the program goes on if the
// system refuses.
void SinVolcadosDeMemoria() {
    const struct rlimit ninguno {0, 0};
    (void)setrlimit(RLIMIT_CORE, &ninguno);
    // Also keeps other processes of the same user from reading its memory (ptrace, /proc).
    (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// Looks for the folder with Reports and Modelos in a fixed order: environment variable, installed
// location, source tree. Empty when none of them serves.
QString CarpetaDatosInstalacion() {
    const QString env = qEnvironmentVariable("TELVAR_DATOS_INSTALACION");
    // A folder named in the environment ends the search even when it lacks the files.
    // InstalaCarpetaDatos then names it in its error, where falling back to another folder would
    // hide the mistake.
    if (!env.isEmpty())
        return tieneFicherosInstalacion(env) ? QFileInfo(env).absoluteFilePath() : env;
    // applicationDirPath needs an application object; without one the path stays empty and the
    // installed location is not tried.
    const QString programa =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!programa.isEmpty()) {
        // Installed: bin/telvar and share/telvar/ under one prefix.
        const QString instalada =
            QDir(programa).filePath(QStringLiteral(TELVAR_DATOS_RELATIVOS_A_PROGRAMA));
        if (tieneFicherosInstalacion(instalada)) return QDir::cleanPath(instalada);
    }
    // A program (or test) run from the build tree uses the source tree's data/.
    const QString compilado = QStringLiteral(TELVAR_CARPETA_COMPILACION);
    // The slash added at the end keeps a neighbour out: with /x/build as the build folder, a
    // program in /x/build2 does not match. With no program path known, the source tree is tried as
    // well.
    const bool enArbolDeCompilacion =
        programa.isEmpty() ||
        QDir::cleanPath(programa).startsWith(QDir::cleanPath(compilado) + '/');
    const QString fuente = QStringLiteral(TELVAR_DATOS_FUENTE);
    if (enArbolDeCompilacion && tieneFicherosInstalacion(fuente)) return fuente;
    return {};
}

// Returns the first objection as a message for the user, or empty text when all three passwords
// will do. Empty passwords pass, as they are generated later. The supervisor's goes into a
// database and not the ini file, so it has a length limit but no encoding test.
QString CompruebaClavesInstalacion(const OpcionesInstalacion& o) {
    if (o.claveSupervisor.size() > kLongitudClaveUsuario)
        return QStringLiteral("La contraseña del supervisor no puede tener más de %1 "
                              "caracteres.")
            .arg(kLongitudClaveUsuario);
    if (o.claveSupervisor != o.claveSupervisor.trimmed())
        return QStringLiteral("La contraseña del supervisor no puede empezar ni terminar con "
                              "espacios.");
    QString error = compruebaClaveIni(o.claveBase, QStringLiteral("de las bases de datos"));
    if (error.isEmpty())
        error = compruebaClaveIni(o.claveAcceso, QStringLiteral("de la base de usuarios"));
    return error;
}

// The array has no end mark, so a caller that walks it needs the count; `cuantos` may be null when
// it does not. The pointer leads to static data that the caller must not free.
const PaisIban* paisesIban(int* cuantos) {
    if (cuantos) *cuantos = int(std::size(kPaises));
    return kPaises;
}

// Checks come first and leave the disk untouched; after them the steps depend on each other:
// templates, shared databases, the demo company's copies, its data, its passwords and last the ini
// file. On failure the reason is in `error`.
ResultadoInstalacion InstalaCarpetaDatos(const OpcionesInstalacion& o) {
    ResultadoInstalacion r;
    r.claveSupervisor = o.claveSupervisor;
    r.claveBase = o.claveBase;
    r.claveAcceso = o.claveAcceso;
    r.error = CompruebaClavesInstalacion(o);
    if (!r.error.isEmpty()) return r;
    const QString plantillas =
        o.carpetaPlantillas.isEmpty() ? CarpetaDatosInstalacion() : o.carpetaPlantillas;
    if (!tieneFicherosInstalacion(plantillas)) {
        // An empty path means the search found nothing, so the message explains how to name a
        // folder; otherwise it tells which folder fell short.
        r.error = plantillas.isEmpty()
                      ? QStringLiteral("No se encuentran los informes y modelos de documento que "
                                       "acompañan al programa (carpetas Reports y Modelos). "
                                       "Indique su carpeta en TELVAR_DATOS_INSTALACION.")
                      : QStringLiteral("La carpeta %1 no tiene los informes y modelos de "
                                       "documento (carpetas Reports y Modelos).")
                            .arg(QDir::toNativeSeparators(plantillas));
        return r;
    }
    // The passwords are settled before any database is made, since the same values go into the
    // databases, the ini file and the result.
    if (r.claveSupervisor.isEmpty()) {
        r.claveSupervisor = GeneraClave(kLongitudClaveUsuario);
        r.supervisorGenerada = true;
    }
    if (r.claveBase.isEmpty()) r.claveBase = GeneraClave(16);
    if (r.claveAcceso.isEmpty()) r.claveAcceso = GeneraClave(16);

    // Made absolute because it goes into the ini file, where a relative path would depend on the
    // folder the program is started from.
    const QString dir = QDir(o.carpeta).absolutePath();
    // One of the three is enough to refuse, so a partly filled folder is not written over either.
    for (const char* f : {"Acceso.mdb", "Empresas.mdb", "Postal.mdb"}) {
        if (!os::buscaRutaExistente(dir, QString::fromLatin1(f)).isEmpty()) {
            r.error = QStringLiteral("La carpeta %1 ya contiene una instalación (%2); no se "
                                     "sobrescribe.")
                          .arg(QDir::toNativeSeparators(dir), QLatin1String(f));
            return r;
        }
    }
    // mkpath also succeeds when the folder exists, so an empty folder prepared beforehand can be
    // used.
    if (!QDir().mkpath(dir)) {
        r.error = QStringLiteral("No se puede crear la carpeta %1.").arg(dir);
        return r;
    }
    try {
        for (const char* sub : {"Reports", "Modelos", "CONTA", "Correo"})
            QDir().mkpath(dir + '/' + QLatin1String(sub));
        os::copiaArbol(plantillas + "/Reports", dir + "/Reports");
        os::copiaArbol(plantillas + "/Modelos", dir + "/Modelos");
        // QFile::copy does not replace a PAISES.TXT that is already there.
        QFile::copy(plantillas + "/PAISES.TXT", dir + "/PAISES.TXT");  // the country lists

        // Templates: without password, as the program copies them into company folders.
        CreaBaseDatos(dir + "/base0.mdb", BaseDatos::Empresa);
        CreaBaseDatos(dir + "/agenda.mdb", BaseDatos::Agenda);
        {
            // A database of a single table, whose definition is taken from the schema of Empresas.
            dao::Database f = dao::Database::create(dir + "/FacturaE.mdb");
            f.createTable(aTableDef(*tabla(BaseDatos::Empresas, QStringLiteral("FacturaE"))));
            f.close();
        }

        // This one is created with its password, so it must be given again to open it for filling.
        // The company's databases go the other way: filled open, then protected.
        CreaBaseDatos(dir + "/Acceso.mdb", BaseDatos::Acceso, ";pwd=" + r.claveAcceso);
        {
            dao::Database a = dao::Database::open(dir + "/Acceso.mdb", false, false,
                                                  ";pwd=" + r.claveAcceso);
            creaUsuarios(a, r.claveSupervisor);
            a.close();
        }
        CreaBaseDatos(dir + "/Empresas.mdb", BaseDatos::Empresas);
        {
            // The inner block closes the database before the next step, as the ones around it do.
            dao::Database e = dao::Database::open(dir + "/Empresas.mdb");
            creaEmpresaPrueba(e);
            e.close();
        }
        CreaBaseDatos(dir + "/Postal.mdb", BaseDatos::Postal);
        {
            dao::Database p = dao::Database::open(dir + "/Postal.mdb");
            rellenaPostal(p);
            p.close();
        }

        const QString empresa = dir + '/' + QLatin1String(kEmpresaPrueba);
        QDir().mkpath(empresa + "/DOCUMENTOS");
        // Copied while the templates are still as created, and the demo data goes only into the
        // copy, so base0.mdb stays empty for later companies.
        dao::Workspace::copyDatabaseFile(dir + "/base0.mdb", empresa + "/gesvornw.mdb");
        dao::Workspace::copyDatabaseFile(dir + "/agenda.mdb", empresa + "/Agenda.mdb");
        {
            dao::Database g = dao::Database::open(empresa + "/gesvornw.mdb");
            rellenaEmpresaPrueba(g);
            g.close();
        }
        // Comes after the filling, which opens the database without a password. The templates are
        // left without one; only the company's copies get it.
        protege(empresa + "/gesvornw.mdb", r.claveBase);
        protege(empresa + "/Agenda.mdb", r.claveBase);
    } catch (const dao::DaoError& e) {
        // Files already made stay in the folder.
        r.error = QStringLiteral("Error %1 al crear la instalación: %2")
                      .arg(e.number())
                      .arg(e.description());
        return r;
    }

    if (o.escribeIni) {
        const QString ini = os::rutaIniVorn();
        const QString programa =
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        // Each write runs only if the one before succeeded, so after a failure the rest of the
        // file is left as it was.
        bool ok = EscribeClaveIni(ini, QStringLiteral("DirGes"), dir);
        // A program folder already noted is kept; only a missing or empty entry is filled.
        if (!programa.isEmpty() && LeeClaveIni(ini, QStringLiteral("DirProgGes")).isEmpty())
            ok = ok && EscribeClaveIni(ini, QStringLiteral("DirProgGes"), programa);
        ok = ok && EscribeClaveIni(ini, kIniClaveBase, r.claveBase);
        ok = ok && EscribeClaveIni(ini, kIniClaveAcceso, r.claveAcceso);
        if (!ok) {
            r.error = QStringLiteral("No se puede escribir %1.").arg(ini);
            return r;
        }
        // What the program will read at every start must be what the databases were given.
        if (LeeClaveIni(ini, QStringLiteral("DirGes")) != dir ||
            LeeClaveIni(ini, kIniClaveBase) != r.claveBase ||
            LeeClaveIni(ini, kIniClaveAcceso) != r.claveAcceso) {
            // The passwords were tested beforehand but the folder was not: a path with a character
            // outside Windows-1252, or with a blank at its end, is caught by this comparison.
            r.error = QStringLiteral("%1 no guarda exactamente la carpeta de datos o las "
                                     "contraseñas de la instalación.")
                          .arg(ini);
            return r;
        }
    }
    // Reached only when every step has succeeded.
    r.ok = true;
    return r;
}

namespace {

// Reads a line from the terminal without echo.
QString pideOculta(const QString& pregunta) {
    // The question goes to stderr, which leaves stdout for the results, and is flushed because the
    // read that follows would otherwise wait before it is seen.
    QTextStream err(stderr);
    err << pregunta << Qt::flush;
    termios antes{};
    // tcgetattr fails when the input is not a terminal; then there is no echo to turn off and
    // nothing to restore.
    const bool tty = tcgetattr(STDIN_FILENO, &antes) == 0;
    if (tty) {
        // Works on a copy, so `antes` keeps the settings to put back.
        termios sinEco = antes;
        sinEco.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &sinEco);
    }
    char buf[256] = {};
    const bool leido = std::fgets(buf, sizeof buf, stdin) != nullptr;
    // Restored whether or not a line was read, or the user's shell would be left without echo.
    if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &antes);
    // The Enter typed by the user was not echoed either, so the line is ended here.
    err << "\n" << Qt::flush;
    // Only the line's end goes: blanks typed around a password are kept, and refused.
    QString linea = leido ? QString::fromLocal8Bit(buf) : QString();
    while (linea.endsWith('\n') || linea.endsWith('\r')) linea.chop(1);
    // End of input gives empty text, the same as a blank answer: a password will be generated.
    return linea;
}

}  // namespace

// Runs the installation for the command line and returns the exit code: 0 when done, 1 with the
// reason on stderr.
int InstalacionDesdeLineaDeOrdenes(const QString& carpeta) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    OpcionesInstalacion o;
    o.carpeta = carpeta;
    // A password set in the environment is not asked for, which allows an installation without
    // anyone at the keyboard.
    o.claveSupervisor = qEnvironmentVariable("TELVAR_CLAVE_SUPERVISOR");
    o.claveBase = qEnvironmentVariable("TELVAR_CLAVE_BASE");
    o.claveAcceso = qEnvironmentVariable("TELVAR_CLAVE_ACCESO");
    // Both are needed: stdin to type the answer and stderr to show the question. Without them
    // nothing is asked, and passwords still missing are generated.
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
    if (terminal) {
        err << "Instalación de la carpeta de datos " << QDir(carpeta).absolutePath() << "\n"
            << "(deje una contraseña en blanco para que se genere una)\n";
        if (o.claveSupervisor.isEmpty())
            o.claveSupervisor =
                pideOculta(QStringLiteral("Contraseña del supervisor (%1, hasta %2 caracteres): ")
                               .arg(QLatin1String(kUsuarioSupervisor))
                               .arg(kLongitudClaveUsuario));
        if (o.claveBase.isEmpty())
            o.claveBase = pideOculta(QStringLiteral("Contraseña de las bases de datos: "));
        if (o.claveAcceso.isEmpty())
            o.claveAcceso = pideOculta(QStringLiteral("Contraseña de la base de usuarios: "));
    }
    // Noted from the options, because in the result these two are filled in either way; only the
    // supervisor's has a flag of its own there.
    const bool generaBase = o.claveBase.isEmpty();
    const bool generaAcceso = o.claveAcceso.isEmpty();
    const ResultadoInstalacion r = InstalaCarpetaDatos(o);
    if (!r.ok) {
        err << r.error << "\n";
        return 1;
    }
    out << "Carpeta de datos creada: " << QDir(carpeta).absolutePath() << "\n"
        << "Usuario supervisor: " << kUsuarioSupervisor << "\n";
    // Generated passwords are shown this once; the database passwords are also kept in
    // VornSoft.ini, readable only by its owner.
    if (r.supervisorGenerada) out << "Contraseña del supervisor: " << r.claveSupervisor << "\n";
    // Shown only when generated: one that the user chose is not repeated on the screen.
    if (generaBase) out << "Contraseña de las bases de datos: " << r.claveBase << "\n";
    if (generaAcceso) out << "Contraseña de la base de usuarios: " << r.claveAcceso << "\n";
    out << Qt::flush;
    return 0;
}

}  // namespace db
