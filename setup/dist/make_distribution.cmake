# Lays out the distribution: two "disks" with setup, libmeter.so and SETUP.INF on the first,
# the product's files below them in the directories they are installed into.
# Run by the distribution target with -D DIST, SETUP, METER, PROGRAMS (bin/ programs of
# disk 1), DISK2_PROGRAMS, HELP_DIR, ICON, BINARY_DIR, SZDD_PACK.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${DIST}")
set(disk1 "${DIST}/disk1")
set(disk2 "${DIST}/disk2")
file(MAKE_DIRECTORY "${disk1}/bin" "${disk1}/lib" "${disk2}/bin" "${disk2}/share/tarvex/help")

# The libraries of the build tree that a program needs, found as the loader finds them.
function(project_libraries program out)
    execute_process(COMMAND ldd "${program}" OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "ldd ${program} failed")
    endif()
    string(REGEX MATCHALL "=> [^ ]+" paths "${listing}")
    set(found)
    foreach(entry IN LISTS paths)
        string(REPLACE "=> " "" path "${entry}")
        # Kept under the name the loader looks for (libtarvhook.so.1, not the file it links to).
        get_filename_component(real "${path}" REALPATH)
        string(FIND "${real}" "${BINARY_DIR}/" inside)
        if(inside EQUAL 0)
            list(APPEND found "${path}")
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Copies a built file and gives it the run path it needs where it lies on the disk.
function(lay file directory rpath)
    get_filename_component(name "${file}" NAME)
    file(COPY_FILE "${file}" "${directory}/${name}")
    # A file without a run path needs none: it uses no library of the project.
    if(rpath)
        file(READ_ELF "${file}" RUNPATH old_runpath RPATH old_rpath)
        if(old_runpath OR old_rpath)
            file(RPATH_SET FILE "${directory}/${name}" NEW_RPATH "${rpath}")
        endif()
    endif()
endfunction()

set(libraries)
foreach(program IN LISTS SETUP METER PROGRAMS DISK2_PROGRAMS)
    project_libraries("${program}" needed)
    list(APPEND libraries ${needed})
endforeach()
list(REMOVE_DUPLICATES libraries)
list(SORT libraries)

lay("${SETUP}" "${disk1}" "$ORIGIN/lib")
lay("${METER}" "${disk1}" "$ORIGIN/lib")
set(files_section)
set(shared_names libtarvplatform.so libtarvui.so)
foreach(library IN LISTS libraries)
    lay("${library}" "${disk1}/lib" "$ORIGIN")
    get_filename_component(name "${library}" NAME)
    string(APPEND files_section "Library ${name},${name},3,1,no\r\n")
    # The shared libraries also lie at the top of the last disk, which is the source directory
    # once the files are copied, stored compressed for the system directory.
    if(name IN_LIST shared_names)
        lay("${library}" "${DIST}" "$ORIGIN")
        execute_process(COMMAND "${SZDD_PACK}" "${DIST}/${name}" "${disk2}/${name}" RESULT_VARIABLE failed)
        file(REMOVE "${DIST}/${name}")
        if(failed)
            message(FATAL_ERROR "szdd-pack ${name} failed")
        endif()
    endif()
endforeach()
foreach(program IN LISTS PROGRAMS)
    lay("${program}" "${disk1}/bin" "$ORIGIN/../lib")
    get_filename_component(name "${program}" NAME)
    string(PREPEND files_section "Program ${name},${name},2,1,no\r\n")
endforeach()
foreach(program IN LISTS DISK2_PROGRAMS)
    lay("${program}" "${disk2}/bin" "$ORIGIN/../lib")
    get_filename_component(name "${program}" NAME)
    string(APPEND files_section "Program ${name},${name},2,2,no\r\n")
endforeach()
file(GLOB help_pages "${HELP_DIR}/*")
list(SORT help_pages)
foreach(page IN LISTS help_pages)
    lay("${page}" "${disk2}/share/tarvex/help" "")
    get_filename_component(name "${page}" NAME)
    string(APPEND files_section "Help ${name},${name},6,2,no\r\n")
endforeach()
file(COPY_FILE "${ICON}" "${disk2}/share/tarvex/tarvex.svg")
string(APPEND files_section "Icon,tarvex.svg,5,2,no\r\n")

# What the product takes on the disk, in kilobytes, rounded up.
file(GLOB_RECURSE laid "${disk1}/bin/*" "${disk1}/lib/*" "${disk2}/*")
set(bytes 0)
foreach(file IN LISTS laid)
    file(SIZE "${file}" size)
    math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kilobytes "(${bytes} + 1023) / 1024")
# The field holds 16 bits: a larger tree (the sanitizer build's) asks for the most it can say.
if(kilobytes GREATER 65535)
    set(kilobytes 65535)
endif()

file(WRITE "${disk1}/SETUP.INF"
    "; Tarvex Plus distribution, laid out by the build\r\n"
    "[Application]\r\n"
    "AppName=Tarvex Plus\r\n"
    "DefDir=~/tarvex\r\n"
    "SpaceNeeded=${kilobytes}\r\n"
    "DefPMGroup=tarvex.grp,Tarvex Plus\r\n"
    "[Disks]\r\n"
    "1=Tarvex Plus Disk 1\r\n"
    "2=Tarvex Plus Disk 2\r\n"
    "[Dirs]\r\n"
    "1=.\r\n"
    "2=bin\r\n"
    "3=lib\r\n"
    "4=share\r\n"
    "5=share/tarvex\r\n"
    "6=share/tarvex/help\r\n"
    "[Files]\r\n"
    "${files_section}"
    "[PM Info]\r\n"
    "tarvex,Tarvex Plus,tarvex.svg,0\r\n"
    "[End]\r\n")
