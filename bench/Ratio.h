#pragma once
// Ratios of our layers to the same work done raw. Each benchmark program names its pairs
// (ours, raw) with `razon()`; `ejecuta()` runs every benchmark with its repetitions
// interleaved at random (so that the raw side runs both before and after ours and a change of
// machine load falls on both), then prints per pair one line
//   ratio|<label>|<ours median>|<raw median>|<min>|<median>|<max>|<cpu min>|<cpu median>|<cpu max>
// where min/median/max are of the ratio ours/raw of each repetition with its raw counterpart
// of the same index, first of wall time, then of CPU time (the benchmark thread's; "-" for a
// whole process timed from outside). A pair
// named with `absoluto()` has no raw side doing the same work: its line reads
//   absolute|<label>|<ours median>|<reference median>|<min>|<median>|<max>|<cpu min>|<cpu median>|<cpu max>
// and the figure is to be read as ours alone, the reference only showing the floor.
// bench/run.sh gathers these lines into the README's table.
//
// `ejecutaEnRondas()` runs the pairs instead in rounds, each round every pair once with ours
// and its raw side one right after the other (which of them first alternating from round to
// round): a repetition is then paired with the raw one run beside it, not with one run minutes
// apart under another load. Its benchmarks are registered with one repetition each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <sqlite3.h>

namespace bench {

// SQLite set up once, before its first use in the process, as the program's own handles use
// it: no mutex per connection (the layer opens every handle SQLITE_OPEN_NOMUTEX; a raw side
// taking that mutex on every call would pay for work ours does not do) and no allocation
// counters (the layer turns them off at its first opening, which otherwise would hold only when
// ours opens a database before the raw side does).
inline const bool kSqliteComoElPrograma = [] {
    const int a = sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    const int b = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (a != SQLITE_OK || b != SQLITE_OK) {
        std::fprintf(stderr, "SQLite configured after its first use (%d, %d)\n", a, b);
        std::abort();
    }
    return true;
}();

struct Par {
    std::string etiqueta, nuestro, crudo;
    bool absoluto = false;
};

inline std::vector<Par>& pares()
{
    static std::vector<Par> p;
    return p;
}

// `nuestro` and `crudo` are benchmark function names (without "/repeats:..." and the like),
// followed by "/<argument>" for a benchmark with arguments.
inline void razon(const std::string& etiqueta, const std::string& nuestro, const std::string& crudo)
{
    pares().push_back({etiqueta, nuestro, crudo, false});
}

// A figure without a raw side doing the same work (a window against no window, a process
// against a bare one): printed as "absolute", `referencia` only as the floor beside it.
inline void absoluto(const std::string& etiqueta, const std::string& nuestro, const std::string& referencia)
{
    pares().push_back({etiqueta, nuestro, referencia, true});
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool color) : ConsoleReporter(color ? OO_Defaults : OO_Tabular) {}

    // Per benchmark, the time of each repetition by its index (a run may be reported twice).
    std::map<std::string, std::map<int64_t, double>> porRepeticion, cpuPorRepeticion;
    std::map<std::string, std::vector<double>> tiempos, cpus;
    std::map<std::string, std::string> unidades;
    // Benchmarks timed by hand (a whole process measured from outside): their CPU time is
    // only this process waiting, so they get no CPU ratio.
    std::map<std::string, bool> aMano;
    // Run in rounds: each run of a benchmark counted in the order run, its repetition index
    // being always the first; the machine described once.
    bool enRondas = false;
    std::map<std::string, int64_t> vecesCorrido;
    bool contextoDado = false;

    bool ReportContext(const Context& context) override
    {
        if (enRondas && contextoDado)
            return true;
        contextoDado = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> mostrar;
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                // A benchmark with arguments is named with them: "BM_Emision/1".
                const std::string nombre =
                    r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
                const int64_t i = enRondas ? vecesCorrido[nombre]++ : r.repetition_index;
                porRepeticion[nombre][i] = r.GetAdjustedRealTime();
                cpuPorRepeticion[nombre][i] = r.GetAdjustedCPUTime();
                unidades[nombre] = benchmark::GetTimeUnitString(r.time_unit);
                aMano[nombre] = r.run_name.time_type == "manual_time";
            }
            if (r.run_type == Run::RT_Aggregate || r.repetitions <= 1)
                mostrar.push_back(r);
        }
        if (!mostrar.empty())
            ConsoleReporter::ReportRuns(mostrar);
    }
};

