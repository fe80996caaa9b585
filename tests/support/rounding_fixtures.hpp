// Series that land a hair from a binary32 rounding boundary (found by
// tools/rounding-fixture-search), shared by the routines' tests and the
// continuing module's: a build that fuses multiply-adds or keeps x87
// intermediates stores a different last output for each of them.
#pragma once

#include "bits.hpp"
#include "filters.hpp"

#include <array>
#include <cstdint>

namespace twopole_test {

struct Fixture {
    Filter filter;
    std::int32_t period;
    std::array<float, 6> input;
    std::uint32_t lastOutput;  // exact evaluation, with the feedbacks below
};

inline constexpr Fixture Fixtures[] = {
    {Filter::Highpass, 10, {0x1.7e747p+6f, 0x1.774458p+6f, 0x1.71c982p+6f, 0x1.6c48f8p+6f, 0x1.6d13ccp+6f, 0x1.6592fep+6f}, 0xB7172122U},
    {Filter::Highpass, 10, {0x1.9b033p+6f, 0x1.9c844ep+6f, 0x1.9ff25p+6f, 0x1.a5c89p+6f, 0x1.ac6cdep+6f, 0x1.aebd46p+6f}, 0xAE3CD140U},
    {Filter::Highpass, 20, {0x1.8b2f18p+6f, 0x1.8f5e88p+6f, 0x1.904732p+6f, 0x1.8b902ap+6f, 0x1.880ba8p+6f, 0x1.92b4a8p+6f}, 0x35943890U},
    {Filter::Highpass, 20, {0x1.a818e6p+6f, 0x1.adce56p+6f, 0x1.a6e68ep+6f, 0x1.9eea9cp+6f, 0x1.a36068p+6f, 0x1.ad2902p+6f}, 0xB39F88ACU},
    {Filter::SuperSmoother, 10, {0x1.aa9a12p+6f, 0x1.b10362p+6f, 0x1.ad20b4p+6f, 0x1.b09d3ep+6f, 0x1.b4b4c6p+6f, -0x1.773cap+9f}, 0xB7ABA622U},
    {Filter::SuperSmoother, 10, {0x1.9da4dep+6f, 0x1.97ac4cp+6f, 0x1.9c6d0ap+6f, 0x1.95bd94p+6f, 0x1.98d6cep+6f, -0x1.5eec78p+9f}, 0x3A653EBCU},
    {Filter::SuperSmoother, 20, {0x1.9cd126p+6f, 0x1.9b3492p+6f, 0x1.9861eap+6f, 0x1.91177cp+6f, 0x1.8bfab8p+6f, -0x1.34544ap+11f}, 0xB615476CU},
    {Filter::SuperSmoother, 20, {0x1.949f72p+6f, 0x1.908a9ap+6f, 0x1.936d32p+6f, 0x1.9a6d9ap+6f, 0x1.9dc712p+6f, -0x1.2efc02p+11f}, 0xB50C3326U},
};

// The feedbacks the fixtures were searched with (correctly rounded exp and
// cos).  A math library that rounds one of them the other way moves the
// boundary: the fixture then still checks the library against the model, but
// may no longer catch an unsafe build.
struct SearchedFeedbacks {
    std::int32_t period;
    std::uint64_t feedback1, feedback2;
};
inline constexpr SearchedFeedbacks Searched[] = {
    {10, 0x3FF287D3D93E97E1ULL, 0xBFDA52AD47EC6767ULL},
    {20, 0x3FF8FF3772080645ULL, 0xBFE485B974EC5DD9ULL},
};

inline bool searchedFeedbacksHold(Filter filter, std::int32_t period) {
    const ModelCoefficients c = modelCoefficients(filter, period);
    for (const SearchedFeedbacks& s : Searched)
        if (s.period == period) return bitsOf(c.feedback1) == s.feedback1 && bitsOf(c.feedback2) == s.feedback2;
    return false;
}

}  // namespace twopole_test
