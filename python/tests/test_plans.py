"""Plans equal tempora-cli's: the searches, the two forms written and read back, validate and
the timelines; and the clear results for no plan and for the node limit."""

import json

import pytest

import tempora
from conftest import cli, cli_json, example

# An instance whose goal no rule makes true, with more nodes than a small limit allows.
UNREACHABLE = "Variables: a, b, never\nInitial State: a\nGoal: never\n" + "".join(
    f"Event e{k} happens between 0 and 10\nIf a\nthen not a, b\nIf b\nthen a, not b\n" for k in range(8))


def without_seconds(document):
    return {k: v for k, v in document.items() if k != "seconds"}


@pytest.mark.parametrize("any_rule", [False, True])
def test_plan_finds_the_plan_of_tempora_cli_plan(example_file, any_rule):
    plan = tempora.load(example_file).plan(any_rule=any_rule)
    args = ["plan", example_file, "--quiet"] + (["--any-rule"] if any_rule else [])
    (expected,) = cli_json(*args)
    assert (plan.timed, plan.any_rule, expected["reading"]) == (
        (False, True, "any-rule") if any_rule else (True, False, "run"))
    assert plan.verdict == "found" and plan.found
    assert without_seconds(json.loads(plan.to_json())) == without_seconds(expected)
    assert [(s.event, s.rule, s.time, s.state) for s in plan.steps] == [
        (s["event"]["name"], s["rule"], s["time"], s["state"]) for s in expected["steps"]]
    assert plan.nodes == expected["nodesExplored"]
    assert plan.to_text() == cli(*args).stdout


# A's rule needs q, which only B, after it, makes true: the search's plan lets A occur without
# effect, naming the rule that does not hold.
RULE_THAT_DOES_NOT_HOLD = ("Variables: p, q\nGoal: q\nEvent A happens between 0 and 10\nIf q\nthen p\n"
                           "Event B happens between 12 and 15\nthen q\n")


# In a run A applies no rule; the --any-rule plan names A's rule, which does not hold. Each plan
# names the same rules in both forms, and gets one verdict in each reading.
@pytest.mark.parametrize("any_rule, rules, valid_as_run", [(False, [None, 0], True), (True, [0, 0], False)])
def test_a_step_names_the_rule_of_tempora_cli_plan_in_either_form(tmp_path, any_rule, rules, valid_as_run):
    path = tmp_path / "skipped.txt"
    path.write_text(RULE_THAT_DOES_NOT_HOLD)
    instance = tempora.load(path)
    plan = instance.plan(any_rule=any_rule)
    (expected,) = cli_json("plan", path, "--quiet", *(["--any-rule"] if any_rule else []))
    assert [s.rule for s in plan.steps] == [s["rule"] for s in expected["steps"]] == rules
    for name in ("plan.txt", "plan.json"):
        plan.write(tmp_path / name)
        again = instance.read_plan(tmp_path / name)
        assert [s.rule for s in again.steps] == rules
        assert instance.validate(again).valid == valid_as_run
        assert instance.validate(again, any_rule=True).valid


def test_a_plan_written_in_either_form_reads_back_as_tempora_cli_reads_it(tmp_path, example_file):
    instance = tempora.load(example_file)
    plan = instance.plan()
    for name in ("plan.txt", "plan.json"):
        path = tmp_path / name
        plan.write(path)
        again = instance.read_plan(path)
        assert again.verdict == "read"
        # The text writes time points to six significant digits, the JSON exactly.
        exact = name.endswith(".json")
        assert [(s.event_id, s.rule, s.time if exact else pytest.approx(s.time, rel=1e-5)) for s in again.steps] == [
            (s.event_id, s.rule, s.time) for s in plan.steps]
        validation = instance.validate(again)
        (expected,) = cli_json("validate", example_file, path, check=False)
        assert validation.valid == expected["valid"] and len(validation.findings) == len(expected["findings"])
        assert again.timeline_svg() == cli("timeline", example_file, "--plan", path).stdout
    assert json.loads((tmp_path / "plan.json").read_text())["document"] == "plan"
    assert instance.loads_plan(plan.to_text()).steps == instance.read_plan(tmp_path / "plan.txt").steps


