/*
 * Checks that platform::MapImageReadOnlyPages leaves the pages of an image's read-only segments
 * present in this process's page tables, and that it refuses addresses inside no loaded image. The
 * expected ranges come from the program headers that the dynamic loader reports, and the outcome
 * is read back from /proc/self/pagemap, so neither relies on the function under test. A probe of
 * the running kernel comes first and skips the mapping test where the request is not supported.
 */
#include "platform/image_pages.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

// Tries the request on one throwaway page, since headers that know the constant say nothing about
// the kernel the test runs on. A failed mmap counts as no support.
bool KernelMapsAhead() {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* p = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const bool ok = madvise(p, page, MADV_POPULATE_READ) == 0;
  munmap(p, page);
  return ok;
}

struct Range {
  std::uintptr_t start, end;
};

// The read-only segments of the image that holds `address`.
std::vector<Range> ReadOnlySegmentsOf(const void* address) {
  // dl_iterate_phdr hands its callback a single void pointer, so the address sought and the result
  // travel together.
  struct Search {
    std::uintptr_t at;
    std::vector<Range> found;
  } search{reinterpret_cast<std::uintptr_t>(address), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        std::vector<Range> readOnly;
        bool holds = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          // Comparing the offset, not start + p_memsz, keeps the test free of overflow; the start
          // check before it stops the subtraction from wrapping.
          if (s->at >= start && s->at - start < ph.p_memsz) holds = true;
          if ((ph.p_flags & PF_W) == 0) readOnly.push_back({start, start + ph.p_memsz});
        }
        // Zero goes on to the next image, any other value ends the walk.
        if (!holds) return 0;
        s->found = readOnly;
        return 1;
      },
      &search);
  return search.found;
}

// How many pages of the ranges have no page-table entry (the present bit of
// /proc/self/pagemap, which the kernel shows to every process).
size_t PagesNotMapped(const std::vector<Range>& ranges) {
  const int fd = open("/proc/self/pagemap", O_RDONLY);
  // The largest count, so that an unreadable pagemap fails the expectation of 0 missing pages.
  if (fd < 0) return SIZE_MAX;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  size_t missing = 0;
  for (const Range& r : ranges) {
    // Segments need not start on a page boundary: with 4096-byte pages, 0x1234 is rounded down to
    // 0x1000.
    for (std::uintptr_t p = r.start & ~(page - 1); p < r.end; p += page) {
      std::uint64_t entry = 0;
      // The file holds one 8-byte entry per virtual page, so address 0x3000 with 4096-byte pages
      // is read at offset 24. A failed or short read counts as a missing page.
      if (pread(fd, &entry, sizeof entry, static_cast<off_t>(p / page * sizeof entry)) !=
          static_cast<ssize_t>(sizeof entry))
        entry = 0;
      if ((entry >> 63) == 0) ++missing;
    }
  }
  close(fd);
  return missing;
}

const int kInThisProgram = 0;

TEST(ImagePages, MapsEveryReadOnlyPageOfTheProgramAndOfALibrary) {
  if (!KernelMapsAhead()) GTEST_SKIP() << "this kernel does not map pages ahead on request";
  const std::vector<Range> program = ReadOnlySegmentsOf(&kInThisProgram);
  ASSERT_FALSE(program.empty());
  EXPECT_TRUE(platform::MapImageReadOnlyPages(&kInThisProgram));
  EXPECT_EQ(PagesNotMapped(program), 0u);

  // The C library, through one of its functions.
  void* inLibc = dlsym(RTLD_DEFAULT, "getpid");
  ASSERT_NE(inLibc, nullptr);
  const std::vector<Range> libc = ReadOnlySegmentsOf(inLibc);
  ASSERT_FALSE(libc.empty());
  EXPECT_TRUE(platform::MapImageReadOnlyPages(inLibc));
  EXPECT_EQ(PagesNotMapped(libc), 0u);
}

TEST(ImagePages, AnAddressOutsideEveryImageIsRefused) {
  const auto heap = std::make_unique<int>(1);
  EXPECT_FALSE(platform::MapImageReadOnlyPages(heap.get()));
  EXPECT_FALSE(platform::MapImageReadOnlyPages(nullptr));
}

}  // namespace
