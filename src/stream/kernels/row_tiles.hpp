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

// The rows of Size states as the columns kernel's source of rows, through
// tiles of Block samples: lane m's state is states[m], its samples start at
// input[m] and its outputs go to output[m] (null: a padding lane, whose
// outputs are dropped).  Each block is read whole before any of its outputs
// is written, so a row may be its own output.
template <class L, int Size, std::int32_t Block>
struct TileRows {
    static constexpr std::int32_t PrefetchAhead = 256;  // samples
    TwoPoleState* const* states;
    const float* const* input;
    float* const* output;
    float* tile;

    TwoPoleState* state(std::int32_t m) const noexcept { return states[m]; }
    std::int32_t blockEnd(std::int32_t t, std::int32_t to) const noexcept { return smaller(t + Block, to); }

    RowCursor open(std::int32_t from, std::int32_t end) const noexcept {
        constexpr int W = L::Width;
        for (int v = 0; v < Size / W; ++v) {
            const float* const* rows = input + v * W;
            float* const* outputs = output + v * W;
            std::int32_t t = from;
            for (; t + L::TileSamples <= end; t += L::TileSamples) {
                // The prefetchers do not follow many rows at once: each row's
                // lines a few blocks ahead are asked for, inputs and outputs.
                if (t % CacheLineFloats == 0)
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

// A full group of the rows kernel: `steps` samples of each lane's row
// through tiles, the states read and written where they are (padding lanes
// share a copy of the first state that the caller keeps).
//
// The tile (Block samples of Size floats) is on the stack, and with the
// chains' spilled registers it sets the stack that the call takes: 16
// samples of 64 lanes is 4 KB.  The block's turns are inlined into the
// chains' loop, where they take only the registers they need; the cost of
// shorter blocks is the chains' registers saved and restored around each.
template <class L, int Chains, bool Highpass, bool Skip, int Size>
void runThroughTiles(TwoPoleState* const* states, const float* const* input, float* const* output,
                     std::int32_t steps) noexcept {
    constexpr std::int32_t Block = 16;
    alignas(64) float tile[Block * Size];
    const Columns c{nullptr, nullptr, 0, nullptr, 0};
    const TileRows<L, Size, Block> rows{states, input, output, tile};
    runColumnChains<L, Chains, Highpass, Skip>(Chains, c, 0, 0, steps, rows);
}

}  // namespace TWOPOLE_LANE_NAMESPACE
}  // namespace twopole::stream
