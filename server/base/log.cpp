#include "server/base/log.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/paths.h"

#ifndef TOVAN_VERSION_MAJOR
#define TOVAN_VERSION_MAJOR 0
#define TOVAN_VERSION_MINOR 0
#define TOVAN_VERSION_PATCH 0
#define TOVAN_VERSION_TWEAK 0
#endif

namespace {

constexpr std::size_t kFormatArea = 8192;

// Shared by the three writers and never destroyed, so that a thread logging
// while the program ends finds it intact.
std::mutex& LogLock() {
  static auto* mu = new std::mutex;
  return *mu;
}

std::string FileName(const char* format) {
  char name[512];
  std::snprintf(name, sizeof name, format, server::log::VersionText().c_str(),
                static_cast<int>(::getpid()));
  return platform::paths::Join(platform::paths::LogFolder(), name);
}

constexpr const char* kGeneral = "Tovan_Server_%s[ProcessID_%d].log";
constexpr const char* kUsage = "Tovan_Server_Cpu_Memory_%s[ProcessID_%d].log";
constexpr const char* kLatency = "Tovan_Server_%s[ProcessID_%d]_Latency.log";

bool Write(const char* nameFormat, const std::string& text, bool append) {
  if (text.empty()) return false;
  std::lock_guard<std::mutex> lock(LogLock());
  const std::string marker = platform::paths::CheckLogFile();
  if (std::FILE* m = std::fopen(marker.c_str(), "r")) {
    std::fclose(m);
  } else {
    platform::DebugOutput("fopen_s r fail");
    return false;
  }
  platform::paths::MakeFolders(platform::paths::LogFolder());
  std::FILE* f = std::fopen(FileName(nameFormat).c_str(), append ? "a+" : "w");
  if (f == nullptr) return false;
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm tm{};
  ::localtime_r(&tv.tv_sec, &tm);
  const std::string line = format_str(
      "[%04d-%02d-%02d %02d:%02d:%02d.%03d]\t%s\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
      tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 1000), text.c_str());
  std::fwrite(line.data(), 1, line.size(), f);
  platform::DebugOutput(line);
  std::fclose(f);
  return true;
}

}  // namespace

bool WriteLog(std::string text, bool append) {
  return Write(kGeneral, text, append);
}
bool WriteUsageLog(std::string text, bool append) {
  return Write(kUsage, text, append);
}
bool WriteLog_TimeDiff(std::string text, bool append) {
  return Write(kLatency, text, append);
}

std::string format_str_v(const char* format, va_list args) {
  if (format == nullptr || *format == '\0') return {};
  char area[kFormatArea];
  std::vsnprintf(area, sizeof area, format, args);
  return area;
}

std::string format_str(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = format_str_v(format, args);
  va_end(args);
  return s;
}

// The overload with the format as a string, for callers outside the program
// (see the header). A format without conversions needs no values.
TOVAN_SERVER_API std::string format_str(std::string format, ...);
std::string format_str(std::string format, ...) {
  if (format.empty()) return {};
  va_list args;
  va_start(args, format);
  std::string s = format_str_v(format.c_str(), args);
  va_end(args);
  return s;
}

namespace server {

namespace {

// The length of the well-formed UTF-8 sequence at `i` that stands for a
// character other than a C1 control (U+0080 to U+009F), or 0.
std::size_t PrintableUtf8Length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = at(0);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (at(k) & 0x3Fu);
  }
  // Overlong forms, surrogates, past U+10FFFF, and the C1 controls.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp <= 0x9F) {
    return 0;
  }
  return n;
}

}  // namespace

std::string LogText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u < 0x7F) {
      out += text[i++];
      continue;
    }
    if (u >= 0x80) {
      // Characters of other scripts stay readable; a byte that is no part
      // of one (or a control of the C1 set) is written as a number.
      if (const std::size_t n = PrintableUtf8Length(text, i); n != 0) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    out += "\\x";
    out += kHex[u >> 4];
    out += kHex[u & 0xF];
    ++i;
  }
  return out;
}

}  // namespace server

namespace server::log {

std::string VersionText() {
  char v[64];
  std::snprintf(v, sizeof v, "v%d_%d_%d_%d", TOVAN_VERSION_MAJOR, TOVAN_VERSION_MINOR,
                TOVAN_VERSION_PATCH, TOVAN_VERSION_TWEAK);
  return v;
}

std::string GeneralLogPath() {
  return FileName(kGeneral);
}
std::string UsageLogPath() {
  return FileName(kUsage);
}
std::string LatencyLogPath() {
  return FileName(kLatency);
}

}  // namespace server::log
