// Two states per lane vector: Advanced SIMD (NEON), which every aarch64
// processor has.  Each operator is one IEEE-754 operation on both lanes, the
// same as the scalar step's.  The fused multiply-adds that aarch64 also has
// are never asked for: the operators are separate multiplies and adds, and
// the library's -ffp-contract=off keeps the compiler from joining them (GCC
// writes these intrinsics as plain * and +, which it would otherwise fuse).
#pragma once

#include "stream/state/sample_count.hpp"
#include "arithmetic/step.hpp"
#include "twopole_stream.h"

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

namespace twopole::stream::neon {

struct Double {
    float64x2_t v;
};
struct Float {
    float32x2_t v;  // one binary32 a state
};
struct Mask {
    uint32x2_t v;  // all ones in the lanes whose sample is NaN
};

inline Double operator+(Double a, Double b) noexcept { return {vaddq_f64(a.v, b.v)}; }
inline Double operator-(Double a, Double b) noexcept { return {vsubq_f64(a.v, b.v)}; }
inline Double operator*(Double a, Double b) noexcept { return {vmulq_f64(a.v, b.v)}; }
inline Double operator/(Double a, Double b) noexcept { return {vdivq_f64(a.v, b.v)}; }
inline Float operator+(Float a, Float b) noexcept { return {vadd_f32(a.v, b.v)}; }
inline Double widen(Float f) noexcept { return {vcvt_f64_f32(f.v)}; }
inline Float narrow(Double d) noexcept { return {vcvt_f32_f64(d.v)}; }

// Both lanes' mask as binary64 lanes: each 32-bit mask sign-extended to 64.
inline uint64x2_t wideMask(Mask m) noexcept { return vreinterpretq_u64_s64(vmovl_s32(vreinterpret_s32_u32(m.v))); }

struct Lanes {
    static constexpr int Width = 2;
    using Double = neon::Double;
    using Float = neon::Float;

    static Double gather(TwoPoleState* const* s, double TwoPoleState::*field) noexcept {
        return {vsetq_lane_f64(s[1]->*field, vdupq_n_f64(s[0]->*field), 1)};
    }
    // Loaded and stored as they are: moving a binary32 through a NEON
    // register keeps a signalling NaN signalling.
    static Float gather(TwoPoleState* const* s, float TwoPoleState::*field) noexcept {
        return {vld1_lane_f32(&(s[1]->*field), vld1_dup_f32(&(s[0]->*field)), 1)};
    }
    static void scatter(TwoPoleState* const* s, float TwoPoleState::*field, Float value) noexcept {
        vst1_lane_f32(&(s[0]->*field), value.v, 0);
        vst1_lane_f32(&(s[1]->*field), value.v, 1);
    }
    static void addSamples(TwoPoleState* const* s, Double taken) noexcept {
        s[0]->samples = samplesAfter(s[0]->samples, static_cast<std::int64_t>(vgetq_lane_f64(taken.v, 0)));
        s[1]->samples = samplesAfter(s[1]->samples, static_cast<std::int64_t>(vgetq_lane_f64(taken.v, 1)));
    }

    // Four floats of each of two places, turned so that out[k] holds both
    // places' float k; and back.
    static void transposeIn(const float* a, const float* b, Float out[4]) noexcept {
        const float32x4x2_t z = vzipq_f32(vld1q_f32(a), vld1q_f32(b));  // a0 b0 a1 b1, a2 b2 a3 b3
        out[0] = {vget_low_f32(z.val[0])};
        out[1] = {vget_high_f32(z.val[0])};
        out[2] = {vget_low_f32(z.val[1])};
        out[3] = {vget_high_f32(z.val[1])};
    }
    static void transposeOut(const Float in[4], float* a, float* b) noexcept {
        const float32x2x2_t first = vzip_f32(in[0].v, in[1].v);   // a0 a1, b0 b1
        const float32x2x2_t second = vzip_f32(in[2].v, in[3].v);  // a2 a3, b2 b3
        if (a != nullptr) vst1q_f32(a, vcombine_f32(first.val[0], second.val[0]));
        if (b != nullptr) vst1q_f32(b, vcombine_f32(first.val[1], second.val[1]));
    }

