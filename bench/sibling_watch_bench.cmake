# The first look of a sibling-library watch in a folder the kernel holds many
# entries of against one in a quiet folder.
if(TARGET platform)
  tovan_bench(sibling_watch_bench)
  target_link_libraries(sibling_watch_bench PRIVATE platform)
endif()
