# SPDX-License-Identifier: MIT
# cmake -D ARCHIVE=<the release archive> -D ARCH=<x86 or x64> -D MAKENSIS=...
#       -D WIXL=... -D MSIBUILD=... -D MSIINFO=... -P examples.cmake
# Builds both installer examples as a user of the release archive does:
# unpacked in a temporary folder outside the source tree, so that a path of
# an example that leaves examples/ finds nothing, from the documentation
# folder with the archive's own programs, by the command lines that the
# examples give. Checks that the NSIS installer is a PE file of the
# architecture and that the package holds the sample release files and the
# programs, each of the size that the archive gives it.
set(temp /tmp)
if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
    set(temp $ENV{TMPDIR})
endif()
string(RANDOM LENGTH 12 tag)
set(work ${temp}/installsupport-examples-${tag})
set(out ${work}/out)

function(fail)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR ${ARGN})
endfunction()

# run(<what> COMMAND <command...> [WORKING_DIRECTORY <folder>]): the output
# goes to <what>_output in the caller; a failure, or anything on standard
# error, ends the test.
function(run what)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "COMMAND")
    if(NOT arg_WORKING_DIRECTORY)
        set(arg_WORKING_DIRECTORY ${work})
    endif()
    execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(status OR NOT errors STREQUAL "")
        list(JOIN arg_COMMAND " " command)
        fail("${what}: ${command} (in ${arg_WORKING_DIRECTORY}, exit ${status}):\n"
            "${output}${errors}")
    endif()
    set(${what}_output "${output}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${out})
run(unpack COMMAND ${CMAKE_COMMAND} -E tar xf ${ARCHIVE})
get_filename_component(top ${ARCHIVE} NAME_WLE)
set(tree ${work}/${top})
set(examples ${tree}/share/doc/InstallSupport/examples)
set(programs ${tree}/bin)

set(nsis_options -V2 -WX)
set(wixl_options -a ${ARCH})
if(ARCH STREQUAL "x64")
    list(APPEND nsis_options -DAMD64)
    list(APPEND wixl_options -D Win64)
endif()
run(makensis COMMAND ${MAKENSIS} ${nsis_options} -DPROGRAMS_DIR=${programs}
    -DOUTFILE=${out}/kzm-setup.exe ${examples}/nsis/kzm.nsi)
# wixl takes file paths relative to the source's folder only.
file(RELATIVE_PATH programs_from_msi ${examples}/msi ${programs})
run(wixl COMMAND ${WIXL} ${wixl_options} -D ProgramsDir=${programs_from_msi}
        -o ${out}/kzm.msi kzm.wxs
    WORKING_DIRECTORY ${examples}/msi)
run(msibuild COMMAND ${MSIBUILD} ${out}/kzm.msi
    -q "UPDATE CustomAction SET Type=3346 WHERE Action='UndoMenuShortcuts'")

# The PE signature at the offset that the DOS header gives, then the machine.
set(installer ${out}/kzm-setup.exe)
if(NOT EXISTS ${installer})
    fail("makensis wrote no ${installer}")
endif()
file(READ ${installer} dos_magic LIMIT 2 HEX)
file(READ ${installer} pe_offset OFFSET 60 LIMIT 4 HEX)
string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" pe_offset "${pe_offset}")
math(EXPR pe_offset "0x${pe_offset}")
file(READ ${installer} pe_header OFFSET ${pe_offset} LIMIT 6 HEX)
set(machine_x86 4c01)
set(machine_x64 6486)
if(NOT dos_magic STREQUAL "4d5a" OR NOT pe_header STREQUAL "50450000${machine_${ARCH}}")
    fail("${installer} is not a PE file for ${ARCH}: MZ ${dos_magic}, "
        "at ${pe_offset} ${pe_header}")
endif()

# The File table's rows: name (short|long), size, after three header lines.
set(package ${out}/kzm.msi)
run(msiinfo COMMAND ${MSIINFO} export ${package} File)
string(REPLACE "\r\n" "\n" rows "${msiinfo_output}")
string(REGEX REPLACE "\n$" "" rows "${rows}")
string(REPLACE "\n" ";" rows "${rows}")
list(SUBLIST rows 3 -1 rows)
set(found)
foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" columns "${row}")
    list(GET columns 2 name)
    list(GET columns 3 size)
    string(REGEX REPLACE "^.*\\|" "" name "${name}")
    list(APPEND found "${name}:${size}")
endforeach()
set(expected)
foreach(file IN ITEMS ${examples}/release/commonfiles/globalsettings/relinfo.xml
        ${examples}/release/KZM/examples/README.txt
        ${examples}/release/KZM/share/images/kzm.ico
        ${programs}/CreateMenuShortcuts.exe ${programs}/RemoveMenuShortcuts.exe)
    get_filename_component(name ${file} NAME)
    file(SIZE ${file} size)
    list(APPEND expected "${name}:${size}")
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
    list(JOIN found ", " found)
    list(JOIN expected ", " expected)
    fail("${package} holds ${found}; expected ${expected}")
endif()
run(suminfo COMMAND ${MSIINFO} suminfo ${package})
set(template_x86 Intel)
set(template_x64 x64)
if(NOT suminfo_output MATCHES "Template: ${template_${ARCH}};")
    fail("${package} is not a package for ${ARCH}:\n${suminfo_output}")
endif()
file(REMOVE_RECURSE ${work})
