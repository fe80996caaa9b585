// One state per "lane": plain double and float, for processors without a
// SIMD path here.  Interleaving several such chains still hides the
// recursion's latency.
#pragma once

#include "stream/sample_count.hpp"
#include "twopole_stream.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace twopole::stream::portable {

// Supplies the lane operations for a width of one, where a double or float stands for a whole
// vector and a bool for a mask. A step gathers fields through the state pointers, loads samples
// from the state's own row or a shared one, and scatters the results back. Nothing is stored here,
// so all lasting data stays in the caller's states and rows.
struct Lanes {
    static constexpr int Width = 1;
    using Double = double;
    using Float = float;

    static double gather(TwoPoleState* const* s, double TwoPoleState::*field) noexcept { return s[0]->*field; }
    static float gather(TwoPoleState* const* s, float TwoPoleState::*field) noexcept { return s[0]->*field; }
    static void scatter(TwoPoleState* const* s, float TwoPoleState::*field, float value) noexcept {
        s[0]->*field = value;
    }
    // The count arrives as a double, the type countTaken gives, so it must be whole and not
    // negative; the sum stops at the maximum.
    static void addSamples(TwoPoleState* const* s, double taken) noexcept {
        s[0]->samples = samplesAfter(s[0]->samples, static_cast<std::int64_t>(taken));
    }

    // Reads four consecutive samples of one row: t = 8 fills out from indices 8 to 11, so all four
    // must exist.
    static void loadBlock(const float* const* rows, std::ptrdiff_t t, float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = rows[0][t + k];
    }
    static void storeBlock(float* const* rows, std::ptrdiff_t t, const float in[4]) noexcept {
        // A null output row means the results are dropped; input rows get no such check.
        if (rows[0] == nullptr) return;
        for (int k = 0; k < 4; ++k) rows[0][t + k] = in[k];
    }
    static void loadBroadcast(const float* row, std::ptrdiff_t t, float out[4]) noexcept {
        for (int k = 0; k < 4; ++k) out[k] = row[t + k];
    }
    static float broadcastColumn(const float* row, std::ptrdiff_t t) noexcept { return row[t]; }
    static float loadColumn(const float* const* rows, std::ptrdiff_t t) noexcept { return rows[0][t]; }
    static void storeColumn(float* const* rows, std::ptrdiff_t t, float value) noexcept {
        if (rows[0] != nullptr) rows[0][t] = value;
    }

    // Tested on the bits, so that a signalling NaN raises nothing.
    static bool nanMask(float x) noexcept { return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) > 0x7f800000u; }
    static double select(bool missing, double ifMissing, double otherwise) noexcept {
        return missing ? ifMissing : otherwise;
    }
    static float select(bool missing, float ifMissing, float otherwise) noexcept {
        return missing ? ifMissing : otherwise;
    }
    // A missing sample adds 0.0, so skipped NaNs leave the state's count unchanged.
    static double countTaken(bool missing) noexcept { return missing ? 0.0 : 1.0; }
};

}  // namespace twopole::stream::portable
