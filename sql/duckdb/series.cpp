// The per-symbol filter as an aggregate over a group's rows:
//
//   supersmoother_by_date(date, x, period [, state])  LIST(STRUCT(date, value FLOAT))
//   supersmoother_state_by_date(date, x, period [, state])  BLOB
//   (and highpass_by_date, highpass_state_by_date)
//
// DuckDB hands an aggregate its rows in whatever order its threads meet
// them, so each group gathers its (date, price) pairs unordered, and only
// at the end sorts them by date and filters them once, in date order.  This
// spares DuckDB's ordered list(... ORDER BY date), which sorts each group
// through its generic sort of rows and costs several times the filter and
// the list round trip together.  Two rows of one date have no order
// between them, so they are refused, as is a row without a date.  A NULL
// price gives a NULL value at its date and leaves the filter untouched, as
// a NULL element of a list does.
#include <algorithm>
#include <cstdarg>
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

// The date column's type: each is an integer in DuckDB's vectors (days,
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

// One row of a group: its date as an integer of its order, its price
// rounded once to binary32, or missing (a NULL price).
struct Bar {
    int64_t date;
    float price;
    uint32_t missing;
};

// A group's aggregate state: DuckDB keeps a pointer to it in its own
// state slot, null until the group's first row.
struct Series {
    std::vector<Bar> bars;
    double period = 0;         // the first row's, each later row's compared with it
    bool statesGiven = false;  // the four-argument form: its first row seen
    bool stateNull = true;     // that row's state was NULL (start afresh)
    unsigned char saved[TWOPOLE_SAVED_SIZE];
};

Series*& seriesOf(duckdb_aggregate_state state) {
    return *reinterpret_cast<Series**>(state);
}

[[gnu::format(printf, 4, 5)]] void fail(duckdb_function_info info, const FunctionKind& kind, const char* argument,
                                        const char* fault, ...) {
    char message[256];
    int prefix = std::snprintf(message, sizeof message, "%s: %s: ", kind.name, argument);
    va_list details;
    va_start(details, fault);
    std::vsnprintf(message + prefix, sizeof message - static_cast<size_t>(prefix), fault, details);
    va_end(details);
    duckdb_aggregate_function_set_error(info, message);
}

bool valid(const uint64_t* validity, uint64_t row) {
    return !validity || (validity[row / 64] >> (row % 64) & 1);
}

// A date as the user wrote it, for the message about two rows of one date.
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

// The period every row of a group must share.
bool notePeriod(duckdb_function_info info, const FunctionKind& kind, Series& series, bool first, double period) {
    if (first) {
        char fault[200];
        int32_t whole;
        if (!sql::readPeriod(period, whole, fault, sizeof fault)) {
            fail(info, kind, "period", "%s", fault);
            return false;
        }
        series.period = period;
        return true;
    }
    if (period != series.period) {
        char now[64], before[64];
        sql::writeShortest(period, now, sizeof now);
        sql::writeShortest(series.period, before, sizeof before);
        fail(info, kind, "period", "must be the same on every row of a group, got %s after %s", now, before);
        return false;
    }
    return true;
}

int32_t wholePeriod(const Series& series) {
    char fault[200];
    int32_t period = 0;
    sql::readPeriod(series.period, period, fault, sizeof fault);
    return period;
}

