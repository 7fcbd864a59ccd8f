if(TARGET rowset)
  tovan_fuzz_target(recordset LIBS rowset)
endif()
