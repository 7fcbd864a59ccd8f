// baselib's text token reader and keyword scripts over hostile text: the
// first octet picks the scanner flags and comment style; the rest is the text,
// in a buffer of its exact size with no terminator behind it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "baselib/io.h"
#include "baselib/reader.h"
#include "baselib/text.h"

namespace {

// Owns a copy of the text and the reader state over it. Each block of the target builds its own,
// so every reader starts at the first octet. The copy has at least one octet, because an empty
// vector may give a null data().
struct Mem {
  Mem(const uint8_t* data, size_t size) : bytes(size ? size : 1, 0) {
    if (size) memcpy(bytes.data(), data, size);
    init_miobuf(&src, &m, reinterpret_cast<const char*>(bytes.data()), 1);
    // The real size, not the buffer's: an empty text has length 0 although the buffer holds one
    // zero octet.
    m.length = int32_t(size);
  }
  std::vector<uint8_t> bytes;
  mem_text m{};
  text_source src{};
};

// Bit 0x80 alone picks the comment style, and the flags take only the low seven bits, so any flags
// can meet either style.
text_state Defaults(uint8_t pick) {
  iodesc d{};
  text_source unused{};
  text_state st{};
  iout_init_text_io(&d, &unused, &st);
  if (pick & 0x80) {
    st.line_comment = "//";
    st.line_comment_len = 2;
    st.block_start = "/*";
    st.block_start_len = 2;
    st.block_end = "*/";
    st.block_end_len = 2;
  }
  return st;
}

int32_t Handler(const tscript_cmd*, text_source*, text_state*, char* value, int32_t size, char* out,
                int32_t outSize, void*) {
  if (value && size > 0) (void)value[0];
  if (out && outSize > 0) out[0] = 'x';
  return 1;
}

const tscript_cmd kTable[] = {{"depth", Handler}, {"speed", Handler}, {"width", Handler}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t pick = data[0];
  // Bit 0 counts twice, as itself and as TX_DOUBLE_BYTE, and bit 1 also picks the separators
  // below. A pick of 0x82 gives flags 2, the ",;=" set and C++ comments.
  const int32_t flags = int32_t(pick & 0x7F) | ((pick & 1) ? TX_DOUBLE_BYTE : 0);
  {
    Mem in(data + 1, size - 1);
    text_state st = Defaults(pick);
    char token[16];
    for (int i = 0; i < 4096; ++i) {
      const int32_t r =
          read_text(&in.src, (pick & 2) ? ",;=" : nullptr, token, sizeof token, flags, &st);
      // A result of -4 does not end the loop, though it is negative; the round limit bounds a run
      // of them.
      if (r <= 0 && r != -4) break;
    }
  }
  {
    Mem in(data + 1, size - 1);
    text_state st = Defaults(pick);
    char buf[12];
    for (int i = 0; i < 1024; ++i) {
      const int32_t r = read_text_string(&in.src, buf, sizeof buf, '"', '"', 0, flags, &st);
      if (r <= 0 && r != -4) break;
    }
  }
  {
    Mem in(data + 1, size - 1);
    text_state st = Defaults(pick);
    char name[8], out[16];
    for (int i = 0; i < 1024; ++i)
      if (tscript_exec_cmd(&in.src, &st, kTable, 3, name, sizeof name, out, sizeof out, nullptr) ==
          0)
        break;
  }
  {
    // The string tokenisers over a NUL-terminated copy.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    char* at = text.data();
    // The walk ends at the first NUL, so text behind an embedded one is not reached. A null or
    // unmoved result from tkn ends it too, since the next call would start at the same place.
    for (int i = 0; i < 1024 && at && *at; ++i) {
      char* next = tkn(at, " ,;", int32_t(pick & 3));
      if (next == nullptr || next == at) break;
      at = next;
    }
  }
  return 0;
}
