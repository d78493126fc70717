#include "outputs/netvideo/common/readable_span.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace brv::netin {

namespace {

// Where the system refuses process_vm_readv (a sandbox's filter), each
// byte goes through a pipe instead: write() fails with EFAULT rather than
// faulting on a page that cannot be read.
bool readableThroughPipe(const std::vector<iovec>& bytes) {
  static std::mutex mutex;
  static int ends[2] = {-1, -1};
  std::lock_guard<std::mutex> lock(mutex);
  if (ends[0] < 0 && ::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  char back;
  for (const iovec& byte : bytes) {
    if (::write(ends[1], byte.iov_base, 1) != 1) return false;
    if (::read(ends[0], &back, 1) != 1) return false;
  }
  return true;
}

}  // namespace

bool readableSpan(const void* data, std::int64_t bytes) {
  if (!data || bytes <= 0) return bytes == 0;
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  if (first + std::uint64_t(bytes) < first) return false;
  const std::uintptr_t last = first + std::uintptr_t(bytes) - 1;
  const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  // One byte of every page the span touches, and its last byte, copied by
  // the kernel: an unmapped or unreadable page fails the copy instead of
  // faulting this process.
  std::vector<iovec> remote;
  for (std::uintptr_t at = first; at <= last; at = (at / page + 1) * page) {
    remote.push_back({reinterpret_cast<void*>(at), 1});
    if ((at / page + 1) * page <= at) break;  // the address space's end
  }
  remote.push_back({reinterpret_cast<void*>(last), 1});
  const pid_t self = ::getpid();
  char sink[1024];
  for (std::size_t from = 0; from < remote.size(); from += sizeof sink) {
    const std::size_t n = std::min(remote.size() - from, sizeof sink);
    iovec local{sink, n};
    const ssize_t got = ::process_vm_readv(self, &local, 1, remote.data() + from, n, 0);
    if (got == ssize_t(n)) continue;
    if (got < 0 && (errno == EPERM || errno == ENOSYS))
      return readableThroughPipe(std::vector<iovec>(remote.begin() + from, remote.end()));
    return false;
  }
  return true;
}

}  // namespace brv::netin
