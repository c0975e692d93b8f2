# The libFuzzer targets (clang only, TESSERA_FUZZ=ON): ansi_fuzz for the ANSI interpreter and
# loader_fuzz for the art loader, each with a bounded run on its seed corpus as a test
# (ansi_fuzz_smoke, loader_fuzz_smoke).
if(TESSERA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(STATUS "TESSERA_FUZZ needs clang; the fuzz targets are not built")
endif()

if(TESSERA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)

  # The interpreter's sources are built into the target, so the fuzzer sees their coverage.
  file(GLOB ansi_fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ansi/*.cpp)
  add_executable(ansi_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ansi_fuzz.cpp ${ansi_fuzz_sources})
  target_include_directories(ansi_fuzz PRIVATE ${PROJECT_SOURCE_DIR} ${GENERATED_DIR})
  target_compile_options(ansi_fuzz PRIVATE ${fuzz_flags})
  target_link_options(ansi_fuzz PRIVATE ${fuzz_flags})
  target_link_libraries(ansi_fuzz PRIVATE screen pc project_warnings)

  # New inputs go to a corpus in the build tree; the seeds in the source tree stay as they are.
  set(ansi_fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/ansi_fuzz_corpus)
  file(MAKE_DIRECTORY ${ansi_fuzz_work})
  add_test(NAME ansi_fuzz_smoke
    COMMAND ansi_fuzz -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ansi_fuzz_
      ${ansi_fuzz_work} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(ansi_fuzz_smoke PROPERTIES TIMEOUT 120)

  # The loader with the interpreter under it: both layers' sources are built into the target.
  file(GLOB loader_fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/viewer/*.cpp)
  add_executable(loader_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/loader_fuzz.cpp
    ${loader_fuzz_sources} ${ansi_fuzz_sources})
  target_include_directories(loader_fuzz PRIVATE ${PROJECT_SOURCE_DIR} ${GENERATED_DIR})
  target_compile_options(loader_fuzz PRIVATE ${fuzz_flags})
  target_link_options(loader_fuzz PRIVATE ${fuzz_flags})
  target_link_libraries(loader_fuzz PRIVATE screen pc tessera_module browser_image
    project_warnings)

  set(loader_fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/loader_fuzz_corpus)
  file(MAKE_DIRECTORY ${loader_fuzz_work})
  add_test(NAME loader_fuzz_smoke
    COMMAND loader_fuzz -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/loader_fuzz_
      ${loader_fuzz_work} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/loader_corpus
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(loader_fuzz_smoke PROPERTIES TIMEOUT 120)
endif()
