// Posting to the accounting program at realistic sizes, next to the same work done by raw
// SQLite statements on the same company database: the invoice run over 10,000 invoices (each
// with a delivery note of two lines, its emission link and a sales-account row), the
// collections run over 30,000 collections, and the account adaptation over 100,000 customers
// and 300,000 invoice-register rows. The raw side gathers the same keys, reads each row again
// inside the transaction, notes every value that changes (its earlier notes deleted first, the
// notes found by posting through an index, as the program's), updates, and keeps the batch's
// posting-file lines in the database with its rows; after each commit the lines go to the file
// as the program writes them (the file replaced in one step by its twin, which is given only
// what it lacks, flushed), in batches of the same size.

#include <benchmark/benchmark.h>

#include "Ratio.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CrudoSqlite.h"
#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/vb/MsgBox.h"
#include "receivables/Contabilizacion.h"
#include "receivables/Plan2008.h"
#include "support/EngineFixture.h"

namespace {

int tamano(const char* variable, int defecto) {
    const int n = qEnvironmentVariableIntValue(variable);
    return n > 0 ? n : defecto;
}
const int kFacturas = tamano("CONTA_FACTURAS", 10000);
const int kCobros = tamano("CONTA_COBROS", 30000);
const int kClientesPlan = tamano("CONTA_CLIENTES", 100000);
const int kFactuPlan = tamano("CONTA_FACTU", 300000);
constexpr int kLote = 200;
constexpr int kClientes = 500;

QString cliente(int i) {
    return QStringLiteral("C%1").arg(i % kClientes, 5, 10, QLatin1Char('0'));
}
QString numero(int i) {
    return QStringLiteral("%1").arg(i, 6);
}

// The company with its data folder, CONTA folder and companies database.
struct Empresa {
    QTemporaryDir dir;
    std::unique_ptr<EmpresaMotor> motor;
    QString ruta() const { return dir.filePath("gesvornw.mdb"); }
    void abre() {
        motor = std::make_unique<EmpresaMotor>(ruta());
        db::Sesion& s = db::sesion();
        s.CarpetaDatos = dir.path();
        s.EmpresaActual = "0001";
        s.DecimalesImporte = "2";
        QDir().mkpath(dir.filePath("CONTA"));
        const QString empresas = dir.filePath("Empresas.mdb");
        if (!QFile::exists(empresas)) {
            db::CreaBaseDatos(empresas, db::BaseDatos::Empresas);
            dao::Database b = dao::Database::open(empresas);
            db::AnadeFila(b, "Empresas", {{"EmpCod", "0001"}, {"EmpNom", "VORN"}, {"EmpImpD", "2"},
                                          {"EmpCtaV", "7000"}, {"EmpAno", "2024"},
                                          {"EmpNomFile", "0001"}});
        }
        s.dbEmpresas = dao::Database::open(empresas);
        s.rsEmpresas = s.dbEmpresas.openTable("Empresas");
        s.rsEmpresas.setIndex("EmpCodKey");
        s.rsEmpresas.seek(dao::SeekOp::Equal, {"0001"});
    }
    void cierra() {
        db::sesion().rsEmpresas.close();
        db::sesion().dbEmpresas.close();
        motor.reset();
    }
};

void llenaFacturas(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    for (int i = 0; i < kClientes; ++i)
        e.alta("Clientes", {{"CliCod", cliente(i)}, {"CliNom", "CLIENTE"}, {"CliCta", "4300"},
                            {"CliPais", "N"}, {"CliCriterio", "N"}});
    const QDate f(2024, 3, 1);
    for (int i = 1; i <= kFacturas; ++i) {
        const QString n = numero(i), c = cliente(i), alb = numero(i + 500000);
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabSer", "A"}, {"CabPer", c},
                          {"CabNum", alb}, {"CabFec", f}, {"CabEst", "F"}, {"CabFac", n}});
        for (int l = 1; l <= 2; ++l)
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisSer", "A"}, {"HisPer", c},
                             {"HisDoc2", alb}, {"HisFec", f}, {"HisEst", "F"}, {"HisDoc3", n}});
        e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", c},
                          {"EmiAlb", alb}, {"EmiFac", n}, {"EmiEst", "F"}});
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", n}, {"FacCli", c},
                         {"FacFec", f}, {"FacEst", "Z"}, {"FacPro", "A"}, {"FacPag", "30"},
                         {"FacBru", 100.0 + i}, {"FacNet", 121.0 + i}});
        e.alta("Factu", {{"FacTip", "F"}, {"FacSer", "A"}, {"FacNum", n}, {"FacCli", c},
                         {"FacFec", f}, {"FacEst", "Z"}, {"FacPro", "A"}, {"FacPag", "30"},
                         {"FacBru", 100.0 + i}});
    }
    t.commit();
}

