// One filter over each row's list, in the list's order.
//
// DuckDB hands a scalar function a chunk of rows at a time, each row a list
// entry (offset and length into one child vector of prices) with its period
// and, in the three-argument form, its saved state.  Each list is a series
// of its own: a NULL element gives a NULL output and leaves the filter
// untouched, so the runs of elements between NULLs are fed to the filter
// whole, straight from DuckDB's vector into the output's; and the lists of
// one length that lie one after another, as list() leaves a chunk's
// symbols, go to the filter side by side in SIMD lanes.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "../common/faults.hpp"
#include "functions.hpp"
#include "twopole_stream.h"

DUCKDB_EXTENSION_EXTERN

namespace twopole::duckdb {

void fail(duckdb_function_info info, const FunctionKind& kind, const char* argument, const char* fault, ...) {
    char message[256];
    int prefix = std::snprintf(message, sizeof message, "%s: %s: ", kind.name, argument);
    va_list details;
    va_start(details, fault);
    std::vsnprintf(message + prefix, sizeof message - static_cast<size_t>(prefix), fault, details);
    va_end(details);
    duckdb_scalar_function_set_error(info, message);
}

namespace {

// TwoPoleAdvance takes an int32 count: longer runs go in pieces of this.
constexpr uint64_t pieceLimit = uint64_t{1} << 30;

// The arguments of one chunk, as vectors' data.
struct Arguments {
    const duckdb_list_entry* lists;
    const uint64_t* listValidity;
    const void* prices;
    const uint64_t* priceValidity;
    const double* periods;
    const uint64_t* periodValidity;
    duckdb_string_t* states;       // null in the two-argument form
    const uint64_t* stateValidity;
};

Arguments argumentsOf(duckdb_data_chunk input) {
    Arguments a{};
    duckdb_vector lists = duckdb_data_chunk_get_vector(input, 0);
    a.lists = static_cast<const duckdb_list_entry*>(duckdb_vector_get_data(lists));
    a.listValidity = duckdb_vector_get_validity(lists);
    duckdb_vector prices = duckdb_list_vector_get_child(lists);
    a.prices = duckdb_vector_get_data(prices);
    a.priceValidity = duckdb_vector_get_validity(prices);
    duckdb_vector periods = duckdb_data_chunk_get_vector(input, 1);
    a.periods = static_cast<const double*>(duckdb_vector_get_data(periods));
    a.periodValidity = duckdb_vector_get_validity(periods);
    if (duckdb_data_chunk_get_column_count(input) == 3) {
        duckdb_vector states = duckdb_data_chunk_get_vector(input, 2);
        a.states = static_cast<duckdb_string_t*>(duckdb_vector_get_data(states));
        a.stateValidity = duckdb_vector_get_validity(states);
    }
    return a;
}

// The row's filter: fresh, or loaded from its saved state (a NULL state
// starts afresh, as the two-argument form does).
bool startRow(duckdb_function_info info, const FunctionKind& kind, const Arguments& a, uint64_t row,
              TwoPoleState& state) {
    if (!valid(a.periodValidity, row)) {
        fail(info, kind, "period", "must be a whole number, got NULL");
        return false;
    }
    char fault[200];
    int32_t period;
    if (!sql::readPeriod(a.periods[row], period, fault, sizeof fault)) {
        fail(info, kind, "period", "%s", fault);
        return false;
    }
    if (!a.states || !valid(a.stateValidity, row)) {
        TwoPoleStart(&state, kind.routine, period, TWOPOLE_NAN_PROPAGATE);
        return true;
    }
    duckdb_string_t& saved = a.states[row];
    const auto* bytes = reinterpret_cast<const unsigned char*>(duckdb_string_t_data(&saved));
    size_t size = duckdb_string_t_length(saved);
    int status = TwoPoleLoad(&state, bytes, size);
    if (status != TWOPOLE_OK) {
        sql::describeRefusal(status, bytes, size, fault, sizeof fault);
        fail(info, kind, "state", "%s", fault);
        return false;
    }
    if (!sql::stateMatches(state, kind.routine, period, fault, sizeof fault)) {
        fail(info, kind, "state", "%s", fault);
        return false;
    }
    return true;
}

// Feeds prices [from, from + count) to the filter, their outputs to `out`.
// Doubles and integers are rounded once to binary32 into `out`, then
// filtered there in place.
void advance(TwoPoleState& state, Element element, const void* prices, uint64_t from, uint64_t count, float* out) {
    while (count > 0) {
        uint64_t piece = std::min(count, pieceLimit);
        auto n = static_cast<int32_t>(piece);
        switch (element) {
        case Element::Float:
            TwoPoleAdvance(&state, static_cast<const float*>(prices) + from, n, out);
            break;
        case Element::Double: {
            const double* x = static_cast<const double*>(prices) + from;
            for (int32_t i = 0; i < n; ++i) {
                out[i] = static_cast<float>(x[i]);
            }
            TwoPoleAdvance(&state, out, n, out);
            break;
        }
        case Element::Text:
            return;
        case Element::Integer: {
            // Straight to binary32: one rounding, also above 2^53.
            const int64_t* x = static_cast<const int64_t*>(prices) + from;
            for (int32_t i = 0; i < n; ++i) {
                out[i] = static_cast<float>(x[i]);
            }
            TwoPoleAdvance(&state, out, n, out);
            break;
        }
        }
        from += piece;
        out += piece;
        count -= piece;
    }
}

// Calls run(from, count) for each run of non-NULL elements of the list,
// and missing(index) for each NULL one.
template <typename Run, typename Missing>
void forEachRun(const Arguments& a, const duckdb_list_entry& list, Run run, Missing missing) {
    if (!a.priceValidity) {
        if (list.length > 0) {
            run(list.offset, list.length);
        }
        return;
    }
    uint64_t end = list.offset + list.length;
    uint64_t at = list.offset;
    while (at < end) {
        uint64_t start = at;
        while (at < end && valid(a.priceValidity, at)) {
            ++at;
        }
        if (at > start) {
            run(start, at - start);
        }
        if (at < end) {
            missing(at);
            ++at;
        }
    }
}

// True when the row's list is there, not empty, and has no NULL element:
// a list that may go to the filter with others at once.
bool plain(const Arguments& a, uint64_t row) {
    if (!valid(a.listValidity, row) || a.lists[row].length == 0) {
        return false;
    }
    if (!a.priceValidity) {
        return true;
    }
    uint64_t end = a.lists[row].offset + a.lists[row].length;
    for (uint64_t at = a.lists[row].offset; at < end; ++at) {
        if (!valid(a.priceValidity, at)) {
            return false;
        }
    }
    return true;
}

// Lists of one length, one after another in DuckDB's child vector (as
// list() lays out the symbols of one chunk): their filters advance side by
// side in SIMD lanes (TwoPoleAdvanceMany), each state its own row, with the
// bits each would get alone.  `out` null: only the states are wanted.
void advanceSideBySide(TwoPoleState* states, int32_t count, Element element, const void* prices, uint64_t from,
                       uint64_t length, float* out, std::vector<float>& scratch) {
    auto stride = static_cast<ptrdiff_t>(length);
    if (element == Element::Float && out) {
        const float* in = static_cast<const float*>(prices) + from;
        for (uint64_t done = 0; done < length; done += pieceLimit) {
            auto piece = static_cast<int32_t>(std::min(length - done, pieceLimit));
            TwoPoleAdvanceMany(states, count, in + done, stride, piece, out + done, stride);
        }
        return;
    }
    // Otherwise tile after tile: each list's next prices rounded once to
    // binary32 into a tile (doubles and integers), filtered from there, their
    // outputs to `out` or, for states alone, back into the tile.
    constexpr uint64_t tile = 1024;
    scratch.resize(tile * static_cast<uint64_t>(count));
    auto tileStride = static_cast<ptrdiff_t>(tile);
    for (uint64_t done = 0; done < length; done += tile) {
        uint64_t width = std::min(length - done, tile);
        for (int32_t k = 0; k < count; ++k) {
            uint64_t at = from + static_cast<uint64_t>(k) * length + done;
            float* row = scratch.data() + static_cast<uint64_t>(k) * tile;
            switch (element) {
            case Element::Float: std::memcpy(row, static_cast<const float*>(prices) + at, width * sizeof(float)); break;
            case Element::Double: {
                const double* x = static_cast<const double*>(prices) + at;
                for (uint64_t i = 0; i < width; ++i) {
                    row[i] = static_cast<float>(x[i]);
                }
                break;
            }
            case Element::Integer: {
                const int64_t* x = static_cast<const int64_t*>(prices) + at;
                for (uint64_t i = 0; i < width; ++i) {
                    row[i] = static_cast<float>(x[i]);
                }
                break;
            }
            case Element::Text: return;
            }
        }
        if (out) {
            TwoPoleAdvanceMany(states, count, scratch.data(), tileStride, static_cast<int32_t>(width), out + done,
                               stride);
        } else {
            TwoPoleAdvanceMany(states, count, scratch.data(), tileStride, static_cast<int32_t>(width),
                               scratch.data(), tileStride);
        }
    }
}

// The end of the group of rows from `row` that may advance side by side:
// plain lists of one length, each right after the one before.
uint64_t groupEnd(const Arguments& a, uint64_t row, uint64_t rows) {
    constexpr uint64_t groupLimit = 256;
    uint64_t end = row + 1;
    if (!plain(a, row)) {
        return end;
    }
    uint64_t length = a.lists[row].length;
    while (end < rows && end - row < groupLimit && plain(a, end) && a.lists[end].length == length &&
           a.lists[end].offset == a.lists[end - 1].offset + length) {
        ++end;
    }
    return end;
}

void outputs(duckdb_function_info info, const Overload& overload, duckdb_data_chunk input, duckdb_vector output) {
    const FunctionKind& kind = *overload.kind;
    Arguments a = argumentsOf(input);
    uint64_t rows = duckdb_data_chunk_get_size(input);
    // Every row's period and state first: a bad one refuses the statement
    // before any output is written.
    std::vector<TwoPoleState> states(rows);
    std::vector<float> scratch;
    uint64_t total = 0;
    for (uint64_t row = 0; row < rows; ++row) {
        if (valid(a.listValidity, row)) {
            if (!startRow(info, kind, a, row, states[row])) {
                return;
            }
            total += a.lists[row].length;
        }
    }
    duckdb_list_vector_reserve(output, total);
    duckdb_list_vector_set_size(output, total);
    auto* entries = static_cast<duckdb_list_entry*>(duckdb_vector_get_data(output));
    duckdb_vector outChild = duckdb_list_vector_get_child(output);
    auto* out = static_cast<float*>(duckdb_vector_get_data(outChild));
    uint64_t* outValidity = nullptr;
    if (a.priceValidity) {
        duckdb_vector_ensure_validity_writable(outChild);
        outValidity = duckdb_vector_get_validity(outChild);
    }
    uint64_t written = 0;
    for (uint64_t row = 0; row < rows;) {
        if (!valid(a.listValidity, row)) {
            duckdb_vector_ensure_validity_writable(output);
            duckdb_validity_set_row_invalid(duckdb_vector_get_validity(output), row);
            entries[row] = {written, 0};
            ++row;
            continue;
        }
        const duckdb_list_entry& list = a.lists[row];
        uint64_t end = groupEnd(a, row, rows);
        if (end - row > 1) {
            advanceSideBySide(&states[row], static_cast<int32_t>(end - row), overload.element, a.prices,
                              list.offset, list.length, out + written, scratch);
            for (uint64_t r = row; r < end; ++r) {
                entries[r] = {written, list.length};
                if (outValidity) {
                    for (uint64_t i = 0; i < list.length; ++i) {
                        duckdb_validity_set_row_valid(outValidity, written + i);
                    }
                }
                written += list.length;
            }
            row = end;
            continue;
        }
        TwoPoleState& state = states[row];
        entries[row] = {written, list.length};
        // Output index = input index - list.offset + written.
        uint64_t shift = written;
        forEachRun(
            a, list,
            [&](uint64_t from, uint64_t count) {
                advance(state, overload.element, a.prices, from, count, out + (from - list.offset + shift));
                if (outValidity) {
                    for (uint64_t i = 0; i < count; ++i) {
                        duckdb_validity_set_row_valid(outValidity, from - list.offset + shift + i);
                    }
                }
            },
            [&](uint64_t at) { duckdb_validity_set_row_invalid(outValidity, at - list.offset + shift); });
        written += list.length;
        ++row;
    }
}

void states(duckdb_function_info info, const Overload& overload, duckdb_data_chunk input, duckdb_vector output) {
    const FunctionKind& kind = *overload.kind;
    Arguments a = argumentsOf(input);
    uint64_t rows = duckdb_data_chunk_get_size(input);
    std::vector<TwoPoleState> states(rows);
    for (uint64_t row = 0; row < rows; ++row) {
        if (valid(a.listValidity, row) && !startRow(info, kind, a, row, states[row])) {
            return;
        }
    }
    std::vector<float> scratch;
    constexpr uint64_t scratchSize = 4096;
    float outputs[scratchSize];
    for (uint64_t row = 0; row < rows;) {
        if (!valid(a.listValidity, row)) {
            duckdb_vector_ensure_validity_writable(output);
            duckdb_validity_set_row_invalid(duckdb_vector_get_validity(output), row);
            ++row;
            continue;
        }
        uint64_t end = groupEnd(a, row, rows);
        if (end - row > 1) {
            advanceSideBySide(&states[row], static_cast<int32_t>(end - row), overload.element, a.prices,
                              a.lists[row].offset, a.lists[row].length, nullptr, scratch);
        } else {
            forEachRun(
                a, a.lists[row],
                [&](uint64_t from, uint64_t count) {
                    for (uint64_t done = 0; done < count; done += scratchSize) {
                        advance(states[row], overload.element, a.prices, from + done,
                                std::min(scratchSize, count - done), outputs);
                    }
                },
                [](uint64_t) {});
        }
        for (; row < end; ++row) {
            unsigned char bytes[TWOPOLE_SAVED_SIZE];
            TwoPoleSave(&states[row], bytes);
            duckdb_vector_assign_string_element_len(output, row, reinterpret_cast<const char*>(bytes),
                                                    TWOPOLE_SAVED_SIZE);
        }
    }
}

void filterChunk(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) {
    const auto& overload = *static_cast<const Overload*>(duckdb_scalar_function_get_extra_info(info));
    if (overload.element == Element::Text) {
        // As in SQLite, text is no price, even '185.64'.
        fail(info, *overload.kind, "x", "must be a list of numbers, got a list of text");
        return;
    }
    if (overload.kind->returnsState) {
        states(info, overload, input, output);
    } else {
        outputs(info, overload, input, output);
    }
}

}  // namespace

void filterLists(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) noexcept {
    // No C++ exception may cross into DuckDB through the C API: the one that
    // can arise here (no memory for a chunk's states) becomes the query's error.
    try {
        filterChunk(info, input, output);
    } catch (const std::bad_alloc&) {
        duckdb_scalar_function_set_error(info, "twopole: out of memory");
    }
}

}  // namespace twopole::duckdb
