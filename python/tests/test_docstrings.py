"""Every public name of the package has a docstring, as the reference of the documentation site
(docs/api.md) is generated from them: what tempora exports (its __all__ and its other public
attributes), and the public methods and properties of its classes, inherited ones included."""

import dataclasses
import inspect
import types

import tempora


def own_doc(value):
    """The docstring written for a class, function or property; None where there is none, or
    where a dataclass has only the signature that the decorator puts there."""
    if isinstance(value, property):
        value = value.fget
    elif isinstance(value, (classmethod, staticmethod)):
        value = value.__func__
    doc = value.__dict__.get("__doc__") if inspect.isclass(value) else getattr(value, "__doc__", None)
    if inspect.isclass(value) and dataclasses.is_dataclass(value) and doc is not None:
        if doc.startswith(f"{value.__name__}(") and doc.rstrip().endswith(")"):
            doc = None
    return doc if doc and doc.strip() else None


def members(cls):
    """The public methods and properties of a class that the package defines, by name."""
    found = {}
    for owner in reversed(cls.__mro__):
        if not owner.__module__.split(".")[0] == cls.__module__.split(".")[0]:
            continue
        for name, value in vars(owner).items():
            if name.startswith("_"):
                continue
            if isinstance(value, (property, classmethod, staticmethod, types.FunctionType)):
                found[name] = value
    return found


def undocumented(module):
    """The names of `module`'s public names, and of their members, that have no docstring."""
    names = set(getattr(module, "__all__", ())) | {n for n in vars(module) if not n.startswith("_")}
    missing = []
    for name in sorted(names):
        value = getattr(module, name)
        if isinstance(value, types.ModuleType) or not (inspect.isclass(value) or callable(value)):
            continue  # a submodule, or a value such as __version__
        if own_doc(value) is None:
            missing.append(name)
        if inspect.isclass(value):
            missing += [f"{name}.{member}" for member, item in members(value).items() if own_doc(item) is None]
    return missing


def test_every_public_name_has_a_docstring():
    assert tempora.__all__, "the package exports nothing"
    missing = undocumented(tempora)
    assert missing == [], f"without a docstring: {', '.join(missing)}"


def _made_up_module():
    """A module like the package, with one thing documented and one not of each kind."""
    module = types.ModuleType("made_up")

    class Base:
        """Documented."""

        def inherited(self):
            pass

    @dataclasses.dataclass
    class Record(Base):
        value: int = 0

        @property
        def twice(self):
            return 2 * self.value

        @property
        def documented(self):
            """Documented."""

        def _private(self):
            pass

    def function():
        pass

    for item in (Base, Record, function):
        item.__module__ = "made_up"
        setattr(module, item.__name__, item)
    module.__all__ = ["Record", "function"]
    return module


def test_the_check_finds_each_kind_of_undocumented_name():
    assert undocumented(_made_up_module()) == [
        "Base.inherited", "Record", "Record.inherited", "Record.twice", "function"]

