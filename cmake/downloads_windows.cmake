# The Windows downloads of one architecture, into downloads/ of the build tree:
# a portable zip (Varnolt.exe, LICENSE, README.txt in a folder
# Varnolt-<version>-<arch>/) and an NSIS installer.
# `cmake --build <dir> --target downloads`; scripts/package.sh collects them.
# Both are the same bytes from every build of one commit: their times come from
# SOURCE_DATE_EPOCH (scripts/package.sh sets it to the last commit's).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VARNOLT_ARCH win64)
else()
    set(VARNOLT_ARCH win32)
endif()
set(VARNOLT_DOWNLOADS ${CMAKE_BINARY_DIR}/downloads)
set(VARNOLT_ZIP ${VARNOLT_DOWNLOADS}/Varnolt-${PROJECT_VERSION}-${VARNOLT_ARCH}.zip)
set(VARNOLT_SETUP ${VARNOLT_DOWNLOADS}/Varnolt-${PROJECT_VERSION}-${VARNOLT_ARCH}-setup.exe)
set(staging ${CMAKE_BINARY_DIR}/downloads-staging)

# Text files with Windows line breaks, for Notepad and the installer's licence page.
configure_file(LICENSE ${staging}/LICENSE @ONLY NEWLINE_STYLE CRLF)
configure_file(packaging/windows/README.txt.in ${staging}/README.txt @ONLY NEWLINE_STYLE CRLF)

find_package(Python3 COMPONENTS Interpreter)
find_program(VARNOLT_MAKENSIS makensis)
if(NOT Python3_Interpreter_FOUND OR NOT VARNOLT_MAKENSIS)
    add_custom_target(downloads
        COMMAND ${CMAKE_COMMAND} -E echo "the downloads need python3 and makensis (package nsis)"
        COMMAND ${CMAKE_COMMAND} -E false)
    return()
endif()

# The time written into the zip; a build without SOURCE_DATE_EPOCH takes the
# release date's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(zip_epoch $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND date -u -d "${VARNOLT_RELEASE_DATE} 12:00" +%s
        OUTPUT_VARIABLE zip_epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
add_custom_command(OUTPUT ${VARNOLT_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNOLT_DOWNLOADS}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/windows/make_zip.py
            ${VARNOLT_ZIP} Varnolt-${PROJECT_VERSION}-${VARNOLT_ARCH} ${zip_epoch}
            Varnolt.exe=$<TARGET_FILE:Varnolt> LICENSE=${staging}/LICENSE
            README.txt=${staging}/README.txt
    DEPENDS Varnolt ${staging}/LICENSE ${staging}/README.txt
            ${PROJECT_SOURCE_DIR}/packaging/windows/make_zip.py
    COMMENT "Portable zip ${VARNOLT_ZIP}"
    VERBATIM)

# The installer's pictures, drawn from the icon's design.
add_custom_command(OUTPUT ${staging}/wizard.bmp ${staging}/header.bmp
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/windows/make_bitmaps.py
            ${staging}/wizard.bmp ${staging}/header.bmp
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/make_bitmaps.py
            ${PROJECT_SOURCE_DIR}/scripts/make_icon.py
    COMMENT "Installer pictures"
    VERBATIM)

set(nsi ${PROJECT_SOURCE_DIR}/packaging/windows/Varnolt.nsi)
add_custom_command(OUTPUT ${VARNOLT_SETUP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNOLT_DOWNLOADS}
    COMMAND ${VARNOLT_MAKENSIS} -V2 -WX -NOCD -INPUTCHARSET UTF8
            -DARCH=${VARNOLT_ARCH}
            -DVERSION=${PROJECT_VERSION}
            -DEXE=$<TARGET_FILE:Varnolt>
            -DLICENSE_FILE=${staging}/LICENSE
            -DICON=${PROJECT_SOURCE_DIR}/res/Varnolt.ico
            -DWIZARD_BITMAP=${staging}/wizard.bmp
            -DHEADER_BITMAP=${staging}/header.bmp
            -DOUTFILE=${VARNOLT_SETUP}
            -DPUBLISHER=${VARNOLT_PUBLISHER}
            -DCOPYRIGHT=${VARNOLT_COPYRIGHT}
            -DDESCRIPTION=${PROJECT_DESCRIPTION}
            ${nsi}
    DEPENDS Varnolt ${nsi} ${staging}/LICENSE ${PROJECT_SOURCE_DIR}/res/Varnolt.ico
            ${staging}/wizard.bmp ${staging}/header.bmp
    COMMENT "Installer ${VARNOLT_SETUP}"
    VERBATIM)
add_custom_target(downloads DEPENDS ${VARNOLT_ZIP} ${VARNOLT_SETUP})
