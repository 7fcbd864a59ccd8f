# LTERRCSignaling over S1AP PDUs against tshark over the same PDUs, with the
# library beside stand-ins of the outside libraries it binds.
if(TARGET Sigvane36413_R860 AND TARGET asn1_encode AND TARGET outside_Lumivor_TS_All_B40)
  tovan_bench(s1ap_bench)
  target_link_libraries(s1ap_bench PRIVATE asn1_all asn1_encode ${CMAKE_DL_LIBS})
  target_compile_definitions(s1ap_bench PRIVATE
    S1AP_LIBRARY="$<TARGET_FILE:Sigvane36413_R860>"
    OUTSIDE_STUB_DIR="${OUTSIDE_STUB_DIR}"
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt")
  add_dependencies(s1ap_bench Sigvane36413_R860 outside_Lumivor_TS_All_B40
                   outside_Sigvane36331_RB50)
endif()
