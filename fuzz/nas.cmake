if(TARGET Lumivor_TS_Others)
  # The library as its callers load it: only its exports.
  tovan_fuzz_target(nas LIBS Lumivor_TS_Others platform_headers ${CMAKE_DL_LIBS}
                    INCLUDES ${CMAKE_SOURCE_DIR}/nas/lib/include
                    DEFINES NAS_LIB_DIR="$<TARGET_FILE_DIR:Lumivor_TS_Others>")
endif()
