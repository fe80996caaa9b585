// The skip policy on lanes: the one home of what a step does to a vector's
// history when some of its samples are NaN, for every kernel (the block
// kernel's chains, the columns kernel's chains and the row-by-row pass).
#pragma once

#include "stream/kernels/kernel_basics.hpp"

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

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
