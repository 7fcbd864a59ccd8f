#include "core/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/log.h"
#include "core/context.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace server {
namespace {

constexpr const char* kConfig = "CONFIG";
constexpr std::size_t kConfigValueMax = 64;

std::int32_t ReadNumber(const CIni& ini, const char* key, std::int32_t dflt) {
  char buf[kConfigValueMax + 1] = {};
  ini.GetConfigString(kConfig, key, buf, sizeof buf);
  if (buf[0] == '\0') return dflt;
  return static_cast<std::int32_t>(std::strtoul(buf, nullptr, 10));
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

int ReadServerPort() {
  return std::atoi(
      platform::ini::GetString(GetServerIniPath(), kConfig, "ServerPort", "3000").c_str());
}

int ReadClientPort() {
  return std::atoi(
      platform::ini::GetString(GetServerIniPath(), kConfig, "CientPort", "3500").c_str());
}

std::string ReadListenAddress() {
  return platform::ini::GetString(GetServerIniPath(), kConfig, "ListenAddress", "127.0.0.1");
}

std::string ReadAllowedClients() {
  return platform::ini::GetString(GetServerIniPath(), kConfig, "AllowedClients", "127.0.0.1");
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
  StartSettings s = ReadStartSettings();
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
      format_str("Settings file %s %s: %s", path.c_str(), why.c_str(), consequence);
  WriteLog(line);
  std::fprintf(stderr, "Server.exe: %s\n", line.c_str());
  return true;
}

void SaveServerConfig() {
  // A file that could not be read is not written either: it would lose what
  // its owner keeps in it.
  if (ReportUnreadableSettings("the configuration is not saved")) return;
  const CIni ini(GetServerIniPath());
  const std::string drive = ini.GetString(kConfig, "Drive", "d:");
  const std::string serverPort = ini.GetString(kConfig, "ServerPort", "3000");
  const std::string clientPort = ini.GetString(kConfig, "CientPort", "3500");
  const std::string maxProcess = ini.GetString(kConfig, "MaxProcessCnt", "5");
  const std::string sortby = ini.GetString(kConfig, "Sortby", "0");
  ini.WriteString(kConfig, "ServerPort", serverPort);
  ini.WriteString(kConfig, "CientPort", clientPort);
  ini.WriteString(kConfig, "Drive", drive);
  ini.WriteString(kConfig, "MaxProcessCnt", maxProcess);
  ini.WriteString(kConfig, "Sortby", std::to_string(std::atoi(sortby.c_str())));

  // Without a Start in this process the values in memory were never read;
  // the file's own values (or the defaults) are kept then.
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
  ini.WriteString(kConfig, "PsExcutePlusCpuMin", std::to_string(s.psExcutePlusCpuMin));
  ini.WriteString(kConfig, "PsExcutePlusCpuMax", std::to_string(s.psExcutePlusCpuMax));
  ini.WriteString(kConfig, "PsExcuteMinusCpuMin", std::to_string(s.psExcuteMinusCpuMin));
  ini.WriteString(kConfig, "PsExcuteMinusCpuMax", std::to_string(s.psExcuteMinusCpuMax));
  ini.WriteString(kConfig, "PsExcuteMode", std::to_string(s.psExcuteMode));
  ini.WriteString(kConfig, "PsExcuteCheckTime", std::to_string(s.psExcuteCheckTime));
}

void WriteStartStopMsg(int kind) {
  const std::string path = GetStartStopIniPath();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char text[80] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d    %X", &tm);
  const char* key = kind == 1 ? "Start" : kind == 0 ? "Stop" : "init";
  platform::ini::WriteString(path, kConfig, key, text);
}

}  // namespace server
