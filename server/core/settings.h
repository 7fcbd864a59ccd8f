#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace server {

// TovanServer.ini: <Documents>/Quenby/Tovan/Settings/TovanServer.ini, or
// <work>/Settings/TovanServer.ini when no Documents folder is available.
// With createFolders the three Documents sub-folders are created first.
std::string GetServerIniPath(bool createFolders = false);
// <work>/Settings/StartStoppMsg.ini.
std::string GetStartStopIniPath();

// Thin wrapper over one ini file, read afresh at each call.
class CIni {
 public:
  CIni() = default;
  explicit CIni(const std::string& path) { SetPath(path.c_str()); }
  virtual ~CIni() = default;

  // A null path empties the kept path.
  void SetPath(const char* path);
  const std::string& Path() const { return m_path; }

  // Reads key of section "CONFIG", whatever `section` says. Writes at most 64
  // bytes of the value into dest (never splitting a UTF-8 character; dest must
  // hold destSize bytes, 65 by contract) and terminates it; returns the value's
  // length capped at 64. A null key reads nothing and returns 0.
  int GetConfigString(const char* section, const char* key, char* dest,
                      std::size_t destSize = 65) const;
  // "1" for a non-zero value, else "0"; 0 with a null section or key.
  int WriteBool(const char* section, const char* key, int value) const;
  bool WriteString(const char* section, const char* key, const std::string& value) const;
  // With a buffer: the double-zero-terminated list of section names (cut to
  // size) and the count of characters written before the final zero. With a
  // null buffer: the size a buffer needs.
  int GetSectionNames(char* buffer, int size) const;
  std::vector<std::string> GetSectionNameList() const;
  // The value, or the default (empty when null) for a missing key or a null
  // section or key.
  std::string GetString(const char* section, const char* key, const char* defaultValue) const;

 private:
  std::string m_path;
};

// [CONFIG] ServerPort (default 3000): its leading number, -1 when that does
// not fit in an int (never a port that wrapped round). The text as written,
// for messages.
int ReadServerPort();
std::string ReadServerPortText();
// [CONFIG] CientPort (default 3500): the first worker port; a value that is
// not a number from 1 to 64536 gives 3500.
int ReadClientPort();
// What is wrong with CientPort, ListenAddress and AllowedClients, one line
// each with what is used instead.
std::vector<std::string> CheckPortSettings();
// [CONFIG] ListenAddress: the local address the collection-client listener
// binds to (default "127.0.0.1"; "0.0.0.0" for every address).
std::string ReadListenAddress();
// [CONFIG] AllowedClients: addresses from which a collection client is
// accepted (default "127.0.0.1"; separated by commas, semicolons or blanks).
std::string ReadAllowedClients();

// [CONFIG] UploadTimeLimit: the seconds an upload may take, 1 to 86400
// (default 600). A value outside that range, or no number, gives the default
// and, with `problem`, the line that says so.
constexpr std::int32_t kDefaultUploadTimeLimit = 600;
constexpr std::int32_t kMaxUploadTimeLimit = 86400;
std::int32_t ReadUploadTimeLimit(std::string* problem = nullptr);

struct StartSettings {
  std::int32_t maxProcessCnt = 5;
  std::int32_t psExcutePlusCpuMin = 10;
  std::int32_t psExcutePlusCpuMax = 40;
  std::int32_t psExcuteMinusCpuMin = 60;
  std::int32_t psExcuteMinusCpuMax = 90;
  std::int32_t psExcuteMode = 0;
  std::int32_t psExcuteCheckTime = 60;
  std::int32_t batchSummary = 0;
};
// Reads the settings that Start uses (leading decimal digits count; a
// non-empty value without them is 0; empty or missing gives the default).
StartSettings ReadStartSettings();
// ReadStartSettings into CServerContext, with the seven log lines of Start;
// says in the log when there is no settings file and the defaults are used.
void LoadStartSettings();

// When TovanServer.ini exists but cannot be read (a folder, too large, no
// permission), says so on standard error and in the log, with `consequence`,
// and returns true.
bool ReportUnreadableSettings(const char* consequence);

// Normalises TovanServer.ini when the server window closes: keys the file
// holds are written back in their normal form; a key it does not hold stays
// out (a default is never written for the user). A file that cannot be read
// is reported and left alone.
void SaveServerConfig();
// 1 "Start", 0 "Stop", anything else "init": the local time into
// StartStoppMsg.ini.
void WriteStartStopMsg(int kind);

}  // namespace server
