"""What the pictures share: an object that shows itself in a notebook, and columns of numbers
as numpy arrays where numpy is installed."""

from __future__ import annotations

from typing import Any, List, Optional


class Picture:
    """An object with an SVG picture, shown by IPython and Jupyter through _repr_svg_."""

    svg: Optional[str]

    def _repr_svg_(self) -> Optional[str]:
        return self.svg

    def save(self, path: str) -> None:
        """Writes the picture to an SVG file."""
        if self.svg is None:
            raise ValueError("there is no picture to save")
        with open(path, "w", encoding="utf-8") as file:
            file.write(self.svg)


def columns(values: List[float]) -> Any:
    """The values as a numpy array of floats, or the list itself without numpy."""
    try:
        import numpy
    except ImportError:
        return values
    return numpy.asarray(values, dtype=float)
