# Sigvane over LTE messages against tshark over the same messages; the
# neighbour-cell reconfiguration and system-information block exports
# against decoding alone.
if(TARGET Sigvane36331_RA90)
  tovan_bench(lte_bench)
  target_link_libraries(lte_bench PRIVATE asn1_lte ${CMAKE_DL_LIBS})
  target_compile_definitions(lte_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt"
    LTE_LIBRARY="$<TARGET_FILE:Sigvane36331_RA90>")
  add_dependencies(lte_bench Sigvane36331_RA90)
endif()
