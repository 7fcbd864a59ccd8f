# The object layer and the message handler. Their sources and exports join the
# library's lists.
set(baselib_object_sources
  ol/ol.cpp)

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
  olTableToParam)

list(APPEND baselib_sources ${baselib_object_sources})
list(APPEND baselib_exports ${baselib_object_exports})

if(TOVAN_TESTS)
  add_subdirectory(ol/tests)
endif()
