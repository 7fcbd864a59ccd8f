if(TARGET naslib_text)
  tovan_bench(naslib_bench)
  target_link_libraries(naslib_bench PRIVATE naslib_text)
endif()
