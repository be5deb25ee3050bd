"""The Python sessions of the documentation give what they show, each run as a doctest from a
folder that has the examples: the guide's (docs/python.md) and the README's short tour."""

import doctest
import os
import re

import pytest

from conftest import EXAMPLES, ROOT


def run_session(page, heading, tmp_path, monkeypatch):
    """Runs the first Python session of `page` after `heading`; gives the doctest's results."""
    pytest.importorskip("numpy")
    text = (ROOT / page).read_text()
    section = text[text.index(heading):]
    session = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    # The comments beside the session's lines are the page's, not output.
    session = re.sub(r"^(?!>>>)(.*?)\s+# .*$", r"\1", session, flags=re.M)
    (tmp_path / "examples").symlink_to(EXAMPLES)
    monkeypatch.chdir(tmp_path)
    test = doctest.DocTestParser().get_doctest(session, {}, page, page, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    return runner


def test_the_guide_session_shows_what_it_gives(tmp_path, monkeypatch):
    runner = run_session("docs/python.md", "A session:", tmp_path, monkeypatch)
    assert runner.failures == 0 and runner.tries > 10
    assert (tmp_path / "lamp_plan.json").exists()
    os.remove(tmp_path / "lamp_plan.json")


def test_the_readme_tour_shows_what_it_gives(tmp_path, monkeypatch):
    runner = run_session("README.md", "## Python", tmp_path, monkeypatch)
    assert runner.failures == 0 and runner.tries >= 5
