#include "tempora/simulation/Estimate.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "QuietRun.h"
#include "RunProgressMeter.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Xoshiro256.h"
#include "tempora/util/PassThreads.h"

namespace tempora {

namespace {

// The runs between two reads of the request's stop: a run takes well under 0.1 ms.
constexpr std::uint64_t STOP_CHECK_RUNS = 1024;

// What one run gave, as the counting needs it.
enum class RunResult : std::uint8_t { not_run, not_reached, reached };

RunResult resultOf(const QuietRun& run) {
    switch (run.outcome) {
        case SimulationOutcome::not_run:
            return RunResult::not_run;
        case SimulationOutcome::goal_accomplished:
            return RunResult::reached;
        case SimulationOutcome::goal_not_accomplished:
            break;
    }
    return RunResult::not_reached;
}

// Whether every run of the request draws from a stream of its own.
bool ownStreamsOf(const EstimateRequest& request) {
    return request.generator == Generator::sound || request.streams == RunStreams::per_run;
}

void countRun(RunCounts& counts, RunResult result, std::uint64_t index) {
    if (result == RunResult::not_run) {
        ++counts.notRun;
        if (!counts.firstNotRun || index < *counts.firstNotRun) {
            counts.firstNotRun = index;
        }
        return;
    }
    ++counts.runs;
    counts.goalReached += result == RunResult::reached ? 1 : 0;
}

// The runs [begin, end) of a chunk that were played (a stop may end a chunk early) and their
// counts.
struct ChunkTally {
    std::uint64_t begin = 0;
    std::uint64_t played = 0;  // the end of the runs played
    bool whole = true;         // every run of the chunk was played
    RunCounts tally;
};

// The counts of the runs from `from` to the first run that was not played, from chunks of a
// range from `from`: the chunks that begin there, one after another, until one that was cut.
RunCounts tallyOfFirstRuns(std::vector<ChunkTally> chunks, std::uint64_t from) {
    std::sort(chunks.begin(), chunks.end(), [](const ChunkTally& a, const ChunkTally& b) { return a.begin < b.begin; });
    RunCounts first;
    std::uint64_t next = from;
    for (const ChunkTally& chunk : chunks) {
        if (chunk.begin != next) {
            break;
        }
        addRunCounts(first, chunk.tally);
        next = chunk.played;
        if (!chunk.whole) {
            break;
        }
    }
    return first;
}

// Runs of a range handed to the threads in chunks, so that a slow chunk does not hold up
// the others. `work(runner, begin, end, slot)` plays the runs [begin, end) with the part's
// own runner (slot is the part's number, below threads.threads()) and returns false when no
// further chunk is to be played.
template <class Work>
void spreadRuns(const QuietRunner& prototype, detail::PassThreads& threads, std::uint64_t begin, std::uint64_t end,
                Work work) {
    const std::uint64_t count = end - begin;
    if (threads.threads() <= 1 || count < 2) {
        QuietRunner runner = prototype;
        static_cast<void>(work(runner, begin, end, 0u));
        return;
    }
    const std::uint64_t chunk = std::clamp<std::uint64_t>(count / (std::uint64_t{threads.threads()} * 16), 256, 65536);
    // No more parts than chunks: a few runs are not worth a thread each.
    const auto parts = static_cast<unsigned>(std::min<std::uint64_t>(threads.threads(), (count + chunk - 1) / chunk));
    std::atomic<std::uint64_t> next{begin};
    const std::function<void(unsigned)> part = [&](unsigned slot) {
        QuietRunner runner = prototype;
        for (;;) {
            const std::uint64_t first = next.fetch_add(chunk, std::memory_order_relaxed);
            if (first >= end || !work(runner, first, std::min(end, first + chunk), slot)) {
                return;
            }
        }
    };
    // The parts take their chunks from one queue: one that has not begun when the others have
    // emptied it has nothing left to play.
    threads.run(parts, part, true);
}

class Estimator {
public:
    Estimator(const TemporalInstance& instance, const EstimateRequest& request)
        : request(request),
          ownStreams(ownStreamsOf(request)),
          runner(instance, scaleOfRuns(request.generator, request.granularityScale),
                 timePointModelOf(request.generator, request.granularityScale)),
          passes(ownStreams ? resolveThreads(request.threads) : 1),
          meter(request.progress, request.runs) {
        estimate.threads = passes.threads();
        if (request.property) {
            runner.ask(*request.property);
        }
    }

