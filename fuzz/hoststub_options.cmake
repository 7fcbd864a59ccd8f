if(TARGET hoststub)
  tovan_fuzz_target(hoststub_options LIBS hoststub)
endif()
