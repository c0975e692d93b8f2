# The font test runs the two font tools on inputs of its own.
if(TARGET font_test)
  target_compile_definitions(font_test PRIVATE GLYPHC_BINARY="$<TARGET_FILE:glyphc>"
    FONTC_BINARY="$<TARGET_FILE:fontc>")
  add_dependencies(font_test glyphc fontc)
endif()
