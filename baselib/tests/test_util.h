#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/io.h"

namespace bltest {

// A private folder that goes away with the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "baselibXXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A descriptor on a file through the runtime back end, optionally buffered.
struct File {
  iodesc d{};
  File(const std::string& path, int32_t mode, int32_t bufSize = 0) {
    d.read = read_file;
    d.write = write_file;
    d.seek = seek_file;
    result = open_file(&d, path.c_str(), mode);
    if (result == 0 && bufSize != 0) alloc_iobuf(&d, bufSize);
  }
  ~File() {
    if (d.handle) close_file(&d);
    free_iobuf(&d);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int32_t result = -1;
};

// Runs `body` in a child that is ended after `seconds`: its answer (0 to
// 255), or -1 when it did not finish in time (or did not end by itself).
inline int InChildWithin(unsigned seconds, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace bltest
