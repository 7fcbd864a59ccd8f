/*
 * Lends decoding sessions from a pool that grows on demand up to kMaxSessions. Acquire marks a
 * session busy; Release resets its tree and makes it available again. Nested calls thus get
 * separate trees, while their text goes to the library's single buffer.
 */
#include "rrc/family/session.h"

#include <stdio.h>

namespace rrc::family {

CodecSession::CodecSession(Library& library) : library_(&library), tree_(library.schema()) {}

SignalingText& CodecSession::text() {
  return library_->text();
}

bool CodecSession::Sink(void* session, const char* text, size_t n) {
  static_cast<CodecSession*>(session)->text().Append(text, n);
  return true;  // a full text keeps what fitted; printing need not stop
}

int AppendFormattedText(CodecSession* session, const char* format, ...) {
  if (session == nullptr || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  int n = session->text().AppendFormattedV(format, args);
  va_end(args);
  return n;
}

Library::Library(const asn1::Schema& schema, char* text, size_t textCapacity, bool zeroed)
    : schema_(&schema), text_(text, textCapacity, zeroed) {}

CodecSession* Library::Acquire() {
  int code = failCode_;
  CodecSession* found = nullptr;
  if (code == 0) {
    for (auto& s : pool_)
      if (!s->inUse_) {
        found = s.get();
        break;
      }
    if (found == nullptr && pool_.size() < kMaxSessions) {
      // Each session is its own heap object, so pointers already handed out stay valid when the
      // pool grows.
      pool_.push_back(std::make_unique<CodecSession>(*this));
      found = pool_.back().get();
    }
    if (found == nullptr) code = -1;  // nesting beyond the bound
  }
  // A failCode_ of -17 skips the pool and is printed as -17; an exhausted pool prints -1.
  if (found == nullptr) {
    printf("%d was returned by ossinit().\n", code);
    fflush(stdout);
    return nullptr;
  }
  found->inUse_ = true;
  return found;
}

void Library::Release(CodecSession* session) {
  if (session == nullptr) return;
  session->tree_.reset();
  session->inUse_ = false;
}

}  // namespace rrc::family
