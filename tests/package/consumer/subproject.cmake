# SPDX-License-Identifier: MIT
# The library as a subproject, declared as a consumer declares it; the test
# gives FETCHCONTENT_SOURCE_DIR_INSTALLSUPPORT, the checkout, so nothing is
# fetched. Then what a subproject must leave to the project that takes it in:
# no target of its tests, programs or benchmark, no install rule (the test
# installs this project and finds only its own program) and no packaging
# (CPack, included here before the library, keeps this project's name).
set(CPACK_PACKAGE_NAME KZMSetup)
set(CPACK_GENERATOR ZIP)
include(CPack)

include(FetchContent)
set(FETCHCONTENT_FULLY_DISCONNECTED ON)
FetchContent_Declare(InstallSupport
    GIT_REPOSITORY https://git.invalid/quorl/installsupport.git
    GIT_TAG v1.0.0)
FetchContent_MakeAvailable(InstallSupport)

foreach(target IN ITEMS gtest gtest_main test_kit test_fixtures layout_tests CreateMenuShortcuts
        RemoveMenuShortcuts InstallSupport_programs bench_runner InstallSupport_headers_alone)
    if(TARGET ${target})
        message(FATAL_ERROR "The subproject made its own target ${target}")
    endif()
endforeach()
file(STRINGS ${CMAKE_BINARY_DIR}/CPackConfig.cmake package_name REGEX "CPACK_PACKAGE_NAME ")
if(NOT package_name MATCHES "\"KZMSetup\"")
    message(FATAL_ERROR "The subproject took over the packaging: ${package_name}")
endif()
# The version that main checks version.h against.
file(STRINGS ${installsupport_SOURCE_DIR}/CMakeLists.txt project_line
    REGEX "^project\\(InstallSupport VERSION ")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" InstallSupport_VERSION "${project_line}")

enable_testing()
add_test(NAME installs_only_its_own
    COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${CMAKE_BINARY_DIR} -D CONFIG=$<CONFIG>
        -P ${CMAKE_CURRENT_SOURCE_DIR}/installs_only_its_own.cmake)
