// One filter over the rows of a window frame.
//
// SQLite hands a window function its frame a row at a time: step() when a
// row enters it, inverse() when the oldest row leaves it (only when the
// frame's start moves), value() for the result at the current row and
// final() at the partition's end.  As a plain aggregate, only step() and
// final().
//
// While no row has left the frame (the default frame, or any frame from
// UNBOUNDED PRECEDING), the frame is the partition so far, and one state
// advanced a row at a time gives each row's result: O(1) a row.  A recursive
// filter cannot forget a row, so once one leaves, each result is the filter
// started afresh at the frame's first row and run over the frame: O(frame)
// a row.  That needs the frame's prices, which are kept from the first row
// on, since SQLite does not say beforehand whether the frame's start moves.
#include <cstring>
#include <new>

#include "arguments.hpp"
#include "functions.hpp"
#include "twopole_stream.h"

namespace twopole::sqlite {
namespace {

// SQLite's aggregate context: zeroed memory that it allocates on the first
// row of a partition and frees after final().
struct Frame {
    bool started;                 // the first row is in: period (and state) fixed
    bool moved;                   // a row has left the frame
    bool lastMissing;             // the frame's last row has a NULL x
    bool stateGiven;              // a saved state was passed (three arguments, not NULL)
    bool stale;                   // rows came or went since `recomputed` was made
    int32_t period;
    int64_t rows;                 // the frame's rows, NULL ones included
    TwoPoleState running;         // the filter over the partition so far
    float runningOutput;          // its output at the last price
    TwoPoleState recomputed;      // once moved: the filter over the frame
    float recomputedOutput;
    unsigned char given[TWOPOLE_SAVED_SIZE];
    float* prices;                // the frame's non-NULL prices, [first, end)
    int64_t first;
    int64_t end;
    int64_t capacity;
};

const FunctionKind& kindOf(sqlite3_context* context) {
    return *static_cast<const FunctionKind*>(sqlite3_user_data(context));
}

bool keepPrice(sqlite3_context* context, Frame& frame, float price) {
    if (frame.end == frame.capacity) {
        // Rows that left the frame go first; otherwise the buffer grows.
        if (frame.first > 0 && frame.first >= frame.end / 2) {
            std::memmove(frame.prices, frame.prices + frame.first,
                         static_cast<size_t>(frame.end - frame.first) * sizeof(float));
            frame.end -= frame.first;
            frame.first = 0;
        } else {
            int64_t capacity = frame.capacity ? frame.capacity * 2 : 1024;
            void* grown = sqlite3_realloc64(frame.prices, static_cast<sqlite3_uint64>(capacity) * sizeof(float));
            if (!grown) {
                sqlite3_result_error_nomem(context);
                return false;
            }
            frame.prices = static_cast<float*>(grown);
            frame.capacity = capacity;
        }
    }
    frame.prices[frame.end++] = price;
    return true;
}

// The first row fixes the partition's period and its starting state.
bool start(sqlite3_context* context, const FunctionKind& kind, Frame& frame, int argc, sqlite3_value** argv,
           int32_t period) {
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        if (!readState(context, kind, argv[2], period, frame.running)) {
            return false;
        }
        std::memcpy(frame.given, sqlite3_value_blob(argv[2]), TWOPOLE_SAVED_SIZE);
        frame.stateGiven = true;
    } else {
        TwoPoleStart(&frame.running, kind.routine, period, TWOPOLE_NAN_PROPAGATE);
    }
    frame.period = period;
    frame.started = true;
    return true;
}

// Every later row must pass the first row's period and state.
bool sameAsFirst(sqlite3_context* context, const FunctionKind& kind, const Frame& frame, int argc,
                 sqlite3_value** argv, int32_t period) {
    if (period != frame.period) {
        fail(context, SQLITE_ERROR, kind.name, "period", "must be the same on every row of a partition, got %ld after %ld",
             static_cast<long>(period), static_cast<long>(frame.period));
        return false;
    }
    if (argc == 3) {
        sqlite3_value* state = argv[2];
        bool given = sqlite3_value_type(state) != SQLITE_NULL;
        if (given != frame.stateGiven ||
            (given && (sqlite3_value_type(state) != SQLITE_BLOB || sqlite3_value_bytes(state) != TWOPOLE_SAVED_SIZE ||
                       std::memcmp(sqlite3_value_blob(state), frame.given, TWOPOLE_SAVED_SIZE) != 0))) {
            fail(context, SQLITE_ERROR, kind.name, "state", "must be the same on every row of a partition");
            return false;
        }
    }
    return true;
}

// The filter started afresh at the frame's first row, over the frame.
void recompute(const FunctionKind& kind, Frame& frame) {
    TwoPoleStart(&frame.recomputed, kind.routine, frame.period, TWOPOLE_NAN_PROPAGATE);
    float outputs[512];
    for (int64_t at = frame.first; at < frame.end;) {
        int32_t count = static_cast<int32_t>(frame.end - at < 512 ? frame.end - at : 512);
        TwoPoleAdvance(&frame.recomputed, frame.prices + at, count, outputs);
        frame.recomputedOutput = outputs[count - 1];
        at += count;
    }
    frame.stale = false;
}

void result(sqlite3_context* context, Frame* frame) {
    // An empty frame, or no rows at all, gives NULL, as sum() does.
    if (!frame || frame->rows == 0) {
        sqlite3_result_null(context);
        return;
    }
    const FunctionKind& kind = kindOf(context);
    if (frame->moved && frame->stale) {
        recompute(kind, *frame);
    }
    const TwoPoleState& state = frame->moved ? frame->recomputed : frame->running;
    if (kind.returnsState) {
        unsigned char bytes[TWOPOLE_SAVED_SIZE];
        TwoPoleSave(&state, bytes);
        sqlite3_result_blob(context, bytes, TWOPOLE_SAVED_SIZE, SQLITE_TRANSIENT);
    } else if (frame->lastMissing) {
        sqlite3_result_null(context);
    } else {
        sqlite3_result_double(context, frame->moved ? frame->recomputedOutput : frame->runningOutput);
    }
}

}  // namespace

