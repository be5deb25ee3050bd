"""The README's Python session gives what it shows, run as a doctest from a folder that has
the examples."""

import doctest
import os
import re

import pytest

from conftest import EXAMPLES, ROOT


def test_the_readme_session_shows_what_it_gives(tmp_path, monkeypatch):
    pytest.importorskip("numpy")
    readme = (ROOT / "README.md").read_text()
    section = readme[readme.index("## Python"):]
    session = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    # The comments beside the session's lines are the README's, not output.
    session = re.sub(r"^(?!>>>)(.*?)\s+# .*$", r"\1", session, flags=re.M)
    (tmp_path / "examples").symlink_to(EXAMPLES)
    monkeypatch.chdir(tmp_path)
    test = doctest.DocTestParser().get_doctest(session, {}, "README", "README.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.failures == 0 and runner.tries > 10
    assert (tmp_path / "lamp_plan.json").exists()
    os.remove(tmp_path / "lamp_plan.json")
