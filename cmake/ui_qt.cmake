# Qt 6 Widgets backend of the form layer. The program's icon and stored form
# descriptions come from its own resource collection (cmake/program_resources.cmake).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
# Besides the jobs every backend has (CMakeLists.txt): the locale's text, and
# the standard descriptors a launcher closed.
target_sources(varnolt_ui PRIVATE src/ui/qt/text.qt.cpp src/ui/qt/standard_streams.qt.cpp)

target_link_libraries(varnolt_ui PUBLIC Qt6::Widgets)
