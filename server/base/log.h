#pragma once

#include <concepts>
#include <cstdarg>
#include <string>
#include <string_view>

// The server's three log files. A line is written only while the marker file
// (platform::paths::CheckLogFile()) exists; each line also goes to the debug
// output. These functions are exported by name from the server program.
#define TOVAN_SERVER_API __attribute__((visibility("default")))

TOVAN_SERVER_API bool WriteLog(std::string text, bool append = true);
TOVAN_SERVER_API bool WriteUsageLog(std::string text, bool append = true);
TOVAN_SERVER_API bool WriteLog_TimeDiff(std::string text, bool append = true);

// printf-style formatting into an 8192-byte area: longer results are cut to
// 8191 characters. An empty format gives an empty string.
TOVAN_SERVER_API std::string format_str(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
TOVAN_SERVER_API std::string format_str_v(const char* format, va_list args);

// The program also exports `std::string format_str(std::string format, ...)`
// by name, for callers outside it. Its own code calls the template below
// instead: a variadic function cannot tell whether values came, and the
// template takes a format given without values as it is.
template <class S, class... Args>
requires std::same_as<S, std::string> std::string format_str(const S& format, Args... args) {
  if (format.empty()) return {};
  if constexpr (sizeof...(Args) == 0) {
    return format_str("%s", format.c_str());
  } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return format_str(format.c_str(), args...);
#pragma GCC diagnostic pop
  }
}

namespace server {

// Text from outside (a peer, a file, a child's standard error) as a log line
// may hold it: control characters (C0, DEL and the C1 set, also in their
// UTF-8 form) and bytes that are not part of well-formed UTF-8 become \xNN
// (one per byte), so such a text can neither split a line, nor steer a
// terminal that shows the log, nor hide what it says. Characters of other
// scripts stay as they are.
std::string LogText(std::string_view text);

}  // namespace server

namespace server::log {

// The version text of the file names, "v%d_%d_%d_%d".
std::string VersionText();
// Full paths of the three files of this process.
std::string GeneralLogPath();
std::string UsageLogPath();
std::string LatencyLogPath();

}  // namespace server::log
