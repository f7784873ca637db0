# Read by cpack before it builds the Debian package (CPACK_PROJECT_CONFIG_FILE).
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
    message(FATAL_ERROR "The Debian package needs a maintainer, \"Name <address>\": "
        "configure with -DVARNOLT_MAINTAINER=..., or let scripts/package.sh take the "
        "last commit's author (now: \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\")")
endif()
if(NOT CPACK_VARNOLT_PYTHON)
    message(FATAL_ERROR "The Debian package's Installed-Size is counted by python3, "
        "which configuring did not find (package python3)")
endif()
