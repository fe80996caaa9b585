// One state per "lane": a plain double and float, for processors without a
// SIMD path here.  Interleaving several such chains still hides the
// recursion's latency.
//
// The lanes are types of this namespace, not bare double and float, so that
// every function the kernels instantiate over them belongs to this path: a
// step over bare doubles would be the same weak symbol as the scalar path's
// in state.cpp, and the linker would keep one of the two.
#pragma once

#include "arithmetic/step.hpp"
#include "stream/state/sample_count.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream::portable {

struct Double {
    double v;
};
struct Float {
    float v;
};

inline Double operator+(Double a, Double b) noexcept { return {a.v + b.v}; }
inline Double operator-(Double a, Double b) noexcept { return {a.v - b.v}; }
inline Double operator*(Double a, Double b) noexcept { return {a.v * b.v}; }
inline Double operator/(Double a, Double b) noexcept { return {a.v / b.v}; }
inline Float operator+(Float a, Float b) noexcept { return {a.v + b.v}; }
inline Double widen(Float f) noexcept { return {static_cast<double>(f.v)}; }
inline Float narrow(Double d) noexcept { return {static_cast<float>(d.v)}; }

struct Lanes {
    static constexpr int Width = 1;
    using Double = portable::Double;
    using Float = portable::Float;

    static Double gather(TwoPoleState* const* s, double TwoPoleState::*field) noexcept { return {s[0]->*field}; }
    static Float gather(TwoPoleState* const* s, float TwoPoleState::*field) noexcept { return {s[0]->*field}; }
    static void scatter(TwoPoleState* const* s, float TwoPoleState::*field, Float value) noexcept {
        s[0]->*field = value.v;
    }
    static void addSamples(TwoPoleState* const* s, Double taken) noexcept {
        s[0]->samples = samplesAfter(s[0]->samples, static_cast<std::int64_t>(taken.v));
    }

    static void loadBlock(const float* const* rows, std::ptrdiff_t t, Float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = {rows[0][t + k]};
    }
    static void storeBlock(float* const* rows, std::ptrdiff_t t, const Float in[4]) noexcept {
        if (rows[0] == nullptr) return;
        for (int k = 0; k < 4; ++k) rows[0][t + k] = in[k].v;
    }
    static void loadBroadcast(const float* row, std::ptrdiff_t t, Float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = {row[t + k]};
    }
    static Float broadcastColumn(const float* row, std::ptrdiff_t t) noexcept { return {row[t]}; }
    static Float loadColumn(const float* const* rows, std::ptrdiff_t t) noexcept { return {rows[0][t]}; }
    static void storeColumn(float* const* rows, std::ptrdiff_t t, Float value) noexcept {
        if (rows[0] != nullptr) rows[0][t] = value.v;
    }
    // Width (one) neighbouring samples: a row of the columns layout.
    static Float loadRun(const float* x) noexcept { return {*x}; }
    static void storeRun(float* y, Float value) noexcept { *y = value.v; }

    // Tested on the bits, so that a signalling NaN raises nothing.
    static bool nanMask(Float x) noexcept {
        std::uint32_t word;
        std::memcpy(&word, &x.v, sizeof word);
        return (word & 0x7fffffffu) > 0x7f800000u;
    }
    static Double select(bool missing, Double ifMissing, Double otherwise) noexcept {
        return missing ? ifMissing : otherwise;
    }
    static Float select(bool missing, Float ifMissing, Float otherwise) noexcept {
        return missing ? ifMissing : otherwise;
    }
    static Double countTaken(bool missing) noexcept { return {missing ? 0.0 : 1.0}; }
};

}  // namespace twopole::stream::portable

namespace twopole {
template <>
inline stream::portable::Double splat<stream::portable::Double>(double value) noexcept {
    return {value};
}
}  // namespace twopole
