#include "tempora/simulation/Estimate.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "QuietRun.h"
#include "tempora/simulation/RandomSource.h"

namespace tempora {

namespace {

// What one run gave, as the counting needs it.
enum class RunResult : std::uint8_t { not_run, not_reached, reached };

RunResult resultOf(const QuietRun& run) {
    switch (run.outcome) {
        case SimulationOutcome::NOT_RUN:
            return RunResult::not_run;
        case SimulationOutcome::GOAL_ACCOMPLISHED:
            return RunResult::reached;
        case SimulationOutcome::GOAL_NOT_ACCOMPLISHED:
            break;
    }
    return RunResult::not_reached;
}

// Counts of a range of runs.
struct Tally {
    std::uint64_t runs = 0;
    std::uint64_t notRun = 0;
    std::uint64_t goalReached = 0;
    std::uint64_t firstNotRun = std::numeric_limits<std::uint64_t>::max();

    void add(RunResult result, std::uint64_t index) {
        if (result == RunResult::not_run) {
            ++notRun;
            firstNotRun = std::min(firstNotRun, index);
            return;
        }
        ++runs;
        goalReached += result == RunResult::reached ? 1 : 0;
    }
    void add(const Tally& other) {
        runs += other.runs;
        notRun += other.notRun;
        goalReached += other.goalReached;
        firstNotRun = std::min(firstNotRun, other.firstNotRun);
    }
};

// Runs of a range handed to the threads in chunks, so that a slow chunk does not hold up
// the others. `work(runner, begin, end, slot)` plays the runs [begin, end) with the thread's
// own runner; slot is the thread's number.
template <class Work>
void spreadRuns(const QuietRunner& prototype, unsigned threads, std::uint64_t begin, std::uint64_t end, Work work) {
    const std::uint64_t count = end - begin;
    if (threads <= 1 || count < 2) {
        QuietRunner runner = prototype;
        work(runner, begin, end, 0u);
        return;
    }
    const std::uint64_t chunk = std::clamp<std::uint64_t>(count / (std::uint64_t{threads} * 16), 256, 65536);
    // No more threads than chunks: a few runs are not worth a thread each.
    threads = static_cast<unsigned>(std::min<std::uint64_t>(threads, (count + chunk - 1) / chunk));
    std::atomic<std::uint64_t> next{begin};
    const auto worker = [&](unsigned slot) {
        QuietRunner runner = prototype;
        for (;;) {
            const std::uint64_t first = next.fetch_add(chunk, std::memory_order_relaxed);
            if (first >= end) {
                return;
            }
            work(runner, first, std::min(end, first + chunk), slot);
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned slot = 1; slot < threads; ++slot) {
        pool.emplace_back(worker, slot);
    }
    worker(0);
    for (std::thread& thread : pool) {
        thread.join();
    }
}

class Estimator {
public:
    Estimator(const TemporalInstance& instance, const EstimateRequest& request)
        : request(request), runner(instance, request.granularityScale) {
        estimate.threads = request.streams == RunStreams::per_run ? resolveThreads(request.threads) : 1;
    }

    Estimate run() {
        if (request.streams == RunStreams::sequential) {
            runSequentially();
        } else if (request.test) {
            runTestOnStreams();
        } else {
            runCountOnStreams();
        }
        finish();
        return estimate;
    }

private:
    void runSequentially() {
        RandomSource random(request.seed);
        std::optional<SequentialProbabilityRatioTest> test;
        if (request.test) {
            test.emplace(*request.test);
        }
        for (std::uint64_t i = 0; i < request.runs; ++i) {
            const std::uint32_t before = random.state;
            const QuietRun run = runner.run(random, request.timeBound);
            const RunResult result = resultOf(run);
            tally.add(result, i);
            if (result == RunResult::not_run) {
                if (!estimate.firstNotRun) {
                    estimate.firstNotRun = NotRunRun{i, before, run.blockedEventId};
                }
                continue;
            }
            if (test && test->observe(result == RunResult::reached) != TestVerdict::undecided) {
                break;
            }
        }
        if (test) {
            estimate.verdict = test->verdict();
        }
    }

    void runCountOnStreams() {
        std::vector<Tally> tallies(estimate.threads);
        spreadRuns(runner, estimate.threads, 0, request.runs,
                   [this, &tallies](QuietRunner& own, std::uint64_t begin, std::uint64_t end, unsigned slot) {
                       // Counted apart and added once a chunk: the threads' tallies share
                       // cache lines.
                       Tally mine;
                       for (std::uint64_t i = begin; i < end; ++i) {
                           RandomSource random(runSeed(request.seed, i));
                           mine.add(resultOf(own.run(random, request.timeBound)), i);
                       }
                       tallies[slot].add(mine);
                   });
        for (const Tally& part : tallies) {
            tally.add(part);
        }
    }

    // The test reads the runs in the order of their index, whichever thread played them:
    // batches of runs are played in parallel, then read one by one until the test decides.
    void runTestOnStreams() {
        SequentialProbabilityRatioTest test(*request.test);
        std::vector<RunResult> results;
        std::uint64_t batch = std::uint64_t{4096} * estimate.threads;
        for (std::uint64_t begin = 0; begin < request.runs && test.verdict() == TestVerdict::undecided;) {
            const std::uint64_t end = std::min(request.runs, begin + batch);
            results.assign(static_cast<std::size_t>(end - begin), RunResult::not_run);
            spreadRuns(runner, estimate.threads, begin, end,
                       [this, &results, begin](QuietRunner& own, std::uint64_t first, std::uint64_t last, unsigned) {
                           for (std::uint64_t i = first; i < last; ++i) {
                               RandomSource random(runSeed(request.seed, i));
                               results[static_cast<std::size_t>(i - begin)] =
                                   resultOf(own.run(random, request.timeBound));
                           }
                       });
            for (std::uint64_t i = begin; i < end; ++i) {
                const RunResult result = results[static_cast<std::size_t>(i - begin)];
                tally.add(result, i);
                if (result != RunResult::not_run &&
                    test.observe(result == RunResult::reached) != TestVerdict::undecided) {
                    break;
                }
            }
            begin = end;
            batch = std::min<std::uint64_t>(batch * 2, std::uint64_t{1} << 22);
        }
        estimate.verdict = test.verdict();
    }

    void finish() {
        estimate.runs = tally.runs;
        estimate.notRun = tally.notRun;
        estimate.goalReached = tally.goalReached;
        if (tally.notRun > 0 && !estimate.firstNotRun) {
            // Played again to learn which event could not be placed.
            const std::uint64_t index = tally.firstNotRun;
            RandomSource random(runSeed(request.seed, index));
            const std::uint32_t before = random.state;
            QuietRunner again = runner;
            estimate.firstNotRun = NotRunRun{index, before, again.run(random, request.timeBound).blockedEventId};
        }
        if (tally.runs > 0) {
            estimate.probability = static_cast<double>(tally.goalReached) / static_cast<double>(tally.runs);
            estimate.interval = proportionInterval(request.interval, tally.goalReached, tally.runs, request.confidence);
        }
    }

    const EstimateRequest& request;
    QuietRunner runner;
    Tally tally;
    Estimate estimate;
};

}  // namespace

std::uint32_t runSeed(std::uint32_t seed, std::uint64_t runIndex) {
    std::uint64_t z = (std::uint64_t{seed} << 32) + runIndex + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

unsigned resolveThreads(unsigned threads) {
    if (threads > 0) {
        return threads;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

Estimate estimateProbability(const TemporalInstance& instance, const EstimateRequest& request) {
    Estimator estimator(instance, request);
    return estimator.run();
}

}  // namespace tempora
