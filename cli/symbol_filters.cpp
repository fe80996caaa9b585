#include "symbol_filters.hpp"

#include "cli_error.hpp"

#include <limits>

namespace twopole_cli {

SymbolFilters::SymbolFilters(const FilterLibrary& library, const std::vector<FilterRequest>& filters,
                             bool skipMissing)
    : library_(library),
      filters_(filters),
      nanPolicy_(skipMissing ? TWOPOLE_NAN_SKIP : TWOPOLE_NAN_PROPAGATE),
      columns_(filters.size()),
      fresh_(filters.size()) {
    for (std::size_t k = 0; k < columns_; ++k) {
        const std::int32_t routine =
            filters[k].routine == Routine::Highpass ? TWOPOLE_HIGHPASS : TWOPOLE_SUPER_SMOOTHER;
        if (library.start(&fresh_[k], routine, filters[k].period, nanPolicy_) != TWOPOLE_OK)
            throw failure("the library " + library.description() + " refuses to start " + filters[k].heading());
        if (k == 0 || filters[k].option != filters[k - 1].option)
            groups_.push_back({k, k + 1});
        else
            groups_.back().end = k + 1;
    }
}

std::uint32_t SymbolFilters::symbol(std::string_view name) {
    // Files in long format usually hold each symbol's rows together.
    if (haveLast_ && name == lastName_) return lastNumber_;
    auto found = numbers_.find(name);
    if (found == numbers_.end()) {
        if (numbers_.size() >= std::numeric_limits<std::uint32_t>::max())
            throw usageError("more distinct --by values than the tool can hold");
        found = numbers_.emplace(std::string(name), static_cast<std::uint32_t>(numbers_.size())).first;
        states_.insert(states_.end(), fresh_.begin(), fresh_.end());
        rowsOf_.push_back(0);
        startOf_.push_back(0);
    }
    lastName_.assign(name);
    lastNumber_ = found->second;
    haveLast_ = true;
    return lastNumber_;
}

void SymbolFilters::advance(std::uint32_t symbol, const float* input, std::int32_t count, float* output,
                            std::ptrdiff_t outputStride) {
    TwoPoleState* states = states_.data() + static_cast<std::size_t>(symbol) * columns_;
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
    const std::size_t count = values.size();
    outputs.resize(count * columns_);
    if (count == 0) return;
    const auto stride = static_cast<std::ptrdiff_t>(count);
    if (states_.size() == columns_) {
        // One series: the batch is that series' next samples as they stand.
        advance(0, values.data(), static_cast<std::int32_t>(count), outputs.data(), stride);
        return;
    }

    // Gather each symbol's rows, in file order, into one run of samples.
    touched_.clear();
    for (const std::uint32_t s : symbols)
        if (rowsOf_[s]++ == 0) touched_.push_back(s);
    std::uint32_t next = 0;
    for (const std::uint32_t s : touched_) {
        startOf_[s] = next;
        next += rowsOf_[s];
    }
    gathered_.resize(count);
    placeOf_.resize(count);
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint32_t place = startOf_[symbols[r]]++;
        placeOf_[r] = place;
        gathered_[place] = values[r];
    }

    gatheredOutputs_.resize(count * columns_);
    for (const std::uint32_t s : touched_) {
        const std::uint32_t rows = rowsOf_[s];
        const std::uint32_t start = startOf_[s] - rows;
        advance(s, gathered_.data() + start, static_cast<std::int32_t>(rows), gatheredOutputs_.data() + start, stride);
        rowsOf_[s] = 0;
    }

    // Back to file order.
    for (std::size_t k = 0; k < columns_; ++k) {
        const float* from = gatheredOutputs_.data() + k * count;
        float* to = outputs.data() + k * count;
        for (std::size_t r = 0; r < count; ++r) to[r] = from[placeOf_[r]];
    }
}

}  // namespace twopole_cli
