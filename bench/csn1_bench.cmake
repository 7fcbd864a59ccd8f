if(TARGET nascsn1)
  tovan_bench(csn1_bench)
  target_link_libraries(csn1_bench PRIVATE nascsn1)
endif()
