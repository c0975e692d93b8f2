# imagec compiles the screen images from their ANSI sources in art/ through the programs' own
# interpreter, so a change to a source is a change to the program.
add_executable(imagec ${CMAKE_CURRENT_LIST_DIR}/imagec.cpp)
target_include_directories(imagec PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(imagec PRIVATE ansi units pc project_warnings)

# tessera_image(<library> <header> <namespace> <name> <source.ans>) adds the generated array's
# source to <library>; its size is k<name>Bytes from <header>.
function(tessera_image library header space name source)
  set(output ${GENERATED_DIR}/${name}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND imagec ${PROJECT_SOURCE_DIR}/${source} ${output} ${header} ${space} ${name}
    DEPENDS imagec ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/${header}
    COMMENT "Compiling ${source} into ${name}"
    VERBATIM)
  target_sources(${library} PRIVATE ${output})
endfunction()

add_library(browser_image STATIC)
target_include_directories(browser_image PRIVATE ${PROJECT_SOURCE_DIR})
tessera_image(browser_image tessera/browser_image.h tessera BrowserImage tessera/screens/browser.ans)

add_library(enlist_images STATIC)
target_include_directories(enlist_images PRIVATE ${PROJECT_SOURCE_DIR})
tessera_image(enlist_images enlist/images.h enlist TitleScreenImage enlist/screens/title.ans)
tessera_image(enlist_images enlist/images.h enlist FormHeaderImage enlist/screens/formhead.ans)
target_link_libraries(browser_image PRIVATE project_warnings)
target_link_libraries(enlist_images PRIVATE project_warnings)
