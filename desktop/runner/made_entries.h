#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace desktop {

// The folder as the clean-up after a run may act in it (absolute, without
// links), or empty when it must never act there: an empty path, the root,
// the home folder, `programFolder` and its parents, a folder that is a link
// or not a folder.
std::string CleanableFolder(const std::string& folder, const std::string& programFolder);

// What runs made in their model folder, so that the clean-up after a run
// removes that and nothing else: the folder is one the user chose (it may
// be ~/Documents).
//
// An entry is known by its file identity (device, inode and birth time),
// never by its name: what stood in the folder when the run began is never
// the run's, whatever it is named later, and an entry born before the run
// began (a file moved in, an old file renamed) is not the run's either.
// Removal needs all three to match what the run saw; where the file system
// gives no birth time nothing is removed.
//
// Only a folder that holds nothing but runs' work is cleaned: the default
// model folder, or a folder that held nothing when the run began but what
// runs' records name. In any other folder (the user's own files are in it)
// the run's models are left, and CleanUp says where.
//
// Each run keeps what it found in a record of its own in a folder of the
// program's, locked while the run lives: what a run that was killed had
// made is removed by a later clean-up, under the decision that run took.
// Two runs may share the folder: an entry that appeared after another run
// still going on began may be that run's work, and is left to it.
class MadeEntries {
 public:
  // `recordFolder`: the program's own folder for the records;
  // `programFolder`: the program's folder, never acted in.
  MadeEntries(std::string recordFolder, std::string programFolder);
  ~MadeEntries();
  MadeEntries(const MadeEntries&) = delete;
  MadeEntries& operator=(const MadeEntries&) = delete;

  // Remembers what is in `modelFolder` (an absolute path without links) now.
  // `runsOnly`: the folder holds only runs' models (the default model
  // folder). False, with the reason, when the folder cannot be listed
  // whole: nothing of it is then ever removed. A record that cannot be kept
  // is said in `problem` while the run goes on (what it makes is still
  // removed at its end, but not after a kill).
  bool Begin(const std::string& modelFolder, bool runsOnly, std::string* problem);
  // Notes the entries that the run may have made; a record that cannot be
  // written is said in `problem`.
  void Scan(std::string* problem);
  // Removes what this run made and what ended runs left, except what a run
  // still going on may have made; ends this run's watch. What it leaves
  // that the user should know of (this run's models left in the user's
  // folder) is said in `notice`. Safe to call again; a second call says
  // nothing of the first run.
  void CleanUp(std::string* notice = nullptr);

  // The names this run has found made so far (for tests).
  std::vector<std::string> Made() const;
  // Whether this run's models stay where they are (for tests).
  bool KeepsModels() const;

  struct Entry {
    std::string name;
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool hasBirth = false;
    int64_t birthNs = 0;
    int64_t seenMs = 0;
  };
  struct Record {
    int64_t startMs = 0;
    int64_t startNs = 0;  // on the file system's clock
    uint64_t folderDev = 0;
    uint64_t folderIno = 0;
    std::string folder;
    // The folder held the user's own files: nothing is removed from it.
    bool keep = false;
    // Written by an earlier version, without birth times: proves nothing.
    bool legacy = false;
    std::vector<Entry> entries;  // the last line of a name wins
  };

 private:
  void ScanLocked(std::string* problem);
  bool Append(const std::string& line, std::string* problem);
  void CloseRecord();

  const std::string recordFolder_;
  const std::string programFolder_;
  mutable std::mutex mu_;
  bool active_ = false;
  bool keep_ = false;
  std::string folder_;
  uint64_t folderDev_ = 0;
  uint64_t folderIno_ = 0;
  int64_t startMs_ = 0;
  int64_t startNs_ = 0;
  struct Before {
    bool hasBirth;
    int64_t birthNs;
  };
  std::map<std::pair<uint64_t, uint64_t>, Before> before_;
  std::map<std::string, Entry> made_;
  int recordFd_ = -1;
  std::string recordPath_;
  bool recordProblemSaid_ = false;
};

}  // namespace desktop
