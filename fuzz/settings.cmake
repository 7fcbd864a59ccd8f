if(TARGET baselib_core AND TARGET platform)
  tovan_fuzz_target(settings LIBS baselib_core platform)
endif()
