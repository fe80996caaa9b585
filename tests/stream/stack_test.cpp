// The stack that the module's calls take, on every SIMD path this processor
// runs: each call runs on a thread of its own whose stack the test lays out,
// painted with a pattern and ending in a page that faults, with exactly the
// documented figure plus a small margin of room below the call.  A call that
// takes more crashes the run; one that fits reports its deepest byte, which
// must lie within the figure.
//
// The path is the one TWOPOLE_SIMD names, chosen once a process, so each
// path runs in a child process of its own, forked before the module is first
// called.  The paths are those the build has and this processor runs.
//
//   twopole_stream_stack_tests [BYTES]
//
// BYTES tries another figure than the documented one, to measure a change.
#include "missing_paths.hpp"
#include "stream/dispatch/advance_many.hpp"
#include "twopole_stream.h"

#include <alloca.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The figures that docs/c-api.md and twopole_stream.h give: the most that
// TwoPoleAdvanceColumns takes (a wide panel's history table, and the frames
// around it), and the most that any other call takes.
constexpr std::size_t ColumnsBytes = 48 * 1024;
constexpr std::size_t OtherCallsBytes = 16 * 1024;
// TwoPoleAdvanceMany's rows on the avx512 path turn 64 rows at a time
// through a time-major tile of 16 samples, beside the chains' spilled
// registers: about 17 KB at most in any build, under a figure that keeps a
// quarter of it spare.
constexpr std::size_t Avx512RowsBytes = 24 * 1024;
// Another figure for every call, from the command line; 0 when none.
std::size_t triedBytes = 0;
// Room beyond it for the thread's own frames above the call.
constexpr std::size_t MarginBytes = 1024;
// A wide panel goes row by row with its history in a table on the stack:
// less than this, and the panel went another way and the case proves nothing.
constexpr std::size_t WidePanelAtLeast = 16 * 1024;

constexpr unsigned char Paint = 0xA5;
// Room for the thread's control block and thread-local storage, which the C
// library keeps at the top of a stack that the caller provides.
constexpr std::size_t ThreadBlockRoom = 256 * 1024;

struct Case {
    const char* name;
    std::function<void()> call;
    std::size_t documented = OtherCallsBytes;
    bool widePanel = false;
    bool manyRows = false;  // TwoPoleAdvanceMany with rows or a sweep

    std::size_t figure() const noexcept { return triedBytes != 0 ? triedBytes : documented; }
};

struct Run {
    const Case* c;
    unsigned char* bottom;  // the lowest byte the thread may use, above the guard page
    std::uintptr_t frame;   // where the call's frames begin
};

// The call, from a frame of its own whose address marks where the call's
// stack begins.
__attribute__((noinline)) void callFromFrame(Run* run) {
    run->frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    run->c->call();
    __asm__ volatile("" ::: "memory");
}

void* threadMain(void* argument) {
    Run* run = static_cast<Run*>(argument);
    // Leave exactly the figure and the margin below this point.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::size_t room = here - reinterpret_cast<std::uintptr_t>(run->bottom);
    const std::size_t keep = run->c->figure() + MarginBytes;
    if (room < keep + 4096) std::abort();
    volatile unsigned char* spent = static_cast<unsigned char*>(alloca(room - keep));
    spent[0] = Paint;
    callFromFrame(run);
    return nullptr;
}

// Runs the case on a stack of its own; returns the bytes its call used.
std::size_t measure(const Case& c) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t usable = c.figure() + MarginBytes + ThreadBlockRoom;
    const std::size_t size = page + (usable + page - 1) / page * page;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) std::abort();
    unsigned char* base = static_cast<unsigned char*>(mapped);
    if (mprotect(base, page, PROT_NONE) != 0) std::abort();
    unsigned char* bottom = base + page;
    std::memset(bottom, Paint, size - page);

    Run run{&c, bottom, 0};
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstack(&attributes, bottom, size - page) != 0 ||
        pthread_create(&thread, &attributes, threadMain, &run) != 0 || pthread_join(thread, nullptr) != 0)
        std::abort();
    pthread_attr_destroy(&attributes);

    const unsigned char* deepest = bottom;
    while (*deepest == Paint) ++deepest;
    munmap(mapped, size);
    return run.frame - reinterpret_cast<std::uintptr_t>(deepest);
}

