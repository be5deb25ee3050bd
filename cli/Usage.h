#pragma once

#include <ostream>

namespace tempora::cli {

// The help text of tempora-cli.
void writeUsage(std::ostream& out);

}  // namespace tempora::cli
