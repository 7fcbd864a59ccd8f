// A server for the loader tests: it remembers the data it was registered with.
#include <string.h>

#include "baselib/ol.h"

namespace {
char g_param[256];
int g_live = 0;
}  // namespace

TOVAN_EXPORT intptr_t testsrv_event_handler(void*, int32_t message, void* data) {
  switch (message) {
    case OL_MSG_CREATE:
      ++g_live;
      return 0;
    case OL_MSG_REGISTERED:
      strncpy(g_param, data ? static_cast<const char*>(data) : "", sizeof g_param - 1);
      return 0;
    case OL_MSG_DESTROY:
      --g_live;
      return 0;
    case OL_MSG_LOAD_CHECK:
      return 1;
    default:
      return 0;
  }
}

TOVAN_EXPORT const char* testsrv_param(void) {
  return g_param;
}
TOVAN_EXPORT int testsrv_live(void) {
  return g_live;
}
