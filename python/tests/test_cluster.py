"""Estimates and curves on a dask.distributed cluster of two worker processes: the runs counted
in blocks on the workers give, to the last bit, what one process gives for the same seed and
runs; what reads the runs in order is refused; Ctrl-C cancels the blocks."""

import signal
import subprocess
import sys
import threading
import time

import pytest

import tempora
from conftest import example

distributed = pytest.importorskip("distributed")

# Debian's dask starts its event loop in a way tornado has deprecated.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

# Two events sharing an interval of one point: the second can never get a time point of its own.
BLOCKED = ("Variables: a\nInitial State: not a\nGoal: a\n"
           "Event first happens between 2 and 2\nthen a\nEvent second happens between 2 and 2\nthen a\n")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                  silence_logs=50) as cluster, distributed.Client(cluster) as connected:
        yield connected


def same_estimate(local, remote):
    assert remote == local
    assert str(remote) == str(local)


# (instance, estimate arguments, block_runs): runs that split unevenly, a time bound, the
# precision's runs, another interval, the console generator with a stream a run.
ESTIMATES = [
    ("lamp", dict(runs=20_000), 3_001),
    ("lamp", dict(runs=5_000, by=4.0, seed=7, scale=13), 37),
    ("traffic_light", dict(epsilon=0.02, confidence=0.99), 2_500),
    ("coffee_machine", dict(runs=4_000, interval="clopper-pearson"), 4_000),
    ("pump_station", dict(runs=3_000, generator="console", jobs=2), 701),
]


@pytest.mark.parametrize("name, arguments, block_runs", ESTIMATES)
def test_an_estimate_on_the_cluster_is_that_of_one_process(client, name, arguments, block_runs):
    instance = tempora.load(example(name))
    same_estimate(instance.estimate(**arguments), instance.estimate(**arguments, client=client,
                                                                    block_runs=block_runs))


def test_the_first_run_that_could_not_run_is_named_as_one_process_names_it(client):
    blocked = tempora.loads(BLOCKED)
    local = blocked.estimate(runs=50)
    assert local.first_not_run
    same_estimate(local, blocked.estimate(runs=50, client=client, block_runs=7))


def test_a_curve_on_the_cluster_is_that_of_one_process(client):
    lamp = tempora.load(example("lamp"))
    local = lamp.curve(runs=9_000, seed=3)
    remote = lamp.curve(runs=9_000, seed=3, client=client, block_runs=1_000)
    assert remote == local
    assert remote.svg == local.svg
    estimate = lamp.estimate(runs=9_000, seed=3, client=client, block_runs=2_000)
    assert estimate.curve() == local


@pytest.mark.parametrize("call, message", [
    (lambda lamp, client: lamp.estimate(runs=100, threshold=0.5, client=client), "sequential test"),
    (lambda lamp, client: lamp.estimate(runs=100, generator="console", client=client), "generator 'console'"),
    (lambda lamp, client: lamp.curve(runs=100, generator="console", client=client), "generator 'console'"),
    (lambda lamp, client: lamp.estimate(runs=100, block_runs=10), "block_runs needs a client"),
    (lambda lamp, client: lamp.estimate(runs=100, client=client, block_runs=0), "block_runs"),
    (lambda lamp, client: lamp.curve(runs=10**9, client=client, block_runs=1_000), "more than the 100000"),
])
def test_what_cannot_be_split_is_refused(client, call, message):
    with pytest.raises(ValueError, match=message):
        call(tempora.load(example("lamp")), client)


def test_a_client_must_be_one():
    with pytest.raises(TypeError, match="dask.distributed Client"):
        tempora.load(example("lamp")).estimate(runs=10, client=object())


class Watched:
    """The client, with the blocks submitted to it and those it was asked to cancel counted."""

    def __init__(self, client):
        self.client = client
        self.submitted = 0
        self.cancelled = 0

    def __getattr__(self, name):
        return getattr(self.client, name)

    def submit(self, *arguments, **options):
        self.submitted += 1
        return self.client.submit(*arguments, **options)

    def cancel(self, futures):
        self.cancelled += len(futures)
        self.client.cancel(futures)


def test_ctrl_c_cancels_the_blocks(client):
    lamp = tempora.load(example("lamp"))
    watched = Watched(client)
    main = threading.main_thread().ident
    timer = threading.Timer(1.0, lambda: signal.pthread_kill(main, signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            lamp.estimate(runs=1_000_000_000, client=watched, block_runs=1_000_000)
    finally:
        timer.cancel()
    # All of them, or (on a busy machine) those submitted before the interrupt.
    assert 0 < watched.cancelled == watched.submitted <= 1_000
    # The scheduler forgets the blocks, and the workers are soon free for the next estimate.
    deadline = time.monotonic() + 10
    while client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.tasks)) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.tasks)) == 0
    assert lamp.estimate(runs=1_000, client=client).runs == 1_000


def test_without_a_client_dask_is_not_imported():
    code = ("import sys, tempora\n"
            f"lamp = tempora.load({str(example('lamp'))!r})\n"
            "lamp.estimate(runs=10); lamp.curve(runs=10)\n"
            "assert not {'dask', 'distributed'} & set(sys.modules), 'dask imported'\n")
    subprocess.run([sys.executable, "-c", code], check=True, timeout=60)