    Estimate run() {
        if (!ownStreams) {
            runSequentially();
        } else if (request.test) {
            if (!refusedAtOnce(0, request.runs)) {
                runTestOnStreams();
            }
        } else {
            countBlock(0, request.runs);
        }
        finish();
        return estimate;
    }

    // Counts the runs [first, first + count), each with a stream of its own.
    RunCounts countBlock(std::uint64_t first, std::uint64_t count) {
        if (!refusedAtOnce(first, count)) {
            runCountOnStreams(first, first + count);
        }
        tally.stopped = cut.load(std::memory_order_relaxed);
        return tally;
    }

    // The estimate of counts added up from blocks.
    Estimate ofCounts(const RunCounts& counts) {
        tally = counts;
        cut.store(counts.stopped, std::memory_order_relaxed);
        finish();
        return estimate;
    }

private:
    // Run `index` with a stream of its own.
    QuietRun playOwnStream(QuietRunner& own, std::uint64_t index) const {
        if (request.generator == Generator::sound) {
            Xoshiro256 random = Xoshiro256::forRun(request.seed, index);
            return own.run(random, request.timeBound);
        }
        RandomSource random(runSeed(request.seed, index));
        return own.run(random, request.timeBound);
    }

    std::uint32_t seedShownFor(std::uint64_t index) const {
        return request.generator == Generator::sound ? request.seed : runSeed(request.seed, index);
    }

    bool stopRead() const { return request.stop != nullptr && request.stop->load(std::memory_order_relaxed); }

    // Whether the runs from `first` on end before run `index`: the request's stop is read at
    // the first and then every STOP_CHECK_RUNS runs (when the runs played are counted for the
    // progress report), and once it reads true the estimate is cut.
    bool stopAsked(std::uint64_t first, std::uint64_t index) {
        if ((index - first) % STOP_CHECK_RUNS != 0) {
            return false;
        }
        if (index != first) {
            meter.played(STOP_CHECK_RUNS);
        }
        if (!stopRead()) {
            return false;
        }
        cut.store(true, std::memory_order_relaxed);
        return true;
    }

    // Without exact ticks every run is refused before its first draw, the first of the block as
    // any other: none is played.
    bool refusedAtOnce(std::uint64_t first, std::uint64_t count) {
        if (request.generator != Generator::sound || count == 0) {
            return false;
        }
        QuietRunner probe = runner;
        const QuietRun run = playOwnStream(probe, first);
        if (run.outcome != SimulationOutcome::not_run || run.reason != NotRunReason::no_exact_ticks) {
            return false;
        }
        tally.notRun = count;
        tally.firstNotRun = first;
        return true;
    }

