#pragma once

#include <optional>
#include <string>

namespace server {

// A model folder that a worker reports is trusted only when it lies strictly
// below the server's working directory. The path (relative: to the working
// directory) is normalised without resolving links; every part of it below
// the working directory must then be an existing folder and not a link, so
// that neither a ".." nor a link can lead the finishing step (which reads,
// zips and deletes the folder) elsewhere. Returns the folder's canonical path
// (the working directory's real path followed by the parts below it), or
// nothing when the folder is refused.
//
// The finishing step deletes a model folder with everything below it, so a
// folder the server itself keeps files in is refused too: TEMP (the live log
// copies), Settings, any folder holding a live log copy, and the server's
// own folders (its program folder, log folder, run-time folder and settings
// folder, and the log marker) or any folder above one of them.
std::optional<std::string> CheckModelFolder(const std::string& workingDirectory,
                                            const std::string& reported);
// The same; when the folder is refused, `why` says why.
std::optional<std::string> CheckModelFolder(const std::string& workingDirectory,
                                            const std::string& reported, std::string* why);

}  // namespace server
