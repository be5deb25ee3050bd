#pragma once

// The shipped examples (examples/ under TEMPORA_SOURCE_DIR, which every test executable is
// given) as paths and as loaded instances.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tempora/instance/TemporalInstance.h"

namespace tempora::testing {

inline std::filesystem::path examplePath(const std::string& name) {
    return std::filesystem::path(TEMPORA_SOURCE_DIR) / "examples" / name;
}

// examples/NAME loaded without echo or messages. An example that cannot be read stops the
// program: the tree the tests run on is broken.
inline TemporalInstance loadExample(const std::string& name) {
    TemporalInstance instance;
    if (!instance.load(LoadSource::file(examplePath(name))).loaded) {
        std::cerr << "cannot read the example " << examplePath(name) << '\n';
        std::abort();
    }
    return instance;
}

}  // namespace tempora::testing
