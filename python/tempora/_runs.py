"""Random runs, estimates from many runs, the goal curve and the exact probability."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, Callable, Dict, Iterator, List, Optional, Tuple

from . import _arguments as check
from . import _core
from ._pictures import Picture, columns

if TYPE_CHECKING:
    from ._instance import Instance

GENERATORS = ("sound", "console")
INTERVALS = ("wilson", "clopper-pearson", "agresti-coull")
MOST_RUNS = 1_000_000_000


def _seed(seed: Optional[int]) -> int:
    return 1 if seed is None else check.whole("seed", seed, *_core.SEED_RANGE)


# The scale that stands for continuous time in the core, and the console generator's own.
CONTINUOUS_TIME = 0
CONSOLE_SCALE = 10


def _scale(scale: Optional[int], generator: str) -> int:
    """The core's scale: continuous time for None, but the console generator's grid."""
    if scale is None:
        return CONSOLE_SCALE if generator == "console" else CONTINUOUS_TIME
    return check.whole("scale", scale, *_core.SCALE_RANGE)


def _model(scale: int) -> str:
    return "continuous time" if scale == CONTINUOUS_TIME else f"grid of scale {scale}"


@dataclass(frozen=True)
class Step:
    """One step of a history: the event, its time point, the index of the rule applied (None:
    no rule held), the state after it and whether the goal holds there."""

    event: str
    event_id: int
    time: float
    rule: Optional[int]
    state: Dict[str, bool]
    goal: bool


@dataclass
class Run:
    """One random run as `tempora-cli simulate --format json` reports it.

    run counts from 1; seed is what plays it again (the console generator's state before it,
    or the sound generator's seed with the run's number); scale is None in continuous time,
    which model names ("continuous time", "grid of scale 10"). A run that could not give every
    event a time point of its own has ran False and names the blocked event. In a notebook a
    Run shows its timeline."""

    run: int
    seed: int
    scale: Optional[int]
    generator: str
    ran: bool
    model: str = "continuous time"
    steps: List[Step] = field(default_factory=list)
    time_points: Dict[str, float] = field(default_factory=dict)
    initial_state: Dict[str, bool] = field(default_factory=dict)
    final_state: Dict[str, bool] = field(default_factory=dict)
    goal_reached: bool = False
    blocked_event: Optional[str] = None
    _instance: Any = field(default=None, repr=False, compare=False)

    def timeline_svg(self, max_height: int = 20000) -> str:
        """The run's timeline picture, as `tempora-cli timeline` draws it (ValueError for a run
        that could not run, or for a picture taller than max_height pixels, a row an event)."""
        svg = _core.run_timeline_svg(self._instance._core, _scale(self.scale, self.generator), self.generator,
                                     self.seed,
                                     self.run if self.generator == "sound" else 1,
                                     check.whole("max_height", max_height, 1, 1000000000))
        if svg is None:
            raise ValueError(f"run {self.run} could not run: it has no timeline")
        return svg

    def _repr_svg_(self) -> Optional[str]:
        return self.timeline_svg() if self.ran else None


def _run_of(instance: "Instance", header: Tuple[int, int, int, str], record: Tuple[Any, ...]) -> Run:
    ran, blocked, time_points, initial_state, steps, final_state, goal_reached = record
    number, seed, scale, generator = header
    run = Run(number, seed, None if scale == CONTINUOUS_TIME else scale, generator, ran, _model(scale),
              _instance=instance)
    if not ran:
        run.blocked_event = blocked
        return run
    run.steps = [Step(*step) for step in steps]
    run.time_points = time_points
    run.initial_state = initial_state
    run.final_state = final_state
    run.goal_reached = goal_reached
    return run


def simulate(instance: "Instance", runs: int, scale: int, seed: Optional[int], generator: str,
             first_run: int) -> Iterator[Run]:
    runs = check.whole("runs", runs, 1, MOST_RUNS)
    state = _seed(seed)
    generator = check.choice("generator", generator, GENERATORS)
    scale = _scale(scale, generator)
    first_run = check.whole("first_run", first_run, 1, MOST_RUNS)
    if generator == "console" and first_run != 1:
        raise ValueError("first_run needs the sound generator: the console's runs go on from one another")

    def runs_of() -> Iterator[Run]:
        nonlocal state
        for k in range(runs):
            run = k + 1 if generator == "console" else first_run + k
            seed = state
            record, following = _core.play_run(instance._core, scale, generator, seed, run)
            if generator == "console":
                state = following
            yield _run_of(instance, (run, seed, scale, generator), record)

    return runs_of()


@dataclass
class Estimate:
    """How often the goal was reached: the summary of `tempora-cli simulate --summary`.

    runs counts the runs that ran, not_run those that could not (not counted); interval is
    (low, high) at `confidence` by `method`. With a threshold, verdict is "atLeast", "below"
    or "undecided"; first_not_run says why the first run that could not run could not.
    str() gives tempora-cli's text."""

    runs: int
    not_run: int
    goal_reached: int
    probability: float
    interval: Tuple[float, float]
    method: str
    confidence: float
    generator: str
    model: str = "continuous time"
    time_bound: Optional[float] = None
    sample_size: Optional[Dict[str, Any]] = None
    test: Optional[Dict[str, Any]] = None
    verdict: Optional[str] = None
    first_not_run: Optional[str] = None
    _text: str = field(default="", repr=False, compare=False)
    _request: Tuple[Any, ...] = field(default=(), repr=False, compare=False)

    def __str__(self) -> str:
        return self._text

    def curve(self, runs: Optional[int] = None) -> "Curve":
        """The goal curve of runs of the same instance, scale, seed and generator (by default
        as many as this estimate asked for), on the same cluster when the estimate had a
        client: the probability that the goal has held by time t."""
        instance, asked, scale, seed, generator, client, block_runs = self._request
        return curve(instance, asked if runs is None else runs, scale, seed, generator, client, block_runs)


