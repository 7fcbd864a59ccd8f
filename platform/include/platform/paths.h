#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::paths {

// The fixed Windows folders of the original system are settings here: each is
// an environment variable with a default under the user's home. They are read
// afresh at each call, so a test may point them elsewhere.
//
//   Documents      TOVAN_DOCUMENTS_DIR   $HOME/Documents
//   log folder     TOVAN_LOG_DIR         $HOME/TovanLog
//   log marker     TOVAN_CHECKLOG_FILE   $HOME/CheckLog.dat
//   configuration  TOVAN_CONFIG_DIR      $XDG_CONFIG_HOME/tovan, else $HOME/.config/tovan
//                                        (a relative XDG_CONFIG_HOME is not used)

// $HOME, else the password database's home, else "/".
std::string HomeFolder();

// The user's Documents folder; nullopt when it is not available (the variable
// is set but empty, or the folder does not exist).
std::optional<std::string> DocumentsFolder();

std::string LogFolder();
std::string CheckLogFile();
// The user's configuration folder of the desktop programs (their profiles).
std::string ConfigFolder();

// What follows the last '\' or '/' of a path received from a peer (all of it
// when there is none).
std::string_view FileNamePart(std::string_view path);

// A file name that can stand alone inside a folder: not empty, not "." or
// "..", no '/', '\' or control character.
bool IsPlainFileName(std::string_view name);

// a + "/" + b, without doubling a separator.
std::string Join(std::string_view a, std::string_view b);

// Creates a folder and its parents (mode 0755 before the umask); true when it
// exists afterwards, else `error` (if given) says why: "FOLDER: reason" of
// the first one that could not be made.
bool MakeFolders(const std::string& path, std::string* error = nullptr);

bool IsFolder(const std::string& path);
bool FileExists(const std::string& path);

// Whether both names reach one file (links followed).
bool SameFile(const std::string& a, const std::string& b);

// Moves a file to a name where nothing is yet, never replacing what is
// there: 0, or the errno (EEXIST when the name is taken). On a file system
// that cannot refuse a replacement, a hard link takes its place, and
// without links the name is looked at first.
int MoveNoReplace(const std::string& from, const std::string& to);

// Moves a file that could not be read to the first free name of
// path.damaged, path.damaged.1, ... without ever replacing a file, so that
// what the user had is kept before defaults are written in its place. The
// new name, or empty with `error` set.
std::string KeepAside(const std::string& path, std::string* error);

// Makes a new file of this process's own beside `path`, exclusively: the
// first free name of <path>.tmp<pid>-0, <path>.tmp<pid>-1, ... (the file
// name part cut short where the whole would be too long for a name). What
// stands at a name already (another save's temporary file, a pipe, a link)
// is never opened, followed or written; the next name is tried. The open
// descriptor (write only, close on exec) with its name in `name`, or -1 with
// errno set.
int CreateSiblingFile(const std::string& path, unsigned mode, std::string* name);

// Puts `text` in the place of the file `path` through a temporary file of
// its own (CreateSiblingFile): written whole and on the disk before the
// rename, so that a crash or a full disk leaves the old file or the whole
// new one, and two saves at once leave one whole file, never a mix. Then
// the folder is synced. The new file keeps the access of the regular file
// it replaces (a file of secrets stays private); a new one gets 0666 less
// the umask. 0, or the errno of the step that failed; the temporary file is
// then removed, as long as it is still the one this call made.
int ReplaceFileSynced(const std::string& path, std::string_view text);

// As ReplaceFileSynced, for a file that is not there yet: EEXIST, and
// nothing written, when something took its name meanwhile.
int CreateFileSynced(const std::string& path, std::string_view text);

}  // namespace platform::paths
