// What the output layout costs a period sweep: the exact SuperSmoother step
// over K interleaved 4-lane AVX2 chains (one period a lane, the input shared
// and broadcast, the gain merged with the halving, the older output's product
// formed a step ahead), writing its outputs either
//   time-major  one plain 128-bit store a chain and sample (as the ceiling
//               microbenchmark's sweep does), or
//   rows        each period's outputs in a row of their own, as
//               TwoPoleAdvanceMany's sweep must write them: four samples of a
//               chain turned by an in-lane 4x4 transpose, then four stores.
// Both are checked bit for bit against the routine on each period.
//
//   twopole_sweep_layout_micro [periods] [samples]      (default 100 1000)
//
// Compiled for AVX2 alone (no dispatch): run it on a processor that has it.
#include "twopole.h"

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
Coefficients smootherCoefficients(int period) {
    const double decay = std::exp(-4.442208259999999 / period);
    const double angle = (254.51999999999998 / period) * 0.017453292519444445;
    const double feedback1 = (2 * decay) * std::cos(angle);
    const double feedback2 = (-decay) * decay;
    return {(1.0 - feedback1) - feedback2, feedback1, feedback2};
}

template <int K, bool Rows>
void sweep(const float* x, int samples, const Coefficients* c, float* y) {
    __m256d gain[K], feedback1[K], feedback2[K], previous[K], olderProduct[K];
    for (int k = 0; k < K; ++k) {
        gain[k] = _mm256_setr_pd(c[4 * k].gain * 0.5, c[4 * k + 1].gain * 0.5, c[4 * k + 2].gain * 0.5,
                                 c[4 * k + 3].gain * 0.5);
        feedback1[k] = _mm256_setr_pd(c[4 * k].feedback1, c[4 * k + 1].feedback1, c[4 * k + 2].feedback1,
                                      c[4 * k + 3].feedback1);
        feedback2[k] = _mm256_setr_pd(c[4 * k].feedback2, c[4 * k + 1].feedback2, c[4 * k + 2].feedback2,
                                      c[4 * k + 3].feedback2);
        previous[k] = _mm256_set1_pd(x[1]);
        olderProduct[k] = _mm256_mul_pd(_mm256_set1_pd(x[0]), feedback2[k]);
    }
    for (int l = 0; l < 4 * K; ++l) {
        float* row = Rows ? y + static_cast<std::size_t>(l) * samples : y + l;
        const std::ptrdiff_t step = Rows ? 1 : 4 * K;
        row[0] = x[0];
        row[step] = x[1];
    }
    float last = x[1];
    auto one = [&](int k, __m256d pairSum) {
        __m256d t = _mm256_mul_pd(pairSum, gain[k]);
        t = _mm256_add_pd(t, _mm256_mul_pd(previous[k], feedback1[k]));
        t = _mm256_add_pd(t, olderProduct[k]);
        const __m128 stored = _mm256_cvtpd_ps(t);
        olderProduct[k] = _mm256_mul_pd(previous[k], feedback2[k]);
        previous[k] = _mm256_cvtps_pd(stored);
        return stored;
    };
    auto pairSumAt = [&](int i) {
        const float s = x[i] + last;
        last = x[i];
        return _mm256_set1_pd(static_cast<double>(s));
    };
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

double bestNs(const std::function<void()>& run, double samples) {
    double best = 1e300;
    for (int r = 0; r < 200; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best * 1e9 / samples;
}

template <int K>
void measure(const std::vector<float>& x, int periods, double routineNs, const std::vector<float>& expected) {
    const int samples = static_cast<int>(x.size());
    const int groups = (periods + 4 * K - 1) / (4 * K);
    std::vector<Coefficients> c(static_cast<std::size_t>(groups) * 4 * K);
    for (std::size_t l = 0; l < c.size(); ++l) c[l] = smootherCoefficients(5 + static_cast<int>(l % periods));
    std::vector<float> rows(c.size() * samples), timeMajor(c.size() * samples);
    const double n = static_cast<double>(c.size()) * samples;
    const double rowsNs = bestNs([&] {
        for (int g = 0; g < groups; ++g)
            sweep<K, true>(x.data(), samples, c.data() + 4 * K * g, rows.data() + static_cast<std::size_t>(g) * 4 * K * samples);
    }, n);
    const double timeNs = bestNs([&] {
        for (int g = 0; g < groups; ++g)
            sweep<K, false>(x.data(), samples, c.data() + 4 * K * g, timeMajor.data() + static_cast<std::size_t>(g) * 4 * K * samples);
    }, n);
    long mismatches = 0;
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 4 * K; ++l) {
            const int p = (4 * K * g + l) % periods;
            for (int i = 0; i < samples; ++i) {
                const float want = expected[static_cast<std::size_t>(p) * samples + i];
                const float a = rows[(static_cast<std::size_t>(g) * 4 * K + l) * samples + i];
                const float b = timeMajor[static_cast<std::size_t>(g) * 4 * K * samples + static_cast<std::size_t>(i) * 4 * K + l];
                mismatches += std::memcmp(&a, &want, 4) != 0 || std::memcmp(&b, &want, 4) != 0;
            }
        }
    std::printf("K=%d  rows %.3f ns %5.2fx   time-major %.3f ns %5.2fx   (bits vs routine: %ld mismatches)\n", K, rowsNs,
                routineNs / rowsNs, timeNs, routineNs / timeNs, mismatches);
}

}  // namespace

int main(int argc, char** argv) {
    const int periods = argc > 1 ? std::atoi(argv[1]) : 100;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::vector<float> x(static_cast<std::size_t>(samples));
    float price = 100.0f;
    for (int i = 0; i < samples; ++i) x[i] = price += static_cast<float>(std::rand() % 2001 - 1000) * 1e-3f;
    std::vector<float> expected(static_cast<std::size_t>(periods) * samples);
    const double routineNs = bestNs([&] {
        for (int p = 0; p < periods; ++p) SuperSmoother(x.data(), 5 + p, samples, expected.data() + static_cast<std::size_t>(p) * samples);
    }, static_cast<double>(periods) * samples);
    std::printf("SuperSmoother sweep, %d periods x %d: routine %.3f ns a sample\n", periods, samples, routineNs);
    measure<4>(x, periods, routineNs, expected);
    measure<5>(x, periods, routineNs, expected);
    measure<6>(x, periods, routineNs, expected);
    measure<8>(x, periods, routineNs, expected);
    return 0;
}
