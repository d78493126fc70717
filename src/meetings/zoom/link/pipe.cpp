/*
 * Carries typed frames over a local stream socket between one listener and one peer. listen
 * prepares the socket and a wake pipe, accept trades the listening socket for the first admitted
 * peer, and connect gives the other side its end. After that send and recv run on the same
 * descriptor, with sending threads serialised by a mutex. close only marks the pipe and wakes
 * blocked calls; the descriptors in use are released in the destructor, so their numbers cannot be
 * reused under a thread still inside a call.
 */
#include "meetings/zoom/link/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace brv::zipc {

std::string socketPath(const std::string& name) { return "/tmp/" + name + ".sock"; }

namespace {

bool fillAddress(const std::string& path, sockaddr_un& address) {
  // The limit leaves room for the terminating zero that the memset supplies. With "/tmp/" and
  // ".sock" taking 10 characters, a name may have up to 93.
  if (path.size() > kMaxSocketPath) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// A steady clock, so setting the system time neither shortens nor stretches a time-out.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Pipe::~Pipe() {
  close();
  if (fd_ >= 0) ::close(fd_);
  // The listener is still open only if no peer was accepted; accept has otherwise removed the path
  // already.
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
  for (int& fd : wake_)
    if (fd >= 0) ::close(fd);
}

std::shared_ptr<Pipe> Pipe::listen(const std::string& name, std::string* error) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return std::shared_ptr<Pipe>();
  };
  const std::string path = socketPath(name);
  sockaddr_un address;
  if (!fillAddress(path, address)) return fail("socket path too long");
  std::shared_ptr<Pipe> pipe(new Pipe);
  pipe->listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (pipe->listenFd_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
  ::unlink(path.c_str());
  if (::bind(pipe->listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(pipe->listenFd_, 1) != 0) {
    const std::string text = std::string("bind: ") + std::strerror(errno);
    ::close(pipe->listenFd_);
    // Cleared so that the destructor of the abandoned pipe does not close the same number again.
    pipe->listenFd_ = -1;
    return fail(text);
  }
  // Set only after a successful bind, since the destructor unlinks this path.
  pipe->path_ = path;
  ::chmod(path.c_str(), 0600);
  if (::pipe2(pipe->wake_, O_CLOEXEC) != 0) return fail("pipe");
  return pipe;
}

std::shared_ptr<Pipe> Pipe::connect(const std::string& name, int timeoutMs, std::string* error) {
  const std::string path = socketPath(name);
  sockaddr_un address;
  if (!fillAddress(path, address)) {
    if (error) *error = "socket path too long";
    return nullptr;
  }
  const std::int64_t start = nowMs();
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::shared_ptr<Pipe> pipe(new Pipe);
      pipe->fd_ = fd;
      pipe->connected_ = true;
      return pipe;
    }
    // Read before close, which may change errno.
    const std::string reason = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    // Tested after an attempt, so even a time-out of 0 tries once.
    if (nowMs() > start + timeoutMs) {
      if (error) *error = "cannot connect to Brivane: " + reason;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool Pipe::accept(int timeoutMs, const std::function<bool(pid_t)>& peerAllowed) {
  // One deadline covers all rounds: if a peer is refused 300 ms into a 1000 ms wait, the next poll
  // gets at most 700 ms.
  const std::int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    if (listenFd_ < 0 || closed_) return false;
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const std::int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    const int ready = ::poll(fds, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // The wake byte is never read, so it stays readable and a close made before the poll ends the
    // wait too.
    if ((fds[1].revents & POLLIN) || closed_) return false;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    // The kernel supplies the peer's user and process ids. A peer of another user is dropped
    // before peerAllowed is asked.
    if (!known || peer.uid != ::getuid() || (peerAllowed && !peerAllowed(peer.pid))) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    ::close(listenFd_);
    // One peer per pipe: with the listener gone, a second accept returns false at once.
    listenFd_ = -1;
    ::unlink(path_.c_str());
    connected_ = true;
    return true;
  }
}

// Every write passes MSG_NOSIGNAL: a peer that went away never raises the
// broken-pipe signal (Linux has no per-socket option for it).
bool Pipe::writeExact(const void* buffer, std::size_t n) {
  const char* p = static_cast<const char*>(buffer);
  while (n > 0) {
    // The socket may take only part of the bytes, so the loop moves on by what was really sent.
    const ssize_t done = ::send(fd_, p, n, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool Pipe::readExact(void* buffer, std::size_t n) {
  char* p = static_cast<char*>(buffer);
  while (n > 0) {
    const ssize_t done = ::recv(fd_, p, n, 0);
    if (done < 0 && errno == EINTR) continue;
    // 0 is the end of the stream; ending in the middle of a request fails the same way.
    if (done <= 0) return false;
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool Pipe::send(std::uint8_t type, const void* head, std::size_t headLength, const void* body,
                std::size_t bodyLength) {
  if (!connected_ || closed_) return false;
  // Added in 64 bits so the sum is not cut before the limit is tested. A 16-byte head without a
  // body gives 17, the type byte included.
  const std::uint64_t length = std::uint64_t(headLength) + bodyLength + 1;
  if (length > kMaxFrame) return false;
  std::uint8_t header[5];
  const std::uint32_t l = static_cast<std::uint32_t>(length);
  std::memcpy(header, &l, 4);  // little-endian machines only
  header[4] = type;
  // Held across all three writes; otherwise frames from two threads could mix on the stream.
  std::lock_guard lock(sendMutex_);
  if (!writeExact(header, 5) || (headLength && !writeExact(head, headLength)) ||
      (bodyLength && !writeExact(body, bodyLength))) {
    // Part of a frame may be out already, so the peer could no longer find the next header.
    connected_ = false;
    return false;
  }
  return true;
}

// Takes no lock, so one thread at a time may read. On failure, type and body may already have
// changed.
bool Pipe::recv(std::uint8_t& type, std::vector<std::uint8_t>& body) {
  if (closed_) return false;
  std::uint8_t header[5];
  if (!readExact(header, 5)) {
    connected_ = false;
    return false;
  }
  std::uint32_t length;
  std::memcpy(&length, header, 4);
  // Tested before the resize, so a bad length never sizes the buffer. A length of 1 is valid and
  // gives an empty body.
  if (length == 0 || length > kMaxFrame) {
    connected_ = false;
    return false;
  }
  type = header[4];
  body.resize(length - 1);
  if (length > 1 && !readExact(body.data(), length - 1)) {
    connected_ = false;
    return false;
  }
  return true;
}

// Raw bytes without a frame header. Neither function takes sendMutex_ or touches connected_, so
// they must not overlap with framed traffic in the same direction.
bool Pipe::readAll(void* buffer, std::size_t n) { return readExact(buffer, n); }
bool Pipe::writeAll(const void* buffer, std::size_t n) { return writeExact(buffer, n); }

void Pipe::close() {
  bool expected = false;
  // Only the first caller goes on; closed_ is set before the wake-ups, so a woken accept sees it.
  if (!closed_.compare_exchange_strong(expected, true)) return;
  connected_ = false;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &byte, 1);
  }
}

}  // namespace brv::zipc
