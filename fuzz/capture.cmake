if(TARGET tovan_capture)
  tovan_fuzz_target(capture LIBS tovan_capture)
endif()
