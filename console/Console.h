#pragma once

#include <iostream>

#include "simulation/RandomSource.h"

namespace tempora {

// The interactive dialogue: loads and reports the default instance "testInstance.txt",
// runs two simulations of it, then loads further instances until "QUIT", the end of the
// input or a granularity scale out of range. Returns the exit code (always 0).
int runConsole(std::istream& in = std::cin, std::ostream& out = std::cout,
               RandomSource& random = globalRandomSource());

}  // namespace tempora
