// Translate throughput of one shared catalogue on 1, 2, 4 and 8 threads: each
// thread translates the button's message key for a fixed time; prints the
// translations per second in all and per thread. Every thread takes the
// catalogue's read lock for each lookup, as buttons on several threads do.
// Usage: translate_throughput [SECONDS_PER_RUN]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "localization/message_catalog.h"
#include "localization/message_table.h"

namespace {

const char16_t kKey[] = u"[[If you see this message, you have disabled the helper object of the plugin!]]";

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    MessageCatalog catalog;
    if (!catalog.Load(kMessageTableResourceId, u"ru")) {
        std::fputs("the message table did not load\n", stderr);
        return 1;
    }
    const WideString expected = catalog.Translate(kKey);
    std::printf("| threads | translations/s | per thread |\n|---|---|---|\n");
    for (int threads : {1, 2, 4, 8}) {
        std::atomic<bool> stop{false};
        std::atomic<bool> wrong{false};
        std::vector<long long> counts(static_cast<size_t>(threads), 0);
        std::vector<std::thread> workers;
        const auto begin = std::chrono::steady_clock::now();
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                long long n = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    if (catalog.Translate(kKey) != expected) wrong = true;
                    ++n;
                }
                counts[static_cast<size_t>(t)] = n;
            });
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop = true;
        for (std::thread& worker : workers) worker.join();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        long long total = 0;
        for (long long n : counts) total += n;
        std::printf("| %d | %.0f | %.0f |\n", threads, total / elapsed, total / elapsed / threads);
        if (wrong) {
            std::fputs("a translation differed\n", stderr);
            return 1;
        }
    }
    return 0;
}
