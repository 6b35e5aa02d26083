// The settings-file search side by side: the floor (read the file and widen
// it), our whole path, our Search alone (and the plain machine), std::regex,
// PCRE2 interpreted and JIT-compiled, and RE2, over generated settings files
// of 4 KiB to 16 MiB in five cases. Every timed iteration is an engine's whole
// job: read the file, widen it, search, copy the group's text out.
//
// Every engine first runs once per file in a child process of its own, with
// a time limit: there its answer is checked, its peak memory (and for ours the
// peak backtracking stack) is taken, and a crash or an overrun is recorded as
// such. Only engines that answered correctly are then timed, in process, by
// Google Benchmark; the medians go into a Markdown table, a data file for the
// plot and a tab-separated file of every figure.
//
// --fresh-blocks maps every block above 508 KiB fresh from the system and
// returns it on free (a fixed mmap threshold), as the 32-bit Windows heap does
// with such blocks; by default the C library's heap reuses large blocks across
// iterations, so their pages fault in only once.
//
// Usage: settings_search_bench [--dir DIR] [--out-md FILE] [--out-dat FILE] [--out-tsv FILE]
//                              [--sizes BYTES,...] [--fresh-blocks] [--round N]
//                              [--probe-limit SECONDS] [benchmark flags]
//        settings_search_bench --targets TSV...   (the targets over the runs' figures, Markdown)
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/search_engines.h"
#include "bench/settings_file.h"

namespace {

// Should ascend: an engine that fails on one size is not run on the sizes after it in the list.
// --sizes replaces the list as given, without sorting.
std::vector<std::size_t> g_sizes = {4u << 10, 64u << 10, 1u << 20, 16u << 20};

// Blocks above this size are mapped fresh and returned on free with --fresh-blocks.
constexpr int kFreshBlockBytes = 508 * 1024;
// Carries the heap choice to the child processes, whose argument list has no place for it; exec
// keeps the environment.
const char kFreshBlocksVariable[] = "PELMO_BENCH_FRESH_BLOCKS";

// Setting the threshold also turns off glibc's own adjustment of it, which would otherwise raise
// it after large blocks are freed and let later ones be reused.
void UseFreshBlocks() { mallopt(M_MMAP_THRESHOLD, kFreshBlockBytes); }

// Rounds down to whole units, so 1536 KiB reads as "1 MiB".
std::string SizeName(std::size_t size) {
    if (size >= (1u << 20)) return std::to_string(size >> 20) + " MiB";
    return std::to_string(size >> 10) + " KiB";
}

// Case and size make the name unique within one run. Two runs at the same time need different
// directories, or they overwrite and delete each other's files.
std::string FilePath(const std::string& dir, SettingsCase c, std::size_t size) {
    return dir + "/settings-" + SettingsCaseLetter(c) + "-" + std::to_string(size) + ".xml";
}

// ---- the child: one checked run ----

int Probe(const std::string& engineName, const std::string& path, const std::string& expected, int limit) {
    Engine engine;
    if (!EngineFromName(engineName, engine)) return 3;
    // Done before the alarm and the clock start, so neither counts the compilation. The whole path
    // has nothing to prepare and compiles inside the measured run.
    PrepareEngine(engine);
    alarm(static_cast<unsigned>(limit));  // an overrun ends the child with SIGALRM
    EngineAnswer answer;
    const auto begin = std::chrono::steady_clock::now();
    RunEngine(engine, path, answer);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Only the run itself is limited; the alarm can't cut off the report that follows.
    alarm(0);
    // The high-water mark of this process's own memory (getrusage would count
    // the parent's too, which the child was forked from).
    long peakKb = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The six characters of "VmHWM:" are skipped; atol passes over the blanks and stops at the
        // unit, kB.
        if (line.rfind("VmHWM:", 0) == 0) peakKb = std::atol(line.c_str() + 6);
    }
    const std::string found(answer.found.begin(), answer.found.end());  // ASCII answers; others only need to differ
    if (found != expected) {
        // A wrong answer still exits with 0: the parent goes by the first word printed and uses
        // the exit code only when that word is neither "ok" nor "wrong".
        std::printf("wrong %s\n", found.substr(0, 40).c_str());
        return 0;
    }
    // RunProbe reads these four figures back in this order.
    std::printf("ok %.9f %ld %zu %zu\n", seconds, peakKb, answer.stackBytes, answer.textUnits);
    return 0;
}

// ---- the parent ----

