#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace desktop {

// What runs made in their model folder, so that the clean-up after a run
// removes that and nothing else: the folder is one the user chose (it may
// be ~/Documents), and what stood in it before the run is the user's.
//
// An entry of the folder whose name was not there when the run began is the
// run's; it is known by its name and its file identity, so that what later
// takes that name is never taken for it. Each run keeps what it found in a
// record of its own in a folder of the program's, locked while the run
// lives: what a run that was killed had made is removed by a later clean-up.
// Two runs may share the folder (two programs, or the desktop and the
// automatic runner): an entry that appeared after another run still going
// on began may be that run's work, and is left to that run's clean-up.
class MadeEntries {
 public:
  // `recordFolder`: the program's own folder for the records.
  explicit MadeEntries(std::string recordFolder);
  ~MadeEntries();
  MadeEntries(const MadeEntries&) = delete;
  MadeEntries& operator=(const MadeEntries&) = delete;

  // Remembers what is in `modelFolder` (an absolute path without links) now.
  // False, with the reason, when the folder cannot be read: nothing of it is
  // then ever removed. A record that cannot be kept is said in `problem`
  // while the run goes on (what it makes is still removed at its end, but
  // not after a kill).
  bool Begin(const std::string& modelFolder, std::string* problem);
  // Notes the entries that were not there at Begin; a record that cannot be
  // written is said in `problem`.
  void Scan(std::string* problem);
  // Removes what this run made and what ended runs left, except what a run
  // still going on may have made; ends this run's watch. Safe to call again.
  void CleanUp();

  // The names this run has found made so far (for tests).
  std::vector<std::string> Made() const;

  struct Entry {
    std::string name;
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t seenMs = 0;
  };
  struct Record {
    int64_t startMs = 0;
    uint64_t folderDev = 0;
    uint64_t folderIno = 0;
    std::string folder;
    std::vector<Entry> entries;  // the last line of a name wins
  };

 private:
  void ScanLocked(std::string* problem);
  bool Append(const std::string& line, std::string* problem);
  void CloseRecord();

  const std::string recordFolder_;
  mutable std::mutex mu_;
  bool active_ = false;
  std::string folder_;
  uint64_t folderDev_ = 0;
  uint64_t folderIno_ = 0;
  int64_t startMs_ = 0;
  std::set<std::string> before_;
  std::map<std::string, Entry> made_;
  int recordFd_ = -1;
  std::string recordPath_;
  bool recordProblemSaid_ = false;
};

}  // namespace desktop