// A time in the unit that reads best ("17.5 s", "7.79 µs").
inline std::string legible(double valor, const std::string& unidad)
{
    double s = valor * (unidad == "ns" ? 1e-9 : unidad == "us" ? 1e-6 : unidad == "ms" ? 1e-3 : 1.0);
    char buf[32];
    if (s >= 1)
        std::snprintf(buf, sizeof buf, "%.3g s", s);
    else if (s >= 1e-3)
        std::snprintf(buf, sizeof buf, "%.3g ms", s * 1e3);
    else if (s >= 1e-6)
        std::snprintf(buf, sizeof buf, "%.3g µs", s * 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.3g ns", s * 1e9);
    return buf;
}

inline double mediana(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Whether the output is in colour: as the command line says, else when it goes to a terminal.
inline bool colorPedido(int argc, char** argv)
{
    bool color = isatty(fileno(stdout));
    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "benchmark_color="))
            color = std::strstr(argv[i], "=true") || std::strstr(argv[i], "=yes") || std::strstr(argv[i], "=auto");
    return color;
}

// Prints the ratio lines of the runs `rep` gathered.
inline void imprimeRazones(RatioReporter& rep)
{
    for (const auto& [nombre, tiempos] : rep.porRepeticion)
        for (const auto& [i, t] : tiempos)
            rep.tiempos[nombre].push_back(t);
    for (const auto& [nombre, tiempos] : rep.cpuPorRepeticion)
        for (const auto& [i, t] : tiempos)
            rep.cpus[nombre].push_back(t);
    for (const Par& p : pares()) {
        const auto a = rep.tiempos.find(p.nuestro);
        const auto b = rep.tiempos.find(p.crudo);
        if (a == rep.tiempos.end() || b == rep.tiempos.end() || a->second.empty() || b->second.empty())
            continue;
        // Raw times in the unit of ours.
        auto escala = [](const std::string& u) {
            return u == "ns" ? 1e-9 : u == "us" ? 1e-6 : u == "ms" ? 1e-3 : 1.0;
        };
        const double k = escala(rep.unidades[p.crudo]) / escala(rep.unidades[p.nuestro]);
        // Ratios ours/raw of each repetition with its raw counterpart of the same index.
        const auto razones = [&](const std::vector<double>& a, const std::vector<double>& b) {
            std::vector<double> r;
            const size_t m = std::min(a.size(), b.size());
            for (size_t i = 0; i < m; ++i)
                r.push_back(b[i] > 0 ? a[i] / (b[i] * k) : 0);
            if (a.size() != b.size() || r.empty())
                r = {mediana(b) > 0 ? mediana(a) / (mediana(b) * k) : 0};
            return r;
        };
        const std::vector<double> pared = razones(a->second, b->second);
        const std::vector<double> cpu = razones(rep.cpus[p.nuestro], rep.cpus[p.crudo]);
        char cpus[64] = "-|-|-";
        if (!rep.aMano[p.nuestro] && !rep.aMano[p.crudo])
            std::snprintf(cpus, sizeof cpus, "%.3f|%.3f|%.3f", *std::min_element(cpu.begin(), cpu.end()),
                          mediana(cpu), *std::max_element(cpu.begin(), cpu.end()));
        const std::string u = rep.unidades[p.nuestro];
        std::printf("%s|%s|%s|%s|%.3f|%.3f|%.3f|%s\n", p.absoluto ? "absolute" : "ratio", p.etiqueta.c_str(),
                    legible(mediana(a->second), u).c_str(), legible(mediana(b->second) * k, u).c_str(),
                    *std::min_element(pared.begin(), pared.end()), mediana(pared),
                    *std::max_element(pared.begin(), pared.end()), cpus);
    }
    std::fflush(stdout);
}

