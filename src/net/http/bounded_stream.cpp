/*
 * Reads and writes one connection's socket for an HTTP library while holding each request to
 * limits on size, line count and time. Received bytes pass from the socket into a buffer, then
 * through a small header parser that counts them before the reader gets them. A broken limit sets
 * a refusal, after which reads fail and the library's own writes are swallowed, leaving writeAll
 * to send an answer. beginRequest must run before each request, as it resets the counts and starts
 * the head's deadline.
 */
#include "net/http/bounded_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace brv::net::http {

namespace {

// For an address family other than IPv4 or IPv6 the text becomes empty and the port keeps its
// value.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  ip = text;
}

}  // namespace

BoundedStream::BoundedStream(socket_t sock, RequestBounds bounds, int readTimeoutMs,
                             int writeTimeoutMs)
    : sock_(sock), bounds_(bounds), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

// begin_ and end_ are left alone on purpose: the buffer may already hold the start of the next
// request on a kept connection, and clearing it would lose those bytes.
void BoundedStream::beginRequest() {
  inBody_ = false;
  headerBytes_ = headerLines_ = lineLength_ = bodyBytes_ = written_ = 0;
  lineStart_.clear();
  contentLength_.clear();
  bodyFramed_ = false;
  refusal_ = Refusal::None;
  headExpired_ = false;
  headDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounds_.headTimeoutMs);
}

// The deadline is fixed once and the time left is worked out again each round, so signals that
// interrupt poll cannot stretch the wait. An error or hang-up also counts as ready; the recv or
// send that follows reports it.
bool BoundedStream::pollFor(short events, int timeoutMs) const {
  pollfd p{sock_, events, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left)));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool BoundedStream::is_readable() const {
  if (begin_ < end_) return true;
  if (inBody_) return pollFor(POLLIN, readTimeoutMs_);
  // A header section that trickles in holds its worker no longer than the
  // head's time.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        headDeadline_ - std::chrono::steady_clock::now())
                        .count();
  if (left > 0 && pollFor(POLLIN, static_cast<int>(std::min<long long>(readTimeoutMs_, left))))
    return true;
  // Tells the two timeouts apart. With 2000 ms left for the head and a read timeout of 5000, the
  // head's deadline was the limit and the head has expired. With 8000 left, only the single read
  // ran out, and the flag stays false.
  headExpired_ = left <= readTimeoutMs_;
  return false;
}

bool BoundedStream::is_writable() const { return pollFor(POLLOUT, writeTimeoutMs_); }

bool BoundedStream::waitForRequest(int timeoutMs) const {
  return begin_ < end_ || pollFor(POLLIN, timeoutMs);
}

// Checks one Content-Length line and remembers its value, so repeated lines and comma lists must
// all agree: "5, 5" passes, while "5, 6" and "5," are refused. A line longer than the part kept
// cannot be judged and is refused.
bool BoundedStream::takeContentLength() {
  if (lineLength_ > kLineKept) return false;
  const std::string values = lineStart_.substr(lineStart_.find(':') + 1);
  std::size_t at = 0;
  while (at <= values.size()) {
    std::size_t end = values.find(',', at);
    if (end == std::string::npos) end = values.size();
    std::string value = values.substr(at, end - at);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
    // Lengths are compared as digits, so no number can overflow. Leading zeros go first, making
    // "007" equal "7"; the size() - 1 bound leaves one digit of "000".
    value.erase(0, std::min(value.find_first_not_of('0'), value.size() - 1));
    if (!contentLength_.empty() && value != contentLength_) return false;
    contentLength_ = value;
    at = end + 1;
  }
  return true;
}

bool BoundedStream::account(const char* data, std::size_t size) {
  if (inBody_) {
    bodyBytes_ += size;
    if (bodyBytes_ > bounds_.maxBodyWireBytes) refusal_ = Refusal::Body;
    return refusal_ == Refusal::None;
  }
  for (std::size_t i = 0; i < size; ++i) {
    ++headerBytes_;
    const char c = data[i];
    if (c == '\n') {
      // An empty line ends the header section; the first line is the
      // request line.
      if (lineLength_ == 0 && headerLines_ > 0) {
        inBody_ = true;
        // The bytes after the empty line already belong to the body and are counted there. If the
        // line ends at index 59 of 100 bytes, the other 40 go to the body count.
        return account(data + i + 1, size - i - 1);
      }
      if (lineStart_.rfind("content-length:", 0) == 0 || lineStart_.rfind("transfer-encoding:", 0) == 0)
        bodyFramed_ = true;
      // Two lengths that differ leave the body's end to whoever reads it:
      // the request is refused before its body is read.
      if (lineStart_.rfind("content-length:", 0) == 0 && !takeContentLength()) {
        refusal_ = Refusal::Framing;
        return false;
      }
      ++headerLines_;
      lineLength_ = 0;
      lineStart_.clear();
    } else if (c != '\r') {
      // lineLength_ counts the whole line while lineStart_ stops at kLineKept, which is how a cut
      // line is noticed. Lower-casing makes the header name tests above work for any spelling.
      ++lineLength_;
      if (lineStart_.size() < kLineKept)
        lineStart_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // The extra one allows for the request line: a limit of 100 headers lets 101 lines through.
    // Testing at each byte stops an endless line before it finishes.
    if (headerBytes_ > bounds_.maxHeaderBytes || headerLines_ > bounds_.maxHeaderLines + 1) {
      refusal_ = Refusal::Headers;
      return false;
    }
  }
  return true;
}

ssize_t BoundedStream::read(char* ptr, size_t size) {
  if (refusal_ != Refusal::None) return -1;
  if (inBody_ && !bodyFramed_) return 0;  // no body: the request ends with its headers
  if (begin_ == end_) {
    if (!is_readable()) return -1;
    ssize_t n;
    do {
      n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return n;
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  const std::size_t n = std::min(size, end_ - begin_);
  const char* from = buffer_.data() + begin_;
  // Bytes are counted before they are copied, so a piece that breaks a limit never reaches the
  // reader.
  if (!account(from, n)) return -1;
  std::memcpy(ptr, from, n);
  begin_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t BoundedStream::write(const char* ptr, size_t size) {
  // What the library says after a refusal is replaced by the refusal's
  // answer; a head that came too slowly gets none.
  if (refusal_ != Refusal::None || headExpired_) return static_cast<ssize_t>(size);
  if (!is_writable()) return -1;
  ssize_t n;
  do {
    n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n > 0) written_ += static_cast<std::size_t>(n);
  return n;
}

// Skips the refusal test in write(), so it can still send after a refusal. Partial sends are
// continued until all is out; the write timeout applies to each wait, not to the whole.
bool BoundedStream::writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    if (!is_writable()) return false;
    const ssize_t n = ::send(sock_, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void BoundedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    addressOf(address, ip, port);
}

void BoundedStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    addressOf(address, ip, port);
}

}  // namespace brv::net::http
