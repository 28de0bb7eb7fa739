# tarvex_wayland_protocols(target xml...)
# Generates the client header and the glue code of each Wayland protocol file at build time and
# adds them to the target; the headers are found as "<name>-client-protocol.h". A relative path
# is one of the protocol files kept in platform/wayland/protocols; an absolute one may name a
# system file (wayland-protocols, plasma-wayland-protocols).
find_program(TARVEX_WAYLAND_SCANNER wayland-scanner REQUIRED)
function(tarvex_wayland_protocols target)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
    file(MAKE_DIRECTORY "${out_dir}")
    foreach(xml IN LISTS ARGN)
        if(NOT IS_ABSOLUTE "${xml}")
            set(xml "${PROJECT_SOURCE_DIR}/platform/wayland/protocols/${xml}")
        endif()
        get_filename_component(name "${xml}" NAME_WE)
        set(header "${out_dir}/${name}-client-protocol.h")
        set(code "${out_dir}/${name}-protocol.c")
        add_custom_command(OUTPUT "${header}"
                           COMMAND "${TARVEX_WAYLAND_SCANNER}" client-header "${xml}" "${header}"
                           DEPENDS "${xml}" VERBATIM)
        # private-code: the interface tables stay inside the library that links them.
        add_custom_command(OUTPUT "${code}"
                           COMMAND "${TARVEX_WAYLAND_SCANNER}" private-code "${xml}" "${code}"
                           DEPENDS "${xml}" VERBATIM)
        target_sources(${target} PRIVATE "${header}" "${code}")
    endforeach()
    target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
