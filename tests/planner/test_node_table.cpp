// The planner's visited set against std::unordered_map on generated keys: every lookup gives
// the same answer, and every entry keeps its key and the payload written after insertion
// while later insertions move it (a new key takes its home slot), its shard grows or the
// table splits into shards.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "NodeTable.h"

namespace tempora {
namespace {

using planner_detail::NodeTable;

struct Case {
    const char* name;
    std::vector<std::uint64_t> identityMask;  // one per word
    std::uint64_t distinctKeys;               // keys are drawn from this many
    std::uint64_t operations;
};

// The identity of key number i: the bits of i, scrambled, laid into the identity bits of the
// words from the lowest up, so that distinct numbers below 2^(identity bits) give distinct keys.
std::vector<std::uint64_t> keyOf(std::uint64_t i, const std::vector<std::uint64_t>& mask) {
    std::vector<std::uint64_t> key(mask.size(), 0);
    std::uint64_t bits = i ^ (i << 7);  // a bijection on the bits below 2^7 and above
    for (std::size_t w = 0; w < mask.size(); ++w) {
        for (std::uint64_t rest = mask[w]; rest != 0; rest &= rest - 1) {
            key[w] |= (bits & 1u) * (rest & ~(rest - 1));
            bits >>= 1;
        }
    }
    return key;
}

std::uint64_t payloadOf(std::uint64_t i, std::uint64_t mask) { return (i * 0x2545f4914f6cdd1dULL) & ~mask; }

template <std::size_t FixedWords>
void runCase(const Case& c) {
    NodeTable<FixedWords> table(c.identityMask);
    const std::size_t n = c.identityMask.size();
    std::unordered_map<std::uint64_t, std::uint64_t> expected;  // key number -> payload of word 0
    std::vector<std::uint64_t> inserted;
    std::mt19937_64 random(42);

    auto checkAll = [&] {
        for (const std::uint64_t i : inserted) {
            const std::vector<std::uint64_t> key = keyOf(i, c.identityMask);
            const auto probe = table.find(key.data(), table.hash(key.data()));
            ASSERT_TRUE(probe.found) << c.name << ": key " << i << " lost";
            for (std::size_t w = 0; w < n; ++w) {
                ASSERT_EQ(probe.entry[w] & c.identityMask[w], key[w]) << c.name << ": key " << i;
            }
            ASSERT_EQ(probe.entry[0] & ~c.identityMask[0], expected[i]) << c.name << ": payload of key " << i;
        }
    };

    for (std::uint64_t step = 0; step < c.operations; ++step) {
        const std::uint64_t i = random() % c.distinctKeys;
        const std::vector<std::uint64_t> key = keyOf(i, c.identityMask);
        const std::uint64_t h = table.hash(key.data());
        const auto probe = table.find(key.data(), h);
        ASSERT_EQ(probe.found, expected.count(i) == 1) << c.name << ": step " << step;
        if (!probe.found) {
            std::uint64_t* entry = table.insert(probe, key.data(), h);
            const std::uint64_t payload = payloadOf(i, c.identityMask[0]);
            entry[0] |= payload;
            expected[i] = payload;
            inserted.push_back(i);
        }
        if ((step & (step + 1)) == 0) {  // at 1, 3, 7, ... operations
            checkAll();
        }
    }
    checkAll();
    EXPECT_EQ(table.size(), expected.size()) << c.name;
}

TEST(NodeTable, AgreesWithAStandardMapAndKeepsPayloads) {
    const std::uint64_t low40 = (std::uint64_t{1} << 40) - 1;
    const std::vector<Case> oneWord = {
        {"few keys, many lookups", {low40}, 200, 20000},
        {"dense identity of 12 bits", {0xfff}, 4096, 40000},
        {"past the split into shards", {low40}, 200000, 300000},
        {"identity in scattered bits", {0x5555555555555555ULL}, 50000, 100000},
    };
    for (const Case& c : oneWord) {
        runCase<1>(c);
    }
    runCase<2>({"two words", {low40, 0xffff}, 60000, 120000});
    runCase<0>({"three words", {0xff, 0x7fffffffffffffffULL, 0x3}, 60000, 120000});
}

}  // namespace
}  // namespace tempora
