// Rows through tiles, for lanes that turn whole tiles (L::TileSamples): a
// group of the rows kernel (each state reading a row of its own) run by the
// columns kernel, a block of samples at a time.  Each block of the group's
// rows is turned into a small time-major tile in the first-level cache, the
// columns kernel's chains step through it with the states in registers from
// one block to the next, and the outputs are turned back into the rows.  The
// tile turns are whole-register shuffles, far fewer a sample than turning
// four samples at a time in the block kernel; the steps are the columns
// kernel's, so the bits are the same.
#pragma once

#include "stream/kernels/columns_kernel.hpp"
#include "stream/kernels/kernel_basics.hpp"
#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twopole::stream {
namespace TWOPOLE_LANE_NAMESPACE {

template <class L>
concept TurnsTiles = requires { L::TileSamples; };

// The rows of Size states as the columns kernel's source of rows: sample t
// of lane m at input[m][t], its output to output[m][t] (null: a padding
// lane, whose outputs are dropped).  Each block is read whole before any of
// its outputs is written, so a row may be its own output.
template <class L, int Size>
struct TileRows {
    static constexpr std::int32_t Block = 64;  // samples a block: a tile of Block * Size floats
    static constexpr std::int32_t PrefetchAhead = 256;  // samples
    const float* const* input;
    float* const* output;
    float* tile;

    std::int32_t blockEnd(std::int32_t t, std::int32_t to) const noexcept { return smaller(t + Block, to); }

    // Kept out of line: the chains' registers are saved once around a block,
    // not squeezed by the turns' registers through the whole loop.
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    RowCursor open(std::int32_t from, std::int32_t end) const noexcept {
        constexpr int W = L::Width;
        for (int v = 0; v < Size / W; ++v) {
            const float* const* rows = input + v * W;
            float* const* outputs = output + v * W;
            std::int32_t t = from;
            for (; t + L::TileSamples <= end; t += L::TileSamples) {
                // The prefetchers do not follow many rows at once: each row's
                // lines a few blocks ahead are asked for, inputs and outputs.
                if ((t - from) % CacheLineFloats == 0)
                    for (int l = 0; l < W; ++l) {
                        prefetchLine(rows[l] + t + PrefetchAhead);
                        if (outputs[l] != nullptr) prefetchLine(outputs[l] + t + PrefetchAhead);
                    }
                L::turnIntoTile(rows, t, tile + (t - from) * Size + v * W, Size);
            }
            for (; t < end; ++t)
                for (int l = 0; l < W; ++l) std::memcpy(tile + (t - from) * Size + v * W + l, rows[l] + t, sizeof(float));
        }
        return {tile, tile, Size, Size};
    }

#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void close(std::int32_t from, std::int32_t end) const noexcept {
        constexpr int W = L::Width;
        for (int v = 0; v < Size / W; ++v) {
            float* const* rows = output + v * W;
            std::int32_t t = from;
            for (; t + L::TileSamples <= end; t += L::TileSamples)
                L::turnOutOfTile(tile + (t - from) * Size + v * W, Size, rows, t);
            for (; t < end; ++t)
                for (int l = 0; l < W; ++l)
                    if (rows[l] != nullptr) std::memcpy(rows[l] + t, tile + (t - from) * Size + v * W + l, sizeof(float));
        }
    }
};

// A full group of the rows kernel: its states copied side by side (the
// columns kernel reads neighbouring states), `steps` samples of each row
// through tiles, and the real states (the first `filled`) copied back.
template <class L, int Chains, bool Highpass, bool Skip, int Size>
void runThroughTiles(TwoPoleState* const* states, const float* const* input, float* const* output, int filled,
                     std::int32_t steps) noexcept {
    TwoPoleState local[Size];
    for (int m = 0; m < Size; ++m) local[m] = *states[m];
    alignas(64) float tile[TileRows<L, Size>::Block * Size];
    const Columns c{local, nullptr, 0, nullptr, 0};
    const TileRows<L, Size> rows{input, output, tile};
    runColumnChains<L, Chains, Highpass, Skip>(Chains, c, 0, 0, steps, rows);
    for (int m = 0; m < filled; ++m) *states[m] = local[m];
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
