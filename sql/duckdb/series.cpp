// The per-symbol filter over a list of (date, close) bars in any order:
//
//   supersmoother_by_date(x, period [, state])        STRUCT(date, value FLOAT)[]
//   supersmoother_state_by_date(x, period [, state])  BLOB
//   (and highpass_by_date, highpass_state_by_date)
//
// where x is a LIST(STRUCT(date, close)), such as DuckDB's unordered
// list({'date': date, 'close': close}) of a group.  Each row's list is sorted
// by date here and filtered once, in date order.  This spares DuckDB's
// ordered list(... ORDER BY date), which sorts each group through its
// general sort of rows and costs several times the filter and the list
// round trip together.  Two bars of one date have no order between them,
// so they are refused, as is a bar without a date.  A NULL close gives a
// NULL value at its date and leaves the filter untouched, as a NULL element
// of a list does.
//
// (These are scalar functions over a list, not aggregates over a group's
// rows: DuckDB's C API hands an aggregate called with an ORDER BY inside
// it, or over a window of a whole partition, one state for a chunk's rows
// where it promises one a row, which no aggregate can detect, and which
// would write through pointers that are not there.)
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <numeric>
#include <vector>

#include "../common/faults.hpp"
#include "functions.hpp"
#include "twopole_stream.h"

DUCKDB_EXTENSION_EXTERN

