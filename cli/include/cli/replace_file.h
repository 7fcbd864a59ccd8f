#pragma once

// Writing an output file whole or not at all: a regular file is written
// beside its place, put on the disk and renamed over it, so that a failed run
// leaves no partial output and an earlier output stays as it was. A symbolic
// link to a regular file stays a link: the file it names is replaced so, in
// its own folder. A file replaced keeps its permission bits; a new one gets
// those the umask allows. A device or a pipe (or a link to one) is written in
// place.
#include <cstddef>
#include <string>

namespace cli {

// False, with `why` the reason (strerror text), when it could not be written.
bool ReplaceFile(const std::string& path, const void* data, std::size_t size, std::string* why);

}  // namespace cli
