"""A short session with the Python package: load the lamp, check it, estimate and compute the
probability of its goal, sweep the granularity scale, plan, validate, and draw a run, the plan
and the goal curve as SVG files.

    PYTHONPATH=build/python /usr/bin/python3 examples/python_session.py [OUTPUT_FOLDER]

(the interpreter the package was built for, Debian's /usr/bin/python3; with the package
installed, no PYTHONPATH). The plan and the pictures go to OUTPUT_FOLDER, by default a new
temporary folder, which the session names at its end, so that nothing lands in the working
tree; in a notebook each of run, plan and curve shows itself."""

import pathlib
import sys
import tempfile

import tempora

here = pathlib.Path(__file__).resolve().parent
if len(sys.argv) > 1:
    output = pathlib.Path(sys.argv[1])
else:
    output = pathlib.Path(tempfile.mkdtemp(prefix="tempora-session-"))
output.mkdir(parents=True, exist_ok=True)

lamp = tempora.load(here / "lamp.txt")
print(lamp)
print("findings:", lamp.check())

estimate = lamp.estimate(runs=100_000, seed=1, jobs=0)
print(f"estimated {estimate.probability:.4f} in [{estimate.interval[0]:.4f}, {estimate.interval[1]:.4f}]")
print(f"exact     {lamp.probability().probability:.4f}")
for scale in (2, 10, 100):
    print(f"  scale {scale:3}: {lamp.estimate(runs=20_000, scale=scale).probability:.4f}")

plan = lamp.plan()
print("plan:", plan.verdict, [(step.event, step.time) for step in plan.steps])
print("valid:", lamp.validate(plan).valid)
plan.write(output / "lamp_plan.json")

run = next(lamp.simulate(seed=7))
print("run of seed 7:", [(step.event, step.time) for step in run.steps], "goal reached:", run.goal_reached)

(output / "lamp_run.svg").write_text(run.timeline_svg())
(output / "lamp_plan.svg").write_text(plan.timeline_svg())
curve = estimate.curve(runs=10_000)
curve.save(output / "lamp_curve.svg")
print("curve points:", len(curve.points), "last:", curve.points[-1].probability)
print("written to", output)
