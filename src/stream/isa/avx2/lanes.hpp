// Four states per lane vector: 256-bit AVX registers of binary64, on
// processors with AVX2 (chosen at run time).  Each operator is one IEEE-754
// operation on all four lanes, the same as the scalar step's; no fused
// multiply-add is ever used.
#pragma once

#include "stream/state/sample_count.hpp"
#include "arithmetic/step.hpp"
#include "twopole_stream.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream::avx2 {

struct Double {
    __m256d v;
};
struct Float {
    __m128 v;
};
struct Mask {
    __m128i v;  // all ones in the lanes whose sample is NaN
};

inline Double operator+(Double a, Double b) noexcept { return {_mm256_add_pd(a.v, b.v)}; }
inline Double operator-(Double a, Double b) noexcept { return {_mm256_sub_pd(a.v, b.v)}; }
inline Double operator*(Double a, Double b) noexcept { return {_mm256_mul_pd(a.v, b.v)}; }
inline Double operator/(Double a, Double b) noexcept { return {_mm256_div_pd(a.v, b.v)}; }
inline Float operator+(Float a, Float b) noexcept { return {_mm_add_ps(a.v, b.v)}; }
inline Double widen(Float f) noexcept { return {_mm256_cvtps_pd(f.v)}; }
inline Float narrow(Double d) noexcept { return {_mm256_cvtpd_ps(d.v)}; }

struct Lanes {
    static constexpr int Width = 4;
    // SuperSmoother's full groups of one period run through a ring of L1
    // slots (stream/isa/avx2/smoother_tiles.hpp) when they fit it.
    static constexpr bool HasSmootherTiles = true;
    template <int Chains>
    static bool smootherTiles(TwoPoleState* const* s, const float* const* input, float* const* output,
                              std::int32_t steps) noexcept;
    using Double = avx2::Double;
    using Float = avx2::Float;

