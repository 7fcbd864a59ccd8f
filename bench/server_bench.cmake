if(TARGET servercore AND TARGET dmclient)
  tovan_bench(server_bench)
  target_link_libraries(server_bench PRIVATE servercore dmclient)
endif()
