if(TARGET maintree)
  tovan_fuzz_target(maintree LIBS maintree hoststub)
endif()
