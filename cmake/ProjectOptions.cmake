# SPDX-License-Identifier: MIT
# Options shared by every target of the project. Compiler-specific flags stay
# behind generator expressions so that the same files configure with MSVC.

# The platform the code is written for: the wide interface of Windows 7 and
# later, without the parts of windows.h nothing here uses. A consumer of the
# library needs none of these: the public headers compile without them.
add_library(installsupport_platform INTERFACE)
target_compile_definitions(installsupport_platform INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

add_library(installsupport_warnings INTERFACE)
target_compile_options(installsupport_warnings INTERFACE
    $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wnon-virtual-dtor -Werror>
    $<$<COMPILE_LANG_AND_ID:CXX,MSVC>:/W4 /WX /permissive- /utf-8>)

# The library and the programs never throw or catch.
add_library(installsupport_no_exceptions INTERFACE)
target_compile_options(installsupport_no_exceptions INTERFACE
    $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-fno-exceptions -fno-rtti>
    $<$<COMPILE_LANG_AND_ID:CXX,MSVC>:/EHs-c- /GR->)
target_compile_definitions(installsupport_no_exceptions INTERFACE
    $<$<CXX_COMPILER_ID:MSVC>:_HAS_EXCEPTIONS=0>)

# The library and the programs, one section per function and per object, so
# that the link keeps only what a program calls: without it a program takes
# every function of each object file it touches, and with them their imports
# (the shared directory's SetEntriesInAclW in programs that never make one).
# Optimised for size: their work is a few platform calls, and at -O3 GCC
# adds clones and part-inlined copies of the same functions. MSVC keeps
# functions apart by default; /Gw does the same for data.
add_library(installsupport_small_code INTERFACE)
target_compile_options(installsupport_small_code INTERFACE
    $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-ffunction-sections -fdata-sections
        $<$<NOT:$<CONFIG:Debug>>:-Os>>
    $<$<COMPILE_LANG_AND_ID:CXX,MSVC>:/Gy /Gw>)
# The two programs and the copy of the library built for them alone.
# Nothing that throws is called there, and nothing calls back into code
# that could, so no C++ exception passes their frames; a structured
# exception (a fault) that reached them ends the program with or without
# tables, since nothing above them handles one. So the unwind tables serve
# nothing: the DWARF tables of i686 (.eh_frame) and the SEH tables of x86_64
# (.pdata, .xdata), which would also keep every function of an object file
# alive, since the linker keeps all of them and each names its function. The
# library that consumers get keeps its tables: their programs may handle a
# fault above its frames, and their debuggers and crash dumps walk them.
add_library(installsupport_no_unwind_tables INTERFACE)
target_compile_options(installsupport_no_unwind_tables INTERFACE
    $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-fno-asynchronous-unwind-tables -fno-unwind-tables>)

# Executables carry the C and C++ runtimes inside them. Unreferenced sections
# go: without that, libuuid's GUID tables alone add some 46 KB to each
# program (MSVC drops them by default with /OPT:REF).
add_library(installsupport_static_runtime INTERFACE)
target_link_options(installsupport_static_runtime INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-static -s -Wl,--gc-sections>)

# The tests, the kit and their probes, in an optimised configuration: they
# check the library and the programs, which keep the configuration's build,
# and at -Og they compile in half the time that -O3 takes, which was most of
# a test run's build. A Debug build keeps them unoptimised, so that its
# coverage counts each line where it stands.
add_library(installsupport_test_build INTERFACE)
target_compile_options(installsupport_test_build INTERFACE
    $<$<AND:$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>,$<NOT:$<CONFIG:Debug>>>:-Og>)
