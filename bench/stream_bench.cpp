// The continuing module against the routines, on the same total work:
//
//   twopole_stream_bench [--smoke] [columns] [rows] [sweep] [live] [pieces]
//
//   columns        a time-major panel of 64 series of 10,000 samples, one
//                  period: 64 routine calls (on contiguous copies) against one
//                  TwoPoleAdvanceColumns call on each SIMD path; and a panel
//                  of 1,000 series of 10,000 (40 MB, larger than the caches),
//                  which goes row by row
//   many series    64 series of 10,000 samples: 64 routine calls, against one
//                  TwoPoleAdvanceMany call on each SIMD path
//   period sweep   100 periods over one series of 100,000 samples (input
//                  stride 0; 40 MB of outputs) and of 1,000 (400 KB, in L2),
//                  against 100 routine calls
//   live           one new sample for each of 5,000 states, of one routine
//                  and of alternating routines, exported and through each
//                  path's rows and columns kernels
//   pieces         one state fed a series of 1,000,000 in pieces of 1,000,
//                  against one routine call
//
// Each figure is the best of many short batches (a slow spell of the machine
// weighs on every case alike), in ns a sample, with its speed-up over the
// routine measured just before it.  --smoke runs every case once at small sizes, to keep it working.
#include "stream/dispatch/advance_many.hpp"
#include "twopole.h"
#include "twopole_stream.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using twopole::stream::VectorPath;

bool smoke = false;

// Best seconds a call of `run`, over 25 batches of at least 4 ms: short
// enough that some batches run whole between the other processes' turns on
// a shared core, many enough that the best is such a batch.
double bestSeconds(const std::function<void()>& run) {
    double best = 1e300;
    long calls = 1;
    for (int batch = 0; batch < (smoke ? 1 : 25);) {
        const auto start = Clock::now();
        for (long i = 0; i < calls; ++i) run();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!smoke && seconds < 0.004) {
            calls *= 2;
            continue;
        }
        best = std::min(best, seconds / calls);
        ++batch;
    }
    return best;
}

std::vector<float> prices(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> step(0.0f, 1.0f);
    std::vector<float> values(n);
    float price = 100.0f;
    for (float& v : values) v = price += step(rng);
    return values;
}

void report(const char* what, const char* path, double secondsPerSample, double routineSecondsPerSample) {
    std::printf("%-34s %-9s %8.3f ns  %6.2fx\n", what, path, secondsPerSample * 1e9,
                routineSecondsPerSample / secondsPerSample);
}

// `states` fresh filters over rows of `count` samples (input stride `stride`),
// through each path, against `routineCalls` calls of the routine.
void compareMany(const char* what, std::int32_t routine, const std::vector<std::int32_t>& periods,
                 const std::vector<float>& input, std::ptrdiff_t stride, std::int32_t count) {
    const auto n = static_cast<std::int32_t>(periods.size());
    std::vector<float> output(static_cast<std::size_t>(n) * count);
    const TwoPoleRoutine call = routine == TWOPOLE_HIGHPASS ? &Highpass : &SuperSmoother;
    const double samples = static_cast<double>(n) * count;
    const double routineSeconds = bestSeconds([&] {
        for (std::int32_t k = 0; k < n; ++k) call(input.data() + k * stride, periods[k], count, output.data() + k * count);
    }) / samples;
    report(what, "routine", routineSeconds, routineSeconds);
    std::vector<TwoPoleState> states(periods.size());
    for (VectorPath path : twopole::stream::AllPaths) {
        const twopole::stream::PathKernels* kernels = twopole::stream::kernelsFor(path);
        if (kernels == nullptr) continue;
        const auto kernel = kernels->rows;
        const double seconds = bestSeconds([&] {
            for (std::int32_t k = 0; k < n; ++k) TwoPoleStart(&states[k], routine, periods[k], TWOPOLE_NAN_PROPAGATE);
            kernel(states.data(), n, input.data(), stride, count, output.data(), count);
        }) / samples;
        report(what, twopole::stream::pathName(path), seconds, routineSeconds);
    }
}

