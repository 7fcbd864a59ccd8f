#pragma once

#include <string>

namespace platform {

// Where the programs keep their option files and put new models and reports;
// the one rule for every program that reads or writes them (the desktop
// program, the automatic runner, the console and the host's option store).
//
// In a folder the user can write (a build tree, a copied program folder)
// that is the program's folder, as always: <program>/Settings,
// <program>/Model, <program>/Report. Installed where the user cannot write
// (cmake --install into /usr/local or /opt), the option files are kept in
// the user's configuration folder instead, <config>/Settings (see
// paths::ConfigFolder), which takes the installed option files as its
// defaults the first time; and new models and reports go to
// <Documents>/Tovan (TOVAN_DOCUMENTS_DIR, else ~/Documents when it exists,
// else the home folder).

// Whether the program's folder and its Settings folder can be written.
bool ProgramFolderIsWritable(const std::string& programFolder);

// The folder of the option files. When it is the user's it is made, with
// the installed files copied into it where it has none of that name; when
// it cannot be made, `error` (if given) says why ("PATH: reason"), else it
// is cleared.
std::string SettingsFolder(const std::string& programFolder, std::string* error = nullptr);

// The folder that holds Model/ and Report/ by default.
std::string DataFolder(const std::string& programFolder);

}  // namespace platform
