if(TARGET asn1_all)
  tovan_bench(asn1_bench)
  target_link_libraries(asn1_bench PRIVATE asn1_all)
  target_compile_definitions(asn1_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt")
endif()