// The saved state every row of a group must share (a NULL one starts
// afresh), checked when first seen against the routine and the period.
// `bytes` null: a NULL state.
bool noteState(duckdb_function_info info, const FunctionKind& kind, Series& series, const unsigned char* bytes,
               size_t size) {
    if (series.statesGiven) {
        bool same = bytes ? !series.stateNull && size == TWOPOLE_SAVED_SIZE &&
                                std::memcmp(bytes, series.saved, TWOPOLE_SAVED_SIZE) == 0
                          : series.stateNull;
        if (!same) {
            fail(info, kind, "state", "must be the same on every row of a group");
        }
        return same;
    }
    series.statesGiven = true;
    series.stateNull = !bytes;
    if (!bytes) {
        return true;
    }
    char fault[200];
    TwoPoleState loaded;
    int status = TwoPoleLoad(&loaded, bytes, size);
    if (status != TWOPOLE_OK) {
        sql::describeRefusal(status, bytes, size, fault, sizeof fault);
        fail(info, kind, "state", "%s", fault);
        return false;
    }
    if (!sql::stateMatches(loaded, kind.routine, wholePeriod(series), fault, sizeof fault)) {
        fail(info, kind, "state", "%s", fault);
        return false;
    }
    std::memcpy(series.saved, bytes, TWOPOLE_SAVED_SIZE);
    return true;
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

void update(duckdb_function_info info, duckdb_data_chunk input, duckdb_aggregate_state* states) {
    const auto& overload = *static_cast<const SeriesOverload*>(duckdb_aggregate_function_get_extra_info(info));
    const FunctionKind& kind = *overload.kind;
    if (overload.price == Element::Text) {
        fail(info, kind, "x", "must be a number, got text");
        return;
    }
    duckdb_vector dates = duckdb_data_chunk_get_vector(input, 0);
    duckdb_vector prices = duckdb_data_chunk_get_vector(input, 1);
    duckdb_vector periods = duckdb_data_chunk_get_vector(input, 2);
    const void* dateData = duckdb_vector_get_data(dates);
    const uint64_t* dateValidity = duckdb_vector_get_validity(dates);
    const void* priceData = duckdb_vector_get_data(prices);
    const uint64_t* priceValidity = duckdb_vector_get_validity(prices);
    const auto* periodData = static_cast<const double*>(duckdb_vector_get_data(periods));
    const uint64_t* periodValidity = duckdb_vector_get_validity(periods);
    const duckdb_string_t* stateData = nullptr;
    const uint64_t* stateValidity = nullptr;
    if (duckdb_data_chunk_get_column_count(input) == 4) {
        duckdb_vector saved = duckdb_data_chunk_get_vector(input, 3);
        stateData = static_cast<const duckdb_string_t*>(duckdb_vector_get_data(saved));
        stateValidity = duckdb_vector_get_validity(saved);
    }
    uint64_t rows = duckdb_data_chunk_get_size(input);
    for (uint64_t row = 0; row < rows; ++row) {
        if (!valid(dateValidity, row)) {
            fail(info, kind, "date", "must not be NULL: a row without a date has no place in the series");
            return;
        }
        if (!valid(periodValidity, row)) {
            fail(info, kind, "period", "must be a whole number, got NULL");
            return;
        }
        Series*& series = seriesOf(states[row]);
        bool first = !series;
        if (first) {
            series = new Series;
        }
        if (!notePeriod(info, kind, *series, first, periodData[row])) {
            return;
        }
        if (stateData) {
            const unsigned char* bytes = nullptr;
            size_t size = 0;
            if (valid(stateValidity, row)) {
                auto& saved = const_cast<duckdb_string_t&>(stateData[row]);
                bytes = reinterpret_cast<const unsigned char*>(duckdb_string_t_data(&saved));
                size = duckdb_string_t_length(saved);
            }
            if (!noteState(info, kind, *series, bytes, size)) {
                return;
            }
        }
        bool missing = !valid(priceValidity, row);
        series->bars.push_back({dateAt(overload.date, dateData, row),
                                missing ? 0.0f : priceAt(overload.price, priceData, row), missing});
    }
}

void combine(duckdb_function_info info, duckdb_aggregate_state* source, duckdb_aggregate_state* target,
             idx_t count) {
    const auto& overload = *static_cast<const SeriesOverload*>(duckdb_aggregate_function_get_extra_info(info));
    const FunctionKind& kind = *overload.kind;
    for (idx_t i = 0; i < count; ++i) {
        const Series* from = seriesOf(source[i]);
        if (!from) {
            continue;
        }
        Series*& into = seriesOf(target[i]);
        if (!into) {
            // The source is kept as it is: DuckDB may combine it again.
            into = new Series(*from);
            continue;
        }
        if (!notePeriod(info, kind, *into, false, from->period)) {
            return;
        }
        if (from->statesGiven &&
            !noteState(info, kind, *into, from->stateNull ? nullptr : from->saved, TWOPOLE_SAVED_SIZE)) {
            return;
        }
        into->bars.insert(into->bars.end(), from->bars.begin(), from->bars.end());
    }
}

// Where the dates lie close together on a grid (days; or timestamps of
// bars of one interval, a minute, with gaps between sessions: the grid's
// step is the greatest common divisor of the dates' distances from the
// first), each row goes straight to its date's slot on the grid, in one
// pass, and two rows of one date meet in one slot; the grid may have up to
// 8 slots a row.  Else a comparison sort.  Returns the index of a row whose
// date another row has, or -1.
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
        return 1;  // every row of one date
    }
    uint64_t grid = span / step;
    // Slots hold a row's index in 32 bits, UINT32_MAX for none.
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
    std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.date < b.date; });
    auto tie = std::adjacent_find(bars.begin(), bars.end(),
                                  [](const Bar& a, const Bar& b) { return a.date == b.date; });
    return tie == bars.end() ? -1 : tie - bars.begin();
}

