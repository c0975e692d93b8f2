# The two text fonts, compiled into static libraries at build time.
# fontc converts GNU Unifont (Debian package unifont) into the adapter's built-in font;
# glyphc compiles the hand-drawn source of ScreenFont, the programs' own font.
find_file(UNIFONT_HEX unifont.hex PATHS /usr/share/unifont NO_DEFAULT_PATH)
if(NOT UNIFONT_HEX)
  message(FATAL_ERROR "unifont.hex not found: install the Debian package unifont "
    "(scripts/setup-debian.sh does)")
endif()

add_executable(fontc ${CMAKE_CURRENT_LIST_DIR}/fontc.cpp)
target_include_directories(fontc PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fontc PRIVATE project_warnings)

add_executable(glyphc ${CMAKE_CURRENT_LIST_DIR}/glyphc.cpp)
target_include_directories(glyphc PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(glyphc PRIVATE project_warnings)

set(builtin_font_source ${GENERATED_DIR}/builtin_font.cpp)
add_custom_command(OUTPUT ${builtin_font_source}
  COMMAND fontc ${UNIFONT_HEX} ${builtin_font_source}
  DEPENDS fontc ${UNIFONT_HEX}
  COMMENT "Converting Unifont into the adapter's built-in font"
  VERBATIM)
# Only the header pc/video.h is needed; linking pc would make a cycle.
add_library(builtin_font STATIC ${builtin_font_source})
target_include_directories(builtin_font PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(builtin_font PRIVATE project_warnings)

set(screen_font_txt ${PROJECT_SOURCE_DIR}/units/screen_font.txt)
set(screen_font_source ${GENERATED_DIR}/screen_font.cpp)
add_custom_command(OUTPUT ${screen_font_source}
  COMMAND glyphc ${screen_font_txt} ${screen_font_source}
  DEPENDS glyphc ${screen_font_txt}
  COMMENT "Compiling the glyph source of ScreenFont"
  VERBATIM)
add_library(screen_font STATIC ${screen_font_source})
target_include_directories(screen_font PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(screen_font PRIVATE project_warnings)
