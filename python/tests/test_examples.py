"""The example session under examples/ runs and writes its pictures, which are SVG documents."""

import os
import subprocess
import sys
import xml.dom.minidom

from conftest import EXAMPLES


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
