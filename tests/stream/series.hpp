// The series the continuing module is checked on: ordinary prices, and the
// values where arithmetic goes wrong first (subnormals, values near the
// binary32 maximum, infinities, NaNs of several kinds).
#pragma once

#include "support/bits.hpp"
#include "support/rounding_fixtures.hpp"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace twopole_test {

// Builds the inputs that the stream tests share: named float series and the periods to filter them
// at. seriesToCheck takes walks from randomWalk, each with its own seed, scales or overwrites
// their samples, and adds the inputs of Fixtures. Tests loop over the series and PeriodsToCheck
// and print the name when a comparison fails.
struct NamedSeries {
    std::string name;
    std::vector<float> values;
};

// The seed fixes the walk within one standard library, but normal_distribution may draw other
// numbers in another, so expected outputs must be computed in the same run.
inline std::vector<float> randomWalk(std::size_t n, std::uint32_t seed, float start = 100.0f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> step(0.0f, 1.0f);
    std::vector<float> values(n);
    float price = start;
    for (float& v : values) v = price += step(rng);
    return values;
}

// The exponent bits are all set and bit 22, the quiet bit, is clear; arithmetic on it would give a
// quiet NaN, so only a copy keeps these bits.
inline constexpr float SignallingNaN = floatFromBits(0x7FA00001U);
inline constexpr float NegativeQuietNaN = floatFromBits(0xFFC12345U);

inline std::vector<NamedSeries> seriesToCheck() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<NamedSeries> all;
    all.push_back({"random walk", randomWalk(300, 1)});
    std::vector<float> subnormal = randomWalk(120, 2, 0.0f);
    // A walk value of 5 becomes 5e-39, below the smallest normal float of about 1.18e-38.
    for (float& v : subnormal) v *= 1e-39f;
    all.push_back({"subnormal", subnormal});
    std::vector<float> huge = randomWalk(120, 3, 0.0f);
    // Neighbours of opposite sign differ by up to 5.9e38, which overflows binary32 (maximum about
    // 3.4e38).
    for (std::size_t i = 0; i < huge.size(); ++i) huge[i] = (i % 7 < 3 ? 3.0e38f : -2.9e38f) * (huge[i] > 0 ? 1 : -1);
    all.push_back({"near the binary32 maximum", huge});
    std::vector<float> nonFinite = randomWalk(120, 4);
    nonFinite[5] = inf;
    nonFinite[40] = -inf;
    nonFinite[70] = nan;
    nonFinite[90] = SignallingNaN;
    all.push_back({"infinities and NaNs", nonFinite});
    std::vector<float> nanSeeds = randomWalk(40, 5);
    nanSeeds[0] = SignallingNaN;
    nanSeeds[1] = NegativeQuietNaN;
    all.push_back({"NaN seeds", nanSeeds});
    for (const Fixture& f : Fixtures)
        all.push_back({std::string("rounding fixture ") + nameOf(f.filter) + "(" + std::to_string(f.period) + ")",
                       std::vector<float>(f.input.begin(), f.input.end())});
    return all;
}

inline const std::int32_t PeriodsToCheck[] = {0, -5, -1, 1, 2, 3, 10, 20, 48, 1000, 1 << 30,
                                              std::numeric_limits<std::int32_t>::max(),
                                              std::numeric_limits<std::int32_t>::min()};

}  // namespace twopole_test
