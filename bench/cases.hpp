// The benchmark cases, shared by the Google Benchmark driver and the plain
// driver used where Google Benchmark is not available (the Windows builds).
#pragma once

#include "kernels.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace twopole_bench {

inline constexpr std::int32_t Period = 20;
inline constexpr std::int64_t AdditionChainLength = 1 << 20;

// One call of a case over its prepared data.
struct Case {
    std::string name;
    std::int32_t count;  // samples a call (additions, for the addition chain)
    std::function<void()> run;
};

// Both routines through their exported entry points, and the chain kernel,
// at each size; then the addition chain.  The data lives as long as the
// returned cases.
std::vector<Case> makeCases();

}  // namespace twopole_bench
