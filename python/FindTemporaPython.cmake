# Which Python the package is built for: the first python3 on PATH (or TEMPORA_PYTHON_EXECUTABLE
# when given) that has pybind11 (Debian's python3-pybind11) and the headers of the C API
# (python3-dev). Another interpreter found first on PATH, such as a version manager's, that lacks
# them is passed over, so that the module is built for the interpreter whose pybind11, pytest
# and numpy Debian installed. Sets TEMPORA_PYTHON_FOUND, and when found Python3_* (FindPython3's
# Interpreter and Development.Module) and pybind11's targets.

function(tempora_python_validator result candidate)
  execute_process(
    COMMAND "${candidate}" -c
      "import os, sys, sysconfig, pybind11; sys.exit(0 if sys.version_info >= (3, 8) and os.path.isfile(os.path.join(sysconfig.get_paths()['include'], 'Python.h')) else 1)"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(TEMPORA_PYTHON_FOUND FALSE)
find_program(TEMPORA_PYTHON_EXECUTABLE NAMES python3 VALIDATOR tempora_python_validator
  DOC "The Python 3 interpreter the module is built for (it needs pybind11 and Python.h)")
if(TEMPORA_PYTHON_EXECUTABLE)
  execute_process(COMMAND "${TEMPORA_PYTHON_EXECUTABLE}" -c "import pybind11; print(pybind11.get_cmake_dir())"
    OUTPUT_VARIABLE tempora_pybind11_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(Python3_EXECUTABLE "${TEMPORA_PYTHON_EXECUTABLE}")
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND)
    find_package(pybind11 CONFIG QUIET HINTS "${tempora_pybind11_dir}")
    if(pybind11_FOUND)
      set(TEMPORA_PYTHON_FOUND TRUE)
    endif()
  endif()
endif()
