# The capture reader and the tools that read captures, over the classic and
# the pcapng form of the same packets.
if(TARGET tovan_capture AND TARGET asn1_encode AND TARGET asn1dec AND TARGET rrcdecode
   AND TARGET nasdecode)
  tovan_bench(capture_bench)
  target_link_libraries(capture_bench PRIVATE tovan_capture asn1_all asn1_encode)
  target_compile_definitions(capture_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt"
    NAS_CORPUS="${CMAKE_SOURCE_DIR}/bench/nas_corpus.txt"
    ASN1DEC="$<TARGET_FILE:asn1dec>" RRCDECODE="$<TARGET_FILE:rrcdecode>"
    NASDECODE="$<TARGET_FILE:nasdecode>")
  add_dependencies(capture_bench asn1dec rrcdecode nasdecode)
endif()
