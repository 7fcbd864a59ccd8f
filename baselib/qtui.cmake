# The Qt companion library libbaselib_ui.so.22: edits, the editable grid, the
# dialog functions and the UI start-up. libbaselib.so.22 itself needs no Qt.
if(TOVAN_QT)
  find_package(Qt5 COMPONENTS Widgets)
endif()
if(TOVAN_QT AND Qt5_FOUND)
  set(baselib_ui_sources
    qtui/edit.cpp
    qtui/list.cpp
    qtui/dialog.cpp)

  # For white-box tests, over the library's own archive.
  add_library(baselib_ui_core STATIC ${baselib_ui_sources})
  target_include_directories(baselib_ui_core PUBLIC include)
  target_link_libraries(baselib_ui_core PUBLIC baselib_core Qt5::Widgets)

  add_library(baselib_ui SHARED ${baselib_ui_sources})
  target_include_directories(baselib_ui PUBLIC include)
  target_link_libraries(baselib_ui PUBLIC baselib Qt5::Widgets)
  set_target_properties(baselib_ui PROPERTIES OUTPUT_NAME baselib_ui SOVERSION 22
    VERSION 22.0.0)

  if(TOVAN_TESTS)
    add_subdirectory(qtui/tests)
  endif()
endif()
