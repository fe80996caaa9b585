// The rounding fixtures: short series whose last output lies a hair from a
// binary32 rounding boundary (see rounding_fixtures_test.cpp, and
// tools/rounding-fixture-search, which found them).  Shared by the tests that
// compare two ways of calling the same arithmetic.
#pragma once

#include "support/filters.hpp"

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

}  // namespace twopole_test