struct ProbeResult {
    // Anything but "ok" is shown in the tables in place of a figure and keeps the engine from
    // being timed.
    std::string status = "not run";  // ok, wrong answer, crash (...), > N s, not run (...)
    double seconds = 0;
    long maxRssKb = 0;
    std::size_t stackBytes = 0;
    std::size_t textUnits = 0;
};

// Starts this program again in its --probe mode and turns the child's output and manner of ending
// into a result. A new process gives the run a memory peak of its own, and a crash or stack
// overflow ends the child but not the benchmark.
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
        // Reached only when exec fails. _exit leaves the copied stdio buffers alone, so nothing
        // the parent had pending is written twice.
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or the read loop would never see the end
    // of the output. Reading comes before waitpid so that the child can't block on a full pipe.
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by signal is tested first, since WEXITSTATUS has a meaning only after a normal exit.
    // SIGALRM is the time limit; a call to abort shows as a crash.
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
        in >> result.seconds >> result.maxRssKb >> result.stackBytes >> result.textUnits;
        result.status = "ok";
    } else if (word == "wrong") {
        result.status = "wrong answer";
    } else {
        // Nothing usable was printed: code 127 comes from a failed exec, 3 from an unknown engine
        // name.
        result.status = "error (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return result;
}

// One case, size and engine, filled in stages: the probe result first, then the plan for timing at
// registration, and the median from MedianReporter while the benchmarks run. A negative medianMs
// means it was not timed.
struct Cell {
    SettingsCase settingsCase;
    std::size_t size;
    Engine engine;
    ProbeResult probe;
    int repetitions = 0;
    bool singleIterations = false;
    double medianMs = -1;
};

// Complete before timing starts. Pointers from Find can go stale if a cell is added.
std::vector<Cell> g_cells;

// Keeps each benchmark's median as it is reported.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: redirected output stays plain text.
    MedianReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

    // The context as the console reporter prints it, with the library's
    // "built as DEBUG" warning replaced by what it means here: Debian builds
    // libbenchmark without NDEBUG, so the library's own code keeps its
    // assertions, but the timed loop (State's iteration) is inline in this
    // Release build, and the library runs only between batches of iterations.
    bool ReportContext(const Context& context) override {
        // This override replaces the base version, so the state that one sets up for its table is
        // set here: the column width, no header printed yet, no counters seen.
        name_field_width_ = context.name_field_width;
        printed_header_ = false;
        prev_counters_.clear();
        std::ostringstream basic;
        // Printed into a string first, so that a single line can be replaced.
        PrintBasicContext(&basic, context);
        std::istringstream lines(basic.str());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("Library was built as DEBUG") != std::string::npos) {
                GetErrorStream() << "note: libbenchmark is built without NDEBUG (as Debian ships it); the timed "
                                    "loops are inline in this Release build\n";
            } else {
                GetErrorStream() << line << "\n";
            }
        }
        // False would make the library skip the benchmarks.
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The other aggregates arrive through the same call and are passed over here, though
            // the base class still prints them. function_name is the registered name without the
            // suffixes the library adds for iterations and repetitions, so it equals Name(cell).
            if (run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            for (Cell& cell : g_cells) {
                // In milliseconds, the unit set at registration.
                if (Name(cell) == name) cell.medianMs = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // For example "a/1048576/pcre2". Registration and ReportRuns both use it, and a median finds
    // its cell by this text alone.
    static std::string Name(const Cell& cell) {
        return std::string(SettingsCaseLetter(cell.settingsCase)) + "/" + std::to_string(cell.size) + "/" +
               EngineName(cell.engine);
    }
};

// Null for a combination without a cell, which the report leaves blank.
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

// A failed probe takes precedence over a missing median, and that over a time. With a floor of 2
// ms, a median of 3 ms gives "3.00 (1.50×)"; without a usable floor the ratio is left out.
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
            // Skips the colon and the blank after it. The first processor listed stands for the
            // machine.
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " logical CPUs online, g++ " + __VERSION__;
}

