"""The plain records the package returns: findings, conditions, rules, events and the error of a
refused description."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import List, Optional, Sequence, Tuple


@dataclass(frozen=True)
class Diagnostic:
    """A finding about a place in a file, as `tempora-cli check` and `validate` report it.

    line and column are 0 for a finding about the whole file; note, when not None, says what
    was probably meant. str() gives the line tempora-cli prints."""

    file: str
    line: int
    column: int
    severity: str  # "error", "warning" or "note"
    code: str
    message: str
    note: Optional[str] = None

    @classmethod
    def _of(cls, item: Tuple[str, int, int, str, str, str, str]) -> "Diagnostic":
        file, line, column, severity, code, message, note = item
        return cls(file, line, column, severity, code, message, note or None)

    def __str__(self) -> str:
        place = f"{self.file}:{self.line}:{self.column}: " if self.line > 0 else f"{self.file}: "
        text = f"{place}{self.severity}: {self.message} [{self.code}]"
        if self.note:
            text += f"\n{place}note: {self.note}"
        return text


def diagnostics_of(items: Sequence[Tuple[str, int, int, str, str, str, str]]) -> List[Diagnostic]:
    return [Diagnostic._of(item) for item in items]


class LoadError(ValueError):
    """A description that tempora refuses: check finds an error in it, a place where the model
    read differs from what the file says in a way that decides results. `message` is its errors
    and warnings and the refusal, `diagnostics` every finding of check on it."""

    def __init__(self, message: str, diagnostics: Sequence[Diagnostic], file: str):
        super().__init__(message)
        self.message = message
        self.diagnostics = list(diagnostics)
        self.file = file


class LoadWarning(UserWarning):
    """A finding of a description loaded (an error, when loaded with lenient=True, or a
    warning), as tempora-cli prints it on standard error before its result."""


@dataclass(frozen=True)
class Conditions:
    """Variables required (or made) true and false, by name."""

    true: Tuple[str, ...] = ()
    false: Tuple[str, ...] = ()

    def __str__(self) -> str:
        return ", ".join(list(self.true) + [f"not {v}" for v in self.false]) or "(nothing)"


@dataclass(frozen=True)
class Rule:
    """A causal rule: when the state meets `when`, `then` makes variables true and then false."""

    when: Conditions
    then: Conditions

    def __str__(self) -> str:
        return f"if {self.when} then {self.then}"


@dataclass(frozen=True)
class Event:
    """An event: it occurs once, at a time point in [earliest, latest], with its rules."""

    id: int
    name: str
    earliest: float
    latest: float
    rules: Tuple[Rule, ...] = field(default=())
