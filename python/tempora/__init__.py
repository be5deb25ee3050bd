"""tempora from Python: load a timed discrete event system, check it, simulate it, estimate and
compute the probability of its goal, search plans and draw them.

    >>> import tempora
    >>> lamp = tempora.load("examples/lamp.txt")
    >>> lamp.check()
    []
    >>> lamp.estimate(runs=10000).probability
    0.9396
    >>> plan = lamp.plan()
    >>> [(s.event, s.time) for s in plan.steps]
    [('switchOn', 1.0)]

Every result is the one tempora-cli gives for the same options: the same runs for the same
seed, the same plan, the same estimate. Long work (estimate, curve, probability, plan) releases
the interpreter lock and stops on Ctrl-C with KeyboardInterrupt.
"""

from ._core import __version__
from ._instance import Instance, load, loads
from ._plans import Plan, PlanReadError, PlanStep, SearchProgress, Validation
from ._records import Conditions, Diagnostic, Event, LoadError, LoadWarning, Rule
from ._runs import Curve, CurvePoint, Estimate, Probability, Run, Step, SweepProgress

__all__ = [
    "Conditions",
    "Curve",
    "CurvePoint",
    "Diagnostic",
    "Estimate",
    "Event",
    "Instance",
    "LoadError",
    "LoadWarning",
    "Plan",
    "PlanReadError",
    "PlanStep",
    "Probability",
    "Rule",
    "Run",
    "SearchProgress",
    "Step",
    "SweepProgress",
    "Validation",
    "__version__",
    "load",
    "loads",
]
