// The four RRC/S1AP decoder libraries from hostile octets and arguments,
// loaded as their callers load them: every export of each, records of their
// documented sizes on the heap, so that a write past one shows. The input
// layout is in rrc/driver.h; the steps of each library in rrc/<library>.cpp.
//
// The libraries bind their siblings (NAS, the LTE stand-in) per call and free
// them again; every library of their folder is loaded once here with
// RTLD_NODELETE, so those calls find it loaded instead of mapping it anew.
//
// On loading, the target checks that it reaches every export: each function
// that a library's file exports must be in its driver's table, and each name
// of the table must be called by one of the driver's steps. A new export
// without a step stops every run of the target (and the replay in CI).
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/preload.h"
#include "rrc/driver.h"

namespace {

using rrcfuzz::Driver;
using rrcfuzz::Input;
using rrcfuzz::Library;

struct Loaded {
  const Driver* driver;
  Library library;
};

Loaded Open(const std::string& dir, const Driver& driver) {
  const std::string path = dir + "/lib" + driver.file + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    fprintf(stderr, "fuzz_rrc: %s\n", dlerror());
    abort();
  }
  Loaded l{&driver, Library(driver.file, handle, driver.exports, driver.exportCount)};
  const std::vector<std::string> defined = rrcfuzz::DefinedFunctions(path);
  if (defined.empty()) {
    fprintf(stderr, "fuzz_rrc: no exports read from %s\n", path.c_str());
    abort();
  }
  bool missing = false;
  for (const std::string& name : defined) {
    const auto& table = l.library.exports();
    if (std::none_of(table.begin(), table.end(), [&](const char* t) { return name == t; })) {
      fprintf(stderr, "fuzz_rrc: %s of %s is in no step of the target\n", name.c_str(),
              path.c_str());
      missing = true;
    }
  }
  if (missing) abort();
  return l;
}

// Every step over an empty message, without and with its optional pointers;
// then every name of the table must have been called.
void CheckEveryExportCalled(Loaded& l) {
  for (const unsigned flags : {0u, 0x0Fu}) {
    Input empty;
    empty.flags = flags;
    for (size_t i = 0; i < l.driver->stepCount; ++i) l.driver->steps[i](l.library, empty);
  }
  bool missing = false;
  for (size_t i = 0; i < l.library.exports().size(); ++i)
    if (!l.library.used()[i]) {
      fprintf(stderr, "fuzz_rrc: no step calls %s of lib%s.so\n", l.library.exports()[i],
              l.driver->file);
      missing = true;
    }
  if (missing) abort();
}

std::vector<Loaded>& Libraries() {
  static std::vector<Loaded> libs = [] {
    const std::string dir = RRC_LIB_DIR;
    fuzzkit::PreloadFolder(dir);
    // In the order of the input's first octet.
    std::vector<Loaded> v;
    for (const Driver* d : {&rrcfuzz::UmtsDriver(), &rrcfuzz::LteDriver(), &rrcfuzz::NrDriver(),
                            &rrcfuzz::S1apDriver()})
      v.push_back(Open(dir, *d));
    for (Loaded& l : v) CheckEveryExportCalled(l);
    return v;
  }();
  return libs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < rrcfuzz::kHeader || size > 8192) return 0;
  std::vector<Loaded>& libs = Libraries();
  Loaded& l = libs[data[0] % 4];
  Input in;
  in.step = (data[0] / 4u) % l.driver->stepCount;
  in.channel = rrcfuzz::OddInt(data[1]);
  in.flags = data[2];
  for (int i = 0; i < 4; ++i) in.arg[i] = rrcfuzz::OddInt(data[3 + i]);
  // The message gets a buffer of its exact size, so any read past it shows.
  const std::vector<uint8_t> msg(data + rrcfuzz::kHeader, data + size);
  in.data = msg.empty() || (in.flags & rrcfuzz::kNullData) ? nullptr : msg.data();
  in.length = int(msg.size());
  if (in.flags & rrcfuzz::kNegativeLength) in.length = -1 - in.length;
  l.driver->steps[in.step](l.library, in);
  return 0;
}
