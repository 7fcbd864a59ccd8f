#pragma once

#include <cstddef>

#include "hoststub/api.h"
#include "hoststub/cstring.h"

// The folder part of a path (before its last '\' or '/'), without a
// trailing separator; "" when the path names no folder.
HOSTSTUB_CXX CString comGetFilePath(const char* path);

// The host's own log. Its lines go to the journal of host calls.
HOSTSTUB_CXX void WriteLog(const char* text, BOOL append);

// A read-only XML file of values. xmlOpen gives null when the file cannot be
// read as XML; xmlGetValue gives the text of the first element named `key`
// anywhere in the document, or `defaultValue` when there is none (or the
// handle is null). The flag is not looked at. xmlClose frees the handle.
struct HostXmlFile;
using XMLHANDLE = HostXmlFile*;
HOSTSTUB_CXX XMLHANDLE xmlOpen(const char* path, int mode);
HOSTSTUB_CXX CString xmlGetValue(XMLHANDLE handle, const char* key, const char* defaultValue,
                                 int flag);
HOSTSTUB_CXX void xmlClose(XMLHANDLE handle);

// Option and list files (xmlOpen and the CXml loads) are read only when they
// are regular files of at most this size.
namespace hoststub {
inline constexpr std::size_t kMaxXmlFileBytes = std::size_t{16} << 20;
}

// Why the last xmlOpen, CXml load or CXml save of this thread failed (the
// path, then the reason); empty after one that worked.
HOSTSTUB_CXX CString xmlLastError();
