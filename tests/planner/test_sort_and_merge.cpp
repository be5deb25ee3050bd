// The sort and merge of the exploration's successors: one entry per identity, the largest,
// in the order of the identities, on either side of the size where the radix sort takes
// over, against a map; a sort told to give up returns with none but the entries it was
// given; and the radix sort split into slices on threads gives the order of a stable sort.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "SortAndMerge.h"
#include "tempora/util/PassThreads.h"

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

TEST(RadixSort, InSlicesOnThreadsGivesTheOrderOfAStableSort) {
    std::mt19937_64 random(5);
    detail::PassThreads threads(4);
    const auto onThreads = [&threads](unsigned parts, const auto& task) {
        threads.run(parts, std::function<void(unsigned)>(std::cref(task)));
    };
    struct Entry {
        std::uint64_t key;
        std::uint32_t given;  // its place among the entries given
    };
    const auto keyOf = [](const Entry& entry) { return entry.key; };
    for (const std::size_t count : {2, 3, 7, 1000, 100000}) {
        for (const unsigned bits : {1u, 11u, 12u, 33u}) {
            std::vector<Entry> entries(count);
            for (std::size_t k = 0; k < count; ++k) {
                // Keys drawn from few values, so that many repeat and their order shows.
                entries[k] =
                    Entry{(random() % 50) * 0x9e3779b97f4a7c15ULL >> (64 - bits), static_cast<std::uint32_t>(k)};
            }
            std::vector<Entry> expected = entries;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const Entry& x, const Entry& y) { return x.key < y.key; });
            for (const unsigned parts : {2u, 3u, 4u, 7u}) {
                std::vector<Entry> sorted = entries;
                std::vector<Entry> scratch;
                ASSERT_TRUE(radixSort(sorted, scratch, bits, keyOf, NeverAbandoned{}, parts, onThreads));
                ASSERT_EQ(sorted.size(), expected.size());
                for (std::size_t k = 0; k < count; ++k) {
                    ASSERT_TRUE(sorted[k].key == expected[k].key && sorted[k].given == expected[k].given)
                        << count << " entries of " << bits << " bits in " << parts << " slices: wrong at " << k;
                }
            }
        }
    }
    // Told to give up in the middle, it keeps what it was given.
    std::vector<Entry> given(200000);
    for (std::size_t k = 0; k < given.size(); ++k) {
        given[k] = Entry{random() >> 40, static_cast<std::uint32_t>(k)};
    }
    for (int giveUpAt = 1; giveUpAt <= 12; ++giveUpAt) {
        std::atomic<int> looks{0};
        std::vector<Entry> entries = given;
        std::vector<Entry> scratch;
        radixSort(
            entries, scratch, 24, keyOf, [&looks, giveUpAt] { return ++looks >= giveUpAt; }, 3, onThreads);
        std::vector<std::uint32_t> places;
        for (const Entry& entry : entries) {
            places.push_back(entry.given);
        }
        std::sort(places.begin(), places.end());
        for (std::size_t k = 0; k < places.size(); ++k) {
            ASSERT_EQ(places[k], k) << "giving up at look " << giveUpAt << ": not the entries given";
        }
    }
}

}  // namespace
}  // namespace tempora::planner_detail
