# The libFuzzer targets (clang only, TESSERA_FUZZ=ON), each with a bounded run on its seed
# corpus as a test (NAME_smoke): ansi_fuzz for the ANSI interpreter, loader_fuzz for the art
# loader, terminal_keys_fuzz for the terminal's key decoder, key_script_fuzz for the headless
# host's key-script parser and archive_fuzz for archives as DOS directories.
if(TESSERA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(STATUS "TESSERA_FUZZ needs clang; the fuzz targets are not built")
endif()

if(TESSERA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)

  # A fuzz target with all of the project's code it runs built in, instrumented, so that the
  # fuzzer sees its coverage and the sanitizers its faults: whole LAYERS (folders, with their
  # subfolders) and single SOURCES (paths from the top); LIBS are what stays uninstrumented
  # (generated data, outside libraries). New inputs go to a corpus in the build tree; the seeds
  # stay as they are.
  function(tessera_fuzz_target name seeds)
    cmake_parse_arguments(ARG "" "" "LAYERS;SOURCES;LIBS" ${ARGN})
    set(sources "")
    foreach(layer ${ARG_LAYERS})
      file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
      list(APPEND sources ${layer_sources})
    endforeach()
    foreach(source ${ARG_SOURCES})
      list(APPEND sources ${PROJECT_SOURCE_DIR}/${source})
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

  # What the virtual PC and the units link beside their own code.
  set(pc_libs builtin_font screen_font PkgConfig::ADPLUG PkgConfig::LIBARCHIVE Threads::Threads)
  tessera_fuzz_target(ansi_fuzz corpus LAYERS ansi units pc LIBS ${pc_libs})
  # The loader with the interpreter under it.
  tessera_fuzz_target(loader_fuzz loader_corpus LAYERS tessera ansi units pc
    LIBS ${pc_libs} tessera_module browser_image)
  tessera_fuzz_target(terminal_keys_fuzz terminal_keys_corpus
    SOURCES host/terminal_keys.cpp host/keys.cpp)
  # The parser with the player beside it in its file, which drives the machine.
  tessera_fuzz_target(key_script_fuzz key_script_corpus SOURCES host/key_script.cpp host/keys.cpp
    LAYERS pc LIBS ${pc_libs})
  # Archives as DOS directories, over random and mutated archives.
  tessera_fuzz_target(archive_fuzz archive_corpus LAYERS pc/dos LIBS ${pc_libs})
endif()
