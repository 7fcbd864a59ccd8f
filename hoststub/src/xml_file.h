#pragma once

#include <pugixml.hpp>
#include <string>

namespace hoststub {

// Loads an option or list file into `doc`. Only a regular file of at most
// kMaxXmlFileBytes is read, and it is read whole before it is parsed: a
// folder, a device or a pipe is refused before anything is read. False with
// the reason (starting with the path) in `error`.
bool LoadXmlFile(pugi::xml_document& doc, const char* path, unsigned parseOptions,
                 std::string* error);

// What the last load or save of this thread went wrong with; empty after
// one that worked.
void SetLastXmlError(std::string error);

}  // namespace hoststub
