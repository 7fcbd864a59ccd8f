# The circuit-switched corpus, repeated to 20,480 messages: the library's
# decode-and-print loop in process and nasdecode as a process, each against
# tshark -V over the same messages; the GPRS messages cycled to 100,000, the
# library's loop against tshark -V.
if(TARGET nasdecode AND TARGET naslib_text)
  tovan_bench(cscorpus_bench)
  target_link_libraries(cscorpus_bench PRIVATE naslib_text)
  target_compile_definitions(cscorpus_bench PRIVATE
    NASDECODE="$<TARGET_FILE:nasdecode>"
    NAS_CS_CORPUS_DIR="${CMAKE_SOURCE_DIR}/nas/catalogue/tests/data")
  add_dependencies(cscorpus_bench nasdecode)
endif()
