// Searches for short price series whose last output catches a build that
// does not round every binary64 operation on its own.
//
// On ordinary data, a fused multiply-add or an x87 extended-precision
// intermediate changes the binary64 result by a unit in its last place or
// so, and the final rounding to binary32 hides that almost always.  It shows
// only where the exact binary64 result lies within a hair of a binary32
// rounding boundary.  This program scans random series for such places and
// keeps those where every plausible unsafe evaluation (each pattern of
// contracted multiply-adds, and extended precision with binary64 or with
// extended coefficients) rounds the last output the other way.
//
//   rounding-fixture-search ROUTINE PERIOD [SEED] [WANTED]
//
// prints each series found as a C++ initializer for the test suite's table.
#include "arithmetic/coefficients.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Count = 6;
using Series = std::array<float, Count>;

enum class Routine { Highpass, SuperSmoother };

struct Coefficients {
    double gain, feedback1, feedback2;
};
struct ExtendedCoefficients {
    long double gain, feedback1, feedback2;
};

Coefficients exactCoefficients(Routine routine, std::int32_t period) {
    const auto c = twopole::computeTwoPoleCoefficients(period);
    const double gain = routine == Routine::Highpass ? ((1.0 + c.feedback1) - c.feedback2) / 4.0
                                                     : (1.0 - c.feedback1) - c.feedback2;
    return {gain, c.feedback1, c.feedback2};
}

// What an x87 build computes from the same exp() and cos() results, with no
// rounding to binary64 in between.
ExtendedCoefficients extendedCoefficients(Routine routine, std::int32_t period) {
    const auto arguments = twopole::computePoleArguments(period);
    const long double decay = std::exp(arguments.decayExponent);
    const long double cosine = std::cos(arguments.angle);
    const long double feedback1 = (2.0L * decay) * cosine;
    const long double feedback2 = (-decay) * decay;
    const long double gain = routine == Routine::Highpass ? ((1.0L + feedback1) - feedback2) / 4.0L
                                                          : (1.0L - feedback1) - feedback2;
    return {gain, feedback1, feedback2};
}

// Which multiply-adds a contracting compiler may fuse: bit 0 the first
// feedback term (or, in the highpass, the gain product instead: bit 2), bit 1
// the second feedback term.
double feed(double forward, double p1, double p2, const Coefficients& c, unsigned fused,
            Routine routine, double secondDifference) {
    double t;
    if (routine == Routine::Highpass && (fused & 4u))
        t = std::fma(secondDifference, c.gain, p1 * c.feedback1);
    else if (fused & 1u)
        t = std::fma(p1, c.feedback1, forward);
    else
        t = forward + p1 * c.feedback1;
    return (fused & 2u) ? std::fma(p2, c.feedback2, t) : t + p2 * c.feedback2;
}

float step(Routine routine, const Series& in, const Series& out, int i, const Coefficients& c,
           unsigned fused) {
    const double p1 = out[i - 1], p2 = out[i - 2];
    if (routine == Routine::Highpass) {
        double d = static_cast<double>(in[i]) - static_cast<double>(in[i - 1]) * 2.0;
        d = d + static_cast<double>(in[i - 2]);
        return static_cast<float>(feed(d * c.gain, p1, p2, c, fused, routine, d));
    }
    const float pairSum = in[i] + in[i - 1];
    double t = static_cast<double>(pairSum) * c.gain;
    t = t / 2.0;
    return static_cast<float>(feed(t, p1, p2, c, fused, routine, 0.0));
}

template <class Real>
float extendedStep(Routine routine, const Series& in, const Series& out, int i, Real gain,
                   Real feedback1, Real feedback2) {
    const long double p1 = out[i - 1], p2 = out[i - 2];
    long double t;
    if (routine == Routine::Highpass) {
        t = ((static_cast<long double>(in[i]) - static_cast<long double>(in[i - 1]) * 2.0L) + in[i - 2]) * gain;
    } else {
        // x87 does not round the pair sum to binary32 either.
        t = (static_cast<long double>(in[i]) + in[i - 1]) * gain / 2.0L;
    }
    t = t + p1 * feedback1;
    t = t + p2 * feedback2;
    return static_cast<float>(t);
}

