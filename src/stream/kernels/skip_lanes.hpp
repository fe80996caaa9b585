// The skip policy on lanes: the one home of what a step does to a vector's
// history when some of its samples are NaN, for every kernel (the block
// kernel's chains, the columns kernel's chains and the row-by-row pass).
#pragma once

#include "stream/kernels/kernel_basics.hpp"
#include "twopole_stream.h"

#include <cstdint>
#include <cstring>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

// After the step that gave `stored` from samples `x`: a lane whose sample is
// NaN passes it through and keeps its history, as the scalar path skips it;
// every other lane takes its output and input, and counts one more sample.
// `last` and `before` are the inputs the kernel keeps, as binary32 or
// widened, and `newest` is x in the same form.  `keepsInputs` is false for
// the chains of a sweep that read another chain's input history.  Every
// operand is read before any is written, so the history may sit in a table.
// Returns what the lanes write.
template <class L, class Input>
inline typename L::Float skipNanLanes(typename L::Float x, typename L::Float stored, typename L::Double& previous,
                                      typename L::Double& older, Input& last, Input& before, Input newest,
                                      typename L::Double& taken, bool keepsInputs = true) noexcept {
    const auto missing = L::nanMask(x);
    const typename L::Double previousWas = previous, olderWas = older;
    older = L::select(missing, olderWas, previousWas);
    previous = L::select(missing, previousWas, widen(stored));
    if (keepsInputs) {
        const Input lastWas = last, beforeWas = before;
        before = L::select(missing, beforeWas, lastWas);
        last = L::select(missing, lastWas, newest);
    }
    taken = taken + L::countTaken(missing);
    return L::select(missing, x, stored);
}

// Highpass's lanes keep its last two inputs widened, and widening quiets a
// signalling NaN, so narrowing them back would not restore the bits a state
// was loaded with.  Under skip no NaN sample enters the history: a NaN there
// is one that the state brought, and where it stands says how many samples
// the lane took.  The last input NaN: none, and both inputs are as loaded.
// Only the one before NaN: one, and it is the loaded last input, if that
// was NaN; none otherwise.  Those inputs go back with their loaded bits.
// Read the states before their inputs are written back (remember), then
// put the loaded NaNs back (restore).
template <int Width>
struct LoadedInputs {
    std::uint32_t last[Width], before[Width];

    static bool isNan(std::uint32_t bits) noexcept { return (bits & 0x7fffffffu) > 0x7f800000u; }

    void remember(TwoPoleState* const* s) noexcept {
        for (int l = 0; l < Width; ++l) {
            std::memcpy(&last[l], &s[l]->lastInput, sizeof(float));
            std::memcpy(&before[l], &s[l]->inputBefore, sizeof(float));
        }
    }
    void restore(TwoPoleState* const* s) const noexcept {
        for (int l = 0; l < Width; ++l) {
            std::uint32_t lastNow, beforeNow;
            std::memcpy(&lastNow, &s[l]->lastInput, sizeof(float));
            std::memcpy(&beforeNow, &s[l]->inputBefore, sizeof(float));
            if (isNan(lastNow)) {
                std::memcpy(&s[l]->lastInput, &last[l], sizeof(float));
                std::memcpy(&s[l]->inputBefore, &before[l], sizeof(float));
            } else if (isNan(beforeNow)) {
                std::memcpy(&s[l]->inputBefore, isNan(last[l]) ? &last[l] : &before[l], sizeof(float));
            }
        }
    }
};

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
