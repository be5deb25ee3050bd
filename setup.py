"""Builds the extension module tempora._core through CMake (target tempora_python of this
repository) for the interpreter that runs the build, and packages it with python/tempora/."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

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
