#pragma once

// What libvelk.Common.MaintreeManager.so hands to the host's work modules:
// the library's classes keep their C++ names; everything else stays hidden.
#define MAINTREE_API __attribute__((visibility("default")))

namespace maintree_manager {

// Base of every class of the library: not copyable, destroyed through a
// virtual destructor.
class MAINTREE_API uncopyable {
 public:
  virtual ~uncopyable();

 protected:
  uncopyable() = default;
  uncopyable(const uncopyable&) = delete;
  uncopyable& operator=(const uncopyable&) = delete;
};

}  // namespace maintree_manager
