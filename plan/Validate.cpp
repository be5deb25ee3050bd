#include "tempora/plan/Validate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tempora/instance/Condition.h"
#include "tempora/instance/RuleMasks.h"
#include "tempora/plan/EventChains.h"

namespace tempora {

namespace {

// Uses the default stream format of six significant digits, so 1234567 shows as 1.23457e+06 and
// two different times can look alike in a message.
std::string timeText(double time) {
    std::ostringstream text;
    text << time;
    return text.str();
}

std::string variableName(const TemporalInstance& instance, std::size_t id) {
    auto entry = instance.mapVarIdToVarName.find(static_cast<VarId>(id));
    if (entry != instance.mapVarIdToVarName.end()) {
        return entry->second;
    }
    std::string name = "#";
    name += std::to_string(id);
    return name;
}

// The variables whose values differ, as "name = shown (replay gives other)".
std::string stateDifferences(const TemporalInstance& instance, const SystemState& shown, const SystemState& replayed) {
    std::string text;
    for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
        if (shown.stateBitset[i] != replayed.stateBitset[i]) {
            text += text.empty() ? "" : ", ";
            text += variableName(instance, i) + " = " + (shown.stateBitset[i] ? "1" : "0") +
                    " where the replay gives " + (replayed.stateBitset[i] ? "1" : "0");
        }
    }
    return text;
}

// A goal's conditions that the state does not meet.
std::string unmetGoal(const TemporalInstance& instance, const ConditionMasks& goal, const SystemState& state) {
    std::string text;
    for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
        const bool wantTrue = ((goal.positive >> i) & 1U) != 0;
        const bool wantFalse = ((goal.negative >> i) & 1U) != 0;
        if ((wantTrue && !state.stateBitset[i]) || (wantFalse && state.stateBitset[i])) {
            text += text.empty() ? "" : ", ";
            text += variableName(instance, i) + (state.stateBitset[i] ? " is true" : " is false");
        }
    }
    return text;
}

// How far a time point written with six significant digits may lie from the one it stands for.
double roundingOf(double written) { return 5e-6 * std::fabs(written); }

class Validation {
public:
    Validation(const TemporalInstance& instance, const Plan& plan, ValidationReading reading, const Property& property)
        : instance(instance), plan(plan), reading(reading), property(property) {
        buildEventChains(instance, chains);
        positions = chainPositions(chains, instance.vectOfEvents.size());
        progress.assign(chains.size(), 0);
        occurredAt.assign(instance.vectOfEvents.size(), NOT_YET);
    }

    std::vector<Diagnostic> run() {
        SystemState state = instance.initialState;
        if (plan.shownInitialState && plan.shownInitialState->stateBitset != state.stateBitset) {
            add(plan.initialStateLine, Severity::error, DiagnosticCode::state_mismatch,
                "initial state: the plan shows " + stateDifferences(instance, *plan.shownInitialState, state));
        }
        collectLeftOut();
        checkAvoided(state, plan.initialStateLine);

        double latestSoFar = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < plan.steps.size(); ++k) {
            const PlanStep& step = plan.steps[k];
            current = &step;
            stepNumber = k + 1;
            checkTimeOrder(k);
            if (!instance.hasEvent(step.event)) {
                error(DiagnosticCode::unknown_event,
                      step.name.empty() ? "the instance has no event " + std::to_string(step.event.value())
                                        : "the instance has no event " + step.name);
                state = step.shownState.value_or(state);
                continue;
            }
            const Event& event = instance.event(step.event);
            checkInterval(event);
            latestSoFar = std::max(latestSoFar, step.time);
            checkLeftOut(latestSoFar);
            const bool repeated = occurredAt[step.event.index()] != NOT_YET;
            if (repeated) {
                error(DiagnosticCode::repeated_event,
                      event.name + " already occurred at step " + std::to_string(occurredAt[step.event.index()] + 1));
            } else {
                occurredAt[step.event.index()] = k;
                checkChain(step.event);
            }
            const bool noRule = step.rule == NO_RULE_APPLIED;
            if (!noRule && step.rule >= event.vectOfCausalRules.size()) {
                const std::string count = std::to_string(event.vectOfCausalRules.size());
                error(DiagnosticCode::unknown_rule,
                      step.rule == NO_RULE
                          ? "the rule shown is none of the " + count + " rules of " + event.name
                          : event.name + " has no rule " + std::to_string(step.rule) + " (it has " + count + ")");
                state = step.shownState.value_or(state);
                continue;
            }
            const CausalRule* rule = noRule ? nullptr : &event.vectOfCausalRules[step.rule];
            if (reading == ValidationReading::run) {
                checkRunRule(event, rule, state);
            } else {
                checkAnyRule(event, rule, state);
            }
            state = playStep(step.event, step.time, rule, state).after;
            if (step.shownState && step.shownState->stateBitset != state.stateBitset) {
                // The replay goes on from the state reached, not from the one shown.
                error(DiagnosticCode::state_mismatch,
                      "the plan shows " + stateDifferences(instance, *step.shownState, state));
            }
            checkAvoided(state, step.line);
        }

