# Installs the built project into a fresh prefix, then builds and runs a small consumer
# that finds it with find_package(tempora).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(code)
    message(FATAL_ERROR "step failed (${code}): ${ARGN}\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
foreach(installed bin/tempora bin/tempora-cli include/tempora/tempora.h include/tempora/Version.h
    include/tempora/instance/TemporalInstance.h include/tempora/plan/PlanJson.h include/tempora/planner/Planner.h
    share/man/man1/tempora-cli.1 share/bash-completion/completions/tempora-cli)
  if(NOT EXISTS ${WORK_DIR}/prefix/${installed})
    message(FATAL_ERROR "the installation lacks ${installed}")
  endif()
endforeach()
# Private headers stay beside their sources.
file(GLOB_RECURSE installed_headers RELATIVE ${WORK_DIR}/prefix/include ${WORK_DIR}/prefix/include/*.h)
foreach(header ${installed_headers})
  if(header MATCHES "TimePointDrawing|QuietRun|ReadError|SearchStrategy|AvailableMemory|Cli|Console|Options|Commands"
      OR NOT header MATCHES "^tempora/")
    message(FATAL_ERROR "a private header was installed: ${header}")
  endif()
endforeach()
run_step(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer-build
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer-build)
run_step(${WORK_DIR}/consumer-build/app)
if(NOT step_output MATCHES "found 1 steps 1 at 4\\.6 switchOn; read 1 steps 1 at 1\\.5 switchOn valid 1; exact 1")
  message(FATAL_ERROR "unexpected consumer output:\n${step_output}")
endif()