def estimate_arguments(values: Dict[str, Any]) -> "_core.EstimateArguments":
    """The module's arguments of an estimate from their checked values, by name."""
    arguments = _core.EstimateArguments()
    for name, value in values.items():
        setattr(arguments, name, value)
    return arguments


def _checked_arguments(runs: Optional[int], scale: Optional[int], seed: Optional[int], generator: str,
                       options: Dict[str, Any]) -> Dict[str, Any]:
    values: Dict[str, Any] = {"runs": check.optional_whole("runs", runs, 1, MOST_RUNS)}
    values["generator"] = check.choice("generator", generator, GENERATORS)
    values["scale"] = _scale(scale, values["generator"])
    values["seed"] = _seed(seed)
    for name in ("epsilon", "confidence", "alpha", "threshold", "beta"):
        values[name] = check.fraction(name, options[name])
    values["indifference"] = check.fraction("indifference", options["indifference"], 0.5)
    values["by"] = check.optional_real("by", options["by"])
    if options["interval"] is not None:
        values["interval"] = check.choice("interval", options["interval"], INTERVALS)
    values["jobs"] = check.optional_whole("jobs", options["jobs"], *_core.JOBS_RANGE)
    return values


def _on_cluster(instance: "Instance", values: Dict[str, Any], client: Any, block_runs: Optional[int]) -> Tuple[Any, ...]:
    """The module's estimate of the runs counted in blocks on the client's workers."""
    from . import _cluster

    client = _cluster.checked_client(client)
    block = _cluster.block_runs_of(block_runs)
    arguments = estimate_arguments(values)
    runs, in_blocks = _core.estimate_blocks(instance._core, arguments)
    if not in_blocks:
        if values["threshold"] is not None:
            raise ValueError("threshold cannot be tested on a cluster: the sequential test reads the runs one after "
                             "another, in order (leave out client, or give runs or epsilon instead)")
        raise ValueError("generator 'console' cannot run on a cluster without jobs: each of its runs goes on from "
                         "where the one before left the generator (use the sound generator, or give jobs)")
    blocks = _cluster.count_blocks(client, instance, runs, block, _cluster._estimate_block, values)
    return _core.estimate_of_blocks(instance._core, arguments, blocks)


def estimate(instance: "Instance", runs: Optional[int], scale: Optional[int], seed: Optional[int], generator: str,
             client: Any = None, block_runs: Optional[int] = None, **options: Any) -> Estimate:
    values = _checked_arguments(runs, scale, seed, generator, options)
    if client is None:
        if block_runs is not None:
            raise ValueError("block_runs needs a client: only a cluster counts the runs in blocks")
        # Ctrl-C raises KeyboardInterrupt here, so a stopped estimate is never returned; settings that
        # break a rule of an estimate raise ValueError, naming the arguments.
        result = _core.estimate(instance._core, estimate_arguments(values))
    else:
        result = _on_cluster(instance, values, client, block_runs)
    summary, text, _, not_run = result
    runs_counted, not_counted, goal_reached, probability, low, high, method, confidence, by, size, test = summary
    return Estimate(
        runs=runs_counted,
        not_run=not_counted,
        goal_reached=goal_reached,
        probability=probability,
        interval=(low, high),
        method=method,
        confidence=confidence,
        generator=values["generator"],
        model=_model(values["scale"]),
        time_bound=by,
        sample_size=size,
        test=test,
        verdict=test["verdict"] if test else None,
        first_not_run=not_run.strip() if not_run else None,
        _text=text,
        # The curve of the same runs: as many as were played, counted or not, on the same cluster.
        _request=(instance, max(runs_counted + not_counted, 1),
                  None if values["scale"] == CONTINUOUS_TIME else values["scale"], values["seed"], values["generator"],
                  client, block_runs),
    )


