#pragma once
// The pieces of the rrc target: one input taken apart, caller records of
// exact sizes, and a library whose exports a driver may only reach through
// its table of names, so that the target can tell an export it never calls.
//
// Input: octet 0 picks the library (low two bits) and its step (the rest);
// octet 1 is the channel type, octet 2 the flags, octets 3 to 6 four further
// int arguments; the message follows. Octets 1 and 3 to 6 map 0xF0 to 0xFF
// to odd ints (negative, extreme, just past a bound).
#include <dlfcn.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace rrcfuzz {

inline constexpr size_t kHeader = 7;

// The flag bits of octet 2. Bits 0 to 3 make the step's optional pointers
// (first, second ...) NULL where the export takes NULL, or pick one of two
// forms of an export where the step says so.
inline constexpr unsigned kNullData = 1u << 4;        // the message pointer is NULL
inline constexpr unsigned kNegativeLength = 1u << 5;  // the length is negative
inline constexpr unsigned kDirtyRecords = 1u << 6;    // records up to 1 MiB hold 0xA5, not zeros

inline int OddInt(uint8_t b) {
  static const int odd[16] = {-1,     -2,     INT_MIN,     INT_MAX, INT_MIN + 1, -129,
                              0x7FFF, 0x8000, 0xFFFF,      0x10000, 255,         256,
                              1000,   100000, INT_MAX - 1, -100000};
  return b < 0xF0 ? b : odd[b - 0xF0];
}

struct Input {
  unsigned step = 0;
  int channel = 0;
  unsigned flags = 0;
  int arg[4] = {};
  const uint8_t* data = nullptr;  // NULL for an empty message
  int length = 0;

  bool Null(int i) const { return (flags >> i & 1u) != 0; }
  uint8_t Fill() const { return (flags & kDirtyRecords) ? 0xA5 : 0; }
};

// A caller record of exactly `size` bytes on the heap, so that a write or a
// read one byte past it shows. The largest (tens of MB) come zeroed from
// calloc, which does not touch their pages.
class Record {
 public:
  Record(size_t size, uint8_t fill) : size_(size) {
    if (fill == 0 || size > (1u << 20)) {
      p_ = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
    } else {
      p_ = static_cast<uint8_t*>(malloc(size ? size : 1));
      if (p_ != nullptr) memset(p_, fill, size);
    }
    if (p_ == nullptr) abort();
  }
  Record(size_t size, const Input& in) : Record(size, in.Fill()) {}
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() { free(p_); }

  uint8_t* get() const { return p_; }
  template <class T>
  T* as() const {
    return reinterpret_cast<T*>(p_);
  }
  // NULL instead when `null` (an optional record the caller leaves out).
  template <class T = void>
  T* Or(bool null) const {
    return null ? nullptr : reinterpret_cast<T*>(p_);
  }
  size_t size() const { return size_; }
  void PutInt(size_t offset, int32_t v) const { memcpy(p_ + offset, &v, sizeof v); }

 private:
  size_t size_;
  uint8_t* p_ = nullptr;
};

// An int array of `count` entries, as Record.
struct Ints : Record {
  Ints(size_t count, const Input& in) : Record(count * sizeof(int), in) {}
  int* get() const { return as<int>(); }
};

class Library {
 public:
  Library(const char* file, void* handle, const char* const* exports, size_t count)
      : file_(file), handle_(handle), exports_(exports, exports + count), used_(count, false) {}

  // The export `name`, which must be in the table and resolve.
  template <class Fn>
  Fn fn(const char* name) {
    for (size_t i = 0; i < exports_.size(); ++i)
      if (strcmp(exports_[i], name) == 0) {
        void* f = dlsym(handle_, name);
        if (f == nullptr) {
          fprintf(stderr, "fuzz_rrc: lib%s.so does not export %s\n", file_, name);
          abort();
        }
        used_[i] = true;
        return reinterpret_cast<Fn>(f);
      }
    fprintf(stderr, "fuzz_rrc: %s is not in the table of lib%s.so\n", name, file_);
    abort();
  }

  const char* file() const { return file_; }
  const std::vector<const char*>& exports() const { return exports_; }
  const std::vector<bool>& used() const { return used_; }

 private:
  const char* file_;
  void* handle_;
  std::vector<const char*> exports_;
  std::vector<bool> used_;
};

using Step = void (*)(Library&, const Input&);

// What a library's part of the target holds: its file (libNAME.so), every
// export it calls, and its steps.
struct Driver {
  const char* file;
  const char* const* exports;
  size_t exportCount;
  const Step* steps;
  size_t stepCount;
};

// A driver over a library's export table and step table, counted from them.
template <size_t kExportCount, size_t kStepCount>
Driver MakeDriver(const char* file, const char* const (&exports)[kExportCount],
                  const Step (&steps)[kStepCount]) {
  return Driver{file, exports, kExportCount, steps, kStepCount};
}

const Driver& UmtsDriver();
const Driver& LteDriver();
const Driver& NrDriver();
const Driver& S1apDriver();

// The names of the functions that an ELF shared library defines and exports
// (what `nm -D --defined-only` lists as T or W); empty when the file cannot
// be read as one.
std::vector<std::string> DefinedFunctions(const std::string& path);

}  // namespace rrcfuzz
