// The table of event names a load keeps for the duplicate-name finding, held against a
// std::map on generated names: with and without room taken first, so that it grows many times.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>

#include "NameLines.h"

namespace tempora::detail {
namespace {

TEST(NameLines, AgreesWithAMapOfFirstLines) {
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{100}, std::size_t{50000}}) {
        std::mt19937 random(static_cast<std::uint32_t>(reserved) + 1);
        NameLines table;
        table.reserve(reserved);
        std::map<std::string, int> expected;
        for (int line = 1; line <= 60000; ++line) {
            // Short and long names, the empty one, and names that share all but their end.
            const unsigned pick = random() % 100;
            std::string name;
            if (pick >= 5) {
                name.append("e").append(std::to_string(random() % 30000));
            } else if (pick > 0) {
                name.append(40, 'n').append(std::to_string(random() % 50));
            }
            const auto seen = expected.find(name);
            const std::optional<int> first = table.firstLineOrNote(name, line);
            if (seen == expected.end()) {
                ASSERT_FALSE(first) << name << " at " << line;
                expected.emplace(name, line);
            } else {
                ASSERT_TRUE(first) << name << " at " << line;
                ASSERT_EQ(*first, seen->second) << name;
            }
        }
    }
}

}  // namespace
}  // namespace tempora::detail
