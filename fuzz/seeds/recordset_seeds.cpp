// Writes seed inputs for the record-set target: tables made by the library
// itself (numeric, fixed and variable cells, a reference index, the file
// index, a statistics block), a bundle of two of them, each packed as the
// target reads them. Argument: the corpus folder.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/files.h"
#include "rowset/rowset.h"

namespace {

namespace fs = std::filesystem;

// An absent or unreadable file gives an empty string, not an error, so a seed can hold an empty
// entry.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds one table with four columns and closes it, so that main can read the finished files back
// from disk. The slots value passed by address to crsGetExtraSize is handed on to crsWriteExtra,
// so the size call has to come first. False means that rsOpen failed.
bool MakeTable(const std::string& path, int32_t rows, int32_t flags) {
  int32_t slots = 2, perFile = 0;
  const int32_t extra = crsGetExtraSize(2, 4, &slots, &perFile);
  RsParamBlock* b = rsAllocParam(2, 4, extra, flags);
  rsSetColumnParam(b, 0, "time", "TIME", 0x1009, 4);
  rsSetColumnParam(b, 1, "level", nullptr, 0x1004, 2);
  rsSetColumnParam(b, 2, "name", nullptr, 2, 6);
  rsSetColumnParam(b, 3, "blob", nullptr, 0x0801, 8);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  const int32_t r = rsOpen(&c, path.c_str(), &req, nullptr);
  // Freed before the result is tested, so both the failing and the working path release the block.
  rsFreeParam(b);
  if (r != 0) return false;
  if (iodesc* s = rsSeekExtra(c, 0)) {
    const uint8_t area[20] = {1, 2, 3};
    const uint8_t bytes[4] = {9, 8, 7, 6};
    crsWriteExtra(s, 0x12345678, area, 5, 4, slots, bytes);
  }
  for (int32_t row = 0; row < rows; ++row) {
    // Switches halfway: before row 3 of 6, before row 1 of 3, and before the very first row when
    // there is only one.
    if (row == rows / 2) rsAppendFile(c, 1);
    rsAppendRow(c);
    const uint32_t t = 100 + 10 * static_cast<uint32_t>(row);
    const int16_t level = static_cast<int16_t>(-row);
    rsWriteValue(c, row, 0, &t);
    // Rows 0, 3 and so on get no level, which leaves cells that were never written in the table.
    if (row % 3) rsWriteValue(c, row, 1, &level);
    // The length runs from 0 to 6 and so stays within both the literal and the column's 6.
    rsWriteFixed(c, row, 2, "abcdef", row % 7);
    // Grows by three bytes a row, from empty at row 0 to 15 bytes at row 5.
    const std::string blob(static_cast<size_t>(row * 3), 'x');
    rsWriteVariable(c, row, 3, blob.data(), static_cast<int32_t>(blob.size()));
    // Values fall as rows rise: six rows get 6 down to 1, the reverse of the order they were
    // appended in.
    if (flags & 0x0008) rsSetRefIndex(c, row, static_cast<uint32_t>(rows - row));
  }
  rsClose(c);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  std::string tmpl = (fs::temp_directory_path() / "rsseedXXXXXX").string();
  // mkdtemp fills in the X's in place, so tmpl holds the real folder name only after this call.
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  int made = 0;
  auto save = [&](const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    std::ofstream(out / ("seed-" + name), std::ios::binary) << fuzzkit::Pack(files);
    ++made;
  };
  struct Table {
    const char* name;
    int32_t rows, flags;
  };
  for (const Table& t : {Table{"a", 6, 0x0001 | 0x0008}, Table{"b", 3, 0x0001}, Table{"c", 1, 0}}) {
    const fs::path p = dir / (std::string(t.name) + ".rsf");
    if (!MakeTable(p.string(), t.rows, t.flags)) return 1;
    const std::string side = std::string(t.name) + "_.rsf";
    save(t.name, {{p.filename(), Slurp(p)}, {side, Slurp(dir / side)}});
  }
  const std::string a = (dir / "a.rsf").string(), b = (dir / "b.rsf").string();
  // These pointers borrow from a and b, which must stay alive and unchanged through the loop
  // below.
  const char* names[] = {a.c_str(), b.c_str()};
  struct Bundle {
    const char* name;
    int32_t rows, columns, key, flags;
  };
  // Both shapes multiply to two, the number of entries in names: two by one, then one by two.
  for (const Bundle& k : {Bundle{"rows.rsb", 2, 1, 0, 0}, Bundle{"cols.rsb", 1, 2, 1, 0x0004}}) {
    const fs::path p = dir / k.name;
    // A bundle that cannot be made is skipped, while a failed table ends the run.
    if (rsBindFile(p.string().c_str(), names, k.rows, k.columns, k.key, 0, k.flags) != 0) continue;
    save(k.name, {{k.name, Slurp(p)},
                  {"a.rsf", Slurp(dir / "a.rsf")},
                  {"a_.rsf", Slurp(dir / "a_.rsf")},
                  {"b.rsf", Slurp(dir / "b.rsf")},
                  {"b_.rsf", Slurp(dir / "b_.rsf")}});
  }
  fs::remove_all(dir);
  printf("%d seeds\n", made);
  return 0;
}
