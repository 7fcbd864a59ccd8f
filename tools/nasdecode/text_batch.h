#pragma once
// The text output of nasdecode, gathered and written a block at a time.

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "cli/output.h"
#include "platform/startup_pool.h"

namespace nasdecode {

// The room one message's text gets, as the library's text export gives it.
inline constexpr size_t kTextCapacity = 1 << 20;

// The texts of the messages, one after another in one buffer and written a
// block at a time: a message prints straight behind the one before it, so no
// text is copied on its way out. Every message gets kTextCapacity bytes of
// room, as it would alone, and a line of up to kHeadRoom bytes in front of
// it (a capture's packet line) takes none of that.
class TextBatch {
 public:
  // Written out once a block is gathered. A regular file takes a large write
  // into the page cache in large pieces: a run of many messages spent a tenth
  // of its time writing 64 KiB at a time. A pipe holds 64 KiB: its reader
  // gets the text, and a closed one stops the run (at the first write that
  // fails), as soon as before.
  static constexpr size_t kFileBlock = 1 << 19;
  static constexpr size_t kStreamBlock = 1 << 16;
  static constexpr size_t kHeadRoom = 128;

  // One batch a run: see Storage().
  TextBatch() : buffer_(Storage()), block_(OutputIsFile() ? kFileBlock : kStreamBlock) {}

  // Where the next text goes (NUL-terminated, empty), with kHeadRoom +
  // kTextCapacity bytes of room.
  char* Next() {
    buffer_[used_] = '\0';
    return buffer_ + used_;
  }
  // Keeps the n characters printed at Next(), and a line end behind them
  // when they have none.
  void Keep(size_t n) {
    char* const text = buffer_ + used_;
    used_ += n;
    if (n != 0 && text[n - 1] != '\n') buffer_[used_++] = '\n';
    if (used_ < block_) return;
    // Whole blocks only, the rest kept for the next: a write that ends inside
    // a page of the file makes the next one write that page again.
    size_t written = 0;
    for (; used_ - written >= block_; written += block_) Put(buffer_ + written, block_);
    used_ -= written;
    memmove(buffer_, buffer_ + written, used_);
  }
  void Write() {
    if (used_ != 0) Put(buffer_, used_);
    used_ = 0;
  }
  // The whole buffer for one text of kTextCapacity bytes, for those who
  // print without a batch (nothing may be gathered then).
  char* Whole() { return buffer_; }

 private:
  static constexpr size_t kSize = kFileBlock + kHeadRoom + kTextCapacity;

  // Standard output is unbuffered here, so a failed write's reason is taken
  // at once: nothing written later would tell it again.
  static void Put(const char* p, size_t n) {
    if (fwrite(p, 1, n, stdout) != n) cli::Lost(stdout);
  }

  // From the startup pool, whose pages come in one fault; else static, not
  // from the heap: a block this size would be mapped for it alone, and
  // unmapping it again (with the pages it touched) costs more than the rest
  // of a short run's ending, while the pages of static storage go with the
  // process. Only the pages the texts reach are ever touched.
  static char* Storage() {
    if (void* pooled = platform::TakeFromStartupPool(kSize)) return static_cast<char*>(pooled);
    static char storage[kSize];
    return storage;
  }

  static bool OutputIsFile() {
    struct stat st;
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
  }

  char* buffer_;
  const size_t block_;
  size_t used_ = 0;
};

}  // namespace nasdecode
