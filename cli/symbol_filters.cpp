/*
 * Runs a set of filters over many interleaved series while keeping each series' state from one
 * batch to the next. A name is first turned into a dense number, which indexes the per-symbol
 * arrays, so a row's symbol must be registered before its batch is filtered. Filtering a batch of
 * several symbols sorts its rows into one run per symbol, passes each run to the library, and puts
 * the outputs back in file order. Warm-up marking keeps its own sample counts beside the states
 * and writes its flags in the same layout as the outputs.
 */
#include "symbol_filters.hpp"

#include "cli_error.hpp"

#include <algorithm>
#include <limits>

namespace twopole_cli {

// Keeps a reference to `library`, which must outlive this object, but copies the filters. No
// symbol exists yet: the states started here are a template that symbol() copies.
SymbolFilters::SymbolFilters(const FilterLibrary& library, const std::vector<FilterRequest>& filters,
                             bool skipMissing, std::size_t valuesPerRow, std::optional<double> warmupTolerance)
    : library_(library),
      filters_(filters),
      nanPolicy_(skipMissing ? TWOPOLE_NAN_SKIP : TWOPOLE_NAN_PROPAGATE),
      valuesPerRow_(valuesPerRow),
      columns_(filters.size() * valuesPerRow),
      fresh_(columns_) {
    // Tested once here, because advance() calls the pointer without a test.
    if (valuesPerRow_ > 1 && library.advanceColumns == nullptr)
        throw failure("the library " + library.description() +
                      " does not export \"TwoPoleAdvanceColumns\", which filters several columns");
    for (std::size_t f = 0; f < filters.size(); ++f) {
        const std::int32_t routine =
            filters[f].routine == Routine::Highpass ? TWOPOLE_HIGHPASS : TWOPOLE_SUPER_SMOOTHER;
        // Filter f on value j has state f * valuesPerRow_ + j: with 3 values a row, filter 1 on
        // value 2 is state 5.
        for (std::size_t j = 0; j < valuesPerRow_; ++j)
            if (library.start(&fresh_[f * valuesPerRow_ + j], routine, filters[f].period, nanPolicy_) != TWOPOLE_OK)
                throw failure("the library " + library.description() + " refuses to start " + filters[f].heading());
        if (warmupTolerance) {
            if (library.warmup == nullptr)
                throw failure("the library " + library.description() +
                              " does not export \"TwoPoleWarmup\", which --drop-warmup needs");
            const std::int64_t count = library.warmup(routine, filters[f].period, *warmupTolerance);
            if (count < 0)
                throw usageError("--drop-warmup: " + filters[f].heading() +
                                 " has no warm-up to leave out: a period of 0 gives NaN, and a negative period's "
                                 "start-up never dies away; give positive periods");
            warmup_.push_back(count);
        }
        // Neighbouring filters of one option share a group: options 0, 0, 1 give [0, 2) and [2,
        // 3). The ranges are used as column numbers only with one value a row, where filter and
        // column numbers agree.
        if (f == 0 || filters[f].option != filters[f - 1].option)
            groups_.push_back({f, f + 1});
        else
            groups_.back().end = f + 1;
    }
}

std::uint32_t SymbolFilters::symbol(std::string_view name) {
    // Files in long format usually hold each symbol's rows together.
    if (haveLast_ && name == lastName_) return lastNumber_;
    // Looked up by view, so a string is built only for a new name.
    auto found = numbers_.find(name);
    if (found == numbers_.end()) {
        if (numbers_.size() >= std::numeric_limits<std::uint32_t>::max())
            throw usageError("more distinct --by values than the tool can hold");
        // The size is read before the insertion, so numbers run 0, 1, 2 without gaps.
        found = numbers_.emplace(std::string(name), static_cast<std::uint32_t>(numbers_.size())).first;
        // The per-symbol arrays must grow together, as the new number indexes all of them. Growth
        // may move the states, so no pointer into them may be kept across this call.
        states_.insert(states_.end(), fresh_.begin(), fresh_.end());
        if (!warmup_.empty()) taken_.insert(taken_.end(), valuesPerRow_, 0);
        rowsOf_.push_back(0);
        startOf_.push_back(0);
    }
    lastName_.assign(name);
    lastNumber_ = found->second;
    // Without this flag, an empty first name would match the initially empty lastName_ and get
    // number 0 with no states made.
    haveLast_ = true;
    return lastNumber_;
}

// Continues one symbol's states over `count` consecutive samples. With one value a row,
// `outputStride` is the whole batch's row count, not `count`: in a batch of 5 rows, a run starting
// at place 3 writes column 1 from 3 + 1 * 5 = 8.
void SymbolFilters::advance(std::uint32_t symbol, const float* input, std::int32_t count, float* output,
                            std::ptrdiff_t outputStride) {
    TwoPoleState* states = states_.data() + static_cast<std::size_t>(symbol) * columns_;
    if (valuesPerRow_ > 1) {
        // A wide file: row t holds one sample of each column's state, the
        // layout the columns path reads and writes in place of a copy.
        const auto width = static_cast<std::ptrdiff_t>(valuesPerRow_);
        for (std::size_t f = 0; f < filters_.size(); ++f)
            library_.advanceColumns(states + f * valuesPerRow_, static_cast<std::int32_t>(valuesPerRow_), input, width,
                                    count, output + f * valuesPerRow_, outputStride);
        return;
    }
    for (const ColumnGroup& group : groups_) {
        const std::size_t size = group.end - group.first;
        if (size == 1) {
            library_.advance(states + group.first, input, count, output + group.first * outputStride);
        } else {
            // A period sweep: every state reads the same samples (input
            // stride 0), several at once in SIMD lanes.
            library_.advanceMany(states + group.first, static_cast<std::int32_t>(size), input, 0, count,
                                 output + group.first * outputStride, outputStride);
        }
    }
}

void SymbolFilters::filter(const std::vector<float>& values, const std::vector<std::uint32_t>& symbols,
                           std::vector<float>& outputs) {
    const std::size_t width = valuesPerRow_;
    const std::size_t count = values.size() / width;
    outputs.resize(count * columns_);
    if (count == 0) return;
    // Between one output column's rows (one value a row), or between rows.
    const auto stride = static_cast<std::ptrdiff_t>(width == 1 ? count : columns_);
    // True while one symbol is known in all, not merely one in this batch.
    if (states_.size() == columns_) {
        // One series: the batch is that series' next samples as they stand.
        advance(0, values.data(), static_cast<std::int32_t>(count), outputs.data(), stride);
        return;
    }

    // Gather each symbol's rows, in file order, into one run of samples.
    touched_.clear();
    // Relies on the counts being zero between batches; the filtering loop below resets them.
    for (const std::uint32_t s : symbols)
        if (rowsOf_[s]++ == 0) touched_.push_back(s);
    std::uint32_t next = 0;
    for (const std::uint32_t s : touched_) {
        startOf_[s] = next;
        next += rowsOf_[s];
    }
    gathered_.resize(count * width);
    placeOf_.resize(count);
    // A stable counting sort: symbols 0, 1, 0, 1, 1 have starts 0 and 2, and their rows go to
    // places 0, 2, 1, 3, 4.
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint32_t place = startOf_[symbols[r]]++;
        placeOf_[r] = place;
        for (std::size_t j = 0; j < width; ++j) gathered_[place * width + j] = values[r * width + j];
    }

