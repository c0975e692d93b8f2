# The font workbench runs on the virtual PC through the same launcher as the programs.
add_executable(glyphchart ${CMAKE_CURRENT_LIST_DIR}/glyphchart.cpp)
target_link_libraries(glyphchart PRIVATE host_core project_warnings)
