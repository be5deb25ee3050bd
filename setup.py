"""Builds the extension module tempora._core through CMake (target tempora_python of this
repository) for the interpreter that runs the build, and packages it with python/tempora/."""

import importlib.util
import os
import pathlib
import shutil
import subprocess
import sys


def lacking() -> list:
    """What the interpreter running the build lacks to build a wheel, as the packages that give it."""
    if importlib.util.find_spec("setuptools") is None:
        return ["setuptools (Debian: python3-setuptools)", "wheel (Debian: python3-wheel)"]
    if importlib.util.find_spec("setuptools.command.bdist_wheel") is None and importlib.util.find_spec("wheel") is None:
        return ["wheel (Debian: python3-wheel)"]
    return []


# A python3 of a version manager found first on PATH may lack them, and pip's own message
# ("invalid command 'bdist_wheel'") does not say so.
if lacking():
    sys.exit(f"tempora: {sys.executable} lacks the modules " + " and ".join(lacking()) + " that building the "
             "package needs: install them for it, or run pip with an interpreter that has them, on Debian "
             "/usr/bin/python3 (/usr/bin/python3 -m venv --system-site-packages .venv && "
             ".venv/bin/pip install --no-build-isolation .)")

from setuptools import Extension, setup  # noqa: E402 (after the check of what the interpreter has)
from setuptools.command.build_ext import build_ext  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name: str):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("TEMPORA_JOBS") or subprocess.run(
            [str(ROOT / "scripts" / "jobs")], capture_output=True, text=True, check=True).stdout.strip()
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DTEMPORA_PYTHON=ON", "-DTEMPORA_BUILD_TESTS=OFF", "-DTEMPORA_BUILD_BENCH=OFF",
                        f"-DTEMPORA_PYTHON_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "tempora_python", "-j", jobs], check=True)
        built = next((build / "python" / "tempora").glob("_core*"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    packages=["tempora"],
    package_dir={"": "python"},
    package_data={"tempora": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("tempora._core")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # Apart from the CMake build folder the README's commands use.
    options={"build": {"build_base": "build-python"}},
)
