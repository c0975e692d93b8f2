# Layers as build facts. Every layer (and every room of the host) is a static library whose
# include root is a folder of its own in the build tree, holding links to the headers of the
# folders it may include from and of no others: an include that runs the wrong way (pc to
# units, units to host, a program to host) names a file that is not there, and fails to build.
# Headers are still named from the top of the tree ("pc/machine.h"), as everywhere else.

set(TESSERA_VIEWS_DIR ${CMAKE_BINARY_DIR}/include_views)

# Gives `target` an include root that shows the headers directly in each of `folders` (paths
# from the top of the tree; a folder's subfolders are folders of their own).
function(tessera_include_view target)
  set(view ${TESSERA_VIEWS_DIR}/${target})
  file(REMOVE_RECURSE ${view})
  foreach(folder ${ARGN})
    file(MAKE_DIRECTORY ${view}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${TESSERA_SOURCE_TOP}/${folder}/*.h)
    foreach(header ${headers})
      get_filename_component(header_name ${header} NAME)
      file(CREATE_LINK ${header} ${view}/${folder}/${header_name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
endfunction()

# One layer: a static library of the .cpp files directly in FOLDERS (default: the folder of the
# calling CMakeLists.txt), less those matching EXCLUDE, seeing its own folders and SEES, and
# linking DEPS.
function(tessera_layer name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "FOLDERS;SEES;DEPS" ${ARGN})
  if(NOT ARG_FOLDERS)
    file(RELATIVE_PATH here ${TESSERA_SOURCE_TOP} ${CMAKE_CURRENT_SOURCE_DIR})
    set(ARG_FOLDERS ${here})
  endif()
  set(sources)
  foreach(folder ${ARG_FOLDERS})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${TESSERA_SOURCE_TOP}/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${sources})
  tessera_include_view(${name} ${ARG_SEES} ${ARG_FOLDERS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE project_warnings)
endfunction()

# What every layer above the virtual PC may include of it.
set(TESSERA_PC_FOLDERS pc pc/dos pc/runtime)
