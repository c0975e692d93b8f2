# The libFuzzer targets (clang only, TESSERA_FUZZ=ON): ansi_fuzz for the ANSI interpreter and
# loader_fuzz for the art loader, each with a bounded run on its seed corpus as a test
# (ansi_fuzz_smoke, loader_fuzz_smoke).
if(TESSERA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(STATUS "TESSERA_FUZZ needs clang; the fuzz targets are not built")
endif()

if(TESSERA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)

  # A fuzz target with the layers it drives built in (so the fuzzer sees their coverage), and
  # its smoke test. New inputs go to a corpus in the build tree; the seeds stay as they are.
  function(tessera_fuzz_target name seeds)
    cmake_parse_arguments(ARG "" "" "LAYERS;LIBS" ${ARGN})
    set(sources "")
    foreach(layer ${ARG_LAYERS})
      file(GLOB layer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
      list(APPEND sources ${layer_sources})
    endforeach()
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${GENERATED_DIR})
    target_compile_options(${name} PRIVATE ${fuzz_flags})
    target_link_options(${name} PRIVATE ${fuzz_flags})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} project_warnings)

    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name}_smoke
      COMMAND ${name} -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}_
        ${work} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${seeds}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}_smoke PROPERTIES TIMEOUT 120)
  endfunction()

  tessera_fuzz_target(ansi_fuzz corpus LAYERS ansi LIBS units pc)
  # The loader with the interpreter under it.
  tessera_fuzz_target(loader_fuzz loader_corpus LAYERS tessera ansi
    LIBS units pc tessera_module browser_image)
endif()