    void runSequentially() {
        RandomSource random(request.seed);
        std::optional<SequentialProbabilityRatioTest> test;
        if (request.test) {
            test.emplace(*request.test);
        }
        for (std::uint64_t i = 0; i < request.runs; ++i) {
            if (stopAsked(0, i)) {
                break;
            }
            const std::uint32_t before = random.state;
            const QuietRun run = runner.run(random, request.timeBound);
            const RunResult result = resultOf(run);
            countRun(tally, result, i);
            if (result == RunResult::not_run) {
                if (!estimate.firstNotRun) {
                    estimate.firstNotRun = NotRunRun{i, before, run.blockedEventId, run.reason};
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

    // A stop keeps the counts of the first runs only: the chunks a thread played beyond the
    // first run not played are left out, so that the counts do not depend on the threads.
    void runCountOnStreams(std::uint64_t first, std::uint64_t end) {
        std::vector<std::vector<ChunkTally>> chunks(estimate.threads);
        spreadRuns(runner, passes, first, end,
                   [this, &chunks](QuietRunner& own, std::uint64_t begin, std::uint64_t end, unsigned slot) -> bool {
                       // Counted apart and kept once a chunk: the threads' tallies share
                       // cache lines.
                       ChunkTally mine{begin, begin, true, RunCounts{}};
                       for (; mine.played < end; ++mine.played) {
                           if (stopAsked(begin, mine.played)) {
                               mine.whole = false;
                               break;
                           }
                           countRun(mine.tally, resultOf(playOwnStream(own, mine.played)), mine.played);
                       }
                       chunks[slot].push_back(mine);
                       return !cut.load(std::memory_order_relaxed);
                   });
        std::vector<ChunkTally> all;
        for (std::vector<ChunkTally>& part : chunks) {
            all.insert(all.end(), part.begin(), part.end());
        }
        tally = tallyOfFirstRuns(std::move(all), first);
    }

    // The test reads the runs in the order of their index, whichever thread played them:
    // batches of runs are played in parallel, then read one by one until the test decides.
    void runTestOnStreams() {
        SequentialProbabilityRatioTest test(*request.test);
        std::vector<RunResult> results;
        std::uint64_t batch = std::uint64_t{4096} * estimate.threads;
        for (std::uint64_t begin = 0; begin < request.runs && test.verdict() == TestVerdict::undecided;) {
            if (stopAsked(begin, begin)) {
                return;
            }
            const std::uint64_t end = std::min(request.runs, begin + batch);
            results.assign(static_cast<std::size_t>(end - begin), RunResult::not_run);
            spreadRuns(
                runner, passes, begin, end,
                [this, &results, begin](QuietRunner& own, std::uint64_t first, std::uint64_t last, unsigned) -> bool {
                    for (std::uint64_t i = first; i < last && !stopAsked(first, i); ++i) {
                        results[static_cast<std::size_t>(i - begin)] = resultOf(playOwnStream(own, i));
                    }
                    return !cut.load(std::memory_order_relaxed);
                });
            if (cut.load(std::memory_order_relaxed)) {
                // The batch was cut short: its results are not all there, and none is read.
                return;
            }
            for (std::uint64_t i = begin; i < end; ++i) {
                const RunResult result = results[static_cast<std::size_t>(i - begin)];
                countRun(tally, result, i);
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
        estimate.stopped = cut.load(std::memory_order_relaxed);
        estimate.runs = tally.runs;
        estimate.notRun = tally.notRun;
        estimate.goalReached = tally.goalReached;
        if (tally.firstNotRun && !estimate.firstNotRun) {
            // Played again to learn which event could not be placed.
            const std::uint64_t index = *tally.firstNotRun;
            QuietRunner again = runner;
            const QuietRun run = playOwnStream(again, index);
            estimate.firstNotRun = NotRunRun{index, seedShownFor(index), run.blockedEventId, run.reason};
        }
        if (tally.runs > 0) {
            estimate.probability = static_cast<double>(tally.goalReached) / static_cast<double>(tally.runs);
            estimate.interval = proportionInterval(request.interval, tally.goalReached, tally.runs, request.confidence);
        }
    }

    const EstimateRequest& request;
    bool ownStreams;  // every run has a stream of its own
    QuietRunner runner;
    RunCounts tally;
    Estimate estimate;
    detail::PassThreads passes;  // the threads of the runs with streams of their own
    detail::RunProgressMeter meter;
    std::atomic<bool> cut{false};  // the request's stop ended the runs
};

}  // namespace

std::uint32_t runSeed(std::uint32_t seed, std::uint64_t runIndex) {
    return static_cast<std::uint32_t>(splitMix64Mix((std::uint64_t{seed} << 32) + runIndex + SPLITMIX64_GAMMA));
}

void addRunCounts(RunCounts& total, const RunCounts& block) {
    total.runs += block.runs;
    total.notRun += block.notRun;
    total.goalReached += block.goalReached;
    if (block.firstNotRun && (!total.firstNotRun || *block.firstNotRun < *total.firstNotRun)) {
        total.firstNotRun = block.firstNotRun;
    }
    total.stopped = total.stopped || block.stopped;
}

bool countsInBlocks(const EstimateRequest& request) { return ownStreamsOf(request) && !request.test; }

RunCounts countRunBlock(const TemporalInstance& instance, const EstimateRequest& request, std::uint64_t first,
                        std::uint64_t count) {
    Estimator estimator(instance, request);
    return estimator.countBlock(first, count);
}

Estimate estimateOfCounts(const TemporalInstance& instance, const EstimateRequest& request, const RunCounts& counts) {
    Estimator estimator(instance, request);
    return estimator.ofCounts(counts);
}

Estimate estimateProbability(const TemporalInstance& instance, const EstimateRequest& request) {
    Estimator estimator(instance, request);
    return estimator.run();
}

}  // namespace tempora
