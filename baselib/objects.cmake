# The object layer, the message handler and the UI programs' helpers that need
# no widgets. Their sources and exports join the
# library's lists.
set(baselib_object_sources
  ol/ol.cpp
  app/app.cpp)

set(baselib_object_exports
  # message handler
  set_msg_handler get_msg_handler init_fail_msg no_mem_msg parse_error_msg
  # object layer
  olInitialize olFinalize olRegisterObject olUnregisterObject olUnregisterNamedObject
  olBindObject olUnbindObject olCallEvent olRaiseEvent olFindObject olTraverseObject olGetName
  olGetServerName olGetFullName olGetLockedName olGetLockedServerName olCurrentObjectName
  olNextObjectName olGetProperty olGetConnectionHandle olGetServerVtable olGetCallback
  olSetCallback olInstallCallback olUninstallNamedCallback olInstallGC olUninstallGC olClear
  olLockMutex olUnlockMutex olParamToTable olSubParam olParamToStr olParamToDouble
  olTableToParam
  # assertions, locale answers, bitmap size, starting programs
  pwx_assert set_locale_provider is_japanese is_chinese is_english get_default_charset
  get_bitmap_size launch_command)

list(APPEND baselib_sources ${baselib_object_sources})
list(APPEND baselib_exports ${baselib_object_exports})

if(TOVAN_TESTS)
  add_subdirectory(ol/tests)
  add_subdirectory(app/tests)
endif()
