#include "simulation/Solver.h"

namespace tempora {}  // namespace tempora
