#pragma once

#include <string>

namespace desktop {

// Where the desktop programs keep their option files and put new models and
// reports. In a folder the user can write (a build tree, a copied program
// folder) that is the program's folder, as always: <program>/Settings,
// <program>/Model, <program>/Report. Installed where the user cannot write
// (cmake --install into /usr/local or /opt), the option files are kept in
// the user's configuration folder instead, <config>/Settings (TOVAN_CONFIG_DIR,
// else $XDG_CONFIG_HOME/tovan, else ~/.config/tovan), which takes the
// installed option files as its defaults the first time; and new models and
// reports go to <Documents>/Tovan (TOVAN_DOCUMENTS_DIR, else ~/Documents when
// it exists, else the home folder).

// Whether the program's folder and its Settings folder can be written.
bool ProgramFolderIsWritable(const std::string& programFolder);

// The folder of the option files (made when it is the user's, with the
// installed files copied into it where it has none of that name).
std::string SettingsFolder(const std::string& programFolder);

// The folder that holds Model/ and Report/ by default.
std::string DataFolder(const std::string& programFolder);

}  // namespace desktop
