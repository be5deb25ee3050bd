#include "tempora/simulation/GoalCurve.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "QuietRun.h"
#include "RunProgressMeter.h"
#include "tempora/simulation/Timeline.h"
#include "tempora/util/PassThreads.h"
#include "tempora/util/ThreadCount.h"

namespace tempora {

namespace {

using Reached = std::vector<std::pair<double, std::uint64_t>>;

// Adds `runs` at `timePoint` to counts in the order of their time points, given time points in
// order: an equal one (0 after -0 too) counts under the first, as a map keyed by time points
// would count it.
void appendReached(Reached& reached, double timePoint, std::uint64_t runs) {
    if (!reached.empty() && !(reached.back().first < timePoint)) {
        reached.back().second += runs;
    } else {
        reached.emplace_back(timePoint, runs);
    }
}

// The counts of `earlier` and `later` together, of equal time points earlier's standing.
Reached mergedReached(const Reached& earlier, const Reached& later) {
    Reached merged;
    merged.reserve(earlier.size() + later.size());
    auto a = earlier.begin();
    auto b = later.begin();
    while (a != earlier.end() || b != later.end()) {
        if (b == later.end() || (a != earlier.end() && !(b->first < a->first))) {
            appendReached(merged, a->first, a->second);
            ++a;
        } else {
            appendReached(merged, b->first, b->second);
            ++b;
        }
    }
    return merged;
}

// The counts of a block of runs as they are played: the time points at which the runs first
// reached the goal are kept in the order of the runs and counted in batches, sorted once a
// batch (a map entry a run cost ten times as much). A batch is at least as long as the counts
// so far, so that merging it in costs no more than sorting it, and at most BATCH longer than
// that, so that on a grid, where the counts stay few, the batch stays short.
class BlockTally {
public:
    static constexpr std::size_t BATCH = 65536;

    // Counts the run of index `index`.
    void count(const QuietRun& run, std::uint64_t index) {
        if (run.outcome == SimulationOutcome::not_run) {
            if (!counts_.firstNotRun || index < *counts_.firstNotRun) {
                counts_.firstNotRun = index;
            }
            ++counts_.notRun;
            return;
        }
        ++counts_.runs;
        if (run.outcome == SimulationOutcome::goal_accomplished) {
            batch_.push_back(run.goalTime);
            if (batch_.size() >= std::max(BATCH, counts_.firstReached.size())) {
                countBatch();
            }
        }
    }

    void stopped() { counts_.stopped = true; }

    GoalCurveCounts counts() && {
        countBatch();
        return std::move(counts_);
    }

private:
    // A stable sort keeps the runs' order among equal time points.
    void countBatch() {
        std::stable_sort(batch_.begin(), batch_.end());
        Reached batch;
        for (const double timePoint : batch_) {
            appendReached(batch, timePoint, 1);
        }
        batch_.clear();
        counts_.firstReached =
            counts_.firstReached.empty() ? std::move(batch) : mergedReached(counts_.firstReached, batch);
    }

