#include "platform/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>

namespace platform {

namespace {

// Whether `address` lies in the program itself rather than in a shared
// object: the first object the loader reports, the only one without a name.
bool InProgram(const void* address) {
  struct Search {
    uintptr_t at;
    bool found;
  } search{reinterpret_cast<uintptr_t>(address), false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& p = info->dlpi_phdr[i];
          const uintptr_t low = info->dlpi_addr + p.p_vaddr;
          if (p.p_type == PT_LOAD && s->at >= low && s->at - low < p.p_memsz) {
            s->found = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace

std::string ModuleFolderOf(const void* address) {
  Dl_info info{};
  std::string path;
  if (dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
    path = info.dli_fname;
  } else if (InProgram(address)) {
    // A program linked statically is no object the loader can name: the
    // kernel knows its file.
    path = "/proc/self/exe";
  } else {
    return {};
  }
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform
