#include "lexer/LexScanner.h"

namespace tempora {}  // namespace tempora
