// Why a path of this build's processor family is not run here, for the
// tests to say so in their output rather than pass over it in silence.
#pragma once

#include "stream/dispatch/advance_many.hpp"

namespace twopole_test {

// Null when the path runs here, or when it belongs to another processor
// family than this build's (NEON in an x86 build, say), which no host of
// this build could run.
inline const char* whyPathIsMissing(twopole::stream::VectorPath path) noexcept {
    using twopole::stream::VectorPath;
    if (twopole::stream::kernelsFor(path) != nullptr) return nullptr;
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    if (path == VectorPath::Avx2) return "this processor has no AVX2, or the system does not save the ymm state";
    if (path == VectorPath::Avx512)
        return "this processor has no AVX-512 F, DQ and VL, or the system does not save the opmask and zmm state";
#endif
    return nullptr;
}

}  // namespace twopole_test