    // Four samples of each of the two rows, turned so that out[k] holds both
    // rows' sample t + k.
    static void loadBlock(const float* const* rows, std::ptrdiff_t t, Float out[4]) noexcept {
        transposeIn(rows[0] + t, rows[1] + t, out);
    }
    static void storeBlock(float* const* rows, std::ptrdiff_t t, const Float in[4]) noexcept {
        transposeOut(in, rows[0] == nullptr ? nullptr : rows[0] + t, rows[1] == nullptr ? nullptr : rows[1] + t);
    }
    // One row for every lane (a sweep): each sample loaded once, broadcast.
    static void loadBroadcast(const float* row, std::ptrdiff_t t, Float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = broadcastColumn(row, t + k);
    }
    static Float broadcastColumn(const float* row, std::ptrdiff_t t) noexcept { return {vld1_dup_f32(row + t)}; }
    static Float loadColumn(const float* const* rows, std::ptrdiff_t t) noexcept {
        return {vld1_lane_f32(rows[1] + t, vld1_dup_f32(rows[0] + t), 1)};
    }
    static void storeColumn(float* const* rows, std::ptrdiff_t t, Float value) noexcept {
        if (rows[0] != nullptr) vst1_lane_f32(rows[0] + t, value.v, 0);
        if (rows[1] != nullptr) vst1_lane_f32(rows[1] + t, value.v, 1);
    }

    // The live case reads Width neighbouring states whole: the coefficients
    // of each, and the 16 bytes of its history (previous and older outputs,
    // last input and the one before), turned into lanes as bits.
    static void loadStates(const TwoPoleState* s, Double& gain, Double& feedback1, Double& feedback2,
                           Float history[4]) noexcept {
        gain = {vcombine_f64(vld1_f64(&s[0].gain), vld1_f64(&s[1].gain))};
        feedback1 = {vcombine_f64(vld1_f64(&s[0].feedback1), vld1_f64(&s[1].feedback1))};
        feedback2 = {vcombine_f64(vld1_f64(&s[0].feedback2), vld1_f64(&s[1].feedback2))};
        transposeIn(&s[0].previousOutput, &s[1].previousOutput, history);
    }
    static void storeHistory(TwoPoleState* s, const Float history[4]) noexcept {
        transposeOut(history, &s[0].previousOutput, &s[1].previousOutput);
    }
    // All ones in the lanes whose bit is set.
    static Mask laneMask(int bits) noexcept {
        const std::uint32_t lanes[2] = {0u - (bits & 1u), 0u - ((bits >> 1) & 1u)};
        return {vld1_u32(lanes)};
    }
    // Width neighbouring samples (the live case at stride 1, a row of the
    // columns layout), moved as bits.
    static Float loadRun(const float* x) noexcept { return {vld1_f32(x)}; }
    static void storeRun(float* y, Float value) noexcept { vst1_f32(y, value.v); }

    // Compared as integers, so that a signalling NaN raises nothing.
    static Mask nanMask(Float x) noexcept {
        const uint32x2_t magnitude = vand_u32(vreinterpret_u32_f32(x.v), vdup_n_u32(0x7fffffffu));
        return {vcgt_u32(magnitude, vdup_n_u32(0x7f800000u))};
    }
    static Float select(Mask missing, Float ifMissing, Float otherwise) noexcept {
        return {vbsl_f32(missing.v, ifMissing.v, otherwise.v)};
    }
    static Double select(Mask missing, Double ifMissing, Double otherwise) noexcept {
        return {vbslq_f64(wideMask(missing), ifMissing.v, otherwise.v)};
    }
    static Double countTaken(Mask missing) noexcept {
        return {vreinterpretq_f64_u64(vbicq_u64(vreinterpretq_u64_f64(vdupq_n_f64(1.0)), wideMask(missing)))};
    }
};

}  // namespace twopole::stream::neon

namespace twopole {
template <>
inline stream::neon::Double splat<stream::neon::Double>(double value) noexcept {
    return {vdupq_n_f64(value)};
}
}  // namespace twopole
