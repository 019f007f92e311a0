# libFuzzer targets, one per tests/fuzz/<name>_fuzz.cpp. Each runs from its seed corpus
# in tests/fuzz/corpus/<name>; scripts/fuzz.sh replays or runs them.
set(fuzz_links
  json_read vantle_service
  state_file vantle_service
  reg_file vantle_platform
  connection vantle_program)
while(fuzz_links)
  list(POP_FRONT fuzz_links name library)
  add_executable(${name}_fuzz tests/fuzz/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE ${library})
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
endwhile()
