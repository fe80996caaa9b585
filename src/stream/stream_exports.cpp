// The continuing-filter module's whole exported surface: ten C functions,
// found by name.  Everything else in the module has hidden visibility.
#define TWOPOLE_STREAM_BUILDING_LIBRARY 1
#include "twopole_stream.h"

#include "stream/dispatch/advance_many.hpp"
#include "stream/state/saved_state.hpp"
#include "stream/state/state.hpp"
#include "stream/warmup/warmup.hpp"

extern "C" {

// The routine is checked before the NaN policy, and either error returns before anything is
// written, so a refused start leaves the caller's state as it was. The period is not refused: 0
// gives NaN coefficients and still TWOPOLE_OK.
TWOPOLE_STREAM_API int TWOPOLE_CALL TwoPoleStart(TwoPoleState* state, int32_t routine, int32_t period,
                                                 int32_t nanPolicy) {
    return twopole::stream::start(*state, routine, period, nanPolicy);
}

// The first two samples taken only seed the history: 5 samples on a fresh state that propagates
// NaNs are 2 seeds and 3 filter steps. A count of 0 or less changes nothing, and `output` may be
// exactly `input`.
TWOPOLE_STREAM_API void TWOPOLE_CALL TwoPoleAdvance(TwoPoleState* state, const float* input, int32_t count,
                                                    float* output) {
    twopole::stream::advance(*state, input, count, output);
}

// Advances a copy by one sample, so the caller's history and sample count stay put.
TWOPOLE_STREAM_API float TWOPOLE_CALL TwoPolePeek(const TwoPoleState* state, float input) {
    return twopole::stream::peek(*state, input);
}

TWOPOLE_STREAM_API void TWOPOLE_CALL TwoPoleAdvanceMany(TwoPoleState* states, int32_t stateCount,
                                                        const float* input, ptrdiff_t inputStride,
                                                        int32_t count, float* output, ptrdiff_t outputStride) {
    twopole::stream::advanceMany(states, stateCount, input, inputStride, count, output, outputStride);
}

TWOPOLE_STREAM_API void TWOPOLE_CALL TwoPoleAdvanceColumns(TwoPoleState* states, int32_t stateCount,
                                                           const float* input, ptrdiff_t inputRowStride,
                                                           int32_t count, float* output,
                                                           ptrdiff_t outputRowStride) {
    twopole::stream::advanceColumns(states, stateCount, input, inputRowStride, count, output, outputRowStride);
}

TWOPOLE_STREAM_API void TWOPOLE_CALL TwoPoleSave(const TwoPoleState* state, unsigned char* bytes) {
    twopole::stream::save(*state, bytes);
}

// The fields are gathered in a local state and copied out only after every check has passed, so a
// failed load leaves the old state usable.
TWOPOLE_STREAM_API int TWOPOLE_CALL TwoPoleLoad(TwoPoleState* state, const unsigned char* bytes, size_t size) {
    return twopole::stream::load(*state, bytes, size);
}

TWOPOLE_STREAM_API int32_t TWOPOLE_CALL TwoPoleStateSize(void) {
    return static_cast<int32_t>(sizeof(TwoPoleState));
}

TWOPOLE_STREAM_API const char* TWOPOLE_CALL TwoPoleLanes(void) {
    return twopole::stream::pathName(twopole::stream::selectedPath());
}

// Needs no state. Period 0, which TwoPoleStart accepts, gives -1 here.
TWOPOLE_STREAM_API int64_t TWOPOLE_CALL TwoPoleWarmup(int32_t routine, int32_t period, double tolerance) {
    return twopole::stream::warmupCount(routine, period, tolerance);
}

}  // extern "C"
