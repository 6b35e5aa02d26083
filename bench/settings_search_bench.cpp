// The settings-file search side by side: the floor (read the file and widen
// it), our whole path, our Search alone (and the plain machine), std::regex,
// PCRE2 interpreted and JIT-compiled, and RE2, over generated settings files
// of 4 KiB to 16 MiB in five cases.
//
// Every engine first runs once per file in a child process of its own, with
// a time limit: there its answer is checked, its peak memory (and for ours the
// peak backtracking stack) is taken, and a crash or an overrun is recorded as
// such. Only engines that answered correctly are then timed, in process, by
// Google Benchmark; the medians go into a Markdown table and a data file for
// the plot.
//
// Usage: settings_search_bench [--dir DIR] [--out-md FILE] [--out-dat FILE]
//                              [--probe-limit SECONDS] [benchmark flags]
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/search_engines.h"
#include "bench/settings_file.h"

namespace {

constexpr std::size_t kSizes[] = {4u << 10, 64u << 10, 1u << 20, 16u << 20};

std::string SizeName(std::size_t size) {
    if (size >= (1u << 20)) return std::to_string(size >> 20) + " MiB";
    return std::to_string(size >> 10) + " KiB";
}

std::string FilePath(const std::string& dir, SettingsCase c, std::size_t size) {
    return dir + "/settings-" + SettingsCaseLetter(c) + "-" + std::to_string(size) + ".xml";
}

// ---- the child: one checked run ----

int Probe(const std::string& engineName, const std::string& path, const std::string& expected, int limit) {
    Engine engine;
    if (!EngineFromName(engineName, engine)) return 3;
    SearchInput input;
    input.path = path;
    PrepareInput(engine, input);
    alarm(static_cast<unsigned>(limit));  // an overrun ends the child with SIGALRM
    WideString found;
    std::size_t stackBytes = 0;
    const auto begin = std::chrono::steady_clock::now();
    RunEngine(engine, input, found, stackBytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    alarm(0);
    // The high-water mark of this process's own memory (getrusage would count
    // the parent's too, which the child was forked from).
    long peakKb = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) peakKb = std::atol(line.c_str() + 6);
    }
    const std::string answer(found.begin(), found.end());  // ASCII answers; others only need to differ
    if (answer != expected) {
        std::printf("wrong %s\n", answer.substr(0, 40).c_str());
        return 0;
    }
    std::printf("ok %.9f %ld %zu\n", seconds, peakKb, stackBytes);
    return 0;
}

// ---- the parent ----

struct ProbeResult {
    std::string status = "not run";  // ok, wrong answer, crash (...), > N s, not run (...)
    double seconds = 0;
    long maxRssKb = 0;
    std::size_t stackBytes = 0;
};

ProbeResult RunProbe(const std::string& self, Engine engine, const std::string& path, const std::string& expected,
                     int limit) {
    ProbeResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const std::string limitText = std::to_string(limit);
        execl(self.c_str(), self.c_str(), "--probe", EngineName(engine), path.c_str(),
              expected.empty() ? "-" : expected.c_str(), limitText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        result.status = signal == SIGALRM ? "> " + std::to_string(limit) + " s"
                                          : std::string("crash (") + strsignal(signal) + ")";
        return result;
    }
    std::istringstream in(output);
    std::string word;
    in >> word;
    if (word == "ok") {
        in >> result.seconds >> result.maxRssKb >> result.stackBytes;
        result.status = "ok";
    } else if (word == "wrong") {
        result.status = "wrong answer";
    } else {
        result.status = "error (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return result;
}

struct Cell {
    SettingsCase settingsCase;
    std::size_t size;
    Engine engine;
    ProbeResult probe;
    int repetitions = 0;
    bool singleIterations = false;
    double medianMs = -1;
};

std::vector<Cell> g_cells;

// One loaded file at a time: the 16 MiB inputs are large.
struct LoadedInput {
    std::string path;
    Engine engine;
    std::unique_ptr<SearchInput> input;
};
LoadedInput g_loaded;

const SearchInput& InputFor(const std::string& path, Engine engine) {
    if (!g_loaded.input || g_loaded.path != path || g_loaded.engine != engine) {
        g_loaded.input.reset();
        g_loaded.input = std::make_unique<SearchInput>();
        g_loaded.input->path = path;
        PrepareInput(engine, *g_loaded.input);
        g_loaded.path = path;
        g_loaded.engine = engine;
    }
    return *g_loaded.input;
}

// Keeps each benchmark's median as it is reported.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            for (Cell& cell : g_cells) {
                if (Name(cell) == name) cell.medianMs = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    static std::string Name(const Cell& cell) {
        return std::string(SettingsCaseLetter(cell.settingsCase)) + "/" + std::to_string(cell.size) + "/" +
               EngineName(cell.engine);
    }
};

