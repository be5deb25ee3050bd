# Runs one golden case in a fresh folder of its own.
#   CASE_DIR/files/...       copied into the folder the program runs in
#   CASE_DIR/stdin           standard input (none: empty input)
#   CASE_DIR/args            optional: the program's arguments, one a line
#   CASE_DIR/program         optional: "tempora-cli" to run the CLI instead of the dialogue
#   CASE_DIR/expected_stdout the exact standard output
#   CASE_DIR/expected_stderr optional: the exact standard error
#   CASE_DIR/expected_exit   optional: the exit code (default 0)
#   CASE_DIR/expected_files/ optional: files the run must leave in its folder, byte for byte
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(EXISTS ${CASE_DIR}/files)
  file(COPY ${CASE_DIR}/files/ DESTINATION ${WORK_DIR})
endif()

set(program ${TEMPORA})
if(EXISTS ${CASE_DIR}/program)
  file(STRINGS ${CASE_DIR}/program which)
  if(which STREQUAL "tempora-cli")
    set(program ${TEMPORA_CLI})
  endif()
endif()
set(arguments)
if(EXISTS ${CASE_DIR}/args)
  file(STRINGS ${CASE_DIR}/args arguments)
endif()
set(input /dev/null)
if(EXISTS ${CASE_DIR}/stdin)
  set(input ${CASE_DIR}/stdin)
endif()

execute_process(
  COMMAND ${program} ${arguments}
  WORKING_DIRECTORY ${WORK_DIR}
  INPUT_FILE ${input}
  OUTPUT_FILE ${WORK_DIR}.stdout
  ERROR_FILE ${WORK_DIR}.stderr
  RESULT_VARIABLE exit_code
  TIMEOUT 120)

set(expected_exit 0)
if(EXISTS ${CASE_DIR}/expected_exit)
  file(STRINGS ${CASE_DIR}/expected_exit expected_exit)
endif()
set(failed FALSE)
if(NOT "${exit_code}" STREQUAL "${expected_exit}")
  message(SEND_ERROR "exit code ${exit_code}, expected ${expected_exit}")
  set(failed TRUE)
endif()

function(compare_file actual expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${actual} ${expected} RESULT_VARIABLE differ)
  if(differ)
    execute_process(COMMAND diff -u ${expected} ${actual} OUTPUT_VARIABLE delta)
    message(SEND_ERROR "${actual} differs from ${expected}:\n${delta}")
  endif()
endfunction()

compare_file(${WORK_DIR}.stdout ${CASE_DIR}/expected_stdout)
if(EXISTS ${CASE_DIR}/expected_stderr)
  compare_file(${WORK_DIR}.stderr ${CASE_DIR}/expected_stderr)
endif()
if(EXISTS ${CASE_DIR}/expected_files)
  file(GLOB_RECURSE expected_files RELATIVE ${CASE_DIR}/expected_files ${CASE_DIR}/expected_files/*)
  foreach(f ${expected_files})
    if(NOT EXISTS ${WORK_DIR}/${f})
      message(SEND_ERROR "the run left no file ${f}")
    else()
      compare_file(${WORK_DIR}/${f} ${CASE_DIR}/expected_files/${f})
    endif()
  endforeach()
endif()