    gatheredOutputs_.resize(count * columns_);
    for (const std::uint32_t s : touched_) {
        const std::uint32_t rows = rowsOf_[s];
        // Placing the rows moved each start to its run's end, so the row count is taken off again:
        // 5 - 3 = 2 for symbol 1 above.
        const std::uint32_t start = startOf_[s] - rows;
        advance(s, gathered_.data() + start * width, static_cast<std::int32_t>(rows),
                gatheredOutputs_.data() + (width == 1 ? start : start * columns_), stride);
        rowsOf_[s] = 0;
    }

    // Back to file order.
    if (width > 1) {
        for (std::size_t r = 0; r < count; ++r)
            std::copy_n(gatheredOutputs_.data() + placeOf_[r] * columns_, columns_, outputs.data() + r * columns_);
        return;
    }
    for (std::size_t k = 0; k < columns_; ++k) {
        const float* from = gatheredOutputs_.data() + k * count;
        float* to = outputs.data() + k * count;
        for (std::size_t r = 0; r < count; ++r) to[r] = from[placeOf_[r]];
    }
}

// Call once per batch, and only with a warm-up tolerance, since the counts do not exist otherwise.
// A second call for the same batch would count its samples twice.
void SymbolFilters::markWarmup(const std::vector<std::uint32_t>& symbols, const std::vector<unsigned char>& missing,
                               std::vector<unsigned char>& blank) {
    const std::size_t width = valuesPerRow_;
    const std::size_t count = symbols.size();
    blank.assign(count * columns_, 0);
    for (std::size_t r = 0; r < count; ++r) {
        std::int64_t* const taken = taken_.data() + static_cast<std::size_t>(symbols[r]) * width;
        for (std::size_t j = 0; j < width; ++j) {
            if (missing[r * width + j] != 0) continue;  // its fields are empty anyway
            // One count serves all filters on this value, as they read the same samples. Numbering
            // starts at 0: a warm-up of 3 blanks samples 0, 1 and 2.
            const std::int64_t sample = taken[j]++;
            for (std::size_t f = 0; f < warmup_.size(); ++f) {
                if (sample >= warmup_[f]) continue;
                const std::size_t k = f * width + j;
                blank[width == 1 ? k * count + r : r * columns_ + k] = 1;
            }
        }
    }
}

}  // namespace twopole_cli
