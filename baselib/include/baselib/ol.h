#pragma once

// The object layer: named servers and their named objects, each a message
// handler, reached through bindings. Servers that are not registered yet load
// on first use from a library in the server folder.

#include <stdint.h>

#include "platform/export.h"

// Messages sent to handlers by the layer.
enum {
  OL_MSG_CREATE = 0x1000000,
  OL_MSG_REGISTERED = 0x2000000,
  OL_MSG_DESTROY = 0x3000000,
  OL_MSG_BIND = 0x4000000,
  OL_MSG_UNBIND = 0x5000000,
  OL_MSG_QUERY_OBJECT = 0x7000000,
  OL_MSG_LOAD_CHECK = 0x8000000,
};

// Flags of headers and bindings (the low two bits are the kind: 1 server, 0 object).
enum {
  OL_KIND_MASK = 3,
  OL_KIND_SERVER = 1,
  OL_OWN_HEADER = 0x1000,
  OL_PROGRAM_REGISTERED = 0x2000,
  OL_RELEASING = 0x4000,
};

// Result codes.
enum {
  OL_OK = 0,
  OL_NO_MEMORY = -3,
  OL_BAD_ARGUMENT = -7,
  OL_NO_SERVER = -2049,
  OL_NO_OBJECT = -2050,
};

// Answers are pointer-wide: a server answers OL_MSG_QUERY_OBJECT with a header.
typedef intptr_t (*ol_handler)(void* handle, int32_t message, void* data);
typedef intptr_t (*ol_callback)(void* user, int32_t message, void* binding);

// A handler's instance block starts with the handler itself.
struct ol_instance {
  ol_handler handler;
};

// Data of OL_MSG_CREATE: the handler may put its own instance block into `instance`.
struct ol_create_data {
  void* user;
  void* instance;
};

// Embedded in every server and object record.
struct ol_header {
  ol_instance* instance;
  uint32_t flags;
  void* bindings;
};

// What a binding handle points at.
struct ol_binding {
  ol_instance* instance;
  uint32_t flags;
  void* target;
  ol_callback callback;
  void* user;
};

struct ol_traverse_info {
  const char* name;
  const char* server_name;  // null for servers
  int32_t bindings;
};
typedef int32_t (*ol_traverse_fn)(const ol_traverse_info* info, void* user);
typedef void (*ol_unload_fn)(void* value);
typedef void (*ol_installed_fn)(void* block);

// The process-wide printf-style message handler.
typedef int32_t (*msg_handler_fn)(const char* format, ...);

TOVAN_EXPORT msg_handler_fn set_msg_handler(msg_handler_fn handler);
TOVAN_EXPORT msg_handler_fn get_msg_handler(void);
TOVAN_EXPORT void init_fail_msg(const char* name);
TOVAN_EXPORT void no_mem_msg(void);
TOVAN_EXPORT void parse_error_msg(const char* text, const long* line);

TOVAN_EXPORT void olInitialize(void);
TOVAN_EXPORT int32_t olFinalize(void);
TOVAN_EXPORT ol_header* olRegisterObject(const char* name, void* server, ol_handler handler,
                                         void* user);
TOVAN_EXPORT int32_t olUnregisterObject(void* header);
TOVAN_EXPORT int32_t olUnregisterNamedObject(const char* name, void* server);
TOVAN_EXPORT ol_binding* olBindObject(const char* name, void* handle, ol_callback callback,
                                      void* user);
TOVAN_EXPORT int32_t olUnbindObject(void* binding);
TOVAN_EXPORT int32_t olCallEvent(const char* name, void* handle, int32_t message, void* data,
                                 intptr_t* answer);
TOVAN_EXPORT intptr_t olRaiseEvent(void* handle, int32_t message, void* data, int32_t flags);
TOVAN_EXPORT int32_t olFindObject(const char* name, void* server);
TOVAN_EXPORT int32_t olTraverseObject(const char* server, ol_traverse_fn fn, void* user,
                                      int32_t order);
TOVAN_EXPORT char* olGetName(void* handle, char* buf, int32_t size);
TOVAN_EXPORT char* olGetServerName(void* handle, char* buf, int32_t size);
TOVAN_EXPORT char* olGetFullName(void* handle, char* buf, int32_t size);
TOVAN_EXPORT const char* olGetLockedName(void* handle);
TOVAN_EXPORT const char* olGetLockedServerName(void* handle);
TOVAN_EXPORT char* olCurrentObjectName(void* server);
TOVAN_EXPORT void olNextObjectName(void* server);
TOVAN_EXPORT uint32_t olGetProperty(void* handle);
TOVAN_EXPORT void* olGetConnectionHandle(void* handle);
TOVAN_EXPORT void* olGetServerVtable(void* handle);
TOVAN_EXPORT ol_callback olGetCallback(void* binding, void** user);
TOVAN_EXPORT void olSetCallback(void* binding, ol_callback callback, void* user);
// `list` is the head of the caller's list of installed blocks.
TOVAN_EXPORT void* olInstallCallback(void** list, const char* name, void* handle, int32_t size,
                                     ol_installed_fn fn);
TOVAN_EXPORT void olUninstallNamedCallback(void** list, const char* full_name);
TOVAN_EXPORT void olInstallGC(ol_unload_fn callback, void* value);
TOVAN_EXPORT void olUninstallGC(void);
TOVAN_EXPORT void olClear(void);
TOVAN_EXPORT void olLockMutex(void);
TOVAN_EXPORT void olUnlockMutex(void);
TOVAN_EXPORT int32_t olParamToTable(char** table, char* text, int32_t count,
                                    const char* separators);
TOVAN_EXPORT int32_t olSubParam(char* text, int32_t count, const char* separators, char** rest);
TOVAN_EXPORT char* olParamToStr(char** table, char* text, int32_t count, const char* separators);
TOVAN_EXPORT char* olParamToDouble(double* table, char* text, int32_t count,
                                   const char* separators);
TOVAN_EXPORT char* olTableToParam(char* buf, int32_t size, char** table, int32_t count,
                                  const char* separators);
