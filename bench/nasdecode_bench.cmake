# nasdecode and the NAS library's text export against tshark -V over the
# same messages, by family.
if(TARGET nasdecode AND TARGET naslib_text)
  tovan_bench(nasdecode_bench)
  target_link_libraries(nasdecode_bench PRIVATE naslib_text)
  target_include_directories(nasdecode_bench PRIVATE ${CMAKE_SOURCE_DIR}/nas/catalogue/tests)
  target_compile_definitions(nasdecode_bench PRIVATE NASDECODE="$<TARGET_FILE:nasdecode>"
    NAS_BENCH_CORPUS="${CMAKE_CURRENT_SOURCE_DIR}/nas_corpus.txt")
  add_dependencies(nasdecode_bench nasdecode)
endif()
