# Art tools. saucew appends SAUCE records to ANSI art; the gallery's final files are written by
# it from their sources (tools/make_gallery.sh), and committed, so building does not touch them.
add_executable(saucew ${CMAKE_CURRENT_LIST_DIR}/saucew.cpp)
target_link_libraries(saucew PRIVATE project_warnings)

# Regenerates gallery/ from art/gallery/ on request; not part of the default build.
add_custom_target(gallery
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/make_gallery.sh $<TARGET_FILE:saucew>
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS saucew
  COMMENT "Writing the gallery's SAUCE records"
  VERBATIM)
