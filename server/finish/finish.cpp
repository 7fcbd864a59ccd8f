#include "finish/finish.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "base/log.h"
#include "core/context.h"
#include "core/settings.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/zip.h"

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

// A value written into the upload ini: a line break from outside input must
// not add keys of its own (a forged file path to send), so the value ends at
// the first control character.
std::string IniValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) break;
    out += c;
  }
  return out;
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

// Writes the whole file through a private sibling (created 0600) and a
// rename, so that the password is never readable by others, not even for a
// moment, and a link at the target is replaced, never followed.
bool WritePrivateFile(const std::string& path, const std::string& content) {
  std::string tmpl = path + ".XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  bool ok = true;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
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

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
  const std::string limit =
      platform::ini::GetString(GetServerIniPath(), "CONFIG", "UploadTimeLimit",
                               std::to_string(kDefaultUploadTimeLimitSeconds));
  int seconds = std::atoi(limit.c_str());
  if (seconds <= 0) seconds = kDefaultUploadTimeLimitSeconds;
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
  if (modelPath.empty() || workFolder.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path work = fs::canonical(workFolder, ec);
  if (ec) return std::nullopt;
  fs::path p = fs::path(modelPath).lexically_normal();
  if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
  fs::path rel;
  if (p.is_relative()) {
    rel = p;
  } else {
    // Either spelling of the work folder names it.
    for (const fs::path& base : {fs::path(workFolder).lexically_normal(), work}) {
      const fs::path r = p.lexically_relative(base);
      if (!r.empty() && *r.begin() != "..") {
        rel = r;
        break;
      }
    }
  }
  rel = rel.lexically_normal();
  if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
  fs::path cur = work;
  for (const auto& part : rel) {
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    cur /= part;
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  }
  return cur.string();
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
  for (const auto& path : data.modelPaths) {
    if (path == "ERROR") continue;
    const auto folder = ModelFolderInside(path, workFolder);
    if (!folder) {
      WriteLog(format_str("GetFTPUploadFile report id : %d, model folder refused : %s", report,
                          path.c_str()));
      continue;
    }
    const std::string ini = platform::paths::Join(*folder, "FTPInfoSetting.ini");
    WriteLog(
        format_str("GetFTPUploadFile report id : %d, strFTPIniFile : %s", report, ini.c_str()));
    if (!platform::paths::FileExists(ini)) continue;
    WriteLog(format_str("GetFTPUploadFile report id : %d, bFTP = %d", report,
                        static_cast<int>(ftp.FTP_Uploadfile)));
    if (ftp.FTP_Uploadfile == 0) continue;
    result.uploadWanted = true;
    if (first) {
      first = false;
      std::string f = platform::ini::GetString(ini, kConfig, "SummaryReportFTPFullPath", "");
      WriteLog(
          format_str("GetFTPUploadFile report id : %d, strReportFile : %s", report, f.c_str()));
      job.m_strWorkingDirectory = FolderPart(f);
      if (job.m_strWorkingDirectory.empty()) {
        f = platform::ini::GetString(ini, kConfig, "ReportFTPFullPath", "");
        job.m_strWorkingDirectory = FolderPart(f);
      }
      WriteLog(format_str("GetFTPUploadFile report id : %d, m_strWorkingDirectory : %s", report,
                          job.m_strWorkingDirectory.c_str()));
      if (job.m_nPrecontionKind == 0 && !f.empty()) {
        files.insert(f);
        std::string xml = f;
        ReplaceAll(xml, ".xlsm", ".xml");
        ReplaceAll(xml, ".xlsx", ".xml");
        files.insert(xml);
      }
    }
    for (const char* key : {"ReportFTPFullPath", "reportconfigFullPath"}) {
      for (auto& piece : SplitList(platform::ini::GetString(ini, kConfig, key, ""))) {
        files.insert(std::move(piece));
      }
    }
  }
  if (!result.uploadWanted) return result;

  // Without a folder for the zip there is nothing to send and no place of
  // the report's own to write the upload ini to.
  if (job.m_strWorkingDirectory.empty()) {
    result.outText = "ERROR";
    return result;
  }
  const std::string& folder = job.m_strWorkingDirectory;
  result.iniPath = format_str("%s/FTPInfoSetting_%d.ini", folder.c_str(), report);
  WriteLog(format_str("GetFTPUploadFile report id : %d, strNewIni : %s", report,
                      result.iniPath.c_str()));

  const std::string zip = format_str("%s/FTPReportFiles_%d.zip", folder.c_str(), report);
  bool made = false;
  {
    platform::ZipWriter writer;
    if (writer.Create(zip)) {
      for (const auto& file : files) {
        // The upload ini holds the password: it never travels in the zip.
        if ((NamePart(file) == NamePart(result.iniPath) && FolderPart(file) == folder) ||
            SameFile(file, result.iniPath)) {
          continue;
        }
        writer.AddFile(file, NamePart(file));
      }
      made = writer.Close();
    }
  }
  std::string summary;
  if (made) {
    const std::uint64_t size = FileSize(zip);
    const std::string stamp = MakeTimeStamp();
    const std::string moved = format_str("%s/%s_F%llu.zip", folder.c_str(), stamp.c_str(),
                                         static_cast<unsigned long long>(size));
    std::error_code ec;
    fs::rename(zip, moved, ec);
    if (!ec) {
      summary = moved;
      result.zipPath = moved;
      result.outText = format_str("%s/%s_F%llu.zip",
                                  FieldText(ftp.FTP_UploadPath, sizeof ftp.FTP_UploadPath).c_str(),
                                  stamp.c_str(), static_cast<unsigned long long>(size));
    } else {
      fs::remove(zip, ec);
    }
  }
  if (result.outText.empty()) result.outText = "ERROR";
  if (!WritePrivateFile(result.iniPath, UploadIniText(ftp, summary))) {
    WriteLog(format_str("GetFTPUploadFile report id : %d, strNewIni write fail", report));
    result.iniPath.clear();
    result.outText = "ERROR";
  }
  return result;
}

std::string MakeTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return format_str("%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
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
    WriteLog(format_str("Logferry start fail : %s", error.c_str()));
    return run;
  }
  run.started = true;
  run.ended = WaitChild(*child, env.uploadLimit, false);
  if (!run.ended) {
    WriteLog(format_str("Logferry did not end in time, ended : pid %d", child->Pid()));
    child->End(std::chrono::seconds(2));
  }
  return run;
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
  if (upload.uploadWanted) {
    std::int32_t status = 10;
    std::string message = upload.outText;
    if (!upload.iniPath.empty()) {
      WriteLog("GetFTPUploadFile");
      const UploaderRun run = StartUploader(upload.iniPath, env);
      int code = 0;
      if (run.started && run.ended) {
        code = std::atoi(
            platform::ini::GetString(upload.iniPath, kConfig, "FTP Error Code", "0").c_str());
      } else {
        // An uploader that could not run or was stopped has sent nothing.
        code = 426;
      }
      // The ini holds the password: it goes as soon as its result is read.
      ::unlink(upload.iniPath.c_str());
      const UploadVerdict verdict = UploadStatusForCode(code);
      if (verdict.logLine != nullptr) WriteLog(verdict.logLine);
      status = verdict.status;
    }
    ctx.SendToDM(BuildReply(CMD_STATUS, 0, reportId, 0, status, message));
  }

  if (data.hasModelEntry && !data.modelPaths.empty()) {
    for (const auto& path : data.modelPaths) {
      WriteLog(format_str("Delete model : %s", path.c_str()));
      if (path.empty()) {
        WriteLog("remove folder empty!!!");
        continue;
      }
      if (path == "ERROR") continue;
      if (const auto folder = ModelFolderInside(path, work)) {
        DeleteFolderTree(*folder);
      } else {
        WriteLog(format_str("Delete model refused, not inside the work folder : %s", path.c_str()));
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
      WriteLog(format_str("***** Run batch summary program[%s]", env.workerPath.c_str()));
      if (!WaitChild(*child, std::nullopt, true)) child->End(std::chrono::seconds(2));
    }
  }
  ctx.m_bFinishing = --summaries > 0 ? 1 : 0;

  {
    std::lock_guard<CServerContext> lock(ctx);
    WriteLog("sendToDM( nReportID, 0x18, 0, 0 )");
    ctx.SendToDM(BuildFinalReply(reportId));
    ctx.ClearAutomationStop(reportId);
  }
  CleanTempSideFiles(work);
}

}  // namespace server
