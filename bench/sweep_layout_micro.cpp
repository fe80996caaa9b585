// What the output layout costs a period sweep: the exact SuperSmoother and
// Highpass steps over K interleaved 4-lane AVX2 chains (one period a lane,
// the input shared and broadcast with the part of the input term that every
// period shares formed once, SuperSmoother's gain merged with the halving,
// the older output's product formed a step ahead), writing its outputs
//   time-major  one plain 128-bit store a chain and sample (as the ceiling
//               microbenchmark's sweep does),
//   rows        each period's outputs in a row of their own, as
//               TwoPoleAdvanceMany's sweep must write them: four samples of a
//               chain turned by an in-lane 4x4 transpose, then four stores,
//   tiled       rows again, through a time-major tile of 16 or 32 samples in
//               L1 turned eight samples at a time.
// Every variant is checked bit for bit against the routine on each period.
// The figures count every lane, so K that does not divide the periods
// counts its padding lanes as work.  The last line times the groups as the
// project's sweep evens them out (100 periods: 7, 6, 6 and 6 chains), real
// lanes only, with and without starting the states.
//
//   twopole_sweep_layout_micro [periods] [samples]      (default 100 1000)
//
// Compiled for AVX2 alone (no dispatch): run it on a processor that has it.
#include "twopole.h"
#include "twopole_stream.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct Coefficients {
    double gain, feedback1, feedback2;
};

// The routine's coefficients, formed as twopole.h writes them.
Coefficients coefficientsFor(bool highpass, int period) {
    const double decay = std::exp(-4.442208259999999 / period);
    const double angle = (254.51999999999998 / period) * 0.017453292519444445;
    const double feedback1 = (2 * decay) * std::cos(angle);
    const double feedback2 = (-decay) * decay;
    if (highpass) return {((1.0 + feedback1) - feedback2) / 4.0, feedback1, feedback2};
    return {(1.0 - feedback1) - feedback2, feedback1, feedback2};
}

// The part of the input term that every period shares, widened and
// broadcast: SuperSmoother's pair sum (its gain then carries the halving,
// merged) or Highpass's second difference.  `history` holds the last two
// inputs.
template <bool Highpass>
__m256d sharedTerm(const float* x, int i, float history[2]) {
    double shared;
    if constexpr (Highpass)
        shared = (static_cast<double>(x[i]) - static_cast<double>(history[1]) * 2.0) + static_cast<double>(history[0]);
    else
        shared = static_cast<double>(x[i] + history[1]);
    history[0] = history[1];
    history[1] = x[i];
    return _mm256_set1_pd(shared);
}

// The seeds: SuperSmoother passes its first two inputs through, Highpass
// gives zeros.
template <bool Highpass>
float seedOutput(const float* x, int i) {
    return Highpass ? 0.0f : x[i];
}

// K chains of four periods each, started past the seeds (their first two
// outputs), one step at a time on the shared part of the input term.
template <bool Highpass, int K>
struct Chains {
    __m256d gain[K], feedback1[K], feedback2[K], previous[K], olderProduct[K];

    Chains(const float* x, const Coefficients* c) {
        const double half = Highpass ? 1.0 : 0.5;
        for (int k = 0; k < K; ++k) {
            gain[k] = _mm256_setr_pd(c[4 * k].gain * half, c[4 * k + 1].gain * half, c[4 * k + 2].gain * half,
                                     c[4 * k + 3].gain * half);
            feedback1[k] = _mm256_setr_pd(c[4 * k].feedback1, c[4 * k + 1].feedback1, c[4 * k + 2].feedback1,
                                          c[4 * k + 3].feedback1);
            feedback2[k] = _mm256_setr_pd(c[4 * k].feedback2, c[4 * k + 1].feedback2, c[4 * k + 2].feedback2,
                                          c[4 * k + 3].feedback2);
            previous[k] = _mm256_set1_pd(seedOutput<Highpass>(x, 1));
            olderProduct[k] = _mm256_mul_pd(_mm256_set1_pd(seedOutput<Highpass>(x, 0)), feedback2[k]);
        }
    }
    __m128 step(int k, __m256d shared) {
        __m256d t = _mm256_mul_pd(shared, gain[k]);
        t = _mm256_add_pd(t, _mm256_mul_pd(previous[k], feedback1[k]));
        t = _mm256_add_pd(t, olderProduct[k]);
        const __m128 stored = _mm256_cvtpd_ps(t);
        olderProduct[k] = _mm256_mul_pd(previous[k], feedback2[k]);
        previous[k] = _mm256_cvtps_pd(stored);
        return stored;
    }
};

