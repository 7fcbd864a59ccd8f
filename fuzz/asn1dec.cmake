if(TARGET asn1_all)
  # The tool's own source, its main() renamed so that the target calls it.
  set(_asn1dec_src ${CMAKE_SOURCE_DIR}/asn1/tool/asn1dec.cpp)
  set_source_files_properties(${_asn1dec_src} PROPERTIES COMPILE_DEFINITIONS main=asn1dec_main)
  tovan_fuzz_target(asn1dec SOURCES ${_asn1dec_src} ${CMAKE_SOURCE_DIR}/asn1/tool/asn1dec_capture.cpp
                    LIBS asn1_all asn1_json tovan_capture tovan_jsonl tovan_cli platform)
endif()
