# SPDX-License-Identifier: MIT
# The tree as its users take it: installed and moved elsewhere, then other
# projects built against it (with find_package, with pkg-config and a plain
# compiler line, with the Debug library beside the Release one), one that
# takes the library in from the checkout with FetchContent, and the release
# archive that cpack makes of the tree. Included by tests/CMakeLists.txt.
set(package_work ${CMAKE_BINARY_DIR}/package-test)
set(relocated ${package_work}/relocated)
get_target_property(public_headers InstallSupport PUBLIC_HEADER)
list(TRANSFORM public_headers REPLACE "^.*/" "")
list(JOIN public_headers "," public_header_list)
set(package_tree_options -D LIBRARY=$<TARGET_FILE_NAME:InstallSupport> -D CONFIG=$<CONFIG>
    -D HEADERS=${public_header_list} -D WORK_DIR=${package_work}
    -D SOURCE_DIR=${PROJECT_SOURCE_DIR})
add_test(NAME package.install
    COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${CMAKE_BINARY_DIR}
        -D HEADER_DIR=${PROJECT_SOURCE_DIR}/support/include/InstallSupport ${package_tree_options}
        -P ${CMAKE_CURRENT_LIST_DIR}/install_tree.cmake)
set_tests_properties(package.install PROPERTIES FIXTURES_SETUP package.tree)
describe_test(package.install)
set(consumer_generator --build-generator ${CMAKE_GENERATOR})
if(CMAKE_GENERATOR_PLATFORM)
    list(APPEND consumer_generator --build-generator-platform ${CMAKE_GENERATOR_PLATFORM})
endif()

# The toolchain files that the package ships, as a consumer uses them.
set(shipped_toolchains ${relocated}/share/InstallSupport/toolchains)
set(shipped_gcc ${shipped_toolchains}/mingw-${CMAKE_SYSTEM_PROCESSOR}.cmake)
set(shipped_clang ${shipped_toolchains}/clang-${CMAKE_SYSTEM_PROCESSOR}.cmake)

# A consumer project's configure, build and own test, which runs its program
# under Wine through the toolchain's emulator; after the install, which
# clears every consumer's tree.
function(add_consumer_build_test name source)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OPTIONS")
    add_test(NAME ${name}
        COMMAND ${CMAKE_CTEST_COMMAND}
            --build-and-test ${source} ${package_work}/${name}
            ${consumer_generator} --build-config $<CONFIG>
            --build-options -DCMAKE_BUILD_TYPE=$<CONFIG> ${arg_OPTIONS}
            --test-command ${CMAKE_CTEST_COMMAND} -C $<CONFIG> --output-on-failure)
    run_in_test_prefix(${name})
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED package.tree)
    # A configure and a build of their own.
    describe_test(${name} TIMEOUT 120)
endfunction()

# The usual cross toolchain finds packages below its roots alone
# (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY): the tree's folder joins them.
add_consumer_build_test(package.consumer ${CMAKE_CURRENT_LIST_DIR}/consumer
    OPTIONS -DCMAKE_TOOLCHAIN_FILE=${shipped_gcc} -DCMAKE_FIND_ROOT_PATH=${relocated})
# The GCC build of the library, as a release archive holds it, linked by a
# consumer that Clang builds on the same runtime; this one names the
# package's folder itself.
if(CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_consumer_build_test(package.consumer.clang ${CMAKE_CURRENT_LIST_DIR}/consumer
        OPTIONS -DCMAKE_TOOLCHAIN_FILE=${shipped_clang}
            -DInstallSupport_DIR=${relocated}/lib/cmake/InstallSupport)
endif()

# The library taken in from this checkout as a subproject, in the default
# configuration: none of its tests, programs, install rules or packaging.
add_consumer_build_test(package.subproject ${CMAKE_CURRENT_LIST_DIR}/consumer
    OPTIONS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCONSUMER_SUBPROJECT=ON
        -DFETCHCONTENT_SOURCE_DIR_INSTALLSUPPORT=${PROJECT_SOURCE_DIR})

# Without CMake: the compiler line that pkg-config gives for the tree, the
# tree seen as the sysroot of its own .pc file.
if(CMAKE_CROSSCOMPILING)
    find_program(PKG_CONFIG_EXECUTABLE NAMES pkgconf pkg-config REQUIRED)
    add_test(NAME package.pkg_config
        COMMAND ${CMAKE_COMMAND} -D PKG_CONFIG=${PKG_CONFIG_EXECUTABLE}
            -D TREE=${relocated} -D COMPILER=${CMAKE_CXX_COMPILER}
            -D SOURCE=${CMAKE_CURRENT_LIST_DIR}/consumer/main.cpp
            -D WORK_DIR=${package_work}/package.pkg_config
            "-D EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -P ${CMAKE_CURRENT_LIST_DIR}/pkg_config.cmake)
    set_property(TEST package.pkg_config APPEND PROPERTY FIXTURES_REQUIRED package.tree)
    run_in_test_prefix(package.pkg_config)
    describe_test(package.pkg_config)
endif()

# The Debug library installed beside the Release one: each configuration of a
# consumer links its own. One architecture shows it; the i686 tree has the
# fewer entries.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "i686"
        AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_test(NAME package.debug_beside_release
        COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${PROJECT_SOURCE_DIR}
            -D TREE=${relocated} -D WORK_DIR=${package_work}/package.debug_beside_release
            -D TOOLCHAIN=${shipped_gcc} -D GENERATOR=${CMAKE_GENERATOR}
            -D CONSUMER=${CMAKE_CURRENT_LIST_DIR}/consumer
            -P ${CMAKE_CURRENT_LIST_DIR}/debug_beside_release.cmake)
    set_property(TEST package.debug_beside_release APPEND PROPERTY FIXTURES_REQUIRED package.tree)
    run_in_test_prefix(package.debug_beside_release)
    describe_test(package.debug_beside_release TIMEOUT 180)
endif()

add_test(NAME package.archive
    COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${CMAKE_BINARY_DIR}
        -D ARCHIVE=${INSTALLSUPPORT_ARCHIVE_NAME}.zip ${package_tree_options}
        -P ${CMAKE_CURRENT_LIST_DIR}/archive.cmake)
# cpack packs the whole tree again.
describe_test(package.archive TIMEOUT 120)
set_tests_properties(package.archive PROPERTIES FIXTURES_SETUP package.archive)
# Both installer examples built from that archive, unpacked elsewhere, with
# its programs.
if(CMAKE_CROSSCOMPILING)
    find_program(MSIINFO_EXECUTABLE msiinfo REQUIRED)
else()
    find_program(MSIINFO_EXECUTABLE msiinfo)
endif()
if(MAKENSIS_EXECUTABLE AND WIXL_EXECUTABLE AND MSIBUILD_EXECUTABLE AND MSIINFO_EXECUTABLE)
    set(examples_arch x86)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(examples_arch x64)
    endif()
    add_test(NAME package.examples
        COMMAND ${CMAKE_COMMAND}
            -D ARCHIVE=${package_work}/archive/${INSTALLSUPPORT_ARCHIVE_NAME}.zip
            -D ARCH=${examples_arch} -D MAKENSIS=${MAKENSIS_EXECUTABLE} -D WIXL=${WIXL_EXECUTABLE}
            -D MSIBUILD=${MSIBUILD_EXECUTABLE} -D MSIINFO=${MSIINFO_EXECUTABLE}
            -P ${CMAKE_CURRENT_LIST_DIR}/examples.cmake)
    set_tests_properties(package.examples PROPERTIES FIXTURES_REQUIRED package.archive)
    describe_test(package.examples TIMEOUT 60)
endif()
