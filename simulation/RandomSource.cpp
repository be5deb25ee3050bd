/*
 * Hands every caller one shared generator, constructed on the first call.
 */
#include "tempora/simulation/RandomSource.h"

namespace tempora {

RandomSource& globalRandomSource() {
    static RandomSource source;
    return source;
}

}  // namespace tempora
