/*
 * Splits paths, journals log calls and reads single values from XML files. xmlOpen returns a
 * heap-allocated document as the handle, xmlGetValue searches it and xmlClose frees it, so each
 * successful open needs one close.
 */
#include "hoststub/common.h"

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "journal.h"
#include "xml_file.h"

CString comGetFilePath(const char* path) {
  if (path == nullptr) return CString();
  const std::string text = path;
  // Either kind of slash counts and the last one wins: "a/b\c.txt" gives "a/b".
  const size_t cut = text.find_last_of("\\/");
  if (cut == std::string::npos) return CString();
  return CString(text.substr(0, cut));
}

void WriteLog(const char* text, BOOL append) {
  hoststub::JournalLine("WriteLog").Text(text).Number(append);
}

struct HostXmlFile {
  pugi::xml_document doc;
};

XMLHANDLE xmlOpen(const char* path, int mode) {
  hoststub::JournalLine("xmlOpen").Text(path).Number(mode);
  auto file = std::make_unique<HostXmlFile>();
  std::string error;
  const bool loaded = hoststub::LoadXmlFile(file->doc, path, pugi::parse_default, &error);
  hoststub::SetLastXmlError(error);
  return loaded ? file.release() : nullptr;
}

CString xmlGetValue(XMLHANDLE handle, const char* key, const char* defaultValue, int flag) {
  if (handle == nullptr || key == nullptr || *key == '\0') return CString(defaultValue);
  // Searches depth-first at any depth and takes the first match; an element without text gives "",
  // not defaultValue.
  pugi::xml_node node = handle->doc.find_node([key](pugi::xml_node n) {
    return n.type() == pugi::node_element && std::string(n.name()) == key;
  });
  if (!node) return CString(defaultValue);
  return CString(node.child_value());
}

void xmlClose(XMLHANDLE handle) {
  delete handle;
}
