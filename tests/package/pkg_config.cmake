# SPDX-License-Identifier: MIT
# cmake -D PKG_CONFIG=... -D TREE=... -D COMPILER=... -D SOURCE=... -D WORK_DIR=...
#       -D EMULATOR=<loader wrapper;loader> -P pkg_config.cmake
# Builds the consumer program with a plain compiler line made of what
# pkg-config says of the installed tree, as a Makefile or Meson user would,
# with the tree as pkg-config's sysroot and its only search folder, then
# runs the program.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TREE})
set(ENV{PKG_CONFIG_LIBDIR} ${TREE}/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

function(ask_pkg_config variable)
    execute_process(COMMAND ${PKG_CONFIG} ${ARGN} InstallSupport
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pkg-config ${ARGN} InstallSupport failed:\n${output}")
    endif()
    set(${variable} "${output}" PARENT_SCOPE)
endfunction()
ask_pkg_config(version --modversion)
ask_pkg_config(flags --cflags --libs --static)
# The import libraries come from Libs.private, for the static link alone.
ask_pkg_config(shared_flags --libs)
if(shared_flags MATCHES "-lole32")
    message(FATAL_ERROR "The import libraries are not private: ${shared_flags}")
endif()
foreach(library IN ITEMS shlwapi shell32 ole32 oleaut32 uuid advapi32 user32)
    if(NOT flags MATCHES "-l${library}( |$)")
        message(FATAL_ERROR "pkg-config names no ${library}: ${flags}")
    endif()
endforeach()
separate_arguments(flags UNIX_COMMAND "${flags}")

set(program ${WORK_DIR}/consumer.exe)
execute_process(COMMAND ${COMPILER} -std=c++17 -Wall -Wextra -Werror
        "-DPACKAGE_VERSION=\"${version}\"" ${SOURCE} -o ${program} ${flags} -static
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "The compiler line from pkg-config failed:\n${output}")
endif()
execute_process(COMMAND ${EMULATOR} ${program}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "The program built from pkg-config's line failed (${status}):\n${output}")
endif()
message(STATUS "${output}")
