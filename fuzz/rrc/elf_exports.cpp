// The functions a shared library defines in its dynamic symbol table, read
// from the file's section headers.
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include "rrc/driver.h"

namespace rrcfuzz {
namespace {

// Lists the functions a 64-bit ELF file defines by reading its header, then the section table,
// then the dynamic symbols with the string table they link to. The read helper counts a short read
// as failure, so no half-filled structure is used. A file that cannot be opened, or is not such an
// ELF, gives an empty list.
bool ReadAt(int fd, void* out, size_t size, uint64_t offset) {
  return pread(fd, out, size, off_t(offset)) == ssize_t(size);
}

}  // namespace

std::vector<std::string> DefinedFunctions(const std::string& path) {
  std::vector<std::string> names;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return names;
  Elf64_Ehdr eh;
  if (!ReadAt(fd, &eh, sizeof eh, 0) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr)) {
    close(fd);
    return names;
  }
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (!ReadAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), eh.e_shoff)) {
    close(fd);
    return names;
  }
  for (const Elf64_Shdr& s : sections) {
    // sh_link is an index into the section table, so it is bounded before it selects the string
    // table.
    if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size() ||
        s.sh_entsize != sizeof(Elf64_Sym))
      continue;
    const Elf64_Shdr& strtab = sections[s.sh_link];
    std::vector<Elf64_Sym> symbols(s.sh_size / sizeof(Elf64_Sym));
    std::string strings(strtab.sh_size, '\0');
    if (!ReadAt(fd, symbols.data(), symbols.size() * sizeof(Elf64_Sym), s.sh_offset) ||
        !ReadAt(fd, strings.data(), strings.size(), strtab.sh_offset))
      break;
    for (const Elf64_Sym& sym : symbols) {
      const unsigned bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym.st_info) != STT_FUNC ||
          (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name >= strings.size())
        continue;
      // std::string keeps a zero behind its last character, so a name starting inside the table
      // ends there at the latest.
      names.emplace_back(strings.c_str() + sym.st_name);
    }
  }
  close(fd);
  return names;
}

}  // namespace rrcfuzz