// Sorts the group's rows by date; false, with the error, at two of one date.
bool sortByDate(duckdb_function_info info, const SeriesOverload& overload, std::vector<Bar>& bars) {
    int64_t tie = placeByDate(bars);
    if (tie >= 0) {
        char date[96];
        describeDate(overload.date, bars[static_cast<size_t>(tie)].date, date, sizeof date);
        fail(info, *overload.kind, "date",
             "must be different on every row of a group, got %s twice (rows of one date have no order)", date);
        return false;
    }
    return true;
}

// The group's filter: fresh, or continuing its saved state (already checked).
void startSeries(const FunctionKind& kind, const Series& series, TwoPoleState& state) {
    if (series.statesGiven && !series.stateNull) {
        TwoPoleLoad(&state, series.saved, TWOPOLE_SAVED_SIZE);
    } else {
        TwoPoleStart(&state, kind.routine, wholePeriod(series), TWOPOLE_NAN_PROPAGATE);
    }
}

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

void setNull(duckdb_vector vector, idx_t row) {
    duckdb_vector_ensure_validity_writable(vector);
    duckdb_validity_set_row_invalid(duckdb_vector_get_validity(vector), row);
}

// A group of one finalize call, once sorted: its length, whether any of its
// prices is missing, and its filter.
struct Sorted {
    uint64_t length = 0;
    bool missing = false;
    bool present = false;  // the group had rows (else its result is NULL)
};

constexpr uint64_t sideBySideLimit = 256;

