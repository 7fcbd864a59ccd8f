if(FUZZ_RRC_LIBRARIES_BUILT)
  # The libraries as their callers load them, from the folder they are built
  # into, beside their siblings; one driver per library under rrc/.
  set(_rrc_drivers ${CMAKE_CURRENT_SOURCE_DIR}/rrc/umts.cpp ${CMAKE_CURRENT_SOURCE_DIR}/rrc/lte.cpp
                   ${CMAKE_CURRENT_SOURCE_DIR}/rrc/nr.cpp ${CMAKE_CURRENT_SOURCE_DIR}/rrc/s1ap.cpp)
  set(_rrc_includes ${CMAKE_SOURCE_DIR}/rrc/lte/include ${CMAKE_SOURCE_DIR}/rrc/nr/include
                    ${CMAKE_SOURCE_DIR}/rrc/s1ap/include)
  tovan_fuzz_target(rrc SOURCES ${_rrc_drivers} ${CMAKE_CURRENT_SOURCE_DIR}/rrc/elf_exports.cpp
                    LIBS ${CMAKE_DL_LIBS} DEFINES RRC_LIB_DIR="$<TARGET_FILE_DIR:SigvaneRA>"
                    INCLUDES ${_rrc_includes})
  foreach(_t fuzz_rrc fuzz_rrc_replay)
    if(TARGET ${_t})
      add_dependencies(${_t} ${FUZZ_RRC_LIBRARIES})
    endif()
  endforeach()
  # The seed maker encodes the libraries' test messages itself.
  if(TARGET fuzz_rrc_seeds)
    target_sources(fuzz_rrc_seeds PRIVATE ${_rrc_drivers})
    target_include_directories(fuzz_rrc_seeds PRIVATE ${_rrc_includes})
    target_link_libraries(fuzz_rrc_seeds PRIVATE asn1_all asn1_encode)
    target_compile_definitions(fuzz_rrc_seeds PRIVATE FUZZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endif()
