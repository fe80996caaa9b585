// The test suite's main for running tests at a chosen x87 precision control:
//
//   suite_at_x87.exe --x87-precision=53 [GoogleTest options]
//
// The DLLs' exp() and cos() compute on the x87 unit, so their last bits
// follow the calling thread's precision control: a Windows process starts at
// 53 bits, Wine at 64.  The tests then run in the main thread at the
// precision asked for, and the run fails if any routine left the control
// word otherwise than it found it.
#include "support/x87_precision.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using namespace twopole_test;

class X87PrecisionEnvironment : public testing::Environment {
public:
    explicit X87PrecisionEnvironment(int bits) : bits_(bits) {}

    void SetUp() override {
        ASSERT_TRUE(setX87Precision(bits_)) << "cannot set the x87 precision control to " << bits_ << " bits";
        controlWord_ = readX87ControlWord();
        std::printf("x87 control word 0x%04X: precision control at %d bits\n", controlWord_, bits_);
    }

    void TearDown() override {
        EXPECT_EQ(readX87ControlWord(), controlWord_) << "the x87 control word changed during the tests";
    }

private:
    int bits_;
    std::uint16_t controlWord_ = 0;
};

int usage(const char* problem) {
    std::fprintf(stderr, "%s\nusage: suite_at_x87 --x87-precision=24|53|64 [GoogleTest options]\n", problem);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);  // takes its own options out of argv
    constexpr std::string_view option = "--x87-precision=";
    if (argc != 2 || std::strncmp(argv[1], option.data(), option.size()) != 0)
        return usage("give the x87 precision control to run at, and nothing else");
    const auto bits = parseX87Precision(argv[1] + option.size());
    if (!bits) return usage("--x87-precision takes 24, 53 or 64");
    testing::AddGlobalTestEnvironment(new X87PrecisionEnvironment(*bits));
    return RUN_ALL_TESTS();
}