void llenaCobros(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    e.alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    e.alta("Bancos", {{"BanCod", "B1"}, {"BanCta", "5720"}});
    for (int i = 0; i < kClientes; ++i)
        e.alta("Clientes", {{"CliCod", cliente(i)}, {"CliNom", "CLIENTE"}, {"CliCta", "4300"},
                            {"CliPais", "N"}, {"CliCriterio", "N"}});
    for (int i = 1; i <= kCobros; ++i) {
        const QString n = numero(i), c = cliente(i);
        e.alta("Recibos", {{"RecSer", "A"}, {"RecCli", c}, {"RecRec", n}, {"RecFac", n}, {"RecEst", "Z"}});
        e.alta("Cobros", {{"CobCli", c}, {"CobSer", "A"}, {"CobFac", n}, {"CobFec", QDate(2024, 3, 1)},
                          {"CobRec", n}, {"CobVto", QDate(2024, 4, 1)}, {"CobImp", 10.0 + i},
                          {"CobEst", "C"}, {"CobBan", "B1"}, {"CobTip", "C"}, {"CobRem", ".."},
                          {"CobSEPA", "CORE"}});
        e.alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", n}, {"LiqCli", c}, {"LiqCob", "C"}});
    }
    t.commit();
}

receivables::RangoContable rango() {
    receivables::RangoContable r;
    r.serie = "A";
    r.cliente1 = cliente(0);
    r.cliente2 = "zzzzzz";
    r.docum1 = numero(1);
    r.docum2 = "999999";
    r.fecha1 = QDate(2024, 1, 1);
    r.fecha2 = QDate(2024, 12, 31);
    return r;
}

receivables::OpcionesContables opciones() {
    receivables::OpcionesContables o;
    o.parametros.Cartera = "4310";
    o.parametros.Diario = "D1";
    o.parametros.FechaCon = "31/03/24";
    return o;
}

template <class Llena, class Corre>
void nuestro(benchmark::State& state, Llena llena, Corre corre, int n) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        Empresa e;
        e.abre();
        llena(*e.motor);
        state.ResumeTiming();
        corre();
        state.PauseTiming();
        e.cierra();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ContabilizaFacturas(benchmark::State& state) {
    nuestro(state, llenaFacturas, [] {
        const auto r = receivables::ContabilizaFacturas(rango(), opciones());
        if (!r.bien || r.hechos != kFacturas) throw std::runtime_error("invoice run failed");
    }, kFacturas);
}

void BM_ContabilizaEfectos(benchmark::State& state) {
    nuestro(state, llenaCobros, [] {
        const auto r = receivables::ContabilizaEfectos(rango(), opciones());
        if (!r.bien || r.hechos != kCobros) throw std::runtime_error("collections run failed");
    }, kCobros);
}

// ------------------------------------------------------------------------- raw SQLite

using crudo::Crudo;

