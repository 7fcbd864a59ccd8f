#include "server/core/settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/socket.h"
#include "server/base/log.h"
#include "server/core/context.h"

namespace server {
namespace {

constexpr const char* kConfig = "CONFIG";
constexpr std::size_t kConfigValueMax = 64;

// The leading decimal number of `text` (after blanks and one sign), 0 when
// there is none; nullopt when it does not fit in an int32.
std::optional<std::int32_t> LeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Numbers the server cannot take, said once per start, with what is used.
std::string g_numberProblems;

std::int32_t ReadNumber(const CIni& ini, const char* key, std::int32_t dflt) {
  char buf[kConfigValueMax + 1] = {};
  ini.GetConfigString(kConfig, key, buf, sizeof buf);
  if (buf[0] == '\0') return dflt;
  // As before: leading digits count, a value without them is 0; but a
  // number past 32 bits no longer wraps round to another one.
  if (const auto n = LeadingNumber(buf)) return *n;
  g_numberProblems += format_str("%s[%s] is past the range of a 32-bit number: %d is used\n", key,
                                 LogText(buf).c_str(), dflt);
  return dflt;
}

// The lowest and the highest first worker port: each report's worker gets
// the next of 1000 ports from it.
constexpr std::int32_t kMinClientPort = 1;
constexpr std::int32_t kMaxClientPort = 65535 - 999;
constexpr std::int32_t kDefaultClientPort = 3500;

std::optional<std::int32_t> ClientPortOf(const std::string& text) {
  const auto n = LeadingNumber(text);
  if (!n || *n < kMinClientPort || *n > kMaxClientPort) return std::nullopt;
  return n;
}

}  // namespace

std::string GetServerIniPath(bool createFolders) {
  namespace p = platform::paths;
  if (const auto docs = p::DocumentsFolder()) {
    const std::string settings = p::Join(*docs, "Quenby/Tovan/Settings");
    if (createFolders) {
      p::MakeFolders(p::Join(*docs, "Quenby"));
      p::MakeFolders(p::Join(*docs, "Quenby/Tovan"));
      p::MakeFolders(settings);
    }
    return p::Join(settings, "TovanServer.ini");
  }
  return p::Join(CServerContext::GetInstance().GetWorkingDirectory(), "Settings/TovanServer.ini");
}

std::string GetStartStopIniPath() {
  return platform::paths::Join(CServerContext::GetInstance().GetWorkingDirectory(),
                               "Settings/StartStoppMsg.ini");
}

void CIni::SetPath(const char* path) {
  if (path == nullptr) {
    m_path.clear();
  } else {
    m_path = path;
  }
}

int CIni::GetConfigString(const char* section, const char* key, char* dest,
                          std::size_t destSize) const {
  (void)section;  // always [CONFIG]
  if (dest == nullptr || destSize == 0) return 0;
  dest[0] = '\0';
  if (key == nullptr) return 0;
  const std::string v = platform::ini::GetString(m_path, kConfig, key, "");
  std::size_t n = std::min<std::size_t>({v.size(), kConfigValueMax, destSize - 1});
  // Step back over UTF-8 continuation bytes so a character is never split.
  if (n < v.size())
    while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dest, v.data(), n);
  dest[n] = '\0';
  return static_cast<int>(std::min(v.size(), kConfigValueMax));
}

int CIni::WriteBool(const char* section, const char* key, int value) const {
  if (section == nullptr || key == nullptr) return 0;
  return platform::ini::WriteString(m_path, section, key, value != 0 ? "1" : "0") ? 1 : 0;
}

bool CIni::WriteString(const char* section, const char* key, const std::string& value) const {
  if (section == nullptr || key == nullptr) return false;
  return platform::ini::WriteString(m_path, section, key, value);
}

