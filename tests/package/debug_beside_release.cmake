# SPDX-License-Identifier: MIT
# cmake -D SOURCE_DIR=... -D TREE=<installed Release tree> -D WORK_DIR=...
#       -D TOOLCHAIN=... -D GENERATOR=... -D CONSUMER=<consumer project>
#       -P debug_beside_release.cmake
# Builds the library alone in Debug, installs it into a copy of the Release
# tree, and builds the consumer in each configuration against the two: each
# must link the library of its own configuration.
file(REMOVE_RECURSE ${WORK_DIR})
set(both ${WORK_DIR}/both)
file(COPY ${TREE}/ DESTINATION ${both})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed:\n${output}")
    endif()
endfunction()
set(library_build ${WORK_DIR}/library-debug)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${library_build} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Debug
    -DINSTALLSUPPORT_BUILD_PROGRAMS=OFF -DINSTALLSUPPORT_BUILD_TESTS=OFF
    -DINSTALLSUPPORT_BUILD_BENCH=OFF -DINSTALLSUPPORT_INSTALL=ON)
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
run(${CMAKE_COMMAND} --build ${library_build} --parallel ${cores})
run(${CMAKE_COMMAND} --install ${library_build} --prefix ${both})
foreach(file IN ITEMS lib/libInstallSupport.a lib/libInstallSupportd.a
        lib/cmake/InstallSupport/InstallSupportTargets-release.cmake
        lib/cmake/InstallSupport/InstallSupportTargets-debug.cmake)
    if(NOT EXISTS ${both}/${file})
        message(FATAL_ERROR "The tree with both configurations has no ${file}")
    endif()
endforeach()

foreach(config IN ITEMS Debug Release)
    set(expected libInstallSupport.a)
    if(config STREQUAL "Debug")
        set(expected libInstallSupportd.a)
    endif()
    run(${CMAKE_CTEST_COMMAND} --build-and-test ${CONSUMER} ${WORK_DIR}/consumer-${config}
        --build-generator ${GENERATOR} --build-config ${config}
        --build-options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${config}
            -DCMAKE_FIND_ROOT_PATH=${both} -DEXPECTED_LIBRARY=${expected}
        --test-command ${CMAKE_CTEST_COMMAND} -C ${config} --output-on-failure)
endforeach()
