# The CMake package of the installed tree, and the release archive of that
# tree: cpack makes InstallSupport-<version>-<architecture>.zip.
include(CMakePackageConfigHelpers)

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
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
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

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME InstallSupport)
set(CPACK_PACKAGE_VENDOR QUORL)
# Kept apart: include(CPack) overwrites its own variables for the source package.
set(INSTALLSUPPORT_ARCHIVE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_FILE_NAME ${INSTALLSUPPORT_ARCHIVE_NAME})
include(CPack)
