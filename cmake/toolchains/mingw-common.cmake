# SPDX-License-Identifier: MIT
# Shared by the two mingw-w64 toolchain files; MINGW_TRIPLE and WINE_LOADER are set by the includer.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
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

# Each architecture runs on the Wine loader of its own bitness; wine-run gives
# every start the run's own prefix, HOME and quiet settings.
# Programs built here run under Wine (ctest, try_run): through the test
# wrapper of the source tree, which gives each start the test run's own
# prefix, or, where the file is shipped in a package, the loader itself.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../wine-run)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../wine-run;${WINE_LOADER}")
elseif(EXISTS ${WINE_LOADER})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_LOADER})
endif()
