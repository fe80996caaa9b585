// Two states per lane vector: SSE2, which every x86-64 processor and every
// processor the 32-bit build runs on has.  Each operator is one IEEE-754
// operation on both lanes, the same as the scalar step's.
#pragma once

#include "stream/state/sample_count.hpp"
#include "arithmetic/step.hpp"
#include "twopole_stream.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace twopole::stream::sse2 {

struct Double {
    __m128d v;
};
struct Float {
    __m128 v;  // lanes 0 and 1 carry the states; 2 and 3 are don't-cares
};
struct Mask {
    __m128i v;  // all ones in the 32-bit lanes whose sample is NaN
};

inline Double operator+(Double a, Double b) noexcept { return {_mm_add_pd(a.v, b.v)}; }
inline Double operator-(Double a, Double b) noexcept { return {_mm_sub_pd(a.v, b.v)}; }
inline Double operator*(Double a, Double b) noexcept { return {_mm_mul_pd(a.v, b.v)}; }
inline Double operator/(Double a, Double b) noexcept { return {_mm_div_pd(a.v, b.v)}; }
inline Float operator+(Float a, Float b) noexcept { return {_mm_add_ps(a.v, b.v)}; }
inline Double widen(Float f) noexcept { return {_mm_cvtps_pd(f.v)}; }
inline Float narrow(Double d) noexcept { return {_mm_cvtpd_ps(d.v)}; }

struct Lanes {
    static constexpr int Width = 2;
    using Double = sse2::Double;
    using Float = sse2::Float;

    static Double gather(TwoPoleState* const* s, double TwoPoleState::*field) noexcept {
        return {_mm_set_pd(s[1]->*field, s[0]->*field)};
    }
    static Float gather(TwoPoleState* const* s, float TwoPoleState::*field) noexcept {
        return {_mm_unpacklo_ps(_mm_load_ss(&(s[0]->*field)), _mm_load_ss(&(s[1]->*field)))};
    }
    static void scatter(TwoPoleState* const* s, float TwoPoleState::*field, Float value) noexcept {
        _mm_store_ss(&(s[0]->*field), value.v);
        _mm_store_ss(&(s[1]->*field), _mm_shuffle_ps(value.v, value.v, 1));
    }
    static void addSamples(TwoPoleState* const* s, Double taken) noexcept {
        double lanes[2];
        _mm_storeu_pd(lanes, taken.v);
        for (int l = 0; l < 2; ++l) s[l]->samples = samplesAfter(s[l]->samples, static_cast<std::int64_t>(lanes[l]));
    }

    // Four samples of each of the two rows, turned so that out[k] holds both
    // rows' sample t + k.
    static void loadBlock(const float* const* rows, std::ptrdiff_t t, Float out[4]) noexcept {
        const __m128 a = _mm_loadu_ps(rows[0] + t);
        const __m128 b = _mm_loadu_ps(rows[1] + t);
        const __m128 low = _mm_unpacklo_ps(a, b);   // a0 b0 a1 b1
        const __m128 high = _mm_unpackhi_ps(a, b);  // a2 b2 a3 b3
        out[0] = {low};
        out[1] = {_mm_movehl_ps(low, low)};
        out[2] = {high};
        out[3] = {_mm_movehl_ps(high, high)};
    }
    static void storeBlock(float* const* rows, std::ptrdiff_t t, const Float in[4]) noexcept {
        const __m128 first = _mm_unpacklo_ps(in[0].v, in[1].v);   // a0 a1 b0 b1
        const __m128 second = _mm_unpacklo_ps(in[2].v, in[3].v);  // a2 a3 b2 b3
        if (rows[0] != nullptr) _mm_storeu_ps(rows[0] + t, _mm_movelh_ps(first, second));
        if (rows[1] != nullptr) _mm_storeu_ps(rows[1] + t, _mm_movehl_ps(second, first));
    }
    // One row for every lane (a sweep): each sample loaded once, broadcast.
    static void loadBroadcast(const float* row, std::ptrdiff_t t, Float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = broadcastColumn(row, t + k);
    }
    static Float broadcastColumn(const float* row, std::ptrdiff_t t) noexcept { return {_mm_load1_ps(row + t)}; }
    static Float loadColumn(const float* const* rows, std::ptrdiff_t t) noexcept {
        return {_mm_unpacklo_ps(_mm_load_ss(rows[0] + t), _mm_load_ss(rows[1] + t))};
    }
    static void storeColumn(float* const* rows, std::ptrdiff_t t, Float value) noexcept {
        if (rows[0] != nullptr) _mm_store_ss(rows[0] + t, value.v);
        if (rows[1] != nullptr) _mm_store_ss(rows[1] + t, _mm_shuffle_ps(value.v, value.v, 1));
    }

