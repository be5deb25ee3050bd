#include "instance/TemporalInstance.h"

namespace tempora {}  // namespace tempora
