"""Long work releases the interpreter lock, stops on Ctrl-C (SIGINT) with KeyboardInterrupt
within a fraction of a second, and reports progress through a callback, whose exception also
stops it."""

import os
import signal
import threading
import time

import pytest

import tempora
from conftest import example

# Events over one interval moving a token along a ring, and a goal no rule makes true: a search
# far longer than a test waits for.
RING = "Variables: v0, v1, v2, v3, v4, v5, v6, v7, never\nInitial State: v0, v3\nGoal: never\n" + "".join(
    f"Event e{e} happens between 0 and 10\nIf v{e % 8}\nthen not v{e % 8}, v{(e + 1) % 8}\n"
    f"If not v{e % 8} and v{(e + 4) % 8}\nthen v{e % 8}, not v{(e + 4) % 8}\n"
    for e in range(20))


def interrupted_after(seconds, work):
    """Sends SIGINT to this process after `seconds` while work() runs; how long after it
    KeyboardInterrupt came."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(seconds, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            work()
    finally:
        timer.cancel()
    assert sent, "the work ended before the interrupt"
    return time.monotonic() - sent[0]


@pytest.mark.parametrize("jobs", [None, 2])
def test_ctrl_c_stops_an_estimate(jobs):
    lamp = tempora.load(example("lamp"))
    assert interrupted_after(0.3, lambda: lamp.estimate(runs=1_000_000_000, jobs=jobs)) < 0.5


def test_ctrl_c_stops_a_curve():
    lamp = tempora.load(example("lamp"))
    assert interrupted_after(0.3, lambda: lamp.curve(runs=1_000_000_000)) < 0.5


def test_ctrl_c_stops_the_exact_probability():
    ring = tempora.loads(RING)
    assert interrupted_after(0.3, lambda: ring.probability(jobs=2)) < 0.5


@pytest.mark.parametrize("any_rule", [False, True])
def test_ctrl_c_stops_a_search(any_rule):
    ring = tempora.loads(RING)
    assert interrupted_after(0.3, lambda: ring.plan(any_rule=any_rule, max_nodes=40_000_000)) < 0.5


def test_the_interpreter_runs_other_threads_during_long_work():
    lamp = tempora.load(example("lamp"))
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.005)

    thread = threading.Thread(target=tick)
    thread.start()
    lamp.estimate(runs=10_000_000)
    stop.set()
    thread.join()
    assert len(ticks) > 3


def test_progress_reaches_the_callback_and_its_exception_stops_the_search():
    ring = tempora.loads(RING)
    reports = []

    def progress(report):
        reports.append(report)
        if len(reports) == 3:
            raise RuntimeError("enough")

    started = time.monotonic()
    with pytest.raises(RuntimeError, match="enough"):
        ring.plan(max_nodes=40_000_000, progress=progress, progress_seconds=0.05)
    assert time.monotonic() - started < 2.0
    assert all(isinstance(r, tempora.SearchProgress) for r in reports)
    assert reports[-1].nodes_stored >= reports[0].nodes_stored > 0


def test_the_exact_sweep_reports_its_progress():
    ring = tempora.loads(RING)
    reports = []

    def progress(report):
        reports.append(report)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        ring.probability(jobs=2, progress=progress, progress_seconds=0.05)
    assert len(reports) == 1 and isinstance(reports[0], tempora.SweepProgress)
    assert reports[0].carried_states > 0
