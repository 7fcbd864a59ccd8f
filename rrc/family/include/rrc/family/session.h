#pragma once
// The per-call codec session and the steps of the family's exports. Each
// decoder library owns one Library object: its module set, its
// SignalingText and a pool of sessions. A call takes a free session from the
// pool and gives it back before it returns, so a nested call into the same
// library (through a NAS or sibling library) gets a session of its own and
// leaves the outer call's decoded tree intact.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <new>
#include <vector>

#include "asn1/print.h"
#include "asn1/tree.h"
#include "rrc/family/record.h"
#include "rrc/family/text.h"

namespace rrc::family {

class Library;

class CodecSession {
 public:
  explicit CodecSession(Library& library);
  Library& library() { return *library_; }
  asn1::Tree& tree() { return tree_; }
  const asn1::Schema& schema() const { return tree_.schema(); }
  SignalingText& text();
  // The printers' sink: every piece goes to the library's text.
  static bool Sink(void* session, const char* text, size_t n);

 private:
  friend class Library;
  Library* library_;
  asn1::Tree tree_;
  bool inUse_ = false;
};

// The print hook: one printf-style piece appended to the session's text.
int AppendFormattedText(CodecSession* session, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

class Library {
 public:
  // Deepest nesting of calls into one library.
  static constexpr size_t kMaxSessions = 8;

  // zeroed: the text buffer is known to hold only zeros (static storage not
  // yet handed out), so the first clear need not touch its pages.
  Library(const asn1::Schema& schema, char* text, size_t textCapacity, bool zeroed = false);
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const asn1::Schema& schema() const { return *schema_; }
  SignalingText& text() { return text_; }

  // Session set-up; on failure writes the set-up line to standard output and
  // returns nullptr. Release gives the session back, its tree freed.
  CodecSession* Acquire();
  void Release(CodecSession* session);

  // Tests: a nonzero code makes every set-up fail with it.
  void SetSetupFailureForTest(int code) { failCode_ = code; }

 private:
  const asn1::Schema* schema_;
  SignalingText text_;
  std::vector<std::unique_ptr<CodecSession>> pool_;
  int failCode_ = 0;
};

// A session held for the extent of one call.
class SessionScope {
 public:
  explicit SessionScope(Library& library) : library_(library), session_(library.Acquire()) {}
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;
  ~SessionScope() {
    if (session_ != nullptr) library_.Release(session_);
  }
  CodecSession* get() const { return session_; }
  explicit operator bool() const { return session_ != nullptr; }

 private:
  Library& library_;
  CodecSession* session_;
};

// The steps of a text call: set-up, clear, decode `pduType` (kNoType: a
// channel type outside the table), print with the heading, the library's
// own sections(session, value), tear-down. Returns the text and its length
// through outLength, or nullptr when set-up or decoding fails (the text then
// stays empty). No exception leaves it.
template <class Sections>
const char* RunTextCall(Library& lib, uint32_t pduType, const uint8_t* data, int length,
                        int* outLength, Sections&& sections) {
  try {
    SessionScope scope(lib);
    if (!scope) return nullptr;
    CodecSession& s = *scope.get();
    lib.text().Clear();
    if (pduType == asn1::kNoType || data == nullptr || length < 0) return nullptr;
    asn1::DecodeResult r = s.tree().decode(pduType, data, size_t(length));
    if (!r) return nullptr;
    asn1::printValueNotation(s.schema(), r.value, CodecSession::Sink, &s);
    sections(s, r.value);
    if (outLength != nullptr) *outLength = lib.text().Length();
    return lib.text().Text();
  } catch (...) {
    return nullptr;
  }
}

// The steps of an extraction export: set-up, decode, copy(session, value)
// returning 1 when it filled the records. 0 on any failure; a copy that
// fails (a value no field keeps, or an exception) is taken back, so that the
// records are as a failed decode leaves them.
template <class Copy>
int RunExtraction(Library& lib, uint32_t pduType, const uint8_t* data, int length, Copy&& copy) {
  try {
    SessionScope scope(lib);
    if (!scope) return 0;
    if (pduType == asn1::kNoType || data == nullptr || length < 0) return 0;
    CodecSession& s = *scope.get();
    asn1::DecodeResult r = s.tree().decode(pduType, data, size_t(length));
    if (!r) return 0;
    FillJournal fill;
    const bool filled = copy(s, r.value);
    if (fill.failed()) return 0;
    fill.Keep();
    return filled ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace rrc::family
