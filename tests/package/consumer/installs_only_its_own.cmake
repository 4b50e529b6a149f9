# SPDX-License-Identifier: MIT
# cmake -D BUILD_DIR=... -D CONFIG=... -P installs_only_its_own.cmake
# Installs the consumer's tree and expects its own program and nothing of the
# library it took in.
set(prefix ${BUILD_DIR}/installed)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG} --prefix ${prefix}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
if(NOT status EQUAL 0 OR NOT found STREQUAL "bin/consumer.exe")
    message(FATAL_ERROR "The install holds ${found}, not bin/consumer.exe alone:\n${output}")
endif()