template <bool Highpass, int K, bool Rows>
void sweep(const float* x, int samples, const Coefficients* c, float* y) {
    Chains<Highpass, K> chains(x, c);
    for (int l = 0; l < 4 * K; ++l) {
        float* row = Rows ? y + static_cast<std::size_t>(l) * samples : y + l;
        const std::ptrdiff_t step = Rows ? 1 : 4 * K;
        row[0] = seedOutput<Highpass>(x, 0);
        row[step] = seedOutput<Highpass>(x, 1);
    }
    float history[2] = {x[0], x[1]};
    auto one = [&](int k, __m256d shared) { return chains.step(k, shared); };
    auto pairSumAt = [&](int i) { return sharedTerm<Highpass>(x, i, history); };
    int i = 2;
    if constexpr (Rows) {
        for (; i < 4 && i < samples; ++i) {
            const __m256d s = pairSumAt(i);
            for (int k = 0; k < K; ++k) {
                alignas(16) float o[4];
                _mm_store_ps(o, one(k, s));
                for (int l = 0; l < 4; ++l) y[static_cast<std::size_t>(4 * k + l) * samples + i] = o[l];
            }
        }
        for (; i + 4 <= samples; i += 4) {
            __m128 o[K][4];
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const __m256d s = pairSumAt(i + q);
#pragma GCC unroll 8
                for (int k = 0; k < K; ++k) o[k][q] = one(k, s);
            }
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k) {
                _MM_TRANSPOSE4_PS(o[k][0], o[k][1], o[k][2], o[k][3]);
                for (int l = 0; l < 4; ++l) _mm_storeu_ps(y + static_cast<std::size_t>(4 * k + l) * samples + i, o[k][l]);
            }
        }
    }
    for (; i < samples; ++i) {
        const __m256d s = pairSumAt(i);
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            const __m128 o = one(k, s);
            if constexpr (Rows) {
                alignas(16) float v[4];
                _mm_store_ps(v, o);
                for (int l = 0; l < 4; ++l) y[static_cast<std::size_t>(4 * k + l) * samples + i] = v[l];
            } else {
                _mm_storeu_ps(y + static_cast<std::size_t>(i) * 4 * K + 4 * k, o);
            }
        }
    }
}


// Rows through a time-major tile in L1: each block of B samples is computed
// as in the time-major layout into a tile, then turned into the rows, eight
// samples of four periods at a time: the two halves of each 256-bit vector
// are loaded from samples t and t + 4 (the lane crossing done by the loads),
// an in-lane 4x4 transpose turns them, and each vector is then eight
// neighbouring samples of one period, stored whole.
template <bool Highpass, int K, int B>
void sweepTiled(const float* x, int samples, const Coefficients* c, float* y) {
    static_assert(B % 8 == 0);
    Chains<Highpass, K> chains(x, c);
    for (int l = 0; l < 4 * K; ++l) {
        y[static_cast<std::size_t>(l) * samples] = seedOutput<Highpass>(x, 0);
        y[static_cast<std::size_t>(l) * samples + 1] = seedOutput<Highpass>(x, 1);
    }
    float history[2] = {x[0], x[1]};
    auto one = [&](int k, __m256d shared) { return chains.step(k, shared); };
    auto pairSumAt = [&](int i) { return sharedTerm<Highpass>(x, i, history); };
    alignas(64) float tile[B][4 * K];
    int i = 2;
    for (; i + B <= samples; i += B) {
        for (int q = 0; q < B; ++q) {
            const __m256d s = pairSumAt(i + q);
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k) _mm_store_ps(&tile[q][4 * k], one(k, s));
        }
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
#pragma GCC unroll 4
            for (int q = 0; q < B; q += 8) {
                __m256 r[4];
#pragma GCC unroll 4
                for (int u = 0; u < 4; ++u)
                    r[u] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(&tile[q + u][4 * k])),
                                                _mm_load_ps(&tile[q + u + 4][4 * k]), 1);
                const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
                const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
                const __m256 o[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                                     _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE)};
