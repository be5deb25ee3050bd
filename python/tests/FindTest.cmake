# With a python3 that has no pybind11 first on PATH (as a version manager's shim may be), the
# build still finds the interpreter the module is built for (PYTHON): the one that has pybind11
# and the C API's headers.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/bin)
# An interpreter without pybind11: it runs no code, as python3 -c fails for a missing module.
file(WRITE ${WORK_DIR}/bin/python3 "#!/bin/sh\necho 'ModuleNotFoundError: No module named pybind11' >&2\nexit 1\n")
file(CHMOD ${WORK_DIR}/bin/python3 PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
get_filename_component(python_dir ${PYTHON} DIRECTORY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${WORK_DIR}/bin:${python_dir}:$ENV{PATH}"
    ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the finding project did not configure:\n${output}${errors}")
endif()
string(REGEX MATCH "tempora python: ([A-Z]+) ([^\n]*)" found "${output}")
if(NOT CMAKE_MATCH_1 STREQUAL "TRUE" OR CMAKE_MATCH_2 STREQUAL "${WORK_DIR}/bin/python3")
  message(FATAL_ERROR "found '${CMAKE_MATCH_1}' '${CMAKE_MATCH_2}', not an interpreter with pybind11:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_MATCH_2} -c "import pybind11" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CMAKE_MATCH_2} has no pybind11")
endif()
message(STATUS "found ${CMAKE_MATCH_2}")

# An interpreter given that lacks pybind11 (the same Python without its site packages) is not
# passed over: the configure says what it lacks.
file(WRITE ${WORK_DIR}/bin/bare-python3 "#!/bin/sh\nexec ${PYTHON} -S \"$@\"\n")
file(CHMOD ${WORK_DIR}/bin/bare-python3 PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/bare -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DTEMPORA_PYTHON_EXECUTABLE=${WORK_DIR}/bin/bare-python3
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT output MATCHES "tempora python: FALSE [^\n]*bare-python3\n"
   OR NOT output MATCHES "tempora python missing: [^\n]*bare-python3 lacks the module pybind11 \\(Debian: python3-pybind11\\)")
  message(FATAL_ERROR "the interpreter without pybind11 was not said to lack it:\n${output}${errors}")
endif()
message(STATUS "an interpreter without pybind11 is said to lack it")
