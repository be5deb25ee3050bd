"""Plans: the planner's searches, plans read from and written to the tool's text and JSON
forms, and validate."""

from __future__ import annotations

import os
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Union

from . import _arguments as check
from . import _core
from ._records import Diagnostic, diagnostics_of

if TYPE_CHECKING:
    from ._instance import Instance

@dataclass(frozen=True)
class SearchProgress:
    """What a running search tells its progress callback."""

    nodes_stored: int
    seconds: float
    nodes_per_second: float
    bytes_held: int


@dataclass(frozen=True)
class PlanStep:
    """A step of a plan: the event (its name and id), the index of the rule the plan names
    (None: no rule; -1: a rule the event does not have), its time point, and the state after it
    where the plan can be replayed. A plan of any_rule=True may name a rule whose
    pre-conditions do not hold: the step then changes nothing."""

    event: str
    event_id: int
    rule: Optional[int]
    time: float
    state: Optional[Dict[str, bool]] = None


class PlanReadError(ValueError):
    """A text that holds no plan (no solution text, no plan JSON, or one that says no plan was
    found); `diagnostics` say why."""

    def __init__(self, message: str, diagnostics: List[Diagnostic]):
        super().__init__(message)
        self.diagnostics = diagnostics


@dataclass
class Plan:
    """A plan: the steps in time order, and how the search that made it ended.

    verdict is "found", "not_found" (every reachable node explored), "limit_reached" (max_nodes
    stored, no plan so far), "inconsistent_intervals" (the search refused the instance) or, for
    a plan read from a text, "read". found says whether there are steps to carry out. nodes and
    seconds are the search's (None for a plan read). timed says the plan is the beginning of a
    run (the default search), any_rule that it is the depth-first planner's (any_rule=True).
    to_json() and to_text() give the tool's two forms, write() a file of either,
    timeline_svg() the picture a notebook shows."""

    verdict: str
    steps: List[PlanStep]
    nodes: Optional[int] = None
    seconds: Optional[float] = None
    timed: bool = False
    any_rule: bool = False
    node_limit: Optional[int] = None
    messages: str = field(default="", repr=False)
    source: Optional[str] = field(default=None, repr=False)
    _core: Any = field(default=None, repr=False, compare=False)
    # What reading the plan's text found beside the steps (a state naming other variables).
    _reading: List[Diagnostic] = field(default_factory=list, repr=False, compare=False)

    @property
    def found(self) -> bool:
        """Whether the plan has steps to carry out: verdict "found", or a plan read from a text."""
        return self.verdict in ("found", "read")

    def to_json(self) -> str:
        """The plan document of `tempora-cli plan --format json` (one line, no line end)."""
        return self._core.json().rstrip("\n")

    def to_text(self) -> str:
        """The solution text of `tempora-cli plan` (what `plan --write` keeps)."""
        return self._core.text()

    def write(self, path: Union[str, "os.PathLike[str]"], format: Optional[str] = None) -> None:
        """Writes the plan to `path` as "text" or "json" (default: json for a name ending in
        .json, text otherwise). Raises OSError when the file cannot be written."""
        name = check.path("path", path)
        if format is None:
            format = "json" if name.endswith(".json") else "text"
        format = check.choice("format", format, ("text", "json"))
        content = self.to_json() + "\n" if format == "json" else self.to_text()
        with open(name, "w", encoding="utf-8", newline="") as file:
            file.write(content)

    def timeline_svg(self, max_height: int = 20000) -> str:
        """The plan's timeline picture, as `tempora-cli timeline --plan` or `--timed` draws it
        (ValueError for a picture taller than max_height pixels, a row an event)."""
        if self.source is not None:
            subject = f"plan {os.path.basename(self.source)}"
        else:
            subject = "timed plan of the planner" if self.timed else "plan of the planner"
        svg = self._core.timeline_svg(subject, check.whole("max_height", max_height, 1, 1000000000))
        if svg is None:
            raise ValueError("the plan names events or rules the instance does not have: it cannot be drawn")
        return svg

    def _repr_svg_(self) -> Optional[str]:
        return self.timeline_svg() if self.steps else None


def _steps(core: Any) -> List[PlanStep]:
    return [PlanStep(name, event_id, rule, time, state) for event_id, name, rule, time, state in core.steps()]


def search(instance: "Instance", timed: bool, any_rule: bool, max_nodes: Optional[int], jobs: Optional[int],
           progress: Optional[Callable[[SearchProgress], Any]], progress_seconds: float) -> Plan:
    timed = check.flag("timed", timed)
    any_rule = check.flag("any_rule", any_rule)
    if not timed:
        raise ValueError("timed=False was the depth-first planner, which is now plan(any_rule=True); "
                         "the default search is the beginning of a run")
    max_nodes = check.optional_whole("max_nodes", max_nodes, 1, 1_000_000_000_000_000)
    jobs = check.optional_whole("jobs", jobs, *_core.JOBS_RANGE)
    progress = check.callback("progress", progress)
    seconds = check.positive("progress_seconds", progress_seconds)
    report = None if progress is None else (lambda d: progress(SearchProgress(**d)))
    core, outcome, messages, limit, nodes, spent = _core.search(instance._core, any_rule, max_nodes, jobs, report,
                                                                seconds)
    return Plan(outcome, _steps(core), nodes, spent, not any_rule, any_rule, limit, messages, None, core)


def _read(instance: "Instance", data: bytes, name: str) -> Plan:
    core, findings = _core.read_plan(instance._core, data, name)
    if core is None:
        diagnostics = diagnostics_of(findings)
        raise PlanReadError("\n".join(str(d) for d in diagnostics), diagnostics)
    return Plan("read", _steps(core), source=name, _core=core, _reading=diagnostics_of(findings))


def read_plan(instance: "Instance", path: Union[str, "os.PathLike[str]"]) -> Plan:
    name = check.path("path", path)
    with open(name, "rb") as file:
        data = file.read()
    return _read(instance, data, name)


def loads_plan(instance: "Instance", text: Union[str, bytes], name: str) -> Plan:
    if not isinstance(name, str):
        raise TypeError(f"name must be a str, not {type(name).__name__}")
    return _read(instance, check.text("text", text), name)


@dataclass
class Validation:
    """What `tempora-cli validate` found: valid unless some finding is an error."""

    valid: bool
    findings: List[Diagnostic]
    reading: str  # "run" or "any-rule"

    @property
    def errors(self) -> int:
        """The number of findings that are errors."""
        return sum(f.severity == "error" for f in self.findings)

    @property
    def warnings(self) -> int:
        """The number of findings that are warnings."""
        return sum(f.severity == "warning" for f in self.findings)

    def __bool__(self) -> bool:
        return self.valid


def validate(instance: "Instance", plan: Plan, any_rule: bool) -> Validation:
    if not isinstance(plan, Plan):
        raise TypeError(f"plan must be a tempora.Plan, not {type(plan).__name__}")
    any_rule = check.flag("any_rule", any_rule)
    findings = plan._reading + diagnostics_of(_core.validate(instance._core, plan._core, any_rule))
    return Validation(not any(f.severity == "error" for f in findings), findings, "any-rule" if any_rule else "run")
