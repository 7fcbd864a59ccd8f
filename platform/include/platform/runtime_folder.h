#pragma once

#include <string>

namespace platform {

// The per-user folder for lock files and local sockets, private to the user
// (mode 0700). Taken from TOVAN_RUNTIME_DIR when set, else
// $XDG_RUNTIME_DIR/tovan, else /tmp/tovan-<uid>. Missing folders are created
// with mode 0700. A folder that is a symbolic link, is not a folder, or
// belongs to another user is refused (an empty result and `error` set), so
// that no other user can place or read files in it; a folder of ours with
// wider rights is narrowed to 0700.
std::string RuntimeFolder(std::string* error = nullptr);

}  // namespace platform
