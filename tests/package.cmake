# The package test looks at the Debian package of this build, which CPack makes once per test
# run, before the test's cases, into package-test/.
if(TARGET package_test)
  set(package_dir ${CMAKE_BINARY_DIR}/package-test)
  target_compile_definitions(package_test PRIVATE PACKAGE_DIR="${package_dir}")
  add_test(NAME package_make
    COMMAND sh -c "rm -rf \"$0\" && exec \"$1\" -G DEB -B \"$0\" --config \"$2\""
      ${package_dir} ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(package_make PROPERTIES FIXTURES_SETUP debian_package TIMEOUT 300)
endif()
