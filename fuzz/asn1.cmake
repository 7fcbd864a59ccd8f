if(TARGET asn1_all)
  tovan_fuzz_target(asn1 LIBS asn1_all)
endif()
