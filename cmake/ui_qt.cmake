# Qt 6 Widgets backend of the form layer. The program's icon and stored form
# descriptions come from its own resource collection (cmake/program_resources.cmake).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
# Besides the jobs every backend has (CMakeLists.txt): the locale's text, the
# standard descriptors a launcher closed, and how far the fonts can advance.
target_sources(varnolt_ui PRIVATE src/ui/qt/text.qt.cpp src/ui/qt/standard_streams.qt.cpp
                                  src/ui/qt/font_bound.qt.cpp)

target_link_libraries(varnolt_ui PUBLIC Qt6::Widgets)
# The desktop's buses, asked with a time limit before Qt waits on them
# (desktop_buses.qt.cpp): libdbus, which Qt's D-Bus module uses as well.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
target_sources(varnolt_ui PRIVATE src/ui/qt/desktop_buses.qt.cpp)
target_link_libraries(varnolt_ui PRIVATE PkgConfig::DBUS)
