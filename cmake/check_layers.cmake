# cmake -DSRC=<source folder>/src -P check_layers.cmake
# Fails on an include that runs against the layers, from the top:
#   program -> subsystems -> service -> building blocks (files, json) -> platform.
# A subsystem has two doors: x/x.h, its work, which the program and the other subsystems
# may include, and x/handlers.h, its routes and jobs, for the program alone. Only a
# subsystem's handlers.h and handlers.cpp include service/; the rest of it knows nothing
# of requests, jobs or the saved state. The platform's backends (platform/windows/,
# platform/host/) are included only from the platform itself, each backend only from
# itself and never from the neutral front.
set(subsystems cleaner disk startup overview)
set(blocks files json)

function(layer_of path out_top out_backend)
  string(REGEX MATCH "^[^/]+" top "${path}")
  set(backend "")
  if(path MATCHES "^platform/(windows|host)/")
    set(backend "${CMAKE_MATCH_1}")
  endif()
  set(${out_top} "${top}" PARENT_SCOPE)
  set(${out_backend} "${backend}" PARENT_SCOPE)
endfunction()

# Whether a file in `from` may include `header` (both relative to src/).
function(allowed from header out)
  layer_of("${from}" ftop fbackend)
  layer_of("${header}" htop hbackend)
  list(FIND subsystems "${ftop}" fsub)
  list(FIND subsystems "${htop}" hsub)
  list(FIND blocks "${ftop}" fblock)
  list(FIND blocks "${htop}" hblock)
  get_filename_component(fname "${from}" NAME)
  set(handlers FALSE)
  if(fname STREQUAL "handlers.h" OR fname STREQUAL "handlers.cpp")
    set(handlers TRUE)
  endif()
  set(ok FALSE)
  if(htop STREQUAL "platform")
    if(hbackend STREQUAL "")
      set(ok TRUE)  # the neutral front, from anywhere
    elseif(ftop STREQUAL "platform" AND fbackend STREQUAL hbackend)
      set(ok TRUE)
    endif()
  elseif(htop STREQUAL ftop)
    # Within a subsystem, its routes' door is for its own handlers only.
    if(hsub EQUAL -1 OR NOT header STREQUAL "${htop}/handlers.h" OR handlers)
      set(ok TRUE)
    endif()
  elseif(NOT hblock EQUAL -1)
    if(NOT ftop STREQUAL "platform" AND fblock EQUAL -1)
      set(ok TRUE)  # a building block, from the service and everything above it
    endif()
  elseif(htop STREQUAL "service")
    if(ftop STREQUAL "program" OR (NOT fsub EQUAL -1 AND handlers))
      set(ok TRUE)
    endif()
  elseif(NOT hsub EQUAL -1)
    if(header STREQUAL "${htop}/${htop}.h" AND (ftop STREQUAL "program" OR NOT fsub EQUAL -1))
      set(ok TRUE)
    elseif(header STREQUAL "${htop}/handlers.h" AND ftop STREQUAL "program")
      set(ok TRUE)
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
set(bad "")
foreach(file ${sources})
  file(STRINGS "${SRC}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT EXISTS "${SRC}/${header}")
      continue()  # a header beside the file or a generated one: not a layer
    endif()
    allowed("${file}" "${header}" ok)
    if(NOT ok)
      string(APPEND bad "  src/${file}: #include \"${header}\"\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Includes against the layers:\n${bad}")
endif()
message(STATUS "every include of src/ follows the layers")
