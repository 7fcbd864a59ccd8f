// A child program for the process tests. Modes:
//   exit <code>                   exits with <code>
//   sleep <ms>                    sleeps <ms> real milliseconds, exits 0
//   ignore-term <ready file>      ignores SIGTERM, creates <ready file>, waits
//   connect <port> <ready file>   connects to 127.0.0.1:<port>, creates
//                                 <ready file>, waits
//   start-sleeper <0|1> <pid file>  starts "sleep 30000" of its own, with
//                                 endWithUs when 1, from a thread that then
//                                 ends; writes its id to <pid file>, waits
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/process.h"

namespace {

void Ready(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) ::close(fd);
}

[[noreturn]] void WaitForever() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const char* mode = argv[1];
  if (std::strcmp(mode, "exit") == 0) return std::atoi(argv[2]);
  if (std::strcmp(mode, "sleep") == 0) {
    ::usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (std::strcmp(mode, "ignore-term") == 0) {
    ::signal(SIGTERM, SIG_IGN);
    Ready(argv[2]);
    WaitForever();
  }
  if (std::strcmp(mode, "connect") == 0 && argc >= 4) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 101;
    Ready(argv[3]);
    WaitForever();
  }
  if (std::strcmp(mode, "start-sleeper") == 0 && argc >= 4) {
    pid_t pid = -1;
    std::thread([&] {
      platform::SpawnOptions options;
      options.endWithUs = std::strcmp(argv[2], "1") == 0;
      auto child = platform::ChildProcess::Start(argv[0], {"sleep", "30000"}, options);
      if (child != nullptr) pid = child.release()->Pid();
    }).join();
    if (pid <= 0) return 102;
    const std::string text = std::to_string(pid);
    const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      return 103;
    }
    ::close(fd);
    WaitForever();
  }
  return 100;
}
