# The statistics library beside a plain loop over the same values.
if(TARGET maintree)
  tovan_bench(maintree_bench)
  target_link_libraries(maintree_bench PRIVATE maintree hoststub)
endif()
