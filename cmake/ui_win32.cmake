# Win32 backend of the form layer. The stored form description, the icon, the
# manifest and the version travel as resources; every executable that creates
# the window links them, so the window tests run with the program's controls.
target_sources(varnolt_ui PRIVATE
    src/ui/win32/forms.win32.cpp
    src/ui/win32/autoscroll.win32.cpp
    src/ui/win32/keyboard.win32.cpp
    src/ui/win32/application.win32.cpp
    src/ui/win32/codepage.win32.cpp)
target_link_libraries(varnolt_ui PUBLIC user32 gdi32)
target_include_directories(varnolt_ui PUBLIC res) # varnolt_res.h

set(VARNOLT_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(res/varnolt_version.h.in ${VARNOLT_GENERATED}/varnolt_version.h @ONLY)
configure_file(res/Varnolt.manifest.in ${VARNOLT_GENERATED}/Varnolt.manifest @ONLY)

add_library(varnolt_resources OBJECT res/Varnolt.rc)
target_include_directories(varnolt_resources PRIVATE ${VARNOLT_GENERATED})
set_property(SOURCE res/Varnolt.rc APPEND PROPERTY OBJECT_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/frmProcess.form ${PROJECT_SOURCE_DIR}/res/Varnolt.ico
    ${PROJECT_SOURCE_DIR}/res/varnolt_res.h
    ${VARNOLT_GENERATED}/varnolt_version.h ${VARNOLT_GENERATED}/Varnolt.manifest)

function(varnolt_add_program_resources target)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:varnolt_resources>)
endfunction()
