/*
 * Prepares, for each size, one random-walk input with its output buffer and precomputed input
 * terms, and wraps the two routines and the chain kernel over them as callable cases. These
 * closures share ownership of the data, so the buffers last until the final case holding them is
 * destroyed. The three cases of a size write the same output buffer, so they must run one at a
 * time.
 */
#include "cases.hpp"

#include "arithmetic/coefficients.hpp"
#include "twopole.h"

#include <memory>

namespace twopole_bench {

namespace {

struct SeriesData {
    std::vector<float> input;
    std::vector<float> output;
    std::vector<double> inputTerms;  // the highpass's scaled second difference
};

void keep(const void* pointer) {
    // An opaque use of the output, so that no call is optimised away.
    static const void* volatile sink;
    sink = pointer;
}

}  // namespace

std::vector<Case> makeCases() {
    const twopole::TwoPoleCoefficients c = twopole::computeTwoPoleCoefficients(Period);
    const double gain = ((1.0 + c.feedback1) - c.feedback2) / 4.0;
    std::vector<Case> cases;
    for (std::int32_t count : Sizes) {
        auto data = std::make_shared<SeriesData>();
        data->input = randomWalk(count);
        data->output.resize(data->input.size());
        data->inputTerms.resize(data->input.size(), 0.0);
        // The first two terms stay 0.0, since a second difference needs two earlier samples.
        // Inputs 100, 101, 103 give 103 - 202 + 100 = 1, then times gain.
        for (std::size_t i = 2; i < data->input.size(); ++i) {
            double t = static_cast<double>(data->input[i]) - static_cast<double>(data->input[i - 1]) * 2.0;
            data->inputTerms[i] = (t + static_cast<double>(data->input[i - 2])) * gain;
        }
        for (const auto& [name, routine] : {std::pair{"Highpass", &Highpass}, std::pair{"SuperSmoother", &SuperSmoother}}) {
            // A lambda cannot capture a structured binding before C++20, but it can capture this
            // copy.
            TwoPoleRoutine call = routine;
            cases.push_back({name, count, [data, call, count] {
                                 call(data->input.data(), Period, count, data->output.data());
                                 keep(data->output.data());
                             }});
        }
        cases.push_back({"chain kernel", count, [data, c, count] {
                             chainKernel(data->inputTerms.data(), c.feedback1, c.feedback2, count, data->output.data());
                             keep(data->output.data());
                         }});
    }
    static volatile double step = 1e-9;  // opaque: the compiler cannot fold the chain
    cases.push_back({"addition chain", static_cast<std::int32_t>(AdditionChainLength), [] {
                         // The volatile store makes the sum observable, so the loop cannot be
                         // dropped as dead code.
                         static volatile double result;
                         result = additionChain(1.0, step, AdditionChainLength);
                     }});
    return cases;
}

}  // namespace twopole_bench
