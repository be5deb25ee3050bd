"""Loading: the instance as plain values, equal to `tempora-cli show --format json`; check's
findings equal to `tempora-cli check --format json`; the errors of unreadable files and refused
descriptions; and the CLI's hostile inputs, none of which may crash the interpreter."""

import os
import pathlib
import warnings

import pytest

import tempora
from conftest import cli, cli_json, example

LAMP = (
    "Variables: power, lamp\nInitial State: power, not lamp\nGoal: lamp\n"
    "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"
)


def findings_as_json(diagnostics):
    return [
        {"file": d.file, "line": d.line, "column": d.column, "severity": d.severity, "code": d.code,
         "message": d.message, "note": d.note}
        for d in diagnostics
    ]


def test_an_instance_holds_what_show_reports(example_file):
    instance = tempora.load(example_file)
    (shown,) = cli_json("show", example_file)
    assert instance.variables == [v["name"] for v in shown["variables"]]
    assert instance.initial_state == shown["initialState"]
    assert list(instance.goal.true) == shown["goal"]["true"] and list(instance.goal.false) == shown["goal"]["false"]
    assert [(e.id, e.name, e.earliest, e.latest) for e in instance.events] == [
        (e["id"], e["name"], e["earliest"], e["latest"]) for e in shown["events"]
    ]
    for event, document in zip(instance.events, shown["events"]):
        assert [(list(r.when.true), list(r.when.false), list(r.then.true), list(r.then.false)) for r in event.rules] == [
            (r["if"]["true"], r["if"]["false"], r["then"]["true"], r["then"]["false"]) for r in document["rules"]
        ]
    assert instance.report() == cli("show", example_file).stdout
    assert "switchOn" in repr(tempora.load(example("lamp")))


def test_loads_reads_text_and_bytes_alike():
    from_text = tempora.loads(LAMP)
    from_bytes = tempora.loads(LAMP.encode())
    assert from_text.events == from_bytes.events
    assert from_text.file == "<string>"
    assert tempora.loads(LAMP, name="lamp.txt").file == "lamp.txt"


MISSPELT = "Variables: a, b\nInitial State: a\nGoal: b\nEvnt e happens between 1 and 2\nthen b\nEvent f happens between 3 and 1\nthen b\n"


@pytest.mark.parametrize("text", [LAMP, MISSPELT, "Goal: x\nEvent e happens between 1.2.3 and 5.\nthen x\n"])
def test_check_gives_the_findings_of_tempora_cli_check(tmp_path, text):
    path = tmp_path / "described.txt"
    path.write_text(text)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tempora.LoadWarning)
        instance = tempora.load(path, lenient=True)
    (checked,) = cli_json("check", path, check=False)
    assert findings_as_json(instance.check()) == checked["findings"]
    for diagnostic in instance.check():
        assert str(diagnostic).startswith(f"{path}:")


REVERSED = "Variables: a, b\nInitial State: a\nGoal: b\nEvent f happens between 3 and 1\nthen b\nEvent g between 4 and 5\nthen b\n"


@pytest.mark.parametrize("text, lenient", [(REVERSED, False), (MISSPELT, True)])
def test_the_warnings_of_a_load_are_those_tempora_cli_prints(tmp_path, text, lenient):
    path = tmp_path / "reversed.txt"
    path.write_text(text)
    with pytest.warns(tempora.LoadWarning) as caught:
        tempora.load(path, lenient=lenient)
    printed = cli("chains", path, *(["--lenient"] if lenient else [])).stderr
    assert "\n".join(str(w.message) for w in caught) + "\n" == printed.replace("tempora-cli: ", "")


# The descriptions a new user writes wrong, and the ones the reader must not refuse: whether a
# load refuses each (LoadError) and with which error codes, as every command of tempora-cli
# that computes does (exit code 2), and what lenient=True and a plain load warn of.
SEVENTEEN = "Variables: " + ", ".join(f"v{i}" for i in range(1, 18)) + "\n"
READINGS = [
    ("misspelt Goal", "Variables: up, standby\nGaol: up, standby\nEvent e happens between 1 and 2\nthen up, standby\n",
     {"misspelt-keyword", "empty-goal"}),
    ("misspelt Event",
     "Variables: a, b\nGoal: b\nEvent e happens between 1 and 2\nthen a\nEvnet f happens between 3 and 4\nIf a\nthen b\n",
     {"misspelt-keyword"}),
    ("17th variable in the goal", SEVENTEEN + "Goal: v17\nEvent e happens between 1 and 2\nthen v1\n",
     {"too-many-variables", "empty-goal"}),
    ("comment lines without Variables",
     "// the lamp\n// switched on\n// once\n// in the first\n// seconds\nGoal: lamp\nEvent on happens between 1 and 2\n"
     "If not lamp\nthen lamp\n", set()),
    ("then without If", "Variables: lamp\nGoal: lamp\nEvent on happens between 1 and 2\nthen lamp\n", set()),
    ("control bytes", "Variables: a\nGoal: a\x1b[31m\nEvent e happens between 1 and 2\nthen a\n", {"unknown-token"}),
]


