# SPDX-License-Identifier: MIT
# cmake -D BUILD_DIR=... -D WORK_DIR=... -D ARCHIVE=<file name> -D LIBRARY=...
#       -D CONFIG=... -D HEADERS=<a.h,b.h> -D SOURCE_DIR=... -P archive.cmake
# Makes the release archive with cpack, as the packaging command does, and
# checks that it unpacks to one folder named like it that holds the
# package's tree.
include(${CMAKE_CURRENT_LIST_DIR}/package_tree.cmake)

set(archive_dir ${WORK_DIR}/archive)
set(unpacked ${WORK_DIR}/unpacked)
file(REMOVE_RECURSE ${archive_dir} ${unpacked})
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
set(config_option)
if(CONFIG)
    set(config_option -C ${CONFIG})
endif()
execute_process(COMMAND ${cmake_bin}/cpack -G ZIP ${config_option} -B ${archive_dir}
    WORKING_DIRECTORY ${BUILD_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS ${archive_dir}/${ARCHIVE})
    message(FATAL_ERROR "cpack made no ${ARCHIVE}:\n${output}")
endif()
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive_dir}/${ARCHIVE}
    WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE status)
string(REGEX REPLACE "\\.zip$" "" top ${ARCHIVE})
file(GLOB entries RELATIVE ${unpacked} ${unpacked}/*)
if(NOT status EQUAL 0 OR NOT entries STREQUAL top)
    message(FATAL_ERROR "${ARCHIVE} does not unpack to the one folder ${top}: ${entries}")
endif()
check_package_tree(${unpacked}/${top})
