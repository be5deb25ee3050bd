// A simulation source that reaches across into the exact probability beside it.
#include <tempora/exact/ExactProbability.h>
