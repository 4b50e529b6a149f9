# SPDX-License-Identifier: MIT
# Builds each probe of the include boundary and requires every build to fail
# because the compiler cannot find the header the probe names, not for any
# other reason.
string(REPLACE "," ";" probes "${PROBES}")
set(config)
if(CONFIG)
    set(config --config ${CONFIG})
endif()
foreach(probe IN LISTS probes)
    execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe} ${config}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0)
        message(FATAL_ERROR "${probe}: a consumer's include path reaches an internal header")
    endif()
    if(NOT output MATCHES "No such file or directory|Cannot open include file")
        message(FATAL_ERROR "${probe} failed for another reason:\n${output}")
    endif()
    message(STATUS "${probe}: not reachable")
endforeach()
