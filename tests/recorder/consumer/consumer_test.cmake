# Installs the build tree into a scratch prefix, builds consumer.c against the installed header
# and library with the C compiler alone, and runs it.
foreach(var BUILD_DIR WORK_DIR C_COMPILER SOURCE LIBDIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "consumer test: ${var} not set")
    endif()
endforeach()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
    message(FATAL_ERROR "consumer test: install failed (${result})")
endif()

execute_process(COMMAND "${C_COMPILER}" -std=c11 -Wall -Wextra -Wpedantic -Werror
                        -I "${prefix}/include" "${SOURCE}" -o "${WORK_DIR}/consumer"
                        -L "${prefix}/${LIBDIR}" -ltarvhook "-Wl,-rpath,${prefix}/${LIBDIR}"
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "consumer test: compiling consumer.c failed (${result})")
endif()

execute_process(COMMAND "${WORK_DIR}/consumer" "${WORK_DIR}/tarvex.tvm" RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "consumer test: consumer failed (${result})")
endif()
