// The pass of the exploration by layers over a layer of large groups: the next layer made
// group by group, the states of each marked in a table of all states.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "LayeredSearch.h"

namespace tempora::planner_detail {

namespace {

// A run of more steps than a part's share of the pass is split into slices, at most this many.
// (Slices of a quarter of a share measured slower: their marks cost more to take in than the
// balance gains.)
constexpr std::uint64_t MOST_SLICES = 64;
// An item of at least this many steps marks many states (see Marks).
constexpr std::uint64_t MANY_MARKS = 1024;

}  // namespace

// The steps that lead into the group of one run.
template <class Word>
std::uint64_t LayeredExplorer<Word>::stepsInto(std::size_t run) const {
    std::uint64_t work = 0;
    for (std::size_t k = runs_[run]; k < runs_[run + 1]; ++k) {
        const Source& source = sources_[k];
        const Group& group = current_.groups[source.group];
        work += group.count * chains_.stepOf(group.progress, source.chain)->numOfRules;
    }
    return work;
}

// The items of the pass over runs [from, to): a run, or where a run is more than a part's
// share, a slice of each of its groups' states, marked apart and taken into the run's marks.
// `splits` counts the runs split into slices; the items of a split run name it.
template <class Word>
std::vector<typename LayeredExplorer<Word>::Item> LayeredExplorer<Word>::itemsOf(std::size_t from, std::size_t to,
                                                                                 unsigned parts, std::uint64_t work,
                                                                                 std::size_t& splits) const {
    const std::uint64_t share = std::max<std::uint64_t>(work / parts, 1);
    std::vector<Item> items;
    splits = 0;
    for (std::size_t run = from; run < to; ++run) {
        const auto slices =
            parts == 1 ? 1 : static_cast<unsigned>(std::clamp<std::uint64_t>(runWork_[run] / share, 1, MOST_SLICES));
        for (unsigned k = 0; k < slices; ++k) {
            items.push_back(Item{run, k, slices, runWork_[run] / slices, slices == 1 ? SIZE_MAX : splits});
        }
        splits += slices == 1 ? 0 : 1;
    }
    return items;
}

// A part of the pass: takes the next item left until none is left, marks its states and
// emits the run's group once the run is marked whole (at once, or by its last slice).
template <class Word>
void LayeredExplorer<Word>::expandItems(Worker& worker, const std::vector<Item>& items, std::vector<Split>& split,
                                        std::atomic<std::size_t>& taken) {
    if (!worker.marks) {
        worker.marks = std::make_unique<Marks>();
    }
    for (std::size_t k = taken.fetch_add(1, std::memory_order_relaxed); k < items.size() && !abandoned();
         k = taken.fetch_add(1, std::memory_order_relaxed)) {
        const Item& item = items[k];
        std::uint64_t reached = expandItem(worker, item, *worker.marks);
        if (item.slices > 1) {
            if (!takeInSlice(worker, split[item.split], sliceMarks_[item.split])) {
                continue;  // another slice of the run is still being marked
            }
            reached = STATE_BITS + 1;
        }
        Block& out = worker.out;
        const std::size_t begin = out.size();
        worker.reached = begin + static_cast<std::size_t>(std::min<std::uint64_t>(reached, STATE_BITS + 1));
        const std::uint64_t tags = emitMarked(worker, out);
        // The steps from the group made go into the next layer's runs (its number in the
        // layer is set once the groups are put in order).
        const std::size_t firstSource = worker.sources.size();
        if (out.size() != begin) {
            sourcesOf(sources_[runs_[item.run]].target, tags, 0, worker.sources);
        }
        worker.pieces.push_back(Piece{item.run, begin, out.size() - begin, tags, firstSource, worker.sources.size()});
    }
}

// The groups the parts made for runs [from, to), into the next layer in the order of the runs
// (whichever part made each), with the steps from each.
template <class Word>
void LayeredExplorer<Word>::gatherGroups(std::size_t from, std::size_t to, unsigned parts) {
    struct Made {
        unsigned part;
        std::size_t piece;
    };
    std::vector<Made> made(to - from, Made{parts, 0});
    for (unsigned part = 0; part < parts; ++part) {
        for (std::size_t k = 0; k < workers_[part].pieces.size(); ++k) {
            made[workers_[part].pieces[k].run - from] = Made{part, k};
        }
    }
    for (const Made& m : made) {
        if (m.part == parts) {
            continue;
        }
        const Worker& worker = workers_[m.part];
        const Piece& piece = worker.pieces[m.piece];
        if (piece.count != 0) {
            const auto group = static_cast<std::uint32_t>(nextGroups_.size());
            for (std::size_t k = piece.firstSource; k < piece.lastSource; ++k) {
                nextSources_.push_back(worker.sources[k]);
                nextSources_.back().group = group;
            }
            nextGroups_.push_back(
                Group{sources_[runs_[piece.run]].target, piece.begin, static_cast<std::uint32_t>(piece.count), m.part});
            nextGroupTags_.push_back(piece.tags);
            nextNodes_ += piece.count;
        }
    }
}

template <class Word>
void LayeredExplorer<Word>::expandRuns(std::size_t from, std::size_t to) {
    std::uint64_t work = 0;
    for (std::size_t run = from; run < to; ++run) {
        work += runWork_[run];
    }
    const unsigned parts = partsFor(work);
    std::size_t splits = 0;
    std::vector<Item> items = itemsOf(from, to, parts, work, splits);
    while (sliceMarks_.size() < splits) {
        sliceMarks_.push_back(std::make_unique<Marks>());
    }
    std::vector<Split> split(splits);
    for (const Item& item : items) {
        if (item.slices > 1) {
            split[item.split].left.store(item.slices, std::memory_order_relaxed);
        }
    }
    // Each part takes the largest item left, so that the parts end close together.
    if (parts > 1) {
        std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.work > y.work; });
    }
    std::atomic<std::size_t> taken{0};
    for (unsigned part = 0; part < parts; ++part) {
        workers_[part].pieces.clear();  // a part that comes late does not run
        workers_[part].sources.clear();
    }
    passes_.run(
        parts, [&](unsigned part) { expandItems(workers_[part], items, split, taken); }, true);
    gatherGroups(from, to, parts);
}

