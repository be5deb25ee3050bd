// Fuzz target: reading a condition apart from a description. The input up to its first line
// feed is the description's first line, and what follows it the condition, so that the
// variables a condition is read against vary too. A condition read without fault writes back
// to a text that reads to the same masks, and never both requires and forbids a variable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tempora/instance/Condition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t end = bytes.find('\n');
    const std::string_view firstLine = bytes.substr(0, end);
    const std::string_view condition = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);

    tempora::TemporalInstance instance;
    instance.load(
        tempora::LoadSource::text(std::string(firstLine) + "\nGoal: a\nEvent e happens between 1 and 2\nthen a\n"));
    const tempora::ConditionRead read = tempora::readCondition(condition, instance);
    for (const tempora::Diagnostic& found : read.diagnostics) {
        if (found.severity != tempora::Severity::error || found.line != 0 || found.column < 0 ||
            static_cast<std::size_t>(found.column) > condition.size() || found.message.empty()) {
            __builtin_trap();
        }
    }
    if (!read.ok()) {
        return 0;
    }
    if ((read.masks.positive & read.masks.negative) != 0 || (read.masks.positive | read.masks.negative) == 0) {
        __builtin_trap();
    }
    const tempora::ConditionRead again = tempora::readCondition(tempora::conditionText(read.masks, instance), instance);
    if (!again.ok() || again.masks.positive != read.masks.positive || again.masks.negative != read.masks.negative) {
        __builtin_trap();
    }
    return 0;
}
