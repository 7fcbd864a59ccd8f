# nasdecode against tshark -V over the same mixed file of catalogue messages.
if(TARGET nasdecode)
  tovan_bench(nasdecode_bench)
  target_include_directories(nasdecode_bench PRIVATE ${CMAKE_SOURCE_DIR}/nas/catalogue/tests)
  target_compile_definitions(nasdecode_bench PRIVATE NASDECODE="$<TARGET_FILE:nasdecode>")
  add_dependencies(nasdecode_bench nasdecode)
endif()
