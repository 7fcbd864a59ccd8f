if(TARGET rrcdecode_frame AND TARGET SigvaneRA AND TARGET Sigvane36331_RA90
   AND TARGET Sigvane38331_F90 AND TARGET Sigvane36413_R860)
  file(GLOB _rrcdecode_subs ${CMAKE_SOURCE_DIR}/tools/rrcdecode/sub_*.cpp)
  tovan_fuzz_target(rrcdecode SOURCES ${_rrcdecode_subs} LIBS rrcdecode_frame
                    DEFINES RRC_LIB_DIR="$<TARGET_FILE_DIR:SigvaneRA>")
  foreach(_t fuzz_rrcdecode fuzz_rrcdecode_replay)
    if(TARGET ${_t})
      add_dependencies(${_t} SigvaneRA Sigvane36331_RA90 Sigvane36331_RB50 Sigvane38331_F90
                       Sigvane36413_R860 Lumivor_TS_Others)
    endif()
  endforeach()
endif()
