if(TARGET serverpackets)
  tovan_fuzz_target(server_packets LIBS serverpackets)
endif()
