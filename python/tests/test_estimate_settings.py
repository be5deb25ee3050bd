"""The rules of an estimate's settings as the package reports them: each message names the
settings by the package's arguments, and says what tempora-cli says of the same options,
which it names by their options."""

import pytest

import tempora

from conftest import cli, example

# Each rule an estimate's settings may break, with its message: {name} stands for the setting's
# name, the argument in the package and the option in tempora-cli.
BROKEN = [
    ({"runs": 10, "epsilon": 0.1}, "{runs} and {epsilon} do not go together: {epsilon} sets the number of runs"),
    ({"epsilon": 0.1, "threshold": 0.5},
     "{epsilon} and {threshold} do not go together: the test takes the runs it needs"),
    ({"confidence": 0.9, "alpha": 0.1}, "{confidence} and {alpha} do not go together: {alpha} is 1 - confidence"),
    ({"threshold": 0.5, "alpha": 0.6},
     "{alpha} 0.6 and {beta} 0.6 (alpha's) add up to 1 or more: the test could answer either way without a run; "
     "their sum must be below 1"),
    ({"threshold": 0.5, "alpha": 0.3, "beta": 0.8},
     "{alpha} 0.3 and {beta} 0.8 add up to 1 or more: the test could answer either way without a run; their sum "
     "must be below 1"),
    ({"indifference": 0.1}, "{indifference} goes with {threshold}"),
    ({"beta": 0.1}, "{beta} goes with {threshold}"),
    ({"threshold": 0.995},
     "{threshold} 0.995 with an indifference of 0.01 reaches beyond (0, 1): both threshold - indifference and "
     "threshold + indifference must lie strictly between 0 and 1"),
    ({"epsilon": 0.00001, "alpha": 0.001},
     "{epsilon} 1e-05 at 99.9% confidence needs 38004512298 runs, more than the 1000000000 allowed"),
    ({"runs": 5, "epsilon": 0.00001}, "{runs} and {epsilon} do not go together: {epsilon} sets the number of runs"),
]

NAMES = ["runs", "epsilon", "confidence", "alpha", "threshold", "indifference", "beta"]


@pytest.mark.parametrize("settings, message", BROKEN)
def test_a_broken_rule_is_named_in_the_packages_words(settings, message):
    lamp = tempora.load(example("lamp"))
    with pytest.raises(ValueError) as raised:
        lamp.estimate(**settings)
    assert str(raised.value) == message.format(**{name: name for name in NAMES})


@pytest.mark.parametrize("settings, message", BROKEN)
def test_tempora_cli_names_the_same_rule_by_its_options(settings, message):
    args = ["simulate", example("lamp"), "--summary"]
    for name, value in settings.items():
        args += ["--" + name, value]
    done = cli(*args, check=False)
    assert done.returncode == 2
    expected = message.format(**{name: "--" + name for name in NAMES})
    assert done.stderr == f"tempora-cli: {expected} (see tempora-cli simulate --help)\n"
