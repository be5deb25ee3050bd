# Which Python the package is built for: the first python3 on PATH (or TEMPORA_PYTHON_EXECUTABLE
# when given) that has pybind11 (Debian's python3-pybind11) and the headers of the C API
# (python3-dev). Another interpreter found first on PATH, such as a version manager's, that lacks
# them is passed over, so that the module is built for the interpreter whose pybind11, pytest
# and numpy Debian installed. Sets TEMPORA_PYTHON_FOUND, and when found Python3_* (FindPython3's
# Interpreter and Development.Module) and pybind11's targets; when not, TEMPORA_PYTHON_MISSING
# says which interpreter lacks what (the one given, or the first python3 on PATH).

# What an interpreter lacks for the build, one item after another; empty when it has it all.
set(TEMPORA_PYTHON_PROBE [=[
import importlib.util, os, sys, sysconfig
missing = []
if sys.version_info < (3, 8):
    missing.append("Python 3.8 or later")
if importlib.util.find_spec("pybind11") is None:
    missing.append("the module pybind11 (Debian: python3-pybind11)")
if not os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
    missing.append("Python.h, the headers of its C API (Debian: python3-dev)")
print("; ".join(missing), end="")
]=])

function(tempora_python_lacks result candidate)
  execute_process(COMMAND "${candidate}" -c "${TEMPORA_PYTHON_PROBE}"
    RESULT_VARIABLE status OUTPUT_VARIABLE missing ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(missing "an interpreter that runs")
  endif()
  set(${result} "${missing}" PARENT_SCOPE)
endfunction()

function(tempora_python_validator result candidate)
  tempora_python_lacks(missing "${candidate}")
  if(NOT missing STREQUAL "")
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(TEMPORA_PYTHON_FOUND FALSE)
set(TEMPORA_PYTHON_MISSING "")
if(TEMPORA_PYTHON_EXECUTABLE)
  # Given: it is used as it is, and what it lacks is said.
  tempora_python_lacks(tempora_python_lacking "${TEMPORA_PYTHON_EXECUTABLE}")
  if(NOT tempora_python_lacking STREQUAL "")
    set(TEMPORA_PYTHON_MISSING "${TEMPORA_PYTHON_EXECUTABLE} lacks ${tempora_python_lacking}")
  endif()
endif()
find_program(TEMPORA_PYTHON_EXECUTABLE NAMES python3 VALIDATOR tempora_python_validator
  DOC "The Python 3 interpreter the module is built for (it needs pybind11 and Python.h)")
if(NOT TEMPORA_PYTHON_EXECUTABLE)
  find_program(tempora_first_python3 NAMES python3 NO_CACHE)
  if(tempora_first_python3)
    tempora_python_lacks(tempora_python_lacking "${tempora_first_python3}")
    set(TEMPORA_PYTHON_MISSING
      "no python3 on PATH has what the build needs: ${tempora_first_python3} lacks ${tempora_python_lacking}")
  else()
    set(TEMPORA_PYTHON_MISSING "no python3 on PATH")
  endif()
elseif(TEMPORA_PYTHON_MISSING STREQUAL "")
  execute_process(COMMAND "${TEMPORA_PYTHON_EXECUTABLE}" -c "import pybind11; print(pybind11.get_cmake_dir())"
    OUTPUT_VARIABLE tempora_pybind11_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(Python3_EXECUTABLE "${TEMPORA_PYTHON_EXECUTABLE}")
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND)
    find_package(pybind11 CONFIG QUIET HINTS "${tempora_pybind11_dir}")
    if(pybind11_FOUND)
      set(TEMPORA_PYTHON_FOUND TRUE)
    else()
      set(TEMPORA_PYTHON_MISSING "CMake finds no pybind11 for ${TEMPORA_PYTHON_EXECUTABLE} (Debian: pybind11-dev)")
    endif()
  else()
    set(TEMPORA_PYTHON_MISSING "CMake finds no Python 3 development module for ${TEMPORA_PYTHON_EXECUTABLE}")
  endif()
endif()
