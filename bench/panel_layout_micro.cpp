// What a panel larger than the caches costs each way of walking it: the
// exact SuperSmoother and Highpass steps on AVX2 over a time-major panel of
// 1,000 series of 10,000 samples (40 MB, one period), written alone:
//   groups      5 interleaved 4-lane chains of neighbouring columns, the
//               history in registers, each group taken down every row before
//               the next (as TwoPoleAdvanceColumns does for narrow panels)
//   tiles R     the same groups, all of them through R rows at a time
//   rows        every row whole, from its first column to its last, the
//               history of every column in an L1 table (as it does for wide
//               panels); "+ next row" asks for each cache line of the next
//               row while the same line of this one is worked on; "pieces"
//               walks 500 columns at a time, as a thread's share would
//   copy        a plain pass that adds 1 to each float into another array:
//               what memory alone allows
// Every variant is checked bit for bit against the routine on each column.
//
//   twopole_panel_layout_micro
//
// Compiled for AVX2 alone (no dispatch): run it on a processor that has it.
#include "twopole.h"
#include "twopole_stream.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int Rows = 10000, Columns = 1000;

struct Coefficients {
    double gain, feedback1, feedback2;
};

template <bool Highpass, int K>
struct Chains {
    __m256d previous[K], olderProduct[K], last[K], before[K];
    __m128 lastFloat[K];
};

// The step of one 4-lane vector on its inputs x, its history passed by
// reference wherever it lives (registers or the table).
template <bool Highpass>
inline __m128 step(__m128 x, __m256d gain, __m256d feedback1, __m256d feedback2, __m256d& previous,
                   __m256d& olderProduct, __m256d& last, __m256d& before, __m128& lastFloat) {
    __m256d term;
    if constexpr (Highpass) {
        const __m256d wide = _mm256_cvtps_pd(x);
        const __m256d difference = _mm256_add_pd(_mm256_sub_pd(wide, _mm256_mul_pd(last, _mm256_set1_pd(2.0))), before);
        term = _mm256_mul_pd(difference, gain);
        before = last;
        last = wide;
    } else {
        term = _mm256_mul_pd(_mm256_cvtps_pd(_mm_add_ps(x, lastFloat)), gain);  // gain * 0.5, merged
        lastFloat = x;
    }
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(term, _mm256_mul_pd(previous, feedback1)), olderProduct);
    const __m128 stored = _mm256_cvtpd_ps(sum);
    olderProduct = _mm256_mul_pd(previous, feedback2);
    previous = _mm256_cvtps_pd(stored);
    return stored;
}

template <bool Highpass>
__m256d gainOf(const Coefficients& c) {
    return _mm256_set1_pd(Highpass ? c.gain : c.gain * 0.5);
}

// History after the seeds (the routine's first two outputs, in y).
inline void seedVector(const Coefficients& c, const float* x, const float* y, int k, __m256d& previous,
                       __m256d& olderProduct, __m256d& last, __m256d& before, __m128& lastFloat) {
    previous = _mm256_cvtps_pd(_mm_loadu_ps(y + Columns + k));
    olderProduct = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(y + k)), _mm256_set1_pd(c.feedback2));
    lastFloat = _mm_loadu_ps(x + Columns + k);
    last = _mm256_cvtps_pd(lastFloat);
    before = _mm256_cvtps_pd(_mm_loadu_ps(x + k));
}

// Groups of K chains (4K columns) through rows [from, to); Tile rows at a
// time for every group, or all rows a group at a time (Tile 0).
template <bool Highpass, int K, int Tile>
void groups(const Coefficients& c, const float* x, float* y) {
    constexpr int Groups = Columns / (4 * K);
    static_assert(Columns % (4 * K) == 0);
    const __m256d gain = gainOf<Highpass>(c), f1 = _mm256_set1_pd(c.feedback1), f2 = _mm256_set1_pd(c.feedback2);
    static Chains<Highpass, K> chains[Groups];
    for (int g = 0; g < Groups; ++g)
        for (int j = 0; j < K; ++j) {
            Chains<Highpass, K>& s = chains[g];
            seedVector(c, x, y, 4 * (K * g + j), s.previous[j], s.olderProduct[j], s.last[j], s.before[j], s.lastFloat[j]);
        }
    const int tile = Tile == 0 ? Rows : Tile;
    for (int r0 = 2; r0 < Rows; r0 += tile)
        for (int g = 0; g < Groups; ++g) {
            Chains<Highpass, K> s = chains[g];
            const int r1 = std::min(Rows, r0 + tile);
            const float* in = x + static_cast<std::size_t>(r0) * Columns + 4 * K * g;
            float* out = y + static_cast<std::size_t>(r0) * Columns + 4 * K * g;
            for (int t = r0; t < r1; ++t, in += Columns, out += Columns)
#pragma GCC unroll 8
                for (int j = 0; j < K; ++j)
                    _mm_storeu_ps(out + 4 * j, step<Highpass>(_mm_loadu_ps(in + 4 * j), gain, f1, f2, s.previous[j],
                                                              s.olderProduct[j], s.last[j], s.before[j], s.lastFloat[j]));
            chains[g] = s;
        }
}

