# Options shared by every target of the project. Compiler-specific flags stay
# behind generator expressions so that the same files configure with MSVC.

add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
    $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wnon-virtual-dtor -Werror>
    $<$<COMPILE_LANG_AND_ID:CXX,MSVC>:/W4 /WX /permissive- /utf-8>)
target_compile_definitions(project_warnings INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# The library and the programs never throw or catch.
add_library(project_no_exceptions INTERFACE)
target_compile_options(project_no_exceptions INTERFACE
    $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-fno-exceptions -fno-rtti>
    $<$<COMPILE_LANG_AND_ID:CXX,MSVC>:/EHs-c- /GR->)
target_compile_definitions(project_no_exceptions INTERFACE
    $<$<CXX_COMPILER_ID:MSVC>:_HAS_EXCEPTIONS=0>)

# Executables carry the C and C++ runtimes inside them. Unreferenced sections
# go: without that, libuuid's GUID tables alone add some 46 KB to each
# program (MSVC drops them by default with /OPT:REF).
add_library(project_static_runtime INTERFACE)
target_link_options(project_static_runtime INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-static -s -Wl,--gc-sections>)
