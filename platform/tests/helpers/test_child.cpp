// A child program for the process tests. Modes:
//   exit <code>                   exits with <code>
//   sleep <ms>                    sleeps <ms> real milliseconds, exits 0
//   ignore-term <ready file>      ignores SIGTERM, creates <ready file>, waits
//   connect <port> <ready file>   connects to 127.0.0.1:<port>, creates
//                                 <ready file>, waits
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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
  return 100;
}