namespace twopole::duckdb {
namespace {

// The date field's type: each is an integer in DuckDB's vectors (days,
// microseconds, or the integer itself), whose order is the dates' order.
enum class DateKind { Date, Timestamp, TimestampTz, Integer, BigInt };

constexpr DateKind dateKinds[] = {DateKind::Date, DateKind::Timestamp, DateKind::TimestampTz, DateKind::Integer,
                                  DateKind::BigInt};
constexpr Element priceKinds[] = {Element::Float, Element::Double, Element::Integer, Element::Text};

constexpr FunctionKind seriesKinds[] = {
    {"supersmoother_by_date", TWOPOLE_SUPER_SMOOTHER, false},
    {"highpass_by_date", TWOPOLE_HIGHPASS, false},
    {"supersmoother_state_by_date", TWOPOLE_SUPER_SMOOTHER, true},
    {"highpass_state_by_date", TWOPOLE_HIGHPASS, true},
};

struct SeriesOverload {
    const FunctionKind* kind;
    DateKind date;
    Element price;
};

// Constant data, as the list functions' (see extension.cpp).
struct SeriesOverloadTable {
    SeriesOverload at[std::size(seriesKinds)][std::size(dateKinds)][std::size(priceKinds)];
};

constexpr SeriesOverloadTable makeSeriesOverloads() {
    SeriesOverloadTable table{};
    for (size_t k = 0; k < std::size(seriesKinds); ++k) {
        for (size_t d = 0; d < std::size(dateKinds); ++d) {
            for (size_t p = 0; p < std::size(priceKinds); ++p) {
                table.at[k][d][p] = {&seriesKinds[k], dateKinds[d], priceKinds[p]};
            }
        }
    }
    return table;
}

constexpr SeriesOverloadTable seriesOverloads = makeSeriesOverloads();

// One bar: its date as an integer of its order, its close rounded once to
// binary32, or missing (a NULL close).
struct Bar {
    int64_t date;
    float price;
    uint32_t missing;
};

// A date as the user wrote it, for the message about two bars of one date.
void describeDate(DateKind kind, int64_t date, char* text, size_t size) {
    switch (kind) {
    case DateKind::Date: {
        duckdb_date_struct d = duckdb_from_date({static_cast<int32_t>(date)});
        std::snprintf(text, size, "%04" PRId32 "-%02d-%02d", d.year, d.month, d.day);
        return;
    }
    case DateKind::Timestamp:
    case DateKind::TimestampTz: {
        duckdb_timestamp_struct t = duckdb_from_timestamp({date});
        int written = std::snprintf(text, size, "%04" PRId32 "-%02d-%02d %02d:%02d:%02d", t.date.year, t.date.month,
                                    t.date.day, t.time.hour, t.time.min, t.time.sec);
        if (t.time.micros != 0 && written > 0 && static_cast<size_t>(written) < size) {
            written += std::snprintf(text + written, size - static_cast<size_t>(written), ".%06" PRId32,
                                     t.time.micros);
        }
        if (kind == DateKind::TimestampTz && written > 0 && static_cast<size_t>(written) < size) {
            std::snprintf(text + written, size - static_cast<size_t>(written), "+00");
        }
        return;
    }
    case DateKind::Integer:
    case DateKind::BigInt: std::snprintf(text, size, "%" PRId64, date); return;
    }
}

int64_t dateAt(DateKind kind, const void* dates, uint64_t row) {
    switch (kind) {
    case DateKind::Date:
    case DateKind::Integer: return static_cast<const int32_t*>(dates)[row];
    default: return static_cast<const int64_t*>(dates)[row];
    }
}

// Each price rounded once to binary32: integers straight, also above 2^53.
float priceAt(Element kind, const void* prices, uint64_t row) {
    switch (kind) {
    case Element::Float: return static_cast<const float*>(prices)[row];
    case Element::Double: return static_cast<float>(static_cast<const double*>(prices)[row]);
    case Element::Integer: return static_cast<float>(static_cast<const int64_t*>(prices)[row]);
    default: return 0;
    }
}

// The row's filter: fresh, or loaded from its saved state (a NULL state
// starts afresh, as the two-argument form does).
bool startRow(duckdb_function_info info, const FunctionKind& kind, duckdb_data_chunk input, uint64_t row,
              TwoPoleState& state) {
    duckdb_vector periods = duckdb_data_chunk_get_vector(input, 1);
    if (!valid(duckdb_vector_get_validity(periods), row)) {
        fail(info, kind, "period", "must be a whole number, got NULL");
        return false;
    }
    char fault[200];
    int32_t period;
    if (!sql::readPeriod(static_cast<const double*>(duckdb_vector_get_data(periods))[row], period, fault,
                         sizeof fault)) {
        fail(info, kind, "period", "%s", fault);
        return false;
    }
    duckdb_vector saved = duckdb_data_chunk_get_column_count(input) == 3 ? duckdb_data_chunk_get_vector(input, 2)
                                                                          : nullptr;
    if (!saved || !valid(duckdb_vector_get_validity(saved), row)) {
        TwoPoleStart(&state, kind.routine, period, TWOPOLE_NAN_PROPAGATE);
        return true;
    }
    duckdb_string_t& bytes = static_cast<duckdb_string_t*>(duckdb_vector_get_data(saved))[row];
    const auto* data = reinterpret_cast<const unsigned char*>(duckdb_string_t_data(&bytes));
    size_t size = duckdb_string_t_length(bytes);
    int status = TwoPoleLoad(&state, data, size);
    if (status != TWOPOLE_OK) {
        sql::describeRefusal(status, data, size, fault, sizeof fault);
        fail(info, kind, "state", "%s", fault);
        return false;
    }
    if (!sql::stateMatches(state, kind.routine, period, fault, sizeof fault)) {
        fail(info, kind, "state", "%s", fault);
        return false;
    }
    return true;
}

// Where the dates lie close together on a grid (days; or timestamps of
// bars of one interval, a minute, with gaps between sessions: the grid's
// step is the greatest common divisor of the dates' distances from the
// first), each bar goes straight to its date's slot on the grid, in one
// pass, and two bars of one date meet in one slot; the grid may have up to
// 8 slots a bar.  Else a radix sort.  Returns the index of a bar whose
// date another bar has, or -1.
int64_t placeByDate(std::vector<Bar>& bars) {
    if (bars.size() < 2) {
        return -1;
    }
    auto [low, high] = std::minmax_element(bars.begin(), bars.end(),
                                           [](const Bar& a, const Bar& b) { return a.date < b.date; });
    uint64_t first = static_cast<uint64_t>(low->date);
    uint64_t span = static_cast<uint64_t>(high->date) - first;
    uint64_t step = 0;
    for (const Bar& bar : bars) {
        step = std::gcd(step, static_cast<uint64_t>(bar.date) - first);
        if (step == 1) {
            break;
        }
    }
    if (step == 0) {
        return 1;  // every bar of one date
    }
    uint64_t grid = span / step;
    // Slots hold a bar's index in 32 bits, UINT32_MAX for none.
    if (grid < 8 * static_cast<uint64_t>(bars.size()) && grid < (uint64_t{1} << 31) && bars.size() < UINT32_MAX) {
        std::vector<uint32_t> slots(grid + 1, UINT32_MAX);
        for (size_t i = 0; i < bars.size(); ++i) {
            uint64_t distance = static_cast<uint64_t>(bars[i].date) - first;
            uint32_t& slot = slots[step == 1 ? distance : distance / step];
            if (slot != UINT32_MAX) {
                return static_cast<int64_t>(i);
            }
            slot = static_cast<uint32_t>(i);
        }
        std::vector<Bar> sorted;
        sorted.reserve(bars.size());
        for (uint32_t slot : slots) {
            if (slot != UINT32_MAX) {
                sorted.push_back(bars[slot]);
            }
        }
        bars.swap(sorted);
        return -1;
    }
    // Else a radix sort of the distances from the first date, least
    // significant digit first (each pass stable, so the last leaves them in
    // order), 11 bits a pass, skipping a digit that every bar shares (the
    // high ones of timestamps close together); a short list by comparison.
    constexpr unsigned digitBits = 11;
    constexpr size_t digits = size_t{1} << digitBits;
    if (bars.size() < digits / 4) {
        std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.date < b.date; });
        span = 0;
    }
    std::vector<Bar> other;
    std::vector<size_t> counts;
    for (unsigned shift = 0; shift < 64 && (span >> shift) != 0; shift += digitBits) {
        other.resize(bars.size());
        counts.resize(digits);
        std::fill(counts.begin(), counts.end(), 0);
        for (const Bar& bar : bars) {
            ++counts[((static_cast<uint64_t>(bar.date) - first) >> shift) & (digits - 1)];
        }
        if (std::any_of(counts.begin(), counts.end(), [&](size_t c) { return c == bars.size(); })) {
            continue;
        }
        size_t at = 0;
        for (size_t& count : counts) {
            size_t here = count;
            count = at;
            at += here;
        }
        for (const Bar& bar : bars) {
            other[counts[((static_cast<uint64_t>(bar.date) - first) >> shift) & (digits - 1)]++] = bar;
        }
        bars.swap(other);
    }
    auto tie = std::adjacent_find(bars.begin(), bars.end(),
                                  [](const Bar& a, const Bar& b) { return a.date == b.date; });
    return tie == bars.end() ? -1 : tie - bars.begin();
}

