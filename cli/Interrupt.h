#pragma once

// Ctrl-C during long work: the first SIGINT sets a flag that the searches, the sweep and the
// runs read as their stop, so that they end with what they have and say how far they got; it
// also puts back the default action, so that a second Ctrl-C ends the program at once.

#include <atomic>

namespace tempora::cli {

// Installs the handler of SIGINT, unless the program was started with SIGINT ignored.
void catchInterrupt();

// True once SIGINT has arrived (after catchInterrupt).
const std::atomic<bool>& interruptFlag();

}  // namespace tempora::cli
