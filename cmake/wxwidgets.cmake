# Debian ships no wxWidgets CMake package: wrap what FindwxWidgets (wx-config)
# reports into an interface target of our own.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv)
add_library(voralix_wx INTERFACE)
target_include_directories(voralix_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(voralix_wx INTERFACE ${wxWidgets_DEFINITIONS})
separate_arguments(_voralix_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
target_compile_options(voralix_wx INTERFACE ${_voralix_wx_flags})
target_link_libraries(voralix_wx INTERFACE ${wxWidgets_LIBRARIES})
