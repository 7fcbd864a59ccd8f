# Sigvane over NR messages against tshark over the same messages; the
# UE-NR-Capability and special-cell exports against the toolkit's decode.
if(TARGET Sigvane38331_F90)
  tovan_bench(nr_bench)
  target_link_libraries(nr_bench PRIVATE ${CMAKE_DL_LIBS} asn1_nr asn1_encode)
  target_compile_definitions(nr_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt"
    NR_LIBRARY="$<TARGET_FILE:Sigvane38331_F90>"
    NR_CAPABILITY_VALUE="${CMAKE_SOURCE_DIR}/rrc/nr/tests/values/ue_nr_capability_large.val"
    NR_CELL_GROUP_VALUE="${CMAKE_SOURCE_DIR}/rrc/nr/tests/values/cell_group_full.val")
  add_dependencies(nr_bench Sigvane38331_F90)
endif()
