// Two states per lane vector: WebAssembly's 128-bit SIMD, for the
// WebAssembly build only.  Each operator is one IEEE-754 operation on both
// lanes, the same as the scalar step's; WebAssembly's SIMD has no fused
// multiply-add (that is in the separate relaxed-SIMD set, never enabled
// here), and its binary64 lanes round to nearest as its scalar operations do.
#pragma once

#include "stream/state/sample_count.hpp"
#include "arithmetic/step.hpp"
#include "twopole_stream.h"

#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

namespace twopole::stream::simd128 {

struct Double {
    v128_t v;  // f64x2
};
struct Float {
    v128_t v;  // f32x4: lanes 0 and 1 carry the states; 2 and 3 are don't-cares
};
struct Mask {
    v128_t v;  // i32x4: all ones in the lanes whose sample is NaN
};

inline Double operator+(Double a, Double b) noexcept { return {wasm_f64x2_add(a.v, b.v)}; }
inline Double operator-(Double a, Double b) noexcept { return {wasm_f64x2_sub(a.v, b.v)}; }
inline Double operator*(Double a, Double b) noexcept { return {wasm_f64x2_mul(a.v, b.v)}; }
inline Double operator/(Double a, Double b) noexcept { return {wasm_f64x2_div(a.v, b.v)}; }
inline Float operator+(Float a, Float b) noexcept { return {wasm_f32x4_add(a.v, b.v)}; }
inline Double widen(Float f) noexcept { return {wasm_f64x2_promote_low_f32x4(f.v)}; }
inline Float narrow(Double d) noexcept { return {wasm_f32x4_demote_f64x2_zero(d.v)}; }

// Both lanes' mask as binary64 lanes: lane l's 32-bit mask spread over 64 bits.
inline v128_t wideMask(Mask m) noexcept { return wasm_i32x4_shuffle(m.v, m.v, 0, 0, 1, 1); }

struct Lanes {
    static constexpr int Width = 2;
    using Double = simd128::Double;
    using Float = simd128::Float;

    static Double gather(TwoPoleState* const* s, double TwoPoleState::*field) noexcept {
        return {wasm_f64x2_make(s[0]->*field, s[1]->*field)};
    }
    // Loaded and stored as bits: a signalling NaN input must stay one.
    static Float gather(TwoPoleState* const* s, float TwoPoleState::*field) noexcept {
        return {wasm_v128_load32_lane(&(s[1]->*field), wasm_v128_load32_zero(&(s[0]->*field)), 1)};
    }
    static void scatter(TwoPoleState* const* s, float TwoPoleState::*field, Float value) noexcept {
        wasm_v128_store32_lane(&(s[0]->*field), value.v, 0);
        wasm_v128_store32_lane(&(s[1]->*field), value.v, 1);
    }
    static void addSamples(TwoPoleState* const* s, Double taken) noexcept {
        s[0]->samples = samplesAfter(s[0]->samples, static_cast<std::int64_t>(wasm_f64x2_extract_lane(taken.v, 0)));
        s[1]->samples = samplesAfter(s[1]->samples, static_cast<std::int64_t>(wasm_f64x2_extract_lane(taken.v, 1)));
    }

    // Four samples of each of the two rows, turned so that out[k] holds both
    // rows' sample t + k.
    static void loadBlock(const float* const* rows, std::ptrdiff_t t, Float out[4]) noexcept {
        const v128_t a = wasm_v128_load(rows[0] + t);
        const v128_t b = wasm_v128_load(rows[1] + t);
        out[0] = {wasm_i32x4_shuffle(a, b, 0, 4, 0, 4)};
        out[1] = {wasm_i32x4_shuffle(a, b, 1, 5, 1, 5)};
        out[2] = {wasm_i32x4_shuffle(a, b, 2, 6, 2, 6)};
        out[3] = {wasm_i32x4_shuffle(a, b, 3, 7, 3, 7)};
    }
    static void storeBlock(float* const* rows, std::ptrdiff_t t, const Float in[4]) noexcept {
        const v128_t first = wasm_i32x4_shuffle(in[0].v, in[1].v, 0, 4, 1, 5);   // a0 a1 b0 b1
        const v128_t second = wasm_i32x4_shuffle(in[2].v, in[3].v, 0, 4, 1, 5);  // a2 a3 b2 b3
        if (rows[0] != nullptr) wasm_v128_store(rows[0] + t, wasm_i32x4_shuffle(first, second, 0, 1, 4, 5));
        if (rows[1] != nullptr) wasm_v128_store(rows[1] + t, wasm_i32x4_shuffle(first, second, 2, 3, 6, 7));
    }
    // One row for every lane (a sweep): each sample loaded once, broadcast.
    static void loadBroadcast(const float* row, std::ptrdiff_t t, Float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = broadcastColumn(row, t + k);
    }
    static Float broadcastColumn(const float* row, std::ptrdiff_t t) noexcept {
        return {wasm_v128_load32_splat(row + t)};
    }
    static Float loadColumn(const float* const* rows, std::ptrdiff_t t) noexcept {
        return {wasm_v128_load32_lane(rows[1] + t, wasm_v128_load32_zero(rows[0] + t), 1)};
    }
    static void storeColumn(float* const* rows, std::ptrdiff_t t, Float value) noexcept {
        if (rows[0] != nullptr) wasm_v128_store32_lane(rows[0] + t, value.v, 0);
        if (rows[1] != nullptr) wasm_v128_store32_lane(rows[1] + t, value.v, 1);
    }

    // Width neighbouring samples (a row of the columns layout), moved as bits.
    static Float loadRun(const float* x) noexcept { return {wasm_v128_load64_zero(x)}; }
    static void storeRun(float* y, Float value) noexcept { wasm_v128_store64_lane(y, value.v, 0); }

    // Compared as integers, so that a signalling NaN raises nothing.
    static Mask nanMask(Float x) noexcept {
        const v128_t magnitude = wasm_v128_and(x.v, wasm_i32x4_splat(0x7fffffff));
        return {wasm_i32x4_gt(magnitude, wasm_i32x4_splat(0x7f800000))};
    }
    static Float select(Mask missing, Float ifMissing, Float otherwise) noexcept {
        return {wasm_v128_bitselect(ifMissing.v, otherwise.v, missing.v)};
    }
    static Double select(Mask missing, Double ifMissing, Double otherwise) noexcept {
        return {wasm_v128_bitselect(ifMissing.v, otherwise.v, wideMask(missing))};
    }
    static Double countTaken(Mask missing) noexcept {
        return {wasm_v128_andnot(wasm_f64x2_splat(1.0), wideMask(missing))};
    }
};

}  // namespace twopole::stream::simd128

namespace twopole {
template <>
inline stream::simd128::Double splat<stream::simd128::Double>(double value) noexcept {
    return {wasm_f64x2_splat(value)};
}
}  // namespace twopole
