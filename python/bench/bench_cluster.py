"""What a block of runs on a cluster costs against what its runs cost: on a LocalCluster of two
worker processes (one thread each), the round trip of an empty block one at a time, the cost
of a block when many are queued, and an estimate of RUNS runs (2*10^7 unless given) of
examples/lamp.txt (sound generator, continuous time) at several block sizes beside the same
estimate in this process on one thread.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/bench_cluster.py [RUNS [BLOCK_RUNS...]]"""

import pathlib
import statistics
import sys
import time

import distributed

import tempora
from tempora import _cluster

ROOT = pathlib.Path(__file__).resolve().parents[2]


def main() -> None:
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20_000_000
    blocks = [int(block) for block in sys.argv[2:]] or [10_000, 100_000, 1_000_000, 10_000_000]
    lamp = tempora.load(ROOT / "examples" / "lamp.txt")
    started = time.perf_counter()
    local = lamp.estimate(runs=runs)
    one_thread = time.perf_counter() - started
    print(f"one process, one thread: {one_thread:.2f} s, {one_thread / runs * 1e9:.0f} ns a run")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                  silence_logs=50) as cluster, distributed.Client(cluster) as client:
        values = {"runs": 1, "scale": 0, "seed": 1, "generator": "sound"}  # continuous time, the default
        text = client.scatter(lamp._core.text, broadcast=True, hash=False)
        client.submit(_cluster._estimate_block, text, lamp.file, values, 0, 0, pure=False).result()
        trips = []
        for _ in range(100):
            started = time.perf_counter()
            client.submit(_cluster._estimate_block, text, lamp.file, values, 0, 0, pure=False).result()
            trips.append(time.perf_counter() - started)
        print(f"an empty block's round trip, one at a time: median {statistics.median(trips) * 1e3:.2f} ms")
        started = time.perf_counter()
        client.gather([client.submit(_cluster._estimate_block, text, lamp.file, values, 0, 0, pure=False)
                       for _ in range(2000)])
        print(f"2000 empty blocks queued at once: {(time.perf_counter() - started) / 2000 * 1e3:.2f} ms a block")
        for block in blocks:
            started = time.perf_counter()
            remote = lamp.estimate(runs=runs, client=client, block_runs=block)
            seconds = time.perf_counter() - started
            assert remote == local
            print(f"block_runs {block:>10}: {seconds:.2f} s ({one_thread / seconds:.2f} x one thread)")


if __name__ == "__main__":
    main()
