# The hardening a Debian package build gets from dpkg-buildflags (with hardening=+all), for every
# build: stack protector and stack clash protection, control-flow protection, format checks,
# position-independent executables, read-only relocations bound at start, and fortified libc
# calls where the compiler optimises. A flag the compiler or target lacks (-fcf-protection
# outside x86) is left out rather than failing the build.
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "tarvex_has${flag}" var)
    check_c_compiler_flag(${flag} ${var}_c)
    check_cxx_compiler_flag(${flag} ${var}_cxx)
    if(${var}_c AND ${var}_cxx)
        add_compile_options(${flag})
    endif()
endforeach()

# glibc warns when fortifying unoptimised code, and the fortified calls would hide the
# sanitizers' own checks of the same calls; a define already in the flags (a package build's
# CPPFLAGS) is not given twice.
# TARVEX_FORTIFIED says which of the two the build got (the install test checks it).
set(TARVEX_FORTIFIED OFF)
if(NOT TARVEX_SANITIZE AND NOT TARVEX_FUZZ)
    if("${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE=[1-9]")
        set(TARVEX_FORTIFIED ON)
    elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
        add_compile_definitions(_FORTIFY_SOURCE=2)
        set(TARVEX_FORTIFIED ON)
    endif()
endif()

check_pie_supported(LANGUAGES C CXX)
add_link_options(LINKER:-z,relro LINKER:-z,now)
