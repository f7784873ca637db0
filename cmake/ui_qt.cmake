# Qt 6 Widgets backend of the form layer. The stored form description is
# compiled in, from the same file the Windows resource is made of.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_sources(varnolt_ui PRIVATE
    src/ui/qt/forms.qt.cpp
    src/ui/qt/text.qt.cpp
    src/ui/qt/application.qt.cpp
    src/ui/qt/standard_streams.qt.cpp
    ${CMAKE_BINARY_DIR}/generated/form_descriptions.cpp)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/frmProcess.form)
file(READ ${PROJECT_SOURCE_DIR}/src/frmProcess.form VARNOLT_FORM_TFRMVARNOLT)
configure_file(cmake/form_descriptions.cpp.in ${CMAKE_BINARY_DIR}/generated/form_descriptions.cpp @ONLY)

target_link_libraries(varnolt_ui PUBLIC Qt6::Widgets)

function(varnolt_add_program_resources target)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/res/Varnolt.qrc)
    set_target_properties(${target} PROPERTIES AUTORCC ON)
endfunction()

