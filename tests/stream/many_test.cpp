// Many states at once give bit for bit what advancing each state alone gives,
// on every SIMD path this processor runs, whatever the mix of routines,
// periods and policies, the counts, the strides and the stack alignment.
#include "stream/dispatch/advance_many.hpp"
#include "missing_paths.hpp"
#include "series.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#if defined(_WIN32)
#  include <malloc.h>
#else
#  include <alloca.h>
#endif

namespace {

using namespace twopole_test;
using twopole::stream::ManyStatesKernel;
using twopole::stream::VectorPath;


struct Layout {
    std::int32_t stateCount;
    std::int32_t count;
    std::ptrdiff_t inputStride;  // 0: every state reads the same row
    std::ptrdiff_t padding;      // extra elements between output rows
    bool ownHistories = false;   // each state first fed a few samples of its own
};

// Mixed routines, periods and policies, cycling so that every lane position
// of a vector sees each kind.
std::vector<TwoPoleState> mixedStates(std::int32_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<TwoPoleState> states;
    for (std::int32_t k = 0; k < n; ++k) {
        const Filter filter = rng() % 2 ? Filter::Highpass : Filter::SuperSmoother;
        const std::int32_t period = PeriodsToCheck[rng() % std::size(PeriodsToCheck)];
        states.push_back(started(filter, period, static_cast<std::int32_t>(rng() % 2)));
    }
    return states;
}

// Rows of prices with NaN gaps (leading, inside, in runs) and the odd
// infinity, so that the skip lanes and the propagate lanes both have work.
std::vector<float> rowsOfInput(std::int32_t rows, std::int32_t count, std::uint32_t seed) {
    std::vector<float> data = randomWalk(static_cast<std::size_t>(rows) * count + 1, seed);
    std::mt19937 rng(seed);
    for (float& x : data) {
        const unsigned r = rng() % 97;
        if (r == 0) x = std::numeric_limits<float>::quiet_NaN();
        if (r == 1) x = SignallingNaN;
        if (r == 2) x = std::numeric_limits<float>::infinity();
    }
    for (std::int32_t k = 0; k < rows; k += 3)
        for (std::int32_t i = 0; i < std::min(count, 5 + k % 11); ++i) data[static_cast<std::size_t>(k) * count + i] = NegativeQuietNaN;
    return data;
}

std::string describe(const TwoPoleState& s) {
    char text[200];
    std::snprintf(text, sizeof text, "{routine %d, period %d, policy %d, samples %lld, outputs %08X %08X, inputs %08X %08X}",
                  s.routine, s.period, s.nanPolicy, static_cast<long long>(s.samples), bitsOf(s.previousOutput),
                  bitsOf(s.olderOutput), bitsOf(s.lastInput), bitsOf(s.inputBefore));
    return text;
}

// Runs a layout through `kernel` in two calls (split at `count / 3`) and
// checks every output and every final state against TwoPoleAdvance alone.
template <class Kernel>
void expectSameAsAlone(Kernel kernel, const Layout& layout, const std::string& label) {
    const std::int32_t n = layout.stateCount, count = layout.count;
    const std::int32_t rows = layout.inputStride == 0 ? 1 : n;
    const auto rowLength = static_cast<std::int32_t>(std::max<std::ptrdiff_t>(layout.inputStride, count));
    const std::vector<float> input = rowsOfInput(rows, rowLength, static_cast<std::uint32_t>(n * 131 + count));
    const std::ptrdiff_t outputStride = count + layout.padding;
    std::vector<TwoPoleState> many = mixedStates(n, static_cast<std::uint32_t>(n + count));
    if (layout.ownHistories) {
        // States that read one row from here on, but have come from different
        // places: their inputs so far differ.
        const std::vector<float> before = randomWalk(static_cast<std::size_t>(n) * 7 + 8, 99);
        std::vector<float> scratch(8);
        for (std::int32_t k = 0; k < n; ++k) TwoPoleAdvance(&many[k], before.data() + k * 7, 2 + k % 5, scratch.data());
    }
    std::vector<TwoPoleState> alone = many;
    std::vector<float> output(static_cast<std::size_t>(n) * outputStride, 42.0f);
    std::vector<float> expected = output;
    const std::int32_t first = count / 3;
    kernel(many.data(), n, input.data(), layout.inputStride, first, output.data(), outputStride);
    kernel(many.data(), n, input.data() + first, layout.inputStride, count - first, output.data() + first,
           outputStride);
    for (std::int32_t k = 0; k < n; ++k)
        TwoPoleAdvance(&alone[k], input.data() + k * layout.inputStride, count, expected.data() + k * outputStride);
    for (std::int32_t k = 0; k < n; ++k) {
        const std::vector<float> got(output.begin() + k * outputStride, output.begin() + (k + 1) * outputStride);
        const std::vector<float> want(expected.begin() + k * outputStride, expected.begin() + (k + 1) * outputStride);
        ASSERT_TRUE(sameBits(got, want)) << label << ": state " << k << " of " << n << ", count " << count
                                         << ", input stride " << layout.inputStride << ": first difference at "
                                         << firstDifference(got, want);
        ASSERT_TRUE(sameBits(many[k], alone[k]))
            << label << ": state " << k << " ends differently: " << describe(many[k]) << " against " << describe(alone[k]);
    }
}

class EveryPath : public testing::TestWithParam<VectorPath> {
protected:
    ManyStatesKernel kernel() { return twopole::stream::kernelsFor(GetParam())->rows; }
    ManyStatesKernel columns() { return twopole::stream::kernelsFor(GetParam())->columns; }
    void SetUp() override {
        if (twopole::stream::kernelsFor(GetParam()) == nullptr) {
            const char* why = whyPathIsMissing(GetParam());
            GTEST_SKIP() << "no " << twopole::stream::pathName(GetParam()) << " path here: "
                         << (why != nullptr ? why : "this build is for another processor family");
        }
    }
};

TEST_P(EveryPath, GivesWhatEachStateGivesAlone) {
    std::vector<Layout> layouts;
    for (std::int32_t n = 1; n <= 17; ++n) {
        for (std::int32_t count : {1, 7, 8, 13, 100})
            layouts.push_back({n, count, count, 0});
        layouts.push_back({n, 1, 1, 0, true});  // the live case, seeds already taken
        layouts.push_back({n, 1, 3, 2, true});  // the same with rows apart
    }
    // 300 mixed states: a sweep of each kind takes several groups, evened out.
    for (std::int32_t n : {31, 33, 64, 100, 127, 129, 300})
        for (std::int32_t count : {9, 1001}) {
            layouts.push_back({n, count, count, 0});
            layouts.push_back({n, count, 0, 0});   // a sweep: every state reads one row
            layouts.push_back({n, count, 0, 0, true});
            layouts.push_back({n, count, count + 5, 3});  // padded rows
        }
    for (const Layout& layout : layouts) expectSameAsAlone(kernel(), layout, twopole::stream::pathName(GetParam()));
}

TEST_P(EveryPath, SweepsOfOnePolicyRunWholeAndAroundTheRuns) {
    // A sweep under propagate whose states share their history, of one
    // routine: counts at, just past and between multiples of 32 samples
    // (after the seeds, or with them already taken), groups of 1 to 8
    // chains with and without padding lanes, a NaN and a signalling NaN in
    // the row, and one state's output in place of the row.
    std::vector<float> series = randomWalk(300, 23);
    series[40] = std::numeric_limits<float>::quiet_NaN();
    series[77] = SignallingNaN;
    for (const Filter filter : {Filter::Highpass, Filter::SuperSmoother})
        for (const bool seeded : {false, true})
            for (std::int32_t n : {1, 3, 4, 5, 13, 32, 33, 64})
                for (std::int32_t count : {1, 32, 33, 34, 40, 64, 66, 67, 98, 131, 290}) {
                    std::vector<TwoPoleState> many;
                    for (std::int32_t k = 0; k < n; ++k) many.push_back(started(filter, 10 + 3 * k));
                    std::vector<float> scratch(2);
                    if (seeded)
                        for (TwoPoleState& s : many) TwoPoleAdvance(&s, series.data(), 2, scratch.data());
                    const float* input = series.data() + (seeded ? 2 : 0);
                    std::vector<TwoPoleState> alone = many;
                    std::vector<float> want(static_cast<std::size_t>(n) * count);
                    for (std::int32_t k = 0; k < n; ++k) TwoPoleAdvance(&alone[k], input, count, want.data() + k * count);
                    for (const bool inPlace : {false, true}) {
                        std::vector<TwoPoleState> states = many;
                        std::vector<float> got(static_cast<std::size_t>(n) * count, 42.0f);
                        std::vector<float> row(input, input + count);
                        // In place: the last state writes over the row all read.
                        float* last = inPlace ? row.data() : got.data() + static_cast<std::size_t>(n - 1) * count;
                        if (inPlace && n > 1) continue;  // other outputs may not overlap the row
                        kernel()(states.data(), n, row.data(), 0, count, inPlace ? row.data() : got.data(), count);
                        if (inPlace) std::copy(last, last + count, got.begin());
                        for (std::int32_t k = 0; k < n; ++k) {
                            const std::vector<float> g(got.begin() + k * count, got.begin() + (k + 1) * count);
                            const std::vector<float> w(want.begin() + k * count, want.begin() + (k + 1) * count);
                            ASSERT_TRUE(sameBits(g, w)) << twopole::stream::pathName(GetParam()) << ": state " << k
                                                        << " of " << n << ", count " << count << ", seeded " << seeded
                                                        << ", in place " << inPlace << ": first difference at "
                                                        << firstDifference(g, w);
                            ASSERT_TRUE(sameBits(states[k], alone[k]))
                                << "state " << k << " of " << n << ", count " << count << " ends differently: "
                                << describe(states[k]) << " against " << describe(alone[k]);
                        }
                    }
                }
}

TEST_P(EveryPath, WorksInPlace) {
    // Output exactly input, with groups that need padding lanes and counts
    // that leave single steps after the blocks.
    for (std::int32_t n : {1, 3, 5, 7, 13, 17, 33})
        for (std::int32_t count : {1, 5, 7, 13, 102}) {
            std::vector<float> input = rowsOfInput(n, count, static_cast<std::uint32_t>(n * 17 + count));
            input.resize(static_cast<std::size_t>(n) * count);
            std::vector<TwoPoleState> many = mixedStates(n, static_cast<std::uint32_t>(n + 7 * count));
            if (count == 1) {
                // Seeds taken first, so that the live case steps in lanes.
                const std::vector<float> seeds = randomWalk(3, 5);
                std::vector<float> scratch(3);
                for (TwoPoleState& s : many) TwoPoleAdvance(&s, seeds.data(), 3, scratch.data());
            }
            std::vector<TwoPoleState> alone = many;
            std::vector<float> rows = input, expected(input.size());
            kernel()(many.data(), n, rows.data(), count, count, rows.data(), count);
            for (std::int32_t k = 0; k < n; ++k)
                TwoPoleAdvance(&alone[k], input.data() + k * count, count, expected.data() + k * count);
            ASSERT_TRUE(sameBits(rows, expected)) << twopole::stream::pathName(GetParam()) << ": " << n << " states, count "
                                                  << count << ": first difference at " << firstDifference(rows, expected);
            for (std::int32_t k = 0; k < n; ++k) ASSERT_TRUE(sameBits(many[k], alone[k])) << "state " << k;
        }
}

struct ColumnsLayout {
    std::int32_t stateCount;
    std::int32_t count;
    std::ptrdiff_t padding = 0;  // extra elements at the end of each row
    bool inPlace = false;
    bool ownHistories = false;   // each state first fed a few samples of its own
    bool numbersFirst = false;   // no NaN in the first two rows
};

// Runs a time-major layout through `kernel` in two calls (split at
// `count / 3`) and checks every output and final state against
// TwoPoleAdvance on each state's column alone.
template <class Kernel>
void expectColumnsSameAsAlone(Kernel kernel, const ColumnsLayout& layout, std::vector<TwoPoleState> many,
                              const std::string& label) {
    const std::int32_t n = layout.stateCount, count = layout.count;
    const std::ptrdiff_t stride = n + layout.padding;
    std::vector<float> input(static_cast<std::size_t>(stride) * count, -7.0f);
    std::vector<float> series = rowsOfInput(n, count, static_cast<std::uint32_t>(n * 71 + count));
    if (layout.numbersFirst)
        for (std::int32_t k = 0; k < n; ++k)
            for (std::int32_t t = 0; t < std::min(count, 2); ++t)
                if (isNaN(series[static_cast<std::size_t>(k) * count + t])) series[static_cast<std::size_t>(k) * count + t] = 100.0f + t;
    for (std::int32_t k = 0; k < n; ++k)
        for (std::int32_t t = 0; t < count; ++t) input[t * stride + k] = series[static_cast<std::size_t>(k) * count + t];
    if (layout.ownHistories) {
        const std::vector<float> before = randomWalk(static_cast<std::size_t>(n) * 7 + 8, 98);
        std::vector<float> scratch(8);
        for (std::int32_t k = 0; k < n; ++k) TwoPoleAdvance(&many[k], before.data() + k * 7, 1 + k % 6, scratch.data());
    }
    std::vector<TwoPoleState> alone = many;
    std::vector<float> output = layout.inPlace ? input : std::vector<float>(input.size(), 42.0f);
    const std::vector<float> untouched = output;
    const std::int32_t first = count / 3;
    float* out = output.data();
    const float* in = layout.inPlace ? out : input.data();
    kernel(many.data(), n, in, stride, first, out, stride);
    kernel(many.data(), n, in + first * stride, stride, count - first, out + first * stride, stride);
    for (std::int32_t k = 0; k < n; ++k) {
        std::vector<float> want(static_cast<std::size_t>(count)), got(want.size());
        TwoPoleAdvance(&alone[k], series.data() + static_cast<std::size_t>(k) * count, count, want.data());
        for (std::int32_t t = 0; t < count; ++t) got[t] = output[t * stride + k];
        ASSERT_TRUE(sameBits(got, want)) << label << ": state " << k << " of " << n << ", count " << count
                                         << ", padding " << layout.padding << (layout.inPlace ? ", in place" : "")
                                         << ": first difference at " << firstDifference(got, want);
        ASSERT_TRUE(sameBits(many[k], alone[k]))
            << label << ": state " << k << " ends differently: " << describe(many[k]) << " against " << describe(alone[k]);
    }
    for (std::int32_t t = 0; t < count; ++t)  // the padding is nobody's
        for (std::ptrdiff_t p = n; p < stride; ++p)
            ASSERT_EQ(bitsOf(output[t * stride + p]), bitsOf(untouched[t * stride + p])) << label << ": padding written";
}

TEST_P(EveryPath, ColumnsGiveWhatEachStateGivesAlone) {
    std::vector<ColumnsLayout> layouts;
    for (std::int32_t n = 1; n <= 17; ++n)
        for (std::int32_t count : {1, 2, 3, 5, 8, 13, 100}) {
            layouts.push_back({n, count});
            layouts.push_back({n, count, 3, false, true});
        }
    for (std::int32_t n : {31, 32, 33, 64, 65, 100, 127, 129})
        for (std::int32_t count : {1, 9, 64, 1001}) {
            layouts.push_back({n, count});
            layouts.push_back({n, count, 5});
            layouts.push_back({n, count, 0, true});
            layouts.push_back({n, count, 1, true, true});
        }
    for (const ColumnsLayout& layout : layouts)
        expectColumnsSameAsAlone(columns(), layout, mixedStates(layout.stateCount, static_cast<std::uint32_t>(layout.count)),
                                 std::string("columns, ") + twopole::stream::pathName(GetParam()));
}

TEST_P(EveryPath, ColumnsOfOneKindGiveWhatEachStateGivesAlone) {
    // Whole groups of one routine, period and policy, as a panel filtered
    // alike, so the lanes take every row; and the same with periods mixed.
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
        for (std::int32_t policy : {TWOPOLE_NAN_PROPAGATE, TWOPOLE_NAN_SKIP})
            for (bool onePeriod : {true, false})
                for (std::int32_t n : {4, 24, 37, 64})
                    for (std::int32_t count : {2, 7, 300}) {
                        std::vector<TwoPoleState> states;
                        for (std::int32_t k = 0; k < n; ++k)
                            states.push_back(started(filter, onePeriod ? 20 : PeriodsToCheck[k % std::size(PeriodsToCheck)], policy));
                        expectColumnsSameAsAlone(columns(), {n, count, n % 3, count == 7, n == 37}, states,
                                                 std::string("columns of one kind, ") + twopole::stream::pathName(GetParam()));
                    }
}

TEST_P(EveryPath, ColumnsLaidOutEitherWayThroughMemory) {
    // Rows stored last first (a negative stride) for the input, the output
    // or both, in place or with the outputs starting right where the inputs
    // end: whichever way the rows run, the outputs are those of each state
    // alone.
    const std::int32_t count = 40;
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
        for (std::int32_t n : {8, 64, 70}) {
            const std::ptrdiff_t stride = n + 2;
            const std::vector<float> series = randomWalk(static_cast<std::size_t>(n) * count, static_cast<std::uint32_t>(n));
            for (bool inPlace : {false, true})
                for (bool inputBackwards : {false, true})
                    for (bool outputBackwards : {false, true}) {
                        if (inPlace && inputBackwards != outputBackwards) continue;
                        std::vector<float> memory(static_cast<std::size_t>(2 * stride * count), 42.0f);
                        float* const inputRows = memory.data();
                        float* const outputRows = inPlace ? inputRows : memory.data() + stride * count;
                        const std::ptrdiff_t inputStride = inputBackwards ? -stride : stride;
                        const std::ptrdiff_t outputStride = outputBackwards ? -stride : stride;
                        float* const in = inputBackwards ? inputRows + (count - 1) * stride : inputRows;
                        float* const out = outputBackwards ? outputRows + (count - 1) * stride : outputRows;
                        for (std::int32_t k = 0; k < n; ++k)
                            for (std::int32_t t = 0; t < count; ++t)
                                in[t * inputStride + k] = series[static_cast<std::size_t>(k) * count + t];
                        std::vector<TwoPoleState> many(static_cast<std::size_t>(n), started(filter, 20, TWOPOLE_NAN_PROPAGATE));
                        std::vector<TwoPoleState> alone = many;
                        columns()(many.data(), n, in, inputStride, count, out, outputStride);
                        for (std::int32_t k = 0; k < n; ++k) {
                            std::vector<float> want(static_cast<std::size_t>(count)), got(want.size());
                            TwoPoleAdvance(&alone[k], series.data() + static_cast<std::size_t>(k) * count, count, want.data());
                            for (std::int32_t t = 0; t < count; ++t) got[t] = out[t * outputStride + k];
                            ASSERT_TRUE(sameBits(got, want))
                                << twopole::stream::pathName(GetParam()) << ": state " << k << " of " << n
                                << (inPlace ? ", in place" : "") << ", input stride " << inputStride << ", output stride "
                                << outputStride << ": first difference at " << firstDifference(got, want);
                            ASSERT_TRUE(sameBits(many[k], alone[k])) << "state " << k << " ends differently";
                        }
                    }
        }
}

// `n` states in runs of one routine and policy (41, 130, 7, 90 and 66 long,
// over and over), of one period or of mixed periods.
std::vector<TwoPoleState> runsOfOneKind(std::int32_t n, bool onePeriod) {
    const std::int32_t runLengths[] = {41, 130, 7, 90, 66};
    std::vector<TwoPoleState> states;
    for (std::int32_t k = 0, run = 0; k < n; ++run)
        for (std::int32_t m = 0; m < runLengths[run % 5] && k < n; ++m, ++k)
            states.push_back(started(run % 2 ? Filter::Highpass : Filter::SuperSmoother,
                                     onePeriod ? 20 : PeriodsToCheck[k % std::size(PeriodsToCheck)],
                                     run / 2 % 2 ? TWOPOLE_NAN_SKIP : TWOPOLE_NAN_PROPAGATE));
    return states;
}

TEST_P(EveryPath, WidePanelsGiveWhatEachStateGivesAlone) {
    // Hundreds of states go row by row: long runs of one kind (a few states
    // left over at the end of each), one period or mixed periods, fresh or
    // part-way, under both policies, in place or padded.  Leading NaNs under
    // skip, runs too short to fill a row, or rows that hold far more than the
    // states' samples (a thread's piece of a panel) send a panel the chains'
    // way, which must give the same bits.
    for (bool onePeriod : {true, false})
        for (std::int32_t n : {256, 301, 700})
            for (std::int32_t count : {3, 40, 257}) {
                const std::vector<TwoPoleState> states = runsOfOneKind(n, onePeriod);
                for (const ColumnsLayout& layout :
                     {ColumnsLayout{n, count, 0, false, false, true}, ColumnsLayout{n, count, 3, true, true, true},
                      ColumnsLayout{n, count, 1, false, true, false}, ColumnsLayout{n, count, 300, false, false, true}})
                    expectColumnsSameAsAlone(columns(), layout, states,
                                             std::string("wide panel, ") + twopole::stream::pathName(GetParam()));
            }
    // Every kind cycling state by state: no run fills a row.
    expectColumnsSameAsAlone(columns(), {300, 50, 0, false, false, true}, mixedStates(300, 5),
                             std::string("wide panel of mixed states, ") + twopole::stream::pathName(GetParam()));
}

TEST_P(EveryPath, KeepBothOperationsOfTheGainOutsideItsSafeRange) {
    // A loaded SuperSmoother state may carry any gain, in any layout.  With gain 2^1000, a
    // pair sum of 2e7 times the gain overflows to infinity before the halving,
    // and infinity meets the previous output's -infinity: NaN.  Merged into
    // one multiply by 2^999 it would not overflow, and give -infinity.
    TwoPoleState odd = started(Filter::SuperSmoother, 20);
    odd.gain = 0x1p1000;
    odd.feedback1 = 1.0;
    odd.feedback2 = 0.0;
    odd.previousOutput = -std::numeric_limits<float>::infinity();
    odd.olderOutput = 0.0f;
    odd.lastInput = 1e7f;
    odd.inputBefore = 1e7f;
    odd.samples = 5;
    // 24 states make a group of the chains; 300 go row by row in columns.
    for (std::int32_t n : {24, 300})
    for (std::int32_t oddOne : {-1, 0, 5, 23}) {  // -1: every state of the group
        std::vector<TwoPoleState> states(static_cast<std::size_t>(n), odd);
        if (oddOne >= 0) {
            const TwoPoleState usual = states[0];
            for (TwoPoleState& s : states) {
                s.gain = started(Filter::SuperSmoother, 20).gain;
            }
            states[oddOne] = usual;
        }
        std::vector<float> rows(static_cast<std::size_t>(n) * 6, 1e7f), got(rows.size()), gotRows(rows.size());
        std::vector<float> gotSweep(rows.size());
        std::vector<TwoPoleState> alone = states, inRows = states, swept = states;
        columns()(states.data(), n, rows.data(), n, 6, got.data(), n);
        kernel()(inRows.data(), n, rows.data(), 6, 6, gotRows.data(), 6);  // each its own row
        kernel()(swept.data(), n, rows.data(), 0, 6, gotSweep.data(), 6);  // a sweep of one row
        for (std::int32_t k = 0; k < n; ++k) {
            float want[6];
            const float column[6] = {1e7f, 1e7f, 1e7f, 1e7f, 1e7f, 1e7f};
            TwoPoleAdvance(&alone[k], column, 6, want);
            if (k == oddOne || oddOne < 0) ASSERT_TRUE(isNaN(want[0]));
            for (std::int32_t t = 0; t < 6; ++t) {
                EXPECT_TRUE(sameValue(got[t * n + k], want[t])) << "odd state " << oddOne << ", state " << k << ", row " << t
                                                                  << ": " << got[t * n + k] << " against " << want[t];
                EXPECT_TRUE(sameValue(gotRows[k * 6 + t], want[t])) << "rows: odd state " << oddOne << ", state " << k;
                EXPECT_TRUE(sameValue(gotSweep[k * 6 + t], want[t])) << "sweep: odd state " << oddOne << ", state " << k;
            }
        }
    }
}

TEST_P(EveryPath, GivesTheRoutineOnTheRoundingFixtures) {
    // A lane that fused a multiply-add, or kept a wider intermediate, would
    // store a different last output; compared with the exact model.  The
    // seeds go the scalar way, the fixtures' last four samples through lanes.
    std::vector<TwoPoleState> states;
    std::vector<float> input, expected;
    for (int copy = 0; copy < 5; ++copy)
        for (const Fixture& f : Fixtures) {
            states.push_back(started(f.filter, f.period));
            const std::vector<float> series(f.input.begin(), f.input.end());
            const std::vector<float> model = twopole_test::model(f.filter, series, f.period);
            input.insert(input.end(), series.begin(), series.end());
            expected.insert(expected.end(), model.begin(), model.end());
        }
    const auto n = static_cast<std::int32_t>(states.size());
    const std::int32_t count = 6;
    std::vector<float> output(expected.size());
    kernel()(states.data(), n, input.data(), count, count, output.data(), count);
    for (std::int32_t k = 0; k < n; ++k)
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_EQ(Exact{output[k * count + i]}, Exact{expected[k * count + i]})
                << "state " << k << " index " << i;

    // The same in columns, each fixture in 16 neighbouring columns so that
    // whole groups of lanes take it, then in 64 so that the panel (hundreds
    // of states in long runs) goes row by row.
    for (const std::int32_t copies : {16, 64}) {
        const auto columnsCount = static_cast<std::int32_t>(std::size(Fixtures)) * copies;
        std::vector<TwoPoleState> columnStates;
        std::vector<float> rows(static_cast<std::size_t>(columnsCount) * count), want(rows.size()), got(rows.size());
        for (std::int32_t k = 0; k < columnsCount; ++k) {
            const Fixture& f = Fixtures[k / copies];
            columnStates.push_back(started(f.filter, f.period));
            const std::vector<float> series(f.input.begin(), f.input.end());
            const std::vector<float> model = twopole_test::model(f.filter, series, f.period);
            for (std::int32_t t = 0; t < count; ++t) {
                rows[t * columnsCount + k] = series[t];
                want[t * columnsCount + k] = model[t];
            }
        }
        columns()(columnStates.data(), columnsCount, rows.data(), columnsCount, count, got.data(), columnsCount);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(Exact{got[i]}, Exact{want[i]})
                << "columns, " << copies << " copies: state " << i % columnsCount << " row " << i / columnsCount;
    }
}

TEST_P(EveryPath, ContinuesStatesSavedOnEveryOtherPath) {
    // States advanced on one path (rows, columns, a sweep), saved to bytes
    // and loaded, continue on this one with the bits of one state advanced
    // alone all the way.
    const std::int32_t n = 45, first = 37, count = 101;
    const std::vector<float> input = rowsOfInput(n, count, 77);
    for (VectorPath from : twopole::stream::AllPaths) {
        const twopole::stream::PathKernels* earlier = twopole::stream::kernelsFor(from);
        if (earlier == nullptr) continue;
        for (int layout = 0; layout < 3; ++layout) {  // rows, a sweep, columns
            const std::ptrdiff_t stride = layout == 1 ? 0 : count;
            std::vector<TwoPoleState> states = mixedStates(n, 19), alone = states;
            std::vector<float> output(static_cast<std::size_t>(n) * count), expected(output.size());
            std::vector<float> panel(output.size()), panelOut(output.size());
            for (std::int32_t k = 0; k < n; ++k)
                for (std::int32_t t = 0; t < count; ++t) panel[t * n + k] = input[k * stride + t];
            for (std::int32_t k = 0; k < n; ++k)
                TwoPoleAdvance(&alone[k], input.data() + k * stride, count, expected.data() + k * count);
            auto run = [&](const twopole::stream::PathKernels& kernels, std::int32_t from, std::int32_t steps) {
                if (layout < 2) {
                    kernels.rows(states.data(), n, input.data() + from, stride, steps, output.data() + from, count);
                } else {
                    kernels.columns(states.data(), n, panel.data() + from * n, n, steps, panelOut.data() + from * n, n);
                    for (std::int32_t k = 0; k < n; ++k)
                        for (std::int32_t t = from; t < from + steps; ++t) output[k * count + t] = panelOut[t * n + k];
                }
            };
            run(*earlier, 0, first);
            for (TwoPoleState& s : states) {
                unsigned char bytes[TWOPOLE_SAVED_SIZE];
                TwoPoleSave(&s, bytes);
                ASSERT_EQ(TwoPoleLoad(&s, bytes, sizeof bytes), TWOPOLE_OK);
            }
            run(*twopole::stream::kernelsFor(GetParam()), first, count - first);
            const std::string label = std::string(twopole::stream::pathName(from)) + " then " +
                                      twopole::stream::pathName(GetParam()) + ", layout " + std::to_string(layout);
            ASSERT_TRUE(sameBits(output, expected)) << label << ": first difference at "
                                                    << firstDifference(output, expected);
            for (std::int32_t k = 0; k < n; ++k)
                ASSERT_TRUE(sameBits(states[k], alone[k])) << label << ": state " << k << " ends differently";
        }
    }
}

TEST_P(EveryPath, KeepsLoadedSignallingNanInputsBitForBit) {
    // Highpass states under skip, loaded with signalling NaNs among their
    // last two inputs, over samples that are nearly all skipped NaNs: the
    // inputs they keep come back with the loaded bits, as from TwoPoleAdvance
    // alone, in rows, a sweep, columns and a wide panel (row by row).
    constexpr std::uint32_t Signalling = 0x7FA00001U, OtherSignalling = 0xFF900003U;
    const std::uint32_t kept[][2] = {{Signalling, bitsOf(101.5f)}, {bitsOf(99.25f), Signalling},
                                     {Signalling, OtherSignalling}, {OtherSignalling, 0x7FC00000U}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Where each row has numbers among its NaNs: none, one (early, last),
    // two.
    const std::vector<std::vector<std::int32_t>> numbers = {{}, {3}, {39}, {5, 30}};
    const std::int32_t count = 40;
    for (std::int32_t n : {64, 300}) {
        std::vector<TwoPoleState> states;
        std::vector<float> rows(static_cast<std::size_t>(n) * count, nan);
        for (std::int32_t k = 0; k < n; ++k) {
            TwoPoleState s = started(Filter::Highpass, 10 + k % 7, TWOPOLE_NAN_SKIP);
            const float warm[3] = {100.0f, 100.5f, 100.25f};
            float scratch[3];
            TwoPoleAdvance(&s, warm, 3, scratch);
            const std::uint32_t* inputs = kept[k % std::size(kept)];
            s.lastInput = floatFromBits(inputs[0]);
            s.inputBefore = floatFromBits(inputs[1]);
            states.push_back(s);
            for (std::int32_t t : numbers[(k / 4) % numbers.size()]) rows[k * count + t] = 100.0f + 0.125f * k;
        }
        std::vector<float> panel(rows.size());
        for (std::int32_t k = 0; k < n; ++k)
            for (std::int32_t t = 0; t < count; ++t) panel[t * n + k] = rows[k * count + t];
        for (int layout = 0; layout < 3; ++layout) {  // rows, two sweeps, columns
            for (std::int32_t sweepRow : {0, 4}) {
                if (layout != 1 && sweepRow != 0) continue;
                std::vector<TwoPoleState> many = states;
                if (sweepRow != 0)  // the second sweep: every state with the same history
                    for (TwoPoleState& s : many) {
                        s.lastInput = floatFromBits(kept[2][0]);
                        s.inputBefore = floatFromBits(kept[2][1]);
                    }
                std::vector<TwoPoleState> alone = many;
                std::vector<float> output(rows.size()), scratch(count);
                if (layout == 0)
                    kernel()(many.data(), n, rows.data(), count, count, output.data(), count);
                else if (layout == 1)
                    kernel()(many.data(), n, rows.data() + sweepRow * count, 0, count, output.data(), count);
                else
                    columns()(many.data(), n, panel.data(), n, count, output.data(), n);
                for (std::int32_t k = 0; k < n; ++k) {
                    const float* row = rows.data() + (layout == 1 ? sweepRow : k) * count;
                    TwoPoleAdvance(&alone[k], row, count, scratch.data());
                    ASSERT_TRUE(sameBits(many[k], alone[k])) << "layout " << layout << ", state " << k;
                    EXPECT_EQ(bitsOf(many[k].lastInput), bitsOf(alone[k].lastInput))
                        << "layout " << layout << ", " << n << " states: state " << k << "'s last input";
                    EXPECT_EQ(bitsOf(many[k].inputBefore), bitsOf(alone[k].inputBefore))
                        << "layout " << layout << ", " << n << " states: state " << k << "'s input before";
                }
            }
        }
    }
}

TEST_P(EveryPath, SampleCountsStopAtTheirMaximumAndStillSave) {
    // States loaded with counts at and near the maximum, advanced by every
    // way of advancing: the count stops, the outputs are those of a state
    // with a small count and the same history, and the saved bytes load.
    constexpr std::int64_t Max = TWOPOLE_SAMPLES_MAX;
    struct Case {
        std::int64_t samples;
        std::int32_t stateCount, count;
        std::ptrdiff_t inputStride;  // 0: a sweep
    };
    const Case cases[] = {
        {Max, 1, 1, 1},      {Max - 1, 1, 1, 1},    {Max, 8, 1, 1},        {Max - 1, 9, 1, 1},
        {Max, 16, 40, 40},   {Max - 3, 16, 40, 40}, {Max - 39, 16, 40, 40}, {Max - 40, 16, 40, 40},
        {Max - 5, 17, 40, 0}, {Max, 33, 9, 9},      {Max - 2, 3, 2, 2},
    };
    const std::vector<float> walk = rowsOfInput(1, 64 * 40, 11);
    for (const Case& c : cases) {
        std::vector<TwoPoleState> many = mixedStates(c.stateCount, 3);
        std::vector<float> scratch(3);
        const std::vector<float> seeds = randomWalk(3, 8);
        for (TwoPoleState& s : many) TwoPoleAdvance(&s, seeds.data(), 3, scratch.data());
        std::vector<TwoPoleState> small = many;
        for (TwoPoleState& s : many) s.samples = c.samples;
        std::vector<float> output(static_cast<std::size_t>(c.stateCount) * c.count), expected = output;
        kernel()(many.data(), c.stateCount, walk.data(), c.inputStride, c.count, output.data(), c.count);
        for (std::int32_t k = 0; k < c.stateCount; ++k)
            TwoPoleAdvance(&small[k], walk.data() + k * c.inputStride, c.count, expected.data() + k * c.count);
        EXPECT_TRUE(sameBits(output, expected)) << c.samples << ", " << c.stateCount << " states, count " << c.count;
        for (std::int32_t k = 0; k < c.stateCount; ++k) {
            const std::int64_t taken = small[k].samples - 3;  // skipped NaNs not counted
            EXPECT_EQ(many[k].samples, c.samples > Max - taken ? Max : c.samples + taken)
                << c.samples << " + " << taken << ", state " << k;
            unsigned char bytes[TWOPOLE_SAVED_SIZE];
            TwoPoleSave(&many[k], bytes);
            TwoPoleState again;
            EXPECT_EQ(TwoPoleLoad(&again, bytes, sizeof bytes), TWOPOLE_OK) << c.samples << ", state " << k;
        }
    }
}

// Some Windows compilers spill 256-bit registers with moves that need a
// 32-byte aligned stack, which Windows does not give: run the kernels at
// every 8-byte offset of the stack.
#if defined(_MSC_VER)
#  define TWOPOLE_NOINLINE __declspec(noinline)
#else
#  define TWOPOLE_NOINLINE __attribute__((noinline))
#endif
template <class Check>
TWOPOLE_NOINLINE void atStackOffset(std::size_t bytes, Check check) {
    volatile char* shift = static_cast<volatile char*>(alloca(bytes + 1));
    shift[0] = 0;
    check();
}

TEST_P(EveryPath, RunsAtAnyStackAlignment) {
    // Rows, and a wide panel, whose history table lives on the stack.
    const std::string label = twopole::stream::pathName(GetParam());
    const std::vector<TwoPoleState> wide = runsOfOneKind(300, true);
    for (std::size_t bytes = 8; bytes <= 64; bytes += 8) {
        atStackOffset(bytes, [&] { expectSameAsAlone(kernel(), {20, 40, 40, 0}, label.c_str()); });
        atStackOffset(bytes, [&] {
            expectColumnsSameAsAlone(columns(), {300, 20, 0, false, false, true}, wide, "wide panel, " + label);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, testing::ValuesIn(twopole::stream::AllPaths),
                         [](const testing::TestParamInfo<VectorPath>& info) {
                             return std::string(twopole::stream::pathName(info.param));
                         });

TEST(AdvanceMany, TheWidestPathIsTheDefault) {
    if (std::getenv("TWOPOLE_SIMD") != nullptr) GTEST_SKIP() << "TWOPOLE_SIMD names the path";
#if defined(__aarch64__) || defined(_M_ARM64)
    // Advanced SIMD is always there.
    EXPECT_EQ(twopole::stream::selectedPath(), VectorPath::Neon);
#elif defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    EXPECT_EQ(twopole::stream::selectedPath(),
              twopole::stream::kernelsFor(VectorPath::Avx512) != nullptr ? VectorPath::Avx512
              : twopole::stream::kernelsFor(VectorPath::Avx2) != nullptr ? VectorPath::Avx2
                                                                         : VectorPath::Sse2);
#else
    EXPECT_EQ(twopole::stream::selectedPath(), VectorPath::Portable);
#endif
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The module reads CPUID and XCR0 itself; the compiler's runtime, which
// checks the same bits its own way, must agree on what this processor runs.
TEST(AdvanceMany, ThePathsThisProcessorRunsAreThoseItReports) {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512vl");
    EXPECT_EQ(twopole::stream::kernelsFor(VectorPath::Avx2) != nullptr, avx2);
    EXPECT_EQ(twopole::stream::kernelsFor(VectorPath::Avx512) != nullptr, avx512);
    if (!avx512) std::printf("this processor has no AVX-512 F, DQ and VL: the avx512 cases are skipped\n");
}
#endif

// Forced to a path that this build has but this processor cannot run, the
// module takes the widest path instead and the checks run there.  The run
// then says that the named path was skipped, and why (CTest reads the line
// and reports the run as skipped), but only once every check has passed, so
// that a fault on the path taken instead still fails it.
class NamedPathReport : public testing::Environment {
public:
    void TearDown() override {
        const char* wanted = std::getenv("TWOPOLE_SIMD");
        if (wanted == nullptr || !testing::UnitTest::GetInstance()->Passed()) return;
        for (VectorPath path : twopole::stream::AllPaths)
            if (twopole::stream::namesPath(wanted, twopole::stream::pathName(path)))
                if (const char* why = whyPathIsMissing(path))
                    std::printf("TWOPOLE_SIMD=%s SKIPPED: %s; the checks ran on the %s path instead\n", wanted, why,
                                twopole::stream::pathName(twopole::stream::selectedPath()));
    }
};
testing::Environment* const namedPathReport = testing::AddGlobalTestEnvironment(new NamedPathReport);

TEST(AdvanceMany, TwoPoleLanesNamesThePathThatTwoPoleSimdPicks) {
    // The widest path this build and processor run, and the one named, if
    // they run it; any other name leaves the widest.
    VectorPath widest = VectorPath::Portable;
    for (VectorPath path : twopole::stream::AllPaths)
        if (twopole::stream::kernelsFor(path) != nullptr) widest = path;
    const char* wanted = std::getenv("TWOPOLE_SIMD");
    const char* expected = twopole::stream::pathName(widest);
    for (VectorPath path : twopole::stream::AllPaths)
        if (wanted != nullptr && twopole::stream::namesPath(wanted, twopole::stream::pathName(path)) &&
            twopole::stream::kernelsFor(path) != nullptr)
            expected = twopole::stream::pathName(path);
    EXPECT_STREQ(TwoPoleLanes(), expected) << "TWOPOLE_SIMD=" << (wanted ? wanted : "(unset)");
    EXPECT_EQ(TwoPoleLanes(), TwoPoleLanes()) << "a static string, the same each call";
}

TEST(AdvanceMany, TwoPoleSimdNamesAPathInAnyCaseWithSpaceAround) {
    struct Case {
        const char* wanted;
        bool names;  // avx2
    } cases[] = {{"avx2", true},    {"AVX2", true},   {"Avx2", true},      {" avx2", true},  {"avx2 ", true},
                 {"\tAVX2\n", true}, {" \r\v\favx2", true}, {"avx", false}, {"avx22", false},
                 {"av x2", false},  {"avx2x", false}, {"", false},          {"  ", false},    {"avx512", false}};
    for (const Case& c : cases)
        EXPECT_EQ(twopole::stream::namesPath(c.wanted, "avx2"), c.names) << "TWOPOLE_SIMD=\"" << c.wanted << "\"";
}

TEST(AdvanceMany, TheExportedFunctionUsesTheChosenPath) {
    // The path TWOPOLE_SIMD picks (TwoPoleLanesNamesThePathThatTwoPoleSimdPicks).
    EXPECT_STREQ(twopole::stream::pathName(twopole::stream::selectedPath()), TwoPoleLanes());
    expectSameAsAlone(&TwoPoleAdvanceMany, {37, 300, 300, 1}, "exported");
    expectSameAsAlone(&TwoPoleAdvanceMany, {5000, 1, 1, 0}, "exported, one sample each");
    expectSameAsAlone(&TwoPoleAdvanceMany, {5000, 1, 1, 0, true}, "exported, one sample each, after others");
    expectColumnsSameAsAlone(&TwoPoleAdvanceColumns, {37, 300, 2}, mixedStates(37, 5), "exported columns");
    expectColumnsSameAsAlone(&TwoPoleAdvanceColumns, {400, 50, 0, false, false, true}, runsOfOneKind(400, true),
                             "exported columns, a wide panel");
    expectColumnsSameAsAlone(&TwoPoleAdvanceColumns, {5000, 1, 0, false, true}, mixedStates(5000, 6),
                             "exported columns, one sample each");
}

TEST(AdvanceMany, NothingHappensForCountsOfZeroOrLess) {
    std::vector<TwoPoleState> states = mixedStates(3, 1);
    const std::vector<TwoPoleState> before = states;
    float input[3] = {1, 2, 3}, output[3] = {9, 9, 9};
    TwoPoleAdvanceMany(states.data(), 3, input, 1, 0, output, 1);
    TwoPoleAdvanceMany(states.data(), 0, input, 1, 3, output, 1);
    TwoPoleAdvanceMany(states.data(), -1, input, 1, 3, output, 1);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(sameBits(states[k], before[k]));
    EXPECT_EQ(output[0], 9.0f);
}

}  // namespace
