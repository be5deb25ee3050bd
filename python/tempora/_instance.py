"""Loading a description: tempora.load, tempora.loads and the Instance they give."""

from __future__ import annotations

import os
import warnings
from typing import Any, Callable, Dict, Iterator, List, Optional, Union

from . import _arguments as check
from . import _core
from . import _plans
from . import _runs
from ._records import Conditions, Diagnostic, Event, LoadError, LoadWarning, Rule, diagnostics_of

PathLike = Union[str, "os.PathLike[str]"]


def _load(data: bytes, file: str, lenient: bool) -> "Instance":
    if not isinstance(lenient, bool):
        raise TypeError(f"lenient must be a bool, not {type(lenient).__name__}")
    core, findings = _core.load(data, file, lenient)
    diagnostics = diagnostics_of(findings)
    # Notes tell of documented readings: check() gives them.
    told = [d for d in diagnostics if d.severity != "note"]
    if core is None:
        errors = sum(1 for d in told if d.severity == "error")
        refusal = (
            f"{file} is refused for {errors} error{'' if errors == 1 else 's'}: the model read differs from what "
            "the file says (check() says where; lenient=True loads it as it was read)"
        )
        raise LoadError("\n".join([str(d) for d in told] + [refusal]), diagnostics, file)
    for diagnostic in told:
        warnings.warn(str(diagnostic), LoadWarning, stacklevel=3)
    return Instance(core)


def load(path: PathLike, lenient: bool = False) -> "Instance":
    """Loads the description file at `path` as tempora-cli loads one.

    Raises FileNotFoundError (or another OSError) when the file cannot be read, and LoadError,
    with the findings of check, when a finding is an error: the model read differs from what
    the file says in a way that decides results (a misspelt Goal or Event line, a name left
    out). lenient=True loads it all the same, as it was read (as the console does). Each error
    and warning that does not refuse it is warned about (LoadWarning), as tempora-cli prints
    them on standard error."""
    name = check.path("path", path)
    with open(name, "rb") as file:
        data = file.read()
    return _load(data, name, lenient)


def loads(text: Union[str, bytes], name: str = "<string>", lenient: bool = False) -> "Instance":
    """Loads a description from its text, as load does; `name` stands for the file in findings
    and pictures."""
    data = check.text("text", text)
    if not isinstance(name, str):
        raise TypeError(f"name must be a str, not {type(name).__name__}")
    return _load(data, name, lenient)