def test_the_default_plan_draws_the_timeline_of_timeline_timed(example_file):
    plan = tempora.load(example_file).plan()
    assert plan._repr_svg_() == cli("timeline", example_file, "--timed").stdout


def test_validate_reports_what_tempora_cli_validate_reports(tmp_path):
    pump = example("pump_station")
    instance = tempora.load(pump)
    path = tmp_path / "plan.txt"
    instance.plan(any_rule=True).write(path)
    for any_rule in (False, True):
        validation = instance.validate(instance.read_plan(path), any_rule=any_rule)
        (expected,) = cli_json("validate", pump, path, *(["--any-rule"] if any_rule else []), check=False)
        assert validation.valid == expected["valid"] and bool(validation) == expected["valid"]
        assert [(d.code, d.severity, d.message) for d in validation.findings] == [
            (f["code"], f["severity"], f["message"]) for f in expected["findings"]]
        assert validation.reading == expected["reading"]


def test_a_plan_that_breaks_the_instance_is_invalid():
    lamp = tempora.load(example("lamp"))
    late = lamp.loads_plan(lamp.plan(any_rule=True).to_text().replace("4.9", "9.5"))
    validation = lamp.validate(late)
    assert not validation.valid and validation.errors >= 1
    assert all(isinstance(d, tempora.Diagnostic) for d in validation.findings)


def test_no_plan_and_the_node_limit_are_verdicts_not_errors():
    unreachable = tempora.loads(UNREACHABLE)
    none = unreachable.plan()
    assert (none.verdict, none.found, none.steps) == ("not_found", False, [])
    limited = unreachable.plan(max_nodes=5)
    assert (limited.verdict, limited.node_limit) == ("limit_reached", 5)
    assert json.loads(limited.to_json())["verdict"] == "limitReached"
    assert json.loads(none.to_json())["verdict"] == "notFound"
    assert unreachable.plan(any_rule=True, max_nodes=5).verdict == "limit_reached"
    assert none._repr_svg_() is None
    # A single point is a fixed time to the default search, and refused by --any-rule's.
    fixed = tempora.loads("Variables: a\nGoal: a\nEvent e happens between 3 and 3\nthen a\n")
    assert [(s.event, s.time) for s in fixed.plan().steps] == [("e", 3.0)]
    refused = fixed.plan(any_rule=True)
    assert refused.verdict == "inconsistent_intervals" and "No solution found!" in refused.messages
    reversed_ = tempora.loads("Variables: a\nGoal: a\nEvent e happens between 3 and 2\nthen a\n").plan()
    assert reversed_.verdict == "inconsistent_intervals"


def test_text_that_holds_no_plan_raises_plan_read_error(tmp_path):
    lamp = tempora.load(example("lamp"))
    with pytest.raises(tempora.PlanReadError) as raised:
        lamp.loads_plan("this is no plan")
    assert raised.value.diagnostics[0].code == "not-a-plan"
    with pytest.raises(FileNotFoundError):
        lamp.read_plan(tmp_path / "missing.txt")
    with pytest.raises(TypeError, match="plan"):
        lamp.validate("plan.txt")


@pytest.mark.parametrize("call, error, argument", [
    (lambda i: i.plan(timed="yes"), TypeError, "timed"),
    (lambda i: i.plan(timed=False), ValueError, "any_rule"),
    (lambda i: i.plan(any_rule="yes"), TypeError, "any_rule"),
    (lambda i: i.plan(max_nodes=0), ValueError, "max_nodes"),
    (lambda i: i.plan(jobs=2000), ValueError, "jobs"),
    (lambda i: i.plan(progress="print"), TypeError, "progress"),
    (lambda i: i.plan().write("x.txt", format="yaml"), ValueError, "format"),
])
def test_bad_plan_arguments_raise_errors_naming_the_argument(call, error, argument):
    with pytest.raises(error, match=argument):
        call(tempora.load(example("lamp")))
