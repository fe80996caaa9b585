// What the benchmarks run: the two exported routines, and the calibration
// kernels that say how close they come to the floor set by their recursion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twopole_bench {

// The sizes every routine is measured at.
inline constexpr std::int32_t Sizes[] = {500, 10000, 1000000};

// A price-like series: a seeded random walk around 100.
std::vector<float> randomWalk(std::int32_t count);

// Every output of either routine waits for the one before it through one
// chain: widen output[i-1] to binary64, multiply by feedback1, add to the
// input term, add the output[i-2] term, round to binary32.  This kernel runs
// exactly that chain over precomputed input terms and does nothing else, so
// its time per sample is the floor for a bit-exact recursion.
void chainKernel(const double* inputTerms, double feedback1, double feedback2, std::int32_t count, float* output);

// A plain dependent chain of `count` binary64 additions: the clock, since
// hardware cycle counters are not available everywhere these run.
double additionChain(double start, double step, std::int64_t count);

// Latency of one binary64 addition in cycles on this processor family, to
// turn the addition chain's time into a cycle time.
int additionLatencyCycles();
std::string processorName();

struct Measurement {
    std::string name;      // "Highpass", "SuperSmoother", "chain kernel"
    std::int32_t count;    // samples a call
    double nsPerSample;
};

// Prints, for each routine and size, ns and cycles a sample and the ratio to
// the chain kernel at the same size.
void printSummary(const std::vector<Measurement>& measurements, double nsPerAddition);

}  // namespace twopole_bench
