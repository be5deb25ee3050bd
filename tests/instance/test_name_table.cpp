// The table of names a load keeps (variable ids, the first lines of event names), held
// against a std::map on generated names: with and without room taken first, so that it grows
// many times.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>

#include "NameTable.h"

namespace tempora::detail {
namespace {

TEST(NameTable, AgreesWithAMapOfIndices) {
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{100}, std::size_t{50000}}) {
        std::mt19937 random(static_cast<std::uint32_t>(reserved) + 1);
        NameTable table;
        table.reserve(reserved);
        std::map<std::string, std::size_t> expected;
        for (int step = 0; step < 60000; ++step) {
            // Short and long names, the empty one, and names that share all but their end.
            const unsigned pick = random() % 100;
            std::string name;
            if (pick >= 5) {
                name.append("e").append(std::to_string(random() % 30000));
            } else if (pick > 0) {
                name.append(40, 'n').append(std::to_string(random() % 50));
            }
            const auto seen = expected.find(name);
            const std::optional<std::size_t> found = table.find(name);
            ASSERT_EQ(found.has_value(), seen != expected.end()) << name;
            if (step % 3 == 0) {
                continue;  // a lookup alone
            }
            const auto [index, added] = table.insert(name);
            if (seen == expected.end()) {
                ASSERT_TRUE(added) << name;
                ASSERT_EQ(index, expected.size()) << name;
                expected.emplace(name, index);
            } else {
                ASSERT_FALSE(added) << name;
                ASSERT_EQ(index, seen->second) << name;
                ASSERT_EQ(*found, seen->second) << name;
            }
            ASSERT_EQ(table.size(), expected.size());
        }
    }
}

}  // namespace
}  // namespace tempora::detail