// A slice of a split run marked in the worker's marks goes into the run's marks (the first
// slice's by a swap of the tables, the others taken in, keeping the highest tag of a state).
// The worker of the last slice takes the run's marks as its own, to emit them; it alone sees
// true.
template <class Word>
bool LayeredExplorer<Word>::takeInSlice(Worker& worker, Split& split, std::unique_ptr<Marks>& runMarks) const {
    {
        const std::lock_guard<std::mutex> lock(split.mutex);
        if (split.filled) {
            runMarks->takeIn(*worker.marks);
        } else {
            std::swap(runMarks, worker.marks);  // the run's marks are clear until the first slice
            split.filled = true;
        }
    }
    if (split.left.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return false;
    }
    std::swap(runMarks, worker.marks);  // every slice is in, and the worker's are clear
    return true;
}

// Marks the nodes that an item's steps reach.
template <class Word>
std::uint64_t LayeredExplorer<Word>::expandItem(Worker& worker, const Item& item, Marks& marks) const {
    const RuleMasks* rules = plan_.rules.data();
    const bool many = item.work >= MANY_MARKS;
    std::uint64_t reached = 0;  // states reached, counted with repeats
    for (std::size_t k = runs_[item.run]; k < runs_[item.run + 1]; ++k) {
        const Source& source = sources_[k];
        const Group& group = current_.groups[source.group];
        const std::size_t size = group.count;
        const std::uint64_t groupTags = current_.groupTags[source.group];
        const std::size_t first = size * item.slice / item.slices;
        const std::size_t last = size * (item.slice + 1) / item.slices;
        // The states of the group's slice whose tag lets them take the step.
        const std::uint16_t* states = current_.states(group) + first;
        std::size_t count = last - first;
        if ((source.allowed & groupTags) != groupTags) {
            const std::uint8_t* tags = current_.tags(group) + first;
            std::vector<std::uint16_t>& taking = worker.states;
            taking.resize(last - first);
            count = 0;
            for (std::size_t i = 0; i < last - first; ++i) {
                taking[count] = states[i];
                count += (source.allowed >> tags[i]) & 1u;
            }
            states = taking.data();
        }
        const ChainStep& step = *chains_.stepOf(group.progress, source.chain);
        const auto tag = static_cast<std::uint8_t>(source.chain + 1);
        for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
            // A copy, which stays in registers: the marks' byte stores could alias the plan's.
            // The chains of a run come in increasing order: the last tag written is the highest.
            const RuleMasks m = rules[step.firstRule + r];
            if (many) {
                for (std::size_t i = 0; i < count; ++i) {
                    marks.markMany(nextState(m, states[i]), tag);
                }
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    marks.markFew(nextState(m, states[i]), tag);
                }
            }
        }
        reached += count * step.numOfRules;
    }
    if (many) {
        marks.markedMany();
    }
    return reached;
}

