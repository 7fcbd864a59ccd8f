#include "cli/hex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cli {

namespace {

// Per character: its digit value, kSkip for a separator, kBad otherwise. A
// table, as the batch tools parse every octet of their input through it.
constexpr std::uint8_t kSkip = 16, kBad = 17;
struct HexTable {
  std::uint8_t v[256];
  constexpr HexTable() : v() {
    for (int c = 0; c < 256; ++c) v[c] = kBad;
    for (int c = '0'; c <= '9'; ++c) v[c] = std::uint8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) v[c] = std::uint8_t(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) v[c] = std::uint8_t(c - 'A' + 10);
    for (char c : {' ', '\t', '\n', '\r', ':', '-'}) v[std::uint8_t(c)] = kSkip;
  }
};
constexpr HexTable kHex;

#if defined(__SSE2__)
// Sixteen characters at a time, each a byte of a vector: a digit is 0 to 9
// above '0', a letter (either case) 0 to 5 above 'a' once made lower case;
// anything else, bytes over 127 included, is neither. `value` holds each
// digit's or letter's value (undefined elsewhere).
struct HexLanes {
  __m128i isDigit, isLetter, value;
};
[[gnu::always_inline]] inline HexLanes ClassifyHex(__m128i x) {
  const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  const __m128i l = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  HexLanes h;
  h.isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
  h.isLetter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(5)), l);
  h.value = _mm_or_si128(_mm_and_si128(h.isDigit, d),
                         _mm_and_si128(h.isLetter, _mm_add_epi8(l, _mm_set1_epi8(10))));
  return h;
}
#endif

// Most text is digits without separators: octets are taken from blocks of
// digits at p while every character of the block is one; the place after
// them is returned, and k counts the octets written at o.
inline const std::uint8_t* Octets(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t* o,
                                  std::size_t& k) {
#if defined(__SSE2__)
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  while (end - p >= 16) {
    const HexLanes h = ClassifyHex(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (_mm_movemask_epi8(_mm_or_si128(h.isDigit, h.isLetter)) != 0xFFFF) break;
    const __m128i v = h.value;
    // A pair of characters is 16 bits, the first in the low byte: the
    // octet is the first's value times 16 and the second's.
    const __m128i pairs =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, lowByte), 4), _mm_srli_epi16(v, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + k), _mm_packus_epi16(pairs, pairs));
    k += 8;
    p += 16;
  }
#endif
  // Eight at a time from the table: none of them a separator or bad (a
  // value of 16 or more).
  while (end - p >= 8) {
    const unsigned d0 = kHex.v[p[0]], d1 = kHex.v[p[1]], d2 = kHex.v[p[2]], d3 = kHex.v[p[3]],
                   d4 = kHex.v[p[4]], d5 = kHex.v[p[5]], d6 = kHex.v[p[6]], d7 = kHex.v[p[7]];
    if ((d0 | d1 | d2 | d3 | d4 | d5 | d6 | d7) >= 16) break;
    o[k] = std::uint8_t(d0 << 4 | d1);
    o[k + 1] = std::uint8_t(d2 << 4 | d3);
    o[k + 2] = std::uint8_t(d4 << 4 | d5);
    o[k + 3] = std::uint8_t(d6 << 4 | d7);
    k += 4;
    p += 8;
  }
  return p;
}

