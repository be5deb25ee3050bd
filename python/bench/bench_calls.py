"""What calling the library from Python costs: a 10^6-run estimate and a 10^7-node plan, each
timed through the package and through the library alone (tempora_python_baseline), in turns
in one run, the median of each.

    PYTHONPATH=build/python python3 python/bench/bench_calls.py build/python/tempora_python_baseline [REPEATS]

The plan searches a generated description whose goal no rule makes true until it has stored
10^7 nodes (limit_reached); the estimate counts 10^6 runs of examples/lamp.txt with the sound
generator on one thread. Both sides time the call alone, not the load."""

import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import tempora

ROOT = pathlib.Path(__file__).resolve().parents[2]
RUNS = 1_000_000
NODES = 10_000_000

# Events over one interval moving a token along a ring of eight variables; the goal never holds.
RING = "Variables: v0, v1, v2, v3, v4, v5, v6, v7, never\nInitial State: v0, v3\nGoal: never\n" + "".join(
    f"Event e{e} happens between 0 and 10\nIf v{e % 8}\nthen not v{e % 8}, v{(e + 1) % 8}\n"
    f"If not v{e % 8} and v{(e + 4) % 8}\nthen v{e % 8}, not v{(e + 4) % 8}\n"
    for e in range(22))


def library_seconds(baseline, file, what, count):
    done = subprocess.run([baseline, str(file), what, str(count)], capture_output=True, text=True, check=True)
    return float(done.stdout)


def package_seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main():
    baseline = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        ring_file = pathlib.Path(folder) / "ring.txt"
        ring_file.write_text(RING)
        lamp_file = ROOT / "examples" / "lamp.txt"
        lamp, ring = tempora.load(lamp_file), tempora.load(ring_file)
        assert ring.plan(max_nodes=NODES).verdict == "limit_reached"
        cases = [
            ("estimate, 10^6 runs", lamp_file, "estimate", RUNS, lambda: lamp.estimate(runs=RUNS)),
            ("plan, 10^7 nodes", ring_file, "plan", NODES, lambda: ring.plan(max_nodes=NODES)),
        ]
        for name, file, what, count, call in cases:
            library, package = [], []
            for _ in range(repeats):
                library.append(library_seconds(baseline, file, what, count))
                package.append(package_seconds(call))
            a, b = statistics.median(library), statistics.median(package)
            print(f"{name}: library {a:.3f} s, package {b:.3f} s, {100 * (b - a) / a:+.1f}% (median of {repeats})")


if __name__ == "__main__":
    main()
