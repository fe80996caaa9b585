#include "interrupt_cleanup.hpp"

#include <csignal>
#include <cstring>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace twopole_cli {

#if defined(_WIN32)

// Windows deletes the temporary file itself when the process ends, however
// it ends: it is opened marked for deletion on close (output_file.cpp).
void installInterruptCleanup() {}
void setFileToRemoveOnInterrupt(const char*) {}

#else

namespace {

// Read by the handler: only a fixed buffer and a flag, set with signals
// blocked, so that the handler never sees half a path.
char fileToRemove[4096];
volatile std::sig_atomic_t haveFileToRemove = 0;

extern "C" void removeAndReraise(int signal) {
    if (haveFileToRemove) unlink(fileToRemove);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(signal, &defaults, nullptr);
    raise(signal);
}

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

class BlockedSignals {
public:
    BlockedSignals() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : HandledSignals) sigaddset(&blocked, signal);
        sigprocmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~BlockedSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

}  // namespace

void installInterruptCleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal : HandledSignals) {
        struct sigaction existing {};
        sigaction(signal, nullptr, &existing);
        if (existing.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = removeAndReraise;
        sigemptyset(&handler.sa_mask);
        for (const int other : HandledSignals) sigaddset(&handler.sa_mask, other);
        sigaction(signal, &handler, nullptr);
    }
}

void setFileToRemoveOnInterrupt(const char* path) {
    const BlockedSignals blocked;
    if (path == nullptr || std::strlen(path) >= sizeof fileToRemove) {
        haveFileToRemove = 0;
        return;
    }
    std::strcpy(fileToRemove, path);
    haveFileToRemove = 1;
}

#endif

}  // namespace twopole_cli