// Runs the benchmarks (repetitions interleaved unless the command line says otherwise) and
// prints the ratio lines.
inline int ejecuta(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    static char intercala[] = "--benchmark_enable_random_interleaving=true";
    bool dado = false;
    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "random_interleaving"))
            dado = true;
    if (!dado)
        args.insert(args.begin() + 1, intercala);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    RatioReporter rep(colorPedido(argc, argv));
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();
    imprimeRazones(rep);
    return 0;
}

// Runs the named pairs in `rondas` rounds (see above) and prints their ratio lines. The pairs
// are taken in another order each round; a benchmark in no pair is not run. A filter on the
// command line (--benchmark_filter=<regex>, "-" before it to leave out what it matches) keeps
// the benchmarks it selects.
inline int ejecutaEnRondas(int argc, char** argv, int rondas)
{
    std::string filtro;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0)
            filtro = argv[i] + 19;
    const bool niega = !filtro.empty() && filtro[0] == '-';
    const std::regex re(niega ? filtro.substr(1) : filtro.empty() ? std::string(".") : filtro,
                        std::regex::extended);
    const auto elegido = [&](const std::string& nombre) {
        return std::regex_search(nombre, re) != niega;
    };
    int n = argc;
    benchmark::Initialize(&n, argv);
    RatioReporter rep(colorPedido(argc, argv));
    rep.enRondas = true;
    // A benchmark's runs are named after it, then "/<argument>" and "/min_time:..." and the like.
    const auto patron = [](const std::string& nombre) {
        std::string p = "^";
        for (const char c : nombre) {
            if (std::strchr(".[]{}()\\*+?|^$", c))
                p += '\\';
            p += c;
        }
        return p + "(/|$)";
    };
    std::vector<size_t> orden(pares().size());
    for (size_t i = 0; i < orden.size(); ++i)
        orden[i] = i;
    std::mt19937 azar(std::random_device{}());
    for (int r = 0; r < rondas; ++r) {
        std::shuffle(orden.begin(), orden.end(), azar);
        // Pairs sharing our side kept together, so that each raw side runs beside it.
        std::map<std::string, size_t> primero;
        for (size_t j = 0; j < orden.size(); ++j)
            primero.emplace(pares()[orden[j]].nuestro, j);
        std::stable_sort(orden.begin(), orden.end(), [&](size_t x, size_t y) {
            return primero[pares()[x].nuestro] < primero[pares()[y].nuestro];
        });
        std::set<std::string> corridos; // this round's
        for (const size_t i : orden) {
            const Par& p = pares()[i];
            const std::string lados[2] = {r % 2 ? p.crudo : p.nuestro, r % 2 ? p.nuestro : p.crudo};
            for (const std::string& lado : lados)
                if (elegido(lado) && corridos.insert(lado).second)
                    benchmark::RunSpecifiedBenchmarks(&rep, patron(lado));
        }
    }
    benchmark::Shutdown();
    imprimeRazones(rep);
    return 0;
}

// Per benchmark, in the order run: the CPU time of its database part alone (a run that builds
// files or PDFs between its statements takes their CPU time out).
inline std::map<std::string, std::vector<double>>& cpuBaseDatos()
{
    static std::map<std::string, std::vector<double>> m;
    return m;
}

// "cpu|<label>|<ours median>|<raw median>|<min>|<median>|<max>" of the ratios ours/raw of the
// database part's CPU time, repetition by repetition.
inline void imprimeCpu(const char* etiqueta, const char* nuestro, const char* crudo)
{
    const std::vector<double>& a = cpuBaseDatos()[nuestro];
    const std::vector<double>& b = cpuBaseDatos()[crudo];
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return;
    std::vector<double> r, x(a.begin(), a.begin() + long(n)), y(b.begin(), b.begin() + long(n));
    for (size_t i = 0; i < n; ++i) r.push_back(a[i] / b[i]);
    const auto mediana = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("cpu|%s|%.0f ms|%.0f ms|%.3f|%.3f|%.3f\n", etiqueta, mediana(x) / 1e6, mediana(y) / 1e6,
                *std::min_element(r.begin(), r.end()), mediana(r), *std::max_element(r.begin(), r.end()));
}

}  // namespace bench
