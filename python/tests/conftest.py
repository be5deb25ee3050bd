"""What the package's tests share: tempora-cli from the same build, to compare with, and the
shipped examples."""

import json
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
EXAMPLE_NAMES = ["lamp", "traffic_light", "coffee_machine", "pump_station"]


def cli_path() -> str:
    path = os.environ.get("TEMPORA_CLI")
    if not path:
        pytest.skip("TEMPORA_CLI names no tempora-cli (CTest sets it)")
    return path


def cli(*args, check=True):
    """Runs tempora-cli with the arguments; its completed process, standard output as text."""
    done = subprocess.run([cli_path(), *map(str, args)], capture_output=True, text=True, timeout=120)
    if check and done.returncode not in (0,):
        raise AssertionError(f"tempora-cli {' '.join(map(str, args))} ended with {done.returncode}: {done.stderr}")
    return done


def cli_json(*args, check=True):
    """The JSON documents tempora-cli writes with --format json, one a line."""
    done = cli("--format", "json", *args, check=check)
    return [json.loads(line) for line in done.stdout.splitlines() if line.strip()]


def example(name: str) -> pathlib.Path:
    return EXAMPLES / f"{name}.txt"


@pytest.fixture(params=EXAMPLE_NAMES)
def example_file(request) -> pathlib.Path:
    return example(request.param)
