#pragma once

// Writing an output file whole or not at all: a regular file is written
// beside its place and renamed over it, so that a failed run leaves no
// partial output and an earlier output stays as it was. A file replaced keeps
// its permission bits; a new one gets those the umask allows. What is no
// regular file (a device, a pipe, a link) is written in place.
#include <cstddef>
#include <string>

namespace cli {

// False, with `why` the reason (strerror text), when it could not be written.
bool ReplaceFile(const std::string& path, const void* data, std::size_t size, std::string* why);

}  // namespace cli
