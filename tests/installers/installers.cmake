# SPDX-License-Identifier: MIT
# The example installers around this tree's programs, and the tests that
# install, upgrade and remove them: the NSIS installer of examples/nsis and
# the Windows Installer package of examples/msi. Included by
# tests/CMakeLists.txt.
# The example installer around this tree's programs, which installs for all
# users or for the current user as its command line says; an older release
# of it, whose relinfo.xml is made here, for the upgrade; and one whose
# creator cannot start. The Wine test run needs makensis (Debian's nsis); a
# native build without it leaves the test out.
if(CMAKE_CROSSCOMPILING)
    find_program(MAKENSIS_EXECUTABLE makensis REQUIRED)
else()
    find_program(MAKENSIS_EXECUTABLE makensis)
endif()
if(MAKENSIS_EXECUTABLE)
    set(nsis_example ${PROJECT_SOURCE_DIR}/examples/nsis)
    file(GLOB_RECURSE nsis_sample CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/release/*)
    set(nsis_target)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(nsis_target -DAMD64)
    endif()
    set(nsis_older_version 18.0)
    set(nsis_older_relinfo ${CMAKE_CURRENT_BINARY_DIR}/nsis-${nsis_older_version}/relinfo.xml)
    file(CONFIGURE OUTPUT ${nsis_older_relinfo} @ONLY CONTENT [[<?xml version="1.0" encoding="UTF-8"?>
<release>
  <startMenu startMenuFolderName="Quorl 18" startMenuShortcutAppendRevision="@nsis_older_version@"/>
</release>
]])
    # Any bytes that are no program do: both ways of starting refuse them.
    set(nsis_unstartable ${CMAKE_CURRENT_BINARY_DIR}/nsis-unstartable)
    file(CONFIGURE OUTPUT ${nsis_unstartable}/CreateMenuShortcuts.exe CONTENT "no program\n")

    # build_example_installer(<file name> <comment> OPTIONS <makensis options...>
    #                         [DEPENDS <files...>])
    function(build_example_installer file_name comment)
        cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OPTIONS;DEPENDS")
        set(installer ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${file_name})
        add_custom_command(OUTPUT ${installer}
            COMMAND ${MAKENSIS_EXECUTABLE} -V2 -WX ${nsis_target} ${arg_OPTIONS}
                -DOUTFILE=${installer} ${nsis_example}/kzm.nsi
            DEPENDS ${nsis_example}/kzm.nsi ${nsis_sample}
                CreateMenuShortcuts RemoveMenuShortcuts ${arg_DEPENDS}
            COMMENT "Building the example installer, ${comment}"
            VERBATIM)
        set(installers ${installers} ${installer} PARENT_SCOPE)
    endfunction()
    add_custom_command(OUTPUT ${nsis_unstartable}/RemoveMenuShortcuts.exe
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RemoveMenuShortcuts> ${nsis_unstartable}
        DEPENDS RemoveMenuShortcuts
        VERBATIM)
    set(installers)
    build_example_installer(kzm-setup.exe "release 18.1"
        OPTIONS -DPROGRAMS_DIR=$<TARGET_FILE_DIR:CreateMenuShortcuts>)
    build_example_installer(kzm-setup-${nsis_older_version}.exe "release ${nsis_older_version}"
        OPTIONS -DPROGRAMS_DIR=$<TARGET_FILE_DIR:CreateMenuShortcuts>
            -DVERSION=${nsis_older_version} -DRELINFO=${nsis_older_relinfo}
        DEPENDS ${nsis_older_relinfo})
    build_example_installer(kzm-setup-unstartable.exe "a creator that cannot start"
        OPTIONS -DPROGRAMS_DIR=${nsis_unstartable}
        DEPENDS ${nsis_unstartable}/CreateMenuShortcuts.exe
            ${nsis_unstartable}/RemoveMenuShortcuts.exe)
    # A signed build: a certificate made here for the test alone, the
    # programs signed before they are packed, and the installer and its
    # uninstaller signed by makensis as they are written. Debian's
    # osslsigncode signs; the test verifies with it too.
    if(CMAKE_CROSSCOMPILING)
        find_program(OSSLSIGNCODE_EXECUTABLE osslsigncode REQUIRED)
        find_program(OPENSSL_EXECUTABLE openssl REQUIRED)
    endif()
    if(OSSLSIGNCODE_EXECUTABLE AND OPENSSL_EXECUTABLE)
        set(nsis_signed ${CMAKE_CURRENT_BINARY_DIR}/nsis-signed)
        set(nsis_certificate ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kzm-signing-test.pem)
        set(nsis_key ${nsis_signed}/key.pem)
        set(nsis_sign sh ${CMAKE_CURRENT_LIST_DIR}/sign_pe.sh ${nsis_certificate} ${nsis_key})
        add_custom_command(OUTPUT ${nsis_certificate} ${nsis_key}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${nsis_signed}
            COMMAND ${OPENSSL_EXECUTABLE} req -x509 -newkey rsa:2048 -nodes -days 3650
                -subj "/CN=KZM test signing" -addext extendedKeyUsage=codeSigning
                -keyout ${nsis_key} -out ${nsis_certificate}
            COMMENT "Making a code signing certificate for the tests"
            VERBATIM)
        add_custom_command(OUTPUT ${nsis_signed}/CreateMenuShortcuts.exe
                ${nsis_signed}/RemoveMenuShortcuts.exe
            COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:CreateMenuShortcuts>
                $<TARGET_FILE:RemoveMenuShortcuts> ${nsis_signed}
            COMMAND ${nsis_sign} ${nsis_signed}/CreateMenuShortcuts.exe
            COMMAND ${nsis_sign} ${nsis_signed}/RemoveMenuShortcuts.exe
            DEPENDS CreateMenuShortcuts RemoveMenuShortcuts ${nsis_certificate} ${nsis_key}
                ${CMAKE_CURRENT_LIST_DIR}/sign_pe.sh
            VERBATIM)
        string(REPLACE ";" " " nsis_sign_command "${nsis_sign}")
        build_example_installer(kzm-setup-signed.exe "signed"
            OPTIONS -DPROGRAMS_DIR=${nsis_signed} -DSIGN=${nsis_sign_command}
            DEPENDS ${nsis_signed}/CreateMenuShortcuts.exe ${nsis_signed}/RemoveMenuShortcuts.exe)
    endif()
    add_custom_target(example_installers ALL DEPENDS ${installers})
    add_test_program(idle_program WIN32 SOURCES probes/idle_program.cpp)
    # A silent run that shows a message box waits on it for good: the entry
    # then fails after three minutes rather than holding up the test command.
    add_project_test(installer_tests SOURCES installers/installer_test.cpp
        DEPENDS example_installers idle_program LOCKS start_menu TIMEOUT 180)
endif()
# The example Windows Installer package of examples/msi around this tree's
# programs, for this tree's architecture: release 18.1 as the sample
# release files give it, the 18.0 that it replaces, a second build of the
# same 18.1 (a product code of its own), and a test-only 18.1 that fails
# after the creator, or at removal after the remover. The Wine test run needs wixl and msibuild
# (Debian's wixl and msitools); a native build without them leaves the test
# out.
if(CMAKE_CROSSCOMPILING)
    find_program(WIXL_EXECUTABLE wixl REQUIRED)
    find_program(MSIBUILD_EXECUTABLE msibuild REQUIRED)
else()
    find_program(WIXL_EXECUTABLE wixl)
    find_program(MSIBUILD_EXECUTABLE msibuild)
endif()
if(WIXL_EXECUTABLE AND MSIBUILD_EXECUTABLE)
    add_test_program(failing_step WIN32 SOURCES probes/failing_step.cpp)
    set(msi_example ${PROJECT_SOURCE_DIR}/examples/msi)
    set(sample_relinfo ${PROJECT_SOURCE_DIR}/examples/release/commonfiles/globalsettings/relinfo.xml)
    # The older release's settings: the sample's, with its revision.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sample_relinfo})
    file(READ ${sample_relinfo} relinfo)
    string(REGEX REPLACE "startMenuShortcutAppendRevision=\"[^\"]*\""
        "startMenuShortcutAppendRevision=\"18.0\"" relinfo_18_0 "${relinfo}")
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/msi-18.0/relinfo.xml CONTENT "${relinfo_18_0}"
        @ONLY)
    set(msi_arch x86)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(msi_arch x64)
    endif()
    file(GLOB_RECURSE msi_sample CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/release/*)
    set(packages)
    foreach(package IN ITEMS 18.0 18.1 18.1-rebuilt 18.1-failing)
        string(REGEX MATCH "^[0-9.]+" revision ${package})
        set(package_options -D VERSION=${revision}.0 -D REVISION=${revision})
        if(revision STREQUAL "18.0")
            list(APPEND package_options -D RELINFO=${CMAKE_CURRENT_BINARY_DIR}/msi-18.0/relinfo.xml)
        else()
            list(APPEND package_options -D RELINFO=${sample_relinfo})
        endif()
        set(package_depends)
        if(package MATCHES "failing")
            list(APPEND package_options -D FAILING_STEP=$<TARGET_FILE:failing_step>)
            set(package_depends failing_step)
        endif()
        set(msi ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kzm-${package}.msi)
        add_custom_command(OUTPUT ${msi}
            COMMAND ${CMAKE_COMMAND} -D WIXL=${WIXL_EXECUTABLE} -D MSIBUILD=${MSIBUILD_EXECUTABLE}
                -D SOURCE=${msi_example}/kzm.wxs -D OUTPUT=${msi} -D ARCH=${msi_arch}
                -D PROGRAMS_DIR=$<TARGET_FILE_DIR:CreateMenuShortcuts> ${package_options}
                -P ${CMAKE_CURRENT_LIST_DIR}/msi_package.cmake
            DEPENDS ${msi_example}/kzm.wxs ${CMAKE_CURRENT_LIST_DIR}/msi_package.cmake
                ${msi_sample} ${CMAKE_CURRENT_BINARY_DIR}/msi-18.0/relinfo.xml
                CreateMenuShortcuts RemoveMenuShortcuts ${package_depends}
            COMMENT "Building the example package, ${package}"
            VERBATIM)
        list(APPEND packages ${msi})
    endforeach()
    add_custom_target(example_packages ALL DEPENDS ${packages})
    add_project_test(msi_tests SOURCES installers/msi_test.cpp DEPENDS example_packages PREFIX msi
        TIMEOUT 120)
    target_link_libraries(msi_tests PRIVATE msi)
endif()
