# Win32 backend of the form layer. The program's icon and stored form
# descriptions come from its own resources (cmake/program_resources.cmake).
# Besides the jobs every backend has (CMakeLists.txt): the keyboard a dialog
# box would handle, and the console's code page.
target_sources(varnolt_ui PRIVATE src/ui/win32/keyboard.win32.cpp src/ui/win32/codepage.win32.cpp)
target_link_libraries(varnolt_ui PUBLIC user32 gdi32)
