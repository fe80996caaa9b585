/*
 * Supplies the benchmark input, the two calibration loops and the report that ties them together.
 * The time of one addition from additionChain, divided by the latency assumed for the processor's
 * vendor, gives the length of a cycle, and printSummary uses that to turn nanoseconds into cycles.
 * Its last column divides each time by that of chainKernel at the same count.
 */
#include "kernels.hpp"

#include <cstdio>
#include <cstring>
#include <random>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#endif

namespace twopole_bench {

std::vector<float> randomWalk(std::int32_t count) {
    // The fixed seed repeats the series on every run, and a shorter series is a prefix of a longer
    // one.
    std::mt19937 random(42);
    std::normal_distribution<double> move(0.0, 0.01);
    std::vector<float> prices(static_cast<std::size_t>(count));
    double price = 100.0;
    for (float& p : prices) {
        price *= 1.0 + move(random);
        p = static_cast<float>(price);
    }
    return prices;
}

void chainKernel(const double* inputTerms, double feedback1, double feedback2, std::int32_t count, float* output) {
    // Zero history makes output[0] just the rounded inputTerms[0]. The history is kept as float,
    // so each step feeds back the rounded value, not the wider sum.
    float older = 0.0f;
    float previous = 0.0f;
    for (std::int32_t i = 0; i < count; ++i) {
        double t = inputTerms[i];
        t = t + static_cast<double>(previous) * feedback1;
        t = t + static_cast<double>(older) * feedback2;
        const float stored = static_cast<float>(t);
        output[i] = stored;
        older = previous;
        previous = stored;
    }
}

// The count should be a multiple of 8, as the loop runs whole groups: 20 would do 24 additions.
double additionChain(double start, double step, std::int64_t count) {
    double sum = start;
    // Eight additions an iteration, each waiting for the one before; without
    // reassociation (the build forbids it) the compiler cannot split them.
    for (std::int64_t i = 0; i < count; i += 8) {
        sum = sum + step;
        sum = sum + step;
        sum = sum + step;
        sum = sum + step;
        sum = sum + step;
        sum = sum + step;
        sum = sum + step;
        sum = sum + step;
    }
    return sum;
}

namespace {

std::string vendor() {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    unsigned a, b, c, d;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // CPUID leaf 0 spells the vendor in the order EBX, EDX, ECX; the thirteenth byte stays
        // zero to end the string.
        char name[13] = {};
        std::memcpy(name, &b, 4);
        std::memcpy(name + 4, &d, 4);
        std::memcpy(name + 8, &c, 4);
        return name;
    }
#endif
    return "unknown";
}

}  // namespace

int additionLatencyCycles() {
    // AMD since Zen: 3 cycles; Intel since Skylake: 4.
    return vendor() == "AuthenticAMD" ? 3 : 4;
}

std::string processorName() {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    unsigned words[12];
    // The brand string needs extended leaves up to 0x80000004; without them the vendor name is
    // returned instead. Three leaves of four 4-byte registers fill the 48 bytes.
    if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000004) {
        for (unsigned leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002 + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2],
                        &words[leaf * 4 + 3]);
        char name[49] = {};
        std::memcpy(name, words, 48);
        std::string text = name;
        const auto last = text.find_last_not_of(' ');
        return text.substr(text.find_first_not_of(' '), last == std::string::npos ? 0 : last + 1);
    }
#endif
    return vendor();
}

void printSummary(const std::vector<Measurement>& measurements, double nsPerAddition) {
    // With 1.0 ns an addition and a latency of 4, a cycle is 0.25 ns, so 2.5 ns a sample prints as
    // 10 cycles.
    const double nsPerCycle = nsPerAddition / additionLatencyCycles();
    std::printf("\nprocessor: %s; one binary64 addition: %.3f ns = %d cycles, so 1 cycle = %.3f ns\n",
                processorName().c_str(), nsPerAddition, additionLatencyCycles(), nsPerCycle);
    std::printf("%-14s %9s %13s %16s %16s\n", "routine", "count", "ns/sample", "cycles/sample", "x chain kernel");
    for (const Measurement& m : measurements) {
        // Zero means no chain kernel was measured at this count, and the ratio then prints as a
        // dash.
        double chain = 0.0;
        for (const Measurement& c : measurements)
            if (c.name == "chain kernel" && c.count == m.count) chain = c.nsPerSample;
        std::printf("%-14s %9d %13.3f %16.2f", m.name.c_str(), m.count, m.nsPerSample, m.nsPerSample / nsPerCycle);
        if (chain > 0.0)
            std::printf(" %16.3f\n", m.nsPerSample / chain);
        else
            std::printf(" %16s\n", "-");
    }
}

}  // namespace twopole_bench
