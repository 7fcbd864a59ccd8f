#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Window messages between programs. A window that other programs post to is
// a Unix datagram socket "win-<handle>.sock" in the private runtime folder;
// only datagrams sent by a process of our own user are accepted.
//
// A message is a number and two parameters. Registered messages travel by
// name, so that two processes agree on them although each numbers its
// registered names on its own (from 0xC000 up, in order of registration).
struct WindowMessage {
  uint32_t message = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
};

// The number of a registered name in this process; the same name always
// gives the same number. 0 for an empty name.
uint32_t RegisterWindowMessage(std::string_view name);
// The name of a registered number; empty when it is not one.
std::string RegisteredMessageName(uint32_t message);

// The socket path of window `handle`: "win-<handle>.sock" (decimal) in the
// runtime folder; empty when that folder cannot be had.
std::string WindowSocketPath(uint64_t handle, std::string* error = nullptr);

// Encodes and decodes the datagram; decoding refuses anything that is not
// exactly one message.
std::string EncodeWindowMessage(const WindowMessage& m);
std::optional<WindowMessage> DecodeWindowMessage(std::string_view datagram);

// Posts one message to the window bound at `socketPath`; false when nobody
// is bound there or the message cannot be sent. Never blocks.
bool PostWindowMessage(const std::string& socketPath, const WindowMessage& m);
bool PostWindowMessage(uint64_t handle, const WindowMessage& m);

// The receiving end of a window.
class MessageWindow {
 public:
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Binds a new window with a handle of its own (derived from our process
  // id) in the runtime folder; null and `error` set on failure.
  static std::unique_ptr<MessageWindow> Create(std::string* error = nullptr);
  // Binds window `handle`; a stale socket file of ours is replaced, a live
  // window's is not (null, and `error` says so).
  static std::unique_ptr<MessageWindow> CreateWithHandle(uint64_t handle,
                                                         std::string* error = nullptr);

  uint64_t Handle() const { return handle_; }
  const std::string& Path() const { return path_; }

  // Waits at most `real` (real time) for one message from our own user;
  // empty on time-out, after Shutdown() or for a datagram that is refused
  // (another user's, or malformed). `senderPid` receives the sender's id.
  std::optional<WindowMessage> Receive(std::chrono::milliseconds real, int* senderPid = nullptr);

  // Wakes a thread blocked in Receive; later receives return at once.
  void Shutdown();

 private:
  MessageWindow(int fd, int wake, uint64_t handle, std::string path, dev_t dev, ino_t ino)
      : fd_(fd), wake_(wake), handle_(handle), path_(std::move(path)), dev_(dev), ino_(ino) {}
  int fd_;
  int wake_;
  uint64_t handle_;
  std::string path_;
  // The socket file this window bound: only it is removed at the end.
  dev_t dev_;
  ino_t ino_;
};

}  // namespace platform