    static Double gather(TwoPoleState* const* s, double TwoPoleState::*field) noexcept {
        return {_mm256_set_pd(s[3]->*field, s[2]->*field, s[1]->*field, s[0]->*field)};
    }
    static Float gather(TwoPoleState* const* s, float TwoPoleState::*field) noexcept {
        const __m128 low = _mm_unpacklo_ps(_mm_load_ss(&(s[0]->*field)), _mm_load_ss(&(s[1]->*field)));
        const __m128 high = _mm_unpacklo_ps(_mm_load_ss(&(s[2]->*field)), _mm_load_ss(&(s[3]->*field)));
        return {_mm_movelh_ps(low, high)};
    }
    static void scatter(TwoPoleState* const* s, float TwoPoleState::*field, Float value) noexcept {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, value.v);
        for (int l = 0; l < 4; ++l) std::memcpy(&(s[l]->*field), lanes + l, sizeof(float));
    }
    static void addSamples(TwoPoleState* const* s, Double taken) noexcept {
        double lanes[4];
        _mm256_storeu_pd(lanes, taken.v);
        for (int l = 0; l < 4; ++l) s[l]->samples = samplesAfter(s[l]->samples, static_cast<std::int64_t>(lanes[l]));
    }

    // Four samples of each of the four rows, transposed so that out[k] holds
    // every row's sample t + k.
    static void loadBlock(const float* const* rows, std::ptrdiff_t t, Float out[4]) noexcept {
        __m128 r0 = _mm_loadu_ps(rows[0] + t), r1 = _mm_loadu_ps(rows[1] + t);
        __m128 r2 = _mm_loadu_ps(rows[2] + t), r3 = _mm_loadu_ps(rows[3] + t);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[0] = {r0};
        out[1] = {r1};
        out[2] = {r2};
        out[3] = {r3};
    }
    static void storeBlock(float* const* rows, std::ptrdiff_t t, const Float in[4]) noexcept {
        __m128 r0 = in[0].v, r1 = in[1].v, r2 = in[2].v, r3 = in[3].v;
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        if (rows[0] != nullptr) _mm_storeu_ps(rows[0] + t, r0);
        if (rows[1] != nullptr) _mm_storeu_ps(rows[1] + t, r1);
        if (rows[2] != nullptr) _mm_storeu_ps(rows[2] + t, r2);
        if (rows[3] != nullptr) _mm_storeu_ps(rows[3] + t, r3);
    }
    // One row for every lane (a sweep): each sample loaded once, broadcast.
    static void loadBroadcast(const float* row, std::ptrdiff_t t, Float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = broadcastColumn(row, t + k);
    }
    static Float broadcastColumn(const float* row, std::ptrdiff_t t) noexcept { return {_mm_broadcast_ss(row + t)}; }
    static Float loadColumn(const float* const* rows, std::ptrdiff_t t) noexcept {
        const __m128 low = _mm_unpacklo_ps(_mm_load_ss(rows[0] + t), _mm_load_ss(rows[1] + t));
        const __m128 high = _mm_unpacklo_ps(_mm_load_ss(rows[2] + t), _mm_load_ss(rows[3] + t));
        return {_mm_movelh_ps(low, high)};
    }
    static void storeColumn(float* const* rows, std::ptrdiff_t t, Float value) noexcept {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, value.v);
        for (int l = 0; l < 4; ++l)
            if (rows[l] != nullptr) std::memcpy(rows[l] + t, lanes + l, sizeof(float));
    }

    // The live case reads Width neighbouring states whole: the first 32
    // bytes of each (gain, feedback1, feedback2, samples) and the 16 of its
    // history (previous and older outputs, last input and the one before),
    // each turned into lanes as bits.
    static void loadStates(const TwoPoleState* s, Double& gain, Double& feedback1, Double& feedback2,
                           Float history[4]) noexcept {
        const __m256d a0 = _mm256_loadu_pd(&s[0].gain), a1 = _mm256_loadu_pd(&s[1].gain);
        const __m256d a2 = _mm256_loadu_pd(&s[2].gain), a3 = _mm256_loadu_pd(&s[3].gain);
        const __m256d gainsAndSecond01 = _mm256_unpacklo_pd(a0, a1);  // gain 0 1 | feedback2 0 1
        const __m256d firstAndSamples01 = _mm256_unpackhi_pd(a0, a1);  // feedback1 0 1 | samples 0 1
        const __m256d gainsAndSecond23 = _mm256_unpacklo_pd(a2, a3);
        const __m256d firstAndSamples23 = _mm256_unpackhi_pd(a2, a3);
        gain = {_mm256_permute2f128_pd(gainsAndSecond01, gainsAndSecond23, 0x20)};
        feedback2 = {_mm256_permute2f128_pd(gainsAndSecond01, gainsAndSecond23, 0x31)};
        feedback1 = {_mm256_permute2f128_pd(firstAndSamples01, firstAndSamples23, 0x20)};
        const float* rows[4] = {&s[0].previousOutput, &s[1].previousOutput, &s[2].previousOutput,
                                &s[3].previousOutput};
        loadBlock(rows, 0, history);
    }
    static void storeHistory(TwoPoleState* s, const Float history[4]) noexcept {
        __m128 r0 = history[0].v, r1 = history[1].v, r2 = history[2].v, r3 = history[3].v;
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(&s[0].previousOutput, r0);
        _mm_storeu_ps(&s[1].previousOutput, r1);
        _mm_storeu_ps(&s[2].previousOutput, r2);
        _mm_storeu_ps(&s[3].previousOutput, r3);
    }
    // All ones in the lanes whose bit is set.
    static Mask laneMask(int bits) noexcept {
        return {_mm_set_epi32(-((bits >> 3) & 1), -((bits >> 2) & 1), -((bits >> 1) & 1), -(bits & 1))};
    }
    // Width neighbouring samples (the live case at stride 1).
    static Float loadRun(const float* x) noexcept { return {_mm_loadu_ps(x)}; }
    static void storeRun(float* y, Float value) noexcept { _mm_storeu_ps(y, value.v); }
    // A sweep's shared terms formed Width samples at once, kept in L1 and
    // broadcast one a step (stream/kernels/block_kernel.hpp).
    static constexpr bool FormsSharedRuns = true;
    static void storeRun(double* y, Double value) noexcept { _mm256_storeu_pd(y, value.v); }
    static Double broadcast(const double* x) noexcept { return {_mm256_broadcast_sd(x)}; }
    // A sweep's outputs go through a time-major tile of this many samples:
    // turnTile takes the tile's four lanes (each sample `across` floats on)
    // to their rows at t, eight samples of each (a null row is a padding
    // lane's).  Each half of a vector holds one sample's lanes, so the turn
    // is in-lane shuffles only.
    static constexpr int SweepTileSamples = 8;
    static void turnTile(const float* tile, std::ptrdiff_t across, float* const* rows, std::ptrdiff_t t) noexcept {
        __m256 r[4];
        for (int w = 0; w < 4; ++w)
            r[w] = _mm256_blend_ps(_mm256_castps128_ps256(_mm_loadu_ps(tile + w * across)),
                                   _mm256_broadcast_ps(reinterpret_cast<const __m128*>(tile + (w + 4) * across)), 0xF0);
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const __m256 o[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                             _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE)};
        for (int l = 0; l < 4; ++l)
            if (rows[l] != nullptr) _mm256_storeu_ps(rows[l] + t, o[l]);
    }

    // Compared as integers, so that a signalling NaN raises nothing.
    static Mask nanMask(Float x) noexcept {
        const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x.v), _mm_set1_epi32(0x7fffffff));
        return {_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7f800000))};
    }
    static Float select(Mask missing, Float ifMissing, Float otherwise) noexcept {
        return {_mm_blendv_ps(otherwise.v, ifMissing.v, _mm_castsi128_ps(missing.v))};
    }
    static Double select(Mask missing, Double ifMissing, Double otherwise) noexcept {
        const __m256d m = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(missing.v));
        return {_mm256_blendv_pd(otherwise.v, ifMissing.v, m)};
    }
    static Double countTaken(Mask missing) noexcept {
        const __m256d m = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(missing.v));
        return {_mm256_andnot_pd(m, _mm256_set1_pd(1.0))};
    }
};

}  // namespace twopole::stream::avx2

namespace twopole {
template <>
inline stream::avx2::Double splat<stream::avx2::Double>(double value) noexcept {
    return {_mm256_set1_pd(value)};
}
}  // namespace twopole
