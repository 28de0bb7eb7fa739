# tarvex_add_test(name source... [LIBS lib...] [LABELS label...])
# One line per test program; tests are discovered one by one for ctest.
# TARVEX_TEST_LABELS, when set, builds only the programs of those labels (the sanitizer tree
# runs the unit tests alone and need not compile the rest).
set(TARVEX_TEST_LABELS "" CACHE STRING "Build only test programs with these labels (all when empty)")
function(tarvex_add_test name)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    set(labels unit)
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock tarvex_test_main)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    if(TARVEX_TEST_LABELS AND NOT labels IN_LIST TARVEX_TEST_LABELS)
        # Still a target, so the folders that add to it need not know; just not built or run.
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    # Discovery hands each property on as separate words, so a list would lose all but its
    # first element: one variable goes in ENVIRONMENT, the other in ENVIRONMENT_MODIFICATION.
    list(LENGTH labels label_count)
    if(label_count GREATER 1)
        message(FATAL_ERROR "tarvex_add_test(${name}): one label per test program")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}"
                         ENVIRONMENT "TARVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                         ENVIRONMENT_MODIFICATION "TARVEX_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()

# tarvex_add_bench(name source... [LIBS lib...])
function(tarvex_add_bench name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()
