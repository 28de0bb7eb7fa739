# Installs the build tree into a scratch prefix, builds consumer.c against the installed header
# and library with the C compiler and the flags pkg-config gives, and runs it.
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

# As a third-party program builds: the flags come from the installed tarvhook.pc alone.
find_program(PKG_CONFIG pkg-config REQUIRED)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig"
                        "${PKG_CONFIG}" --cflags --libs tarvhook
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "consumer test: pkg-config found no tarvhook (${result})")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND "${C_COMPILER}" -std=c11 -Wall -Wextra -Wpedantic -Werror "${SOURCE}"
                        -o "${WORK_DIR}/consumer" ${flags}
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "consumer test: compiling consumer.c with '${flags}' failed (${result})")
endif()

# The prefix is no system folder, so the loader is told where the library is.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${prefix}/${LIBDIR}"
                        "${WORK_DIR}/consumer" "${WORK_DIR}/tarvex.tvm" RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "consumer test: consumer failed (${result})")
endif()
