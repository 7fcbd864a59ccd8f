if(TARGET nascsn1)
  tovan_bench(csn1_bench)
  target_link_libraries(csn1_bench PRIVATE nascsn1)
  # The structure decoders of the catalogue beside the bare interpreter run.
  if(TARGET nas_catalogue)
    target_link_libraries(csn1_bench PRIVATE nas_catalogue)
    target_compile_definitions(csn1_bench PRIVATE TOVAN_BENCH_CSN1_RECORDS)
  endif()
endif()
