// Eight states per lane vector: 512-bit AVX-512 registers of binary64, on
// processors with AVX-512 F, DQ and VL (chosen at run time).  Each operator
// is one IEEE-754 operation on all eight lanes, the same as the scalar
// step's; no fused multiply-add is ever used.  The binary32 side of a step
// is a 256-bit register, and the NaN lanes of the skip policy an opmask.
#pragma once

#include "arithmetic/step.hpp"
#include "stream/isa/avx512/sweep_tiles.hpp"
#include "stream/state/sample_count.hpp"
#include "twopole_stream.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream::avx512 {

struct Double {
    __m512d v;
};
struct Float {
    __m256 v;
};
struct Mask {
    __mmask8 v;  // set in the lanes whose sample is NaN
};

inline Double operator+(Double a, Double b) noexcept { return {_mm512_add_pd(a.v, b.v)}; }
inline Double operator-(Double a, Double b) noexcept { return {_mm512_sub_pd(a.v, b.v)}; }
inline Double operator*(Double a, Double b) noexcept { return {_mm512_mul_pd(a.v, b.v)}; }
inline Double operator/(Double a, Double b) noexcept { return {_mm512_div_pd(a.v, b.v)}; }
inline Float operator+(Float a, Float b) noexcept { return {_mm256_add_ps(a.v, b.v)}; }
inline Double widen(Float f) noexcept { return {_mm512_cvtps_pd(f.v)}; }
inline Float narrow(Double d) noexcept { return {_mm512_cvtpd_ps(d.v)}; }

