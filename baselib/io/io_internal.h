#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "baselib/io.h"

namespace baselib {

// open_file for what must be a regular file: a pipe, a socket or a device
// is refused (-7, errno EINVAL) without waiting on it.
int32_t OpenRegularFile(iodesc* d, const char* path, int32_t mode);

// fopen(path, "rb") for what must be a regular file: anything else is
// refused (null, errno EINVAL) without waiting on it.
FILE* OpenRegularStream(const char* path);

// Puts `size` bytes in the place of the regular file `path` (or of the one a
// symbolic link there names; the link stays): written beside it, on the disk,
// then renamed over it, so that a failed write leaves the old contents whole.
// A new file gets 0666 less the umask, a replaced one keeps its mode. What
// stands there and is no regular file is refused (EINVAL). 0, or the errno.
int ReplaceRegularFile(const char* path, const void* data, size_t size);

// 64-bit seek through the descriptor's back end; -1 on failure.
int64_t BackendSeek(iodesc* d, int64_t off, int32_t whence);
// Reads until n bytes arrived or the end; -1 on failure.
int64_t BackendReadAll(iodesc* d, unsigned char* dst, int64_t n);
bool BackendWriteAll(iodesc* d, const unsigned char* src, int64_t n);
char* ReadBstr(iodesc* d, char* buf, int32_t size, int32_t code, int32_t* len);

}  // namespace baselib
