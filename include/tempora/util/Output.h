#pragma once

// Output conventions shared by every layer.

#include <ostream>

namespace tempora {

// Every line end of the system's output: a newline, then a flush.
inline void endLine(std::ostream& out) {
    out << '\n';
    out.flush();
}

// A stream that takes everything and keeps nothing (one per thread, so that its state bits
// are never shared).
inline std::ostream& discardStream() {
    thread_local std::ostream discard(nullptr);
    return discard;
}

}  // namespace tempora