@dataclass(frozen=True)
class CurvePoint:
    """From `time` on, the goal has held in goal_reached of the runs: probability, with its
    Wilson interval (low, high)."""

    time: float
    goal_reached: int
    probability: float
    low: float
    high: float


@dataclass
class Curve(Picture):
    """The goal curve of `tempora-cli simulate --curve`: a step curve from `start` to `end`.

    points are CurvePoint records; time, probability, low and high give the columns as numpy
    arrays where numpy is installed (lists otherwise), and as_lists() always as lists. svg is
    the picture, which a notebook shows."""

    runs: int
    not_run: int
    start: float
    end: float
    points: List[CurvePoint]
    svg: Optional[str] = field(default=None, repr=False)
    model: str = "continuous time"

    def as_lists(self) -> Dict[str, List[float]]:
        """The columns time, goal_reached, probability, low and high as lists."""
        return {name: [getattr(p, name) for p in self.points]
                for name in ("time", "goal_reached", "probability", "low", "high")}

    @property
    def time(self) -> Any:
        """The time of each point (from it on, its probability holds), as a numpy array (a list without numpy)."""
        return columns([p.time for p in self.points])

    @property
    def probability(self) -> Any:
        """The probability at each time point, as a numpy array (a list without numpy)."""
        return columns([p.probability for p in self.points])

    @property
    def low(self) -> Any:
        """The low end of the Wilson interval at each time point, as a numpy array (a list without numpy)."""
        return columns([p.low for p in self.points])

    @property
    def high(self) -> Any:
        """The high end of the Wilson interval at each time point, as a numpy array (a list without numpy)."""
        return columns([p.high for p in self.points])


def curve(instance: "Instance", runs: int, scale: Optional[int], seed: Optional[int], generator: str,
          client: Any = None, block_runs: Optional[int] = None) -> Curve:
    runs = check.whole("runs", runs, 1, MOST_RUNS)
    generator = check.choice("generator", generator, GENERATORS)
    scale = _scale(scale, generator)
    seed = _seed(seed)
    if client is None:
        if block_runs is not None:
            raise ValueError("block_runs needs a client: only a cluster counts the runs in blocks")
        result = _core.goal_curve(instance._core, runs, scale, seed, generator)
    else:
        from . import _cluster

        client = _cluster.checked_client(client)
        block = _cluster.block_runs_of(block_runs)
        if generator == "console":
            raise ValueError("generator 'console' cannot run on a cluster: each of its runs goes on from where the "
                             "one before left the generator (use the sound generator)")
        blocks = _cluster.count_blocks(client, instance, runs, block, _cluster._curve_block, scale, seed)
        result = _core.goal_curve_of_blocks(instance._core, runs, scale, seed, blocks)
    played, not_run, start, end, points, svg = result
    return Curve(played, not_run, start, end, [CurvePoint(*point) for point in points], svg, _model(scale))


@dataclass(frozen=True)
class SweepProgress:
    """What a running exact computation tells its progress callback."""

    carried_states: int
    states_held: int
    seconds: float
    states_per_second: float
    time_reached: float
    probability_so_far: float


@dataclass
class Probability:
    """The exact probability of `tempora-cli probability`: status "done" (probability exact to
    within error_bound), "not_runnable" (reason says why) or "limit_reached" (max_states was
    too few); work is the sweep's work as its JSON document gives it."""

    status: str
    probability: Optional[float]
    error_bound: Optional[float]
    by: Optional[float]
    state_limit: int
    work: Dict[str, Any]
    reason: Optional[str] = None

    def __float__(self) -> float:
        if self.probability is None:
            raise ValueError(f"no probability: {self.reason or self.status}")
        return self.probability


def probability(instance: "Instance", by: Optional[float], max_states: Optional[int], jobs: int,
                progress: Optional[Callable[[SweepProgress], Any]], progress_seconds: float) -> Probability:
    by = check.optional_real("by", by)
    max_states = check.optional_whole("max_states", max_states, 1, 2**64 - 1)
    jobs = check.whole("jobs", jobs, *_core.JOBS_RANGE)
    progress = check.callback("progress", progress)
    seconds = check.positive("progress_seconds", progress_seconds)
    report = None if progress is None else (lambda d: progress(SweepProgress(**d)))
    status, exact, error_bound, state_limit, work, reason = _core.probability(instance._core, by, max_states, jobs,
                                                                              report, seconds)
    return Probability(status, exact, error_bound, by, state_limit, work,
                       reason.strip() if status == "not_runnable" else None)
