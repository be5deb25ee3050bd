"""The documentation site (docs/) builds with Sphinx with every warning an error, internal links
and references included, its reference documenting every name the package exports; the
getting-started page's Python session gives what it shows."""

import importlib.util
import os
import re
import subprocess
import sys

import pytest

import tempora
from conftest import ROOT
from test_readme import run_session


def test_the_site_builds_without_a_warning_and_documents_every_export(tmp_path):
    missing = [name for name in ("sphinx", "furo", "myst_parser") if importlib.util.find_spec(name) is None]
    if missing:
        pytest.fail(f"no {', '.join(missing)}: the site needs python3-sphinx furo python3-myst-parser for this "
                    "interpreter (scripts/install-deps installs them)")
    package = os.path.dirname(os.path.dirname(os.path.abspath(tempora.__file__)))
    done = subprocess.run(
        [sys.executable, "-m", "sphinx", "-b", "html", "-E", "-W", "--keep-going", "-n", "-q",
         "-d", str(tmp_path / "doctrees"), str(ROOT / "docs"), str(tmp_path / "html")],
        capture_output=True, text=True, timeout=110, env=dict(os.environ, TEMPORA_PYTHONPATH=package))
    assert done.returncode == 0, done.stderr
    reference = (tmp_path / "html" / "api.html").read_text()
    documented = set(re.findall(r'<dt class="sig sig-object py" id="([^"]+)"', reference))
    exported = {f"tempora.{name}" for name in tempora.__all__ if not name.startswith("_")}
    assert exported - documented == set()
    pages = {path.stem for path in (ROOT / "docs").glob("*.md")}
    assert pages <= {path.stem for path in (tmp_path / "html").glob("*.html")}


def test_the_getting_started_session_shows_what_it_gives(tmp_path, monkeypatch):
    runner = run_session("docs/getting-started.md", "## Questions from Python", tmp_path, monkeypatch)
    assert runner.failures == 0 and runner.tries >= 8
