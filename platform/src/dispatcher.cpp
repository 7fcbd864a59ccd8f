/*
 * Queues calls to be run by the thread that pumps. Post leaves a call and returns, while Send
 * waits until it has run, or runs it directly when already on the owner thread. Both signal the
 * condition variable and then the optional wakeup, which can reach an owner that waits somewhere
 * other than in Pump. Close drops what is queued and releases the waiters.
 */
#include "platform/dispatcher.h"

namespace platform {

struct Dispatcher::Item {
  std::function<void()> call;
  bool done = false;
};

Dispatcher::Dispatcher() : owner_(std::this_thread::get_id()) {}

Dispatcher::~Dispatcher() {
  Close();
}

void Dispatcher::BindToCurrentThread() {
  std::lock_guard<std::mutex> lock(mu_);
  owner_ = std::this_thread::get_id();
}

bool Dispatcher::OnOwnThread() const {
  std::lock_guard<std::mutex> lock(mu_);
  return owner_ == std::this_thread::get_id();
}

void Dispatcher::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(mu_);
  wakeup_ = std::move(wakeup);
}

void Dispatcher::Post(std::function<void()> call) {
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return;
    auto item = std::make_shared<Item>();
    item->call = std::move(call);
    queue_.push_back(std::move(item));
    wakeup = wakeup_;
  }
  cv_.notify_all();
  // Called on a copy and without the lock, so the wakeup may itself use the dispatcher.
  if (wakeup) wakeup();
}

bool Dispatcher::Send(std::function<void()> call) {
  if (OnOwnThread()) {
    call();
    return true;
  }
  auto item = std::make_shared<Item>();
  item->call = std::move(call);
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return false;
    queue_.push_back(item);
    wakeup = wakeup_;
  }
  cv_.notify_all();
  if (wakeup) wakeup();
  std::unique_lock<std::mutex> lock(mu_);
  // Close ends the wait too; false then means the call was not marked done.
  cv_.wait(lock, [&] { return item->done || closed_; });
  return item->done;
}

int Dispatcher::Pump(std::chrono::milliseconds real) {
  int ran = 0;
  std::unique_lock<std::mutex> lock(mu_);
  if (queue_.empty() && real.count() > 0) {
    cv_.wait_for(lock, real, [&] { return !queue_.empty() || closed_; });
  }
  while (!queue_.empty() && !closed_) {
    std::shared_ptr<Item> item = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked while the call runs, so that it can itself post or close without deadlocking on the
    // mutex.
    lock.unlock();
    item->call();
    lock.lock();
    item->done = true;
    ++ran;
    cv_.notify_all();
  }
  return ran;
}

void Dispatcher::PumpUntil(const std::function<bool()>& done) {
  while (!done()) Pump(std::chrono::milliseconds(10));
}

void Dispatcher::Close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    queue_.clear();
  }
  cv_.notify_all();
}

}  // namespace platform
