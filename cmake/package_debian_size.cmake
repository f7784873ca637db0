# Run by cpack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS):
# its Installed-Size is counted from the files it holds.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    execute_process(COMMAND ${CPACK_VARNOLT_PYTHON} ${CPACK_VARNOLT_INSTALLED_SIZE} ${package}
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${package} keeps CPack's Installed-Size, which depends on the "
            "build's file system")
    endif()
endforeach()