void setNull(duckdb_vector vector, idx_t row) {
    duckdb_vector_ensure_validity_writable(vector);
    duckdb_validity_set_row_invalid(duckdb_vector_get_validity(vector), row);
}

// A row once sorted: its length, whether any of its closes is missing, and
// whether it has a list at all (else its result is NULL).
struct Sorted {
    uint64_t length = 0;
    bool missing = false;
    bool present = false;
};

// Filters `n` prices laid out in `values` in place, skipping the missing
// ones (each run between them goes to the filter whole).
void filterInPlace(TwoPoleState& state, const Bar* bars, float* values, uint64_t n) {
    constexpr uint64_t pieceLimit = uint64_t{1} << 30;
    uint64_t at = 0;
    while (at < n) {
        while (at < n && bars[at].missing) {
            ++at;
        }
        uint64_t start = at;
        while (at < n && !bars[at].missing) {
            ++at;
        }
        for (uint64_t from = start; from < at; from += pieceLimit) {
            auto piece = static_cast<int32_t>(std::min(at - from, pieceLimit));
            TwoPoleAdvance(&state, values + from, piece, values + from);
        }
    }
}

constexpr uint64_t sideBySideLimit = 256;

// The end of the run of rows from `g` whose filters may advance side by
// side in SIMD lanes (TwoPoleAdvanceMany): series of one length with no
// missing price, each laid out right after the one before, as the symbols
// of one history (of one exchange, of one session) come in a chunk.
idx_t runEnd(const std::vector<Sorted>& shapes, idx_t g) {
    idx_t end = g + 1;
    if (!shapes[g].present || shapes[g].missing || shapes[g].length == 0) {
        return end;
    }
    while (end < shapes.size() && end - g < sideBySideLimit && shapes[end].present && !shapes[end].missing &&
           shapes[end].length == shapes[g].length) {
        ++end;
    }
    return end;
}

