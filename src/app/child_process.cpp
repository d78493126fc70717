#include "app/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>
#include <csignal>

namespace brv {

namespace {

void closeFrom(unsigned first) {
  if (::syscall(SYS_close_range, first, ~0u, 0) == 0) return;
  for (int fd = static_cast<int>(first); fd < 4096; ++fd) ::close(fd);
}

// Runs in the forked child before exec: only async-signal-safe calls.
//
// A watcher forked here stays in the child's group holding the read end of
// a pipe whose only write end the application holds (close-on-exec, so no
// other child keeps it). When the application lets the guard go or dies,
// the read returns and the watcher kills the group, itself included. A
// parent-death signal would not do: it follows the thread that started the
// child and is lost by the child's own children.
void confineInChild(int watchFd, int writeFd, const ChildLimits& limits) {
  ::setpgid(0, 0);
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::dup2(watchFd, 0);
    closeFrom(1);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
  }
  ::close(watchFd);
  ::close(writeFd);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // AddressSanitizer and ThreadSanitizer reserve terabytes of address space
  // for their shadow memory: a bound on it stops an instrumented child (the
  // plug-in scanner) before it starts, so those builds leave the address
  // space unbounded.
  constexpr bool kBoundAddressSpace = false;
#else
  constexpr bool kBoundAddressSpace = true;
#endif
  if (kBoundAddressSpace && limits.memoryBytes > 0) {
    const rlimit memory{limits.memoryBytes, limits.memoryBytes};
    ::setrlimit(RLIMIT_AS, &memory);
  }
  if (limits.cpuSeconds > 0) {
    const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
  }
  if (limits.closeDescriptors) ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
}

}  // namespace

ChildGuard::ChildGuard() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    readFd_ = fds[0];
    writeFd_ = fds[1];
  }
}

ChildGuard::~ChildGuard() {
  release();
  if (readFd_ >= 0) ::close(readFd_);
}

void ChildGuard::release() {
  if (writeFd_ >= 0) ::close(writeFd_);
  writeFd_ = -1;
}

std::unique_ptr<ChildGuard> confineChild(QProcess& process, const ChildLimits& limits) {
  auto guard = std::make_unique<ChildGuard>();
  const int watchFd = guard->watchFd();
  const int writeFd = guard->fd();
  process.setChildProcessModifier([watchFd, writeFd, limits] {
    if (watchFd < 0) {
      ::setpgid(0, 0);
      return;
    }
    confineInChild(watchFd, writeFd, limits);
  });
  return guard;
}

}  // namespace brv