#if defined(__SSE2__)
// Octets one blank apart ("55 06 19 ..."), as the tools' own inputs and logs
// write them: five octets from each fifteen characters, checked and turned
// sixteen characters at a time (the sixteenth is the next octet's and only
// read). The place after them is returned, and k counts the octets written.
inline const std::uint8_t* BlankSpacedOctets(const std::uint8_t* p, const std::uint8_t* end,
                                             std::uint8_t* o, std::size_t& k) {
  const __m128i blank = _mm_set1_epi8(' ');
  // Digits at 0, 1, 3, 4, ... 13, 14 blanks at 2, 5, 8, 11 and 14.
  constexpr int kDigitsAt = 0x36DB, kBlanksAt = 0x4924, kFifteen = 0x7FFF;
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const HexLanes h = ClassifyHex(x);
    const int digits = _mm_movemask_epi8(_mm_or_si128(h.isDigit, h.isLetter)) & kFifteen;
    const int blanks = _mm_movemask_epi8(_mm_cmpeq_epi8(x, blank)) & kFifteen;
    if (digits != kDigitsAt || blanks != kBlanksAt) break;
    const __m128i v = h.value;
    // Each character's value times 16 (no value reaches the next byte) with
    // the next character's: the octets are bytes 0, 3, 6, 9 and 12.
    const __m128i w = _mm_or_si128(_mm_slli_epi16(v, 4), _mm_srli_si128(v, 1));
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(w));
    const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(w, 8)));
    o[k] = std::uint8_t(low);
    o[k + 1] = std::uint8_t(low >> 24);
    o[k + 2] = std::uint8_t(low >> 48);
    o[k + 3] = std::uint8_t(high >> 8);
    o[k + 4] = std::uint8_t(high >> 32);
    k += 5;
    p += 15;
  }
  return p;
}
#endif

}  // namespace

bool ParseHexInto(std::string_view text, std::vector<std::uint8_t>& out) {
  std::size_t lead = 0;
  while (lead != text.size() &&
         (text[lead] == ' ' || text[lead] == '\t' || text[lead] == '\r' || text[lead] == '\n'))
    ++lead;
  text.remove_prefix(lead);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  // Every octet takes two digits: half the text is room enough. A message's
  // octets go to the stack first: growing `out` to that room fills it with
  // zeros, which cost as much as reading a short message.
  const std::size_t room = text.size() / 2;
  std::uint8_t local[512];
  std::uint8_t* o = local;
  if (room > sizeof local) {
    out.resize(room);
    o = out.data();
  }
  std::size_t k = 0;
  int high = -1;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint8_t* const end = p + text.size();
  while (p != end) {
    if (high < 0) {
#if defined(__SSE2__)
      // Whichever form the next octet starts, so that text of the other
      // costs no attempt.
      if (end - p >= 3 && p[2] == ' ')
        p = BlankSpacedOctets(p, end, o, k);
      else
        p = Octets(p, end, o, k);
#else
      p = Octets(p, end, o, k);
#endif
      // Octets with one separator after each ("55 06 19 ..."), as logs and
      // the tools' own inputs write them: three characters a step.
      while (end - p >= 3) {
        const unsigned d0 = kHex.v[p[0]], d1 = kHex.v[p[1]];
        if ((d0 | d1) >= 16 || kHex.v[p[2]] != kSkip) break;
        o[k++] = std::uint8_t(d0 << 4 | d1);
        p += 3;
      }
    }
    // What is not eight or sixteen digits in a row, one character at a time;
    // after sixteen, blocks again.
    const std::uint8_t* const stop = end - p > 16 ? p + 16 : end;
    for (; p != stop; ++p) {
      const std::uint8_t d = kHex.v[*p];
      if (d == kSkip) continue;
      if (d == kBad) {
        out.clear();
        return false;
      }
      if (high < 0) {
        high = d;
      } else {
        o[k++] = std::uint8_t(high << 4 | d);
        high = -1;
      }
    }
  }
  if (high >= 0) {
    out.clear();
    return false;
  }
  if (o == local)
    out.assign(local, local + k);
  else
    out.resize(k);
  return true;
}

std::string FormatHex(const std::vector<std::uint8_t>& octets, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(octets.size() * (2 + separator.size()));
  for (const std::uint8_t o : octets) {
    if (!out.empty()) out += separator;
    out += kDigits[o >> 4];
    out += kDigits[o & 15];
  }
  return out;
}

std::string Quote(std::string_view text, std::size_t limit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  const std::size_t n = text.size() < limit ? text.size() : limit;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  if (n < text.size()) out += "...";
  return out;
}

}  // namespace cli