std::string col(sqlite3_stmt* st, int c) {
    const unsigned char* t = sqlite3_column_text(st, c);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// The whole row as a comma-separated line.
std::string linea(sqlite3_stmt* st, int columnas) {
    std::string l;
    for (int c = 0; c < columnas; ++c) {
        l += col(st, c);
        l += ',';
    }
    return l + "D1,31/03/24,\r\n";
}

struct Raw {
    Crudo c;
    std::string fichero;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* nota = nullptr;
    sqlite3_stmt* borra = nullptr;
    sqlite3_stmt* anotaPen = nullptr;
    sqlite3_stmt* leePen = nullptr;
    sqlite3_stmt* posPen = nullptr;
    sqlite3_stmt* borraPen = nullptr;
    std::string pendiente;

    // A document's notes left by an earlier posting go before it is noted again.
    void borraNotas(const std::string& clave) {
        crudo::texto(borra, 1, clave);
        crudo::corre(borra);
    }

    void abre(const QString& ruta, const QString& carpeta, const char* nombre) {
        c.abre(ruta);
        c.exec("CREATE TABLE IF NOT EXISTS NotCrudo (IdNot INTEGER PRIMARY KEY, NotCla TEXT, NotTab "
               "TEXT, NotFil INTEGER, NotCam TEXT, NotAnt TEXT)");
        // Notes are found by their posting's key, as the program's are (to take it back).
        c.exec("CREATE INDEX IF NOT EXISTS NotCrudoCla ON NotCrudo (NotCla)");
        begin = c.prepara("BEGIN IMMEDIATE");
        borra = c.prepara("DELETE FROM NotCrudo WHERE NotCla = ?1");
        commit = c.prepara("COMMIT");
        nota = c.prepara("INSERT INTO NotCrudo (NotCla, NotTab, NotFil, NotCam, NotAnt) VALUES (?1, ?2, ?3, ?4, ?5)");
        // The batch's lines kept in the database with its rows until its file holds them.
        c.exec("CREATE TABLE IF NOT EXISTS PenCrudo (IdPen INTEGER PRIMARY KEY, PenFic TEXT, PenPos REAL, "
               "PenTex TEXT)");
        anotaPen = c.prepara("INSERT INTO PenCrudo (PenFic, PenTex) VALUES (?1, ?2)");
        leePen = c.prepara("SELECT IdPen, PenTex FROM PenCrudo WHERE PenFic = ?1 ORDER BY IdPen");
        posPen = c.prepara("UPDATE PenCrudo SET PenPos = ?1 WHERE IdPen = ?2");
        borraPen = c.prepara("DELETE FROM PenCrudo WHERE IdPen = ?1");
        fichero = (carpeta + "/CONTA/").toStdString() + nombre;
    }
    // The batch's lines noted, the batch committed, then its file completed.
    void confirma() {
        crudo::texto(anotaPen, 1, fichero);
        crudo::texto(anotaPen, 2, pendiente);
        crudo::corre(anotaPen);
        crudo::corre(commit);
        pendiente.clear();
        vuelca();
    }
    void anota(const std::string& clave, const char* tabla, sqlite3_int64 id, const char* campo,
               const std::string& antes) {
        crudo::texto(nota, 1, clave);
        sqlite3_bind_text(nota, 2, tabla, -1, SQLITE_STATIC);
        sqlite3_bind_int64(nota, 3, id);
        sqlite3_bind_text(nota, 4, campo, -1, SQLITE_STATIC);
        crudo::texto(nota, 5, antes);
        crudo::corre(nota);
    }
    // As the program completes a posting file: under the file's lock the pending lines read
    // back, their position noted, the new content made in the file's twin (what the twin lacks
    // of the file, then the new lines; the twin trusted when the note in the lock file matches
    // the file and the twin), flushed, renamed over the file, the file's former body kept as
    // the next twin, the folder flushed, the note written, the pending lines deleted.
    void vuelca() {
        const std::string carpeta = fichero.substr(0, fichero.rfind('/'));
        const std::string nombre = fichero.substr(fichero.rfind('/') + 1);
        const std::string gemelo = carpeta + "/." + nombre + ".gemelo", previo = carpeta + "/." + nombre + ".previo";
        const int cerrojo = ::open((carpeta + "/." + nombre + ".bloqueo").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ::flock(cerrojo, LOCK_EX);
        std::vector<std::pair<sqlite3_int64, std::string>> filas;
        crudo::texto(leePen, 1, fichero);
        while (sqlite3_step(leePen) == SQLITE_ROW) filas.push_back({sqlite3_column_int64(leePen, 0), col(leePen, 1)});
        sqlite3_reset(leePen);
        struct stat st {};
        const bool hay = ::stat(fichero.c_str(), &st) == 0;
        const off_t tamano = hay ? st.st_size : 0;
        std::string nuevos;
        for (const auto& [id, texto] : filas) {
            sqlite3_bind_double(posPen, 1, double(tamano + off_t(nuevos.size())));
            sqlite3_bind_int64(posPen, 2, id);
            crudo::corre(posPen);
            nuevos += texto;
        }
        const int viejo = ::open(fichero.c_str(), O_RDONLY | O_CLOEXEC);
        char nota[256] = {};
        unsigned long long ino = 0, inoG = 0, dev = 0;
        long long t = -1, s = 0, ns = 0, tg = -1;
        if (::pread(cerrojo, nota, sizeof nota - 1, 0) > 0)
            std::sscanf(nota, "gemelo %llu %llu %lld %lld %lld %llu %lld", &dev, &ino, &t, &s, &ns, &inoG, &tg);
        struct stat sg {};
        off_t tiene = -1;
        int fd = -1;
        if (hay && ino == st.st_ino && t == st.st_size && s == st.st_mtim.tv_sec && ns == st.st_mtim.tv_nsec &&
            ::stat(gemelo.c_str(), &sg) == 0 && sg.st_ino == inoG && sg.st_size >= tg && tg <= tamano) {
            fd = ::open(gemelo.c_str(), O_WRONLY | O_CLOEXEC);
            // Written to only while nobody has it open (a write lease taken and given back).
            if (::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
                ::fcntl(fd, F_SETLEASE, F_UNLCK);
                if (sg.st_size != tg && ::ftruncate(fd, tg) != 0) std::abort();
                tiene = tg;
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd < 0) {
            ::unlink(gemelo.c_str());
            fd = ::open(gemelo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            tiene = 0;
        }
        if (viejo >= 0) {
            loff_t desde = tiene, hacia = tiene;
            while (desde < tamano && ::copy_file_range(viejo, &desde, fd, &hacia, size_t(tamano - desde), 0) > 0) {
            }
            ::close(viejo);
        }
        ::lseek(fd, tamano, SEEK_SET);
        if (::write(fd, nuevos.data(), nuevos.size()) != ssize_t(nuevos.size())) std::abort();
        ::fsync(fd);
        ::close(fd);
        ::unlink(previo.c_str());
        const bool guardado = hay && ::link(fichero.c_str(), previo.c_str()) == 0;
        ::rename(gemelo.c_str(), fichero.c_str());
        if (guardado) ::rename(previo.c_str(), gemelo.c_str());
        else ::close(::open(gemelo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        const int dir = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(dir);
        ::close(dir);
        if (::stat(fichero.c_str(), &st) == 0 && ::stat(gemelo.c_str(), &sg) == 0) {
            const int n = std::snprintf(nota, sizeof nota, "gemelo %llu %llu %lld %lld %lld %llu %lld\n",
                                        static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                                        static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                                        static_cast<long long>(st.st_mtim.tv_nsec), static_cast<unsigned long long>(sg.st_ino),
                                        static_cast<long long>(sg.st_size));
            if (::pwrite(cerrojo, nota, size_t(n), 0) != n) std::abort();
        }
        for (const auto& [id, texto] : filas) {
            sqlite3_bind_int64(borraPen, 1, id);
            crudo::corre(borraPen);
        }
        ::flock(cerrojo, LOCK_UN);
        ::close(cerrojo);
    }
    void cierra() {
        for (sqlite3_stmt* s : {begin, commit, nota, borra, anotaPen, leePen, posPen, borraPen}) sqlite3_finalize(s);
        sqlite3_close(c.db);
    }
};

std::vector<sqlite3_int64> ids(sqlite3_stmt* st) {
    std::vector<sqlite3_int64> r;
    while (sqlite3_step(st) == SQLITE_ROW) r.push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    return r;
}

void BM_CrudoFacturas(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        Empresa e;
        e.abre();
        llenaFacturas(*e.motor);
        e.cierra();
        Raw r;
        r.abre(e.ruta(), e.dir.path(), "0001.VEN");
        auto& c = r.c;
        sqlite3_stmt* reune = c.prepara(
            "SELECT IdFac FROM Factu WHERE FacTip = 'C' AND FacSer = 'A' AND FacEst = 'Z' ORDER BY "
            "FacNum, FacCli, IdFac");
        sqlite3_stmt* fila = c.prepara("SELECT * FROM Factu WHERE IdFac = ?1");
        sqlite3_stmt* emi = c.prepara("SELECT IdEmi, EmiEst, EmiAlb FROM EmiFac WHERE EmiTip = 'C' AND EmiDef = 'A' AND EmiSer = ?1 AND EmiFac = ?2");
        sqlite3_stmt* cab = c.prepara("SELECT IdCab, CabEst, CabFac, CabNum FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND CabSer = ?1 AND CabPer = ?2 AND CabNum = ?3");
        sqlite3_stmt* his = c.prepara("SELECT IdHis, HisEst, HisDoc3 FROM Histo WHERE HisTip = 'C' AND HisDef = 'A' AND HisSer = ?1 AND HisPer = ?2 AND HisDoc2 = ?3");
        sqlite3_stmt* suma = c.prepara("SELECT SUM(FacBru) FROM Factu WHERE FacTip = 'F' AND FacSer = ?1 AND FacNum = ?2 AND FacEst = 'Z'");
        sqlite3_stmt* cli = c.prepara("SELECT * FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* filasF = c.prepara("SELECT IdFac FROM Factu WHERE FacTip = 'F' AND FacSer = ?1 AND FacNum = ?2 AND FacCli >= ?3");
        sqlite3_stmt* updFac = c.prepara("UPDATE Factu SET FacEst = 'C' WHERE IdFac = ?1");
        sqlite3_stmt* updEmi = c.prepara("UPDATE EmiFac SET EmiEst = 'C' WHERE IdEmi = ?1");
        sqlite3_stmt* updCab = c.prepara("UPDATE Cabece SET CabEst = 'C', CabFac = ?2 WHERE IdCab = ?1");
        sqlite3_stmt* updHis = c.prepara("UPDATE Histo SET HisEst = 'C', HisDoc3 = ?2 WHERE IdHis = ?1");
        state.ResumeTiming();
        const std::vector<sqlite3_int64> claves = ids(reune);
        const int columnas = 34;
        for (size_t desde = 0; desde < claves.size(); desde += kLote) {
            crudo::corre(r.begin);
            for (size_t k = desde; k < std::min(claves.size(), desde + kLote); ++k) {
                const std::string clave = "F" + std::to_string(claves[k]);
                r.borraNotas(clave);
                sqlite3_bind_int64(fila, 1, claves[k]);
                sqlite3_step(fila);
                const std::string ser = col(fila, 2), num = col(fila, 3), per = col(fila, 5);
                std::string l = linea(fila, columnas);
                const std::string est = col(fila, 8);
                sqlite3_reset(fila);
                crudo::texto(emi, 1, ser);
                crudo::texto(emi, 2, num);
                while (sqlite3_step(emi) == SQLITE_ROW) {
                    const sqlite3_int64 idEmi = sqlite3_column_int64(emi, 0);
                    crudo::texto(cab, 1, ser);
                    crudo::texto(cab, 2, per);
                    crudo::texto(cab, 3, col(emi, 2));
                    if (sqlite3_step(cab) == SQLITE_ROW) {
                        const sqlite3_int64 idCab = sqlite3_column_int64(cab, 0);
                        r.anota(clave, "Cabece", idCab, "CabEst", col(cab, 1));
                        if (col(cab, 2) != num) r.anota(clave, "Cabece", idCab, "CabFac", col(cab, 2));
                        const std::string cabNum = col(cab, 3);
                        sqlite3_reset(cab);
                        sqlite3_bind_int64(updCab, 1, idCab);
                        crudo::texto(updCab, 2, num);
                        crudo::corre(updCab);
                        crudo::texto(his, 1, ser);
                        crudo::texto(his, 2, per);
                        crudo::texto(his, 3, cabNum);
                        std::vector<std::pair<sqlite3_int64, std::string>> lineas;
                        while (sqlite3_step(his) == SQLITE_ROW) {
                            lineas.push_back({sqlite3_column_int64(his, 0), col(his, 1)});
                            if (col(his, 2) != num)
                                r.anota(clave, "Histo", sqlite3_column_int64(his, 0), "HisDoc3", col(his, 2));
                        }
                        sqlite3_reset(his);
                        for (const auto& [idHis, antes] : lineas) {
                            r.anota(clave, "Histo", idHis, "HisEst", antes);
                            sqlite3_bind_int64(updHis, 1, idHis);
                            crudo::texto(updHis, 2, num);
                            crudo::corre(updHis);
                        }
                    } else {
                        sqlite3_reset(cab);
                    }
                    r.anota(clave, "EmiFac", idEmi, "EmiEst", col(emi, 1));
                    sqlite3_bind_int64(updEmi, 1, idEmi);
                    crudo::corre(updEmi);
                }
                sqlite3_reset(emi);
                r.anota(clave, "Factu", claves[k], "FacEst", est);
                sqlite3_bind_int64(updFac, 1, claves[k]);
                crudo::corre(updFac);
                crudo::texto(suma, 1, ser);
                crudo::texto(suma, 2, num);
                benchmark::DoNotOptimize(crudo::corre(suma));
                crudo::texto(cli, 1, per);
                sqlite3_step(cli);
                l += col(cli, 1) + "," + col(cli, 3) + "\r\n";
                sqlite3_reset(cli);
                r.pendiente += l;
                crudo::texto(filasF, 1, ser);
                crudo::texto(filasF, 2, num);
                crudo::texto(filasF, 3, per);
                for (const sqlite3_int64 idF : ids(filasF)) {
                    sqlite3_bind_int64(fila, 1, idF);
                    sqlite3_step(fila);
                    r.pendiente += linea(fila, columnas);
                    r.anota(clave, "Factu", idF, "FacEst", col(fila, 8));
                    sqlite3_reset(fila);
                    sqlite3_bind_int64(updFac, 1, idF);
                    crudo::corre(updFac);
                }
            }
            r.confirma();
        }
        state.PauseTiming();
        for (sqlite3_stmt* s : {reune, fila, emi, cab, his, suma, cli, filasF, updFac, updEmi, updCab, updHis})
            sqlite3_finalize(s);
        r.cierra();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFacturas);
}

void BM_CrudoEfectos(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        Empresa e;
        e.abre();
        llenaCobros(*e.motor);
        e.cierra();
        Raw r;
        r.abre(e.ruta(), e.dir.path(), "0001.EFE");
        auto& c = r.c;
        sqlite3_stmt* reune = c.prepara(
            "SELECT IdCob FROM Cobros WHERE CobSer = 'A' AND CobEst = 'C' ORDER BY CobCli, CobVto, "
            "CobRec, IdCob");
        sqlite3_stmt* fila = c.prepara("SELECT * FROM Cobros WHERE IdCob = ?1");
        sqlite3_stmt* rec = c.prepara("SELECT IdRec, RecEst FROM Recibos WHERE RecSer = ?1 AND RecCli = ?2 AND RecRec = ?3");
        sqlite3_stmt* ban = c.prepara("SELECT BanCta FROM Bancos WHERE BanCod = ?1");
        sqlite3_stmt* cli = c.prepara("SELECT * FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* otros = c.prepara("SELECT COUNT(*) FROM Cobros WHERE CobSer = ?1 AND CobCli = ?2 AND CobFac = ?3 AND CobEst <> 'Z'");
        sqlite3_stmt* liq = c.prepara("SELECT IdLiq, LiqCob FROM Liquida WHERE LiqSer = ?1 AND LiqFac = ?2 AND LiqCli = ?3");
        sqlite3_stmt* updCob = c.prepara("UPDATE Cobros SET CobEst = 'Z' WHERE IdCob = ?1");
        sqlite3_stmt* updRec = c.prepara("UPDATE Recibos SET RecEst = 'C' WHERE IdRec = ?1");
        sqlite3_stmt* updLiq = c.prepara("UPDATE Liquida SET LiqCob = 'Z' WHERE IdLiq = ?1");
        state.ResumeTiming();
        const std::vector<sqlite3_int64> claves = ids(reune);
        for (size_t desde = 0; desde < claves.size(); desde += kLote) {
            crudo::corre(r.begin);
            for (size_t k = desde; k < std::min(claves.size(), desde + kLote); ++k) {
                const std::string clave = "C" + std::to_string(claves[k]);
                r.borraNotas(clave);
                sqlite3_bind_int64(fila, 1, claves[k]);
                sqlite3_step(fila);
                const std::string per = col(fila, 1), banco = col(fila, 2), ser = col(fila, 3),
                                  fac = col(fila, 4), recibo = col(fila, 7), est = col(fila, 10);
                std::string l = linea(fila, 13);
                sqlite3_reset(fila);
                r.anota(clave, "Cobros", claves[k], "CobEst", est);
                sqlite3_bind_int64(updCob, 1, claves[k]);
                crudo::corre(updCob);
                crudo::texto(rec, 1, ser);
                crudo::texto(rec, 2, per);
                crudo::texto(rec, 3, recibo);
                if (sqlite3_step(rec) == SQLITE_ROW) {
                    const sqlite3_int64 idRec = sqlite3_column_int64(rec, 0);
                    r.anota(clave, "Recibos", idRec, "RecEst", col(rec, 1));
                    sqlite3_reset(rec);
                    sqlite3_bind_int64(updRec, 1, idRec);
                    crudo::corre(updRec);
                } else {
                    sqlite3_reset(rec);
                }
                crudo::texto(ban, 1, banco);
                sqlite3_step(ban);
                const std::string cta = col(ban, 0);
                sqlite3_reset(ban);
                crudo::texto(cli, 1, per);
                sqlite3_step(cli);
                r.pendiente += "TELVAR," + col(cli, 40) + "," + cta + "," + l;
                sqlite3_reset(cli);
                crudo::texto(otros, 1, ser);
                crudo::texto(otros, 2, per);
                crudo::texto(otros, 3, fac);
                if (crudo::corre(otros) == 0) {
                    crudo::texto(liq, 1, ser);
                    crudo::texto(liq, 2, fac);
                    crudo::texto(liq, 3, per);
                    std::vector<std::pair<sqlite3_int64, std::string>> filas;
                    while (sqlite3_step(liq) == SQLITE_ROW) filas.push_back({sqlite3_column_int64(liq, 0), col(liq, 1)});
                    sqlite3_reset(liq);
                    for (const auto& [idLiq, antes] : filas) {
                        r.anota(clave, "Liquida", idLiq, "LiqCob", antes);
                        sqlite3_bind_int64(updLiq, 1, idLiq);
                        crudo::corre(updLiq);
                    }
                }
            }
            r.confirma();
        }
        state.PauseTiming();
        for (sqlite3_stmt* s : {reune, fila, rec, ban, cli, otros, liq, updCob, updRec, updLiq})
            sqlite3_finalize(s);
        r.cierra();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCobros);
}

// ------------------------------------------------------------------------- account codes

void llenaPlan(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    for (int i = 0; i < kClientesPlan; ++i)
        e.alta("Clientes", {{"CliCod", QStringLiteral("K%1").arg(i, 7, 10, QLatin1Char('0'))},
                            {"CliCta", QStringLiteral("43%1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
                            {"CliPais", "N"}, {"CliCriterio", "N"}});
    for (int i = 0; i < kFactuPlan; ++i)
        e.alta("Factu", {{"FacTip", i % 3 ? "F" : "C"}, {"FacSer", "A"}, {"FacNum", numero(i)},
                         {"FacCli", "K"}, {"FacCta", QStringLiteral("70%1").arg(i % 100, 2, 10, QLatin1Char('0'))}});
    t.commit();
}

void BM_Plan2008(benchmark::State& state) {
    nuestro(state, llenaPlan, [] {
        const auto r = receivables::AdaptaPlanContable2008(2, 8);
        if (!r.bien) throw std::runtime_error("adaptation failed");
    }, kClientesPlan + kFactuPlan);
}

void BM_CrudoPlan2008(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Empresa e;
        e.abre();
        llenaPlan(*e.motor);
        e.cierra();
        Crudo c;
        c.abre(e.ruta());
        Crudo emp;
        emp.abre(e.dir.filePath("Empresas.mdb"));
        state.ResumeTiming();
        emp.exec("BEGIN IMMEDIATE");
        c.exec("BEGIN IMMEDIATE");
        for (const char* campo : {"EmpCtaV", "EmpCtaD1", "EmpCtaD2", "EmpCtaP", "EmpCtaG", "EmpCtaF"}) {
            const std::string f = campo;
            emp.exec(("UPDATE Empresas SET " + f + " = substr(" + f + ", 1, 2) || substr('000000000000', 1, 8 - length(" + f + ")) || substr(" + f + ", 3) WHERE " + f + " <> '' AND length(" + f + ") >= 2 AND length(" + f + ") < 8 AND EmpCod = '0001'").c_str());
        }
        for (const auto& [t, f] : {std::pair<std::string, std::string>{"Clientes", "CliCta"}, {"Prove", "ProCta"}, {"Familias", "FamCta"}, {"Bancos", "BanCta"}, {"Factu", "FacCta"}, {"Liquida", "LiqCue"}}) {
            sqlite3_stmt* n = c.prepara("SELECT COUNT(*) FROM " + t + " WHERE " + f + " <> '' AND length(" + f + ") < 2");
            benchmark::DoNotOptimize(crudo::corre(n));
            sqlite3_finalize(n);
            c.exec(("UPDATE " + t + " SET " + f + " = substr(" + f + ", 1, 2) || substr('000000000000', 1, 8 - length(" + f + ")) || substr(" + f + ", 3) WHERE " + f + " <> '' AND length(" + f + ") >= 2 AND length(" + f + ") < 8").c_str());
        }
        c.exec("COMMIT");
        emp.exec("COMMIT");
        state.PauseTiming();
        sqlite3_close(c.db);
        sqlite3_close(emp.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kClientesPlan + kFactuPlan));
}

} // namespace

BENCHMARK(BM_ContabilizaFacturas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CrudoFacturas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ContabilizaEfectos)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CrudoEfectos)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Plan2008)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CrudoPlan2008)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::razon("contabilizar " + std::to_string(kFacturas) + " facturas (albarán de 2 líneas, cuenta de ventas)",
                 "BM_ContabilizaFacturas", "BM_CrudoFacturas");
    bench::razon("contabilizar " + std::to_string(kCobros) + " efectos con recibo y liquidación",
                 "BM_ContabilizaEfectos", "BM_CrudoEfectos");
    bench::razon("adaptar cuentas 2008: " + std::to_string(kClientesPlan) + " clientes y " +
                     std::to_string(kFactuPlan) + " filas de Factu",
                 "BM_Plan2008", "BM_CrudoPlan2008");
    return bench::ejecuta(argc, argv);
}
