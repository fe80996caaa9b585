// How the saved-state fuzz target reads its input, shared with the program
// that writes its seed corpus, so that the seeds mean what they say.
//
//   bytes 0..63   saved bytes, offered to TwoPoleLoad (the whole input is
//                 offered too, so that every other size is tried)
//   then steps    while whole ones remain, each:
//                   kind, a, b, n       four bytes
//                   n % 8 + 1 samples   binary32, little-endian, raw bits
//
// The samples are a pattern that each step repeats to fill its input: state
// k of a step on many states reads pattern[(t + k) % length] at time t, or
// pattern[t % length] when the states share one row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole_fuzz {

enum StepKind : unsigned char {
    Advance = 0,    // TwoPoleAdvance, count a % 64; b & InPlace
    Peek = 1,       // TwoPolePeek on the pattern's first sample
    ManyLive = 2,   // TwoPoleAdvanceMany, count 1
    ManyBlock = 3,  // TwoPoleAdvanceMany, count 2 + (b >> 3) % 48
    Columns = 4,    // TwoPoleAdvanceColumns, count 1 + (b >> 3) % 16
};
constexpr int StepKinds = 5;

// The flags in b of the steps on many states (InPlace also for Advance).
constexpr unsigned char SharedRow = 1;   // inputStride 0: every state reads one row
constexpr unsigned char MixRoutines = 2; // every third state runs the other routine
constexpr unsigned char InPlace = 4;     // output is the input

constexpr int MaxStates = 40;  // more than two full groups of the widest lanes
constexpr int MaxPattern = 8;
constexpr std::size_t StepHeader = 4;

inline int stateCountOf(unsigned char a) { return 1 + a % MaxStates; }
inline int advanceCountOf(unsigned char a) { return a % 64; }
inline int blockCountOf(unsigned char b) { return 2 + (b >> 3) % 48; }
inline int columnsCountOf(unsigned char b) { return 1 + (b >> 3) % 16; }
inline int patternLengthOf(unsigned char n) { return n % MaxPattern + 1; }

struct Step {
    StepKind kind;
    unsigned char a, b;
    int patternLength;
    float pattern[MaxPattern];
};

// Reads the step at `at`, or returns false where no whole step is left.
inline bool readStep(const std::uint8_t* data, std::size_t size, std::size_t& at, Step& step) {
    if (size - at < StepHeader) return false;
    const std::uint8_t* h = data + at;
    const int length = patternLengthOf(h[3]);
    if (size - at - StepHeader < static_cast<std::size_t>(length) * 4) return false;
    step.kind = static_cast<StepKind>(h[0] % StepKinds);
    step.a = h[1];
    step.b = h[2];
    step.patternLength = length;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t* p = h + StepHeader + 4 * i;
        const std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                   std::uint32_t{p[3]} << 24;
        std::memcpy(&step.pattern[i], &bits, sizeof bits);
    }
    at += StepHeader + 4 * static_cast<std::size_t>(length);
    return true;
}

}  // namespace twopole_fuzz
