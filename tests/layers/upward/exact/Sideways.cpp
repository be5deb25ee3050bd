// An exact source that reaches across into the runs beside it, and down into the lexer.
#include "tempora/lexer/LexScanner.h"
#include "tempora/simulation/Estimate.h"
