// Record-set files, side files and bundles from hostile bytes: open, read
// every cell, search, walk the file ranges and the statistics block, and
// merge into a new file. Opened for reading, the input files must come out
// byte for byte as they went in, with no file added beside them.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/files.h"
#include "rowset/rowset.h"

namespace {

// A damaged bundle may still multiply its members into millions of rows;
// the reads stay meaningful without walking all of them.
constexpr int64_t kCellBudget = 1 << 16;

void ReadCell(RsContext* c, int32_t r, int32_t k, std::vector<uint8_t>& buf) {
  const int32_t type = rsGetColumnType(c, k);
  const int32_t size = rsGetColumnSize(c, k);
  if (type == 2) {
    const int32_t n = rsGetFixedSize(c, r, k);
    if (n > 0 && size >= n) {
      buf.resize(static_cast<size_t>(size));
      rsReadFixed(c, buf.data(), n);
    }
  } else if (type == 0x0801) {
    const int32_t n = rsGetVariableSize(c, r, k);
    // A length the library answers has been checked against the side file.
    if (n > 0) {
      buf.resize(static_cast<size_t>(n));
      rsReadVariable(c, buf.data(), n);
    }
  } else if (type & 0xF000) {
    uint8_t raw[16];
    if (size <= 8) rsReadValue(c, r, k, raw);
    double d;
    int32_t i;
    rsReadReal(c, r, k, &d);
    rsReadInteger(c, r, k, &i);
  }
}

void Exercise(RsContext* c) {
  const int32_t rows = rsGetRowCount(c), columns = rsGetColumnCount(c);
  std::vector<uint8_t> buf(64);
  int64_t budget = kCellBudget;
  for (int32_t r = 0; r <= rows && budget > 0; ++r) {
    for (int32_t k = 0; k < columns && budget > 0; ++k, --budget) ReadCell(c, r, k, buf);
    rsGetFileIndex(c, r);
    uint32_t ref;
    rsGetRefIndex(c, r, &ref);
  }
  for (int32_t f = -1; f <= rsGetFileCount(c) && f < 4096; ++f) {
    int32_t range[2];
    rsGetFileRowCount(c, f);
    rsGetFileRowRange(c, f, range);
  }
  int32_t found = 0;
  rsSearchRefIndex(c, 1, &found);
  char scratch[0x10000 + 1];
  const uint8_t key[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t k = 0; k < columns && k < 64; ++k) {
    rsBinarySearch(c, 0, rows, k, key, 0, scratch, &found);
    rsBinarySearch(c, 0, rows, k, "m", 1, scratch, &found);
  }
  int32_t memberRows = 0, memberColumns = 0;
  if (rsGetExtraSize(c) > 0 && rsGetBindState(c, &memberRows, &memberColumns) == 0) {
    if (iodesc* s = rsSeekExtra(c, 0)) {
      uint32_t value;
      uint8_t area[20], byte;
      int32_t marker, perFile, header;
      free(crsReadExtra(c, s, &value, area, &byte, &marker, &perFile, &header));
    }
  }
}

void Merge(RsContext* c, const std::string& dest) {
  if (rsGetColumnCount(c) <= 0 || rsCopyHeader(c, 0, 0, dest.c_str()) != 0) return;
  RsContext* d = nullptr;
  if (rsOpen(&d, dest.c_str(), nullptr, nullptr) != 0) return;
  RsContext* sources[] = {c};
  rsMerge(d, sources, 1, 0, nullptr, nullptr);
  rsClose(d);
}

// Stops the run when a read changed, removed or added a file; the merge's
// destination (named "merged...") is the only file a read may make.
void CheckUnchanged(const fuzzkit::Scratch& dir, const std::vector<fuzzkit::File>& files) {
  std::map<std::string, std::string_view> want;
  for (const fuzzkit::File& f : files) want[f.name] = f.bytes;  // a later entry replaces
  for (const auto& [name, bytes] : want) {
    std::ifstream in(dir.Path(name), std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) abort();
    if (got != bytes) abort();
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path("."), ec)) {
    const std::string name = e.path().filename().string();
    if (!want.count(name) && name.rfind("merged", 0) != 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzkit::Scratch dir;
  const std::vector<fuzzkit::File> files = fuzzkit::Unpack(data, size);
  if (files.empty()) return 0;
  dir.Fill(files);
  const std::string first = dir.Path(files[0].name);
  rsConfirmSignature(first.c_str());
  RsContext* c = nullptr;
  if (rsOpenReadOnly(&c, first.c_str(), nullptr) == 0) {
    Exercise(c);
    Merge(c, dir.Path("merged.ro"));
    rsClose(c);
  }
  CheckUnchanged(dir, files);
  c = nullptr;
  if (rsOpen(&c, first.c_str(), nullptr, nullptr) == 0) {
    Exercise(c);
    Merge(c, dir.Path("merged.out"));
    rsCloseFile(c);  // nothing is written back into the input
    rsClose(c);
  }
  for (const fuzzkit::File& f : files) {
    VbFile* vb = nullptr;
    if (rsConfirmSignature(dir.Path(f.name).c_str()) == 1 &&
        rsvbOpen(&vb, dir.Path(f.name).c_str(), nullptr) == 0)
      rsvbClose(vb);
  }
  return 0;
}