// Writes the cells three ways: two Markdown tables to read, a block per case for plotting, and a
// tab-separated line per cell for --targets. It needs the medians, so it must run after the
// benchmarks.
void WriteReport(const std::string& mdPath, const std::string& datPath, const std::string& tsvPath, int limit,
                 bool freshBlocks, int round) {
    std::ostringstream md;
    // The figures in this text (508 KiB, 50 ms, 1 s and the repetition counts) are written out by
    // hand and must follow kFreshBlockBytes and the registration in main.
    md << "Machine: " << Machine() << ". Host build, Release. Heap: "
       << (freshBlocks ? "blocks above 508 KiB mapped fresh at every allocation" : "large blocks reused")
       << ". Each iteration is an engine's whole job (read, widen, search, copy the group). Times are medians "
       << "in milliseconds; the ratio is to the floor of the same file. † marks engines timed with "
       << "single-iteration repetitions (one run took over 50 ms; 3 repetitions above 1 s, otherwise 5). "
       << "An engine that crashed, answered wrongly or took longer than " << limit
       << " s on its checked run is not timed, and not run on the larger files of that case.\n\n";
    md << "| case | size |";
    for (Engine e : kEngines) md << " " << EngineTitle(e) << " |";
    md << "\n|---|---|";
    for (size_t i = 0; i < sizeof kEngines / sizeof kEngines[0]; ++i) md << "---|";
    md << "\n";
    for (SettingsCase c : kSettingsCases) {
        for (std::size_t size : g_sizes) {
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
        for (std::size_t size : g_sizes) {
            md << "| (" << SettingsCaseLetter(c) << ") | " << SizeName(size) << " |";
            for (Engine e : {Engine::Search, Engine::Plain}) {
                const Cell* cell = Find(c, size, e);
                // The number of units is the divisor below, so zero must be ruled out.
                if (cell != nullptr && cell->probe.status == "ok" && cell->probe.textUnits > 0) {
                    md << " " << cell->probe.stackBytes << " B ("
                       << Format(double(cell->probe.stackBytes) / double(cell->probe.textUnits), 3) << " B/unit) |";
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
    std::ofstream(mdPath) << md.str();

    std::ofstream dat(datPath);
    for (SettingsCase c : kSettingsCases) {
        dat << "# case " << SettingsCaseLetter(c) << ": size";
        for (Engine e : kEngines) dat << " " << EngineName(e);
        dat << "\n";
        for (std::size_t size : g_sizes) {
            dat << size;
            for (Engine e : kEngines) {
                const Cell* cell = Find(c, size, e);
                if (cell != nullptr && cell->medianMs > 0) {
                    dat << " " << cell->medianMs;
                } else {
                    // A placeholder keeps the columns after it in their places.
                    dat << " NaN";
                }
            }
            dat << "\n";
        }
        // Two blank lines keep one case's block apart from the next.
        dat << "\n\n";
    }

    // regime round case size engine status median-ms stack-bytes text-units
    std::ofstream tsv(tsvPath);
    // Targets parses these nine columns in this order. The kind of failure is reduced to one word,
    // and a cell that was not timed keeps its -1.
    for (const Cell& cell : g_cells) {
        tsv << (freshBlocks ? "fresh" : "reused") << '\t' << round << '\t' << SettingsCaseLetter(cell.settingsCase)
            << '\t' << cell.size << '\t' << EngineName(cell.engine) << '\t'
            << (cell.probe.status == "ok" ? "ok" : "failed") << '\t' << cell.medianMs << '\t'
            << cell.probe.stackBytes << '\t' << cell.probe.textUnits << '\n';
    }
}

// ---- the targets, over the figures of one or more runs ----

struct Figure {
    // One line of the tab-separated file; regime is "fresh" or "reused".
    std::string regime;
    int round = 0;
    std::string caseLetter;
    std::size_t size = 0;
    std::string engine;
    bool ok = false;
    double medianMs = -1;
    std::size_t stackBytes = 0;
    std::size_t textUnits = 0;
};

// The worst value of one target in one run, and where it was.
struct Worst {
    // Starts below any real figure, so the first one measured replaces it; if it is still -1 at
    // the end, none was.
    double value = -1;
    std::string where;
    bool missing = false;  // a figure the target needs was not measured
};

// Pools the lines of the given files, groups them by heap regime and round, and judges a target
// once per group by its worst figure. Files with the same regime and round merge into one run, so
// separate runs need different --round numbers.
int Targets(const std::vector<std::string>& paths) {
    std::vector<Figure> figures;
    for (const std::string& path : paths) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            Figure f;
            std::string status;
            // getline consumes the tab after a text field, while >> stops before it, so ignore()
            // drops it ahead of the next getline. The last three numbers need no such step, as >>
            // skips blanks. A line that does not parse is passed over.
            if (std::getline(fields, f.regime, '\t') && fields >> f.round && fields.ignore() &&
                std::getline(fields, f.caseLetter, '\t') && fields >> f.size && fields.ignore() &&
                std::getline(fields, f.engine, '\t') && std::getline(fields, status, '\t') &&
                fields >> f.medianMs >> f.stackBytes >> f.textUnits) {
                f.ok = status == "ok";
                figures.push_back(f);
            }
        }
    }
    std::set<std::pair<std::string, int>> runs;
    for (const Figure& f : figures) runs.insert({f.regime, f.round});
    const auto find = [&](const std::string& regime, int round, const std::string& c, std::size_t size,
                          const std::string& engine) -> const Figure* {
        for (const Figure& f : figures) {
            if (f.regime == regime && f.round == round && f.caseLetter == c && f.size == size && f.engine == engine) {
                return &f;
            }
        }
        return nullptr;
    };
    struct Target {
        std::string title;
        double bound;
        std::function<Worst(const std::string&, int)> worst;
    };
    // Finds the largest quotient of two engines' medians within one run, comparing only the same
    // case and size. A figure that failed or was not timed on either side sets missing, but the
    // search goes on, so the worst known value is still shown.
    const auto ratio = [&](const std::string& regime, int round, const std::vector<std::string>& cases,
                           const std::string& engine, const std::string& to, bool allSizes) {
        Worst w;
        for (const std::string& c : cases) {
            for (const Figure& f : figures) {
                if (f.regime != regime || f.round != round || f.caseLetter != c || f.engine != engine) continue;
                // Without allSizes only the 1 MiB files count.
                if (!allSizes && f.size != (1u << 20)) continue;
                const Figure* base = find(regime, round, c, f.size, to);
                if (!f.ok || base == nullptr || !base->ok || f.medianMs < 0 || base->medianMs <= 0) {
                    w.missing = true;
                    continue;
                }
                const double r = f.medianMs / base->medianMs;
                if (r > w.value) {
                    w.value = r;
                    w.where = "(" + c + ") " + SizeName(f.size);
                }
            }
        }
        return w;
    };
    const std::vector<std::string> all = {"a", "b", "c", "d", "e"};
    // A title, a bound and a function that finds the worst value in one run. The case letters and
    // engine names must match those WriteReport writes, or the lookup finds nothing.
    std::vector<Target> targets = {
        {"whole path / floor, (a)-(e), every size", 1.5,
         [&](const std::string& r, int n) { return ratio(r, n, all, "whole", "floor", true); }},
        {"Search / PCRE2 JIT, every case and size", 1.0,
         [&](const std::string& r, int n) { return ratio(r, n, all, "search", "pcre2jit", true); }},
        {"Search / RE2, every case and size", 1.0,
         [&](const std::string& r, int n) { return ratio(r, n, all, "search", "re2", true); }},
        {"whole path / floor, (e) at 1 MiB", 3.0,
         [&](const std::string& r, int n) { return ratio(r, n, {"e"}, "whole", "floor", false); }},
        {"peak Search stack, bytes per text unit, every case and size", 4.0,
         [&](const std::string& r, int n) {
             // Works from the probe's figures, so it needs no median. A stack of 16384 bytes for
             // 4096 units gives 4.0, the highest value that still holds.
             Worst w;
             for (const Figure& f : figures) {
                 if (f.regime != r || f.round != n || f.engine != "search") continue;
                 if (!f.ok || f.textUnits == 0) {
                     w.missing = true;
                     continue;
                 }
                 const double perUnit = double(f.stackBytes) / double(f.textUnits);
                 if (perUnit > w.value) {
                     w.value = perUnit;
                     w.where = "(" + f.caseLetter + ") " + SizeName(f.size);
                 }
             }
             return w;
         }},
    };
    std::printf("| target | bound | heap | round | worst | where | holds |\n|---|---|---|---|---|---|---|\n");
    bool allHold = true;
    for (const Target& t : targets) {
        for (const auto& run : runs) {
            const Worst w = t.worst(run.first, run.second);
            // For example, a run whose sizes leave out 1 MiB gets no row for the target at that
            // size, and the overall result is not affected.
            if (w.value < 0 && !w.missing) continue;  // this run measured nothing the target covers
            // The bound itself passes: 3 ms over 2 ms is 1.5 and meets a bound of 1.5. One missing
            // figure fails the target, even if those measured are within the bound.
            const bool holds = !w.missing && w.value >= 0 && w.value <= t.bound;
            allHold = allHold && holds;
            std::printf("| %s | %s | %s | %d | %s | %s | %s |\n", t.title.c_str(), Format(t.bound, 1).c_str(),
                        run.first.c_str(), run.second, w.value < 0 ? "-" : Format(w.value, 3).c_str(),
                        w.where.c_str(), holds ? "yes" : (w.missing ? "no (a figure is missing)" : "NO"));
        }
    }
    // The exit code tells a script whether the printed rows all hold.
    return allHold ? 0 : 1;
}

// Takes plain byte counts, such as "4096,65536". std::stoull stops at the first character that is
// no digit, so "64K" means 64 bytes, and it throws when an item has no number.
std::vector<std::size_t> ParseSizes(const std::string& list) {
    std::vector<std::size_t> sizes;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) sizes.push_back(static_cast<std::size_t>(std::stoull(item)));
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the choice of mode, so that a probe child takes the setting too. Only the
    // variable's presence counts, not its value.
    if (std::getenv(kFreshBlocksVariable) != nullptr) UseFreshBlocks();
    // Six counts the program name, --probe and the four values RunProbe passes; "-" becomes the
    // empty string again.
    if (argc == 6 && std::strcmp(argv[1], "--probe") == 0) {
        return Probe(argv[2], argv[3], std::strcmp(argv[4], "-") == 0 ? "" : argv[4], std::atoi(argv[5]));
    }
    if (argc >= 2 && std::strcmp(argv[1], "--targets") == 0) {
        return Targets(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::string dir = "/tmp";
    std::string mdPath = "bench-results.md";
    std::string datPath = "bench-results.dat";
    std::string tsvPath = "bench-results.tsv";
    int limit = 20;
    int round = 1;
    bool freshBlocks = false;
    // Arguments not recognised below go to the benchmark library, which expects the program name
    // first.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--out-md" && i + 1 < argc) {
            mdPath = argv[++i];
        } else if (arg == "--out-dat" && i + 1 < argc) {
            datPath = argv[++i];
        } else if (arg == "--out-tsv" && i + 1 < argc) {
            tsvPath = argv[++i];
        } else if (arg == "--probe-limit" && i + 1 < argc) {
            limit = std::atoi(argv[++i]);
        } else if (arg == "--sizes" && i + 1 < argc) {
            g_sizes = ParseSizes(argv[++i]);
        } else if (arg == "--round" && i + 1 < argc) {
            round = std::atoi(argv[++i]);
        } else if (arg == "--fresh-blocks") {
            freshBlocks = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (freshBlocks) {
        // The checked runs in the child processes take the same heap.
        setenv(kFreshBlocksVariable, "1", 1);
        UseFreshBlocks();
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    // The child resolves this link after the fork, when it still names this program, whatever the
    // working directory.
    const std::string self = "/proc/self/exe";

    for (SettingsCase c : kSettingsCases) {
        // Starts anew for each case, so a failure in one does not exclude the engine from the
        // others. The first lookup of an engine inserts false.
        std::map<Engine, bool> gaveUp;
        for (std::size_t size : g_sizes) {
            const std::string path = FilePath(dir, c, size);
            const std::string bytes = GenerateSettingsFile(c, size);
            // The temporary stream closes at the end of the statement, so the file is complete
            // before a child opens it.
            std::ofstream(path, std::ios::binary) << bytes;
            for (Engine e : kEngines) {
                Cell cell{c, size, e, {}};
                if (gaveUp[e]) {
                    cell.probe.status = "not run (failed on a smaller file)";
                } else {
                    // The floor answers with the length of the text, so this expects one unit per
                    // byte, also for letters that take several bytes in UTF-8.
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

    // Timing is set up only once the probes are over. Registration just stores the function, which
    // runs later, so path and engine are captured by value.
    for (Cell& cell : g_cells) {
        if (cell.probe.status != "ok") continue;
        const std::string path = FilePath(dir, cell.settingsCase, cell.size);
        const Engine engine = cell.engine;
        PrepareEngine(engine);
        auto* b = benchmark::RegisterBenchmark(MedianReporter::Name(cell).c_str(), [path, engine](benchmark::State& state) {
            EngineAnswer answer;
            for (auto _ : state) {
                RunEngine(engine, path, answer);
                benchmark::DoNotOptimize(answer.found.data());
            }
        });
        // Wall-clock time, so that waiting for the file counts too. ReportRuns picks the median
        // out of the aggregates asked for here.
        b->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true)->UseRealTime();
        // The checked run's time picks the plan: 0.01 s gives 5 repetitions of at least 0.05 s
        // each, 0.3 s gives 5 of a single iteration, and 2 s gives 3. With fewer than two
        // repetitions the library computes no median.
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
    // Runs the registered functions and, through the reporter, fills in the medianMs values that
    // WriteReport reads next.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    WriteReport(mdPath, datPath, tsvPath, limit, freshBlocks, round);
    for (SettingsCase c : kSettingsCases) {
        // The files have to stay until now, because an iteration reads its file again.
        for (std::size_t size : g_sizes) std::remove(FilePath(dir, c, size).c_str());
    }
    return 0;
}