std::vector<float> prices(std::size_t n, unsigned seed) {
    std::vector<float> x(n);
    double level = 100.0;
    std::uint32_t r = seed * 2654435761u + 1;
    for (float& v : x) {
        r = r * 1664525u + 1013904223u;
        level += (static_cast<double>(r >> 8) / 16777216.0 - 0.5) * 0.8;
        v = static_cast<float>(level);
    }
    return x;
}

// `n` fresh states of one routine and policy, their periods cycling through
// `periods` values (1: one period).
std::vector<TwoPoleState> fresh(std::int32_t n, std::int32_t routine, std::int32_t policy, std::int32_t periods) {
    std::vector<TwoPoleState> states(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k)
        if (TwoPoleStart(&states[k], routine, 20 + k % periods, policy) != TWOPOLE_OK) std::abort();
    return states;
}

std::vector<float> withGaps(std::vector<float> x) {
    for (std::size_t i = 3; i < x.size(); i += 17) x[i] = std::nanf("");
    return x;
}

// A panel of `n` columns through TwoPoleAdvanceColumns, `rows` rows.
Case columns(const char* name, std::int32_t n, std::int32_t rows, std::int32_t routine, std::int32_t policy,
             std::int32_t periods, bool wide) {
    return {name, [=] {
                std::vector<TwoPoleState> states = fresh(n, routine, policy, periods);
                std::vector<float> panel = withGaps(prices(static_cast<std::size_t>(n) * rows, 3));
                std::vector<float> out(panel.size());
                TwoPoleAdvanceColumns(states.data(), n, panel.data(), n, rows, out.data(), n);
                // Again, in place and past the seeds.
                TwoPoleAdvanceColumns(states.data(), n, panel.data(), n, rows, panel.data(), n);
            },
            ColumnsBytes, wide};
}

// States side by side through TwoPoleAdvanceMany, a sweep (input stride 0)
// or rows of their own; the routines mixed or SuperSmoother alone, the
// periods cycling through `periods` values.
Case many(const char* name, std::int32_t n, std::int32_t count, bool sweep, std::int32_t policy, bool mixed,
          std::int32_t periods) {
    return {name, [=] {
                std::vector<TwoPoleState> states(static_cast<std::size_t>(n));
                for (std::int32_t k = 0; k < n; ++k) {
                    const std::int32_t routine = mixed && k % 3 == 1 ? TWOPOLE_HIGHPASS : TWOPOLE_SUPER_SMOOTHER;
                    if (TwoPoleStart(&states[k], routine, 5 + k % periods, policy) != TWOPOLE_OK) std::abort();
                }
                const std::ptrdiff_t stride = sweep ? 0 : count;
                std::vector<float> input = prices(sweep ? count : static_cast<std::size_t>(n) * count, 5);
                if (policy == TWOPOLE_NAN_SKIP) input = withGaps(input);
                std::vector<float> out(static_cast<std::size_t>(n) * count);
                TwoPoleAdvanceMany(states.data(), n, input.data(), stride, count, out.data(), count);
                TwoPoleAdvanceMany(states.data(), n, input.data(), stride, count, out.data(), count);
            },
            OtherCallsBytes, false, true};
}

// One new sample for each state, both layouts.
Case live(const char* name, std::int32_t n) {
    return {name, [=] {
                std::vector<TwoPoleState> states(static_cast<std::size_t>(n));
                for (std::int32_t k = 0; k < n; ++k)
                    if (TwoPoleStart(&states[k], 1 + k % 2, 10 + k % 7, k % 5 == 0) != TWOPOLE_OK) std::abort();
                std::vector<float> bar = prices(static_cast<std::size_t>(n), 7), out(bar.size());
                for (int t = 0; t < 4; ++t) {
                    TwoPoleAdvanceMany(states.data(), n, bar.data(), 1, 1, out.data(), 1);
                    TwoPoleAdvanceColumns(states.data(), n, bar.data(), n, 1, out.data(), n);
                }
            }};
}

