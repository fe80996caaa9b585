// The two routines as the tests call them, and an independent straight-line
// model of each, written from the definition of the filters, that the tests
// compare the library with where no fixed table can say what the bits are.
#pragma once

#include "twopole.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace twopole_test {

enum class Filter { Highpass, SuperSmoother };

inline const char* nameOf(Filter filter) {
    return filter == Filter::Highpass ? "Highpass" : "SuperSmoother";
}
inline std::ostream& operator<<(std::ostream& out, Filter filter) { return out << nameOf(filter); }

inline TwoPoleRoutine routineOf(Filter filter) {
    return filter == Filter::Highpass ? &Highpass : &SuperSmoother;
}

// Runs the library's routine over the whole of `input`.
inline std::vector<float> run(Filter filter, const std::vector<float>& input, std::int32_t period) {
    std::vector<float> output(input.size());
    routineOf(filter)(input.data(), period, static_cast<std::int32_t>(input.size()), output.data());
    return output;
}

struct ModelCoefficients {
    double gain, feedback1, feedback2;
};

// The model's own coefficients, from the platform's exp() and cos().
ModelCoefficients modelCoefficients(Filter filter, std::int32_t period);

// The model over data[0, count): reads inputs from `input` and fed-back
// outputs from `output` as stored, so passing the same array twice models
// the in-place call.
void runModel(Filter filter, const float* input, std::int32_t period, std::int32_t count, float* output);

inline std::vector<float> model(Filter filter, const std::vector<float>& input, std::int32_t period) {
    std::vector<float> output(input.size());
    runModel(filter, input.data(), period, static_cast<std::int32_t>(input.size()), output.data());
    return output;
}

}  // namespace twopole_test
