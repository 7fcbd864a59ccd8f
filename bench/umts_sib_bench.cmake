# The WCDMA SIB families' message exports beside decoding the same messages
# and SIBs alone.
if(TARGET SigvaneRA)
  tovan_bench(umts_sib_bench)
  target_link_libraries(umts_sib_bench PRIVATE ${CMAKE_DL_LIBS} asn1_umts asn1_encode)
  # The value builder of the library's tests writes the corpus's SIBs.
  target_include_directories(umts_sib_bench PRIVATE ${CMAKE_SOURCE_DIR}/rrc/umts/tests)
  target_compile_definitions(umts_sib_bench PRIVATE UMTS_LIBRARY="$<TARGET_FILE:SigvaneRA>")
  add_dependencies(umts_sib_bench SigvaneRA)
endif()
