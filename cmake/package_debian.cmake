# The Linux program as installed, and the Debian package CPack makes of it:
#   cmake --install <dir> --prefix ...   or   cpack --config <dir>/CPackConfig.cmake
# The package is varnolt; the program keeps its name Varnolt, since the window's
# application title comes from the executable's name.
include(GNUInstallDirs)
set(linux_packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(generated ${CMAKE_BINARY_DIR}/generated/package)
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/varnolt)
file(MAKE_DIRECTORY ${generated})

# Folders the install creates get these, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS Varnolt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The command people type is lower case, as its manual page is.
file(CREATE_LINK Varnolt ${generated}/varnolt SYMBOLIC)
install(FILES ${generated}/varnolt DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${linux_packaging}/varnolt.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons
    DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# Links only a packager can give; without them the metainfo has none.
set(VARNOLT_METAINFO_HOMEPAGE "")
set(VARNOLT_METAINFO_SCREENSHOTS "")
if(VARNOLT_HOMEPAGE)
    set(VARNOLT_METAINFO_HOMEPAGE "  <url type=\"homepage\">${VARNOLT_HOMEPAGE}</url>\n")
endif()
if(VARNOLT_SCREENSHOT_URL)
    string(CONCAT VARNOLT_METAINFO_SCREENSHOTS
        "  <screenshots>\n"
        "    <screenshot type=\"default\">\n"
        "      <caption>The window after a press</caption>\n"
        "      <image type=\"source\" width=\"513\" height=\"371\">${VARNOLT_SCREENSHOT_URL}</image>\n"
        "    </screenshot>\n"
        "  </screenshots>\n")
endif()
configure_file(${linux_packaging}/varnolt.metainfo.xml.in
    ${generated}/${VARNOLT_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${VARNOLT_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# The machine-readable copyright file carries the licence text of LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(FILTER license_lines EXCLUDE REGEX "^(MIT License|Copyright )")
set(VARNOLT_LICENSE_TEXT "")
set(started FALSE)
foreach(line IN LISTS license_lines)
    if(line STREQUAL "" AND NOT started)
        continue()
    endif()
    set(started TRUE)
    if(line STREQUAL "")
        string(APPEND VARNOLT_LICENSE_TEXT " .\n")
    else()
        string(APPEND VARNOLT_LICENSE_TEXT " ${line}\n")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" VARNOLT_LICENSE_TEXT "${VARNOLT_LICENSE_TEXT}")
set(VARNOLT_COPYRIGHT_SOURCE "")
if(VARNOLT_HOMEPAGE)
    set(VARNOLT_COPYRIGHT_SOURCE "Source: ${VARNOLT_HOMEPAGE}\n")
endif()
configure_file(${linux_packaging}/copyright.in ${generated}/copyright @ONLY)
install(FILES ${generated}/copyright DESTINATION ${doc_dir})

# Debian wants the changelog and the manual page compressed, without a time
# stamp. The changelog's date is the build's SOURCE_DATE_EPOCH (scripts/package.sh:
# the last commit's), else the release date.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(changelog_date "@$ENV{SOURCE_DATE_EPOCH}")
else()
    set(changelog_date "${VARNOLT_RELEASE_DATE} 12:00")
endif()
execute_process(COMMAND date -u -R -d "${changelog_date}"
    OUTPUT_VARIABLE VARNOLT_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "not a date: ${changelog_date} (SOURCE_DATE_EPOCH?)")
endif()
configure_file(${linux_packaging}/changelog.in ${generated}/changelog @ONLY)
configure_file(${linux_packaging}/Varnolt.1.in ${generated}/Varnolt.1 @ONLY)
foreach(file changelog Varnolt.1)
    execute_process(COMMAND gzip -9 -n -f -k ${generated}/${file} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${generated}/${file} failed")
    endif()
endforeach()
install(FILES ${generated}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${linux_packaging}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME varnolt)
install(FILES ${generated}/Varnolt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
file(CREATE_LINK Varnolt.1.gz ${generated}/varnolt.1.gz SYMBOLIC)
install(FILES ${generated}/varnolt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnolt)
set(CPACK_PACKAGE_VENDOR ${VARNOLT_PUBLISHER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show open TCP and UDP connections and listening ports")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNOLT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VARNOLT_HOMEPAGE}")
# What dpkg itself uses; unlike gzip, xz stores no time stamp.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries from dpkg-shlibdeps; netstat by hand, as the program's whole job.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS net-tools)
# Qt's Wayland plugin: without it the program needs XWayland on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Varnolt shows which TCP and UDP connections and listening ports the
computer has right now. Its one window has a button, Show IT: a press runs
netstat -a -n -t -u hidden (every TCP and UDP socket, IPv4 and IPv6, and
no UNIX sockets) and shows what it printed, line by line, in a
read-only text box that can be selected and copied. The output is not
parsed, nothing is kept between presses, and the program needs no
settings.")
# The package needs a maintainer with an address; checked when CPack runs, so
# that a build for cmake --install needs none.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_debian_check.cmake)
# CPack's Installed-Size adds in what the build's file system reports for each
# staged folder, so the same sources gave another package on another file
# system; once made, the package gets the figure of the files it holds.
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_VARNOLT_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_VARNOLT_INSTALLED_SIZE ${linux_packaging}/installed_size.py)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_debian_size.cmake)
include(CPack)
