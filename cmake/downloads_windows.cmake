# The Windows downloads of one architecture, into downloads/ of the build tree:
# a portable zip (Varnolt.exe, LICENSE, README.txt) and an NSIS installer.
# `cmake --build <dir> --target downloads`; scripts/package.sh collects them.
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

add_custom_command(OUTPUT ${VARNOLT_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNOLT_DOWNLOADS}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Varnolt> ${staging}/Varnolt.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${VARNOLT_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${staging}
            ${CMAKE_COMMAND} -E tar cf ${VARNOLT_ZIP} --format=zip Varnolt.exe LICENSE README.txt
    DEPENDS Varnolt ${staging}/LICENSE ${staging}/README.txt
    COMMENT "Portable zip ${VARNOLT_ZIP}"
    VERBATIM)

find_program(VARNOLT_MAKENSIS makensis)
if(VARNOLT_MAKENSIS)
    set(nsi ${PROJECT_SOURCE_DIR}/packaging/windows/Varnolt.nsi)
    add_custom_command(OUTPUT ${VARNOLT_SETUP}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNOLT_DOWNLOADS}
        COMMAND ${VARNOLT_MAKENSIS} -V2 -NOCD
                -DARCH=${VARNOLT_ARCH}
                -DVERSION=${PROJECT_VERSION}
                -DEXE=$<TARGET_FILE:Varnolt>
                -DLICENSE_FILE=${staging}/LICENSE
                -DICON=${PROJECT_SOURCE_DIR}/res/Varnolt.ico
                -DOUTFILE=${VARNOLT_SETUP}
                -DPUBLISHER=${VARNOLT_PUBLISHER}
                -DCOPYRIGHT=${VARNOLT_COPYRIGHT}
                -DDESCRIPTION=${PROJECT_DESCRIPTION}
                ${nsi}
        DEPENDS Varnolt ${nsi} ${staging}/LICENSE ${PROJECT_SOURCE_DIR}/res/Varnolt.ico
        COMMENT "Installer ${VARNOLT_SETUP}"
        VERBATIM)
    add_custom_target(downloads DEPENDS ${VARNOLT_ZIP} ${VARNOLT_SETUP})
else()
    add_custom_target(downloads
        COMMAND ${CMAKE_COMMAND} -E echo "makensis not found: install the nsis package"
        COMMAND ${CMAKE_COMMAND} -E false)
endif()
