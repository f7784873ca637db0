# Win32 backend of the form layer. The stored form description and the icon
# travel as resources; every executable that creates the window links them.
target_sources(varnolt_ui PRIVATE src/ui/win32/forms.win32.cpp src/ui/win32/application.win32.cpp)
target_link_libraries(varnolt_ui PUBLIC user32 gdi32)

add_library(varnolt_resources OBJECT res/Varnolt.rc)
set_property(SOURCE res/Varnolt.rc APPEND PROPERTY OBJECT_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/frmProcess.form ${PROJECT_SOURCE_DIR}/res/Varnolt.ico)

function(varnolt_add_program_resources target)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:varnolt_resources>)
endfunction()
