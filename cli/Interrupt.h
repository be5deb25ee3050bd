#pragma once

// Ctrl-C during long work: the first SIGINT sets a flag that the searches, the sweep and the
// runs read as their stop, so that they end with what they have and say how far they got; it
// also puts back the default action, so that a second Ctrl-C ends the program at once. Outside
// work that reads the flag (an InterruptWatch is alive), SIGINT ends the program as it would
// without the handler.

#include <atomic>

namespace tempora::cli {

// Installs the handler of SIGINT, unless the program was started with SIGINT ignored.
void catchInterrupt();

// True once SIGINT has arrived (after catchInterrupt).
const std::atomic<bool>& interruptFlag();

// While one is alive, the work of the command reads the flag as its stop.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
};

}  // namespace tempora::cli
