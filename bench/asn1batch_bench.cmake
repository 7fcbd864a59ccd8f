# asn1dec --batch against tshark; decode against a bare walk of its reads.
if(TARGET asn1_encode AND TARGET asn1dec)
  tovan_bench(asn1batch_bench)
  target_link_libraries(asn1batch_bench PRIVATE asn1_all asn1_encode)
  target_compile_definitions(asn1batch_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt" ASN1DEC="$<TARGET_FILE:asn1dec>")
  add_dependencies(asn1batch_bench asn1dec)
endif()
