# SPDX-License-Identifier: MIT
# What both compilers' toolchain files share for the mingw-w64 target:
# where CMake looks, and how the programs built here run. MINGW_TRIPLE and
# WINE_LOADER are set by the includer.
set(CMAKE_SYSTEM_NAME Windows)

# Libraries, headers and packages come from the target's folders alone, never
# the host's (the host's GoogleTest package, say). A package of another
# folder, such as an unpacked InstallSupport archive, is found once that
# folder is added: -DCMAKE_FIND_ROOT_PATH=<folder> keeps it beside these.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under the Wine loader of their own bitness (ctest,
# try_run): through the test wrapper of the source tree, which gives each
# start the test run's own prefix, HOME and quiet settings, or, where the
# file is shipped in a package, through the loader itself.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../wine-run)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../wine-run;${WINE_LOADER}")
elseif(EXISTS ${WINE_LOADER})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_LOADER})
endif()
