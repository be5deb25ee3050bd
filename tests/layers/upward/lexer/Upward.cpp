// A lexer source that reaches up into the planner.
#include "tempora/planner/Planner.h"
