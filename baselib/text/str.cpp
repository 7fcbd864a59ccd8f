// Tokenisers, growable strings, number text, bit regrouping and printing.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <string>

#include "baselib/text.h"

namespace {

// Default set for a null argument to tkn and bkwtkn, and so for tknidx and bkwtknidx; cntchr has
// no default and returns 0 instead.
const char kBlanks[] = " \t\r\n";

// Length of the multi-byte character starting at p (at least 1, never past
// the terminator).
size_t CharLen(const char* p) {
  // Counts the bytes of the form 10xxxxxx after the first, up to four bytes in all; the terminator
  // is not of that form and ends the count. A stray high byte counts as 1, so callers keep
  // advancing.
  const auto c = static_cast<unsigned char>(*p);
  if (c < 0x80) return 1;
  size_t n = 1;
  while (n < 4 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// strchr also matches a set's terminator, hence the separate test for '\0'.
bool InSet(char c, const char* set) {
  return c != '\0' && strchr(set, c) != nullptr;
}

}  // namespace

// Without TKN_SKIP, cuts at the first member of `set` and returns what follows: "a,b" with ","
// becomes "a" and returns "b". With TKN_SKIP, passes leading members and returns the first other
// character. Reaching the end returns null and leaves the text unchanged.
char* tkn(char* s, const char* set, int32_t flags) {
  if (!s) return nullptr;
  if (!set) set = kBlanks;
  const bool skip = (flags & TKN_SKIP) != 0;
  char* p = s;
  while (*p) {
    if (static_cast<unsigned char>(*p) >= 0x80) {
      if (skip) break;  // not a member of any ASCII set
      p += CharLen(p);
      continue;
    }
    if (InSet(*p, set) != skip) break;
    ++p;
  }
  if (!*p) return nullptr;
  // A peek returns the stopping position itself, not the one after it. If nothing was skipped,
  // p[-1] would lie before the string, so nothing is written.
  if ((flags & TKN_PEEK) || (skip && p == s)) return p;
  if (skip) {
    p[-1] = '\0';
    return p;
  }
  *p = '\0';
  return p + 1;
}

int32_t tknidx(char* s, const char* set, int32_t flags) {
  char* p = tkn(s, set, flags | TKN_PEEK);
  return p ? static_cast<int32_t>(p - s) : -1;
}

// Splits at the last delimiter. The scan runs forward because CharLen can only step over
// multi-byte characters from their start. With TKN_AT_END, `s` is the end of the text and `count`
// the bytes before it.
char* bkwtkn(char* s, int32_t count, const char* set, int32_t flags) {
  if (!s) return nullptr;
  if (!set) set = kBlanks;
  char* begin;
  char* end;
  if (flags & TKN_AT_END) {
    if (count <= 0) return nullptr;
    begin = s - count;
    end = s;
  } else {
    begin = s;
    end = s + (count <= 0 ? strlen(s) : strnlen(s, static_cast<size_t>(count)));
  }
  char* runStart = nullptr;
  char* after = nullptr;
  for (char* p = begin; p < end;) {
    if (static_cast<unsigned char>(*p) >= 0x80) {
      p += CharLen(p);
      continue;
    }
    if (InSet(*p, set)) {
      // With TKN_SKIP, adjacent delimiters form one run, cut at its start: "a,,b" leaves "a",
      // where a plain split leaves "a,". Both return "b".
      if (!(flags & TKN_SKIP) || after != p) runStart = p;
      after = p + 1;
    }
    ++p;
  }
  if (!after) return nullptr;
  if (!(flags & TKN_PEEK)) *((flags & TKN_SKIP) ? runStart : after - 1) = '\0';
  return after;
}

// Gives the last delimiter's index, even within a run: "a,,b" gives 2.
int32_t bkwtknidx(char* s, int32_t count, const char* set, int32_t flags) {
  char* p = bkwtkn(s, count, set, flags | TKN_PEEK);
  if (!p) return -1;
  char* begin = (flags & TKN_AT_END) ? s - count : s;
  return static_cast<int32_t>(p - 1 - begin);
}

int32_t cntchr(const char* text, const char* set) {
  if (!text || !set) return 0;
  int32_t n = 0;
  for (const char* p = text; *p; ++p)
    if (InSet(*p, set)) ++n;
  return n;
}

// Null sorts before any string, and two nulls are equal.
int32_t comp_str(const char* a, const char* b, int32_t flags) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  return (flags & TKN_NOCASE) ? strcasecmp(a, b) : strcmp(a, b);
}

// `size` is the capacity of a given `dst`, but spare room when `dst` is null: "abc" with 10 then
// allocates 14 bytes, which the caller frees.
char* copy_str(char* dst, const char* src, int32_t size) {
  if (!src) return nullptr;
  const size_t len = strlen(src);
  if (dst) {
    if (size < 0 || static_cast<size_t>(size) < len + 1) return nullptr;
    memmove(dst, src, len + 1);
    return dst;
  }
  char* out = static_cast<char*>(malloc(static_cast<size_t>(std::max(size, 0)) + len + 1));
  if (!out) return nullptr;
  memcpy(out, src, len + 1);
  return out;
}

// On entry `*growth` is spare room to add; on return it is the new capacity, or 0 if the block was
// kept. A negative `capacity` skips the room check. `text` must not point into `s`, which may be
// freed or shifted before `text` is copied. On failure `s` still belongs to the caller.
char* ins_str(char* s, const char* text, int32_t pos, int32_t capacity, int32_t* growth) {
  if (!text) return s;
  const size_t len = s ? strlen(s) : 0;
  const size_t tlen = strlen(text);
  if (pos < 0 || static_cast<size_t>(pos) > len) pos = static_cast<int32_t>(len);
  const int32_t grow = growth ? std::max(*growth, 0) : 0;
  if (growth) *growth = 0;
  if (!s || (capacity >= 0 && len + tlen + 1 > static_cast<size_t>(capacity))) {
    if (!growth) return nullptr;
    const size_t cap = (static_cast<size_t>(grow) + len + tlen + 1) + len + 1;
    if (cap > INT32_MAX) return nullptr;
    char* n = static_cast<char*>(malloc(cap));
    if (!n) return nullptr;
    if (s)
      memcpy(n, s, len + 1);
    else
      n[0] = '\0';
    free(s);
    s = n;
    *growth = static_cast<int32_t>(cap);
  }
  // Moves the tail with its terminator, so the result needs no new one.
  memmove(s + pos + tlen, s + pos, len - static_cast<size_t>(pos) + 1);
  memcpy(s + pos, text, tlen);
  return s;
}

char* append_str(char* s, const char* text, int32_t capacity, int32_t* growth) {
  return ins_str(s, text, -1, capacity, growth);
}

char* union_str(char* dst, const char* a, const char* b, int32_t size) {
  if (!a && !b) return nullptr;
  const size_t la = a ? strlen(a) : 0, lb = b ? strlen(b) : 0;
  if (dst) {
    if (size < 0 || static_cast<size_t>(size) < la + lb + 1) return nullptr;
  } else {
    dst = static_cast<char*>(malloc(static_cast<size_t>(std::max(size, 0)) + la + lb + 1));
    if (!dst) return nullptr;
  }
  // b first: it may lie inside the destination behind a.
  if (b) memmove(dst + la, b, lb);
  if (a) memmove(dst, a, la);
  dst[la + lb] = '\0';
  return dst;
}

// Maps each character in `from` to the one at the same index in `to`, repeating the last when `to`
// is shorter: "abc" to "xy" turns c into y. A positive count limits replacements from the front, a
// negative one from the back, and 0 replaces all.
char* replace_char(char* s, const char* from, const char* to, int32_t count) {
  if (!s || !from || !to || !*to) return s;
  const size_t toLen = strlen(to);
  auto replace = [&](char* p) -> bool {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
    const char* f = strchr(from, *p);
    if (!f || !*p) return false;
    const size_t i = static_cast<size_t>(f - from);
    *p = i < toLen ? to[i] : to[toLen - 1];
    return true;
  };
  const size_t len = strlen(s);
  if (count >= 0) {
    int32_t done = 0;
    for (size_t i = 0; i < len; ++i) {
      if (replace(s + i) && count > 0 && ++done == count) break;
    }
  } else {
    int32_t done = 0;
    for (size_t i = len; i-- > 0;) {
      if (replace(s + i) && ++done == -count) break;
    }
  }
  return s;
}

// Shortens number text in place: "1.500E+03" with flags 0 becomes "1.5E3". For "2.000", a low byte
// of 0 gives "2", 1 gives "2.", and others give "2.0".
char* reduce0(char* text, int32_t flags) {
  if (!text) return text;
  std::string t(text);
  const size_t e = t.find_last_of("eE");
  std::string mant = e == std::string::npos ? t : t.substr(0, e);
  std::string expo = e == std::string::npos ? std::string() : t.substr(e + 1);
  const char letter = e == std::string::npos ? 'E' : t[e];
  const size_t dot = mant.find('.');
  if (dot != std::string::npos) {
    const bool hadZero = mant.size() > dot + 1;
    size_t end = mant.size();
    while (end > dot + 1 && mant[end - 1] == '0') --end;
    mant.resize(end);
    if (end == dot + 1) {
      const int32_t low = flags & 0xFF;
      if (low == 0)
        mant.resize(dot);
      else if (low != 1 && hadZero)
        mant.push_back('0');
    }
  }
  if (mant == "-0" || mant == "-0." || mant == "-0.0") mant.erase(0, 1);
  // High byte 0 drops a zero exponent, 1 keeps it as "0", and larger values leave the exponent as
  // written.
  const int32_t high = (flags >> 8) & 0xFF;
  if (e != std::string::npos && high <= 1) {
    bool negative = false;
    size_t i = 0;
    while (i < expo.size() && (expo[i] == '+' || expo[i] == '-')) {
      if (expo[i] == '-') negative = !negative;
      ++i;
    }
    while (i < expo.size() && expo[i] == '0') ++i;
    const std::string digits = expo.substr(i);
    if (digits.empty()) {
      expo = high == 0 ? std::string() : std::string("0");
    } else {
      expo = (negative ? "-" : "") + digits;
    }
    t = expo.empty() ? mant : mant + letter + expo;
  } else {
    t = e == std::string::npos ? mant : mant + letter + expo;
  }
  memcpy(text, t.c_str(), t.size() + 1);  // never longer than the input
  return text;
}

// Regroups `in_bits` units into `out_bits` units. `*count` enters as the input count and leaves as
// the output count; `dst` must have room for the output and any padding.
int32_t memconv(unsigned char* dst, const unsigned char* src, int32_t* count,
                const unsigned char* out_table, const unsigned char* in_table, int32_t out_bits,
                int32_t in_bits, int32_t flags) {
  if (!count || out_bits < 1 || out_bits > 8 || in_bits < 1 || in_bits > 8) return -7;
  const int32_t n = *count;
  if (n < 0 || (n > 0 && (!src || !dst))) return -7;
  const bool lsb = (flags & MC_LSB) != 0;
  const uint32_t inMask = (1u << in_bits) - 1, outMask = (1u << out_bits) - 1;
  uint64_t acc = 0;
  int32_t bits = 0, produced = 0, result = 0;
  auto put = [&](uint32_t v) {
    v &= outMask;
    dst[produced++] = out_table ? out_table[v] : static_cast<unsigned char>(v);
  };
  int32_t used = 0;
  for (; used < n; ++used) {
    uint32_t u = src[used];
    if (in_table) {
      const unsigned char t = in_table[u];
      // 255 marks a byte outside the alphabet. Units already completed stay in `dst`, but leftover
      // bits and padding are omitted.
      if (t == 255) {
        result = 0x8000 + static_cast<int32_t>(u);
        break;
      }
      u = t;
    }
    u &= inMask;
    if (lsb) {
      acc |= static_cast<uint64_t>(u) << bits;
      bits += in_bits;
      while (bits >= out_bits) {
        put(static_cast<uint32_t>(acc));
        acc >>= out_bits;
        bits -= out_bits;
      }
    } else {
      acc = (acc << in_bits) | u;
      bits += in_bits;
      while (bits >= out_bits) {
        put(static_cast<uint32_t>(acc >> (bits - out_bits)));
        bits -= out_bits;
      }
      acc &= (uint64_t{1} << bits) - 1;
    }
  }
  if (result == 0) {
    // Most-significant-first leftovers move to the top of the unit: byte 0x41 regrouped 8 to 6
    // gives 16, then the bits 01 become 010000, again 16.
    if (bits > 0 && !(flags & MC_DROP_PARTIAL))
      put(lsb ? static_cast<uint32_t>(acc) : static_cast<uint32_t>(acc << (out_bits - bits)));
    if (flags & MC_PAD) {
      // Units needed to fill whole bytes: 6-bit output pads to multiples of 4.
      static const int32_t kMultiple[9] = {1, 8, 4, 8, 2, 8, 4, 8, 1};
      while (produced % kMultiple[out_bits] != 0)
        dst[produced++] = static_cast<unsigned char>(flags & 0xFF);
    }
  }
  if (result != 0 && (flags & MC_STOP_COUNT)) count[1] = used;
  *count = produced;
  return result;
}

namespace {

// Smallest multiple of 64 above `pos`, at least 128: 200 gives 256. Capacity is not stored, so
// every block must be at least this large for its position.
int32_t CapacityFor(int32_t pos) {
  return pos < 128 ? 128 : ((pos - 64) / 64 + 2) * 64;
}

int32_t VAbprintf(char** buf, int32_t* pos, const char* fmt, va_list ap) {
  if (!buf || !pos || !fmt || *pos < 0) return -7;
  int64_t size = CapacityFor(*pos);
  if (!*buf) {
    // A fresh block always has the capacity the position implies.
    *buf = static_cast<char*>(calloc(static_cast<size_t>(size), 1));
    if (!*buf) return -3;
  }
  for (;;) {
    // vsnprintf consumes its argument list, and a retry needs it again.
    va_list copy;
    va_copy(copy, ap);
    const int n = vsnprintf(*buf + *pos, static_cast<size_t>(size - *pos), fmt, copy);
    va_end(copy);
    if (n < 0) return -7;
    // Strictly less, because the terminator needs a byte too.
    if (n < size - *pos) {
      *pos += n;
      return *pos;
    }
    while (size - *pos <= n) size = (size / 64 + 2) * 64;
    if (size > INT32_MAX) return -3;
    char* grown = static_cast<char*>(realloc(*buf, static_cast<size_t>(size)));
    if (!grown) return -3;
    *buf = grown;
  }
}

}  // namespace

// Appends at `*pos` and returns the new total length, not the length added.
int32_t abprintf(char** buf, int32_t* pos, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int32_t r = VAbprintf(buf, pos, fmt, ap);
  va_end(ap);
  return r;
}

// Writes from the start, so `*buf` must be null or a heap block of at least 128 bytes.
int32_t bl_asprintf(char** buf, const char* fmt, ...) {
  int32_t pos = 0;
  va_list ap;
  va_start(ap, fmt);
  const int32_t r = VAbprintf(buf, &pos, fmt, ap);
  va_end(ap);
  return r;
}