const char* routineName(int32_t routine) {
    return routine == TWOPOLE_HIGHPASS ? "highpass" : "supersmoother";
}

void step(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const FunctionKind& kind = kindOf(context);
    auto* frame = static_cast<Frame*>(sqlite3_aggregate_context(context, sizeof(Frame)));
    if (!frame) {
        sqlite3_result_error_nomem(context);
        return;
    }
    bool missing;
    float price;
    int32_t period;
    if (!readPrice(context, kind, argv[0], missing, price) || !readPeriod(context, kind, argv[1], period)) {
        return;
    }
    if (frame->started ? !sameAsFirst(context, kind, *frame, argc, argv, period)
                       : !start(context, kind, *frame, argc, argv, period)) {
        return;
    }
    if (!missing) {
        if (!keepPrice(context, *frame, price)) {
            return;
        }
        if (!frame->moved) {
            TwoPoleAdvance(&frame->running, &price, 1, &frame->runningOutput);
        }
    }
    frame->lastMissing = missing;
    frame->rows += 1;
    frame->stale = true;
}

void inverse(sqlite3_context* context, int, sqlite3_value** argv) {
    const FunctionKind& kind = kindOf(context);
    auto* frame = static_cast<Frame*>(sqlite3_aggregate_context(context, 0));
    if (!frame || frame->rows == 0) {
        return;
    }
    if (frame->stateGiven) {
        // The saved state is the history before the partition's first row;
        // a frame that leaves that row behind has no history to continue.
        fail(context, SQLITE_ERROR, kind.name, "state",
             "continues only a frame that starts at UNBOUNDED PRECEDING, and this frame's start moves");
        return;
    }
    // The row leaving is the frame's oldest; its price is the oldest kept.
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        frame->first += 1;
    }
    frame->rows -= 1;
    frame->moved = true;
    frame->stale = true;
}

void value(sqlite3_context* context) {
    result(context, static_cast<Frame*>(sqlite3_aggregate_context(context, 0)));
}

void final(sqlite3_context* context) {
    auto* frame = static_cast<Frame*>(sqlite3_aggregate_context(context, 0));
    result(context, frame);
    if (frame) {
        sqlite3_free(frame->prices);
        frame->prices = nullptr;
    }
}

}  // namespace twopole::sqlite
