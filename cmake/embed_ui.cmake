# Turns the interface's files into a source file, so the program never reads them
# from disk.
function(vantle_embed_ui target dir)
  set(files index.html app.css app.js icon.svg)
  set(inputs)
  foreach(f ${files})
    list(APPEND inputs ${dir}/${f})
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/generated/embedded_ui.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DUI_DIR=${dir} "-DUI_FILES=${files}" -DOUT=${out}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_ui_gen.cmake
    DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/embed_ui_gen.cmake
    COMMENT "Embedding the interface"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC vantle_deps)
endfunction()