#pragma GCC unroll 4
                for (int l = 0; l < 4; ++l) _mm256_storeu_ps(y + static_cast<std::size_t>(4 * k + l) * samples + i + q, o[l]);
            }
    }
    for (; i < samples; ++i) {
        const __m256d s = pairSumAt(i);
        for (int k = 0; k < K; ++k) {
            alignas(16) float v[4];
            _mm_store_ps(v, one(k, s));
            for (int l = 0; l < 4; ++l) y[static_cast<std::size_t>(4 * k + l) * samples + i] = v[l];
        }
    }
}

double bestNs(const std::function<void()>& run, double samples) {
    double best = 1e300;
    for (int r = 0; r < 200; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best * 1e9 / samples;
}

template <bool Highpass, int K>
void measure(const std::vector<float>& x, int periods, double routineNs, const std::vector<float>& expected) {
    const int samples = static_cast<int>(x.size());
    const int groups = (periods + 4 * K - 1) / (4 * K);
    std::vector<Coefficients> c(static_cast<std::size_t>(groups) * 4 * K);
    for (std::size_t l = 0; l < c.size(); ++l) c[l] = coefficientsFor(Highpass, 5 + static_cast<int>(l % periods));
    std::vector<float> rows(c.size() * samples), timeMajor(c.size() * samples);
    const double n = static_cast<double>(c.size()) * samples;
    const double rowsNs = bestNs([&] {
        for (int g = 0; g < groups; ++g)
            sweep<Highpass, K, true>(x.data(), samples, c.data() + 4 * K * g, rows.data() + static_cast<std::size_t>(g) * 4 * K * samples);
    }, n);
    const double timeNs = bestNs([&] {
        for (int g = 0; g < groups; ++g)
            sweep<Highpass, K, false>(x.data(), samples, c.data() + 4 * K * g, timeMajor.data() + static_cast<std::size_t>(g) * 4 * K * samples);
    }, n);
    std::vector<float> tiled16(c.size() * samples), tiled32(c.size() * samples);
    const double tiled16Ns = bestNs([&] {
        for (int g = 0; g < groups; ++g)
            sweepTiled<Highpass, K, 16>(x.data(), samples, c.data() + 4 * K * g, tiled16.data() + static_cast<std::size_t>(g) * 4 * K * samples);
    }, n);
    const double tiled32Ns = bestNs([&] {
        for (int g = 0; g < groups; ++g)
            sweepTiled<Highpass, K, 32>(x.data(), samples, c.data() + 4 * K * g, tiled32.data() + static_cast<std::size_t>(g) * 4 * K * samples);
    }, n);
    long mismatches = 0;
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 4 * K; ++l) {
            const int p = (4 * K * g + l) % periods;
            for (int i = 0; i < samples; ++i) {
                const float want = expected[static_cast<std::size_t>(p) * samples + i];
                const float a = rows[(static_cast<std::size_t>(g) * 4 * K + l) * samples + i];
                const float b = timeMajor[static_cast<std::size_t>(g) * 4 * K * samples + static_cast<std::size_t>(i) * 4 * K + l];
                const float d = tiled16[(static_cast<std::size_t>(g) * 4 * K + l) * samples + i];
                const float e = tiled32[(static_cast<std::size_t>(g) * 4 * K + l) * samples + i];
                mismatches += std::memcmp(&a, &want, 4) != 0 || std::memcmp(&b, &want, 4) != 0 ||
                              std::memcmp(&d, &want, 4) != 0 || std::memcmp(&e, &want, 4) != 0;
            }
        }
    std::printf("K=%d  rows %.3f ns %5.2fx   tiled 16 %.3f ns %5.2fx   tiled 32 %.3f ns %5.2fx   time-major %.3f ns %5.2fx"
                "   (bits vs routine: %ld mismatches)\n", K, rowsNs, routineNs / rowsNs, tiled16Ns, routineNs / tiled16Ns,
                tiled32Ns, routineNs / tiled32Ns, timeNs, routineNs / timeNs, mismatches);
}

// One group of K chains, K chosen at run time.
template <bool Highpass>
void sweepRows(int K, const float* x, int samples, const Coefficients* c, float* y) {
    switch (K) {
    case 1: sweep<Highpass, 1, true>(x, samples, c, y); break;
    case 2: sweep<Highpass, 2, true>(x, samples, c, y); break;
    case 3: sweep<Highpass, 3, true>(x, samples, c, y); break;
    case 4: sweep<Highpass, 4, true>(x, samples, c, y); break;
    case 5: sweep<Highpass, 5, true>(x, samples, c, y); break;
    case 6: sweep<Highpass, 6, true>(x, samples, c, y); break;
    case 7: sweep<Highpass, 7, true>(x, samples, c, y); break;
    default: sweep<Highpass, 8, true>(x, samples, c, y); break;
    }
}

