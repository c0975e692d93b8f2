# The project's own code is built with these warnings. They are errors in a developer's build
# (a git checkout, ./build.sh, CI); a build from released sources, a distribution's rebuild
# with a newer compiler for instance, leaves them warnings.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../.git)
  set(werror_default ON)
else()
  set(werror_default OFF)
endif()
option(TESSERA_WERROR "Make the project's warnings errors" ${werror_default})
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
  -Wimplicit-fallthrough)
if(TESSERA_WERROR)
  target_compile_options(project_warnings INTERFACE -Werror)
endif()
# GCC 12 warns of overlapping copies inside std::string's operator+ once -O3 inlines it
# (GCC bug 105329); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(project_warnings INTERFACE -Wno-restrict)
endif()

# Hardened as Debian builds its packages: fortified library calls, a stack protector,
# position-independent programs and relocations read-only and bound at start. The sanitizer and
# fuzz builds and the web page go without (their run-times bring their own checks).
if(NOT EMSCRIPTEN AND NOT TESSERA_SANITIZE AND NOT TESSERA_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Fortifying needs the optimizer: not in a Debug build.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong -fstack-clash-protection)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

if(TESSERA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build (clang): all of the project's code is built with coverage and the sanitizers,
# so a fuzz target that links the layers it runs shows the fuzzer their coverage and the
# sanitizers their faults. The targets themselves link libFuzzer (tests/fuzz.cmake).
if(TESSERA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
