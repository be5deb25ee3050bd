"""Runs, estimates, curves and the exact probability equal tempora-cli's for the same options,
and bad arguments raise TypeError or ValueError naming the argument."""

import pytest

import tempora
from conftest import cli, cli_json, example


def run_as_document(run):
    return [run.run, run.seed, run.goal_reached, [(s.event, s.time, s.rule, s.state) for s in run.steps]]


def cli_run_document(document):
    return [document["run"], document["seed"], document["goalReached"],
            [(s["event"]["name"], s["time"], s["rule"], s["state"]) for s in document["steps"]]]


@pytest.mark.parametrize("generator, seed, scale, first_run", [
    ("sound", None, 10, 1), ("sound", 7, 100, 5), ("console", None, 10, 1), ("console", 12345, 25, 1),
])
def test_simulate_plays_the_runs_of_tempora_cli(example_file, generator, seed, scale, first_run):
    instance = tempora.load(example_file)
    runs = list(instance.simulate(runs=4, scale=scale, seed=seed, generator=generator, first_run=first_run))
    args = ["simulate", example_file, "--runs", 4, "--scale", scale, "--generator", generator]
    args += ["--seed", seed] if seed is not None else []
    args += ["--first-run", first_run] if first_run != 1 else []
    expected = cli_json(*args)
    assert [run_as_document(r) for r in runs] == [cli_run_document(d) for d in expected]
    assert all(r.ran and r.scale == scale and r.generator == generator for r in runs)


def test_a_run_draws_the_timeline_that_tempora_cli_draws():
    lamp = tempora.load(example("lamp"))
    first = next(lamp.simulate())
    assert first.timeline_svg() == (example("lamp").parents[1] / "docs" / "lamp-timeline.svg").read_text()
    third = list(lamp.simulate(runs=3, seed=9))[2]
    assert third.timeline_svg() == cli("timeline", example("lamp"), "--seed", 9, "--run", 3).stdout
    console = list(lamp.simulate(runs=2, generator="console", seed=4))[1]
    assert console._repr_svg_() == cli("timeline", example("lamp"), "--generator", "console",
                                       "--seed", console.seed).stdout


def test_a_timeline_taller_than_max_height_is_refused():
    # A row an event: a thousand events make a picture over 20,000 pixels tall.
    many = tempora.loads("Variables: a\nGoal: a\n" +
                         "".join(f"Event e{e} happens between 0 and 10\nthen a\n" for e in range(1000)))
    run = next(many.simulate())
    with pytest.raises(ValueError, match=r"would be \d+ px tall, more than the 20000 px allowed: max_height=\d+"):
        run.timeline_svg()
    svg = run.timeline_svg(max_height=10**6)
    assert svg.startswith("<?xml")
    plan = many.plan()
    with pytest.raises(ValueError, match="max_height="):
        plan.timeline_svg()
    assert plan.timeline_svg(max_height=10**6).startswith("<?xml")
    with pytest.raises(ValueError):
        run.timeline_svg(max_height=0)


# Two events sharing an interval of one point: the second can never be placed.
BLOCKED = ("Variables: a\nGoal: a\nEvent first happens between 2 and 2\nthen a\n"
           "Event second happens between 2 and 2\nthen a\n")


def test_a_run_that_cannot_run_says_which_event_could_not_be_placed(tmp_path):
    path = tmp_path / "blocked.txt"
    path.write_text(BLOCKED)
    blocked = tempora.load(path)
    (run,) = blocked.simulate()
    assert not run.ran and run.blocked_event == "second" and run._repr_svg_() is None
    with pytest.raises(ValueError, match="could not run"):
        run.timeline_svg()
    estimate = blocked.estimate(runs=10)
    assert (estimate.runs, estimate.not_run) == (0, 10) and "second" in estimate.first_not_run
    refused = cli("simulate", path, "--summary", "--runs", 10, "--quiet", check=False)
    assert estimate.first_not_run == refused.stderr.splitlines()[0].replace("tempora-cli: ", "")


