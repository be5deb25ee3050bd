// The sort and merge of the exploration's successors: one entry per identity, the largest,
// in the order of the identities, on either side of the size where the radix sort takes
// over, against a map; and a sort told to give up returns with none but the entries it was
// given.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "SortAndMerge.h"

namespace tempora::planner_detail {
namespace {

constexpr std::uint64_t IDENTITY = (std::uint64_t{1} << 40) - 1;  // payload bits above

std::vector<std::uint64_t> entriesOf(std::size_t count, std::uint64_t keys, std::mt19937_64& random) {
    std::vector<std::uint64_t> entries(count);
    for (std::uint64_t& entry : entries) {
        // Few distinct keys, so that many repeat; keys spread over all of the identity's bits.
        const std::uint64_t key = (random() % keys) * 0x9e3779b97f4a7c15ULL & IDENTITY;
        entry = key | (random() % 64) << 40;
    }
    return entries;
}

TEST(SortAndMerge, KeepsTheLargestEntryOfEveryIdentityInOrder) {
    std::mt19937_64 random(7);
    for (const std::size_t count : {0, 1, 2, 1023, 1024, 1025, 5000, 200000}) {
        for (const std::uint64_t keys : {std::uint64_t{3}, std::uint64_t{count / 2 + 1}, std::uint64_t{1} << 40}) {
            std::vector<std::uint64_t> entries = entriesOf(count, keys, random);
            std::map<std::uint64_t, std::uint64_t> largest;
            for (const std::uint64_t entry : entries) {
                std::uint64_t& kept = largest[entry & IDENTITY];
                kept = std::max(kept, entry);
            }
            std::vector<std::uint64_t> expected;
            for (const auto& [key, entry] : largest) {
                expected.push_back(entry);
            }
            std::vector<std::uint64_t> scratch;
            sortAndMerge(entries, scratch, IDENTITY);
            EXPECT_EQ(entries, expected) << count << " entries of " << keys << " keys";
        }
    }
}

TEST(SortAndMerge, ASortToldToGiveUpKeepsOnlyEntriesItWasGiven) {
    std::mt19937_64 random(11);
    const std::vector<std::uint64_t> given = entriesOf(150000, 1000, random);
    std::map<std::uint64_t, int> times;
    for (const std::uint64_t entry : given) {
        ++times[entry];
    }
    // Giving up at every look in turn: while counting, in each pass of the radix sort (its
    // halves swapped or not), while merging, and never.
    for (int giveUpAt = 1; giveUpAt <= 40; ++giveUpAt) {
        int looks = 0;
        std::vector<std::uint64_t> entries = given;
        std::vector<std::uint64_t> scratch;
        sortAndMerge(entries, scratch, IDENTITY, [&looks, giveUpAt] { return ++looks >= giveUpAt; });
        EXPECT_LE(looks, giveUpAt);
        std::map<std::uint64_t, int> left = times;
        for (const std::uint64_t entry : entries) {
            ASSERT_GT(left[entry]--, 0) << "giving up at look " << giveUpAt << ": an entry it was not given";
        }
    }
}

}  // namespace
}  // namespace tempora::planner_detail
