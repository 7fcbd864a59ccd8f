/*
 * Reads a whole file under a size limit and parses it with pugixml. Each refusal ends in Fail,
 * which fills the caller's text and returns false. The per-thread reason is separate state that
 * LoadXmlFile does not touch: a caller that wants xmlLastError to report a failure hands the text
 * to SetLastXmlError itself.
 */
#include "xml_file.h"

#include <cstring>

#include "hoststub/common.h"
#include "platform/file_read.h"

namespace hoststub {

namespace {

thread_local std::string t_lastError;

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

bool LoadXmlFile(pugi::xml_document& doc, const char* path, unsigned parseOptions,
                 std::string* error) {
  if (path == nullptr || *path == '\0') return Fail(error, "no file named");
  const std::string name = path;
  std::string data;
  int e = 0;
  // The last three outcomes are worded from the error number in `e`; the others have fixed wording
  // and leave it unread.
  switch (platform::ReadRegularFile(name, kMaxXmlFileBytes, &data, &e)) {
    case platform::FileRead::kRead:
      break;
    case platform::FileRead::kFolder:
      return Fail(error, name + ": is a folder, not a file");
    case platform::FileRead::kNotRegular:
      return Fail(error, name + ": is not a regular file");
    case platform::FileRead::kTooLarge:
      return Fail(error, name + ": is larger than " + std::to_string(kMaxXmlFileBytes) + " bytes");
    case platform::FileRead::kMissing:
    case platform::FileRead::kCannotOpen:
    case platform::FileRead::kCannotRead:
      return Fail(error, name + ": " + std::strerror(e));
  }
  if (data.empty()) return Fail(error, name + ": is empty");
  // load_buffer parses a copy of its own, so `doc` stays usable after `data` is freed on return.
  const pugi::xml_parse_result result = doc.load_buffer(data.data(), data.size(), parseOptions);
  if (!result) {
    return Fail(error, name + ": is not valid XML (" + result.description() + " at byte " +
                           std::to_string(result.offset) + ")");
  }
  return true;
}

void SetLastXmlError(std::string error) {
  t_lastError = std::move(error);
}

}  // namespace hoststub

CString xmlLastError() {
  return CString(hoststub::t_lastError);
}
