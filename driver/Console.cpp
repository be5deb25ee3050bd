/*
 * Leaves its arguments unused, builds an instance and returns 0.
 */
#include "driver/Console.h"

#include "instance/TemporalInstance.h"

namespace tempora {

int runConsole(std::istream&, std::ostream&, RandomSource&) {
    TemporalInstance myInstance;
    return 0;
}

}  // namespace tempora