// The states marked, appended to out in order with their tags, the marks cleared; returns
// their tags, a bit each.
template <class Word>
std::uint64_t LayeredExplorer<Word>::emitMarked(Worker& worker, Block& out) const {
    Marks& marks = *worker.marks;
    if (worker.reached > out.states.capacity()) {
        const std::size_t room = std::max(worker.reached, out.states.capacity() + out.states.capacity() / 2);
        out.states.reserve(room);
        out.tags.reserve(room);
    }
    // Written through pointers into the worker's room for the most the group can hold, then
    // appended.
    const std::size_t most = worker.reached - out.size();
    if (worker.emitStates.size() < most) {
        worker.emitStates.resize(most);
        worker.emitTags.resize(most);
    }
    std::uint16_t* const states = worker.emitStates.data();
    std::uint8_t* const tagsOf = worker.emitTags.data();
    std::size_t emitted = 0;
    // Where the goal holds, split into the run (the high bits of a state) and the place in
    // it: the places k of a run where the low bits meet the goal's, a bit each. This is the
    // goal test of ConditionMasks::heldBy taken apart, so that one test of a run's high bits
    // and one AND with its marks answer for all its places at once instead of a test a state;
    // the layer tests compare the exploration's verdicts with the depth-first search's.
    constexpr std::uint16_t LOW = Marks::RUN - 1;
    const std::uint16_t positive = plan_.goalPositive;
    const std::uint16_t negative = plan_.goalNegative;
    std::uint64_t goalPlaces = 0;
    for (std::uint16_t k = 0; k <= LOW; ++k) {
        goalPlaces |= static_cast<std::uint64_t>((k & positive & LOW) == (positive & LOW) && (k & negative) == 0) << k;
    }
    bool goal = false;
    std::uint64_t tags = 0;
    constexpr std::uint64_t LOW_SEVEN = 0x7f7f7f7f7f7f7f7fu;
    marks.forEachTouched([&](std::size_t run) {
        std::uint8_t* tagOf = marks.tag.data() + run * Marks::RUN;
        const auto high = static_cast<std::uint16_t>(run * Marks::RUN);
        std::uint64_t places = 0;
        for (std::size_t at = 0; at < Marks::RUN; at += sizeof(std::uint64_t)) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, tagOf + at, sizeof eight);
            // The high bit of every byte that is not 0.
            for (std::uint64_t marked = (((eight & LOW_SEVEN) + LOW_SEVEN) | eight) & ~LOW_SEVEN; marked != 0;
                 marked &= marked - 1) {
                const std::size_t k = at + static_cast<std::size_t>(std::countr_zero(marked)) / 8;
                const std::uint8_t tag = tagOf[k];
                tags |= std::uint64_t{1} << tag;
                places |= std::uint64_t{1} << k;
                states[emitted] = static_cast<std::uint16_t>(high + k);
                tagsOf[emitted] = tag;
                ++emitted;
            }
        }
        goal |= (high & positive & ~LOW) == (positive & ~LOW) && (high & negative) == 0 && (places & goalPlaces) != 0;
        std::memset(tagOf, 0, Marks::RUN);
    });
    out.states.insert(out.states.end(), states, states + emitted);
    out.tags.insert(out.tags.end(), tagsOf, tagsOf + emitted);
    worker.goal = worker.goal || goal;
    return tags;
}

template class LayeredExplorer<std::uint64_t>;
template class LayeredExplorer<Wide>;

}  // namespace tempora::planner_detail
