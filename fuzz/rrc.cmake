if(TARGET SigvaneRA AND TARGET Sigvane36331_RA90 AND TARGET Sigvane38331_F90
   AND TARGET Sigvane36413_R860)
  # The libraries as their callers load them, from the folder they are built
  # into, beside their siblings.
  tovan_fuzz_target(rrc LIBS platform_headers ${CMAKE_DL_LIBS}
                    DEFINES RRC_LIB_DIR="$<TARGET_FILE_DIR:SigvaneRA>")
  foreach(_t fuzz_rrc fuzz_rrc_replay)
    if(TARGET ${_t})
      add_dependencies(${_t} SigvaneRA Sigvane36331_RA90 Sigvane36331_RB50 Sigvane38331_F90
                       Sigvane36413_R860 Lumivor_TS_Others)
    endif()
  endforeach()
endif()