// The end of the run of groups from `g` whose filters may advance side by
// side in SIMD lanes (TwoPoleAdvanceMany): groups of one length with no
// missing price, each laid out right after the one before.  As list() lays
// out a chunk's symbols for the list functions, so the aggregates' groups
// of one history (symbols of one exchange, bars of one session) come here.
idx_t runEnd(const std::vector<Sorted>& groups, idx_t g) {
    idx_t end = g + 1;
    if (!groups[g].present || groups[g].missing || groups[g].length == 0) {
        return end;
    }
    while (end < groups.size() && end - g < sideBySideLimit && groups[end].present && !groups[end].missing &&
           groups[end].length == groups[g].length) {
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

void finalizeOutputs(duckdb_function_info info, const SeriesOverload& overload, duckdb_aggregate_state* source,
                     duckdb_vector result, idx_t count, idx_t offset) {
    uint64_t base = duckdb_list_vector_get_size(result);
    uint64_t total = 0;
    for (idx_t i = 0; i < count; ++i) {
        if (const Series* series = seriesOf(source[i])) {
            total += series->bars.size();
        }
    }
    duckdb_list_vector_reserve(result, base + total);
    auto* entries = static_cast<duckdb_list_entry*>(duckdb_vector_get_data(result));
    duckdb_vector structs = duckdb_list_vector_get_child(result);
    duckdb_vector dateVector = duckdb_struct_vector_get_child(structs, 0);
    duckdb_vector valueVector = duckdb_struct_vector_get_child(structs, 1);
    void* dates = duckdb_vector_get_data(dateVector);
    auto* values = static_cast<float*>(duckdb_vector_get_data(valueVector));
    bool wide = overload.date != DateKind::Date && overload.date != DateKind::Integer;
    // Each group sorted and laid out, dates and prices, one after another...
    std::vector<Sorted> groups(count);
    std::vector<TwoPoleState> filters(count);
    uint64_t written = base;
    for (idx_t i = 0; i < count; ++i) {
        Series* series = seriesOf(source[i]);
        if (!series) {
            setNull(result, offset + i);
            entries[offset + i] = {written, 0};
            continue;
        }
        std::vector<Bar>& bars = series->bars;
        if (!sortByDate(info, overload, bars)) {
            return;
        }
        uint64_t n = bars.size();
        bool anyMissing = false;
        for (uint64_t j = 0; j < n; ++j) {
            if (wide) {
                static_cast<int64_t*>(dates)[written + j] = bars[j].date;
            } else {
                static_cast<int32_t*>(dates)[written + j] = static_cast<int32_t>(bars[j].date);
            }
            values[written + j] = bars[j].price;
            anyMissing |= bars[j].missing != 0;
        }
        groups[i] = {n, anyMissing, true};
        startSeries(*overload.kind, *series, filters[i]);
        if (anyMissing) {
            duckdb_vector_ensure_validity_writable(valueVector);
            uint64_t* validity = duckdb_vector_get_validity(valueVector);
            for (uint64_t j = 0; j < n; ++j) {
                uint64_t at = written + j;
                if (bars[j].missing) {
                    validity[at / 64] &= ~(uint64_t{1} << (at % 64));
                } else {
                    validity[at / 64] |= uint64_t{1} << (at % 64);
                }
            }
        } else if (uint64_t* validity = duckdb_vector_get_validity(valueVector)) {
            // A mask made for an earlier group: these values are all there.
            for (uint64_t j = 0; j < n; ++j) {
                uint64_t at = written + j;
                validity[at / 64] |= uint64_t{1} << (at % 64);
            }
        }
        entries[offset + i] = {written, n};
        written += n;
    }
    duckdb_list_vector_set_size(result, written);
    // ...then filtered there in place: runs of groups of one length side by
    // side, each other group on its own.
    for (idx_t i = 0; i < count;) {
        idx_t end = runEnd(groups, i);
        if (end - i > 1) {
            advanceSideBySide(&filters[i], end - i, values + entries[offset + i].offset, groups[i].length);
        } else if (groups[i].present) {
            filterInPlace(filters[i], seriesOf(source[i])->bars.data(), values + entries[offset + i].offset,
                          groups[i].length);
        }
        i = end;
    }
}

void finalizeStates(duckdb_function_info info, const SeriesOverload& overload, duckdb_aggregate_state* source,
                    duckdb_vector result, idx_t count, idx_t offset) {
    std::vector<Sorted> groups(count);
    std::vector<TwoPoleState> filters(count);
    for (idx_t i = 0; i < count; ++i) {
        Series* series = seriesOf(source[i]);
        if (!series) {
            setNull(result, offset + i);
            continue;
        }
        if (!sortByDate(info, overload, series->bars)) {
            return;
        }
        bool anyMissing = std::any_of(series->bars.begin(), series->bars.end(), [](const Bar& b) { return b.missing; });
        groups[i] = {series->bars.size(), anyMissing, true};
        startSeries(*overload.kind, *series, filters[i]);
    }
    // The prices go to the filters through a scratch tile: a run of groups
    // of one length side by side, a tile's width of each at a time.
    constexpr uint64_t tile = 1024;
    std::vector<float> scratch;
    for (idx_t i = 0; i < count;) {
        idx_t end = runEnd(groups, i);
        if (!groups[i].present) {
            i = end;
            continue;
        }
        uint64_t length = groups[i].length;
        uint64_t width = end - i > 1 ? std::min(length, tile) : length;
        scratch.resize(width * (end - i));
        for (uint64_t done = 0; done < length; done += width) {
            uint64_t w = std::min(width, length - done);
            for (idx_t g = i; g < end; ++g) {
                const Bar* bars = seriesOf(source[g])->bars.data() + done;
                float* row = scratch.data() + (g - i) * w;
                for (uint64_t j = 0; j < w; ++j) {
                    row[j] = bars[j].price;
                }
            }
            if (end - i > 1) {
                advanceSideBySide(&filters[i], end - i, scratch.data(), w);
            } else {
                filterInPlace(filters[i], seriesOf(source[i])->bars.data() + done, scratch.data(), w);
            }
        }
        i = end;
    }
    for (idx_t i = 0; i < count; ++i) {
        if (groups[i].present) {
            unsigned char bytes[TWOPOLE_SAVED_SIZE];
            TwoPoleSave(&filters[i], bytes);
            duckdb_vector_assign_string_element_len(result, offset + i, reinterpret_cast<const char*>(bytes),
                                                    TWOPOLE_SAVED_SIZE);
        }
    }
}

// No C++ exception may cross into DuckDB through the C API: the one that
// can arise here (no memory for a group's rows) becomes the query's error.
template <typename Body>
void guarded(duckdb_function_info info, Body body) noexcept {
    try {
        body();
    } catch (const std::bad_alloc&) {
        duckdb_aggregate_function_set_error(info, "twopole: out of memory");
    }
}

idx_t stateSize(duckdb_function_info) {
    return sizeof(Series*);
}

void initState(duckdb_function_info, duckdb_aggregate_state state) {
    seriesOf(state) = nullptr;
}

void destroyStates(duckdb_aggregate_state* states, idx_t count) {
    for (idx_t i = 0; i < count; ++i) {
        delete seriesOf(states[i]);
        seriesOf(states[i]) = nullptr;
    }
}

void updateGuarded(duckdb_function_info info, duckdb_data_chunk input, duckdb_aggregate_state* states) {
    guarded(info, [&] { update(info, input, states); });
}

void combineGuarded(duckdb_function_info info, duckdb_aggregate_state* source, duckdb_aggregate_state* target,
                    idx_t count) {
    guarded(info, [&] { combine(info, source, target, count); });
}

void finalizeGuarded(duckdb_function_info info, duckdb_aggregate_state* source, duckdb_vector result, idx_t count,
                     idx_t offset) {
    guarded(info, [&] {
        const auto& overload = *static_cast<const SeriesOverload*>(duckdb_aggregate_function_get_extra_info(info));
        if (overload.kind->returnsState) {
            finalizeStates(info, overload, source, result, count, offset);
        } else {
            finalizeOutputs(info, overload, source, result, count, offset);
        }
    });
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

// LIST(STRUCT(date <the date's type>, value FLOAT)): one unnest gives rows.
duckdb_logical_type outputsType(DateKind kind) {
    duckdb_logical_type members[2] = {dateType(kind), duckdb_create_logical_type(DUCKDB_TYPE_FLOAT)};
    const char* names[2] = {"date", "value"};
    duckdb_logical_type element = duckdb_create_struct_type(members, names, 2);
    duckdb_destroy_logical_type(&members[0]);
    duckdb_destroy_logical_type(&members[1]);
    duckdb_logical_type list = duckdb_create_list_type(element);
    duckdb_destroy_logical_type(&element);
    return list;
}

void addParameter(duckdb_aggregate_function function, duckdb_logical_type type) {
    duckdb_aggregate_function_add_parameter(function, type);
    duckdb_destroy_logical_type(&type);
}

bool registerSeriesKind(duckdb_connection connection, size_t k) {
    const FunctionKind& kind = seriesKinds[k];
    duckdb_aggregate_function_set set = duckdb_create_aggregate_function_set(kind.name);
    for (size_t d = 0; d < std::size(dateKinds); ++d) {
        for (size_t p = 0; p < std::size(priceKinds); ++p) {
            for (int arguments = 3; arguments <= 4; ++arguments) {
                duckdb_aggregate_function function = duckdb_create_aggregate_function();
                duckdb_aggregate_function_set_name(function, kind.name);
                addParameter(function, dateType(dateKinds[d]));
                addParameter(function, priceType(priceKinds[p]));
                addParameter(function, duckdb_create_logical_type(DUCKDB_TYPE_DOUBLE));
                if (arguments == 4) {
                    addParameter(function, duckdb_create_logical_type(DUCKDB_TYPE_BLOB));
                }
                duckdb_logical_type result = kind.returnsState ? duckdb_create_logical_type(DUCKDB_TYPE_BLOB)
                                                               : outputsType(dateKinds[d]);
                duckdb_aggregate_function_set_return_type(function, result);
                duckdb_destroy_logical_type(&result);
                duckdb_aggregate_function_set_functions(function, stateSize, initState, updateGuarded,
                                                        combineGuarded, finalizeGuarded);
                duckdb_aggregate_function_set_destructor(function, destroyStates);
                // NULLs reach the function: a NULL price is a NULL value at
                // its date, a NULL date or period an error.
                duckdb_aggregate_function_set_special_handling(function);
                duckdb_aggregate_function_set_extra_info(
                    function, const_cast<SeriesOverload*>(&seriesOverloads.at[k][d][p]), nullptr);
                duckdb_add_aggregate_function_to_set(set, function);
                duckdb_destroy_aggregate_function(&function);
            }
        }
    }
    bool registered = duckdb_register_aggregate_function_set(connection, set) == DuckDBSuccess;
    duckdb_destroy_aggregate_function_set(&set);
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