// Advances `count` filters side by side over rows of `length` prices laid
// out one after another from `values`, in place.
void advanceSideBySide(TwoPoleState* states, idx_t count, float* values, uint64_t length) {
    constexpr uint64_t pieceLimit = uint64_t{1} << 30;
    for (uint64_t done = 0; done < length; done += pieceLimit) {
        auto piece = static_cast<int32_t>(std::min(length - done, pieceLimit));
        TwoPoleAdvanceMany(states, static_cast<int32_t>(count), values + done, static_cast<ptrdiff_t>(length), piece,
                           values + done, static_cast<ptrdiff_t>(length));
    }
}

duckdb_logical_type dateType(DateKind kind) {
    switch (kind) {
    case DateKind::Date: return duckdb_create_logical_type(DUCKDB_TYPE_DATE);
    case DateKind::Timestamp: return duckdb_create_logical_type(DUCKDB_TYPE_TIMESTAMP);
    case DateKind::TimestampTz: return duckdb_create_logical_type(DUCKDB_TYPE_TIMESTAMP_TZ);
    case DateKind::Integer: return duckdb_create_logical_type(DUCKDB_TYPE_INTEGER);
    default: return duckdb_create_logical_type(DUCKDB_TYPE_BIGINT);
    }
}

duckdb_logical_type priceType(Element kind) {
    switch (kind) {
    case Element::Float: return duckdb_create_logical_type(DUCKDB_TYPE_FLOAT);
    case Element::Double: return duckdb_create_logical_type(DUCKDB_TYPE_DOUBLE);
    case Element::Integer: return duckdb_create_logical_type(DUCKDB_TYPE_BIGINT);
    default: return duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR);
    }
}

// LIST(STRUCT(date <the date's type>, <second> <its type>)).
duckdb_logical_type barsType(duckdb_logical_type date, duckdb_logical_type second, const char* secondName) {
    duckdb_logical_type members[2] = {date, second};
    const char* names[2] = {"date", secondName};
    duckdb_logical_type element = duckdb_create_struct_type(members, names, 2);
    duckdb_destroy_logical_type(&members[0]);
    duckdb_destroy_logical_type(&members[1]);
    duckdb_logical_type list = duckdb_create_list_type(element);
    duckdb_destroy_logical_type(&element);
    return list;
}

// Sorts a row's bars by date; false, with the error, at two of one date.
bool sortByDate(duckdb_function_info info, const SeriesOverload& overload, std::vector<Bar>& bars) {
    int64_t tie = placeByDate(bars);
    if (tie >= 0) {
        char date[96];
        describeDate(overload.date, bars[static_cast<size_t>(tie)].date, date, sizeof date);
        fail(info, *overload.kind, "x",
             "must have a different date on every bar, got %s twice (bars of one date have no order)", date);
        return false;
    }
    return true;
}

// The bars of one chunk's lists, each row's sorted by date: false, with the
// error, at a bar without a date or two of one date.
struct Rows {
    std::vector<std::vector<Bar>> bars;  // each row's, in date order
    std::vector<Sorted> shape;
    std::vector<TwoPoleState> filters;
};

bool gather(duckdb_function_info info, const SeriesOverload& overload, duckdb_data_chunk input, Rows& rows) {
    const FunctionKind& kind = *overload.kind;
    duckdb_vector lists = duckdb_data_chunk_get_vector(input, 0);
    const auto* entries = static_cast<const duckdb_list_entry*>(duckdb_vector_get_data(lists));
    const uint64_t* listValidity = duckdb_vector_get_validity(lists);
    duckdb_vector structs = duckdb_list_vector_get_child(lists);
    const uint64_t* barValidity = duckdb_vector_get_validity(structs);
    duckdb_vector dates = duckdb_struct_vector_get_child(structs, 0);
    duckdb_vector prices = duckdb_struct_vector_get_child(structs, 1);
    const void* dateData = duckdb_vector_get_data(dates);
    const uint64_t* dateValidity = duckdb_vector_get_validity(dates);
    const void* priceData = duckdb_vector_get_data(prices);
    const uint64_t* priceValidity = duckdb_vector_get_validity(prices);
    uint64_t count = duckdb_data_chunk_get_size(input);
    rows.bars.resize(count);
    rows.shape.resize(count);
    rows.filters.resize(count);
    // Every row's period and state first: a bad one refuses the statement
    // before any list is sorted.
    for (uint64_t row = 0; row < count; ++row) {
        if (valid(listValidity, row) && !startRow(info, kind, input, row, rows.filters[row])) {
            return false;
        }
    }
    for (uint64_t row = 0; row < count; ++row) {
        if (!valid(listValidity, row)) {
            continue;
        }
        const duckdb_list_entry& list = entries[row];
        std::vector<Bar>& bars = rows.bars[row];
        bars.resize(list.length);
        bool missing = false;
        for (uint64_t i = 0; i < list.length; ++i) {
            uint64_t at = list.offset + i;
            if (!valid(barValidity, at) || !valid(dateValidity, at)) {
                fail(info, kind, "x", "must have a date on every bar, got NULL (a bar without a date has no place "
                                      "in the series)");
                return false;
            }
            bool none = !valid(priceValidity, at);
            missing |= none;
            bars[i] = {dateAt(overload.date, dateData, at), none ? 0.0f : priceAt(overload.price, priceData, at), none};
        }
        if (!sortByDate(info, overload, bars)) {
            return false;
        }
        rows.shape[row] = {list.length, missing, true};
    }
    return true;
}

