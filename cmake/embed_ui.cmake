# Turns the interface's files into a source file, so the program never reads them
# from disk. This list is the one list of the interface's files: a file of ui/ missing
# from it is not served (the end-to-end test of the files fails on it).
set(VANTLE_UI_FILES
  index.html app.css icon.svg
  js/main.js js/html.js js/core.js
  js/dashboard.js js/cleaner.js js/preview.js js/startup.js js/disk.js js/duplicates.js js/export.js
  js/settings.js)

function(vantle_embed_ui target dir)
  set(inputs)
  foreach(f ${VANTLE_UI_FILES})
    list(APPEND inputs ${dir}/${f})
  endforeach()
  set(out ${VANTLE_GENERATED}/embedded_ui.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DUI_DIR=${dir} "-DUI_FILES=${VANTLE_UI_FILES}" -DVERSION=${PROJECT_VERSION}
            -DOUT=${out} -P ${CMAKE_SOURCE_DIR}/cmake/embed_ui_gen.cmake
    DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/embed_ui_gen.cmake
    COMMENT "Embedding the interface"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC vantle_deps)
endfunction()
