// Series that catch a build which does not round every binary64 operation on
// its own: one that fuses multiply-adds (FMA contraction), or one that keeps
// intermediates in x87 80-bit registers.
//
// On ordinary data such a build differs from the exact one in the last bit or
// so of a binary64 intermediate, and the final rounding to binary32 hides it.
// Each series below was found by tools/rounding-fixture-search: its last
// binary64 result lies within a hair of a binary32 rounding boundary, on the
// other side of it from where a more precise evaluation puts it, so that
// every fused or extended evaluation stores a different last output.  The
// first outputs are ordinary; the last input drives the last output close to
// zero, where the fed-back terms are largest against the result.
#include "support/bits.hpp"
#include "support/filters.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace twopole_test;
using Filter::Highpass;
using Filter::SuperSmoother;

struct Fixture {
    Filter filter;
    std::int32_t period;
    std::array<float, 6> input;
    std::uint32_t lastOutput;  // exact evaluation, with the feedbacks below
};

constexpr Fixture Fixtures[] = {
    {Highpass, 10, {0x1.7e747p+6f, 0x1.774458p+6f, 0x1.71c982p+6f, 0x1.6c48f8p+6f, 0x1.6d13ccp+6f, 0x1.6592fep+6f}, 0xB7172122U},
    {Highpass, 10, {0x1.9b033p+6f, 0x1.9c844ep+6f, 0x1.9ff25p+6f, 0x1.a5c89p+6f, 0x1.ac6cdep+6f, 0x1.aebd46p+6f}, 0xAE3CD140U},
    {Highpass, 20, {0x1.8b2f18p+6f, 0x1.8f5e88p+6f, 0x1.904732p+6f, 0x1.8b902ap+6f, 0x1.880ba8p+6f, 0x1.92b4a8p+6f}, 0x35943890U},
    {Highpass, 20, {0x1.a818e6p+6f, 0x1.adce56p+6f, 0x1.a6e68ep+6f, 0x1.9eea9cp+6f, 0x1.a36068p+6f, 0x1.ad2902p+6f}, 0xB39F88ACU},
    {SuperSmoother, 10, {0x1.aa9a12p+6f, 0x1.b10362p+6f, 0x1.ad20b4p+6f, 0x1.b09d3ep+6f, 0x1.b4b4c6p+6f, -0x1.773cap+9f}, 0xB7ABA622U},
    {SuperSmoother, 10, {0x1.9da4dep+6f, 0x1.97ac4cp+6f, 0x1.9c6d0ap+6f, 0x1.95bd94p+6f, 0x1.98d6cep+6f, -0x1.5eec78p+9f}, 0x3A653EBCU},
    {SuperSmoother, 20, {0x1.9cd126p+6f, 0x1.9b3492p+6f, 0x1.9861eap+6f, 0x1.91177cp+6f, 0x1.8bfab8p+6f, -0x1.34544ap+11f}, 0xB615476CU},
    {SuperSmoother, 20, {0x1.949f72p+6f, 0x1.908a9ap+6f, 0x1.936d32p+6f, 0x1.9a6d9ap+6f, 0x1.9dc712p+6f, -0x1.2efc02p+11f}, 0xB50C3326U},
};

// The feedbacks the fixtures were searched with (correctly rounded exp and
// cos).  A math library that rounds one of them the other way moves the
// boundary: the fixture then still checks the library against the model, but
// may no longer catch an unsafe build.
struct SearchedFeedbacks {
    std::int32_t period;
    std::uint64_t feedback1, feedback2;
};
constexpr SearchedFeedbacks Searched[] = {
    {10, 0x3FF287D3D93E97E1ULL, 0xBFDA52AD47EC6767ULL},
    {20, 0x3FF8FF3772080645ULL, 0xBFE485B974EC5DD9ULL},
};

bool searchedFeedbacksHold(Filter filter, std::int32_t period) {
    const ModelCoefficients c = modelCoefficients(filter, period);
    for (const SearchedFeedbacks& s : Searched)
        if (s.period == period) return bitsOf(c.feedback1) == s.feedback1 && bitsOf(c.feedback2) == s.feedback2;
    return false;
}

TEST(RoundingFixtures, EveryOperationIsRoundedOnItsOwn) {
    int withTheirEdge = 0;
    for (const Fixture& f : Fixtures) {
        const std::vector<float> input(f.input.begin(), f.input.end());
        const std::vector<float> output = run(f.filter, input, f.period);
        const std::vector<float> expected = model(f.filter, input, f.period);
        for (std::size_t i = 0; i < output.size(); ++i)
            EXPECT_EQ(Exact{output[i]}, Exact{expected[i]}) << f.filter << "(" << f.period << ") index " << i;
        if (searchedFeedbacksHold(f.filter, f.period)) {
            ++withTheirEdge;
            EXPECT_EQ(Exact{output.back()}, Exact{floatFromBits(f.lastOutput)}) << f.filter << "(" << f.period << ")";
        }
    }
    RecordProperty("fixtures_at_their_boundary", withTheirEdge);
    if (withTheirEdge < static_cast<int>(std::size(Fixtures)))
        std::printf("note: %d of %zu rounding fixtures keep their edge with this math library\n", withTheirEdge,
                    std::size(Fixtures));
}

}  // namespace
