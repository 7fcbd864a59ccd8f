#include "hoststub/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <type_traits>

#include "journal.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings_folder.h"
#include "xml_file.h"

namespace {

// Each record's fields, in the record's order, under their element names.
template <class R, class V>
void MainOptionFields(R& r, V& v) {
  v("nMainType", r.nMainType);
  v("strLogFolder", r.strLogFolder);
  v("strModelFolder", r.strModelFolder);
  v("strModelTag", r.strModelTag);
  v("bOption1", r.bOption1);
  v("bOption2", r.bOption2);
  v("bOption3", r.bOption3);
  v("strOption", r.strOption);
  v("nOption", r.nOption);
}

template <class R, class V>
void ParseOptionFields(R& r, V& v) {
  v("bParseType", r.bParseType);
  v("MergeParsing", r.MergeParsing);
  v("nSampling", r.nSampling);
  v("nLteRrcVersion", r.nLteRrcVersion);
  v("nLteNasVersion", r.nLteNasVersion);
  v("bOption1", r.bOption1);
  v("bOption2", r.bOption2);
  v("bReserved", r.bReserved);
  v("bOption3", r.bOption3);
  v("bOption4", r.bOption4);
  v("bOption5", r.bOption5);
}

template <class R, class V>
void ReportOptionFields(R& r, V& v) {
  v("nReportType", r.nReportType);
  v("bViewAfter", r.bViewAfter);
  v("nBinType", r.nBinType);
  v("nBinX", r.nBinX);
  v("nBinY", r.nBinY);
  v("nAreaSize", r.nAreaSize);
  v("strExportFolder", r.strExportFolder);
  v("strText1", r.strText1);
  v("strText2", r.strText2);
  v("aTexts", r.aTexts);
  v("bSwitches", r.bSwitches);
}

// A whole decimal number that fits T.
template <class T>
bool ParseNumber(const char* text, T& out) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0) return false;
  if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
      value > static_cast<long long>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

struct Writer {
  pugi::xml_node root;
  template <class T>
  void operator()(const char* name, const T& value) {
    root.append_child(name).text().set(static_cast<long long>(value));
  }
  void operator()(const char* name, const CString& value) {
    root.append_child(name).text().set(value.GetString());
  }
  void operator()(const char* name, const std::vector<CString>& values) {
    pugi::xml_node list = root.append_child(name);
    for (const CString& v : values) list.append_child("Item").text().set(v.GetString());
  }
  void operator()(const char* name, const uint8_t (&values)[_velkReportSettings::kSwitches]) {
    pugi::xml_node list = root.append_child(name);
    for (uint8_t v : values) list.append_child("Switch").text().set(static_cast<unsigned>(v));
  }
};

struct Reader {
  pugi::xml_node root;
  template <class T>
  void operator()(const char* name, T& value) {
    pugi::xml_node node = root.child(name);
    if (node) ParseNumber(node.child_value(), value);
  }
  void operator()(const char* name, CString& value) {
    pugi::xml_node node = root.child(name);
    if (node) value = node.child_value();
  }
  void operator()(const char* name, std::vector<CString>& values) {
    pugi::xml_node list = root.child(name);
    if (!list) return;
    values.clear();
    for (pugi::xml_node item : list.children("Item")) values.emplace_back(item.child_value());
  }
  void operator()(const char* name, uint8_t (&values)[_velkReportSettings::kSwitches]) {
    int i = 0;
    for (pugi::xml_node item : root.child(name).children("Switch")) {
      if (i == _velkReportSettings::kSwitches) break;
      ParseNumber(item.child_value(), values[i++]);
    }
  }
};

pugi::xml_node NewDocument(pugi::xml_document& doc, const char* rootName) {
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  return doc.append_child(rootName);
}

// Collects what pugixml writes, so that the file is written by the
// platform's synced replacement rather than through stdio: the failing
// step's errno is kept, and the file is on the disk before it replaces the
// old one.
struct TextWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// The document's text as saved. A carriage return inside a value is
// written as a character reference: raw, the reader would take it for a
// line end and give back a line feed (a folder name may hold one). The
// writer's own line ends are line feeds, so every CR it gives comes from a
// value.
std::string DocumentText(const pugi::xml_document& doc) {
  TextWriter writer;
  doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  std::string text;
  text.reserve(writer.text.size());
  for (const char c : writer.text) {
    if (c == '\r') {
      text += "&#13;";
    } else {
      text += c;
    }
  }
  return text;
}

// Written beside the target first, into a temporary file of this save's
// own, so that a failed write leaves the old file whole and two saves at
// once leave one whole file. The reason of a failure ("PATH: could not be
// written (reason)") is kept for xmlLastError.
BOOL SaveDocument(const pugi::xml_document& doc, const char* path) {
  if (path == nullptr || *path == '\0') {
    hoststub::SetLastXmlError("no file was named to save the options in");
    return FALSE;
  }
  const std::string target = path;
  // The options may be the user's alone: the new file keeps the access of
  // the one it replaces.
  if (const int e = platform::paths::ReplaceFileSynced(target, DocumentText(doc)); e != 0) {
    const std::string why =
        e == EEXIST ? "every name for a temporary file beside it is taken" : std::strerror(e);
    hoststub::SetLastXmlError(target + ": could not be written (" + why + ")");
    return FALSE;
  }
  hoststub::SetLastXmlError({});
  return TRUE;
}