    GoalCurveCounts counts_;
    std::vector<double> batch_;
};

// The step curve of the counts with its intervals at normal quantile z; the first not-run
// run's draw is the caller's.
GoalCurve curveOf(const TemporalInstance& instance, const GoalCurveCounts& counts, double z) {
    GoalCurve curve;
    const TimeSpan span = instanceTimeSpan(instance);
    curve.start = span.start;
    curve.end = span.end;
    curve.runs = counts.runs;
    curve.notRun = counts.notRun;
    curve.stopped = counts.stopped;
    if (curve.runs == 0) {
        return curve;
    }
    const auto point = [&](double timePoint, std::uint64_t reached) {
        ProportionInterval interval = wilsonInterval(reached, curve.runs, z);
        // The formula leaves rounding dust where the bound is exactly 0 or 1.
        interval.low = reached == 0 ? 0.0 : interval.low;
        interval.high = reached == curve.runs ? 1.0 : interval.high;
        return GoalCurvePoint{timePoint, reached, static_cast<double>(reached) / static_cast<double>(curve.runs),
                              interval};
    };
    std::uint64_t reached = 0;
    auto next = counts.firstReached.begin();
    for (; next != counts.firstReached.end() && !(next->first > curve.start); ++next) {
        reached += next->second;
    }
    curve.points.push_back(point(curve.start, reached));
    for (; next != counts.firstReached.end(); ++next) {
        reached += next->second;
        curve.points.push_back(point(next->first, reached));
    }
    if (curve.points.back().timePoint < curve.end) {
        curve.points.push_back(point(curve.end, reached));
    }
    return curve;
}

// Whether the runs end before run `index` (counted from the block's first): the stop is read
// every 1024 runs, well under a tenth of a second, when the runs played are counted for the
// progress report.
bool stopAsked(const std::atomic<bool>* stop, std::uint64_t index, bool& stopped, detail::RunProgressMeter& meter) {
    if (index % 1024 != 0) {
        return false;
    }
    if (index != 0) {
        meter.played(1024);
    }
    if (stop == nullptr || !stop->load(std::memory_order_relaxed)) {
        return false;
    }
    stopped = true;
    return true;
}

// The curve of `runs` console runs that go on from `random`.
GoalCurve consoleCurve(const TemporalInstance& instance, int granularityScale, std::uint64_t runs, RandomSource& random,
                       double z, const std::atomic<bool>* stop, detail::RunProgressMeter& meter,
                       const std::optional<Property>& property = std::nullopt) {
    BlockTally tally;
    bool stopped = false;
    std::optional<TimePointDraw> firstNotRun;
    QuietRunner runner(instance, granularityScale, TimePointModel::floating_point);
    if (property) {
        runner.ask(*property);
    }
    for (std::uint64_t r = 0; r < runs && !stopAsked(stop, r, stopped, meter); ++r) {
        const QuietRun run = runner.run(random);
        if (run.outcome == SimulationOutcome::not_run && !firstNotRun) {
            firstNotRun = TimePointDraw{false, run.blockedEventId, run.reason};
        }
        tally.count(run, r);
    }
    if (stopped) {
        tally.stopped();
    }
    GoalCurve curve = curveOf(instance, std::move(tally).counts(), z);
    curve.firstNotRun = firstNotRun;
    return curve;
}

// Plays and counts the sound runs [first, first + count) with `runner`, asked the request's
// property.
GoalCurveCounts countSoundRuns(QuietRunner& runner, const GoalCurveRequest& request, std::uint64_t first,
                               std::uint64_t count, detail::RunProgressMeter& meter) {
    if (request.property) {
        runner.ask(*request.property);
    }
    BlockTally tally;
    bool stopped = false;
    for (std::uint64_t i = 0; i < count && !stopAsked(request.stop, i, stopped, meter); ++i) {
        Xoshiro256 random = Xoshiro256::forRun(request.seed, first + i);
        tally.count(runner.run(random), first + i);
    }
    if (stopped) {
        tally.stopped();
    }
    return std::move(tally).counts();
}

// The counts of blocks that follow one another by run index, added up: neighbours in pairs,
// the pairs of a round at once on the threads (one block after another would merge the first
// block's time points again for every block).
GoalCurveCounts addedUp(std::vector<GoalCurveCounts> blocks, detail::PassThreads& threads) {
    while (blocks.size() > 1) {
        const std::size_t pairs = blocks.size() / 2;
        std::atomic<std::size_t> next{0};
        const std::function<void(unsigned)> part = [&](unsigned) {
            for (std::size_t k = next.fetch_add(1); k < pairs; k = next.fetch_add(1)) {
                addGoalCurveCounts(blocks[2 * k], blocks[2 * k + 1]);
            }
        };
        threads.run(static_cast<unsigned>(std::min<std::size_t>(threads.threads(), pairs)), part, true);
        std::vector<GoalCurveCounts> added;
        for (std::size_t k = 0; k < blocks.size(); k += 2) {
            added.push_back(std::move(blocks[k]));
        }
        blocks = std::move(added);
    }
    return blocks.empty() ? GoalCurveCounts{} : std::move(blocks.front());
}

// A chunk of the sound runs counted on some thread, from run `begin`.
struct ChunkCounts {
    std::uint64_t begin = 0;
    GoalCurveCounts counts;
};

// The counts of the chunks from run 0 on, one after another, until one that a stop cut: a
// stop keeps the first runs only, so that the counts do not depend on the threads.
std::vector<GoalCurveCounts> firstChunks(std::vector<ChunkCounts> chunks) {
    std::sort(chunks.begin(), chunks.end(),
              [](const ChunkCounts& a, const ChunkCounts& b) { return a.begin < b.begin; });
    std::vector<GoalCurveCounts> first;
    std::uint64_t next = 0;
    for (ChunkCounts& chunk : chunks) {
        if (chunk.begin != next) {
            break;
        }
        next += chunk.counts.runs + chunk.counts.notRun;
        const bool cut = chunk.counts.stopped;
        first.push_back(std::move(chunk.counts));
        if (cut) {
            break;
        }
    }
    return first;
}

// The counts of the request's sound runs, in chunks on the request's threads.
GoalCurveCounts countSoundRunsOnThreads(const TemporalInstance& instance, const GoalCurveRequest& request,
                                        detail::RunProgressMeter& meter) {
    const QuietRunner prototype(instance, request.granularityScale,
                                timePointModelOf(Generator::sound, request.granularityScale));
    detail::PassThreads threads(resolveThreads(request.threads));
    const std::uint64_t runs = request.runs;
    const std::uint64_t chunk = std::clamp<std::uint64_t>(runs / (std::uint64_t{threads.threads()} * 4), 4096, 1 << 20);
    if (threads.threads() <= 1 || runs <= chunk) {
        QuietRunner runner = prototype;
        return countSoundRuns(runner, request, 0, runs, meter);
    }
    std::vector<std::vector<ChunkCounts>> chunks(threads.threads());
    std::atomic<std::uint64_t> next{0};
    const std::function<void(unsigned)> part = [&](unsigned slot) {
        QuietRunner runner = prototype;
        for (std::uint64_t first = next.fetch_add(chunk); first < runs; first = next.fetch_add(chunk)) {
            chunks[slot].push_back(
                {first, countSoundRuns(runner, request, first, std::min(chunk, runs - first), meter)});
            if (chunks[slot].back().counts.stopped) {
                return;
            }
        }
    };
    threads.run(static_cast<unsigned>(std::min<std::uint64_t>(threads.threads(), (runs + chunk - 1) / chunk)), part,
                true);
    std::vector<ChunkCounts> all;
    for (std::vector<ChunkCounts>& own : chunks) {
        std::move(own.begin(), own.end(), std::back_inserter(all));
    }
    return addedUp(firstChunks(std::move(all)), threads);
}

}  // namespace

void addGoalCurveCounts(GoalCurveCounts& total, const GoalCurveCounts& block) {
    total.runs += block.runs;
    total.notRun += block.notRun;
    if (block.firstNotRun && (!total.firstNotRun || *block.firstNotRun < *total.firstNotRun)) {
        total.firstNotRun = block.firstNotRun;
    }
    total.firstReached = mergedReached(total.firstReached, block.firstReached);
    total.stopped = total.stopped || block.stopped;
}

GoalCurveCounts countGoalCurveBlock(const TemporalInstance& instance, const GoalCurveRequest& request,
                                    std::uint64_t first, std::uint64_t count) {
    detail::RunProgressMeter meter(request.progress, count);
    QuietRunner runner(instance, request.granularityScale,
                       timePointModelOf(Generator::sound, request.granularityScale));
    return countSoundRuns(runner, request, first, count, meter);
}

GoalCurve goalCurveOfCounts(const TemporalInstance& instance, const GoalCurveRequest& request,
                            const GoalCurveCounts& counts) {
    GoalCurve curve = curveOf(instance, counts, request.z);
    if (counts.firstNotRun) {
        QuietRunner runner(instance, request.granularityScale,
                           timePointModelOf(Generator::sound, request.granularityScale));
        Xoshiro256 random = Xoshiro256::forRun(request.seed, *counts.firstNotRun);
        const QuietRun run = runner.run(random);
        curve.firstNotRun = TimePointDraw{false, run.blockedEventId, run.reason};
    }
    return curve;
}

GoalCurve estimateGoalCurve(const TemporalInstance& instance, const GoalCurveRequest& request) {
    if (request.generator == Generator::console) {
        RandomSource random(request.seed);
        detail::RunProgressMeter meter(request.progress, request.runs);
        return consoleCurve(instance, scaleOfRuns(request.generator, request.granularityScale), request.runs, random,
                            request.z, request.stop, meter, request.property);
    }
    detail::RunProgressMeter meter(request.progress, request.runs);
    return goalCurveOfCounts(instance, request, countSoundRunsOnThreads(instance, request, meter));
}

GoalCurve estimateGoalCurve(const TemporalInstance& instance, int granularityScale, std::uint64_t runs,
                            RandomSource& random, double z, const std::atomic<bool>* stop) {
    const RunProgressReport none;  // the meter keeps a reference to it
    detail::RunProgressMeter meter(none, runs);
    return consoleCurve(instance, granularityScale, runs, random, z, stop, meter);
}

}  // namespace tempora
