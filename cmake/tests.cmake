# GoogleTest from Debian's sources, built for whichever target this is.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB support_sources CONFIGURE_DEPENDS
  tests/support/*.cpp tests/support/${VANTLE_BACKEND}/*.cpp)
if(NOT support_sources)
  set(support_sources ${VANTLE_EMPTY_SOURCE})
endif()
add_library(vantle_test_support STATIC ${support_sources})
target_include_directories(vantle_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vantle_test_support PUBLIC vantle_platform GTest::gtest)

include(GoogleTest)

# One test binary per subsystem: tests/unit/<name>/*.cpp plus its backend's own folder.
function(vantle_tests name)
  file(GLOB sources CONFIGURE_DEPENDS
    tests/unit/${name}/*.cpp tests/unit/${name}/${VANTLE_BACKEND}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARGN} vantle_test_support GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE VANTLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # One Wine process per binary: starting Wine costs seconds.
    add_test(NAME ${name} COMMAND ${name}_tests)
    # A hang fails the run in minutes, with what it printed, not at ctest's 25.
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 900)
  else()
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING)
  add_test(NAME wine_prefix COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
endif()

vantle_tests(platform vantle_platform)
vantle_tests(service vantle_service)
vantle_tests(cleaner vantle_cleaner)
vantle_tests(files vantle_files)
vantle_tests(json vantle_json)
vantle_tests(disk vantle_disk)
vantle_tests(startup vantle_startup)
vantle_tests(overview vantle_overview)
if(CMAKE_CROSSCOMPILING)
  # Both change the startup keys of the test prefix's one registry.
  set_tests_properties(startup overview PROPERTIES RESOURCE_LOCK wine_registry)
endif()
vantle_tests(program vantle_program)

# The program with a clean that an end-to-end test can hold in the middle.
add_executable(vantle_hold src/program/entry_${VANTLE_BACKEND}.cpp tests/support/e2e/hold.cpp)
target_link_libraries(vantle_hold PRIVATE vantle_program)
if(WIN32)
  target_link_options(vantle_hold PRIVATE -mwindows -municode)
endif()

# A release program ships stripped: nm finds no symbols in it.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$" AND CMAKE_NM)
  add_test(NAME stripped COMMAND ${CMAKE_NM} $<TARGET_FILE:vantle>)
  set_tests_properties(stripped PROPERTIES PASS_REGULAR_EXPRESSION "no symbols")
endif()

# Includes follow the layers; the sources are the same for both builds.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
endif()
