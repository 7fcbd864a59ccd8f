# Sigvane over WCDMA messages against the toolkit's decode and print and
# against tshark over the same messages.
if(TARGET SigvaneRA)
  tovan_bench(umts_bench)
  target_link_libraries(umts_bench PRIVATE ${CMAKE_DL_LIBS} asn1_umts)
  target_compile_definitions(umts_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt"
    UMTS_LIBRARY="$<TARGET_FILE:SigvaneRA>")
  add_dependencies(umts_bench SigvaneRA Lumivor_TS_Others)
endif()
