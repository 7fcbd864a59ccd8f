# The chosen-data export beside the text export over the same messages.
if(TARGET naslib_text)
  tovan_bench(chosen_bench)
  target_link_libraries(chosen_bench PRIVATE naslib_text)
endif()
