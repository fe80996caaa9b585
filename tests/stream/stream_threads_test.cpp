// States are the callers' own: threads that advance their own states at the
// same time, the first of them choosing the SIMD path while the others do,
// get exactly what one thread gets.  (Its own program, so that the path is
// first chosen here, by racing threads; ThreadSanitizer checks the race.)
#include "series.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace twopole_test;

TEST(Threads, EachThreadGetsWhatOneThreadGets) {
    constexpr int Threads = 8, States = 24, Count = 2000;
    const std::vector<float> input = randomWalk(static_cast<std::size_t>(States) * Count, 21);
    auto freshStates = [] {
        std::vector<TwoPoleState> states;
        for (int k = 0; k < States; ++k)
            states.push_back(started(k % 2 ? Filter::Highpass : Filter::SuperSmoother, 5 + k, k % 3 == 0));
        return states;
    };
    std::vector<std::vector<float>> outputs(Threads, std::vector<float>(input.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            std::vector<TwoPoleState> states = freshStates();
            for (int i = 0; i < Count; i += 500)
                TwoPoleAdvanceMany(states.data(), States, input.data() + i, Count, 500, outputs[t].data() + i, Count);
        });
    for (std::thread& thread : threads) thread.join();

    std::vector<TwoPoleState> states = freshStates();
    std::vector<float> expected(input.size());
    for (int k = 0; k < States; ++k)
        TwoPoleAdvance(&states[k], input.data() + k * Count, Count, expected.data() + k * Count);
    for (int t = 0; t < Threads; ++t) EXPECT_TRUE(sameBits(outputs[t], expected)) << "thread " << t;
}

}  // namespace