        current = nullptr;
        checkGoal(state);
        return std::move(findings);
    }

private:
    static constexpr std::size_t NOT_YET = static_cast<std::size_t>(-1);

    // The first state of the plan that meets an avoided condition: a run ends there, failed,
    // so the states after it are not asked again.
    void checkAvoided(const SystemState& state, int line) {
        if (metAvoided) {
            return;
        }
        const std::optional<std::size_t> met = property.avoidedBy(stateBits(state.stateBitset));
        if (!met) {
            return;
        }
        metAvoided = true;
        add(line, Severity::error, DiagnosticCode::avoided_state,
            (current == nullptr ? std::string("the initial state") : prefix() + "the state reached") +
                " meets the avoided condition " + conditionText(property.avoided[*met], instance));
    }

    void checkGoal(const SystemState& state) {
        if (reading == ValidationReading::run && plan.steps.empty()) {
            add(plan.initialStateLine, Severity::error, DiagnosticCode::goal_not_reached,
                "the plan has no step: a run tests the goal after every event, never in the initial state alone");
            return;
        }
        const std::uint16_t bits = stateBits(state.stateBitset);
        std::string unmet;
        for (const ConditionMasks& goal : property.goals) {
            if (goal.heldBy(bits)) {
                return;
            }
            unmet += (unmet.empty() ? "" : "; ") + unmetGoal(instance, goal, state);
        }
        const int line = plan.steps.empty() ? plan.initialStateLine : plan.steps.back().line;
        add(line, Severity::error, DiagnosticCode::goal_not_reached,
            std::string(plan.steps.empty() ? "the initial state" : "the final state") +
                (property.goals.size() > 1 ? " satisfies none of the goals: " : " does not satisfy the goal: ") +
                unmet);
    }

    // Gives for example "step 3 (A at 2.5): ". The name comes from the instance if it has the
    // event, else from the plan, and the bare id is used when that is empty. Outside the loop over
    // the steps it gives nothing.
    std::string prefix() const {
        if (current == nullptr) {
            return std::string();
        }
        const std::string name = instance.hasEvent(current->event) ? instance.event(current->event).name
                                 : current->name.empty()           ? std::to_string(current->event.value())
                                                                   : current->name;
        return "step " + std::to_string(stepNumber) + " (" + name + " at " + timeText(current->time) + "): ";
    }

    void add(int line, Severity severity, DiagnosticCode code, const std::string& message) {
        Diagnostic finding;
        finding.file = plan.file;
        finding.line = line;
        finding.column = line > 0 ? 1 : 0;
        finding.severity = severity;
        finding.code = code;
        finding.message = message;
        findings.push_back(std::move(finding));
    }

    // For use while a step is being checked, as it reads the line from `current`, which is null
    // before and after the loop.
    void error(DiagnosticCode code, const std::string& what) {
        add(current->line, Severity::error, code, prefix() + what);
    }

    // "rule K" or "no rule".
    static std::string ruleName(const Event& event, const CausalRule* rule) {
        // The index is the distance from the start of the vector, so `rule` must point into the
        // rules of this same event.
        return rule == nullptr
                   ? "no rule"
                   : "rule " + std::to_string(static_cast<std::size_t>(rule - event.vectOfCausalRules.data()));
    }

    // Read as a run: the step's rule is the one a run applies there.
    // Two rules of one event with the same conditions are one rule to a run and to the solution
    // text, which shows a rule by its conditions (and reads back the last of such rules): a
    // plan that names either gets the same findings in both its forms.
    static bool alike(const CausalRule* a, const CausalRule* b) {
        if (a == nullptr || b == nullptr) {
            return a == b;
        }
        return a->preConditions.positiveVarBitset == b->preConditions.positiveVarBitset &&
               a->preConditions.negativeVarBitset == b->preConditions.negativeVarBitset &&
               a->postConditions.positiveVarBitset == b->postConditions.positiveVarBitset &&
               a->postConditions.negativeVarBitset == b->postConditions.negativeVarBitset;
    }

    void checkRunRule(const Event& event, const CausalRule* rule, const SystemState& state) {
        const CausalRule* runRule = lastApplicableRule(event, state);
        if (alike(rule, runRule)) {
            return;
        }
        error(DiagnosticCode::not_run_rule,
              "a run applies " + ruleName(event, runRule) +
                  (runRule == nullptr ? " here (none of the pre-conditions of " + event.name + "'s rules hold), not "
                                      : " here (the last whose pre-conditions hold), not ") +
                  ruleName(event, rule));
    }

    // Read as the specified planner's plan: a rule that does not hold, or none, means no effect.
    void checkAnyRule(const Event& event, const CausalRule* rule, const SystemState& state) {
        const CausalRule* randomRule = lastApplicableRule(event, state);
        if (rule == nullptr) {
            if (randomRule != nullptr) {
                add(current->line, Severity::warning, DiagnosticCode::rule_not_applicable,
                    prefix() + "no rule is applied where " + ruleName(event, randomRule) + " holds, so " + event.name +
                        " occurs without effect");
            }
        } else if (!rule->isApplicable(state)) {
            add(current->line, Severity::warning, DiagnosticCode::rule_not_applicable,
                prefix() + "the pre-conditions of " + ruleName(event, rule) + " do not hold, so " + event.name +
                    " occurs without effect");
        } else if (!alike(randomRule, rule)) {
            add(current->line, Severity::note, DiagnosticCode::not_random_rule,
                prefix() + "a random run would apply " + ruleName(event, randomRule) +
                    " here (the last whose pre-conditions hold), not " + ruleName(event, rule));
        }
    }

    // `k` counts from 0 while messages count from 1, so `k` is also the printed number of the step
    // before: for k = 2, step 3 is compared with step 2.
    void checkTimeOrder(std::size_t k) {
        if (k == 0) {
            return;
        }
        const double before = plan.steps[k - 1].time;
        const double time = current->time;
        // Rounding can make two different times equal but cannot swap them, so for rounded times
        // only equality is in doubt and a smaller time is still an error.
        if (time == before && plan.roundedTimes) {
            add(current->line, Severity::warning, DiagnosticCode::time_rounded,
                prefix() + "the time point reads the same as step " + std::to_string(k) +
                    "'s; the text rounds time points to six digits, so whether it is later cannot be told (the "
                    "JSON of the plan has them exactly)");
        } else if (!(time > before)) {
            error(DiagnosticCode::time_order,
                  "the time point is not after step " + std::to_string(k) + "'s, " + timeText(before));
        }
    }

    void checkInterval(const Event& event) {
        const double time = current->time;
        const double slack = plan.roundedTimes ? roundingOf(time) : 0.0;
        // An event at its earliest point 123.4564 is printed as 123.456, which the slack of about
        // 0.00062 still accepts. The comparisons are negated so that a time that is not a number
        // fails as well.
        if (!(time >= event.earliestTimePoint - slack) || !(time <= event.latestTimePoint + slack)) {
            error(DiagnosticCode::outside_interval, "the time point lies outside the interval [" +
                                                        timeText(event.earliestTimePoint) + ", " +
                                                        timeText(event.latestTimePoint) + "] of " + event.name);
        }
    }

    // The events the plan leaves out, by the end of their interval.
    void collectLeftOut() {
        std::vector<bool> inPlan(instance.vectOfEvents.size(), false);
        for (const PlanStep& step : plan.steps) {
            if (instance.hasEvent(step.event)) {
                inPlan[step.event.index()] = true;
            }
        }
        for (std::uint32_t i = 0; i < inPlan.size(); ++i) {
            if (!inPlan[i]) {
                leftOut.emplace_back(i);
            }
        }
        // Ordered by the end of the interval so that checkLeftOut can stop at the first event
        // still open; events with equal ends stay in id order.
        std::stable_sort(leftOut.begin(), leftOut.end(), [this](EventId a, EventId b) {
            return instance.event(a).latestTimePoint < instance.event(b).latestTimePoint;
        });
    }

    // Every left-out event whose interval closed before the latest time point so far; read
    // as a run, also one that closed at it (a run's events occur at distinct time points, so
    // that event would have occurred before).
    void checkLeftOut(double latestSoFar) {
        const double slack = plan.roundedTimes ? roundingOf(latestSoFar) : 0.0;
        const bool atCounts = reading == ValidationReading::run;
        const auto closed = [&](double latest) {
            return atCounts ? latest <= latestSoFar - slack : latest < latestSoFar - slack;
        };
        while (nextLeftOut < leftOut.size() && closed(instance.event(leftOut[nextLeftOut]).latestTimePoint)) {
            const Event& missing = instance.event(leftOut[nextLeftOut]);
            const bool atThisPoint = !(missing.latestTimePoint < latestSoFar - slack);
            // Read as a run, every event occurs once: a plan without it is no run. Read with any
            // rule, an event is a step of its chain that the search may leave for later, and the
            // planner that reads plans so (plan --any-rule) does leave one out once its interval
            // has closed: a warning there, so that every plan that planner prints is valid.
            const Severity severity = atCounts ? Severity::error : Severity::warning;
            add(current->line, severity, DiagnosticCode::missing_event,
                prefix() + missing.name + ", whose interval [" + timeText(missing.earliestTimePoint) + ", " +
                    timeText(missing.latestTimePoint) + "] closes " + (atThisPoint ? "at" : "before") +
                    " this time point, is not in the plan");
            ++nextLeftOut;
        }
    }

    // Every finding of the step's place among the chains: chain-order when its event is not its
    // chain's next, and chain-blocked, independently of that, when the next event of another
    // unfinished chain ends no later than it begins (the condition of findPossibleNextChains,
    // applied to the event of the step, which need not be its chain's next).
    void checkChain(EventId id) {
        // In a chain A, B, C with the steps A, C, B, step C has position 2 while progress is 1, so
        // B is named as missing before it. Progress then becomes 3, and at step B, position 1, the
        // event at index 3 - 1 = 2, C, is named as already occurred.
        const ChainPosition where = positions[id.index()];
        const std::size_t c = where.chain.index();
        const Event& event = instance.event(id);
        if (where.position < progress[c]) {
            error(DiagnosticCode::chain_order, event.name + " is not the next event of its chain: " +
                                                   instance.event(chains[c][progress[c] - 1]).name +
                                                   ", later in the chain, already occurred");
        } else if (where.position > progress[c]) {
            const EventId next = chains[c][progress[c]];
            error(DiagnosticCode::chain_order, event.name + " is not the next event of its chain: " +
                                                   instance.event(next).name + " comes before it and has not occurred");
        }
        if (const Event* blocker = blockerOf(c, event)) {
            error(DiagnosticCode::chain_blocked, "its chain may not advance yet: " + blocker->name + " [" +
                                                     timeText(blocker->earliestTimePoint) + ", " +
                                                     timeText(blocker->latestTimePoint) +
                                                     "] ends no later than it begins and must occur first");
        }
        // The maximum keeps a late event from setting the chain back. Events that were jumped over
        // count as passed, so one gap is not reported again at the following steps.
        progress[c] = std::max<std::uint32_t>(progress[c], where.position + 1);
    }

    // The first next event of another unfinished chain that must occur before `event`, or none.
    const Event* blockerOf(std::size_t c, const Event& event) const {
        for (std::size_t j = 0; j < chains.size(); ++j) {
            // The chain of the event itself is left to checkChain, and a finished chain has no
            // next event to index.
            if (j != c && progress[j] < chains[j].size()) {
                const Event& other = instance.event(chains[j][progress[j]]);
                if (event.occursAfter(other)) {
                    return &other;
                }
            }
        }
        return nullptr;
    }

    const TemporalInstance& instance;
    const Plan& plan;
    ValidationReading reading;
    const Property& property;
    bool metAvoided = false;
    std::vector<EventChain> chains;
    std::vector<ChainPosition> positions;
    // For each chain, the index of its next event; equal to the size of the chain once it is
    // finished.
    std::vector<std::uint32_t> progress;
    // For each event, the 0-based index of the step where it first occurred, or NOT_YET.
    std::vector<std::size_t> occurredAt;
    std::vector<EventId> leftOut;
    std::size_t nextLeftOut = 0;
    // The step being checked; it points into the plan and is null outside the loop over the steps.
    const PlanStep* current = nullptr;
    std::size_t stepNumber = 0;
    std::vector<Diagnostic> findings;
};

}  // namespace

std::vector<Diagnostic> validate(const TemporalInstance& instance, const Plan& plan, ValidationReading reading) {
    return validate(instance, plan, reading, Property::ofGoal(instance));
}

std::vector<Diagnostic> validate(const TemporalInstance& instance, const Plan& plan, ValidationReading reading,
                                 const Property& property) {
    return Validation(instance, plan, reading, property).run();
}

const char* readingText(ValidationReading reading) { return reading == ValidationReading::run ? "run" : "any-rule"; }

bool isValidPlan(const std::vector<Diagnostic>& findings) {
    // Warnings and notes do not count against a plan, and an empty list means that it is valid.
    return std::none_of(findings.begin(), findings.end(),
                        [](const Diagnostic& finding) { return finding.severity == Severity::error; });
}

}  // namespace tempora
