# SPDX-License-Identifier: MIT
# What an installed tree of InstallSupport holds: the two programs, the
# library, the public headers in the folder of the library's name (nothing
# of it at the top of include/, where it could hide a runtime header), the
# CMake and pkg-config package files, the toolchain files, the licence and
# the documentation (README, CHANGELOG, every page of docs/ and every file
# of examples/), and nothing else.
# Expects LIBRARY (the library's file name), CONFIG (the build type),
# HEADERS (the public headers, separated by commas) and SOURCE_DIR (the
# project's source folder).
function(check_package_tree root)
    string(TOLOWER "${CONFIG}" config)
    if(config STREQUAL "")
        set(config noconfig)
    endif()
    set(expected
        bin/CreateMenuShortcuts.exe
        bin/RemoveMenuShortcuts.exe
        lib/${LIBRARY}
        lib/cmake/InstallSupport/InstallSupportConfig.cmake
        lib/cmake/InstallSupport/InstallSupportConfigVersion.cmake
        lib/cmake/InstallSupport/InstallSupportTargets.cmake
        lib/cmake/InstallSupport/InstallSupportTargets-${config}.cmake
        lib/pkgconfig/InstallSupport.pc)
    foreach(toolchain IN ITEMS mingw-target mingw-common mingw-i686 mingw-x86_64
            clang-mingw-common clang-i686 clang-x86_64)
        list(APPEND expected share/InstallSupport/toolchains/${toolchain}.cmake)
    endforeach()
    string(REPLACE "," ";" headers "${HEADERS}")
    foreach(header IN LISTS headers)
        list(APPEND expected include/InstallSupport/${header})
    endforeach()
    set(doc share/doc/InstallSupport)
    list(APPEND expected ${doc}/LICENSE ${doc}/README.md ${doc}/CHANGELOG.md)
    foreach(folder IN ITEMS docs examples)
        file(GLOB_RECURSE pages LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
            ${SOURCE_DIR}/${folder}/*)
        list(TRANSFORM pages PREPEND ${doc}/)
        list(APPEND expected ${pages})
    endforeach()
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
    list(SORT expected)
    list(SORT found)
    if(NOT found STREQUAL expected)
        set(missing ${expected})
        list(REMOVE_ITEM missing ${found})
        set(extra ${found})
        list(REMOVE_ITEM extra ${expected})
        message(FATAL_ERROR "${root} is not the package's tree\n"
            "  missing: ${missing}\n  not expected: ${extra}")
    endif()
endfunction()
