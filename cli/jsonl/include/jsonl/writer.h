#pragma once

// JSON Lines for the decoding tools: strings escaped so that every line is
// valid JSON (UTF-8 checked; a byte that is not part of a well-formed UTF-8
// character is written as \u00XX, so no input turns a line invalid and no
// byte is lost), octets as upper-case hex, and a writer that places the
// commas. Everything appends to a std::string that the caller writes out.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace jsonl {

namespace detail {
inline constexpr char kHex[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 character at p (of at most n bytes),
// 0 when it is not one: no overlong forms, no surrogates, nothing past
// U+10FFFF.
inline size_t Utf8Length(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;  // a surrogate half
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}
}  // namespace detail

// Bytes that stand for themselves in a JSON string: printable ASCII but the
// quote and the backslash.
struct PlainBytes {
  bool v[256];
  constexpr PlainBytes() : v() {
    for (int c = 0x20; c < 0x80; ++c) v[c] = c != '"' && c != '\\';
  }
};
inline constexpr PlainBytes kPlain;

// Appends s as a JSON string, quotes included.
inline void AppendString(std::string& out, std::string_view s) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t plain = 0;  // start of the run not yet copied
  for (size_t i = 0; i < n;) {
    // Names and texts are mostly plain: a run of them costs a lookup each.
    while (i < n && kPlain.v[p[i]]) ++i;
    if (i == n) break;
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const size_t k = detail::Utf8Length(p + i, n - i);
      if (k != 0) {
        i += k;
        continue;
      }
    }
    out.append(s.data() + plain, i - plain);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default: {
        const char e[] = {'\\', 'u', '0', '0', detail::kHex[c >> 4], detail::kHex[c & 15]};
        out.append(e, sizeof e);
      }
    }
    plain = ++i;
  }
  out.append(s.data() + plain, n - plain);
  out += '"';
}

// The opening of a tool's line: `{"<unit>":N,"time":T` for a numbered
// line or packet (time only when given), the bare brace for the one message
// of a command line (number 0).
inline void AppendHead(std::string& out, const char* unit, long number, const char* time) {
  out += '{';
  if (number <= 0) return;
  out += '"';
  out += unit;
  out += "\":";
  out += std::to_string(number);
  if (time != nullptr) {
    out += ",\"time\":";
    out += time;
  }
}

// The line of one message of a decoding tool: BeginLine writes its head and
// returns where the members start; every member is appended with its comma
// in front (",\"type\":..."), as the message writers of the libraries append
// theirs; EndLine closes the line, dropping the comma that would follow a
// bare brace. So the separators are placed here alone, whoever writes the
// members.
inline size_t BeginLine(std::string& out, const char* unit, long number, const char* time) {
  AppendHead(out, unit, number, time);
  return out.size();
}
inline void EndLine(std::string& out, size_t members) {
  if (members > 0 && members < out.size() && out[members - 1] == '{' && out[members] == ',')
    out.erase(members, 1);
  out += "}\n";
}

// The "error" of a line for a message that is not hex, the same in every
// tool.
inline constexpr const char* kNotHex = "not a hexadecimal message";

// A whole line for an input line or packet that gave no message (not hex, a
// damaged packet, ...): {"line":N,"error":"why"} (with "time" for a
// packet; the bare {"error":"why"} for the one message of a command line),
// so that a reader pairs every line of input with one of output.
inline void AppendErrorLine(std::string& out, const char* unit, long number, const char* time,
                            std::string_view error) {
  const size_t members = BeginLine(out, unit, number, time);
  out += ",\"error\":";
  AppendString(out, error);
  EndLine(out, members);
}

// Appends the octets as a JSON string of upper-case hex digits. Written in
// blocks through a buffer on the stack: growing the string by resize would
// first clear what is then written over.
inline void AppendHex(std::string& out, const uint8_t* d, size_t n) {
  char buf[256];
  size_t k = 0;
  buf[k++] = '"';
  for (size_t i = 0; i < n; ++i) {
    if (k > sizeof buf - 2) {
      out.append(buf, k);
      k = 0;
    }
    buf[k++] = detail::kHex[d[i] >> 4];
    buf[k++] = detail::kHex[d[i] & 15];
  }
  if (k == sizeof buf) {
    out.append(buf, k);
    k = 0;
  }
  buf[k++] = '"';
  out.append(buf, k);
}

// Structure with the commas placed: Key() before every member of an object,
// values alone in an array. Misuse (a value without a key in an object) is
// the caller's fault and not checked beyond debug builds.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  std::string& out() { return out_; }

  void BeginObject() {
    Before();
    out_ += '{';
    first_.push_back(true);
  }
  void EndObject() {
    out_ += '}';
    first_.pop_back();
  }
  void BeginArray() {
    Before();
    out_ += '[';
    first_.push_back(true);
  }
  void EndArray() {
    out_ += ']';
    first_.pop_back();
  }
  void Key(std::string_view k) {
    Comma();
    AppendString(out_, k);
    out_ += ':';
    afterKey_ = true;
  }
  void String(std::string_view s) {
    Before();
    AppendString(out_, s);
  }
  void Hex(const uint8_t* d, size_t n) {
    Before();
    AppendHex(out_, d, n);
  }
  void Int(int64_t v) {
    Before();
    out_ += std::to_string(v);
  }
  void Uint(uint64_t v) {
    Before();
    out_ += std::to_string(v);
  }
  void Bool(bool v) {
    Before();
    out_ += v ? "true" : "false";
  }
  void Null() {
    Before();
    out_ += "null";
  }
  // A value already in JSON form (a number written by the caller).
  void Raw(std::string_view json) {
    Before();
    out_ += json;
  }
  // Back to the outermost level, for the next line.
  bool Complete() const { return first_.empty(); }

 private:
  void Comma() {
    if (!first_.empty()) {
      if (!first_.back()) out_ += ',';
      first_.back() = false;
    }
  }
  void Before() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    Comma();
  }
  std::string& out_;
  std::vector<bool> first_;
  bool afterKey_ = false;
};

}  // namespace jsonl
