// The benchmark suite without Google Benchmark, for the Windows builds
// (cross-compiled, run under Wine): the same cases, timed as the best of
// fifteen batches of at least 20 ms each, and the same summary.
//
//   twopole_bench [--smoke]
#include "cases.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    using namespace twopole_bench;
    using Clock = std::chrono::steady_clock;
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;

    std::vector<Case> cases;
    for (Case& c : makeCases())
        if (!smoke || c.count == Sizes[0] || c.name == "addition chain") cases.push_back(std::move(c));

    // Rounds over all cases in turn, so that a slow spell of the machine
    // weighs on every case alike; each case keeps its best batch.
    std::vector<double> best(cases.size(), 1e300);
    std::vector<long> calls(cases.size(), 1);
    for (int round = 0; round < (smoke ? 1 : 15); ++round) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            for (;;) {
                const auto start = Clock::now();
                for (long i = 0; i < calls[k]; ++i) cases[k].run();
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                if (smoke || seconds >= 0.02) {
                    best[k] = std::min(best[k], seconds / static_cast<double>(calls[k]) / cases[k].count * 1e9);
                    break;
                }
                calls[k] *= 2;
            }
        }
    }

    std::vector<Measurement> measurements;
    double nsPerAddition = 0.0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::printf("%-14s %9d %10.3f ns/sample\n", cases[k].name.c_str(), cases[k].count, best[k]);
        if (cases[k].name == "addition chain")
            nsPerAddition = best[k];
        else
            measurements.push_back({cases[k].name, cases[k].count, best[k]});
    }
    printSummary(measurements, nsPerAddition);
    return 0;
}