ESTIMATES = [
    ({"runs": 10000}, ["--runs", 10000]),
    ({"runs": 5000, "seed": 3, "scale": 50, "generator": "console"},
     ["--runs", 5000, "--seed", 3, "--scale", 50, "--generator", "console"]),
    ({"epsilon": 0.02, "confidence": 0.99, "interval": "clopper-pearson"},
     ["--epsilon", 0.02, "--confidence", 0.99, "--interval", "clopper-pearson"]),
    ({"threshold": 0.9}, ["--threshold", 0.9]),
    ({"threshold": 0.5, "indifference": 0.05, "alpha": 0.01, "beta": 0.02, "jobs": 3},
     ["--threshold", 0.5, "--indifference", 0.05, "--alpha", 0.01, "--beta", 0.02, "--jobs", 3]),
    ({"runs": 20000, "by": 3, "jobs": 0, "interval": "agresti-coull"},
     ["--runs", 20000, "--by", 3, "--jobs", 0, "--interval", "agresti-coull"]),
]


@pytest.mark.parametrize("options, args", ESTIMATES)
def test_estimate_counts_what_simulate_summary_counts(example_file, options, args):
    estimate = tempora.load(example_file).estimate(**options)
    (summary,) = cli_json("simulate", example_file, "--summary", *args, check=False)
    assert (estimate.runs, estimate.not_run, estimate.goal_reached) == (
        summary["runs"], summary["notRun"], summary["goalReached"])
    assert estimate.probability == summary["probability"]
    assert estimate.interval == (summary["interval"]["low"], summary["interval"]["high"])
    assert estimate.test == summary.get("test") and estimate.sample_size == summary.get("sampleSize")
    assert str(estimate) == cli("simulate", example_file, "--summary", *args, check=False).stdout


def test_the_estimates_curve_is_that_of_simulate_curve():
    lamp = tempora.load(example("lamp"))
    curve = lamp.estimate(runs=2000, seed=5).curve()
    (expected,) = cli_json("simulate", example("lamp"), "--runs", 2000, "--seed", 5, "--curve")
    assert [(p.time, p.goal_reached, p.probability, p.low, p.high) for p in curve.points] == [
        (p["time"], p["goalReached"], p["probability"], p["low"], p["high"]) for p in expected["points"]]
    assert curve._repr_svg_() == cli("simulate", example("lamp"), "--runs", 2000, "--seed", 5, "--curve").stdout
    columns = curve.as_lists()
    assert columns["time"] == [p.time for p in curve.points]
    numpy = pytest.importorskip("numpy")
    assert isinstance(curve.probability, numpy.ndarray)
    assert list(curve.high) == columns["high"]


@pytest.mark.parametrize("by", [None, 4.0])
def test_probability_is_that_of_tempora_cli_probability(example_file, by):
    exact = tempora.load(example_file).probability(by=by)
    args = ["probability", example_file, "--quiet"] + (["--by", by] if by is not None else [])
    (expected,) = cli_json(*args)
    assert exact.status == "done"
    assert (exact.probability, exact.error_bound) == (expected["probability"], expected["errorBound"])
    assert float(exact) == expected["probability"]


def test_probability_reports_what_cannot_be_computed():
    result = tempora.loads(BLOCKED).probability()
    assert result.status == "not_runnable" and "second" in result.reason
    with pytest.raises(ValueError, match="no probability"):
        float(result)
    far = tempora.loads("Variables: x, g\nGoal: g\nEvent first happens between 0.000001 and 1\nthen x\n"
                        "Event second happens between 2 and 10000000000\nIf x\nthen g\n").probability()
    assert far.status == "not_runnable" and far.probability is None
    assert far.reason.startswith("Probability not computed: bounds 1e-06 of event first and 1e+10 of event second")
    limited = tempora.load(example("pump_station")).probability(max_states=1)
    assert limited.status == "limit_reached" and limited.probability is None



