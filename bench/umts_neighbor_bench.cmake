# The WCDMA neighbour-list message export over BCCH-BCH messages against
# decoding the same messages and their complete SysInfoType11s alone.
if(TARGET SigvaneRA)
  tovan_bench(umts_neighbor_bench)
  target_link_libraries(umts_neighbor_bench PRIVATE ${CMAKE_DL_LIBS} asn1_umts asn1_encode)
  target_compile_definitions(umts_neighbor_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt"
    UMTS_LIBRARY="$<TARGET_FILE:SigvaneRA>")
  add_dependencies(umts_neighbor_bench SigvaneRA)
endif()
