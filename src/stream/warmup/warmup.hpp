// How many leading outputs still carry the start-up: the one definition that
// every surface (the tool, Python, JavaScript, R, the SQL engines) calls.
#pragma once

#include <cstdint>

namespace twopole::stream {

// The count for `routine` (1 or 2; both share their poles) at `period`, to
// within `tolerance` of the start-up difference: at least 2, or -1 when the
// routine is neither, the period is not positive or the tolerance is not
// strictly between 0 and 1 (NaN included).
std::int64_t warmupCount(std::int32_t routine, std::int32_t period, double tolerance) noexcept;

}  // namespace twopole::stream
