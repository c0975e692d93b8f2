# Music tools. hscc builds an HSC-Tracker module from a text score and checks its layout; each
# program's module becomes a small library of its own.
add_executable(hscc ${CMAKE_CURRENT_LIST_DIR}/hscc.cpp)
target_link_libraries(hscc PRIVATE project_warnings)

# hsc_module(TARGET SCORE NAMESPACE HEADER): TARGET holds NAMESPACE::MusicModule, built from SCORE.
function(hsc_module target score namespace header)
  set(source ${GENERATED_DIR}/${target}.cpp)
  set(module ${GENERATED_DIR}/${target}.hsc)
  add_custom_command(OUTPUT ${source} ${module}
    COMMAND hscc ${score} --hsc ${module} --cpp ${source} --namespace ${namespace}
            --header ${header}
    DEPENDS hscc ${score}
    COMMENT "Composing ${target} from its score"
    VERBATIM)
  add_library(${target} STATIC ${source} ${PROJECT_SOURCE_DIR}/${header})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE project_warnings)
endfunction()

hsc_module(tessera_module ${PROJECT_SOURCE_DIR}/tessera/music/tessera.score tessera
           tessera/music_module.h)
hsc_module(enlist_module ${PROJECT_SOURCE_DIR}/enlist/music/enlist.score enlist
           enlist/music_module.h)

