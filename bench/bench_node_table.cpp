// The planner's visited set (planner/NodeTable.h), and abseil's flat_hash_set beside it where
// abseil is installed (TEMPORA_BENCH_ABSEIL), on the work the search gives it: every key is looked up about ten times
// and inserted at its first miss, with its trace written in the entry's upper bits, which play no part in hashing and
// comparing. Keys are 40-bit identities, the width of a node of the 2^23 whole-space search. Lookups go to keys
// inserted earlier: in "uniform", any of them alike; in "recent", as in the depth-first search, one inserted 2^k keys
// ago for k drawn evenly from 0 up to the log of the keys inserted, so that most lookups find keys entered shortly
// before.
//
// Counters: operations_per_second (lookups and inserts) and alloc_bytes_per_entry (peak of
// the bytes live in operator new during the run, counted by bench/CountingAllocator.cpp).

#include <benchmark/benchmark.h>

#ifdef TEMPORA_BENCH_ABSEIL
#include <absl/container/flat_hash_set.h>
#endif

#include <bit>
#include <cstdint>
#include <vector>

#include "CountingAllocator.h"
#include "NodeTable.h"

namespace {

constexpr std::uint64_t IDENTITY = (std::uint64_t{1} << 40) - 1;
constexpr int LOOKUPS_PER_KEY = 10;

std::uint64_t keyOf(std::uint64_t i) { return tempora::planner_detail::mixBits(i * 0x9e3779b97f4a7c15ULL) & IDENTITY; }

// The key asked for at step s of the run: a fresh one every LOOKUPS_PER_KEY steps, else one
// asked for before.
template <class FindOrInsert>
std::uint64_t runWorkload(std::uint64_t numOfKeys, bool recent, FindOrInsert findOrInsert) {
    std::uint64_t inserted = 0;
    std::uint64_t random = 88172645463325252ULL;
    for (std::uint64_t s = 0; s < numOfKeys * LOOKUPS_PER_KEY; ++s) {
        std::uint64_t i = s / LOOKUPS_PER_KEY;
        if (s % LOOKUPS_PER_KEY != 0) {
            random ^= random << 13;
            random ^= random >> 7;
            random ^= random << 17;
            if (recent) {
                const auto span = static_cast<std::uint64_t>(std::bit_width(i + 1));
                const std::uint64_t back = (std::uint64_t{1} << (random % span)) - 1;
                i = back <= i ? i - back : 0;
            } else {
                i = random % (i + 1);
            }
        }
        inserted += findOrInsert(keyOf(i), (s & 0xffffff) << 40) ? 1 : 0;
    }
    return inserted;
}

void report(benchmark::State& state, std::uint64_t numOfKeys, std::size_t peak) {
    state.counters["operations_per_second"] =
        benchmark::Counter(static_cast<double>(numOfKeys * LOOKUPS_PER_KEY) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["alloc_bytes_per_entry"] = static_cast<double>(peak) / static_cast<double>(numOfKeys);
}

// Runs `workload(numOfKeys, recent)` (a fresh set filled by runWorkload; it returns the keys
// inserted) once an iteration, with the peak of the bytes it allocates.
template <class Workload>
void measure(benchmark::State& state, bool recent, Workload workload) {
    const auto numOfKeys = static_cast<std::uint64_t>(state.range(0));
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = tempora::bench::liveBytes();
        tempora::bench::resetPeak();
        benchmark::DoNotOptimize(workload(numOfKeys, recent));
        peak = tempora::bench::peakBytes() - before;
    }
    report(state, numOfKeys, peak);
}

// The sizes every set is measured at.
void keyCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
}

void BM_NodeTable(benchmark::State& state, bool recent) {
    measure(state, recent, [](std::uint64_t numOfKeys, bool recentKeys) {
        tempora::planner_detail::NodeTable<1> table({IDENTITY});
        return runWorkload(numOfKeys, recentKeys, [&table](std::uint64_t key, std::uint64_t payload) {
            const std::uint64_t h = table.hash(&key);
            const auto probe = table.find(&key, h);
            if (probe.found) {
                return false;
            }
            *table.insert(probe, &key, h) |= payload;
            return true;
        });
    });
}

BENCHMARK_CAPTURE(BM_NodeTable, uniform, false)->Apply(keyCounts);
BENCHMARK_CAPTURE(BM_NodeTable, recent, true)->Apply(keyCounts);

#ifdef TEMPORA_BENCH_ABSEIL
// Hashes and compares the identity bits alone, as the node table does.
struct MaskedHash {
    std::size_t operator()(std::uint64_t entry) const { return absl::Hash<std::uint64_t>()(entry & IDENTITY); }
};
struct MaskedEqual {
    bool operator()(std::uint64_t a, std::uint64_t b) const { return (a & IDENTITY) == (b & IDENTITY); }
};

void BM_AbseilFlatHashSet(benchmark::State& state, bool recent) {
    measure(state, recent, [](std::uint64_t numOfKeys, bool recentKeys) {
        absl::flat_hash_set<std::uint64_t, MaskedHash, MaskedEqual> set;
        return runWorkload(numOfKeys, recentKeys, [&set](std::uint64_t key, std::uint64_t payload) {
            return set.insert(key | payload).second;
        });
    });
}

BENCHMARK_CAPTURE(BM_AbseilFlatHashSet, uniform, false)->Apply(keyCounts);
BENCHMARK_CAPTURE(BM_AbseilFlatHashSet, recent, true)->Apply(keyCounts);
#endif

}  // namespace

BENCHMARK_MAIN();
