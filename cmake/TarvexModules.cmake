# Adds every folder below the given top folders (up to four levels deep) that holds a
# CMakeLists.txt, in a stable order.
function(tarvex_add_module_dirs)
    foreach(top IN LISTS ARGN)
        if(EXISTS "${PROJECT_SOURCE_DIR}/${top}/CMakeLists.txt")
            add_subdirectory("${top}")
        endif()
        file(GLOB_RECURSE lists RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/${top}/*/CMakeLists.txt")
        list(SORT lists)
        foreach(list_file IN LISTS lists)
            get_filename_component(dir "${list_file}" DIRECTORY)
            add_subdirectory("${dir}")
        endforeach()
    endforeach()
endfunction()
