// SuperSmoother's rows on AVX2 when every state of a full group shares one
// period (the same three coefficients, bit for bit) and propagates NaN.
//
// The group's rows go through a small time-major ring in L1, eight samples
// of four rows at a time: read with 256-bit loads, their pair sums formed in
// the row domain, and turned with in-lane shuffles only (no lane-crossing
// op, which would compete with the conversions for their pipe).  The
// turning is slotted in between the chains' steps, where it fills the
// recursion's latency, and the coefficients stay in registers.  Each lane
// performs the split step of arithmetic/step.hpp with `gain * 0.5` merged
// (the group passed gainMergesWithHalf): the same operations on the same
// values as the block kernel, so the same bits.
#pragma once

#include "arithmetic/step.hpp"
#include "stream/kernels/columns_kernel.hpp"
#include "stream/kernels/kernel_basics.hpp"
#include "stream/isa/avx2/lanes.hpp"
#include "stream/state/sample_count.hpp"
#include "twopole_stream.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream::avx2 {

// Four rows of eight samples to [rows at t | rows at t + 4] for t = 0..3,
// and back: the same in-lane shuffles both ways.
inline void turnFourRows(__m256* r) noexcept {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    r[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    r[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    r[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    r[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Whether [a, a + n) and [b, b + n) share a sample.
inline bool overlap(const float* a, const float* b, std::int32_t n) noexcept {
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

// Runs `steps` samples of the 4 * Chains states, or returns false (and
// touches nothing) when the group does not fit this kernel: a padding lane,
// coefficients that differ, or an output that overlaps an input other than
// its own row exactly (the ring reads its rows ahead of the outputs it
// writes).
template <int Chains>
bool runSmootherTiles(TwoPoleState* const* s, const float* const* input, float* const* output,
                      std::int32_t steps) noexcept {
    constexpr int Rows = 4 * Chains;
    for (int m = 0; m < Rows; ++m) {
        if (output[m] == nullptr || !sameCoefficients(*s[m], *s[0])) return false;
        for (int n = 0; n < Rows; ++n)
            if (overlap(output[m], input[n], steps) && !(m == n && output[m] == input[n])) return false;
    }
    const __m256d gainHalf = _mm256_set1_pd(s[0]->gain * 0.5);
    const __m256d feedback1 = _mm256_set1_pd(s[0]->feedback1), feedback2 = _mm256_set1_pd(s[0]->feedback2);
    __m256d previous[Chains], older[Chains];  // older: the older output through feedback2
    float last[Rows], before[Rows];           // each row's last two inputs, as read
    for (int j = 0; j < Chains; ++j) {
        TwoPoleState* const* q = s + 4 * j;
        previous[j] = _mm256_cvtps_pd(_mm_setr_ps(q[0]->previousOutput, q[1]->previousOutput,
                                                  q[2]->previousOutput, q[3]->previousOutput));
        older[j] = _mm256_mul_pd(_mm256_cvtps_pd(_mm_setr_ps(q[0]->olderOutput, q[1]->olderOutput,
                                                             q[2]->olderOutput, q[3]->olderOutput)),
                                 feedback2);
    }
    for (int m = 0; m < Rows; ++m) {
        std::memcpy(&last[m], &s[m]->lastInput, sizeof(float));
        std::memcpy(&before[m], &s[m]->inputBefore, sizeof(float));
    }
    // Groups of 8 samples go through a ring of Slots groups in L1: while the
    // chains run group g, chain j's rows for group g + Ahead are turned in
    // after step j, and its outputs of group g - Ahead turned out, so the
    // shuffles fill the recursion's latency.  Sample t of a group in slot
    // r, chain j: [rows at t % 4 | rows at t % 4 + 4].
    constexpr int Slots = 8, Ahead = 2;
    alignas(32) float ring[Slots * 32 * Chains];
    auto at = [](int r, int t, int j) noexcept { return (((r * 4 + (t & 3)) * Chains + j) * 8) + (t >> 2) * 4; };
    // One step of chain j on its lanes' pair sums: the split step of
    // arithmetic/step.hpp, `gain * 0.5` merged.
    auto step = [&](int j, __m128 pairSum) noexcept {
        const Double term = widen(Float{pairSum}) * Double{gainHalf};
        const Float stored = feedThroughPolesWith(term, Double{previous[j]}, Double{feedback1}, Double{older[j]});
        older[j] = olderThroughPole(Double{previous[j]}, Double{feedback2}).v;
        previous[j] = widen(stored).v;
        return stored.v;
    };
    const std::int32_t groups = steps / 8;
    float first[Rows];  // the input before the first group
    std::memcpy(first, last, sizeof first);
    if (groups > 0)  // read before any output is written: in place, the outputs overwrite them
        for (int m = 0; m < Rows; ++m) {
            std::memcpy(&before[m], input[m] + 8 * groups - 2, sizeof(float));
            std::memcpy(&last[m], input[m] + 8 * groups - 1, sizeof(float));
        }
    auto turnIn = [&](int j, std::int32_t g) noexcept {
        __m256 c[4];
TWOPOLE_UNROLLED
        for (int l = 0; l < 4; ++l) {
            const float* x = input[4 * j + l] + 8 * g;
            __m256 earlier;
            if (g == 0) {
                alignas(32) float shifted[8];
                shifted[0] = first[4 * j + l];
                std::memcpy(shifted + 1, x, 7 * sizeof(float));
                earlier = _mm256_load_ps(shifted);
            } else {
                earlier = _mm256_loadu_ps(x - 1);
            }
            c[l] = _mm256_add_ps(_mm256_loadu_ps(x), earlier);
        }
        turnFourRows(c);
        const int r = g & (Slots - 1);
TWOPOLE_UNROLLED
        for (int t = 0; t < 4; ++t) _mm256_store_ps(ring + at(r, t, j), c[t]);
    };
    auto turnOut = [&](int j, std::int32_t g) noexcept {
        __m256 c[4];
        const int r = g & (Slots - 1);
TWOPOLE_UNROLLED
        for (int t = 0; t < 4; ++t) c[t] = _mm256_load_ps(ring + at(r, t, j));
        turnFourRows(c);
TWOPOLE_UNROLLED
        for (int l = 0; l < 4; ++l) _mm256_storeu_ps(output[4 * j + l] + 8 * g, c[l]);
    };
    for (std::int32_t g = 0; g < Ahead && g < groups; ++g)
        for (int j = 0; j < Chains; ++j) turnIn(j, g);
    for (std::int32_t g = 0; g < groups; ++g) {
        const int r = g & (Slots - 1);
        const bool in = g + Ahead < groups, out = g >= Ahead;
TWOPOLE_UNROLLED
        for (int t = 0; t < 8; ++t) {
TWOPOLE_UNROLLED
            for (int j = 0; j < Chains; ++j) {
                float* slot = ring + at(r, t, j);
                _mm_store_ps(slot, step(j, _mm_load_ps(slot)));
            }
TWOPOLE_UNROLLED
            for (int j = t; j < Chains; j += 8) {
                if (in) turnIn(j, g + Ahead);
                if (out) turnOut(j, g - Ahead);
            }
        }
    }
    for (std::int32_t g = groups - Ahead < 0 ? 0 : groups - Ahead; g < groups; ++g)
        for (int j = 0; j < Chains; ++j) turnOut(j, g);
    std::int32_t i = 8 * groups;
    for (; i < steps; ++i) {  // the last samples, a column at a time
        for (int j = 0; j < Chains; ++j) {
            alignas(16) float x[4], earlier[4], y[4];
            for (int l = 0; l < 4; ++l) {
                std::memcpy(&x[l], input[4 * j + l] + i, sizeof(float));
                earlier[l] = last[4 * j + l];
            }
            _mm_store_ps(y, step(j, _mm_add_ps(_mm_load_ps(x), _mm_load_ps(earlier))));
            for (int l = 0; l < 4; ++l) {
                std::memcpy(output[4 * j + l] + i, &y[l], sizeof(float));
                before[4 * j + l] = last[4 * j + l];
                std::memcpy(&last[4 * j + l], &x[l], sizeof(float));
            }
        }
    }
    for (int j = 0; j < Chains; ++j) {
        alignas(16) float y[4];
        _mm_store_ps(y, _mm256_cvtpd_ps(previous[j]));
        for (int l = 0; l < 4; ++l) {
            TwoPoleState& state = *s[4 * j + l];
            std::memcpy(&state.previousOutput, &y[l], sizeof(float));
            std::memcpy(&state.olderOutput, output[4 * j + l] + steps - 2, sizeof(float));
            std::memcpy(&state.lastInput, &last[4 * j + l], sizeof(float));
            std::memcpy(&state.inputBefore, &before[4 * j + l], sizeof(float));
            state.samples = samplesAfter(state.samples, steps);
        }
    }
    return true;
}

template <int Chains>
bool Lanes::smootherTiles(TwoPoleState* const* s, const float* const* input, float* const* output,
                          std::int32_t steps) noexcept {
    return runSmootherTiles<Chains>(s, input, output, steps);
}

}  // namespace twopole::stream::avx2
