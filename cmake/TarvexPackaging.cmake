# The installed tree. Included once every module is known, so that the programs other modules
# add are found here rather than listed by hand.
#
#   bin/            tarvex and every program under tools/
#   lib/            libtarvhook and its pkg-config file (CMAKE_INSTALL_LIBDIR)
#   lib/tarvex/     the project's private libraries (TARVEX_PRIVATE_LIBDIR)
#   include/        tarvhook.h
#   share/          help pages, desktop entry, icons, metainfo, man pages, the licence
#
# setup and progman are left out: they work only from the distribution disks, which the build
# lays out beside the installed tree. Programs and libraries find the private libraries through
# run paths relative to themselves, so the tree can move. debian/ packages this tree.

# Every target defined below the given folder, its subfolders included.
function(tarvex_targets_below dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        tarvex_targets_below("${subdir}" below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

file(RELATIVE_PATH tarvex_bin_to_private "/${CMAKE_INSTALL_BINDIR}" "/${TARVEX_PRIVATE_LIBDIR}")
file(RELATIVE_PATH tarvex_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
file(RELATIVE_PATH tarvex_lib_to_private "/${CMAKE_INSTALL_LIBDIR}" "/${TARVEX_PRIVATE_LIBDIR}")
tarvex_targets_below("${PROJECT_SOURCE_DIR}" tarvex_all_targets)
foreach(target IN LISTS tarvex_all_targets)
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH module "${PROJECT_SOURCE_DIR}" "${source_dir}")
    if(target STREQUAL "tarvhook")
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${tarvex_lib_to_private}")
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        # A private library's own dependencies lie beside it, whatever the folder is called.
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    elseif(type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES
            INSTALL_RPATH "$ORIGIN/${tarvex_bin_to_private};$ORIGIN/${tarvex_bin_to_lib}")
        get_target_property(install ${target} TARVEX_INSTALL)
        if(module MATCHES "^tools(/|$)" AND NOT install STREQUAL "OFF")
            install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        endif()
    endif()
endforeach()

add_subdirectory("${PROJECT_SOURCE_DIR}/packaging" "${PROJECT_BINARY_DIR}/packaging")