    // The live case reads Width neighbouring states whole: the coefficients
    // of each, and the 16 bytes of its history (previous and older outputs,
    // last input and the one before), turned into lanes as bits.
    static void loadStates(const TwoPoleState* s, Double& gain, Double& feedback1, Double& feedback2,
                           Float history[4]) noexcept {
        gain = {_mm_loadh_pd(_mm_load_sd(&s[0].gain), &s[1].gain)};
        feedback1 = {_mm_loadh_pd(_mm_load_sd(&s[0].feedback1), &s[1].feedback1)};
        feedback2 = {_mm_loadh_pd(_mm_load_sd(&s[0].feedback2), &s[1].feedback2)};
        const __m128 a = _mm_loadu_ps(&s[0].previousOutput), b = _mm_loadu_ps(&s[1].previousOutput);
        const __m128 outputs = _mm_unpacklo_ps(a, b);  // previous a, b; older a, b
        const __m128 inputs = _mm_unpackhi_ps(a, b);   // last a, b; before a, b
        history[0] = {outputs};
        history[1] = {_mm_movehl_ps(outputs, outputs)};
        history[2] = {inputs};
        history[3] = {_mm_movehl_ps(inputs, inputs)};
    }
    static void storeHistory(TwoPoleState* s, const Float history[4]) noexcept {
        const __m128 front = _mm_unpacklo_ps(history[0].v, history[2].v);  // [0] a, [2] a, [0] b, [2] b
        const __m128 back = _mm_unpacklo_ps(history[1].v, history[3].v);   // [1] a, [3] a, [1] b, [3] b
        _mm_storeu_ps(&s[0].previousOutput, _mm_unpacklo_ps(front, back));
        _mm_storeu_ps(&s[1].previousOutput, _mm_unpackhi_ps(front, back));
    }
    // All ones in the lanes whose bit is set.
    static Mask laneMask(int bits) noexcept { return {_mm_set_epi32(0, 0, -((bits >> 1) & 1), -(bits & 1))}; }
    // Width neighbouring samples (the live case at stride 1), moved as bits.
    static Float loadRun(const float* x) noexcept {
        return {_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)))};
    }
    static void storeRun(float* y, Float value) noexcept {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y), _mm_castps_si128(value.v));
    }

    // Compared as integers, so that a signalling NaN raises nothing.
    static Mask nanMask(Float x) noexcept {
        const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x.v), _mm_set1_epi32(0x7fffffff));
        return {_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7f800000))};
    }
    static Float select(Mask missing, Float ifMissing, Float otherwise) noexcept {
        const __m128 m = _mm_castsi128_ps(missing.v);
        return {_mm_or_ps(_mm_and_ps(m, ifMissing.v), _mm_andnot_ps(m, otherwise.v))};
    }
    static Double select(Mask missing, Double ifMissing, Double otherwise) noexcept {
        const __m128d m = _mm_castsi128_pd(_mm_unpacklo_epi32(missing.v, missing.v));
        return {_mm_or_pd(_mm_and_pd(m, ifMissing.v), _mm_andnot_pd(m, otherwise.v))};
    }
    static Double countTaken(Mask missing) noexcept {
        const __m128d m = _mm_castsi128_pd(_mm_unpacklo_epi32(missing.v, missing.v));
        return {_mm_andnot_pd(m, _mm_set1_pd(1.0))};
    }
};

}  // namespace twopole::stream::sse2

namespace twopole {
template <>
inline stream::sse2::Double splat<stream::sse2::Double>(double value) noexcept {
    return {_mm_set1_pd(value)};
}
}  // namespace twopole
