# The program's resources: its icon and its stored form descriptions, named as
# the form layer looks for them (src/ui/resources.h); on Windows also the
# manifest and the version. Every executable that creates the window links
# them, so the window tests run with the program's controls.
if(WIN32)
    set(VARNOLT_GENERATED ${CMAKE_BINARY_DIR}/generated)
    configure_file(res/varnolt_version.h.in ${VARNOLT_GENERATED}/varnolt_version.h @ONLY)
    configure_file(res/Varnolt.manifest.in ${VARNOLT_GENERATED}/Varnolt.manifest @ONLY)

    add_library(varnolt_resources OBJECT res/Varnolt.rc)
    target_include_directories(varnolt_resources PRIVATE ${VARNOLT_GENERATED} src)
    set_property(SOURCE res/Varnolt.rc APPEND PROPERTY OBJECT_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/frmProcess.form ${PROJECT_SOURCE_DIR}/res/Varnolt.ico
        ${PROJECT_SOURCE_DIR}/res/varnolt_res.h ${PROJECT_SOURCE_DIR}/src/ui/resources.h
        ${VARNOLT_GENERATED}/varnolt_version.h ${VARNOLT_GENERATED}/Varnolt.manifest)

    function(varnolt_add_program_resources target)
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:varnolt_resources>)
    endfunction()
else()
    # Qt's resource compiler follows the files the collection names.
    function(varnolt_add_program_resources target)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/res/Varnolt.qrc)
        set_target_properties(${target} PROPERTIES AUTORCC ON)
    endfunction()
endif()
