// A lexer source that reaches up into the planner through angle brackets.
#include <tempora/planner/Plan.h>
#include <vector>
