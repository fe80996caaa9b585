/*
 * Works out either filter one sample at a time in scalar arithmetic. The coefficients are computed
 * once per run from filter and period. From index 2 on, each output feeds on the two stored before
 * it, so samples must be taken in ascending order.
 */
#include "filters.hpp"

#include "bits.hpp"

#include <cmath>
#include <cstring>

namespace twopole_test {

ModelCoefficients modelCoefficients(Filter filter, std::int32_t period) {
    const double decayNumerator = doubleFromBits(0xC011C4D23DFAE25EULL);
    const double angleNumeratorDegrees = doubleFromBits(0x406FD0A3D70A3D70ULL);
    const double degreesToRadians = doubleFromBits(0x3F91DF46A2506B91ULL);
    const double p = period;
    const double decay = std::exp(decayNumerator / p);
    // Period 0 gives an infinite angle, so its cosine, feedback1 and gain are NaN.
    const double feedback1 = (2.0 * decay) * std::cos((angleNumeratorDegrees / p) * degreesToRadians);
    const double feedback2 = (-decay) * decay;
    const double gain = filter == Filter::Highpass ? ((1.0 + feedback1) - feedback2) / 4.0
                                                   : (1.0 - feedback1) - feedback2;
    return {gain, feedback1, feedback2};
}

void runModel(Filter filter, const float* input, std::int32_t period, std::int32_t count, float* output) {
    const ModelCoefficients c = modelCoefficients(filter, period);
    for (std::int32_t i = 0; i < count; ++i) {
        if (i < 2) {
            // The SuperSmoother seed is copied as bytes, so a NaN keeps its payload.
            if (filter == Filter::Highpass)
                output[i] = 0.0f;
            else
                std::memcpy(output + i, input + i, sizeof(float));
            continue;
        }
        double t;
        if (filter == Filter::Highpass) {
            t = static_cast<double>(input[i]) - static_cast<double>(input[i - 1]) * 2.0;
            t = t + static_cast<double>(input[i - 2]);
            t = t * c.gain;
        } else {
            // This sum is rounded to float before widening; adding in double could change the
            // output's last bits.
            const float pairSum = input[i] + input[i - 1];
            t = static_cast<double>(pairSum) * c.gain;
            t = t / 2.0;
        }
        t = t + static_cast<double>(output[i - 1]) * c.feedback1;
        t = t + static_cast<double>(output[i - 2]) * c.feedback2;
        output[i] = static_cast<float>(t);
    }
}

}  // namespace twopole_test
