# JSON Lines from captures (asn1dec, nasdecode --json --pcap) against
# tshark -T json over the same capture, per family.
if(TARGET asn1_encode AND TARGET asn1dec AND TARGET nasdecode)
  tovan_bench(jsonl_bench)
  target_link_libraries(jsonl_bench PRIVATE asn1_all asn1_encode)
  target_compile_definitions(jsonl_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt"
    NAS_CORPUS="${CMAKE_SOURCE_DIR}/bench/nas_corpus.txt"
    ASN1DEC="$<TARGET_FILE:asn1dec>" NASDECODE="$<TARGET_FILE:nasdecode>")
  add_dependencies(jsonl_bench asn1dec nasdecode)
endif()
