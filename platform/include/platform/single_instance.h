#pragma once

#include <memory>
#include <string>

namespace platform {

// A lock that lets only one process of the user hold a given name at a time
// (an flock on "<name>.lock" in the runtime folder). The lock goes with the
// object, or with the process when it ends in any way.
class SingleInstance {
 public:
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The lock when this process is the first; null when another process
  // holds it, or when the name or the runtime folder is unusable (`error`
  // then says why; it stays empty when the lock is merely taken). Names are
  // letters, digits, '.', '_' and '-' only.
  static std::unique_ptr<SingleInstance> Acquire(const std::string& name,
                                                 std::string* error = nullptr);

 private:
  explicit SingleInstance(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
