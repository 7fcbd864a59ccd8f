if(TARGET baselib)
  tovan_bench(baselib_bench)
  target_link_libraries(baselib_bench PRIVATE baselib)
endif()
