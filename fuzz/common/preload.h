#pragma once

// The libraries of a folder loaded once for the life of the process
// (RTLD_NODELETE): code under test that binds and frees them per call then
// finds them loaded, and the fuzzer's coverage counters inside them never go
// away while it reads them.

#include <dirent.h>
#include <dlfcn.h>

#include <string>

namespace fuzzkit {

inline void PreloadFolder(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 6 && name.compare(0, 3, "lib") == 0 &&
        name.compare(name.size() - 3, 3, ".so") == 0)
      dlopen((dir + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }
  closedir(d);
}

}  // namespace fuzzkit
