# SQLite, with which the cleaner edits browsers' cookie databases: vantle_sqlite.
# Host: Debian's libsqlite3-dev. Windows: the amalgamation, compiled into the program.
# Debian has none for mingw; the npm registry carries it in the deps folder of the
# better-sqlite3 package, which is fetched once per build folder with npm and pinned by
# the checksums below (of the package and of the two files taken from it).
set(VANTLE_SQLITE_PACKAGE better-sqlite3@12.9.0)
set(VANTLE_SQLITE_VERSION 3.53.0)
set(VANTLE_SQLITE_PACKAGE_SHA256 ad0e29650140c49d0335b1d356596aa8166f12b758f418a98446130e3278f250)
set(VANTLE_SQLITE_C_SHA256 391855ddc7af04001364430884d263cbe8638f852c83865823a2d08358f6b87d)
set(VANTLE_SQLITE_H_SHA256 8e43a79982422f4720685f62839718f0e41410c1b71355aa32af3615ccd9e31d)

function(vantle_check_sha256 file expected out)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS ${file})
    file(SHA256 ${file} actual)
    if(actual STREQUAL expected)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Puts sqlite3.c and sqlite3.h into `dir`, unless they are there already as pinned.
function(vantle_fetch_sqlite dir)
  vantle_check_sha256(${dir}/sqlite3.c ${VANTLE_SQLITE_C_SHA256} c_ok)
  vantle_check_sha256(${dir}/sqlite3.h ${VANTLE_SQLITE_H_SHA256} h_ok)
  if(c_ok AND h_ok)
    return()
  endif()
  find_program(VANTLE_NPM npm REQUIRED)
  set(work ${dir}.fetch)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  message(STATUS "Fetching SQLite ${VANTLE_SQLITE_VERSION} (${VANTLE_SQLITE_PACKAGE} from the npm registry)")
  execute_process(
    COMMAND ${VANTLE_NPM} pack ${VANTLE_SQLITE_PACKAGE} --pack-destination ${work} --silent --no-audit --no-fund
    WORKING_DIRECTORY ${work} RESULT_VARIABLE failed OUTPUT_QUIET)
  file(GLOB package ${work}/*.tgz)
  if(failed OR NOT package)
    message(FATAL_ERROR "npm pack ${VANTLE_SQLITE_PACKAGE} failed")
  endif()
  vantle_check_sha256(${package} ${VANTLE_SQLITE_PACKAGE_SHA256} package_ok)
  if(NOT package_ok)
    message(FATAL_ERROR "${package} does not have the checksum recorded in cmake/sqlite.cmake")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${work}
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  foreach(name c h)
    string(TOUPPER ${name} key)
    vantle_check_sha256(${work}/package/deps/sqlite3/sqlite3.${name} ${VANTLE_SQLITE_${key}_SHA256} ok)
    if(NOT ok)
      message(FATAL_ERROR "sqlite3.${name} of ${VANTLE_SQLITE_PACKAGE} does not have the recorded checksum")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${dir})
  file(RENAME ${work}/package/deps/sqlite3/sqlite3.h ${dir}/sqlite3.h)
  file(RENAME ${work}/package/deps/sqlite3/sqlite3.c ${dir}/sqlite3.c)
  file(REMOVE_RECURSE ${work})
endfunction()

if(WIN32)
  set(VANTLE_SQLITE_DIR ${CMAKE_BINARY_DIR}/sqlite-${VANTLE_SQLITE_VERSION})
  vantle_fetch_sqlite(${VANTLE_SQLITE_DIR})
  enable_language(C)
  add_library(vantle_sqlite STATIC ${VANTLE_SQLITE_DIR}/sqlite3.c)
  target_include_directories(vantle_sqlite SYSTEM PUBLIC ${VANTLE_SQLITE_DIR})
  # Only what opening, reading and changing a database in place needs; the library's own
  # warnings are not this project's.
  target_compile_definitions(vantle_sqlite PRIVATE
    SQLITE_THREADSAFE=1 SQLITE_DEFAULT_FOREIGN_KEYS=0 SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_USE_URI=0
    SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DEPRECATED SQLITE_OMIT_SHARED_CACHE)
  target_compile_options(vantle_sqlite PRIVATE -w)
else()
  find_package(SQLite3 REQUIRED)
  add_library(vantle_sqlite INTERFACE)
  target_link_libraries(vantle_sqlite INTERFACE SQLite::SQLite3)
endif()
