/*
 * Writes a compact text report of a simulated run or of a plan: the initial state, then one line
 * per step. Both writers share the same step line, which names the event, the rule that applied
 * and only the variables that changed. A run ends with its outcome and a plan with the goal's
 * conditions. A run whose draw is incomplete, or a plan that is null or not playable, gets its own
 * message instead of steps.
 */
#include "tempora/report/ShortReport.h"

#include <cstddef>
#include <vector>

#include "tempora/plan/Plan.h"

namespace tempora::report {

namespace {

// "name=0 name=1 ..." over the variables that take part, or only over those whose value
// differs from `before` when it is given.
void writeValues(const TemporalInstance& instance, const SystemState& state, const SystemState* before,
                 std::ostream& out) {
    // Picks the separator and also records that nothing was written, which selects the fallback
    // text after the loop.
    bool first = true;
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        // The range check comes first, so an id beyond the bitset is skipped before it can index
        // either state.
        if (id >= MAX_NUM_OF_VARIABLES || (before != nullptr && before->stateBitset[id] == state.stateBitset[id])) {
            continue;
        }
        out << (first ? "" : " ") << name << '=' << state.stateBitset[id];
        first = false;
    }
    if (first) {
        out << (before != nullptr ? "no change" : "no variables");
    }
}

void writeInitialState(const TemporalInstance& instance, std::ostream& out) {
    out << "Initial state: ";
    writeValues(instance, instance.initialState, nullptr, out);
    out << '\n';
}

void writeStepLine(const TemporalInstance& instance, const Step& step, std::ostream& out) {
    out << "at " << step.timePoint << ' ' << instance.event(step.event).name;
    const std::vector<CausalRule>& rules = instance.event(step.event).vectOfCausalRules;
    const CausalRule* applied = appliedRule(step);
    if (applied == nullptr) {
        out << " (no rule)";
    } else {
        for (std::size_t k = 0; k < rules.size(); ++k) {
            // Rules are matched by address, not by content, so two equal rules still get their own
            // index. This needs appliedRule to point into this event's own vector; a pointer to a
            // copy would match none and print no rule number.
            if (&rules[k] == applied) {
                out << " (rule " << k << ')';
            }
        }
    }
    out << ": ";
    // Passing the state before the step limits the output to changes; a step that alters nothing
    // reads "no change".
    writeValues(instance, step.after, &step.before, out);
    // Tested afresh on each step, so the mark can appear on several lines and vanish when a later
    // step undoes the goal.
    if (instance.goal.isSatisfiedBy(step.after)) {
        out << "; goal holds";
    }
    out << '\n';
}

// "lamp, not power": the goal's conditions on one line.
void writeGoal(const TemporalInstance& instance, std::ostream& out) {
    bool first = true;
    // Two passes put the required-true variables before the required-false ones, so a goal of lamp
    // true and power false reads "lamp, not power".
    for (int negated = 0; negated < 2; ++negated) {
        const VarBitset& bits = negated != 0 ? instance.goal.negativeVarBitset : instance.goal.positiveVarBitset;
        for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
            if (!bits[i]) {
                continue;
            }
            out << (first ? "" : ", ") << (negated != 0 ? "not " : "");
            auto entry = instance.mapVarIdToVarName.find(static_cast<VarId>(i));
            if (entry != instance.mapVarIdToVarName.end()) {
                out << entry->second;
            } else {
                // A goal variable without a name is shown by its number rather than dropped, so
                // the condition stays visible.
                out << i;
            }
            first = false;
        }
    }
    if (first) {
        out << "(none)";
    }
}

}  // namespace

void writeShortRun(const TemporalInstance& instance, const RunHeader& header, const SimulationRecord& record,
                   std::ostream& out) {
    // Tested before the heading, so an incomplete draw prints neither steps nor an outcome.
    if (!record.draw.complete) {
        writeNotRun(instance, record.draw, header.scale, out);
        return;
    }
    out << "Run " << header.run << " (seed " << header.seed << ", ";
    if (header.scale == CONTINUOUS_TIME) {
        out << "continuous time)\n";
    } else {
        out << "scale " << header.scale << ")\n";
    }
    writeInitialState(instance, out);
    for (const Step& step : record.steps) {
        writeStepLine(instance, step, out);
    }
    out << (record.outcome == SimulationOutcome::goal_accomplished ? "Goal accomplished\n" : "Goal not accomplished\n");
    out.flush();
}

void writeShortPlan(const TemporalInstance& instance, const Plan* plan, std::ostream& out) {
    // The null test must stay first, since the playability check dereferences the plan.
    if (plan == nullptr || !isPlayable(instance, *plan)) {
        out << "No solution found\n";
        out.flush();
        return;
    }
    out << "Solution found\n";
    writeInitialState(instance, out);
    for (const Step& step : playPlan(instance, *plan)) {
        writeStepLine(instance, step, out);
    }
    out << "Goal: ";
    writeGoal(instance, out);
    out << '\n';
    out.flush();
}

}  // namespace tempora::report
