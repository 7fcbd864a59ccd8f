# Sigvane over NR messages against tshark over the same messages.
if(TARGET Sigvane38331_F90)
  tovan_bench(nr_bench)
  target_link_libraries(nr_bench PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(nr_bench PRIVATE
    ASN1_FIXTURES="${CMAKE_SOURCE_DIR}/asn1/tests/fixtures.txt"
    NR_LIBRARY="$<TARGET_FILE:Sigvane38331_F90>")
  add_dependencies(nr_bench Sigvane38331_F90)
endif()
