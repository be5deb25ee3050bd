#include "Interrupt.h"

#include <csignal>

namespace tempora::cli {

namespace {

// A lock-free atomic is what a signal handler may store to.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

}  // namespace

void catchInterrupt() {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    if (before.sa_handler == SIG_IGN) {
        // Started to ignore it (a background job, nohup): Ctrl-C is not meant for us.
        return;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

const std::atomic<bool>& interruptFlag() { return interrupted; }

}  // namespace tempora::cli
