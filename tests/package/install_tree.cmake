# SPDX-License-Identifier: MIT
# cmake -D BUILD_DIR=... -D WORK_DIR=... -D HEADER_DIR=... -D LIBRARY=...
#       -D CONFIG=... -D HEADERS=<a.h,b.h> -D SOURCE_DIR=... -P install_tree.cmake
# Installs the build tree as its users do, checks what the tree holds, and
# moves it to WORK_DIR/relocated: a consumer configured there proves that the
# package names no path of the place it was installed to.
include(${CMAKE_CURRENT_LIST_DIR}/package_tree.cmake)

# Every header of the public folder is on the public list, so none is left
# out of the package; the version header is made by the build.
file(GLOB public_folder LIST_DIRECTORIES false RELATIVE ${HEADER_DIR} ${HEADER_DIR}/*.h)
string(REPLACE "," ";" public_list "${HEADERS}")
list(REMOVE_ITEM public_list version.h)
list(SORT public_folder)
list(SORT public_list)
if(NOT public_folder STREQUAL public_list)
    message(FATAL_ERROR "The public headers (${public_list}) are not those of ${HEADER_DIR} "
        "(${public_folder}): add each header of that folder to public_headers")
endif()

set(installed ${WORK_DIR}/installed)
set(relocated ${WORK_DIR}/relocated)
# Every consumer is configured afresh against every new tree: a cache of an
# earlier run would keep the options it was given then.
file(GLOB consumers LIST_DIRECTORIES true ${WORK_DIR}/package.*)
file(REMOVE_RECURSE ${installed} ${relocated} ${consumers})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
check_package_tree(${installed})
file(RENAME ${installed} ${relocated})
