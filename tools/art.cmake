# Art tools. saucew writes the SAUCE record of a piece of ANSI art; the gallery's pieces are
# edited in place with it (see docs/artwork.md).
add_executable(saucew ${CMAKE_CURRENT_LIST_DIR}/saucew.cpp)
target_include_directories(saucew PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(saucew PRIVATE project_warnings)
