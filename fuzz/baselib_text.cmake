if(TARGET baselib_core)
  tovan_fuzz_target(baselib_text LIBS baselib_core)
endif()
