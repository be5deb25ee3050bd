"""Checks of the arguments the package's functions take: a wrong type raises TypeError, a value
out of range ValueError, each naming the argument as the caller wrote it."""

from __future__ import annotations

import math
import numbers
import os
from typing import Any, Callable, Optional, Sequence


def whole(name: str, value: Any, low: int, high: int) -> int:
    """An int between low and high (both included)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be between {low} and {high}, not {value}")
    return int(value)


def optional_whole(name: str, value: Any, low: int, high: int) -> Optional[int]:
    return None if value is None else whole(name, value, low, high)


def real(name: str, value: Any) -> float:
    """Any real number (a NaN is refused)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    if math.isnan(value):
        raise ValueError(f"{name} must be a number, not nan")
    return float(value)


def optional_real(name: str, value: Any) -> Optional[float]:
    return None if value is None else real(name, value)


def positive(name: str, value: Any) -> float:
    """A real number above 0."""
    number = real(name, value)
    if number <= 0:
        raise ValueError(f"{name} must be above 0, not {number:g}")
    return number


def fraction(name: str, value: Any, high: float = 1.0) -> Optional[float]:
    """None, or a number strictly between 0 and high."""
    if value is None:
        return None
    number = real(name, value)
    if not 0.0 < number < high:
        raise ValueError(f"{name} must lie strictly between 0 and {high:g}, not {number:g}")
    return number


def choice(name: str, value: Any, choices: Sequence[str]) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    if value not in choices:
        raise ValueError(f"{name} must be one of {', '.join(repr(c) for c in choices)}, not {value!r}")
    return value


def flag(name: str, value: Any) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be a bool, not {type(value).__name__}")
    return value


def callback(name: str, value: Any) -> Optional[Callable[..., Any]]:
    if value is not None and not callable(value):
        raise TypeError(f"{name} must be callable or None, not {type(value).__name__}")
    return value


def path(name: str, value: Any) -> str:
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError(f"{name} must be a path (str or os.PathLike), not {type(value).__name__}")
    return os.fsdecode(value)


def text(name: str, value: Any) -> bytes:
    """A description's or a plan's text, as the bytes the library reads."""
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape")
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"{name} must be a str or bytes, not {type(value).__name__}")

