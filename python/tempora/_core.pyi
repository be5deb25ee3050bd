# The extension module under the package: the package's classes call it, users call the package.
from typing import Any, Callable, Dict, List, Optional, Tuple

__version__: str

_Finding = Tuple[str, int, int, str, str, str, str]
_State = Dict[str, bool]
_Conditions = Tuple[Tuple[str, ...], Tuple[str, ...]]
_Event = Tuple[int, str, float, float, List[Tuple[_Conditions, _Conditions]]]
# (event, event id, time, rule or None, state after, goal holds)
_Step = Tuple[str, int, float, Optional[int], _State, bool]
# (ran, blocked event or None, time points, initial state, steps, final state, goal reached)
_Run = Tuple[bool, Optional[str], Dict[str, float], _State, List[_Step], _State, bool]
# (runs, not run, goal reached, probability, low, high, method, confidence, time bound,
#  sample size, test)
_Summary = Tuple[int, int, int, float, float, float, str, float, Optional[float], Optional[Dict[str, Any]],
                 Optional[Dict[str, Any]]]
_CurvePoint = Tuple[float, int, float, float, float]
# The counts of a block of runs: (runs, not run, goal reached, index of the first not-run run).
_Counts = Tuple[int, int, int, Optional[int]]
# A block of sound runs for the curve: (runs, not run, first not-run index, [(time, runs first reaching the goal)]).
_CurveCounts = Tuple[int, int, Optional[int], List[Tuple[float, int]]]

class Instance:
    @property
    def file(self) -> str: ...
    @property
    def text(self) -> bytes: ...
    def records(self) -> Tuple[List[str], _State, _Conditions, List[_Event]]: ...
    def report(self) -> str: ...
    def check(self) -> List[_Finding]: ...

class Plan:
    def json(self) -> str: ...
    def text(self) -> str: ...
    def steps(self) -> List[Tuple[int, str, Optional[int], float, Optional[_State]]]: ...
    def timeline_svg(self, subject: str, max_height: int) -> Optional[str]: ...

class EstimateArguments:
    runs: Optional[int]
    scale: int
    seed: int
    generator: str
    epsilon: Optional[float]
    confidence: Optional[float]
    alpha: Optional[float]
    interval: Optional[str]
    threshold: Optional[float]
    indifference: Optional[float]
    beta: Optional[float]
    by: Optional[float]
    jobs: Optional[int]
    def __init__(self) -> None: ...

def load(data: bytes, file: str, lenient: bool = False) -> Tuple[Optional[Instance], List[_Finding]]: ...
def play_run(instance: Instance, scale: int, generator: str, seed: int, run: int) -> Tuple[_Run, int]: ...
def run_timeline_svg(instance: Instance, scale: int, generator: str, seed: int, run: int,
                     max_height: int) -> Optional[str]: ...
def estimate(instance: Instance, arguments: EstimateArguments) -> Tuple[_Summary, str, bool, Optional[str]]: ...
def estimate_blocks(instance: Instance, arguments: EstimateArguments) -> Tuple[int, bool]: ...
def count_block(instance: Instance, arguments: EstimateArguments, first: int, count: int) -> _Counts: ...
def estimate_of_blocks(
    instance: Instance, arguments: EstimateArguments, blocks: List[_Counts]
) -> Tuple[_Summary, str, bool, Optional[str]]: ...
def count_curve_block(instance: Instance, scale: int, seed: int, first: int, count: int) -> _CurveCounts: ...
def goal_curve_of_blocks(
    instance: Instance, runs: int, scale: int, seed: int, blocks: List[_CurveCounts]
) -> Tuple[int, int, float, float, List[_CurvePoint], Optional[str]]: ...
def goal_curve(
    instance: Instance, runs: int, scale: int, seed: int, generator: str
) -> Tuple[int, int, float, float, List[_CurvePoint], Optional[str]]: ...
def probability(
    instance: Instance,
    by: Optional[float],
    max_states: Optional[int],
    jobs: int,
    progress: Optional[Callable[[dict], None]],
    progress_seconds: float,
) -> Tuple[str, Optional[float], Optional[float], int, Dict[str, Any], Optional[str]]: ...
def search(
    instance: Instance,
    any_rule: bool,
    max_nodes: Optional[int],
    jobs: Optional[int],
    progress: Optional[Callable[[dict], None]],
    progress_seconds: float,
) -> Tuple[Plan, str, str, int, int, float]: ...
def read_plan(instance: Instance, data: bytes, file: str) -> Tuple[Optional[Plan], List[_Finding]]: ...
def validate(instance: Instance, plan: Plan, any_rule: bool) -> List[_Finding]: ...
def shutdown_threads() -> None: ...
