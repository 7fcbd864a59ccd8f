/*
 * Asks the kernel to map in, ahead of use, the pages of the read-only segments of the loaded
 * program or library that holds a given address. The list of loaded objects is walked until the
 * holder is found. Success needs a holder and no failed advice call; kernels that do not know
 * MADV_POPULATE_READ refuse it.
 */
#include "platform/image_pages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14
#endif

namespace platform {

namespace {

struct Search {
  std::uintptr_t address;
  bool found = false;
  bool mapped = true;
};

bool Holds(const dl_phdr_info* info, std::uintptr_t address) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    // Compared as an offset, since start plus size could wrap around.
    if (address >= start && address - start < ph.p_memsz) return true;
  }
  return false;
}

int MapIfHolder(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  if (!Holds(info, search->address)) return 0;
  search->found = true;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0 || ph.p_memsz == 0) continue;
    // madvise wants a page-aligned start: with 4096-byte pages 0x5234 becomes 0x5000.
    const std::uintptr_t start = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
    const std::uintptr_t end = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ) != 0)
      search->mapped = false;
  }
  return 1;
}

}  // namespace

bool MapImageReadOnlyPages(const void* address) noexcept {
  Search search{reinterpret_cast<std::uintptr_t>(address)};
  dl_iterate_phdr(MapIfHolder, &search);
  return search.found && search.mapped;
}

}  // namespace platform
