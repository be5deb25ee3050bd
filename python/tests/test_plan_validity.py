"""Every plan the package's plan() gives validates over generated descriptions, as tempora-cli's
do: the default plan read as a run, in both forms read back; the any_rule=True plan read with
any rule gets one verdict in both forms, its only errors events it leaves out after their
intervals closed (the depth-first planner chooses the events that occur)."""

import random

import tempora

SEEDS = 300


def description(seed: int) -> str:
    """A small description drawn from `seed`: two to four variables, one to six events with
    whole-number intervals in [0, 13] (some a single point), one or two rules each. The package's
    tests stand on the package alone, so they draw their own rather than the C++ tests'."""
    draw = random.Random(seed)
    names = [f"v{k}" for k in range(draw.randint(2, 4))]

    def literals(count: int) -> str:
        chosen = draw.sample(names, count)
        return ", ".join(name if draw.random() < 0.5 else f"not {name}" for name in chosen)

    lines = ["Variables: " + ", ".join(names),
             "Initial State: " + ", ".join(name for name in names if draw.random() < 0.5),
             "Goal: " + literals(draw.randint(1, 2))]
    for index in range(draw.randint(1, 6)):
        start = draw.randint(0, 10)
        lines.append(f"Event {chr(ord('A') + index)} happens between {start} and {start + draw.choice([0, 1, 2, 3, 5])}")
        for _ in range(draw.randint(1, 2)):
            pre = draw.randint(0, 2)
            if pre:
                lines.append("If " + literals(pre))
            lines.append("then " + literals(draw.randint(1, 2)))
    return "\n".join(lines) + "\n"


def findings_of(instance, plan):
    """The findings of the plan in each reading: as a run, then with any rule."""
    return [[(f.code, f.severity) for f in instance.validate(plan, any_rule=reading).findings]
            for reading in (False, True)]


def test_every_plan_validates_in_the_reading_of_its_search():
    planned = {False: 0, True: 0}
    for seed in range(1, SEEDS + 1):
        instance = tempora.loads(description(seed), f"seed{seed}.txt")
        for any_rule in (False, True):
            plan = instance.plan(any_rule=any_rule, max_nodes=200_000)
            if not plan.found:
                continue
            planned[any_rule] += 1
            text, json = (instance.loads_plan(form) for form in (plan.to_text(), plan.to_json()))
            # The text shows a rule by its conditions: of two rules alike it names the last, as a
            # run applies it; the JSON names each by its index.
            if not any_rule:
                assert [s.rule for s in text.steps] == [s.rule for s in json.steps] == [s.rule for s in plan.steps]
            # Both forms get the same findings in either reading.
            findings = findings_of(instance, text)
            assert findings == findings_of(instance, json), (seed, any_rule)
            errors = {code for code, severity in findings[any_rule] if severity == "error"}
            assert not errors, (seed, any_rule, errors)
    # Many descriptions have a plan: the test checks more than a few.
    assert planned[False] > SEEDS // 4 and planned[True] > SEEDS // 4, planned
