#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "server/core/packets.h"

namespace server {

// What the finishing step needs to run programs: where they are and how long
// an upload may take. The defaults come from the program folder and
// TovanServer.ini; tests point them elsewhere.
struct FinishEnvironment {
  std::string uploaderPath;  // Logferry.exe beside the server program
  std::string workerPath;    // <work>/tovanwork.exe, for the batch summary
  platform::Clock::Duration uploadLimit{std::chrono::seconds(600)};
  // Extra "NAME=value" entries for the programs started here.
  std::vector<std::string> extraEnvironment;
};

// [CONFIG] UploadTimeLimit (ReadUploadTimeLimit: seconds, default 600): how
// long the uploader may run before it is ended and the upload counts as
// aborted.
constexpr int kDefaultUploadTimeLimitSeconds = 600;
FinishEnvironment DefaultFinishEnvironment();

// A report's share of the shared state, taken under the lock when its
// finishing starts, so that the slow part runs without the lock.
struct ReportFinishData {
  std::int32_t reportId = 0;
  bool hasModelEntry = false;
  std::vector<std::string> modelPaths;  // in map order; "" and "ERROR" included
  std::optional<FTPInfo> ftp;
};

// Copies and removes the report's model paths and FTP info. Takes the lock.
ReportFinishData TakeReportFinishData(std::int32_t reportId);

// The model folder as a path inside the work folder, or nullopt when it lies
// outside it, is the work folder itself, does not exist as a folder, reaches
// it through a symbolic link, or holds what the server keeps (TEMP, Settings,
// a live log copy, the server's own folders).
std::optional<std::string> ModelFolderInside(const std::string& modelPath,
                                             const std::string& workFolder);

// 0, 1 (a section naming "ATT-1" or "VOL-1") or 2 (one naming "NR-1").
int LoadPrecontionIni(const ReportFinishData& data, const std::string& workFolder);

struct FTPUploadJob {
  std::string m_strWorkingDirectory;  // the upload folder
  int m_nPrecontionKind = 0;
};

struct UploadFiles {
  std::string iniPath;        // the upload ini; empty when nothing is to be uploaded
  std::string outText;        // remote zip path, "ERROR" or "NOTUPLOAD"
  std::string zipPath;        // the stamped local zip, when one was made
  bool uploadWanted = false;  // some model folder asked for an upload
  std::string errorReason;    // with outText "ERROR": why, for the log
};

// Collects the report files that the model folders name, zips them and
// writes the upload ini (mode 0600, replaced atomically, never zipped).
UploadFiles GetFTPUploadFile(FTPUploadJob& job, const ReportFinishData& data,
                             const std::string& workFolder);

// Local time as "%04d%02d%02d%02d%02d%02d".
std::string MakeTimeStamp();
std::string MakeTimeStamp(std::time_t when);

// Gives out the stamps of the report zips, "<stamp>_F<size>.zip": a name that
// peers read and that lands in one FTP folder for many reports. Two reports
// finishing in the same second with zips of the same size would get one name
// and the later upload would replace the earlier; so a (stamp, size) pair is
// given out once, and a taken one moves on to the next free second. The last
// stamp given out is kept in a file (written before the stamp is used), and a
// book opened on that file after a restart gives out only later stamps. A
// clock set back never brings an earlier stamp again.
//
// When the file cannot be written (a read-only or full Settings folder), no
// stamp is kept for the next run, which then knows only its clock: a stamp
// that is not kept is given out only once the clock has passed its second
// (Take waits for it, a second at most, or longer while stamps of one size
// queue up), so a server started again later, whose stamps are never below
// its clock, cannot give it again. Said in the log when it begins and ends.
class ZipStampBook {
 public:
  // The wall clock the book waits on: the time now, and a short pause.
  struct WallClock {
    std::function<std::time_t()> now;
    std::function<void()> pause;
  };
  explicit ZipStampBook(std::string stateFile, WallClock clock = {});
  const std::string& StateFile() const { return m_stateFile; }
  // A stamp for a zip of `size` bytes made at `now`; never the same
  // (stamp, size) twice.
  std::string Take(std::uint64_t size, std::time_t now);

 private:
  // Writes the stamp into the state file; false when it cannot be kept.
  bool Keep(const std::string& stamp);

  std::mutex m_mutex;
  std::string m_stateFile;
  WallClock m_clock;
  std::string m_before;   // the last stamp of an earlier run: only later ones
  std::string m_floor;    // no stamp below it is given out any more
  std::string m_last;     // the latest stamp given out (and kept in the file)
  bool m_unkept = false;  // the file could not be written the last time
  std::map<std::string, std::set<std::uint64_t>> m_taken;  // stamps >= m_floor
};
// The book of the server's working directory, kept in
// <work>/Settings/ZipStamp.txt.
std::shared_ptr<ZipStampBook> ServerZipStamps();

// Removes a folder and everything below it without following links; false
// for an empty path.
bool DeleteFolderTree(const std::string& path);

struct UploaderRun {
  bool started = false;
  bool ended = false;         // within the limit
  std::string startError;     // why it could not start
  platform::ExitStatus exit;  // how it ended, when it ended within the limit
};
// Runs the uploader with "-v2 <ini>" (no shell) from its own folder and waits
// for it up to the limit; an uploader past the limit, or one still running
// when the server stops, is ended.
UploaderRun StartUploader(const std::string& iniPath, const FinishEnvironment& env);

// The status DM receives for an uploader's "FTP Error Code", and the log
// line that goes with it (empty for none).
struct UploadVerdict {
  std::int32_t status = 10;
  const char* logLine = nullptr;
};
UploadVerdict UploadStatusForCode(int code);

// The status of an upload whose uploader has run (or not), and the log line
// that says why when it failed. Only an uploader that ended by itself and
// left a readable "FTP Error Code" (`codeText`, nullopt when the key is
// missing or the ini cannot be read) has its code mapped by
// UploadStatusForCode; one that could not start, ran past its limit, was
// ended by a signal, or left no code or one that is no number has sent
// nothing for sure: 17 (transfer aborted), and the line says how it ended.
struct UploadOutcome {
  std::int32_t status = 10;
  std::string logLine;  // empty for none
};
UploadOutcome JudgeUpload(const UploaderRun& run, const std::optional<std::string>& codeText);

// Deletes from <work>/TEMP the files (not folders) whose names hold one of
// the workers' side-file markers, except log copies: names holding ".drm"
// and the copies live reports use.
void CleanTempSideFiles(const std::string& workFolder);

// The whole finishing step of a report whose automation DM has stopped and
// none of whose workers is left. Takes the shared lock only for its short
// parts; the caller must not hold it, so that a slow upload holds up no
// other report.
void AfterReportFinish(std::int32_t reportId, const FinishEnvironment& env);

}  // namespace server
