// Saved bytes from anywhere (a file, a pickle, a message) reach TwoPoleLoad,
// and whatever it accepts must be a state that every entry point can carry
// on: this target offers it any bytes, then advances what it accepted by a
// script of steps taken from the same input (saved_state_script.hpp), on
// every path, and checks after each step:
//   - a refusal leaves the target state's bytes as they were;
//   - saving an accepted state gives back exactly the bytes accepted, in
//     layout version 2 (a version-1 state comes back as version 2, its
//     checksum in place of the zero field);
//   - every state that a step made saves to bytes that load again;
//   - TwoPolePeek changes nothing, and gives what TwoPoleAdvance then gives;
//   - the many-states entry points, and each SIMD path, give the outputs
//     and the state that TwoPoleAdvance gives on each state alone (NaNs that
//     the arithmetic makes are compared as NaNs, whatever their bits).
// A broken check aborts, which the fuzzer reports as a crash with its input.
#include "saved_state_script.hpp"

#include "arithmetic/step.hpp"
#include "stream/dispatch/advance_many.hpp"
#include "stream/state/saved_state.hpp"
#include "stream/stream_support.hpp"
#include "twopole_stream.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace twopole_fuzz;
using twopole_test::sameBits;
using twopole_test::sameValue;

[[noreturn]] __attribute__((format(printf, 1, 2))) void violated(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("saved_state_fuzz: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::abort();
}

// What a refused load must leave in the target: bytes no load writes.
TwoPoleState untouchedTarget() {
    TwoPoleState target;
    std::memset(&target, 0x5a, sizeof target);
    return target;
}

bool sameBytes(const TwoPoleState& a, const TwoPoleState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The saved bytes of a state that a step made must load again, into a state
// that saves to the same bytes.
void requireLoadable(const TwoPoleState& state, const char* after) {
    unsigned char bytes[TWOPOLE_SAVED_SIZE];
    TwoPoleSave(&state, bytes);
    TwoPoleState again;
    const int status = TwoPoleLoad(&again, bytes, sizeof bytes);
    if (status != TWOPOLE_OK)
        violated("after %s, a state with %lld samples saves to bytes that TwoPoleLoad refuses (status %d)", after,
                 static_cast<long long>(state.samples), status);
    unsigned char twice[TWOPOLE_SAVED_SIZE];
    TwoPoleSave(&again, twice);
    if (std::memcmp(bytes, twice, sizeof bytes) != 0)
        violated("after %s, the reloaded state saves to other bytes", after);
}

// The same history under the other routine: the state with the routine
// changed and what goes with it (the other routine's gain of the same
// feedbacks, and its first seed), which TwoPoleLoad must accept like the
// original.
TwoPoleState underTheOtherRoutine(const TwoPoleState& state) {
    TwoPoleState other = state;
    if (state.routine == TWOPOLE_HIGHPASS) {
        other.routine = TWOPOLE_SUPER_SMOOTHER;
        other.gain = twopole::superSmootherGain(state.feedback1, state.feedback2);
        if (state.samples == 1) std::memcpy(&other.previousOutput, &state.lastInput, sizeof(float));
    } else {
        other.routine = TWOPOLE_HIGHPASS;
        other.gain = twopole::highpassGain(state.feedback1, state.feedback2);
        if (state.samples == 1) other.previousOutput = 0.0f;
    }
    unsigned char bytes[TWOPOLE_SAVED_SIZE];
    TwoPoleSave(&other, bytes);
    TwoPoleState loaded;
    if (TwoPoleLoad(&loaded, bytes, sizeof bytes) != TWOPOLE_OK)
        violated("an accepted state's history under the other routine is refused");
    return loaded;
}

float sampleOf(const Step& step, std::ptrdiff_t t) { return step.pattern[t % step.patternLength]; }

void requireSameOutputs(const float* got, const float* expected, int count, const char* what, int state) {
    for (int t = 0; t < count; ++t)
        if (!sameValue(got[t], expected[t]))
            violated("%s: state %d, output %d is 0x%08x where TwoPoleAdvance gives 0x%08x", what, state, t,
                     twopole_test::bitsOf(got[t]), twopole_test::bitsOf(expected[t]));
}

void requireSameState(const TwoPoleState& got, const TwoPoleState& expected, const char* what, int state) {
    if (!sameBits(got, expected))
        violated("%s: state %d differs from TwoPoleAdvance's (samples %lld, expected %lld)", what, state,
                 static_cast<long long>(got.samples), static_cast<long long>(expected.samples));
}

void advance(TwoPoleState& current, const Step& step) {
    const int count = advanceCountOf(step.a);
    std::vector<float> input(count), output(count);
    for (int t = 0; t < count; ++t) input[t] = sampleOf(step, t);
    TwoPoleState apart = current;
    TwoPoleAdvance(&apart, input.data(), count, output.data());
    requireLoadable(apart, "TwoPoleAdvance");
    if (step.b & InPlace) {
        std::vector<float> inPlace = input;
        TwoPoleAdvance(&current, inPlace.data(), count, inPlace.data());
        requireSameOutputs(inPlace.data(), output.data(), count, "TwoPoleAdvance in place", 0);
        requireSameState(current, apart, "TwoPoleAdvance in place", 0);
    } else {
        current = apart;
    }
}

void peek(TwoPoleState& current, const Step& step) {
    const float x = step.pattern[0];
    const TwoPoleState before = current;
    const float peeked = TwoPolePeek(&current, x);
    if (!sameBytes(current, before)) violated("TwoPolePeek changed the state");
    float advanced;
    TwoPoleAdvance(&current, &x, 1, &advanced);
    if (!sameValue(peeked, advanced))
        violated("TwoPolePeek gives 0x%08x where TwoPoleAdvance then gives 0x%08x", twopole_test::bitsOf(peeked),
                 twopole_test::bitsOf(advanced));
    requireLoadable(current, "TwoPolePeek's sample");
}

// The states of a step on many: copies of the current one, and with
// MixRoutines every third one under the other routine.
std::vector<TwoPoleState> statesFor(const TwoPoleState& current, const Step& step) {
    std::vector<TwoPoleState> states(stateCountOf(step.a), current);
    if (step.b & MixRoutines)
        for (std::size_t k = 1; k < states.size(); k += 3) states[k] = underTheOtherRoutine(current);
    return states;
}

// Each state advanced alone by TwoPoleAdvance: what every many-states path
// must give.
struct Expected {
    std::vector<TwoPoleState> states;
    std::vector<float> outputs;  // one row of `count` per state
};

void manyRows(TwoPoleState& current, const Step& step) {
    const int count = step.kind == ManyLive ? 1 : blockCountOf(step.b);
    const std::vector<TwoPoleState> initial = statesFor(current, step);
    const int n = static_cast<int>(initial.size());
    const bool shared = (step.b & SharedRow) != 0;
    const bool inPlace = !shared && (step.b & InPlace);
    const std::ptrdiff_t inputStride = shared ? 0 : count;
    std::vector<float> input(static_cast<std::size_t>(shared ? 1 : n) * count);
    for (int k = 0; k < (shared ? 1 : n); ++k)
        for (int t = 0; t < count; ++t) input[static_cast<std::size_t>(k) * count + t] = sampleOf(step, t + k);

    // The entry points under test first, so that a fault of theirs is
    // reported as theirs: the exported dispatch, then each path this
    // processor runs; then each state alone, as they must all give.
    std::vector<TwoPoleState> states = initial;
    std::vector<float> outputs = inPlace ? input : std::vector<float>(static_cast<std::size_t>(n) * count);
    TwoPoleAdvanceMany(states.data(), n, inPlace ? outputs.data() : input.data(), inputStride, count,
                       outputs.data(), count);
    using twopole::stream::VectorPath;
    struct OnPath {
        const char* name;
        std::vector<TwoPoleState> states;
        std::vector<float> outputs;
    };
    std::vector<OnPath> paths;
    for (VectorPath path : twopole::stream::AllPaths) {
        const twopole::stream::PathKernels* kernels = twopole::stream::kernelsFor(path);
        if (kernels == nullptr) continue;
        const twopole::stream::ManyStatesKernel kernel = kernels->rows;
        OnPath& p = paths.emplace_back(
            OnPath{twopole::stream::pathName(path), initial, inPlace ? input : std::vector<float>(outputs.size())});
        kernel(p.states.data(), n, inPlace ? p.outputs.data() : input.data(), inputStride, count, p.outputs.data(),
               count);
    }
    Expected expected{initial, std::vector<float>(static_cast<std::size_t>(n) * count)};
    for (int k = 0; k < n; ++k)
        TwoPoleAdvance(&expected.states[k], input.data() + k * inputStride, count,
                       expected.outputs.data() + static_cast<std::size_t>(k) * count);

    const auto check = [&](const std::vector<TwoPoleState>& states, const std::vector<float>& outputs,
                           const char* what) {
        for (int k = 0; k < n; ++k) {
            requireSameOutputs(outputs.data() + static_cast<std::size_t>(k) * count,
                               expected.outputs.data() + static_cast<std::size_t>(k) * count, count, what, k);
            requireSameState(states[k], expected.states[k], what, k);
            requireLoadable(states[k], what);
        }
    };

    check(states, outputs, "TwoPoleAdvanceMany");
    for (const OnPath& p : paths) check(p.states, p.outputs, p.name);
    current = states[0];
}

void manyColumns(TwoPoleState& current, const Step& step) {
    const int count = columnsCountOf(step.b);
    std::vector<TwoPoleState> states = statesFor(current, step);
    const int n = static_cast<int>(states.size());
    const bool inPlace = (step.b & InPlace) != 0;
    std::vector<float> input(static_cast<std::size_t>(n) * count);
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < n; ++k) input[static_cast<std::size_t>(t) * n + k] = sampleOf(step, t + k);

    // The entry point under test first (see manyRows).
    std::vector<TwoPoleState> expected = states;
    std::vector<float> outputs = inPlace ? input : std::vector<float>(input.size());
    TwoPoleAdvanceColumns(states.data(), n, inPlace ? outputs.data() : input.data(), n, count, outputs.data(), n);
    std::vector<float> column(count), expectedColumn(count);
    std::vector<float> expectedOutputs(input.size());
    for (int k = 0; k < n; ++k) {
        for (int t = 0; t < count; ++t) column[t] = input[static_cast<std::size_t>(t) * n + k];
        TwoPoleAdvance(&expected[k], column.data(), count, expectedColumn.data());
        for (int t = 0; t < count; ++t) expectedOutputs[static_cast<std::size_t>(t) * n + k] = expectedColumn[t];
    }

    const auto check = [&](const std::vector<TwoPoleState>& got, const std::vector<float>& gotOutputs,
                           const char* what) {
        for (int k = 0; k < n; ++k) {
            for (int t = 0; t < count; ++t) {
                const std::size_t at = static_cast<std::size_t>(t) * n + k;
                requireSameOutputs(&gotOutputs[at], &expectedOutputs[at], 1, what, k);
            }
            requireSameState(got[k], expected[k], what, k);
            requireLoadable(got[k], what);
        }
    };
    check(states, outputs, "TwoPoleAdvanceColumns");
    // Then each path's own columns kernel, from the same states.
    for (twopole::stream::VectorPath path : twopole::stream::AllPaths) {
        const twopole::stream::PathKernels* kernels = twopole::stream::kernelsFor(path);
        if (kernels == nullptr) continue;
        std::vector<TwoPoleState> onPath = statesFor(current, step);
        std::vector<float> pathOutputs = inPlace ? input : std::vector<float>(input.size());
        kernels->columns(onPath.data(), n, inPlace ? pathOutputs.data() : input.data(), n, count,
                         pathOutputs.data(), n);
        check(onPath, pathOutputs, twopole::stream::pathName(path));
    }
    current = states[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole input, at whatever size it has.
    if (size != TWOPOLE_SAVED_SIZE) {
        TwoPoleState target = untouchedTarget();
        const int status = TwoPoleLoad(&target, data, size);
        if (status != TWOPOLE_ERROR_SAVED_SIZE)
            violated("TwoPoleLoad of %zu bytes returns %d, not the size error", size, status);
        if (!sameBytes(target, untouchedTarget())) violated("a refused load of %zu bytes wrote the state", size);
    }
    if (size < TWOPOLE_SAVED_SIZE) return 0;

    TwoPoleState current = untouchedTarget();
    const int status = TwoPoleLoad(&current, data, TWOPOLE_SAVED_SIZE);
    if (status != TWOPOLE_OK) {
        if (status < TWOPOLE_ERROR_ROUTINE || status > TWOPOLE_ERROR_SAVED_CHECKSUM)
            violated("TwoPoleLoad returns %d, which is no status of its", status);
        if (!sameBytes(current, untouchedTarget())) violated("a refused load (status %d) wrote the state", status);
        return 0;
    }
    unsigned char saved[TWOPOLE_SAVED_SIZE];
    TwoPoleSave(&current, saved);
    unsigned char accepted[TWOPOLE_SAVED_SIZE];
    std::memcpy(accepted, data, sizeof accepted);
    if (accepted[4] == 1) {
        // Version 1, written again as version 2: the same fields, signed.
        accepted[4] = TWOPOLE_SAVED_VERSION;
        const std::uint32_t checksum = twopole::stream::savedChecksum(accepted);
        for (int i = 0; i < 4; ++i) accepted[12 + i] = static_cast<unsigned char>(checksum >> (8 * i));
    }
    if (std::memcmp(saved, accepted, sizeof saved) != 0) violated("saving an accepted state gives other bytes");

    std::size_t at = TWOPOLE_SAVED_SIZE;
    Step step;
    while (readStep(data, size, at, step)) {
        switch (step.kind) {
        case Advance: advance(current, step); break;
        case Peek: peek(current, step); break;
        case ManyLive:
        case ManyBlock: manyRows(current, step); break;
        case Columns: manyColumns(current, step); break;
        }
    }
    return 0;
}
