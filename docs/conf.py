"""Sphinx configuration of tempora's documentation site: the Markdown pages of this folder read
through MyST, the furo theme, and the Python package's reference generated from its docstrings.

Build it with Debian's interpreter, whose packages (python3-sphinx, furo, python3-myst-parser)
scripts/install-deps installs, after building the package:

    /usr/bin/python3 -m sphinx docs build/docs

The reference imports the built package: TEMPORA_PYTHONPATH names the folder that holds it
(the build's python/ folder, where the compiled module _core sits beside the Python files),
by default ../build/python from this folder."""

import dataclasses
import inspect
import os
import sys
import typing

from sphinx.util.inspect import stringify_signature

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.abspath(os.environ.get("TEMPORA_PYTHONPATH") or os.path.join(here, "..", "build", "python")))

project = "tempora"
author = "the tempora developers"
copyright = "the tempora developers"

extensions = ["myst_parser", "sphinx.ext.autodoc"]

# Only the Markdown pages are pages: the man page (tempora-cli.1) and the pictures are not.
source_suffix = {".md": "markdown"}
root_doc = "index"

# The pages link to each other's sections as page.md#section, down to the third level.
myst_heading_anchors = 3

# The reference follows tempora.__all__ (alphabetical), each class's members in the order of
# its source, with what a class has from the package's own bases (a curve's save) but not what
# an exception has from Python's.
autodoc_member_order = "bysource"
autodoc_typehints = "signature"
autodoc_default_options = {"members": True, "inherited-members": "BaseException"}

# The Python documentation's inventory is not fetched (the build needs no network), so what
# the signatures name of Python's own stays plain text.
nitpick_ignore = [("py:class", "os.PathLike")]

html_theme = "furo"
html_title = "tempora"


class _Default:
    """A dataclass field's default made by a factory, shown as the value it makes."""

    def __init__(self, factory):
        self.text = repr(factory())

    def __repr__(self):
        return self.text


def _public_signature(app, what, name, obj, options, signature, return_annotation):
    """The signature of a class as a caller sees it: a class made from a compiled object (an
    Instance, which tempora.load makes) shows none, and a record shows its public fields only,
    each default as the value it gets."""
    if what not in ("class", "exception") or not signature:
        return None
    try:
        parameters = list(inspect.signature(obj).parameters.values())
    except (TypeError, ValueError):
        return None
    if any("_core." in str(p.annotation) for p in parameters):
        return "", return_annotation
    if not dataclasses.is_dataclass(obj):
        return None
    factories = {f.name: f.default_factory for f in dataclasses.fields(obj)
                 if f.default_factory is not dataclasses.MISSING}
    hints = _typing_hints(obj.__init__)
    shown = [p.replace(annotation=hints.get(p.name, p.annotation),
                       default=_Default(factories[p.name]) if p.name in factories else p.default)
             for p in parameters if not p.name.startswith("_")]
    short = app.config.autodoc_typehints_format == "short"
    return stringify_signature(inspect.Signature(shown), unqualified_typehints=short), return_annotation


def _typing_hints(function):
    """The evaluated annotations of a function, as autodoc shows them; {} where they cannot be."""
    try:
        return typing.get_type_hints(function)
    except Exception:
        return {}


def setup(app):
    app.connect("autodoc-process-signature", _public_signature)