int CIni::GetSectionNames(char* buffer, int size) const {
  std::string list;
  for (const auto& n : platform::ini::SectionNames(m_path)) {
    list += n;
    list.push_back('\0');
  }
  list.push_back('\0');
  if (list.size() == 1) list.push_back('\0');
  const int count = static_cast<int>(list.size()) - 1;  // without the final zero
  if (buffer == nullptr) return count + 2;
  if (size <= 0) return 0;
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  if (static_cast<std::size_t>(size) >= list.size()) {
    std::memcpy(buffer, list.data(), list.size());
    return count;
  }
  std::memcpy(buffer, list.data(), static_cast<std::size_t>(size - 2));
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::vector<std::string> CIni::GetSectionNameList() const {
  return platform::ini::SectionNames(m_path);
}

std::string CIni::GetString(const char* section, const char* key, const char* defaultValue) const {
  const std::string dflt = defaultValue != nullptr ? defaultValue : "";
  if (section == nullptr || key == nullptr) return dflt;
  return platform::ini::GetString(m_path, section, key, dflt);
}

std::string ReadServerPortText() {
  return platform::ini::GetString(GetServerIniPath(), kConfig, "ServerPort", "3000");
}

int ReadServerPort() {
  // A number past the range of int is no port: the listener refuses -1
  // rather than a port that wrapped round to some other one.
  return LeadingNumber(ReadServerPortText()).value_or(-1);
}

int ReadClientPort() {
  const std::string text =
      platform::ini::GetString(GetServerIniPath(), kConfig, "CientPort", "3500");
  return ClientPortOf(text).value_or(kDefaultClientPort);
}

std::vector<std::string> CheckPortSettings() {
  std::vector<std::string> problems;
  const std::string client =
      platform::ini::GetString(GetServerIniPath(), kConfig, "CientPort", "3500");
  if (!ClientPortOf(client)) {
    problems.push_back(format_str(
        "CientPort[%s] is not a port from %d to %d (a report's worker listens on one of the "
        "1000 ports from it): %d is used",
        LogText(client).c_str(), kMinClientPort, kMaxClientPort, kDefaultClientPort));
  }
  const std::string address = ReadListenAddress();
  if (address.empty() || address == "0.0.0.0" || address == "::") {
    problems.push_back(
        format_str("ListenAddress[%s]: the server listens for collection clients "
                   "on every address of this machine",
                   LogText(address).c_str()));
  }
  // Only addresses named in full are accepted; a wildcard, a range or a name
  // matches nobody.
  const std::string allowed = ReadAllowedClients();
  for (std::size_t pos = 0; pos <= allowed.size();) {
    const auto end = std::min(allowed.find_first_of(",; \t", pos), allowed.size());
    const std::string item = allowed.substr(pos, end - pos);
    if (!item.empty() && !platform::AddressInList(item, item)) {
      problems.push_back(
          format_str("AllowedClients item [%s] is not a numeric address (no "
                     "wildcards, ranges or names): no client matches it",
                     LogText(item).c_str()));
    }
    pos = end + 1;
  }
  return problems;
}

std::string ReadListenAddress() {
  return platform::ini::GetString(GetServerIniPath(), kConfig, "ListenAddress", "127.0.0.1");
}

std::string ReadAllowedClients() {
  return platform::ini::GetString(GetServerIniPath(), kConfig, "AllowedClients", "127.0.0.1");
}

std::int32_t ReadUploadTimeLimit(std::string* problem) {
  const std::string text =
      platform::ini::GetString(GetServerIniPath(), kConfig, "UploadTimeLimit", "");
  if (text.empty()) return kDefaultUploadTimeLimit;
  const auto n = LeadingNumber(text);
  if (n && *n >= 1 && *n <= kMaxUploadTimeLimit) return *n;
  if (problem != nullptr) {
    *problem =
        !n ? format_str("UploadTimeLimit[%s] is past the range of a 32-bit number: %d is used",
                        LogText(text).c_str(), kDefaultUploadTimeLimit)
           : format_str(
                 "UploadTimeLimit[%s] is not a number of seconds from 1 to %d: %d is "
                 "used",
                 LogText(text).c_str(), kMaxUploadTimeLimit, kDefaultUploadTimeLimit);
  }
  return kDefaultUploadTimeLimit;
}

StartSettings ReadStartSettings() {
  const CIni ini(GetServerIniPath());
  StartSettings s;
  s.maxProcessCnt = ReadNumber(ini, "MaxProcessCnt", 5);
  s.psExcutePlusCpuMin = ReadNumber(ini, "PsExcutePlusCpuMin", 10);
  s.psExcutePlusCpuMax = ReadNumber(ini, "PsExcutePlusCpuMax", 40);
  s.psExcuteMinusCpuMin = ReadNumber(ini, "PsExcuteMinusCpuMin", 60);
  s.psExcuteMinusCpuMax = ReadNumber(ini, "PsExcuteMinusCpuMax", 90);
  s.psExcuteMode = ReadNumber(ini, "PsExcuteMode", 0);
  s.psExcuteCheckTime = ReadNumber(ini, "PsExcuteCheckTime", 60);
  s.batchSummary = ReadNumber(ini, "BatchSummary", 0);
  return s;
}

void LoadStartSettings() {
  auto& ctx = CServerContext::GetInstance();
  g_numberProblems.clear();
  StartSettings s = ReadStartSettings();
  std::vector<std::string> problems;
  for (std::size_t b = 0, e; (e = g_numberProblems.find('\n', b)) != std::string::npos; b = e + 1)
    problems.push_back(g_numberProblems.substr(b, e - b));
  std::string uploadProblem;
  ReadUploadTimeLimit(&uploadProblem);
  if (!uploadProblem.empty()) problems.push_back(uploadProblem);
  for (auto& p : CheckPortSettings()) problems.push_back(std::move(p));
  // Said where whoever runs the server sees it, the log being off by default;
  // the file stays as its owner wrote it.
  for (const auto& line : problems) {
    WriteLog(line);
    std::fprintf(stderr, "Server.exe: %s\n", line.c_str());
  }
  if (s.maxProcessCnt < 1) {
    // With no place in the pool, reports would be queued and never run.
    const std::string line = format_str(
        "MaxProcessCnt[%d] is below 1: 1 report worker at a time is used", s.maxProcessCnt);
    WriteLog(line);
    std::fprintf(stderr, "Server.exe: %s\n", line.c_str());
    s.maxProcessCnt = 1;
  }
  ctx.m_nMaxProcessCnt = s.maxProcessCnt;
  ctx.m_nPsExcutePlusCpuMin = s.psExcutePlusCpuMin;
  ctx.m_nPsExcutePlusCpuMax = s.psExcutePlusCpuMax;
  ctx.m_nPsExcuteMinusCpuMin = s.psExcuteMinusCpuMin;
  ctx.m_nPsExcuteMinusCpuMax = s.psExcuteMinusCpuMax;
  ctx.m_nPsExcuteMode = s.psExcuteMode;
  ctx.m_nPsExcuteCheckTime = s.psExcuteCheckTime;
  ctx.m_nBatchSummary = s.batchSummary;
  ctx.m_bStartSettingsRead = true;
  // Documents may exist without the settings folder under it, and then a
  // file in the working directory's Settings is not looked at: whoever
  // reads the log learns which file was meant.
  if (const std::string path = GetServerIniPath(); !platform::paths::FileExists(path))
    WriteLog(format_str("Settings file %s does not exist: the defaults are used",
                        LogText(path).c_str()));
  WriteLog(format_str("PsExcutePlusCpuMin[%d]", s.psExcutePlusCpuMin));
  WriteLog(format_str("PsExcutePlusCpuMax[%d]", s.psExcutePlusCpuMax));
  WriteLog(format_str("PsExcuteMinusCpuMin[%d]", s.psExcuteMinusCpuMin));
  WriteLog(format_str("PsExcuteMinusCpuMax[%d]", s.psExcuteMinusCpuMax));
  WriteLog(format_str("PsExcuteMode[%d]", s.psExcuteMode));
  WriteLog(format_str("PsExcuteCheckTime[%d]", s.psExcuteCheckTime));
  WriteLog(format_str("SummaryBath[%d]", s.batchSummary));
}

bool ReportUnreadableSettings(const char* consequence) {
  const std::string path = GetServerIniPath();
  const std::string why = platform::ini::ReadProblem(path);
  if (why.empty()) return false;
  const std::string line =
      format_str("Settings file %s %s: %s", LogText(path).c_str(), why.c_str(), consequence);
  WriteLog(line);
  std::fprintf(stderr, "Server.exe: %s\n", line.c_str());
  return true;
}

void SaveServerConfig() {
  // A file that could not be read is not written either: it would lose what
  // its owner keeps in it.
  if (ReportUnreadableSettings("the configuration is not saved")) return;
  const CIni ini(GetServerIniPath());
  // Only what the file holds is written back: a default written here would
  // read as the user's choice at the next start (a missing Drive became
  // "d:", which no folder is, and the export went elsewhere).
  auto held = [&](const char* key) { return platform::ini::Read(ini.Path(), kConfig, key); };
  // A value that could not be written is said (the resource-monitor values
  // of this run would be lost).
  std::string failed;
  int failure = 0;
  auto write = [&](const char* key, const std::string& value) {
    errno = 0;
    if (ini.WriteString(kConfig, key, value)) return;
    if (failure == 0) failure = errno;
    failed += std::string(failed.empty() ? "" : ", ") + key;
  };
  for (const char* key : {"ServerPort", "CientPort", "Drive", "MaxProcessCnt"}) {
    if (const auto value = held(key)) write(key, *value);
  }
  if (const auto sortby = held("Sortby"))
    write("Sortby", std::to_string(std::atoi(sortby->c_str())));

  // Without a Start in this process the values in memory were never read;
  // the file's own values are kept then.
  auto& ctx = CServerContext::GetInstance();
  StartSettings s;
  if (ctx.m_bStartSettingsRead) {
    s.psExcutePlusCpuMin = ctx.m_nPsExcutePlusCpuMin;
    s.psExcutePlusCpuMax = ctx.m_nPsExcutePlusCpuMax;
    s.psExcuteMinusCpuMin = ctx.m_nPsExcuteMinusCpuMin;
    s.psExcuteMinusCpuMax = ctx.m_nPsExcuteMinusCpuMax;
    s.psExcuteMode = ctx.m_nPsExcuteMode;
    s.psExcuteCheckTime = ctx.m_nPsExcuteCheckTime;
  } else {
    s = ReadStartSettings();
  }
  // A value the server could not take (and used a default for) stays in the
  // file as its owner wrote it.
  auto keep = [&](const char* key, std::int32_t value) {
    char buf[kConfigValueMax + 1] = {};
    ini.GetConfigString(kConfig, key, buf, sizeof buf);
    if (buf[0] == '\0' || !LeadingNumber(buf)) return;
    write(key, std::to_string(value));
  };
  keep("PsExcutePlusCpuMin", s.psExcutePlusCpuMin);
  keep("PsExcutePlusCpuMax", s.psExcutePlusCpuMax);
  keep("PsExcuteMinusCpuMin", s.psExcuteMinusCpuMin);
  keep("PsExcuteMinusCpuMax", s.psExcuteMinusCpuMax);
  keep("PsExcuteMode", s.psExcuteMode);
  keep("PsExcuteCheckTime", s.psExcuteCheckTime);
  if (!failed.empty()) {
    const std::string line = format_str(
        "Settings file %s cannot be written (%s): not saved: %s", LogText(ini.Path()).c_str(),
        failure != 0 ? std::strerror(failure) : "it cannot be read", failed.c_str());
    WriteLog(line);
    std::fprintf(stderr, "Server.exe: %s\n", line.c_str());
  }
}

void WriteStartStopMsg(int kind) {
  const std::string path = GetStartStopIniPath();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char text[80] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d    %X", &tm);
  const char* key = kind == 1 ? "Start" : kind == 0 ? "Stop" : "init";
  errno = 0;
  if (!platform::ini::WriteString(path, kConfig, key, text)) {
    const int e = errno;
    WriteLog(format_str("%s stamp not written to %s : %s", key, LogText(path).c_str(),
                        e != 0 ? std::strerror(e) : "it cannot be read"));
  }
}

}  // namespace server
