# The libFuzzer targets (clang only, TESSERA_FUZZ=ON), each with a bounded run on its seed
# corpus as a test (NAME_smoke): ansi_fuzz for the ANSI interpreter, loader_fuzz for the art
# loader, terminal_keys_fuzz for the terminal's key decoder, key_script_fuzz for the headless
# host's key-script parser and archive_fuzz for archives as DOS directories.
if(TESSERA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(STATUS "TESSERA_FUZZ needs clang; the fuzz targets are not built")
endif()

if(TESSERA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # A fuzz target linking the layers it runs (built instrumented in this build: see
  # cmake/warnings.cmake). New inputs go to a corpus in the build tree; the seeds stay as they
  # are.
  function(tessera_fuzz_target name seeds)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARGN} project_warnings)

    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name}_smoke
      COMMAND ${name} -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}_
        ${work} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${seeds}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}_smoke PROPERTIES TIMEOUT 120)
  endfunction()

  tessera_fuzz_target(ansi_fuzz corpus ansi units pc)
  # The loader with the interpreter under it.
  tessera_fuzz_target(loader_fuzz loader_corpus tessera_program ansi units pc)
  tessera_fuzz_target(terminal_keys_fuzz terminal_keys_corpus host_terminal)
  # The parser with the player beside it in its file, which drives the machine.
  tessera_fuzz_target(key_script_fuzz key_script_corpus host_common pc)
  # Archives as DOS directories, over random and mutated archives.
  tessera_fuzz_target(archive_fuzz archive_corpus pc)
endif()
