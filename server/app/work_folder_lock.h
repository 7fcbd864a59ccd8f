#pragma once

#include <string>
#include <vector>

namespace server {

// What keeps a second server out of a working folder. The folder itself and
// its Settings folder (wherever a link leads it) are flocked on read-only
// descriptors, which needs no write access and holds through every path to
// them (a link, a bind mount, another name of the same folder); a lock file
// deleted or replaced under a running server cannot let a second one in.
// Settings/Server.lock, the lock file that earlier servers hold, is also
// flocked wherever it can be opened, so that servers of both kinds keep each
// other out, and it stands in for the folders' locks where they do not
// reach: on a file system that cannot lock a folder, and across machines on
// a network mount (a folder's flock holds only on its own machine there).
class WorkFolderLock {
 public:
  enum class Result { kTaken, kBusy, kFailed };

  WorkFolderLock() = default;
  ~WorkFolderLock() { Release(); }
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

  // Takes the locks of `work`, making its Settings folder when missing. On
  // kBusy and kFailed nothing is held and `why` says what holds the folder
  // or what failed (a full sentence after "Server.exe: ").
  Result Take(const std::string& work, std::string* why);
  void Release();
  bool Held() const { return !m_fds.empty(); }

  // The lock file earlier servers take, below the working folder.
  static constexpr const char* kLockFileName = "Settings/Server.lock";

 private:
  std::vector<int> m_fds;
};

// Why the server cannot work in `work` (empty when it can): every report
// copies its client's log into TEMP there, so TEMP must be writable, or the
// folder, to make it. Said with what to do, as a refusal to start.
std::string WorkFolderProblem(const std::string& work);

}  // namespace server
