# SPDX-License-Identifier: MIT
# Clang for the mingw-w64 target, on the headers, import libraries and C++
# runtime of the posix mingw-w64 GCC. MINGW_TRIPLE and WINE_LOADER are set by
# the includer.
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
# The archiver of the mingw-w64 binutils, which come with its GCC anyway.
set(CMAKE_AR ${MINGW_TRIPLE}-ar)
set(CMAKE_RANLIB ${MINGW_TRIPLE}-ranlib)
# The sysroot keeps the host's /usr/include and /usr/lib out of the search
# paths, where Clang would otherwise look after the mingw-w64 folders.
set(CMAKE_SYSROOT /usr/${MINGW_TRIPLE})
include(${CMAKE_CURRENT_LIST_DIR}/mingw-target.cmake)

# Clang finds no C++ runtime of its own for this target: it takes libstdc++
# from the posix GCC, whose folder is where that GCC keeps its libgcc.
execute_process(COMMAND ${MINGW_TRIPLE}-g++-posix -print-libgcc-file-name
    OUTPUT_VARIABLE gcc_runtime_archive OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE gcc_found)
get_filename_component(gcc_runtime_dir "${gcc_runtime_archive}" DIRECTORY)
if(NOT gcc_found EQUAL 0 OR NOT EXISTS "${gcc_runtime_dir}/include/c++/${MINGW_TRIPLE}")
    message(FATAL_ERROR "No C++ runtime of ${MINGW_TRIPLE}-g++-posix for Clang to use")
endif()
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${gcc_runtime_dir}/include/c++
    ${gcc_runtime_dir}/include/c++/${MINGW_TRIPLE}
    ${gcc_runtime_dir}/include/c++/backward)
# That libstdc++ is built on winpthreads: -pthread puts the library inside
# the group of runtime libraries that a static link resolves together. LLD
# links: GNU ld warns on every type-info object that the two compilers pad
# differently (GCC to 16 bytes, Clang not at all), which the tests' GoogleTest
# holds by the dozen.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${gcc_runtime_dir} -pthread -fuse-ld=lld")
