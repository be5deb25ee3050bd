#include "Interrupt.h"

#include <csignal>

namespace tempora::cli {

namespace {

// A lock-free atomic is what a signal handler may store to.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> interrupted{false};
std::atomic<int> watches{0};

extern "C" void onInterrupt(int signal) {
    if (watches.load() == 0) {
        // No work reads the flag: the default action, as without the handler (the handler is
        // reset already).
        std::raise(signal);
        return;
    }
    interrupted.store(true, std::memory_order_relaxed);
}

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

InterruptWatch::InterruptWatch() { watches.fetch_add(1); }

InterruptWatch::~InterruptWatch() { watches.fetch_sub(1); }

}  // namespace tempora::cli
