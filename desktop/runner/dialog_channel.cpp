/*
 * Receives window messages on a thread of its own and posts them to the dispatcher, whose pumping
 * thread runs the handler; it also keeps a list's rows behind one lock. Open starts the thread
 * once the socket exists, and Close ends it before the socket goes. Row reads return copies,
 * usable without the lock.
 */
#include "dialog_channel.h"

namespace desktop {

using namespace std::chrono_literals;

DialogChannel::DialogChannel() = default;

DialogChannel::~DialogChannel() {
  Close();
}

bool DialogChannel::Open(Handler handler, std::string* error) {
  window_ = platform::MessageWindow::Create(error);
  if (!window_) return false;
  // Set before the thread starts, since its loop would otherwise end at once.
  open_ = true;
  receiver_ = std::thread([this, handler = std::move(handler)] {
    while (open_) {
      auto m = window_->Receive(1000ms);
      if (m && open_) dispatcher_.Post([handler, msg = *m] { handler(msg); });
    }
  });
  return true;
}

void DialogChannel::Close() {
  if (!window_) return;
  open_ = false;
  window_->Shutdown();
  // The thread uses window_ until it ends, so the join must precede the reset.
  if (receiver_.joinable()) receiver_.join();
  window_.reset();
}

std::string DialogChannel::SocketPath() const {
  return window_ ? window_->Path() : std::string();
}

int ListRows::InsertRow(std::vector<std::string> columns) {
  std::lock_guard<std::mutex> lock(mu_);
  rows_.push_back(std::move(columns));
  return static_cast<int>(rows_.size()) - 1;
}

int ListRows::Count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(rows_.size());
}

std::string ListRows::Text(int row, int column) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0) return {};
  const auto& r = rows_[static_cast<size_t>(row)];
  return column < static_cast<int>(r.size()) ? r[static_cast<size_t>(column)] : std::string();
}

void ListRows::SetText(int row, int column, const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0) return;
  auto& r = rows_[static_cast<size_t>(row)];
  // A short row grows to reach the column: writing column 3 of a row with 2 texts makes it 4 long,
  // column 2 staying empty.
  if (column >= static_cast<int>(r.size())) r.resize(static_cast<size_t>(column) + 1);
  r[static_cast<size_t>(column)] = text;
}

void ListRows::EnsureVisible(int row) {
  std::lock_guard<std::mutex> lock(mu_);
  // A row outside the list leaves the earlier value, -1 at first.
  if (row >= 0 && row < static_cast<int>(rows_.size())) visible_ = row;
}

int ListRows::LastEnsuredVisible() const {
  std::lock_guard<std::mutex> lock(mu_);
  return visible_;
}

std::vector<std::vector<std::string>> ListRows::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rows_;
}

}  // namespace desktop
