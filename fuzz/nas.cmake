if(TARGET Lumivor_TS_Others)
  # The library as its callers load it: only its exports.
  tovan_fuzz_target(nas LIBS Lumivor_TS_Others platform_headers
                    INCLUDES ${CMAKE_SOURCE_DIR}/nas/lib/include)
endif()