// Every row whole (or `Piece` columns at a time through every row), the
// history in a table; NextRow asks for the next row's lines ahead.
template <bool Highpass, bool NextRow, int Piece = Columns>
void rows(const Coefficients& c, const float* x, float* y) {
    constexpr int Vectors = Columns / 4;
    alignas(64) static __m256d previous[Vectors], olderProduct[Vectors], last[Vectors], before[Vectors];
    alignas(64) static __m128 lastFloat[Vectors];
    for (int v = 0; v < Vectors; ++v) seedVector(c, x, y, 4 * v, previous[v], olderProduct[v], last[v], before[v], lastFloat[v]);
    const __m256d gain = gainOf<Highpass>(c), f1 = _mm256_set1_pd(c.feedback1), f2 = _mm256_set1_pd(c.feedback2);
    for (int k0 = 0; k0 < Columns; k0 += Piece)
        for (int t = 2; t < Rows; ++t) {
            const float* in = x + static_cast<std::size_t>(t) * Columns;
            float* out = y + static_cast<std::size_t>(t) * Columns;
            const std::ptrdiff_t ahead = t + 1 < Rows ? Columns : 0;
            const int end = std::min(Columns, k0 + Piece);
#pragma GCC unroll 4
            for (int k = k0; k < end; k += 4) {
                if (NextRow && k % 16 == 0) {
                    _mm_prefetch(reinterpret_cast<const char*>(in + ahead + k), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(out + ahead + k), _MM_HINT_T0);
                }
                const int v = k / 4;
                _mm_storeu_ps(out + k, step<Highpass>(_mm_loadu_ps(in + k), gain, f1, f2, previous[v], olderProduct[v],
                                                      last[v], before[v], lastFloat[v]));
            }
        }
}

void copy(const float* x, float* y) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(Rows) * Columns; i += 8)
        _mm256_storeu_ps(y + i, _mm256_add_ps(_mm256_loadu_ps(x + i), _mm256_set1_ps(1.0f)));
}

double bestNs(const std::function<void()>& run) {
    double best = 1e300;
    for (int r = 0; r < 15; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best * 1e9 / (static_cast<double>(Rows) * Columns);
}

template <bool Highpass, int K>
void measure(const float* x, float* y, const std::vector<float>& expected, const Coefficients& c, double routineNs) {
    auto report = [&](const char* what, double ns) {
        long mismatches = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) mismatches += std::memcmp(&y[i], &expected[i], 4) != 0;
        std::printf("%-14s %-22s %.3f ns %6.2fx   (bits vs routine: %ld mismatches)\n",
                    Highpass ? "Highpass" : "SuperSmoother", what, ns, routineNs / ns, mismatches);
        std::memcpy(y, expected.data(), sizeof(float) * 2 * Columns);  // the seeds, as the routine gives them
    };
    std::memcpy(y, expected.data(), sizeof(float) * 2 * Columns);
    // The groups last: run first, they slow the passes after them.
    report("rows", bestNs([&] { rows<Highpass, false>(c, x, y); }));
    report("rows + next row", bestNs([&] { rows<Highpass, true>(c, x, y); }));
    report("pieces of 500 + next", bestNs([&] { rows<Highpass, true, 500>(c, x, y); }));
    report("groups, tiles of 32", bestNs([&] { groups<Highpass, K, 32>(c, x, y); }));
    report("groups, all rows", bestNs([&] { groups<Highpass, K, 0>(c, x, y); }));
}

}  // namespace

int main() {
    auto* x = static_cast<float*>(std::aligned_alloc(64, sizeof(float) * Rows * Columns));
    auto* y = static_cast<float*>(std::aligned_alloc(64, sizeof(float) * Rows * Columns));
    std::vector<float> column(Rows), out(Rows), expected(static_cast<std::size_t>(Rows) * Columns);
    std::srand(7);
    for (int k = 0; k < Columns; ++k) {
        float price = 100.0f;
        for (int t = 0; t < Rows; ++t)
            x[static_cast<std::size_t>(t) * Columns + k] = price += static_cast<float>(std::rand() % 2001 - 1000) * 1e-3f;
    }
    std::printf("a panel of %d series x %d samples (40 MB), period 20, one core\n", Columns, Rows);
    std::printf("copy (memory alone)                   %.3f ns a float\n", bestNs([&] { copy(x, y); }));
    for (const bool highpass : {false, true}) {
        TwoPoleState state;
        TwoPoleStart(&state, highpass ? TWOPOLE_HIGHPASS : TWOPOLE_SUPER_SMOOTHER, 20, TWOPOLE_NAN_PROPAGATE);
        const Coefficients c{state.gain, state.feedback1, state.feedback2};
        const auto routine = highpass ? &Highpass : &SuperSmoother;
        for (int k = 0; k < Columns; ++k) {
            for (int t = 0; t < Rows; ++t) column[t] = x[static_cast<std::size_t>(t) * Columns + k];
            routine(column.data(), 20, Rows, out.data());
            for (int t = 0; t < Rows; ++t) expected[static_cast<std::size_t>(t) * Columns + k] = out[t];
        }
        const double routineNs = bestNs([&] { routine(x, 20, Rows * Columns, y); });
        std::printf("%s: routine %.3f ns a sample\n", highpass ? "Highpass" : "SuperSmoother", routineNs);
        if (highpass) measure<true, 5>(x, y, expected, c, routineNs);
        else measure<false, 5>(x, y, expected, c, routineNs);
    }
    std::free(x);
    std::free(y);
    return 0;
}