Cell* Find(SettingsCase c, std::size_t size, Engine engine) {
    for (Cell& cell : g_cells) {
        if (cell.settingsCase == c && cell.size == size && cell.engine == engine) return &cell;
    }
    return nullptr;
}

std::string Format(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string Milliseconds(double ms) {
    if (ms >= 100) return Format(ms, 0);
    if (ms >= 10) return Format(ms, 1);
    if (ms >= 1) return Format(ms, 2);
    return Format(ms, 3);
}

std::string TimeCell(const Cell& cell, double floorMs) {
    if (cell.probe.status != "ok") return cell.probe.status;
    if (cell.medianMs < 0) return "not timed";
    std::string out = Milliseconds(cell.medianMs);
    if (cell.engine != Engine::Floor && floorMs > 0) out += " (" + Format(cell.medianMs / floorMs, 2) + "×)";
    if (cell.singleIterations) out += " †";
    return out;
}

std::string Machine() {
    std::string model = "unknown CPU";
    std::ifstream cpu("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpu, line)) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " logical CPUs online, g++ " + __VERSION__;
}

bool Met(bool value) { return value; }

void WriteReport(const std::string& mdPath, const std::string& datPath, int limit) {
    std::ostringstream md;
    md << "Machine: " << Machine() << ". Host build, Release. Times are medians in milliseconds; "
       << "the ratio is to the floor of the same file. † marks engines timed with single-iteration "
       << "repetitions (one run took over 50 ms; 3 repetitions above 1 s, otherwise 5). "
       << "An engine that crashed, answered wrongly or took longer than " << limit
       << " s on its checked run is not timed, and not run on the larger files of that case.\n\n";
    md << "| case | size |";
    for (Engine e : kEngines) md << " " << EngineTitle(e) << " |";
    md << "\n|---|---|";
    for (size_t i = 0; i < sizeof kEngines / sizeof kEngines[0]; ++i) md << "---|";
    md << "\n";
    for (SettingsCase c : kSettingsCases) {
        for (std::size_t size : kSizes) {
            const Cell* floorCell = Find(c, size, Engine::Floor);
            const double floorMs = floorCell != nullptr ? floorCell->medianMs : -1;
            md << "| (" << SettingsCaseLetter(c) << ") " << SettingsCaseTitle(c) << " | " << SizeName(size) << " |";
            for (Engine e : kEngines) {
                const Cell* cell = Find(c, size, e);
                md << " " << (cell != nullptr ? TimeCell(*cell, floorMs) : "") << " |";
            }
            md << "\n";
        }
    }
    md << "\nMemory: peak backtracking stack of our search (bytes per text unit, 8-byte entries on this "
       << "64-bit host; the 32-bit DLL's entries are 4 bytes) and the checked run's process peak (MiB, "
       << "its input included).\n\n";
    md << "| case | size | Search stack | plain stack |";
    for (Engine e : kEngines) md << " peak, " << EngineTitle(e) << " |";
    md << "\n|---|---|---|---|";
    for (size_t i = 0; i < sizeof kEngines / sizeof kEngines[0]; ++i) md << "---|";
    md << "\n";
    for (SettingsCase c : kSettingsCases) {
        for (std::size_t size : kSizes) {
            md << "| (" << SettingsCaseLetter(c) << ") | " << SizeName(size) << " |";
            for (Engine e : {Engine::Search, Engine::Plain}) {
                const Cell* cell = Find(c, size, e);
                if (cell != nullptr && cell->probe.status == "ok") {
                    md << " " << cell->probe.stackBytes << " B (" << Format(double(cell->probe.stackBytes) / size, 3)
                       << " B/unit) |";
                } else {
                    md << " " << (cell != nullptr ? cell->probe.status : "") << " |";
                }
            }
            for (Engine e : kEngines) {
                const Cell* cell = Find(c, size, e);
                if (cell != nullptr && cell->probe.status == "ok") {
                    md << " " << Format(cell->probe.maxRssKb / 1024.0, 1) << " |";
                } else {
                    md << " " << (cell != nullptr ? cell->probe.status : "") << " |";
                }
            }
            md << "\n";
        }
    }

    // The targets, from this run's figures.
    const auto ratio = [](SettingsCase c, std::size_t size, Engine e, Engine to) -> double {
        const Cell* a = Find(c, size, e);
        const Cell* b = Find(c, size, to);
        if (a == nullptr || b == nullptr || a->medianMs < 0 || b->medianMs <= 0) return -1;
        return a->medianMs / b->medianMs;
    };
    const SettingsCase abcd[] = {SettingsCase::NearStart, SettingsCase::NearEnd, SettingsCase::Absent,
                                 SettingsCase::Unclosed};
    md << "\nTargets in this run:\n\n";
    {
        double worst = 0;
        bool ok = true;
        for (SettingsCase c : abcd) {
            for (std::size_t size : {std::size_t{1} << 20, std::size_t{16} << 20}) {
                const double r = ratio(c, size, Engine::Whole, Engine::Floor);
                ok = ok && r >= 0 && r <= 1.5;
                if (r > worst) worst = r;
            }
        }
        md << "- whole path ≤ 1.5 × floor at 1 MiB and 16 MiB, (a) to (d): " << (Met(ok) ? "met" : "NOT met")
           << ", worst " << Format(worst, 2) << "×\n";
    }
    {
        double worst = 0;
        bool ok = true;
        for (SettingsCase c : abcd) {
            for (std::size_t size : kSizes) {
                if (size < (64u << 10)) continue;
                const double r = ratio(c, size, Engine::Search, Engine::Pcre2Jit);
                ok = ok && r >= 0 && r <= 1.0;
                if (r > worst) worst = r;
            }
        }
        md << "- Search ≤ PCRE2 JIT at 64 KiB and above, (a) to (d): " << (ok ? "met" : "NOT met") << ", worst "
           << Format(worst, 2) << "× PCRE2 JIT's time\n";
    }
    {
        double worst = 0;
        bool ok = true;
        for (SettingsCase c : kSettingsCases) {
            for (std::size_t size : kSizes) {
                const Cell* p = Find(c, size, Engine::Pcre2);
                const double r = ratio(c, size, Engine::Search, Engine::Pcre2);
                if (p != nullptr && p->probe.status != "ok") continue;  // PCRE2 did not answer: we did
                ok = ok && r >= 0 && r < 1.0;
                if (r > worst) worst = r;
            }
        }
        md << "- Search faster than the PCRE2 interpreter everywhere: " << (ok ? "met" : "NOT met") << ", worst "
           << Format(worst, 2) << "× its time (files where PCRE2 gave no answer in time count as met)\n";
    }
    {
        const double r = ratio(SettingsCase::EveryUnclosed, 1u << 20, Engine::Whole, Engine::Floor);
        md << "- (e) at 1 MiB within 3 × floor (whole path): " << (r >= 0 && r <= 3 ? "met" : "NOT met") << ", "
           << Format(r, 2) << "×\n";
    }
    {
        const Cell* cell = Find(SettingsCase::Unclosed, 16u << 20, Engine::Search);
        const double perUnit = cell != nullptr && cell->probe.status == "ok"
                                   ? double(cell->probe.stackBytes) / (16u << 20)
                                   : -1;
        md << "- peak backtracking memory for (d) at 16 MiB ≤ 4 bytes per text unit: "
           << (perUnit >= 0 && perUnit <= 4 ? "met" : "NOT met") << ", " << Format(perUnit, 5) << " B/unit\n";
    }

    std::ofstream(mdPath) << md.str();
    std::fputs(md.str().c_str(), stdout);

    std::ofstream dat(datPath);
    for (SettingsCase c : kSettingsCases) {
        dat << "# case " << SettingsCaseLetter(c) << ": size";
        for (Engine e : kEngines) dat << " " << EngineName(e);
        dat << "\n";
        for (std::size_t size : kSizes) {
            dat << size;
            for (Engine e : kEngines) {
                const Cell* cell = Find(c, size, e);
                if (cell != nullptr && cell->medianMs > 0) {
                    dat << " " << cell->medianMs;
                } else {
                    dat << " NaN";
                }
            }
            dat << "\n";
        }
        dat << "\n\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--probe") == 0) {
        return Probe(argv[2], argv[3], std::strcmp(argv[4], "-") == 0 ? "" : argv[4], std::atoi(argv[5]));
    }
    std::string dir = "/tmp";
    std::string mdPath = "bench-results.md";
    std::string datPath = "bench-results.dat";
    int limit = 20;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--out-md" && i + 1 < argc) {
            mdPath = argv[++i];
        } else if (arg == "--out-dat" && i + 1 < argc) {
            datPath = argv[++i];
        } else if (arg == "--probe-limit" && i + 1 < argc) {
            limit = std::atoi(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    const std::string self = "/proc/self/exe";

    for (SettingsCase c : kSettingsCases) {
        std::map<Engine, bool> gaveUp;
        for (std::size_t size : kSizes) {
            const std::string path = FilePath(dir, c, size);
            const std::string bytes = GenerateSettingsFile(c, size);
            std::ofstream(path, std::ios::binary) << bytes;
            for (Engine e : kEngines) {
                Cell cell{c, size, e, {}};
                if (gaveUp[e]) {
                    cell.probe.status = "not run (failed on a smaller file)";
                } else {
                    const std::string expected = e == Engine::Floor ? std::to_string(size) : ExpectedLanguage(c);
                    cell.probe = RunProbe(self, e, path, expected, limit);
                    gaveUp[e] = cell.probe.status != "ok";
                }
                std::fprintf(stderr, "checked (%s) %s %s: %s\n", SettingsCaseLetter(c), SizeName(size).c_str(),
                             EngineName(e), cell.probe.status.c_str());
                g_cells.push_back(cell);
            }
        }
    }

    for (Cell& cell : g_cells) {
        if (cell.probe.status != "ok") continue;
        const std::string path = FilePath(dir, cell.settingsCase, cell.size);
        const Engine engine = cell.engine;
        auto* b = benchmark::RegisterBenchmark(MedianReporter::Name(cell).c_str(), [path, engine](benchmark::State& state) {
            const SearchInput& input = InputFor(path, engine);
            WideString found;
            std::size_t stackBytes = 0;
            for (auto _ : state) {
                RunEngine(engine, input, found, stackBytes);
                benchmark::DoNotOptimize(found.data());
            }
        });
        b->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true)->UseRealTime();
        if (cell.probe.seconds > 0.05) {
            cell.singleIterations = true;
            cell.repetitions = cell.probe.seconds > 1 ? 3 : 5;
            b->Iterations(1)->Repetitions(cell.repetitions);
        } else {
            cell.repetitions = 5;
            b->Repetitions(5)->MinTime(0.05);
        }
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    WriteReport(mdPath, datPath, limit);
    for (SettingsCase c : kSettingsCases) {
        for (std::size_t size : kSizes) std::remove(FilePath(dir, c, size).c_str());
    }
    return 0;
}
