// The routines keep no state: many threads at once give the single-threaded bits.
#include "support/filters.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace twopole_test;

TEST(Threads, ConcurrentCallsGiveTheSingleThreadedResults) {
    std::mt19937 random(17);
    std::normal_distribution<float> move(0.0f, 1.0f);
    std::vector<float> input(4096);
    float price = 50.0f;
    for (float& p : input) p = price += move(random);

    const std::int32_t periods[] = {2, 7, 10, 20, 48, 100, -4, 0};
    // Holds the eight Highpass cases, then the eight SuperSmoother ones, and the threads decode an
    // index that way: case 11 is SuperSmoother with periods[3], 20.
    std::vector<std::vector<float>> expected;
    for (Filter filter : {Filter::Highpass, Filter::SuperSmoother})
        for (std::int32_t period : periods) expected.push_back(run(filter, input, period));

    constexpr int ThreadCount = 8;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is shared
        // by reference: input, periods and expected are just read, mismatches is atomic, and each
        // thread has its own output.
        threads.emplace_back([&, t] {
            std::vector<float> output(input.size());
            for (int round = 0; round < 50; ++round) {
                // Each thread walks the cases in its own order, so different
                // routines and periods overlap in time.
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    // Starts are 3 apart modulo 16, so the eight threads begin on eight different
                    // cases; thread 6 begins at 18 % 16 = 2.
                    const std::size_t c = (k + static_cast<std::size_t>(t) * 3) % expected.size();
                    const Filter filter = c < std::size(periods) ? Filter::Highpass : Filter::SuperSmoother;
                    routineOf(filter)(input.data(), periods[c % std::size(periods)],
                                      static_cast<std::int32_t>(input.size()), output.data());
                    // Compares bytes because period 0 yields NaN, which never equals itself under
                    // ==.
                    if (std::memcmp(output.data(), expected[c].data(), output.size() * sizeof(float)) != 0)
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
