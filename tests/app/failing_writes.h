// Makes file writes of this process fail for real, also when the tests run
// as root (where read-only permissions are ignored): while a FileSizeLimit
// lives, no file can grow past the given size.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace brv::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Writing past the limit raises SIGXFSZ, which would end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace brv::test
