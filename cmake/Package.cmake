# SPDX-License-Identifier: MIT
# The installed tree: the library with its CMake and pkg-config packages,
# the programs, the toolchain files a consumer builds with, the licence and
# the documentation; and the release archive of that tree, which cpack makes
# as InstallSupport-<version>-<architecture>.zip when this is the top-level
# project.
include(CMakePackageConfigHelpers)

install(TARGETS InstallSupport EXPORT InstallSupportTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/InstallSupport)
if(INSTALLSUPPORT_BUILD_PROGRAMS)
    install(TARGETS CreateMenuShortcuts RemoveMenuShortcuts
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(package_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/InstallSupport)
install(EXPORT InstallSupportTargets NAMESPACE InstallSupport::
    DESTINATION ${package_config_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/InstallSupportConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/InstallSupportConfig.cmake
    INSTALL_DESTINATION ${package_config_dir})
# The version file also refuses a build of the other pointer size.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/InstallSupportConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/InstallSupportConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/InstallSupportConfigVersion.cmake
    DESTINATION ${package_config_dir})

# What the users of a binary release read, in the tree's documentation
# folder: README, the changes from release to release, the role pages and
# the installer examples, with README's links to them intact.
# The pkg-config file, for builds without CMake. Its prefix is its own folder's
# place, so that the tree may be unpacked anywhere; the library is the one of
# the configuration installed (the Debug one carries the d).
file(RELATIVE_PATH pc_prefix_from_pcfiledir
    /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir ${pc_prefix_from_pcfiledir})
get_target_property(pc_system_libraries InstallSupport INTERFACE_LINK_LIBRARIES)
list(TRANSFORM pc_system_libraries PREPEND -l)
list(JOIN pc_system_libraries " " pc_system_libraries)
set(pc_library "$<TARGET_LINKER_FILE_BASE_NAME:InstallSupport>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/InstallSupport.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/InstallSupport.pc.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/$<CONFIG>/InstallSupport.pc
    INPUT ${CMAKE_CURRENT_BINARY_DIR}/InstallSupport.pc.in)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/$<CONFIG>/InstallSupport.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The toolchain files that build this tree, for a consumer to build with the
# same compilers: mingw-w64 GCC and Clang, each for both architectures.
install(FILES
    ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-target.cmake
    ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-common.cmake
    ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-i686.cmake
    ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-x86_64.cmake
    ${PROJECT_SOURCE_DIR}/cmake/toolchains/clang-mingw-common.cmake
    ${PROJECT_SOURCE_DIR}/cmake/toolchains/clang-i686.cmake
    ${PROJECT_SOURCE_DIR}/cmake/toolchains/clang-x86_64.cmake
    DESTINATION ${CMAKE_INSTALL_DATADIR}/InstallSupport/toolchains)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The examples' sample release carries its own copy of the programs' icon, so
# that they build from the archive's documentation folder alone; the copy
# must stay the icon that the programs are built with.
set(program_icon ${PROJECT_SOURCE_DIR}/resources/kzm.ico)
set(sample_icon ${PROJECT_SOURCE_DIR}/examples/release/KZM/share/images/kzm.ico)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${program_icon} ${sample_icon})
file(SHA256 ${program_icon} program_icon_hash)
file(SHA256 ${sample_icon} sample_icon_hash)
if(NOT program_icon_hash STREQUAL sample_icon_hash)
    message(FATAL_ERROR "${sample_icon} is not ${program_icon}: copy the programs' icon there")
endif()

# A project that takes the library in makes its own package, under its own
# name.
if(NOT PROJECT_IS_TOP_LEVEL)
    return()
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME InstallSupport)
set(CPACK_PACKAGE_VENDOR QUORL)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Kept apart: include(CPack) overwrites its own variables for the source package.
set(INSTALLSUPPORT_ARCHIVE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_FILE_NAME ${INSTALLSUPPORT_ARCHIVE_NAME})
include(CPack)
