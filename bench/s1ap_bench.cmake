# LTERRCSignaling over S1AP PDUs against tshark over the same PDUs.
if(TARGET Sigvane36413_R860)
  tovan_bench(s1ap_bench)
  target_link_libraries(s1ap_bench PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(s1ap_bench PRIVATE S1AP_LIBRARY="$<TARGET_FILE:Sigvane36413_R860>")
  add_dependencies(s1ap_bench Sigvane36413_R860)
endif()
