# SPDX-License-Identifier: MIT
# A GoogleTest package as an installed one presents itself, for the check
# that the tests take a package before any source folder. Configure only:
# the library it names is never linked.
if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest STATIC IMPORTED)
    set_target_properties(GTest::gtest PROPERTIES
        IMPORTED_LOCATION ${CMAKE_CURRENT_LIST_DIR}/libgtest.a)
    add_library(GTest::gtest_main STATIC IMPORTED)
    set_target_properties(GTest::gtest_main PROPERTIES
        IMPORTED_LOCATION ${CMAKE_CURRENT_LIST_DIR}/libgtest_main.a
        INTERFACE_LINK_LIBRARIES GTest::gtest)
endif()
set(GTest_FOUND TRUE)
