# The window toolkit over its headless window system, the graphics context,
# geodesy and vectors. Their sources and exports join the library's lists.
set(baselib_view_sources
  ui/ws/window_system.cpp
  ui/toolkit.cpp
  ui/gc.cpp
  geo/geo.cpp)

set(baselib_view_exports
  # window toolkit
  create_window remove_window __attach __detach get_window_param set_gc_func set_window_color
  attach_closet get_closet detach_closet delete_closet enable_window disable_window
  get_window_state set_window_pos set_window_size set_client_size send_event key_flag_state
  begin_tracker motion_tracker end_tracker get_tracker_state uiloop termloop
  # graphics context
  create_gc remove_gc begin_gc end_gc get_gc get_gc_ctx select_gc_param get_gc_param
  set_viewport set_origin set_focus_mode set_aspect_ratio set_focus move_origin_2 rect_focus
  reserve_2 restore_2 tmp_get_scale project inverse_project
  # geodesy and vectors
  dmstodd gcdist rcmp0 round_double v3cdiv v3cmp v3plus v3contl v3intli vcmul vminus vplus)

list(APPEND baselib_sources ${baselib_view_sources})
list(APPEND baselib_exports ${baselib_view_exports})

if(TOVAN_TESTS)
  add_subdirectory(ui/tests)
  add_subdirectory(geo/tests)
endif()
