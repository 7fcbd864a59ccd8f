#pragma once

// Path functions with an explicit capacity for the in-place result, for our
// own callers. Each answers null (and leaves `path` alone) when the result
// would need more than `cap` bytes.

#include <stddef.h>
#include <stdint.h>

namespace baselib {

bool IsAbsolutePath(const char* p);
char* AbsPath(const char* base, char* path, int32_t flags, size_t cap);
char* RelPath(const char* base, char* path, int32_t flags, size_t cap);
char* ReplaceFext(char* path, const char* ext, size_t cap);
char* AppendDirSep(char* path, size_t cap);

}  // namespace baselib
