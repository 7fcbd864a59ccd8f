if(TARGET nascore)
  tovan_bench(nascore_bench)
  target_link_libraries(nascore_bench PRIVATE nascore)
endif()
