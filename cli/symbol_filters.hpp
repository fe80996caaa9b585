// The filter states of every series in the input: one state per filter
// column per filtered column per symbol (a single symbol without --by),
// continued from one batch of rows to the next, so that each series' outputs
// are bit for bit those of the routine on that series alone.
#pragma once

#include "command_line.hpp"
#include "filter_library.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace twopole_cli {

class SymbolFilters {
public:
    // `skipMissing`: a NaN sample leaves the states untouched (the module's
    // skip policy); otherwise it enters the arithmetic like any value.
    // `valuesPerRow`: how many columns of each row are filtered (a wide file
    // has one per symbol), each a series of its own.
    // `warmupTolerance` (--drop-warmup): each series' leading outputs that
    // may still carry more than that share of the start-up transient, as
    // the library counts them, are marked by markWarmup().
    SymbolFilters(const FilterLibrary& library, const std::vector<FilterRequest>& filters, bool skipMissing,
                  std::size_t valuesPerRow = 1, std::optional<double> warmupTolerance = std::nullopt);

    // The symbol's number, giving it fresh states the first time it is seen.
    std::uint32_t symbol(std::string_view name);

    // Output columns: for each filter in order, one per filtered column.
    std::size_t columnCount() const { return columns_; }
    std::size_t valuesPerRow() const { return valuesPerRow_; }

    // Filters one batch of rows, in file order: row r has the samples
    // values[r * valuesPerRow() + j] of symbol symbols[r].  With one value a
    // row, column k's output for row r goes to outputs[k * rows + r]; with
    // more, outputs[r * columnCount() + k] (a row of a wide file at a time,
    // as the columns path writes them), where column k = f * valuesPerRow()
    // + j is filter f on the row's value j.
    void filter(const std::vector<float>& values, const std::vector<std::uint32_t>& symbols,
                std::vector<float>& outputs);

    bool marksWarmup() const { return !warmup_.empty(); }
    // With a warm-up tolerance: for the batch about to be filtered (rows in
    // the order they are filtered), `blank` laid out as filter() lays out
    // its outputs, nonzero for each output within its series' warm-up.  A
    // missing value skipped is no sample and does not count.
    void markWarmup(const std::vector<std::uint32_t>& symbols, const std::vector<unsigned char>& missing,
                    std::vector<unsigned char>& blank);

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    void advance(std::uint32_t symbol, const float* input, std::int32_t count, float* output,
                 std::ptrdiff_t outputStride);

    const FilterLibrary& library_;
    std::vector<FilterRequest> filters_;
    // Columns [first, end) of one --filter option: a single period runs in one
    // state on its own, a list or range of periods through the many-states path.
    struct ColumnGroup {
        std::size_t first, end;
    };
    std::vector<ColumnGroup> groups_;
    std::int32_t nanPolicy_;
    std::size_t valuesPerRow_;
    std::size_t columns_;
    std::vector<TwoPoleState> fresh_;   // one symbol's states before its first row
    std::vector<TwoPoleState> states_;  // columns_ states per symbol, in symbol order
    std::vector<std::int64_t> warmup_;  // per filter: outputs within the warm-up; empty without
    std::vector<std::int64_t> taken_;   // per symbol, per filtered column: samples taken so far
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> numbers_;
    std::string lastName_;
    std::uint32_t lastNumber_ = 0;
    bool haveLast_ = false;

    // Per batch: each symbol's rows gathered together, and where row r went.
    std::vector<std::uint32_t> rowsOf_;    // per symbol: its rows in this batch
    std::vector<std::uint32_t> startOf_;   // per symbol: its first gathered place
    std::vector<std::uint32_t> touched_;   // the symbols in this batch
    std::vector<std::uint32_t> placeOf_;   // per row: its gathered place
    std::vector<float> gathered_;
    std::vector<float> gatheredOutputs_;
};

}  // namespace twopole_cli
