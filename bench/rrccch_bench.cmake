# The radio-resource messages with the L2 pseudo length, with those of the
# dedicated channels, through the library's decode-and-print loop against
# tshark -V; and a system information type 3 through its message set against
# its body decoder alone.
if(TARGET naslib_text AND TARGET nas_catalogue)
  tovan_bench(rrccch_bench)
  target_link_libraries(rrccch_bench PRIVATE naslib_text nas_catalogue)
  target_include_directories(rrccch_bench PRIVATE ${CMAKE_SOURCE_DIR}/nas/catalogue/tests)
endif()
