# SPDX-License-Identifier: MIT
# Builds one package of examples/msi with wixl, then gives its rollback
# actions the type and its Upgrade row the inclusive maximum that wixl 0.101
# does not write (see kzm.wxs). Run with
# cmake -P and:
#   WIXL, MSIBUILD   the tools
#   SOURCE           kzm.wxs
#   OUTPUT           the package to write
#   ARCH             x86 or x64
#   VERSION, REVISION the package's version and the revision that RELINFO names
#   RELINFO          the release's relinfo.xml
#   PROGRAMS_DIR     the folder of CreateMenuShortcuts.exe and RemoveMenuShortcuts.exe
#   FAILING_STEP     (test builds only) a program that fails after the creator
# wixl 0.101 takes a file path relative to SOURCE's folder only: the paths
# given here are made so. It reports an attribute or element it does not
# know on its standard error and builds the package without it: anything
# there fails the build.
get_filename_component(source_folder ${SOURCE} DIRECTORY)
file(RELATIVE_PATH relinfo ${source_folder} ${RELINFO})
file(RELATIVE_PATH programs ${source_folder} ${PROGRAMS_DIR})
set(arguments -a ${ARCH} -D Version=${VERSION} -D Revision=${REVISION} -D RelInfo=${relinfo}
    -D ProgramsDir=${programs})
if(ARCH STREQUAL "x64")
    list(APPEND arguments -D Win64)
endif()
if(FAILING_STEP)
    file(RELATIVE_PATH failing_step ${source_folder} ${FAILING_STEP})
    list(APPEND arguments -D FailingStep=${failing_step})
endif()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${WIXL} ${arguments} -o ${OUTPUT} ${SOURCE}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status OR NOT errors STREQUAL "")
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "wixl ${arguments} -o ${OUTPUT} ${SOURCE} (exit ${status}):\n${errors}")
endif()
# Attributes is part of the Upgrade table's key: the row is written anew,
# with the product line's code as the source gives it.
file(READ ${SOURCE} wxs)
string(REGEX MATCH "UpgradeCode=\"([-0-9A-F]+)\"" upgrade_code "${wxs}")
set(upgrade_code "{${CMAKE_MATCH_1}}")
execute_process(COMMAND ${MSIBUILD} ${OUTPUT}
        -q "UPDATE CustomAction SET Type=3346 WHERE Action='UndoMenuShortcuts' OR Action='RestoreMenuShortcuts'"
        -q "DELETE FROM Upgrade WHERE ActionProperty='OLDERRELEASES'"
        -q "INSERT INTO Upgrade (UpgradeCode, VersionMin, VersionMax, Attributes, ActionProperty) VALUES ('${upgrade_code}', '0.0.0', '${VERSION}', 768, 'OLDERRELEASES')"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status OR NOT errors STREQUAL "")
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "msibuild ${OUTPUT} (exit ${status}):\n${errors}")
endif()