// The periods in groups as even as at most eight chains allow (100 periods:
// 7, 6, 6 and 6 chains), as the project's sweep forms them, so that only
// the last vector may hold padding lanes.  Timed twice: the steps alone, and
// with every period's state started in each call, as the project's
// benchmark times a sweep (TwoPoleStart forms the coefficients with exp and
// cos, about 10 ns a state, which a user's every fresh sweep pays).
template <bool Highpass>
void measureEven(const std::vector<float>& x, int periods, double routineNs, const std::vector<float>& expected) {
    const int samples = static_cast<int>(x.size());
    std::vector<int> chains;
    for (int left = (periods + 3) / 4; left > 0;) {
        const int groups = (left + 7) / 8;
        chains.push_back((left + groups - 1) / groups);
        left -= chains.back();
    }
    const int lanes = ((periods + 3) / 4) * 4;
    std::vector<Coefficients> c(static_cast<std::size_t>(lanes));
    for (int l = 0; l < lanes; ++l) c[l] = coefficientsFor(Highpass, 5 + l % periods);
    std::vector<float> rows(static_cast<std::size_t>(lanes) * samples);
    auto all = [&] {
        int lane = 0;
        for (const int K : chains) {
            sweepRows<Highpass>(K, x.data(), samples, c.data() + lane, rows.data() + static_cast<std::size_t>(lane) * samples);
            lane += 4 * K;
        }
    };
    std::vector<TwoPoleState> states(static_cast<std::size_t>(periods));
    const double n = static_cast<double>(periods) * samples;
    const double stepsNs = bestNs(all, n);
    const double startedNs = bestNs([&] {
        for (int p = 0; p < periods; ++p)
            TwoPoleStart(&states[p], Highpass ? TWOPOLE_HIGHPASS : TWOPOLE_SUPER_SMOOTHER, 5 + p, TWOPOLE_NAN_PROPAGATE);
        all();
    }, n);
    long mismatches = 0;
    for (int p = 0; p < periods; ++p)
        mismatches += std::memcmp(rows.data() + static_cast<std::size_t>(p) * samples,
                                  expected.data() + static_cast<std::size_t>(p) * samples, sizeof(float) * samples) != 0;
    std::printf("even groups (");
    for (std::size_t g = 0; g < chains.size(); ++g) std::printf(g ? ", %d" : "%d", chains[g]);
    std::printf(" chains), rows, real lanes only: %.3f ns %5.2fx; with the states started: %.3f ns %5.2fx"
                "   (periods that differ from the routine: %ld)\n", stepsNs, routineNs / stepsNs, startedNs,
                routineNs / startedNs, mismatches);
}

// Every variant of one routine, for K = 4 to 8 chains.
template <bool IsHighpass>
void run(const std::vector<float>& x, int periods) {
    const int samples = static_cast<int>(x.size());
    const auto routine = IsHighpass ? &Highpass : &SuperSmoother;
    std::vector<float> expected(static_cast<std::size_t>(periods) * samples);
    const double routineNs = bestNs([&] {
        for (int p = 0; p < periods; ++p) routine(x.data(), 5 + p, samples, expected.data() + static_cast<std::size_t>(p) * samples);
    }, static_cast<double>(periods) * samples);
    std::printf("%s sweep, %d periods x %d: routine %.3f ns a sample\n", IsHighpass ? "Highpass" : "SuperSmoother", periods,
                samples, routineNs);
    measure<IsHighpass, 4>(x, periods, routineNs, expected);
    measure<IsHighpass, 5>(x, periods, routineNs, expected);
    measure<IsHighpass, 6>(x, periods, routineNs, expected);
    measure<IsHighpass, 7>(x, periods, routineNs, expected);
    measure<IsHighpass, 8>(x, periods, routineNs, expected);
    measureEven<IsHighpass>(x, periods, routineNs, expected);
}

}  // namespace

int main(int argc, char** argv) {
    const int periods = argc > 1 ? std::atoi(argv[1]) : 100;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::vector<float> x(static_cast<std::size_t>(samples));
    float price = 100.0f;
    for (int i = 0; i < samples; ++i) x[i] = price += static_cast<float>(std::rand() % 2001 - 1000) * 1e-3f;
    run<false>(x, periods);
    run<true>(x, periods);
    return 0;
}
