// Prints the saved-states fixture, tests/data/saved_states.inc, as this
// platform records it:
//
//   build/release/bin/saved-states-fixture > tests/data/saved_states.inc
//
// It was written on x86-64 Linux (glibc, a processor with FMA); every other
// platform's test loads those bytes and records them again.
#include "stream/saved_states_recorder.hpp"

#include <cinttypes>
#include <cstdio>

int main() {
    std::printf("// Written by tools/saved-states-fixture on x86-64 Linux; do not edit.\n"
                "// {routine, policy, period}, the saved bytes after %" PRId32 " samples, the next ten outputs' bits.\n",
                twopole_test::SavedAfter);
    for (std::int32_t period : twopole_test::SavedStatePeriods)
        for (std::int32_t routine : {TWOPOLE_HIGHPASS, TWOPOLE_SUPER_SMOOTHER})
            for (std::int32_t policy : {TWOPOLE_NAN_PROPAGATE, TWOPOLE_NAN_SKIP}) {
                const auto r = twopole_test::recordSavedState({routine, policy, period});
                std::printf("{{%" PRId32 ", %" PRId32 ", %" PRId32 "},\n {", routine, policy, period);
                for (std::size_t i = 0; i < r.bytes.size(); ++i)
                    std::printf("%s0x%02X", i == 0 ? "" : i % 16 == 0 ? ",\n  " : ", ", r.bytes[i]);
                std::printf("},\n {");
                for (std::size_t i = 0; i < r.nextOutputs.size(); ++i)
                    std::printf("%s0x%08" PRIX32 "U", i == 0 ? "" : ", ", r.nextOutputs[i]);
                std::printf("}},\n");
            }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