// One state: in pieces, peeked at, saved and loaded.
Case single(const char* name) {
    return {name, [] {
                TwoPoleState s;
                if (TwoPoleStart(&s, TWOPOLE_HIGHPASS, 48, TWOPOLE_NAN_SKIP) != TWOPOLE_OK) std::abort();
                std::vector<float> x = withGaps(prices(5000, 9)), y(x.size());
                TwoPoleAdvance(&s, x.data(), 1000, y.data());
                TwoPoleAdvance(&s, x.data() + 1000, 4000, x.data() + 1000);
                unsigned char bytes[TWOPOLE_SAVED_SIZE];
                TwoPoleSave(&s, bytes);
                if (TwoPoleLoad(&s, bytes, sizeof bytes) != TWOPOLE_OK || std::isnan(TwoPolePeek(&s, 100.0f))) std::abort();
            }};
}

std::vector<Case> cases() {
    using std::int32_t;
    const int32_t H = TWOPOLE_HIGHPASS, S = TWOPOLE_SUPER_SMOOTHER, P = TWOPOLE_NAN_PROPAGATE, K = TWOPOLE_NAN_SKIP;
    std::vector<Case> all;
    all.push_back(single("one state"));
    all.push_back(many("rows", 64, 2000, false, P, true, 64));
    all.push_back(many("rows, skip", 64, 2000, false, K, true, 64));
    all.push_back(many("rows, SuperSmoother, one period", 64, 2000, false, P, false, 1));
    all.push_back(many("rows, one period", 64, 2000, false, P, true, 1));
    all.push_back(many("sweep", 100, 2000, true, P, false, 100));
    all.push_back(many("sweep, skip", 100, 2000, true, K, true, 100));
    all.push_back(live("live", 5000));
    all.push_back(columns("columns", 64, 500, S, P, 1, false));
    all.push_back(columns("columns, mixed periods, skip", 200, 500, H, K, 9, false));
    // Wide panels, row by row: each kind, its table as full as it gets.
    all.push_back(columns("wide panel, Highpass", 1000, 64, H, P, 1, true));
    all.push_back(columns("wide panel, Highpass, skip", 1000, 64, H, K, 1, true));
    all.push_back(columns("wide panel, SuperSmoother", 1700, 64, S, P, 1, true));
    all.push_back(columns("wide panel, SuperSmoother, skip", 1024, 64, S, K, 1, true));
    all.push_back(columns("wide panel, mixed periods", 600, 64, H, P, 9, true));
    all.push_back(columns("wide panel, 256 states", 256, 64, S, K, 3, true));
    return all;
}

// In a child: every case on the path that TWOPOLE_SIMD names.
int runPath(const char* path) {
    const char* chosen = twopole::stream::pathName(twopole::stream::selectedPath());
    if (std::strcmp(chosen, path) != 0) {
        std::printf("%s: the module chose %s instead\n", path, chosen);
        return 1;
    }
    int failures = 0;
    for (Case c : cases()) {
        if (c.manyRows && std::strcmp(path, "avx512") == 0) c.documented = Avx512RowsBytes;
        const std::size_t used = measure(c);
        const bool fits = used <= c.figure();
        const bool shows = !c.widePanel || used >= WidePanelAtLeast;
        std::printf("%-9s %-34s %6zu bytes of %6zu%s%s\n", path, c.name, used, c.figure(),
                    fits ? "" : "  MORE THAN THE FIGURE", shows ? "" : "  (not row by row?)");
        failures += !fits || !shows;
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) triedBytes = std::strtoul(argv[1], nullptr, 10);
    std::printf("each call on a thread with its figure of stack below it, and %zu bytes more\n", MarginBytes);
    int passed = 0, failed = 0;
    for (twopole::stream::VectorPath p : twopole::stream::AllPaths) {
        const char* path = twopole::stream::pathName(p);
        if (twopole::stream::kernelsFor(p) == nullptr) {
            if (const char* why = twopole_test::whyPathIsMissing(p)) std::printf("%s: SKIPPED: %s\n", path, why);
            continue;
        }
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) return 2;
        if (child == 0) {
            // Each line as it comes, so that a crash keeps the lines before it.
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            setenv("TWOPOLE_SIMD", path, 1);
            std::_Exit(runPath(path));
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child) return 2;
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (WIFSIGNALED(status))
            std::printf("%s: the child died of signal %d: the call after the last line above took more than "
                        "its figure of stack and the margin\n",
                        path, WTERMSIG(status));
        (ok ? passed : failed) += 1;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