// Four rows of [row l | row l + 4] to [rows 0-3 at t | rows 4-7 at t] for
// t = 0..3, and back: in-lane shuffles only, the same both ways.
inline void turnFourByFour(__m256* r) noexcept {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    r[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    r[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    r[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    r[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Eight rows of eight samples to eight samples of eight rows, and back: the
// in-lane turn of four, then the halves crossed.
inline void turnEightByEight(__m256* r) noexcept {
    turnFourByFour(r);
    turnFourByFour(r + 4);
    __m256 o[8];
    for (int q = 0; q < 4; ++q) {
        o[q] = _mm256_permute2f128_ps(r[q], r[q + 4], 0x20);
        o[q + 4] = _mm256_permute2f128_ps(r[q], r[q + 4], 0x31);
    }
    for (int j = 0; j < 8; ++j) r[j] = o[j];
}

struct Lanes {
    static constexpr int Width = 8;
    using Double = avx512::Double;
    using Float = avx512::Float;

    // Rows of states go through tiles (stream/kernels/row_tiles.hpp),
    // TileSamples samples of Width rows turned at a time.
    static constexpr int TileSamples = 8;
    static void turnIntoTile(const float* const* rows, std::ptrdiff_t t, float* tile, std::ptrdiff_t stride) noexcept {
        __m256 r[8];
        for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_ps(rows[l] + t);
        turnEightByEight(r);
        for (int k = 0; k < 8; ++k) _mm256_store_ps(tile + k * stride, r[k]);
    }
    static void turnOutOfTile(const float* tile, std::ptrdiff_t stride, float* const* rows, std::ptrdiff_t t) noexcept {
        __m256 r[8];
        for (int k = 0; k < 8; ++k) r[k] = _mm256_load_ps(tile + k * stride);
        turnEightByEight(r);
        for (int l = 0; l < 8; ++l)
            if (rows[l] != nullptr) _mm256_storeu_ps(rows[l] + t, r[l]);
    }

    static Double gather(TwoPoleState* const* s, double TwoPoleState::*field) noexcept {
        return {_mm512_set_pd(s[7]->*field, s[6]->*field, s[5]->*field, s[4]->*field, s[3]->*field, s[2]->*field,
                              s[1]->*field, s[0]->*field)};
    }
    static Float gather(TwoPoleState* const* s, float TwoPoleState::*field) noexcept {
        float lanes[8];
        for (int l = 0; l < 8; ++l) std::memcpy(lanes + l, &(s[l]->*field), sizeof(float));
        return {_mm256_loadu_ps(lanes)};
    }
    static void scatter(TwoPoleState* const* s, float TwoPoleState::*field, Float value) noexcept {
        alignas(32) float lanes[8];
        _mm256_store_ps(lanes, value.v);
        for (int l = 0; l < 8; ++l) std::memcpy(&(s[l]->*field), lanes + l, sizeof(float));
    }
    static void addSamples(TwoPoleState* const* s, Double taken) noexcept {
        alignas(64) double lanes[8];
        _mm512_store_pd(lanes, taken.v);
        for (int l = 0; l < 8; ++l) s[l]->samples = samplesAfter(s[l]->samples, static_cast<std::int64_t>(lanes[l]));
    }

    // Four samples of each of the eight rows, turned so that out[k] holds
    // every row's sample t + k: rows l and l + 4 share a register, one in
    // each 128-bit half, and the turn stays within the halves.
    static void loadBlock(const float* const* rows, std::ptrdiff_t t, Float out[4]) noexcept {
        __m256 r[4];
        for (int l = 0; l < 4; ++l) r[l] = _mm256_loadu2_m128(rows[l + 4] + t, rows[l] + t);
        turnFourByFour(r);
        for (int k = 0; k < 4; ++k) out[k] = {r[k]};
    }
    static void storeBlock(float* const* rows, std::ptrdiff_t t, const Float in[4]) noexcept {
        __m256 r[4] = {in[0].v, in[1].v, in[2].v, in[3].v};
        turnFourByFour(r);
        for (int l = 0; l < 4; ++l) {
            if (rows[l] != nullptr) _mm_storeu_ps(rows[l] + t, _mm256_castps256_ps128(r[l]));
            if (rows[l + 4] != nullptr) _mm_storeu_ps(rows[l + 4] + t, _mm256_extractf128_ps(r[l], 1));
        }
    }
    // One row for every lane (a sweep): each sample loaded once, broadcast.
    static void loadBroadcast(const float* row, std::ptrdiff_t t, Float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = broadcastColumn(row, t + k);
    }
    static Float broadcastColumn(const float* row, std::ptrdiff_t t) noexcept { return {_mm256_broadcast_ss(row + t)}; }
    static Float loadColumn(const float* const* rows, std::ptrdiff_t t) noexcept {
        float lanes[8];
        for (int l = 0; l < 8; ++l) std::memcpy(lanes + l, rows[l] + t, sizeof(float));
        return {_mm256_loadu_ps(lanes)};
    }
    static void storeColumn(float* const* rows, std::ptrdiff_t t, Float value) noexcept {
        alignas(32) float lanes[8];
        _mm256_store_ps(lanes, value.v);
        for (int l = 0; l < 8; ++l)
            if (rows[l] != nullptr) std::memcpy(rows[l] + t, lanes + l, sizeof(float));
    }

    // The live case reads Width neighbouring states whole: the first 32
    // bytes of each (gain, feedback1, feedback2, samples), turned into lanes
    // as bits, and the 16 of its history (previous and older outputs, last
    // input and the one before) as a block of four samples.
    static void loadStates(const TwoPoleState* s, Double& gain, Double& feedback1, Double& feedback2,
                           Float history[4]) noexcept {
        __m512d a[4];
        for (int l = 0; l < 4; ++l)  // states l and l + 4
            a[l] = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(&s[l].gain)),
                                      _mm256_loadu_pd(&s[l + 4].gain), 1);
        // Within each 128-bit quarter, as the AVX2 lanes do for four states.
        const __m512d gainsAndSecond01 = _mm512_unpacklo_pd(a[0], a[1]);  // g0 g1 f2_0 f2_1 | g4 g5 ...
        const __m512d firstAndSamples01 = _mm512_unpackhi_pd(a[0], a[1]);
        const __m512d gainsAndSecond23 = _mm512_unpacklo_pd(a[2], a[3]);
        const __m512d firstAndSamples23 = _mm512_unpackhi_pd(a[2], a[3]);
        // Quarters: [g01 | f2 01 | g45 | f2 45] and [g23 | f2 23 | g67 | f2 67].
        gain = {_mm512_shuffle_f64x2(gainsAndSecond01, gainsAndSecond23, 0x88)};
        feedback2 = {_mm512_shuffle_f64x2(gainsAndSecond01, gainsAndSecond23, 0xDD)};
        feedback1 = {_mm512_shuffle_f64x2(firstAndSamples01, firstAndSamples23, 0x88)};
        // Those give [01 | 45 | 23 | 67]: put the quarters in order.
        const __m512i order = _mm512_set_epi64(7, 6, 3, 2, 5, 4, 1, 0);
        gain = {_mm512_permutexvar_pd(order, gain.v)};
        feedback1 = {_mm512_permutexvar_pd(order, feedback1.v)};
        feedback2 = {_mm512_permutexvar_pd(order, feedback2.v)};
        const float* rows[8];
        for (int l = 0; l < 8; ++l) rows[l] = &s[l].previousOutput;
        loadBlock(rows, 0, history);
    }
    static void storeHistory(TwoPoleState* s, const Float history[4]) noexcept {
        float* rows[8];
        for (int l = 0; l < 8; ++l) rows[l] = &s[l].previousOutput;
        storeBlock(rows, 0, history);
    }
    // The lanes whose bit is set.
    static Mask laneMask(int bits) noexcept { return {static_cast<__mmask8>(bits)}; }
    // Width neighbouring samples (the live case at stride 1).
    static Float loadRun(const float* x) noexcept { return {_mm256_loadu_ps(x)}; }
    static void storeRun(float* y, Float value) noexcept { _mm256_storeu_ps(y, value.v); }
    // A sweep's shared terms formed Width samples at once, kept in L1 and
    // broadcast one a step (stream/kernels/block_kernel.hpp).
    static constexpr bool FormsSharedRuns = true;
    static void storeRun(double* y, Double value) noexcept { _mm512_storeu_pd(y, value.v); }
    static Double broadcast(const double* x) noexcept { return {_mm512_set1_pd(*x)}; }
    // Highpass's columns keep the widened input two rows back in L1
    // (stream/kernels/columns_kernel.hpp): 32 registers do not hold four
    // vectors a chain for eight chains and the coefficients.
    static constexpr bool KeepsInputsInL1 = true;
    static Double loadRun(const double* x) noexcept { return {_mm512_load_pd(x)}; }
    // SuperSmoother's columns read the row before again for the pair sums,
    // where the outputs lie apart (stream/kernels/columns_kernel.hpp).
    static constexpr bool RereadsLastRow = true;
    // A sweep's outputs go through a tile a chain of this many samples
    // (stream/isa/avx512/sweep_tiles.hpp): sample k of chain j at
    // (j * SweepTileSamples + sweepTileSlot(k)) * Width, and turnChainTile
    // takes a chain's tile to its rows at t (none null: a sweep's padding
    // lanes write lane 0's row).
    static constexpr int SweepTileSamples = SweepSamples;
    static constexpr bool SweepTilesByChain = true;
    static constexpr int sweepTileSlot(int k) noexcept { return sweepSlot(k); }
    static void turnChainTile(const float* tile, float* const* rows, std::ptrdiff_t t) noexcept {
        turnSweepTile(tile, rows, t);
    }

    // Compared as integers, so that a signalling NaN raises nothing.
    static Mask nanMask(Float x) noexcept {
        const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(x.v), _mm256_set1_epi32(0x7fffffff));
        return {_mm256_cmpgt_epi32_mask(magnitude, _mm256_set1_epi32(0x7f800000))};
    }
    static Float select(Mask missing, Float ifMissing, Float otherwise) noexcept {
        return {_mm256_mask_blend_ps(missing.v, otherwise.v, ifMissing.v)};
    }
    static Double select(Mask missing, Double ifMissing, Double otherwise) noexcept {
        return {_mm512_mask_blend_pd(missing.v, otherwise.v, ifMissing.v)};
    }
    static Double countTaken(Mask missing) noexcept {
        return {_mm512_maskz_mov_pd(static_cast<__mmask8>(~missing.v), _mm512_set1_pd(1.0))};
    }

    // A float field of eight states put together in registers, as bits (a
    // signalling NaN stays one): the states' fields were often written just
    // before, and eight narrow stores read back by one wide load would wait
    // for the stores to land.
    static Float gatherInRegisters(TwoPoleState* const* s, float TwoPoleState::*field) noexcept {
        std::int32_t lanes[8];
        for (int l = 0; l < 8; ++l) std::memcpy(lanes + l, &(s[l]->*field), sizeof(float));
        return {_mm256_castsi256_ps(_mm256_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5],
                                                      lanes[6], lanes[7]))};
    }
};

}  // namespace twopole::stream::avx512

namespace twopole {
template <>
inline stream::avx512::Double splat<stream::avx512::Double>(double value) noexcept {
    return {_mm512_set1_pd(value)};
}
}  // namespace twopole
