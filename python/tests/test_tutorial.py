"""The tutorial notebook (examples/tutorial.ipynb) runs against this build, as jupyter nbconvert
executes it, and shows its pictures inline; it is kept without outputs, so that what it shows
is always what the package gives now."""

import importlib.util
import json
import os
import subprocess
import sys

import pytest

from conftest import EXAMPLES

NOTEBOOK = EXAMPLES / "tutorial.ipynb"


def text(value):
    """A text of a notebook file, which may keep it as a list of lines."""
    return "".join(value) if isinstance(value, list) else value


def code_cells(notebook):
    return [cell for cell in notebook["cells"] if cell["cell_type"] == "code"]


def test_the_notebook_is_kept_without_outputs():
    cells = code_cells(json.loads(NOTEBOOK.read_text()))
    assert cells
    kept = [text(cell["source"]) for cell in cells if cell.get("outputs") or cell.get("execution_count") is not None]
    assert kept == [], "clear the outputs before committing the notebook"


def test_the_notebook_executes_and_shows_its_pictures(tmp_path):
    missing = [name for name in ("nbconvert", "ipykernel", "IPython") if importlib.util.find_spec(name) is None]
    if missing:
        pytest.fail(f"no {', '.join(missing)}: executing the notebook needs jupyter-nbconvert python3-nbconvert "
                    "python3-ipykernel for this interpreter (scripts/install-deps installs them)")
    environment = dict(os.environ, PYDEVD_DISABLE_FILE_VALIDATION="1")
    # The kernel runs in examples/, so the package's folder must not be relative to here.
    environment["PYTHONPATH"] = os.pathsep.join(
        os.path.abspath(p) for p in environment.get("PYTHONPATH", "").split(os.pathsep) if p)
    done = subprocess.run(
        [sys.executable, "-m", "jupyter", "nbconvert", "--to", "notebook", "--execute",
         "--ExecutePreprocessor.timeout=60", "--output-dir", str(tmp_path), str(NOTEBOOK)],
        capture_output=True, text=True, timeout=110, env=environment)
    assert done.returncode == 0, done.stderr
    cells = code_cells(json.loads((tmp_path / NOTEBOOK.name).read_text()))
    outputs = [output for cell in cells for output in cell["outputs"]]
    assert not [o for o in outputs if o["output_type"] == "error"]
    pictures = [text(o["data"]["image/svg+xml"]) for o in outputs if "image/svg+xml" in o.get("data", {})]
    drawn = sum(text(cell["source"]).count("display(SVG(") for cell in cells)
    assert drawn >= 3 and len(pictures) == drawn
    assert all(picture.lstrip().startswith("<svg") and picture.rstrip().endswith("</svg>") for picture in pictures)
