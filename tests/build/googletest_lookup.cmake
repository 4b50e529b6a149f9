# SPDX-License-Identifier: MIT
# cmake -D SOURCE_DIR=... -D WORK_DIR=... -D TOOLCHAIN=... -D GENERATOR=...
#       -D PACKAGE_DIR=<a GTest package folder> -P googletest_lookup.cmake
# Configures the project twice, as a user with GoogleTest elsewhere would:
# with a GTest package (GTest_DIR), which the tests must take without
# building any GoogleTest sources; and with neither a package nor a source
# folder, which must stop and say what to set.
function(configure_project build_dir result output)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build_dir} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
    set(${result} ${status} PARENT_SCOPE)
    set(${output} "${text}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
configure_project(${WORK_DIR}/package status output -DGTest_DIR=${PACKAGE_DIR})
if(NOT status EQUAL 0)
    message(FATAL_ERROR "The configure with a GTest package failed:\n${output}")
endif()
file(STRINGS ${WORK_DIR}/package/CMakeCache.txt source_dir
    REGEX "^INSTALLSUPPORT_GOOGLETEST_SOURCE_DIR:")
if(EXISTS ${WORK_DIR}/package/googletest OR source_dir)
    message(FATAL_ERROR "With a GTest package the tests still took GoogleTest's sources")
endif()

configure_project(${WORK_DIR}/none status output
    -DINSTALLSUPPORT_GOOGLETEST_SOURCE_DIR=${WORK_DIR}/no-googletest-here)
if(status EQUAL 0 OR NOT output MATCHES "No GoogleTest for the tests")
    message(FATAL_ERROR "Without any GoogleTest the configure did not stop as it should:\n${output}")
endif()
