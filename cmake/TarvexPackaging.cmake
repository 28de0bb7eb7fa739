# The installed tree and its Debian package. Included once every module is known, so that the
# programs other modules add are found here rather than listed by hand.
#
#   bin/      tarvex and every program under setup/ and tools/
#   lib/      the project's shared libraries (CMAKE_INSTALL_LIBDIR; the .deb uses lib/tarvex)
#   share/    help pages, desktop entry, icons, metainfo, man pages
#
# Programs find the libraries through a run path relative to themselves, so the tree can move.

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

file(RELATIVE_PATH tarvex_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
tarvex_targets_below("${PROJECT_SOURCE_DIR}" tarvex_all_targets)
foreach(target IN LISTS tarvex_all_targets)
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH module "${PROJECT_SOURCE_DIR}" "${source_dir}")
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        # A library's own dependencies lie beside it, whatever the library folder is called.
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    elseif(type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${tarvex_bin_to_lib}")
        get_target_property(install ${target} TARVEX_INSTALL)
        if(module MATCHES "^(setup|tools)(/|$)" AND NOT install STREQUAL "OFF")
            install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        endif()
    endif()
endforeach()

add_subdirectory("${PROJECT_SOURCE_DIR}/packaging" "${PROJECT_BINARY_DIR}/packaging")

# ---- Debian package (cpack -G DEB; scripts/build-deb.sh builds it the way it is shipped) ----
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarvex")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tarvex Plus developers")
set(CPACK_PACKAGE_CONTACT "Tarvex Plus developers <tarvex@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop automation: scheduled commands and recorded macros")
# The extended description; cpack puts the summary above it.
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvex Plus runs command lines at the dates and times you choose, once or on
a recurring frequency, and can play a recorded keyboard macro into the program
it started. Macros are recorded from real input on an X11 desktop, played back
with their timing and edited as text in a small macro language; tarvex-macro
keeps them as text files. Every run is logged; the log can be viewed and
printed.")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open finds the user's browser for the help; without it the help opens in its own window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
