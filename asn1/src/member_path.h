#pragma once
// The member path of a value being written ("a.b[2].c", from the written
// value down), for the reports of inner values that do not decode. Both the
// value notation and the JSON form report through it, so that one failure
// reads the same in either.

#include <cstdint>
#include <string>

namespace asn1 {

// One step a level, kept by the writing function of its level and linked to
// the one above it; made into text only for a failure report.
struct MemberStep {
  const char* name;  // null: the list index
  uint32_t index;
  const MemberStep* up;
};

// A step for as long as its level is written: a few stores, cheaper than
// asking first whether a report can come.
class StepDown : public MemberStep {
 public:
  StepDown(const MemberStep*& top, const char* name, uint32_t index)
      : MemberStep{name, index, top}, top_(top) {
    top = this;
  }
  ~StepDown() { top_ = up; }
  StepDown(const StepDown&) = delete;
  StepDown& operator=(const StepDown&) = delete;

 private:
  const MemberStep*& top_;
};

// The text of the path that ends at top (empty for none).
std::string memberPath(const MemberStep* top);

}  // namespace asn1
