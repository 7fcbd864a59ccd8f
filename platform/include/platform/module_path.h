#pragma once

#include <string>

namespace platform {

// Folder (without a trailing slash) of the shared object or program that
// contains `address`; empty when it cannot be found. Libraries load their
// siblings from here, never from the current folder or the search path.
std::string ModuleFolderOf(const void* address);

}  // namespace platform
