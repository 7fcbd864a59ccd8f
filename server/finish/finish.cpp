#include "server/finish/finish.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/zip.h"
#include "server/base/log.h"
#include "server/base/whole_number.h"
#include "server/core/context.h"
#include "server/core/settings.h"
#include "server/worker/model_folder.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using platform::Clock;

constexpr const char* kConfig = "Config";

// The folder part of a path as the workers write it: up to its last slash
// (either kind); empty when there is none.
std::string FolderPart(const std::string& path) {
  const auto pos = path.find_last_of("/\\");
  return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string NamePart(const std::string& path) {
  return std::string(platform::paths::FileNamePart(path));
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// Whether the upload settings carry a value whole: each value stands on one
// line of a profile, so a control character cannot be carried (a line break
// would add keys of its own, a forged file path to send); the uploader would
// take the value cut short.
bool IniCarries(const std::string& text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A value as written after '=', for one IniCarries passes: the profile reader
// trims a value and takes one pair of matching quotes off it, so a value with
// a blank at an end (a password, a remote folder), or one wrapped in quotes,
// goes inside a pair of double quotes and reads back whole.
std::string IniValue(const std::string& text) {
  const bool blankEdge = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  const bool wrapped = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                       text.back() == text.front();
  return blankEdge || wrapped ? "\"" + text + "\"" : text;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(list);
  while (std::getline(in, piece, ';')) {
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

std::string UploadIniText(const FTPInfo& ftp, const std::string& summaryPath) {
  auto field = [](const std::uint8_t* f, std::size_t n) { return IniValue(FieldText(f, n)); };
  std::string t = "[Config]\n";
  t += "FTPUploadfile=1\n";
  t += "FTPIP=" + field(ftp.FTP_IP, sizeof ftp.FTP_IP) + "\n";
  t += "FTPPort=" + std::to_string(ftp.FTP_Port) + "\n";
  t += "FTPID=" + field(ftp.FTP_ID, sizeof ftp.FTP_ID) + "\n";
  t += "FTPPW=" + field(ftp.FTP_PW, sizeof ftp.FTP_PW) + "\n";
  t += "FTPUploadPath=" + field(ftp.FTP_UploadPath, sizeof ftp.FTP_UploadPath) + "\n";
  t += "FTPPassive=" + std::to_string(ftp.FTP_Passive) + "\n";
  t += "ReportFTPFullPath=\n";
  t += "SummaryReportFTPFullPath=" + IniValue(summaryPath) + "\n";
  return t;
}

std::uint64_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Deletes the entries of an opened folder, then the folder; no link is
// followed (links are removed as entries).
void RemoveTreeAt(int parentFd, const char* name) {
  const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    ::fchmod(fd, 0700);  // a folder without write access would keep its entries
    if (DIR* dir = ::fdopendir(fd)) {
      while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        struct stat st {};
        if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
          RemoveTreeAt(fd, entry.c_str());
        } else {
          ::unlinkat(fd, entry.c_str(), 0);
        }
      }
      ::closedir(dir);  // also closes fd
    } else {
      ::close(fd);
    }
  }
  ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// The folder for the zip, as the first upload list names it, when it is the
// report's own model folder `model` (a real path, checked) or a folder below
// it reached without a link: the zip and the upload settings, which hold the
// FTP password, are written there and go with the model folder. Any other
// folder (the working folder, Settings, TEMP, one outside) is refused, and
// `why` says why. A relative folder is taken from the working folder.
std::optional<std::string> ZipFolderInside(const std::string& folderText, const std::string& model,
                                           const std::string& work, std::string* why) {
  fs::path p(folderText);
  if (p.is_relative()) p = fs::path(work) / p;
  p = p.lexically_normal();
  // The folder may be spelled from the model folder's real path or from the
  // working folder as the worker wrote it.
  std::error_code ec;
  const fs::path realWork = fs::canonical(work, ec);
  fs::path rest;
  bool below = false;
  auto tryBase = [&](const fs::path& base) {
    if (below || base.empty()) return;
    const fs::path rel = p.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return;
    rest = rel;
    below = true;
  };
  tryBase(fs::path(model));
  if (!ec) {
    const fs::path modelRel = fs::path(model).lexically_relative(realWork);
    tryBase((fs::path(work).lexically_normal() / modelRel).lexically_normal());
  }
  if (!below) {
    *why = "it is not the report's model folder " + model + " nor a folder inside it";
    return std::nullopt;
  }
  fs::path at(model);
  for (const auto& part : rest) {
    if (part.empty() || part == ".") continue;
    at /= part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      *why = at.string() + " does not exist";
      return std::nullopt;
    }
    if (S_ISLNK(st.st_mode)) {
      *why = at.string() + " is a link";
      return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
      *why = at.string() + " is not a folder";
      return std::nullopt;
    }
  }
  return at.string();
}

// A stop of the server by the user (not a keep-alive restart of the core).
bool ServerStopped() {
  auto& ctx = CServerContext::GetInstance();
  return !ctx.m_bServerRun.load() && !ctx.m_bKeepAliveRestart.load();
}

// Waits for a child in short slices; true when it ended within `limit`
// (no limit when nullopt). With `untilStop` a stop of the server ends the
// wait too.
bool WaitChild(platform::ChildProcess& child, std::optional<Clock::Duration> limit,
               bool untilStop) {
  const auto slice = std::chrono::milliseconds(500);
  const auto deadline = limit ? Clock::Now() + *limit : Clock::TimePoint::max();
  for (;;) {
    const auto now = Clock::Now();
    if (now >= deadline) return !child.Running();
    const auto step = std::min<Clock::Duration>(
        slice, std::chrono::duration_cast<Clock::Duration>(deadline - now));
    if (child.WaitFor(step)) return true;
    if (untilStop && ServerStopped()) return false;
  }
}

}  // namespace

FinishEnvironment DefaultFinishEnvironment() {
  FinishEnvironment env;
  env.uploaderPath = platform::paths::Join(platform::ProgramFolder(), "Logferry.exe");
  env.workerPath =
      platform::paths::Join(CServerContext::GetInstance().GetWorkingDirectory(), "tovanwork.exe");
  const int seconds = ReadUploadTimeLimit();
  env.uploadLimit = std::chrono::seconds(seconds);
  return env;
}

ReportFinishData TakeReportFinishData(std::int32_t reportId) {
  auto& ctx = CServerContext::GetInstance();
  std::lock_guard<CServerContext> lock(ctx);
  ReportFinishData data;
  data.reportId = reportId;
  if (auto it = ctx.m_mapModelPath.find(reportId); it != ctx.m_mapModelPath.end()) {
    data.hasModelEntry = true;
    for (const auto& [mobile, path] : it->second) data.modelPaths.push_back(path);
    ctx.m_mapModelPath.erase(it);
  }
  if (auto it = ctx.m_mapFTPInfo.find(reportId); it != ctx.m_mapFTPInfo.end()) {
    data.ftp = it->second;
    ctx.m_mapFTPInfo.erase(it);
  }
  return data;
}

std::optional<std::string> ModelFolderInside(const std::string& modelPath,
                                             const std::string& workFolder) {
  // Asked again here: a folder may have become one the server keeps files
  // in (a live log copy) since the worker named it.
  return CheckModelFolder(workFolder, modelPath);
}

int LoadPrecontionIni(const ReportFinishData& data, const std::string& workFolder) {
  if (!data.hasModelEntry) return 0;
  for (const auto& path : data.modelPaths) {
    if (path == "ERROR") continue;
    const auto folder = ModelFolderInside(path, workFolder);
    if (!folder) continue;
    const std::string ini = platform::paths::Join(*folder, "PrecontionIni.ini");
    if (!platform::paths::FileExists(ini)) continue;
    for (const auto& name : platform::ini::SectionNames(ini)) {
      if (name.find("NR-1") != std::string::npos) return 2;
      if (name.find("ATT-1") != std::string::npos || name.find("VOL-1") != std::string::npos)
        return 1;
    }
  }
  return 0;
}

UploadFiles GetFTPUploadFile(FTPUploadJob& job, const ReportFinishData& data,
                             const std::string& workFolder) {
  const std::int32_t report = data.reportId;
  UploadFiles result;
  WriteLog(format_str("GetFTPUploadFile report id : %d", report));
  if (!data.hasModelEntry || !data.ftp) return result;
  const FTPInfo& ftp = *data.ftp;

  std::set<std::string> files;
  bool first = true;
  std::string firstIni;    // the upload list that names the zip's folder
  std::string firstModel;  // its model folder, checked: the zip is made in it
  // The summary's ".xml" twin is the server's guess: zipped when the worker
  // made it; every other file is one the worker named.
  std::set<std::string> guessed;
  for (const auto& path : data.modelPaths) {
    if (path == "ERROR") continue;
    const auto folder = ModelFolderInside(path, workFolder);
    if (!folder) {
      WriteLog(format_str("GetFTPUploadFile report id : %d, model folder refused : %s", report,
                          LogText(path).c_str()));
      continue;
    }
    const std::string ini = platform::paths::Join(*folder, "FTPInfoSetting.ini");
    WriteLog(format_str("GetFTPUploadFile report id : %d, strFTPIniFile : %s", report,
                        LogText(ini).c_str()));
    if (!platform::paths::FileExists(ini)) continue;
    WriteLog(format_str("GetFTPUploadFile report id : %d, bFTP = %d", report,
                        static_cast<int>(ftp.FTP_Uploadfile)));
    if (ftp.FTP_Uploadfile == 0) continue;
    result.uploadWanted = true;
    if (first) {
      first = false;
      firstIni = ini;
      firstModel = *folder;
      std::string f = platform::ini::GetString(ini, kConfig, "SummaryReportFTPFullPath", "");
      WriteLog(format_str("GetFTPUploadFile report id : %d, strReportFile : %s", report,
                          LogText(f).c_str()));
      job.m_strWorkingDirectory = FolderPart(f);
      if (job.m_strWorkingDirectory.empty()) {
        f = platform::ini::GetString(ini, kConfig, "ReportFTPFullPath", "");
        job.m_strWorkingDirectory = FolderPart(f);
      }
      WriteLog(format_str("GetFTPUploadFile report id : %d, m_strWorkingDirectory : %s", report,
                          LogText(job.m_strWorkingDirectory).c_str()));
      if (job.m_nPrecontionKind == 0 && !f.empty()) {
        files.insert(f);
        std::string xml = f;
        ReplaceAll(xml, ".xlsm", ".xml");
        ReplaceAll(xml, ".xlsx", ".xml");
        if (xml != f) guessed.insert(xml);
      }
    }
    for (const char* key : {"ReportFTPFullPath", "reportconfigFullPath"}) {
      for (auto& piece : SplitList(platform::ini::GetString(ini, kConfig, key, ""))) {
        files.insert(std::move(piece));
      }
    }
  }
  if (!result.uploadWanted) return result;
  for (const auto& g : guessed) {
    if (files.count(g) == 0 && platform::paths::FileExists(g)) files.insert(g);
  }

  // The client's FTP info goes to the uploader in the upload settings too: a
  // value it would take cut (another remote folder, another login) must not
  // be sent while the reply names the whole one.
  const struct {
    const char* key;
    std::string value;
    bool secret;
  } ftpValues[] = {
      {"FTPIP", FieldText(ftp.FTP_IP, sizeof ftp.FTP_IP), false},
      {"FTPID", FieldText(ftp.FTP_ID, sizeof ftp.FTP_ID), false},
      {"FTPPW", FieldText(ftp.FTP_PW, sizeof ftp.FTP_PW), true},
      {"FTPUploadPath", FieldText(ftp.FTP_UploadPath, sizeof ftp.FTP_UploadPath), false},
  };
  for (const auto& v : ftpValues) {
    if (IniCarries(v.value)) continue;
    result.outText = "ERROR";
    result.errorReason = format_str(
        "the FTP info's %s%s%s holds a control character, which the upload settings cannot "
        "carry",
        v.key, v.secret ? "" : " ", v.secret ? "" : v.value.c_str());
    return result;
  }

  // Without a folder for the zip there is nothing to send and no place of
  // the report's own to write the upload ini to.
  if (job.m_strWorkingDirectory.empty()) {
    result.outText = "ERROR";
    const std::string problem = platform::ini::ReadProblem(firstIni);
    result.errorReason =
        problem.empty()
            ? format_str(
                  "no folder for the zip: neither SummaryReportFTPFullPath nor "
                  "ReportFTPFullPath of %s names a file in a folder (%s)",
                  firstIni.c_str(),
                  FileSize(firstIni) == 0 ? "the file is empty" : "its paths have no folder part")
            : format_str("no folder for the zip: %s cannot be read: %s", firstIni.c_str(),
                         problem.c_str());
    return result;
  }
  // Nor can they carry a zip's path holding a control character: from such
  // a folder the uploader would take another file (the cut path) and be
  // told as done.
  if (!IniCarries(job.m_strWorkingDirectory)) {
    result.outText = "ERROR";
    result.errorReason = format_str(
        "the folder for the zip %s holds a control character, which the upload settings cannot "
        "carry",
        job.m_strWorkingDirectory.c_str());
    return result;
  }
  // The zip and the upload settings (with the password) are written only in
  // the report's own model folder, which goes when the report is done: a
  // list naming any other folder (cut at a line break in the folder's name,
  // or naming the working folder, Settings, TEMP or a folder outside) gets
  // nothing written there.
  {
    std::string why;
    const auto inside = ZipFolderInside(job.m_strWorkingDirectory, firstModel, workFolder, &why);
    if (!inside) {
      result.outText = "ERROR";
      result.errorReason =
          format_str("the folder for the zip %s, named by %s, is refused: %s",
                     job.m_strWorkingDirectory.c_str(), firstIni.c_str(), why.c_str());
      return result;
    }
    job.m_strWorkingDirectory = *inside;
  }
  const std::string& folder = job.m_strWorkingDirectory;
  result.iniPath = format_str("%s/FTPInfoSetting_%d.ini", folder.c_str(), report);
  WriteLog(format_str("GetFTPUploadFile report id : %d, strNewIni : %s", report,
                      LogText(result.iniPath).c_str()));

  const std::string zip = format_str("%s/FTPReportFiles_%d.zip", folder.c_str(), report);
  bool made = false;
  {
    platform::ZipWriter writer;
    std::string error;
    // A report is told uploaded only with every file its worker named in
    // the zip: a zip short of one (or holding none) is not sent.
    std::string missing;
    std::size_t zipped = 0;
    if (writer.Create(zip, &error)) {
      for (const auto& file : files) {
        // The upload ini holds the password: it never travels in the zip.
        if ((NamePart(file) == NamePart(result.iniPath) && FolderPart(file) == folder) ||
            platform::paths::SameFile(file, result.iniPath)) {
          continue;
        }
        std::string why;
        if (writer.AddFile(file, NamePart(file), &why)) {
          ++zipped;
          continue;
        }
        WriteLog(format_str("GetFTPUploadFile report id : %d, not zipped : %s (%s)", report,
                            LogText(file).c_str(), LogText(why).c_str()));
        if (missing.empty()) missing = file + " (" + why + ")";
      }
      if (!missing.empty()) {
        error = "the report file " + missing + " is not in it";
      } else if (zipped == 0) {
        error = "no report file to put in it";
      } else {
        made = writer.Close(&error);
      }
    }
    if (!made) {
      // The writer discards what it gathered: nothing is written at `zip`.
      WriteLog(format_str("GetFTPUploadFile report id : %d, zip %s not made : %s", report,
                          LogText(zip).c_str(), LogText(error).c_str()));
      result.errorReason = format_str("zip %s not made : %s", zip.c_str(), error.c_str());
    }
  }
  std::string summary;
  if (made) {
    const std::uint64_t size = FileSize(zip);
    const auto stamps = ServerZipStamps();
    // A file of the name in the folder already (of an earlier server that
    // kept no stamp) is never replaced: the next stamp is taken.
    for (int tries = 0; tries < 100; ++tries) {
      const std::string stamp = stamps->Take(size, std::time(nullptr));
      const std::string moved = format_str("%s/%s_F%llu.zip", folder.c_str(), stamp.c_str(),
                                           static_cast<unsigned long long>(size));
      const int moveError = platform::paths::MoveNoReplace(zip, moved);
      if (moveError == 0) {
        summary = moved;
        result.zipPath = moved;
        result.outText = format_str(
            "%s/%s_F%llu.zip", FieldText(ftp.FTP_UploadPath, sizeof ftp.FTP_UploadPath).c_str(),
            stamp.c_str(), static_cast<unsigned long long>(size));
        break;
      }
      if (moveError != EEXIST) {
        result.errorReason = format_str("zip %s not moved to %s : %s", zip.c_str(), moved.c_str(),
                                        std::strerror(moveError));
        WriteLog(format_str("GetFTPUploadFile report id : %d, %s", report,
                            LogText(result.errorReason).c_str()));
        break;
      }
    }
    if (summary.empty()) {
      if (result.errorReason.empty()) {
        result.errorReason =
            format_str("zip %s not moved : every name tried was taken", zip.c_str());
        WriteLog(format_str("GetFTPUploadFile report id : %d, %s", report,
                            LogText(result.errorReason).c_str()));
      }
      ::unlink(zip.c_str());
    }
  }
  if (result.outText.empty()) result.outText = "ERROR";
  if (!WritePrivateFile(result.iniPath, UploadIniText(ftp, summary))) {
    const int e = errno;
    WriteLog(format_str("GetFTPUploadFile report id : %d, strNewIni write fail", report));
    result.errorReason = format_str("the upload settings %s cannot be written : %s",
                                    result.iniPath.c_str(), std::strerror(e));
    result.iniPath.clear();
    result.outText = "ERROR";
  }
  if (result.outText == "ERROR" && result.errorReason.empty()) result.errorReason = "no zip made";
  return result;
}

std::string MakeTimeStamp() {
  return MakeTimeStamp(std::time(nullptr));
}

std::string MakeTimeStamp(std::time_t when) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  return format_str("%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
}

namespace {

constexpr std::size_t kStampLength = 14;

bool IsStamp(const std::string& text) {
  if (text.size() != kStampLength) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The time of a stamp's local second (the first of two, where a change of
// summer time repeats it); nullopt when it names none.
std::optional<std::time_t> StampTime(const std::string& stamp) {
  std::tm tm{};
  if (std::sscanf(stamp.c_str(), "%4d%2d%2d%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6) {
    return std::nullopt;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

}  // namespace

ZipStampBook::ZipStampBook(std::string stateFile, WallClock clock)
    : m_stateFile(std::move(stateFile)), m_clock(std::move(clock)) {
  if (!m_clock.now) m_clock.now = [] { return std::time(nullptr); };
  if (!m_clock.pause) {
    m_clock.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  }
  char buf[kStampLength + 2] = {};
  // Only a regular file, and only its first bytes: nothing here may hold up
  // the start of a finishing step.
  const int fd = ::open(m_stateFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd >= 0) {
    struct stat st {};
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!IsStamp(text)) {
      WriteLog(format_str("Zip stamp file %s holds no stamp: it is written anew",
                          LogText(m_stateFile).c_str()));
    } else if (text > MakeTimeStamp(std::time(nullptr) + 24 * 60 * 60)) {
      // A stamp from a clock that was far ahead would hold every later
      // name at that date.
      WriteLog(format_str("Zip stamp file %s names %s, past tomorrow: it is not followed",
                          LogText(m_stateFile).c_str(), LogText(text).c_str()));
    } else {
      m_before = text;
      m_last = text;
    }
  }
}

bool ZipStampBook::Keep(const std::string& stamp) {
  platform::paths::MakeFolders(FolderPart(m_stateFile));
  if (WritePrivateFile(m_stateFile, stamp + "\n")) {
    if (m_unkept) {
      m_unkept = false;
      WriteLog(format_str("Zip stamp file %s written again: stamps are kept",
                          LogText(m_stateFile).c_str()));
    }
    return true;
  }
  if (!m_unkept) {
    m_unkept = true;
    const int e = errno;  // before the escaping allocates
    WriteLog(format_str(
        "Zip stamp file %s cannot be written (%s): no stamp is kept for a restart, so each "
        "zip stamp is given out only once the clock has passed its second",
        LogText(m_stateFile).c_str(), std::strerror(e)));
  }
  return false;
}

std::string ZipStampBook::Take(std::uint64_t size, std::time_t now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string nowStamp = MakeTimeStamp(now);
  if (nowStamp > m_floor) m_floor = nowStamp;
  m_taken.erase(m_taken.begin(), m_taken.lower_bound(m_floor));
  std::time_t t = now;
  std::string stamp = nowStamp;
  // Bounded: each pass moves on by at least a second, and the bounds lie at
  // most a day ahead of the clock, unless the clock itself was set back.
  for (int pass = 0; pass < 10'000'000; ++pass) {
    if (stamp < m_floor || (!m_before.empty() && stamp <= m_before)) {
      const std::string& bound = std::max(m_floor, m_before);
      t = std::max<std::time_t>(t + 1, StampTime(bound).value_or(t + 1));
    } else if (const auto it = m_taken.find(stamp);
               it != m_taken.end() && it->second.count(size) != 0) {
      ++t;
    } else {
      break;
    }
    stamp = MakeTimeStamp(t);
  }
  m_taken[stamp].insert(size);
  // A stamp at or below the last one given out needs no keeping: the file
  // holds a later one, or none is kept and the clock has passed it.
  if (stamp > m_last && !Keep(stamp)) {
    // Not kept: given out once its second is over, so that a restart, which
    // gives out no stamp below its clock, cannot give it again. The lock is
    // held meanwhile: the stamps behind it wait their turn. A clock set back
    // far is not waited for.
    constexpr std::time_t kLongestWait = 10;
    const std::time_t from = m_clock.now();
    for (;;) {
      const std::time_t clock = m_clock.now();
      if (MakeTimeStamp(clock) > stamp) break;
      if (clock - from > kLongestWait || StampTime(stamp).value_or(clock) - clock > kLongestWait) {
        WriteLog(
            format_str("Zip stamp %s given out before the clock has passed it (the clock "
                       "stands at %s): a restart may give it again",
                       stamp.c_str(), MakeTimeStamp(clock).c_str()));
        break;
      }
      m_clock.pause();
    }
  }
  if (stamp > m_last) m_last = stamp;
  return stamp;
}

std::shared_ptr<ZipStampBook> ServerZipStamps() {
  static std::mutex mutex;
  static std::shared_ptr<ZipStampBook> book;
  const std::string file = platform::paths::Join(
      CServerContext::GetInstance().GetWorkingDirectory(), "Settings/ZipStamp.txt");
  std::lock_guard<std::mutex> lock(mutex);
  // The working directory is set once by the program; a test sets its own.
  if (!book || book->StateFile() != file) book = std::make_shared<ZipStampBook>(file);
  return book;
}

bool DeleteFolderTree(const std::string& path) {
  if (path.empty()) return false;
  RemoveTreeAt(AT_FDCWD, path.c_str());
  return true;
}

UploaderRun StartUploader(const std::string& iniPath, const FinishEnvironment& env) {
  UploaderRun run;
  std::string ini = iniPath;
  while (ini.size() > 1 && (ini.back() == '/' || ini.back() == '\\')) ini.pop_back();
  platform::SpawnOptions options;
  options.workingDirectory = FolderPart(env.uploaderPath);
  options.extraEnvironment = env.extraEnvironment;
  std::string error;
  auto child = platform::ChildProcess::Start(env.uploaderPath, {"-v2", ini}, options, &error);
  if (!child) {
    WriteLog(format_str("Logferry start fail : %s", LogText(error).c_str()));
    run.startError = error;
    return run;
  }
  run.started = true;
  run.ended = WaitChild(*child, env.uploadLimit, false);
  if (!run.ended) {
    WriteLog(format_str("Logferry did not end in time, ended : pid %d", child->Pid()));
    child->End(std::chrono::seconds(2));
    return run;
  }
  run.exit = child->Status();
  WriteLog(format_str("Logferry ended : pid %d, %s", child->Pid(),
                      platform::DescribeExit(run.exit).c_str()));
  return run;
}

namespace {

// A whole decimal number of int's range, blanks and a '+' before it allowed.
std::optional<int> ReadCode(const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && t.front() == '-') return std::nullopt;
  }
  return WholeNumber<std::int32_t>(t);
}

}  // namespace

UploadOutcome JudgeUpload(const UploaderRun& run, const std::optional<std::string>& codeText) {
  constexpr std::int32_t kAborted = 17;
  UploadOutcome out;
  if (!run.started) {
    out.status = kAborted;
    out.logLine = "FTP Upload Fail(Logferry could not start: " + LogText(run.startError) +
                  "; nothing was sent: transfer aborted)";
    return out;
  }
  if (!run.ended) {
    // Past its limit or stopped with the server: ended here.
    const UploadVerdict v = UploadStatusForCode(426);
    out.status = v.status;
    out.logLine = v.logLine;
    return out;
  }
  const std::string how = platform::DescribeExit(run.exit);
  if (run.exit.signaled) {
    out.status = kAborted;
    out.logLine = "FTP Upload Fail(Logferry ended by " + how +
                  "; nothing is known to be sent: " + "transfer aborted)";
    return out;
  }
  if (!codeText) {
    out.status = kAborted;
    out.logLine = "FTP Upload Fail(Logferry ended with " + how +
                  " and left no FTP Error Code; nothing is known to be sent: transfer aborted)";
    return out;
  }
  const std::optional<int> code = ReadCode(*codeText);
  if (!code) {
    out.status = kAborted;
    out.logLine = "FTP Upload Fail(Logferry ended with " + how + " and left FTP Error Code \"" +
                  LogText(*codeText) + "\", which is no number: transfer aborted)";
    return out;
  }
  const UploadVerdict v = UploadStatusForCode(*code);
  out.status = v.status;
  if (v.logLine != nullptr) out.logLine = v.logLine;
  return out;
}

UploadVerdict UploadStatusForCode(int code) {
  switch (code) {
    case 426:
      return {17, "FTP Upload Fail(426: transfer aborted)"};
    case 530:
      return {18, "FTP Upload Fail(530: login failed)"};
    case 550:
      return {19, "FTP Upload Fail(550: permission denied)"};
    case 552:
      return {20, "17: FTP Upload Fail(552: insufficient storage space in system)"};
    default:
      return {10, nullptr};
  }
}

void CleanTempSideFiles(const std::string& workFolder) {
  static const char* const kMarkers[] = {"SMSPair",         "CheckReverse",     "ReportName",
                                         "ReportStartDate", "velkCreateReport", "velkParsing"};
  const std::string temp = platform::paths::Join(workFolder, "TEMP");
  // Log copies share TEMP with the side files, and a log's name may hold a
  // marker too: a copy (its name holds ".drm", or a live report uses it)
  // is never a side file.
  std::set<std::string> copies;
  {
    auto& ctx = CServerContext::GetInstance();
    std::lock_guard<CServerContext> lock(ctx);
    for (const auto& [path, use] : ctx.m_mapCopyInUse) copies.insert(path);
  }
  const int fd = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool marked = false;
    for (const char* m : kMarkers) marked = marked || name.find(m) != std::string::npos;
    if (!marked) continue;
    if (name.find(".drm") != std::string::npos ||
        copies.count(platform::paths::Join(temp, name)) != 0)
      continue;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    ::unlinkat(fd, name.c_str(), 0);
  }
  ::closedir(dir);
}

void AfterReportFinish(std::int32_t reportId, const FinishEnvironment& env) {
  auto& ctx = CServerContext::GetInstance();
  const std::string work = ctx.GetWorkingDirectory();
  const ReportFinishData data = TakeReportFinishData(reportId);

  FTPUploadJob job;
  job.m_nPrecontionKind = LoadPrecontionIni(data, work);
  const UploadFiles upload = GetFTPUploadFile(job, data, work);
  // A report the client was told not uploaded ("ERROR", or an upload that
  // failed) keeps its model folders: deleting them would lose the only copy
  // of its files, the zip among them.
  bool keepModels = false;
  if (upload.uploadWanted) {
    keepModels = upload.outText == "ERROR";
    std::int32_t status = 10;
    std::string message = upload.outText;
    if (message == "ERROR") {
      // Every "ERROR" the client hears has its reason in the log.
      WriteLog(format_str("GetFTPUploadFile report id : %d, upload reply ERROR : %s", reportId,
                          LogText(upload.errorReason).c_str()));
    }
    if (!upload.iniPath.empty()) {
      WriteLog("GetFTPUploadFile");
      const UploaderRun run = StartUploader(upload.iniPath, env);
      std::optional<std::string> codeText;
      if (run.started && run.ended) {
        codeText = platform::ini::Read(upload.iniPath, kConfig, "FTP Error Code");
      }
      // The ini holds the password: it goes as soon as its result is read.
      ::unlink(upload.iniPath.c_str());
      // An uploader that could not run, was ended, or left no readable code
      // has not sent the zip for sure: never told as done.
      const UploadOutcome outcome = JudgeUpload(run, codeText);
      if (!outcome.logLine.empty()) WriteLog(outcome.logLine);
      status = outcome.status;
      if (status != 10) keepModels = true;
    }
    ctx.SendForReport(BuildReply(CMD_STATUS, 0, reportId, 0, status, message));
  } else if (data.ftp && data.ftp->FTP_Uploadfile != 0 &&
             std::any_of(data.modelPaths.begin(), data.modelPaths.end(),
                         [](const std::string& p) { return p != "ERROR"; })) {
    // A client that asked for an upload hears of it: a run that left no
    // folder to use (refused, or without an upload list) was not told as a
    // failure, so it gets the reply of a zip not made.
    WriteLog(format_str("GetFTPUploadFile report id : %d, no model folder names files to upload",
                        reportId));
    WriteLog(
        format_str("GetFTPUploadFile report id : %d, upload reply ERROR : no model folder "
                   "names files to upload",
                   reportId));
    ctx.SendForReport(BuildReply(CMD_STATUS, 0, reportId, 0, 10, "ERROR"));
    keepModels = true;
  }

  if (data.hasModelEntry && !data.modelPaths.empty()) {
    for (const auto& path : data.modelPaths) {
      if (keepModels && !path.empty() && path != "ERROR") {
        WriteLog(format_str("Model folder kept, its report was not uploaded : %s",
                            LogText(path).c_str()));
        continue;
      }
      WriteLog(format_str("Delete model : %s", LogText(path).c_str()));
      if (path.empty()) {
        WriteLog("remove folder empty!!!");
        continue;
      }
      if (path == "ERROR") continue;
      if (const auto folder = ModelFolderInside(path, work)) {
        DeleteFolderTree(*folder);
      } else {
        WriteLog(format_str("Delete model refused, not inside the work folder : %s",
                            LogText(path).c_str()));
      }
    }
  }

  // Reports may finish side by side; the flag shows while any of them runs
  // its batch summary.
  static std::atomic<int> summaries{0};
  ctx.m_bFinishing = ++summaries > 0 ? 1 : 0;
  if (ctx.m_nBatchSummary.load() == 1) {
    platform::SpawnOptions options;
    options.workingDirectory = work;
    options.extraEnvironment = env.extraEnvironment;
    if (auto child = platform::ChildProcess::Start(env.workerPath, {}, options)) {
      WriteLog(format_str("***** Run batch summary program[%s]", LogText(env.workerPath).c_str()));
      if (!WaitChild(*child, std::nullopt, true)) child->End(std::chrono::seconds(2));
    }
  }
  ctx.m_bFinishing = --summaries > 0 ? 1 : 0;

  {
    std::lock_guard<CServerContext> lock(ctx);
    WriteLog("sendToDM( nReportID, 0x18, 0, 0 )");
    ctx.SendForReport(BuildFinalReply(reportId));
    ctx.ClearAutomationStop(reportId);
  }
  CleanTempSideFiles(work);
}

}  // namespace server