// The document's root when the file is XML with that root element; the
// reason of a failure is kept for xmlLastError.
pugi::xml_node LoadRoot(pugi::xml_document& doc, const char* path, const char* rootName) {
  std::string error;
  pugi::xml_node root;
  if (hoststub::LoadXmlFile(doc, path, pugi::parse_default | pugi::parse_ws_pcdata_single,
                            &error)) {
    root = doc.child(rootName);
    if (!root) error = std::string(path) + ": has no <" + rootName + "> element";
  }
  hoststub::SetLastXmlError(error);
  return root;
}

template <class R, class F>
BOOL SaveRecord(const char* path, const char* rootName, const R& record, F fields) {
  pugi::xml_document doc;
  Writer writer{NewDocument(doc, rootName)};
  fields(record, writer);
  return SaveDocument(doc, path);
}

template <class R, class F>
BOOL LoadRecord(const char* path, const char* rootName, R& record, F fields) {
  pugi::xml_document doc;
  pugi::xml_node root = LoadRoot(doc, path, rootName);
  if (!root) return FALSE;
  Reader reader{root};
  fields(record, reader);
  return TRUE;
}

BOOL SaveList(const char* path, const char* rootName, const char* itemName,
              const std::vector<CString>& items) {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(doc, rootName);
  for (const CString& item : items) root.append_child(itemName).text().set(item.GetString());
  return SaveDocument(doc, path);
}

constexpr const char* kMainRoot = "MainOption";
constexpr const char* kParseRoot = "ParseOption";
constexpr const char* kReportRoot = "ReportOption";

}  // namespace

BOOL CXml::LoadMainOption(const char* path, _sMainOption& option) {
  return LoadRecord(path, kMainRoot, option, [](auto& r, auto& v) { MainOptionFields(r, v); });
}
BOOL CXml::SaveMainOption(const char* path, const _sMainOption& option) {
  return SaveRecord(path, kMainRoot, option, [](auto& r, auto& v) { MainOptionFields(r, v); });
}
BOOL CXml::LoadParseOption(const char* path, _sParseOption& option) {
  return LoadRecord(path, kParseRoot, option, [](auto& r, auto& v) { ParseOptionFields(r, v); });
}
BOOL CXml::SaveParseOption(const char* path, const _sParseOption& option) {
  return SaveRecord(path, kParseRoot, option, [](auto& r, auto& v) { ParseOptionFields(r, v); });
}
BOOL CXml::LoadReportOption(const char* path, _velkReportSettings& option) {
  return LoadRecord(path, kReportRoot, option, [](auto& r, auto& v) { ReportOptionFields(r, v); });
}
BOOL CXml::SaveReportOption(const char* path, const _velkReportSettings& option) {
  return SaveRecord(path, kReportRoot, option, [](auto& r, auto& v) { ReportOptionFields(r, v); });
}

BOOL CXml::SaveLogFilesSetting(const char* path, const CString& text) {
  return SaveList(path, "LogFiles", "File", {text});
}
BOOL CXml::SaveLogFilesSetting(const char* path, const std::vector<CString>& files) {
  return SaveList(path, "LogFiles", "File", files);
}
BOOL CXml::LoadLogFilesSetting(const char* path, std::vector<CString>& files) {
  pugi::xml_document doc;
  pugi::xml_node root = LoadRoot(doc, path, "LogFiles");
  if (!root) return FALSE;
  files.clear();
  for (pugi::xml_node file : root.children("File")) files.emplace_back(file.child_value());
  return TRUE;
}

BOOL CXml::SaveModelOpenSetting(const char* path, const std::vector<CString>& models) {
  return SaveList(path, "ModelOpen", "Model", models);
}

namespace {

// Log-file types by extension (compared without regard to case).
struct LogFileType {
  const char* extension;
  uint16_t type;
};
constexpr LogFileType kLogFileTypes[] = {
    {".drm", 1}, {".drx", 2}, {".scx", 3}, {".dlf", 4}, {".isf", 5},
};

}  // namespace

uint16_t CCommFunc::CheckLoggingFileType(const char* path) {
  if (path == nullptr) return 0;
  const std::string name(platform::paths::FileNamePart(path));
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return 0;
  CString extension(name.substr(dot));
  for (const LogFileType& entry : kLogFileTypes) {
    if (extension.CompareNoCase(entry.extension) == 0) return entry.type;
  }
  return 0;
}

CString CCommFunc::getInstalledPath() {
  const char* redirected = std::getenv("TOVAN_HOST_INSTALLED_PATH");
  if (redirected != nullptr && *redirected != '\0') return CString(redirected);
  return CString(platform::ProgramFolder());
}

BOOL CCommFunc::SaveReportOPtion(const char* report, const char* folder) {
  hoststub::JournalLine("CCommFunc::SaveReportOPtion").Text(report).Text(folder);
  const std::string settings = platform::SettingsFolder(getInstalledPath().str());
  std::string error;
  if (!platform::paths::MakeFolders(settings, &error)) {
    hoststub::SetLastXmlError(error);
    return FALSE;
  }
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(doc, "ReportChoice");
  root.append_child("Report").text().set(report ? report : "");
  root.append_child("Path").text().set(folder ? folder : "");
  return SaveDocument(doc, platform::paths::Join(settings, "velkReportOption.xml").c_str());
}
