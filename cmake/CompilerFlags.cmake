# Warnings and hardening for everything built here: the program, its
# tests and benchmarks.
#
# READER_WARNINGS_AS_ERRORS makes a warning in the program's own code (the
# targets under reader/ and upgrade/, see reader_product_warnings_as_errors)
# fail the build. tools/test.sh turns it on, so that no new warning gets in;
# a plain build leaves it off, so that a newer compiler's new warning does not
# stop a user from building.
option(READER_WARNINGS_AS_ERRORS "Fail the build on a compiler warning in the program's own code" OFF)
# The flags Debian builds its packages with: fortified C library calls,
# stack protector, read-only relocations bound at start (full RELRO) and
# position-independent executables.
option(READER_HARDENING "Build with the distribution's hardening flags" ON)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra)
endif()

# Position-independent executables need -pie when linking as well.
include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE _pie_output LANGUAGES CXX)

if(READER_HARDENING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT WIN32)
    find_program(READER_DPKG_BUILDFLAGS dpkg-buildflags)
    mark_as_advanced(READER_DPKG_BUILDFLAGS)
    if(READER_DPKG_BUILDFLAGS)
        foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(
                COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                        ${READER_DPKG_BUILDFLAGS} --get ${_kind}
                OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            separate_arguments(_flags UNIX_COMMAND "${_flags}")
            set(_hardening_${_kind} ${_flags})
        endforeach()
    else()
        # What dpkg-buildflags gives on Debian 12 with hardening=+all.
        set(_hardening_CPPFLAGS -D_FORTIFY_SOURCE=2)
        set(_hardening_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
        set(_hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)
    endif()
    # The build type chooses optimisation and debug information, and CMake
    # the position-independent code (-fPIC for libraries, -fPIE and -pie for
    # programs); a path map would make every build folder compile anew.
    set(_not_hardening "^(-g.*|-O.*|-f(file|debug|macro)-prefix-map=.*|-fPIE|-fPIC|-pie)$")
    foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
        list(FILTER _hardening_${_kind} EXCLUDE REGEX "${_not_hardening}")
    endforeach()
    # Fortified calls need the optimiser: without it the C library warns
    # and fortifies nothing.
    foreach(_flag IN LISTS _hardening_CPPFLAGS)
        if(_flag MATCHES "^-D_FORTIFY_SOURCE")
            add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${_flag}>")
        else()
            add_compile_options(${_flag})
        endif()
    endforeach()
    add_compile_options(${_hardening_CXXFLAGS})
    add_link_options(${_hardening_LDFLAGS})
endif()

# The program's own folders are added between these two: what is compiled
# there fails on a warning when READER_WARNINGS_AS_ERRORS is on; tests and
# benchmarks only warn.
macro(reader_product_begin)
    get_directory_property(_reader_options_outside COMPILE_OPTIONS)
    if(READER_WARNINGS_AS_ERRORS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        add_compile_options(-Werror)
    endif()
endmacro()
macro(reader_product_end)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_reader_options_outside}")
endmacro()
