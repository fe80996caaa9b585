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
#include "support/rounding_fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace twopole_test;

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
