#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/window_message.h"

namespace desktop {

// The window side of a batch dialog: its message socket, a thread that
// receives on it and hands each message to the dialog's thread through the
// dispatcher, and the dispatcher itself.
class DialogChannel {
 public:
  using Handler = std::function<void(const platform::WindowMessage&)>;

  DialogChannel();
  ~DialogChannel();

  // Binds the socket and starts receiving; `handler` runs on the dialog's
  // thread (the one that pumps the dispatcher). False when the socket cannot
  // be bound.
  bool Open(Handler handler, std::string* error = nullptr);
  // Stops receiving and closes the socket (idempotent).
  void Close();

  platform::Dispatcher& Dispatcher() { return dispatcher_; }
  std::string SocketPath() const;

 private:
  platform::Dispatcher dispatcher_;
  std::unique_ptr<platform::MessageWindow> window_;
  std::thread receiver_;
  std::atomic<bool> open_{false};
};

// The rows of a report-view list control: texts by row and column, safe to
// use from the watch thread and the dialog's thread.
class ListRows {
 public:
  int InsertRow(std::vector<std::string> columns);
  int Count() const;
  std::string Text(int row, int column) const;
  void SetText(int row, int column, const std::string& text);
  void EnsureVisible(int row);
  int LastEnsuredVisible() const;
  std::vector<std::vector<std::string>> Snapshot() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::vector<std::string>> rows_;
  int visible_ = -1;
};

}  // namespace desktop