void outputs(duckdb_function_info info, const SeriesOverload& overload, duckdb_data_chunk input,
             duckdb_vector output) {
    Rows rows;
    if (!gather(info, overload, input, rows)) {
        return;
    }
    uint64_t count = rows.bars.size();
    uint64_t total = 0;
    for (const Sorted& shape : rows.shape) {
        total += shape.length;
    }
    duckdb_list_vector_reserve(output, total);
    duckdb_list_vector_set_size(output, total);
    auto* entries = static_cast<duckdb_list_entry*>(duckdb_vector_get_data(output));
    duckdb_vector structs = duckdb_list_vector_get_child(output);
    duckdb_vector dateVector = duckdb_struct_vector_get_child(structs, 0);
    duckdb_vector valueVector = duckdb_struct_vector_get_child(structs, 1);
    void* dates = duckdb_vector_get_data(dateVector);
    auto* values = static_cast<float*>(duckdb_vector_get_data(valueVector));
    bool wide = overload.date != DateKind::Date && overload.date != DateKind::Integer;
    // Each row's bars laid out in date order, one row after another...
    uint64_t written = 0;
    for (uint64_t row = 0; row < count; ++row) {
        if (!rows.shape[row].present) {
            setNull(output, row);
            entries[row] = {written, 0};
            continue;
        }
        const std::vector<Bar>& bars = rows.bars[row];
        uint64_t n = bars.size();
        for (uint64_t j = 0; j < n; ++j) {
            if (wide) {
                static_cast<int64_t*>(dates)[written + j] = bars[j].date;
            } else {
                static_cast<int32_t*>(dates)[written + j] = static_cast<int32_t>(bars[j].date);
            }
            values[written + j] = bars[j].price;
        }
        if (rows.shape[row].missing) {
            duckdb_vector_ensure_validity_writable(valueVector);
            uint64_t* validity = duckdb_vector_get_validity(valueVector);
            for (uint64_t j = 0; j < n; ++j) {
                if (bars[j].missing) {
                    uint64_t at = written + j;
                    validity[at / 64] &= ~(uint64_t{1} << (at % 64));
                }
            }
        }
        entries[row] = {written, n};
        written += n;
    }
    // ...then filtered there in place: runs of rows of one length side by
    // side, each other row on its own.
    for (uint64_t row = 0; row < count;) {
        uint64_t end = runEnd(rows.shape, row);
        if (end - row > 1) {
            advanceSideBySide(&rows.filters[row], end - row, values + entries[row].offset, rows.shape[row].length);
        } else if (rows.shape[row].present) {
            filterInPlace(rows.filters[row], rows.bars[row].data(), values + entries[row].offset,
                          rows.shape[row].length);
        }
        row = end;
    }
}

