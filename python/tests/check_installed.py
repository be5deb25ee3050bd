"""Run by InstallTest.cmake with the installed package's folder on PYTHONPATH: the package
imports from that folder and works."""

import sys

import tempora

assert tempora.__file__.startswith(sys.argv[1]), tempora.__file__
lamp = tempora.loads("Variables: lamp\nInitial State: not lamp\nGoal: lamp\nEvent on happens between 1 and 2\nthen lamp\n")
assert lamp.plan().found
assert lamp.estimate(runs=100).probability == 1.0
print("imported", tempora.__file__)
