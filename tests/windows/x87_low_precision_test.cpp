// What a host that lowers the x87 precision control to 24 bits (Direct3D 9
// without FPU preservation, for one) gets from the routines: their exp() and
// cos() then round every intermediate to 24 bits, so the coefficients, and
// with them the outputs, may differ from those at Windows' 53.  The filter
// arithmetic itself is SSE2, so nothing else changes: no fault, no NaN, and
// the routines leave the x87 control word and the SSE control register
// exactly as they found them.  Wine's 64 bits is measured the same way.
#include "support/bits.hpp"
#include "support/filters.hpp"
#include "support/x87_precision.hpp"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace twopole_test;

// Restores the control word the test found, however the test ends.
class ControlWordGuard {
public:
    ControlWordGuard() : saved_(readX87ControlWord()) {}
    ~ControlWordGuard() { writeX87ControlWord(saved_); }
    ControlWordGuard(const ControlWordGuard&) = delete;
    ControlWordGuard& operator=(const ControlWordGuard&) = delete;

private:
    std::uint16_t saved_;
};

std::vector<float> randomWalk(int count) {
    std::mt19937 random(12);
    std::uniform_int_distribution<int> step(-100, 100);
    std::vector<float> walk(count);
    float price = 100.0f;
    for (float& value : walk) value = price += static_cast<float>(step(random)) / 64.0f;
    return walk;
}

// MXCSR without its six sticky exception flags, which arithmetic sets: the
// rounding mode, the exception masks, flush-to-zero and denormals-are-zero.
unsigned int mxcsrControl() { return _mm_getcsr() & ~0x3Fu; }

// Runs the routine and checks that it left both control registers alone.
std::vector<float> runChecked(Filter filter, const std::vector<float>& input, std::int32_t period) {
    const std::uint16_t x87Before = readX87ControlWord();
    const unsigned int mxcsrBefore = mxcsrControl();
    std::vector<float> output = run(filter, input, period);
    EXPECT_EQ(readX87ControlWord(), x87Before) << filter << "(" << period << ") changed the x87 control word";
    EXPECT_EQ(mxcsrControl(), mxcsrBefore) << filter << "(" << period << ") changed the SSE control register";
    return output;
}

// Counts the periods whose outputs at `bits` differ from those at Windows'
// 53, checking every call on the way.
int periodsDifferingFrom53(int bits, const std::vector<float>& walk) {
    int differing = 0;
    for (std::int32_t period = -200; period <= 5000; ++period) {
        bool differs = false;
        for (Filter filter : {Filter::Highpass, Filter::SuperSmoother}) {
            EXPECT_TRUE(setX87Precision(53));
            const std::vector<float> at53 = runChecked(filter, walk, period);
            EXPECT_TRUE(setX87Precision(bits));
            const std::vector<float> other = runChecked(filter, walk, period);
            EXPECT_EQ(x87PrecisionBits(readX87ControlWord()), bits);
            for (std::size_t i = 0; i < walk.size(); ++i) {
                differs = differs || !(Exact{other[i]} == Exact{at53[i]});
                // Still a stable filter of a bounded series for every positive period.
                if (period > 0) EXPECT_TRUE(std::isfinite(other[i])) << filter << "(" << period << ") index " << i;
            }
        }
        differing += differs;
    }
    return differing;
}

TEST(X87PrecisionControl, OtherPrecisionsChangeAtMostTheOutputs) {
    ControlWordGuard guard;
    const std::vector<float> walk = randomWalk(200);
    const int at24 = periodsDifferingFrom53(24, walk);
    const int at64 = periodsDifferingFrom53(64, walk);
    RecordProperty("periods_differing_at_24_bits", at24);
    RecordProperty("periods_differing_at_64_bits", at64);
    std::printf("periods (of the 5201 from -200 to 5000, 200 samples) whose outputs differ from those at 53 bits: "
                "%d at 24 bits, %d at 64 bits\n", at24, at64);
}

}  // namespace
