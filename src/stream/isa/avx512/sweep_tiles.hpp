// A sweep's outputs on the AVX-512 lanes: each chain's eight samples of its
// eight lanes go into a tile of their own, 256 bytes, and are turned to the
// lanes' rows with four 512-bit loads, eight in-lane shuffles and four that
// cross the register's 128-bit quarters.  A time-major tile, turned as the
// AVX2 lanes turn theirs, takes four times the loads and a blend a row; the
// turn sits between the recursion's steps, where each op it saves is time.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace twopole::stream::avx512 {

inline constexpr int SweepSamples = 8;

// Sample k of a chain's tile goes to slot sweepSlot(k), eight floats a slot,
// so that each 512-bit load holds samples [m | m + 4].
constexpr int sweepSlot(int k) noexcept { return (k & 3) * 2 + (k >> 2); }

// One chain's tile to its eight rows at t, eight samples each.  Every row is
// written (a sweep's padding lanes write their first lane's row, with the
// same outputs), so the stores take no test.  Within each 128-bit quarter, a
// turn of four by four takes [m | m + 4] for m = 0..3 to, in register l,
// lane l's samples 0-3, lane l + 4's samples 0-3, lane l's 4-7 and lane
// l + 4's 4-7; crossing the quarters puts row l in the low half and row
// l + 4 in the high one.
inline void turnSweepTile(const float* tile, float* const* rows, std::ptrdiff_t t) noexcept {
    __m512 a[4];
    for (int m = 0; m < 4; ++m) a[m] = _mm512_load_ps(tile + 16 * m);
    const __m512 t0 = _mm512_unpacklo_ps(a[0], a[1]), t1 = _mm512_unpackhi_ps(a[0], a[1]);
    const __m512 t2 = _mm512_unpacklo_ps(a[2], a[3]), t3 = _mm512_unpackhi_ps(a[2], a[3]);
    const __m512 c[4] = {_mm512_shuffle_ps(t0, t2, 0x44), _mm512_shuffle_ps(t0, t2, 0xEE),
                         _mm512_shuffle_ps(t1, t3, 0x44), _mm512_shuffle_ps(t1, t3, 0xEE)};
    for (int l = 0; l < 4; ++l) {
        const __m512 e = _mm512_shuffle_f32x4(c[l], c[l], _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_ps(rows[l] + t, _mm512_castps512_ps256(e));
        _mm256_storeu_ps(rows[l + 4] + t, _mm512_extractf32x8_ps(e, 1));
    }
}

}  // namespace twopole::stream::avx512
