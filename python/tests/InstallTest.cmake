# Installs the python component of the build into a fresh prefix and imports the package from
# the folder it went to, loading and planning a description there; and checks that the same
# folder under the default prefix is one the interpreter searches, so that a plain
# `cmake --install build` needs no PYTHONPATH.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix --component python
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install of the python component failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${WORK_DIR}/prefix/${PACKAGE_DIR} PYTHONNOUSERSITE=1
    ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_installed.py ${WORK_DIR}/prefix/${PACKAGE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed package does not import from ${WORK_DIR}/prefix/${PACKAGE_DIR}")
endif()
# (A prefix the interpreter searches nothing under, such as one of your own, needs PYTHONPATH.)
execute_process(COMMAND ${PYTHON} -c
    "import os, sys\nknown = [e for e in sys.path if e.startswith(sys.argv[1] + os.sep)]\nsys.exit(0 if not known or sys.argv[2] in sys.path else 1)"
    ${DEFAULT_PREFIX} ${DEFAULT_PREFIX}/${PACKAGE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DEFAULT_PREFIX}/${PACKAGE_DIR} is not on the interpreter's path")
endif()