void states(duckdb_function_info info, const SeriesOverload& overload, duckdb_data_chunk input,
            duckdb_vector output) {
    Rows rows;
    if (!gather(info, overload, input, rows)) {
        return;
    }
    uint64_t count = rows.bars.size();
    // The closes go to the filters through a scratch tile: a run of rows of
    // one length side by side, a tile's width of each at a time.
    constexpr uint64_t tile = 1024;
    std::vector<float> scratch;
    for (uint64_t row = 0; row < count;) {
        uint64_t end = runEnd(rows.shape, row);
        if (!rows.shape[row].present) {
            row = end;
            continue;
        }
        uint64_t length = rows.shape[row].length;
        uint64_t width = end - row > 1 ? std::min(length, tile) : length;
        scratch.resize(width * (end - row));
        for (uint64_t done = 0; done < length; done += width) {
            uint64_t w = std::min(width, length - done);
            for (uint64_t r = row; r < end; ++r) {
                const Bar* bars = rows.bars[r].data() + done;
                float* into = scratch.data() + (r - row) * w;
                for (uint64_t j = 0; j < w; ++j) {
                    into[j] = bars[j].price;
                }
            }
            if (end - row > 1) {
                advanceSideBySide(&rows.filters[row], end - row, scratch.data(), w);
            } else {
                filterInPlace(rows.filters[row], rows.bars[row].data() + done, scratch.data(), w);
            }
        }
        row = end;
    }
    for (uint64_t row = 0; row < count; ++row) {
        if (!rows.shape[row].present) {
            setNull(output, row);
            continue;
        }
        unsigned char bytes[TWOPOLE_SAVED_SIZE];
        TwoPoleSave(&rows.filters[row], bytes);
        duckdb_vector_assign_string_element_len(output, row, reinterpret_cast<const char*>(bytes), TWOPOLE_SAVED_SIZE);
    }
}

void filterSeries(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) noexcept {
    const auto& overload = *static_cast<const SeriesOverload*>(duckdb_scalar_function_get_extra_info(info));
    // No C++ exception may cross into DuckDB through the C API: the one that
    // can arise here (no memory for a chunk's bars) becomes the query's error.
    try {
        if (overload.price == Element::Text) {
            // As in SQLite, text is no price, even '185.64'.
            fail(info, *overload.kind, "x", "must have a number for close, got text");
        } else if (overload.kind->returnsState) {
            states(info, overload, input, output);
        } else {
            outputs(info, overload, input, output);
        }
    } catch (const std::bad_alloc&) {
        duckdb_scalar_function_set_error(info, "twopole: out of memory");
    }
}

bool registerSeriesKind(duckdb_connection connection, size_t k) {
    const FunctionKind& kind = seriesKinds[k];
    duckdb_scalar_function_set set = duckdb_create_scalar_function_set(kind.name);
    for (size_t d = 0; d < std::size(dateKinds); ++d) {
        for (size_t p = 0; p < std::size(priceKinds); ++p) {
            for (int arguments = 2; arguments <= 3; ++arguments) {
                duckdb_scalar_function function = duckdb_create_scalar_function();
                duckdb_scalar_function_set_name(function, kind.name);
                addParameter(function, barsType(dateType(dateKinds[d]), priceType(priceKinds[p]), "close"));
                addParameter(function, duckdb_create_logical_type(DUCKDB_TYPE_DOUBLE));
                if (arguments == 3) {
                    addParameter(function, duckdb_create_logical_type(DUCKDB_TYPE_BLOB));
                }
                duckdb_logical_type result =
                    kind.returnsState ? duckdb_create_logical_type(DUCKDB_TYPE_BLOB)
                                      : barsType(dateType(dateKinds[d]), duckdb_create_logical_type(DUCKDB_TYPE_FLOAT),
                                                 "value");
                duckdb_scalar_function_set_return_type(function, result);
                duckdb_destroy_logical_type(&result);
                // NULLs reach the function: a NULL state starts afresh, and
                // a NULL period is an error, not a NULL result.
                duckdb_scalar_function_set_special_handling(function);
                // Not folded with its arguments at planning, as the list
                // functions (see extension.cpp): a literal of NULLs alone
                // then reaches it as a plain list.
                duckdb_scalar_function_set_volatile(function);
                duckdb_scalar_function_set_extra_info(
                    function, const_cast<SeriesOverload*>(&seriesOverloads.at[k][d][p]), nullptr);
                duckdb_scalar_function_set_function(function, filterSeries);
                duckdb_add_scalar_function_to_set(set, function);
                duckdb_destroy_scalar_function(&function);
            }
        }
    }
    bool registered = duckdb_register_scalar_function_set(connection, set) == DuckDBSuccess;
    duckdb_destroy_scalar_function_set(&set);
    return registered;
}

}  // namespace

bool registerSeries(duckdb_connection connection) {
    for (size_t k = 0; k < std::size(seriesKinds); ++k) {
        if (!registerSeriesKind(connection, k)) {
            return false;
        }
    }
    return true;
}

}  // namespace twopole::duckdb
