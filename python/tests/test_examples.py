"""The example session under examples/ runs and writes its pictures, which are SVG documents."""

import os
import pathlib
import shutil
import subprocess
import sys
import xml.dom.minidom

from conftest import EXAMPLES, ROOT


def test_the_example_session_runs(tmp_path):
    done = subprocess.run([sys.executable, str(EXAMPLES / "python_session.py"), str(tmp_path)],
                          capture_output=True, text=True, timeout=120, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert "plan: found [('switchOn', 1.0)]" in done.stdout
    assert "exact     0.9375" in done.stdout
    for name in ("lamp_run.svg", "lamp_plan.svg", "lamp_curve.svg"):
        document = xml.dom.minidom.parse(str(tmp_path / name))
        assert document.documentElement.tagName == "svg"
    assert (tmp_path / "lamp_plan.json").read_text().startswith('{"format":"tempora/2","document":"plan"')


def test_the_example_session_writes_nothing_where_it_runs(tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    done = subprocess.run([sys.executable, str(EXAMPLES / "python_session.py")], cwd=work,
                          capture_output=True, text=True, timeout=120, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert list(work.iterdir()) == []
    written = pathlib.Path(done.stdout.splitlines()[-1].removeprefix("written to "))
    try:
        assert sorted(path.name for path in written.iterdir()) == [
            "lamp_curve.svg", "lamp_plan.json", "lamp_plan.svg", "lamp_run.svg"]
    finally:
        shutil.rmtree(written)


def test_a_build_by_an_interpreter_without_setuptools_says_what_it_lacks():
    # Without its site packages the interpreter has neither setuptools nor wheel, as a version
    # manager's python3 found first on PATH may not.
    done = subprocess.run([sys.executable, "-S", str(ROOT / "setup.py"), "bdist_wheel"], cwd=ROOT,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode != 0
    assert "lacks the modules setuptools (Debian: python3-setuptools) and wheel" in done.stderr
    assert "/usr/bin/python3 -m venv" in done.stderr
