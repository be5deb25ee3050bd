#pragma once

#include <istream>
#include <ostream>

#include "tempora/simulation/RandomSource.h"

namespace tempora {

// The interactive dialogue: loads and reports the default instance "testInstance.txt",
// runs two simulations of it, then loads further instances until "QUIT", the end of the
// input or a granularity scale out of range. Returns the exit code (always 0).
int runConsole(std::istream& in, std::ostream& out, RandomSource& random = globalRandomSource());

}  // namespace tempora