@pytest.mark.parametrize("what, text, errors", READINGS, ids=[r[0] for r in READINGS])
def test_a_load_refuses_what_tempora_cli_refuses(tmp_path, what, text, errors):
    path = tmp_path / "described.txt"
    path.write_text(text)
    computed = cli("probability", path, "--quiet", check=False)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", tempora.LoadWarning)
        if errors:
            with pytest.raises(tempora.LoadError) as raised:
                tempora.load(path)
            assert {d.code for d in raised.value.diagnostics if d.severity == "error"} == errors
            assert computed.returncode == 2 and computed.stdout == ""
        else:
            tempora.load(path)
            assert computed.returncode == 0
        # A note is no warning: the documented rule without If is not warned of.
        assert not any("[then-without-if]" in str(w.message) for w in caught)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tempora.LoadWarning)
        instance = tempora.load(path, lenient=True)
    assert {d.severity for d in instance.check() if d.code == "then-without-if"} <= {"note"}
    # Lenient, both compute on the model as it was read, and count what they computed on.
    (document,) = cli_json("probability", path, "--quiet", "--lenient")
    assert document["probability"] == instance.probability().probability
    assert document["findingCounts"]["errors"] == len(errors and [d for d in instance.check() if d.severity == "error"])


def test_files_that_cannot_be_read_raise_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        tempora.load(tmp_path / "missing.txt")
    with pytest.raises(IsADirectoryError):
        tempora.load(tmp_path)
    with pytest.raises(TypeError, match="path"):
        tempora.load(42)
    with pytest.raises(TypeError, match="text"):
        tempora.loads(42)


@pytest.mark.parametrize(
    "text, code",
    [
        ("Variables: a\nGoal: a\nEvent e happens between 1 and " + "9" * 400 + "\nthen a\n", "unrepresentable-bound"),
        ("Variables: a\nGoal: a\nEvent e happens between 0.30000000000000001 and 2\nthen a\n", "unrepresentable-bound"),
        ("", "not-a-description"),
        (bytes(range(128, 256)) + b"\x00\x01\x1b", "not-a-description"),
    ],
)
def test_a_refused_description_raises_load_error_with_its_findings(tmp_path, text, code):
    path = tmp_path / "refused.txt"
    path.write_bytes(text.encode() if isinstance(text, str) else text)
    with pytest.raises(tempora.LoadError) as raised:
        tempora.load(path)
    refusal = cli("chains", path, check=False)
    assert refusal.returncode == 2
    # The same findings as tempora-cli prints before its refusal, which each front end words.
    printed = refusal.stderr.replace("tempora-cli: ", "").splitlines()
    assert str(raised.value).splitlines()[:-1] == printed[:-1]
    assert code in [d.code for d in raised.value.diagnostics]
    assert raised.value.file == str(path)


def hostile_inputs(folder: pathlib.Path):
    """The inputs of the CLI's hostile suite that a load reads, as (name, path)."""
    nines = "9" * 400
    huge = "17976931348623157" + "0" * 292
    files = {
        "nul": b"Variables: a\0b, c\nGoal: a\0 not a\nEvent e happens between 1 and 2\0 and 0\nthen a\0 not a\n",
        "long": b"Variables: " + b"n" * 1048576 + b" m\nGoal: " + b"m, " * 350000 + b"\nEvent e happens between 1 and 2\n"
        b"then m " + b"@" * 1048576 + b"\nInitial State: " + b"? " * 500000 + b"\n",
        "names": b"Variables:" + b"".join(b" v%d" % i for i in range(70000)) + b"\nGoal: v0\n"
        b"Event e happens between 0 and 1\nthen v0\n",
        "bytes": bytes(range(256)) + b"\n" + b"".join(b"Goal: x" + bytes([i]) + b"y z\n" for i in range(256))
        + b"Event e happens between 0 and 1\nthen x\n",
        "literals": b'Variables: a "b c\n"\nGoal: "open a\nEvent e happens between 1 and 2 "\nthen a\n',
        "numbers": b"Goal: x\nEvent e happens between 1.2.3 and 5.\nthen x\nEvent f happens between . and 5. 7\nthen x\n",
        "overflow": f"Variables: a\nGoal: a\nEvent e happens between 1 and {nines}\nthen a\n".encode(),
        "largest": f"Variables: a\nGoal: a\nEvent e happens between 0 and {huge}\nthen a\n"
        f"Event f happens between 1 and {huge}\nthen a\n".encode(),
        "comments": b"Variables: a // the drain.\nGoal: a\nEvent e happens between 1 and 2 // then drain.\nthen a\n",
        "garbage": bytes(range(128, 256)) + b"\x00\x01\x1b",
        "empty": b"",
    }
    for name, content in files.items():
        path = folder / f"{name}.txt"
        path.write_bytes(content)
        yield name, path


def test_hostile_inputs_load_as_tempora_cli_loads_them(tmp_path):
    for name, path in hostile_inputs(tmp_path):
        shown = cli("--format", "json", "chains", path, check=False)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", tempora.LoadWarning)
            try:
                instance = tempora.load(path)
            except tempora.LoadError:
                assert shown.returncode == 2, name
                continue
        assert shown.returncode == 0, name
        assert instance.report() == cli("show", path).stdout, name
        instance.check()
        # Every kind of work on it ends, whatever it holds.
        for run in instance.simulate(runs=2, generator="console"):
            run._repr_svg_()
        instance.estimate(runs=100)
        instance.curve(runs=100)
        instance.probability(max_states=10000)
        instance.plan(max_nodes=10000)._repr_svg_()
        instance.plan(timed=True, max_nodes=10000)


@pytest.mark.skipif(not os.path.exists(os.devnull), reason="no null device")
def test_a_device_is_refused_or_read_as_empty():
    with pytest.raises((tempora.LoadError, OSError)):
        tempora.load(os.devnull)
    with pytest.raises(TypeError, match="lenient"):
        tempora.loads(LAMP, lenient="yes")
