#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// In-process message dispatch to one thread (a window's thread): Post queues
// a call, Send queues it and waits until it has run. The owning thread runs
// the calls by pumping; a view pumps from its event loop (the wake-up
// callback tells it there is work), tests and windowless runs pump
// themselves.
class Dispatcher {
 public:
  Dispatcher();
  ~Dispatcher();

  // The thread that pumps; defaults to the one that built the dispatcher.
  void BindToCurrentThread();
  bool OnOwnThread() const;

  // Called after every Post or Send from any thread (may be empty).
  void SetWakeup(std::function<void()> wakeup);

  void Post(std::function<void()> call);
  // On the owning thread the call runs at once. Otherwise it waits until the
  // owner has run it; false when the dispatcher was closed before that (the
  // call is then dropped), so a sender never waits on a thread that is gone.
  bool Send(std::function<void()> call);

  // Runs the queued calls; when there are none waits at most `real` for one.
  // Returns how many ran.
  int Pump(std::chrono::milliseconds real = std::chrono::milliseconds(0));

  // Pumps until `done()` holds (checked after every call and at least every
  // 10 ms).
  void PumpUntil(const std::function<bool()>& done);

  // Drops queued calls, releases every waiting sender and refuses new ones.
  void Close();

 private:
  struct Item;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Item>> queue_;
  std::function<void()> wakeup_;
  std::thread::id owner_;
  bool closed_ = false;
};

}  // namespace platform