Series seeds(Routine routine, const Series& in) {
    Series out{};
    if (routine == Routine::SuperSmoother) {
        out[0] = in[0];
        out[1] = in[1];
    }
    return out;
}

// Runs indices 2 .. last with one evaluation strategy.
template <class Step>
Series run(Routine routine, const Series& in, int last, Step&& evaluate) {
    Series out = seeds(routine, in);
    for (int i = 2; i <= last; ++i) out[i] = evaluate(in, out, i);
    return out;
}

std::string hexFloat(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s Highpass|SuperSmoother PERIOD [SEED] [WANTED]\n", argv[0]);
        return 2;
    }
    const Routine routine = std::strcmp(argv[1], "Highpass") == 0 ? Routine::Highpass : Routine::SuperSmoother;
    const auto period = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1u;
    const int wanted = argc > 4 ? std::atoi(argv[4]) : 1;

    const Coefficients c = exactCoefficients(routine, period);
    const ExtendedCoefficients x = extendedCoefficients(routine, period);
    const unsigned fusedPatterns = routine == Routine::Highpass ? 7u : 3u;

    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> move(-2.0f, 2.0f);
    int found = 0;
    for (long long attempt = 0; found < wanted; ++attempt) {
        Series in{};
        in[0] = 100.0f + move(random) * 5.0f;
        for (int i = 1; i < Count; ++i) in[i] = in[i - 1] + move(random);

        // Everything up to the next-to-last index is shared by the scan below.
        const Series exactPrefix = run(routine, in, Count - 2, [&](const Series& s, const Series& o, int i) {
            return step(routine, s, o, i, c, 0u);
        });
        // Aim the last input at the value that makes the last output nearly
        // cancel: the feedback terms are then much larger than the result,
        // and their rounding errors weigh most against its binary32 grid.
        const int i = Count - 1;
        const double fedBack = exactPrefix[i - 1] * c.feedback1 + exactPrefix[i - 2] * c.feedback2;
        const double aim = routine == Routine::Highpass
                               ? 2.0 * in[i - 1] - in[i - 2] - fedBack / c.gain
                               : -2.0 * fedBack / c.gain - in[i - 1];
        if (!(std::fabs(aim) > 1.0)) continue;
        std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(aim)) - (1u << 15);
        for (int n = 0; n < (1 << 16); ++n, ++bits) {
            in[Count - 1] = std::bit_cast<float>(bits);
            Series exact = exactPrefix;
            exact[Count - 1] = step(routine, in, exact, Count - 1, c, 0u);

            bool caught = true;
            for (unsigned fused = 1; caught && fused <= fusedPatterns; ++fused) {
                if (routine == Routine::Highpass && (fused & 5u) == 5u) continue;  // one fusion per product
                const Series unsafe = run(routine, in, Count - 1, [&](const Series& s, const Series& o, int i) {
                    return step(routine, s, o, i, c, fused);
                });
                caught = unsafe[Count - 1] != exact[Count - 1];
            }
            if (!caught) continue;
            const Series extendedBinary64 = run(routine, in, Count - 1, [&](const Series& s, const Series& o, int i) {
                return extendedStep<double>(routine, s, o, i, c.gain, c.feedback1, c.feedback2);
            });
            const Series extended = run(routine, in, Count - 1, [&](const Series& s, const Series& o, int i) {
                return extendedStep<long double>(routine, s, o, i, x.gain, x.feedback1, x.feedback2);
            });
            if (extendedBinary64[Count - 1] == exact[Count - 1] || extended[Count - 1] == exact[Count - 1]) continue;

            std::printf("    {%s, %d, {", argv[1], period);
            for (int i = 0; i < Count; ++i) std::printf("%s%sf", i ? ", " : "", hexFloat(in[i]).c_str());
            std::printf("}, 0x%08XU},  // unsafe builds give %s\n", std::bit_cast<std::uint32_t>(exact[Count - 1]),
                        hexFloat(extended[Count - 1]).c_str());
            std::fflush(stdout);
            if (++found == wanted) break;
        }
    }
    return 0;
}