class Instance:
    """A timed discrete event system: its variables, initial state, goal and events.

    Made by tempora.load or tempora.loads. Every attribute is a plain Python value:
    `variables` the names in id order, `initial_state` a dict of name to bool, `goal` the
    Conditions to reach, `events` the Event records in the instance's order (by start). The
    methods run the library: check, simulate, estimate, curve, probability, plan, validate,
    read_plan and loads_plan."""

    def __init__(self, core: "_core.Instance"):
        self._core = core
        variables, initial_state, goal, events = core.records()
        self.file: str = core.file
        self.variables: List[str] = variables
        self.initial_state: Dict[str, bool] = initial_state
        self.goal: Conditions = Conditions(*goal)
        self.events: List[Event] = [
            Event(id, name, earliest, latest, tuple(Rule(Conditions(*when), Conditions(*then)) for when, then in rules))
            for id, name, earliest, latest, rules in events
        ]

    def __repr__(self) -> str:
        return (
            f"Instance(file={self.file!r}, variables={self.variables!r}, "
            f"events={[e.name for e in self.events]!r}, goal={str(self.goal)!r})"
        )

    def report(self) -> str:
        """The text of `tempora-cli show`."""
        return self._core.report()

    def check(self) -> List[Diagnostic]:
        """The findings of `tempora-cli check`: where the reader passed over, defaulted or
        dropped something, ordered by place."""
        return diagnostics_of(self._core.check())

    # Random runs and their statistics (_runs.py).

    def simulate(
        self, runs: int = 1, scale: Optional[int] = None, seed: Optional[int] = None, generator: str = "sound",
        first_run: int = 1
    ) -> Iterator["_runs.Run"]:
        """The runs of `tempora-cli simulate`, one Run at a time, as an iterator.

        scale None draws in continuous time (every event at a time uniform on its interval, the
        model of probability()); a scale draws on its grid, and the console generator on the
        grid of scale 10 unless given.

        seed None is tempora-cli's default, 1. With generator "sound" (the default) run n
        draws from its own stream of the seed, first_run choosing where to start; with
        "console" each run goes on from the generator state the previous one left, and a Run's
        seed is its state before it, as tempora-cli's reports give it."""
        return _runs.simulate(self, runs, scale, seed, generator, first_run)

    def estimate(self, runs: Optional[int] = None, scale: Optional[int] = None, seed: Optional[int] = None,
                 generator: str = "sound", *, epsilon: Optional[float] = None, confidence: Optional[float] = None,
                 alpha: Optional[float] = None, interval: Optional[str] = None, threshold: Optional[float] = None,
                 indifference: Optional[float] = None, beta: Optional[float] = None, by: Optional[float] = None,
                 jobs: Optional[int] = None, client: Any = None,
                 block_runs: Optional[int] = None) -> "_runs.Estimate":
        """How often the goal is reached, as `tempora-cli simulate --summary` counts it, in
        continuous time unless a scale (or the console generator) asks for a grid.

        runs: the runs to count (None: what epsilon needs, by default what epsilon 0.01 needs,
        18445 at 95%, which sample_size then says; with a threshold at most 10000000);
        epsilon: as many runs as estimate the probability to +-epsilon at the confidence; confidence (or alpha = 1 - confidence) of the interval, "wilson",
        "clopper-pearson" or "agresti-coull"; threshold: decide by a sequential test whether
        the probability is at least it (indifference, alpha and beta its errors); by: count a
        run only when the goal first holds at a time point <= by; jobs: spread the runs over
        that many threads (0: one a core), each run with a stream of its own. The runs release
        the interpreter lock, and Ctrl-C stops them (KeyboardInterrupt).

        client: a dask.distributed Client; the runs are then counted on its workers in blocks
        of block_runs runs (None: 1000000), each block with jobs threads, and the estimate is
        the one of a single process for the same seed and runs. A cluster refuses what reads
        the runs in order (ValueError): a threshold's sequential test, and the console
        generator without jobs. Ctrl-C cancels the blocks (KeyboardInterrupt)."""
        return _runs.estimate(self, runs, scale, seed, generator, client, block_runs, epsilon=epsilon,
                              confidence=confidence, alpha=alpha, interval=interval, threshold=threshold,
                              indifference=indifference, beta=beta, by=by, jobs=jobs)

    def curve(self, runs: int = 10000, scale: Optional[int] = None, seed: Optional[int] = None,
              generator: str = "sound", *, client: Any = None, block_runs: Optional[int] = None) -> "_runs.Curve":
        """The probability that the goal has held by time t, from `runs` random runs: the curve
        of `tempora-cli simulate --curve`. With a dask.distributed client the runs are counted
        on its workers in blocks of block_runs runs (None: 1000000), the sound generator's only,
        and the curve is that of one process; Ctrl-C cancels the blocks."""
        return _runs.curve(self, runs, scale, seed, generator, client, block_runs)

    def probability(self, by: Optional[float] = None, *, max_states: Optional[int] = None, jobs: int = 0,
                    progress: Optional[Callable[["_runs.SweepProgress"], Any]] = None,
                    progress_seconds: float = 1.0) -> "_runs.Probability":
        """The exact probability that the goal is reached (by time `by` when given), as
        `tempora-cli probability` computes it; progress, when given, is called about every
        progress_seconds with a SweepProgress."""
        return _runs.probability(self, by, max_states, jobs, progress, progress_seconds)

    # Plans (_plans.py).

    def plan(self, timed: bool = True, max_nodes: Optional[int] = None, jobs: Optional[int] = None, *,
             any_rule: bool = False, progress: Optional[Callable[["_plans.SearchProgress"], Any]] = None,
             progress_seconds: float = 1.0) -> "_plans.Plan":
        """Searches a plan as `tempora-cli plan` does: the beginning of a run that reaches the
        goal, each step with the rule a run applies, at its earliest time (timed=True says the
        default aloud, as `plan --timed`). any_rule=True is `plan --any-rule`, the depth-first
        planner: any rule of each event, one that does not hold having no effect (validate it
        with any_rule=True). max_nodes bounds the nodes stored (None: what half the available
        memory holds); jobs is the threads of the exploration by layers (None or 0: one a core).

        Always returns a Plan: its verdict says "found", "not_found", "limit_reached" or
        "inconsistent_intervals". progress, when given, is called about every
        progress_seconds with a SearchProgress; Ctrl-C stops the search (KeyboardInterrupt)."""
        return _plans.search(self, timed, any_rule, max_nodes, jobs, progress, progress_seconds)

    def validate(self, plan: "_plans.Plan", any_rule: bool = False) -> "_plans.Validation":
        """What `tempora-cli validate` finds in the plan; any_rule reads a step's rule as any of
        its event's (the default: the rule a run applies there)."""
        return _plans.validate(self, plan, any_rule)

    def read_plan(self, path: PathLike) -> "_plans.Plan":
        """A plan from a file in either form, the solution text or the plan's JSON."""
        return _plans.read_plan(self, path)

    def loads_plan(self, text: Union[str, bytes], name: str = "<string>") -> "_plans.Plan":
        """A plan from its text in either form."""
        return _plans.loads_plan(self, text, name)