// The same `states` fresh filters, one period, over a time-major panel
// (row t holds sample t of every series), through each path's columns
// kernel, against the routine on each series as a contiguous row.
void compareColumns(const char* what, std::int32_t routine, std::int32_t n, std::int32_t count) {
    const std::vector<float> rows = prices(static_cast<std::size_t>(n) * count, 5);
    std::vector<float> panel(rows.size()), output(rows.size());
    for (std::int32_t k = 0; k < n; ++k)
        for (std::int32_t t = 0; t < count; ++t) panel[static_cast<std::size_t>(t) * n + k] = rows[static_cast<std::size_t>(k) * count + t];
    const TwoPoleRoutine call = routine == TWOPOLE_HIGHPASS ? &Highpass : &SuperSmoother;
    const double samples = static_cast<double>(n) * count;
    const double routineSeconds = bestSeconds([&] {
        for (std::int32_t k = 0; k < n; ++k) call(rows.data() + k * count, 20, count, output.data() + k * count);
    }) / samples;
    report(what, "routine", routineSeconds, routineSeconds);
    std::vector<TwoPoleState> states(static_cast<std::size_t>(n));
    for (VectorPath path : twopole::stream::AllPaths) {
        const twopole::stream::PathKernels* kernels = twopole::stream::kernelsFor(path);
        if (kernels == nullptr) continue;
        const double seconds = bestSeconds([&] {
            for (TwoPoleState& s : states) TwoPoleStart(&s, routine, 20, TWOPOLE_NAN_PROPAGATE);
            kernels->columns(states.data(), n, panel.data(), n, count, output.data(), n);
        }) / samples;
        report(what, twopole::stream::pathName(path), seconds, routineSeconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Cases to run (columns, rows, sweep, live, pieces), all when none named.
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
        else only.emplace_back(argv[i]);
    }
    auto runs = [&](const char* name) {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    };
    const std::int32_t seriesCount = smoke ? 5 : 64, seriesLength = smoke ? 100 : 10000;
    const std::int32_t sweepCount = smoke ? 5 : 100, sweepLength = smoke ? 100 : 100000;
    const std::int32_t liveStates = smoke ? 10 : 5000, longLength = smoke ? 3000 : 1000000;
    std::printf("%-34s %-9s %11s  %7s\n", "case", "path", "per sample", "speed-up");

    const std::vector<float> rows = prices(static_cast<std::size_t>(seriesCount) * seriesLength, 1);
    for (std::int32_t routine : {TWOPOLE_SUPER_SMOOTHER, TWOPOLE_HIGHPASS}) {
        const char* name = routine == TWOPOLE_HIGHPASS ? "Highpass" : "SuperSmoother";
        char what[64];
        std::snprintf(what, sizeof what, "%s columns, %d x %d", name, seriesCount, seriesLength);
        if (runs("columns")) compareColumns(what, routine, seriesCount, seriesLength);
        const std::int32_t wide = smoke ? 300 : 1000;
        std::snprintf(what, sizeof what, "%s columns, %d x %d", name, wide, seriesLength);
        if (runs("columns")) compareColumns(what, routine, wide, seriesLength);
        std::snprintf(what, sizeof what, "%s, %d x %d", name, seriesCount, seriesLength);
        if (runs("rows"))
            compareMany(what, routine, std::vector<std::int32_t>(static_cast<std::size_t>(seriesCount), 20), rows,
                        seriesLength, seriesLength);
        std::vector<std::int32_t> periods;
        for (std::int32_t k = 0; k < sweepCount; ++k) periods.push_back(5 + k);
        std::snprintf(what, sizeof what, "%s sweep, %d periods x %d", name, sweepCount, sweepLength);
        if (runs("sweep"))
            compareMany(what, routine, periods, prices(static_cast<std::size_t>(sweepLength), 2), 0, sweepLength);
        const std::int32_t shortSweep = smoke ? 50 : 1000;
        std::snprintf(what, sizeof what, "%s sweep, %d periods x %d", name, sweepCount, shortSweep);
        if (runs("sweep"))
            compareMany(what, routine, periods, prices(static_cast<std::size_t>(shortSweep), 2), 0, shortSweep);
    }

    // The live case: what a state costs per new sample, every path (each
    // handles one sample per state the same way): a bank of one routine, as
    // a live feed filters every symbol alike, and one that alternates the
    // routines from state to state.  Each call takes the next bar of every
    // symbol from a ring of random walks.  (Fed one bar again and again,
    // Highpass settles into zeros or a cycle of subnormal outputs, which no
    // live feed gives and which the processor handles at other speeds.)
    constexpr std::int32_t Bars = 64;
    std::vector<float> bars(static_cast<std::size_t>(Bars) * liveStates);
    {
        std::mt19937 rng(3);
        std::normal_distribution<float> step(0.0f, 1.0f);
        for (std::int32_t k = 0; k < liveStates; ++k) {
            float price = 100.0f + static_cast<float>(k % 100);
            for (std::int32_t b = 0; b < Bars; ++b) bars[static_cast<std::size_t>(b) * liveStates + k] = price += step(rng);
        }
    }
    for (const bool mixed : {false, true}) {
        if (!runs("live")) break;
        std::vector<TwoPoleState> live(static_cast<std::size_t>(liveStates));
        for (std::int32_t k = 0; k < liveStates; ++k)
            TwoPoleStart(&live[k], mixed && k % 2 ? TWOPOLE_SUPER_SMOOTHER : TWOPOLE_HIGHPASS, 10 + k % 40,
                         TWOPOLE_NAN_PROPAGATE);
        std::vector<float> out(static_cast<std::size_t>(liveStates));
        std::int32_t next = 0;
        auto nextBar = [&] {
            const float* bar = bars.data() + static_cast<std::size_t>(next) * liveStates;
            next = (next + 1) % Bars;
            TwoPoleAdvanceMany(live.data(), liveStates, bar, 1, 1, out.data(), 1);
        };
        nextBar();  // the seeds
        nextBar();
        const char* what = mixed ? "live, 5,000 states, mixed routines" : "live, 5,000 states, one routine";
        const double liveSeconds = bestSeconds(nextBar) / liveStates;
        std::printf("%-34s %-9s %8.3f ns  a state\n", what, "exported", liveSeconds * 1e9);
        for (VectorPath path : twopole::stream::AllPaths) {
            const twopole::stream::PathKernels* kernels = twopole::stream::kernelsFor(path);
            if (kernels == nullptr) continue;
            for (const bool columns : {false, true}) {
                const auto kernel = columns ? kernels->columns : kernels->rows;
                const double seconds = bestSeconds([&] {
                    const float* bar = bars.data() + static_cast<std::size_t>(next) * liveStates;
                    next = (next + 1) % Bars;
                    kernel(live.data(), liveStates, bar, 1, 1, out.data(), 1);
                }) / liveStates;
                char label[32];
                std::snprintf(label, sizeof label, "%s %s", twopole::stream::pathName(path), columns ? "columns" : "rows");
                std::printf("%-34s %-16s %8.3f ns  a state\n", what, label, seconds * 1e9);
            }
        }
    }

    if (!runs("pieces")) return 0;
    const std::vector<float> series = prices(static_cast<std::size_t>(longLength), 4);
    std::vector<float> whole(series.size());
    const double routineSeconds = bestSeconds([&] {
        Highpass(series.data(), 20, longLength, whole.data());
    }) / longLength;
    report("Highpass, 1,000,000 whole", "routine", routineSeconds, routineSeconds);
    TwoPoleState state;
    const double piecesSeconds = bestSeconds([&] {
        TwoPoleStart(&state, TWOPOLE_HIGHPASS, 20, TWOPOLE_NAN_PROPAGATE);
        for (std::int32_t i = 0; i < longLength; i += 1000)
            TwoPoleAdvance(&state, series.data() + i, 1000, whole.data() + i);
    }) / longLength;
    report("Highpass, in pieces of 1,000", "state", piecesSeconds, routineSeconds);
    return 0;
}
