if(TARGET cfgunpack)
  tovan_fuzz_target(deenc LIBS cfgunpack)
endif()