def test_every_field_holds_what_the_documents_of_tempora_cli_hold(tmp_path):
    path = tmp_path / "blocked.txt"
    path.write_text(BLOCKED)
    for file in (example("pump_station"), path):
        runs = list(tempora.load(file).simulate(runs=2, seed=3))
        for run, document in zip(runs, cli_json("simulate", file, "--runs", 2, "--seed", 3, check=False)):
            if run.ran:
                assert run.time_points == {p["event"]["name"]: p["time"] for p in document["timePoints"]}
                assert (run.initial_state, run.final_state) == (document["initialState"], document["finalState"])
                assert [(s.event_id, s.goal) for s in run.steps] == [
                    (s["event"]["id"], s["goal"]) for s in document["steps"]]
            else:
                assert run.blocked_event == document["blockedEvent"]["name"]
    pump, file = tempora.load(example("pump_station")), example("pump_station")
    estimate = pump.estimate(runs=300, by=6, interval="wilson")
    (summary,) = cli_json("simulate", file, "--summary", "--runs", 300, "--by", 6)
    assert (estimate.method, estimate.confidence, estimate.generator, estimate.time_bound) == (
        summary["interval"]["method"], summary["interval"]["confidence"], summary["generator"], summary["timeBound"])
    curve = pump.curve(runs=300, seed=2)
    (expected,) = cli_json("simulate", file, "--runs", 300, "--seed", 2, "--curve")
    assert (curve.runs, curve.not_run, curve.start, curve.end) == (
        expected["runs"], expected["notRun"], expected["start"], expected["end"])
    # The state limit follows the memory free at the time, the seconds the machine.
    exact = pump.probability(by=6, max_states=10**6)
    (document,) = cli_json("probability", file, "--quiet", "--by", 6, "--max-nodes", 10**6)
    assert exact.state_limit == document["stateLimit"]
    assert {k: v for k, v in exact.work.items() if k != "seconds"} == {
        k: v for k, v in document["work"].items() if k != "seconds"}


@pytest.mark.parametrize("argument, low, high, call, options", [
    ("scale", 1, 32768, lambda i, v: list(i.simulate(scale=v)), ["simulate", "--scale"]),
    ("seed", 0, 2**32 - 1, lambda i, v: list(i.simulate(seed=v)), ["simulate", "--seed"]),
    ("jobs", 0, 1024, lambda i, v: i.estimate(runs=10, jobs=v), ["simulate", "--summary", "--runs", 10, "--jobs"]),
])
def test_scale_seed_and_jobs_take_the_ranges_of_tempora_cli(argument, low, high, call, options):
    lamp = tempora.load(example("lamp"))
    for value in (low, high):
        call(lamp, value)
        cli(*options[:1], example("lamp"), *options[1:], value)
    for value in (low - 1, high + 1):
        with pytest.raises(ValueError, match=f"{argument} must be between {low} and {high}"):
            call(lamp, value)
    refused = cli(*options[:1], example("lamp"), *options[1:], high + 1, check=False)
    assert refused.returncode == 2 and f"takes a whole number from {low} to {high}" in refused.stderr


@pytest.mark.parametrize("call, error, argument", [
    (lambda i: i.simulate(runs=0), ValueError, "runs"),
    (lambda i: i.simulate(runs=1.5), TypeError, "runs"),
    (lambda i: i.simulate(scale=40000), ValueError, "scale"),
    (lambda i: i.simulate(seed=-1), ValueError, "seed"),
    (lambda i: i.simulate(generator="dice"), ValueError, "generator"),
    (lambda i: i.simulate(generator="console", first_run=2), ValueError, "first_run"),
    (lambda i: i.estimate(runs=True), TypeError, "runs"),
    (lambda i: i.estimate(runs=10, epsilon=0.1), ValueError, "runs and epsilon"),
    (lambda i: i.estimate(epsilon=1.5), ValueError, "epsilon"),
    (lambda i: i.estimate(confidence="high"), TypeError, "confidence"),
    (lambda i: i.estimate(confidence=0.9, alpha=0.1), ValueError, "confidence and alpha"),
    (lambda i: i.estimate(indifference=0.1), ValueError, "indifference goes with threshold"),
    (lambda i: i.estimate(threshold=0.995), ValueError, "threshold"),
    (lambda i: i.estimate(epsilon=0.00001), ValueError, "epsilon"),
    (lambda i: i.estimate(interval="normal"), ValueError, "interval"),
    (lambda i: i.estimate(by=float("nan")), ValueError, "by"),
    (lambda i: i.estimate(jobs=-1), ValueError, "jobs"),
    (lambda i: i.curve(runs=0), ValueError, "runs"),
    (lambda i: i.probability(by="soon"), TypeError, "by"),
    (lambda i: i.probability(progress=3), TypeError, "progress"),
    (lambda i: i.probability(progress_seconds=0), ValueError, "progress_seconds"),
])
def test_bad_arguments_raise_errors_naming_the_argument(call, error, argument):
    lamp = tempora.load(example("lamp"))
    with pytest.raises(error, match=argument):
        result = call(lamp)
        list(result) if hasattr(result, "__next__") else result
