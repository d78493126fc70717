// Children that turn outside files into something we can use (document
// converters, Python inputs, plugin scanners, workers) run confined: in a
// process group of their own, with a memory and a processor-time limit, and
// ended, group and all, when the application ends, even by kill -9.
#pragma once

#include <cstdint>
#include <memory>

class QProcess;

namespace brv {

struct ChildLimits {
  // Address space of each process of the group; 0 leaves it unlimited.
  std::uint64_t memoryBytes = std::uint64_t{2} << 30;
  // Processor time of each process; 0 leaves it unlimited.
  int cpuSeconds = 0;
  // Every descriptor but the standard three closes at exec.
  bool closeDescriptors = true;
};

// Held for as long as the child may run: letting it go (or the application
// ending) kills the child's whole process group.
class ChildGuard {
 public:
  ChildGuard();
  ~ChildGuard();
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

  // The write end of the pipe the group's watcher reads: -1 once released.
  int fd() const { return writeFd_; }
  int watchFd() const { return readFd_; }
  // Closes the application's end of the pipe: the watcher ends the group.
  void release();

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
};

// Sets `process` up to start its child confined by `limits`; the returned
// guard must outlive the child (keep it beside the QProcess). Call before
// QProcess::start, and only once for a process.
std::unique_ptr<ChildGuard> confineChild(QProcess& process, const ChildLimits& limits = {});

}  // namespace brv
