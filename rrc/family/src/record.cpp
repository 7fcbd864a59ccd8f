#include "rrc/family/record.h"

#include <stdint.h>
#include <string.h>

#include <new>

namespace rrc::family {

// Out of line, as is Save: the frame address of either lies below every
// frame of its caller, so the stack from it up holds all the caller's locals.
FillJournal::FillJournal()
    : outer_(current_),
      stack_(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))),
      failed_(outer_ != nullptr && outer_->failed_) {
  current_ = this;
}

FillJournal::~FillJournal() {
  current_ = outer_;
  if (outer_ != nullptr && outer_->failed_) kept_ = false;
  if (!kept_) {
    Undo();
    return;
  }
  if (outer_ == nullptr) return;
  // The outer fill may still fail and must then take these writes back too.
  const size_t bytes = outer_->bytes_.size(), saved = outer_->saved_.size();
  try {
    outer_->bytes_.insert(outer_->bytes_.end(), bytes_.begin(), bytes_.end());
    outer_->saved_.insert(outer_->saved_.end(), saved_.begin(), saved_.end());
  } catch (...) {
    outer_->bytes_.resize(bytes);
    outer_->saved_.resize(saved);
    outer_->failed_ = true;
    Undo();
  }
}

bool FillJournal::Save(uint8_t* p, size_t n) noexcept {
  if (failed_) return false;
  // A scratch record on the stack of a call made inside the fill (below the
  // frame that began it) is gone when the fill ends: it is never taken back.
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  if (at >= reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) && at < stack_) return true;
  const size_t bytes = bytes_.size();
  try {
    bytes_.insert(bytes_.end(), p, p + n);
    saved_.push_back({p, n});
  } catch (...) {
    bytes_.resize(bytes);
    failed_ = true;
    return false;
  }
  return true;
}

void FillJournal::Undo() noexcept {
  size_t end = bytes_.size();
  for (size_t i = saved_.size(); i-- > 0;) {
    end -= saved_[i].n;
    memcpy(saved_[i].at, bytes_.data() + end, saved_[i].n);
  }
  saved_.clear();
  bytes_.clear();
}

}  // namespace rrc::family
