// The byte stream of one HTTP connection, as the library's request reader
// sees it, with the bounds of a request: the header section may hold at
// most so many lines and bytes, and a body (with a length, chunked, or
// without either) at most so many bytes on the wire. Past a bound the
// stream reports the end of its input, remembers why, and swallows what the
// library then writes, so the connection can answer 431 or 413 itself.
//
// A request whose header section names neither a length nor a transfer
// coding has no body: the stream ends its input there, so the library does
// not wait for a body until the read time-out (a `curl -X POST` sends no
// Content-Length).
//
// Content-Length headers that disagree (two headers, or one with a list of
// lengths) or that are no number end the input too (Refusal::Framing, for
// a 400): where the body ends must not depend on which header a reader
// takes.
//
// Reads are buffered: the library reads its lines a byte at a time.
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "net/http/http_limits.h"

namespace brv::net::http {

struct RequestBounds {
  std::size_t maxHeaderLines = kMaxHeaderLines;  // header lines, after the request line
  std::size_t maxHeaderBytes = kMaxHeaderBytes;  // the request line and headers together
  std::size_t maxBodyWireBytes = kMaxBodyWireBytes;  // a body with its chunk framing
  int headTimeoutMs = kHeadTimeoutMs;  // for the header section, from beginRequest
};

class BoundedStream : public httplib::Stream {
 public:
  enum class Refusal { None, Headers, Body, Framing };

  BoundedStream(socket_t sock, RequestBounds bounds, int readTimeoutMs, int writeTimeoutMs);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

  // Called before each request: the bounds count from here.
  void beginRequest();
  Refusal refusal() const { return refusal_; }
  // Bytes the library wrote for the last request (its reply).
  std::size_t written() const { return written_; }
  // True when a next request has begun to arrive within `timeoutMs`.
  bool waitForRequest(int timeoutMs) const;
  // True when the request's header section did not arrive in its time.
  bool headExpired() const { return headExpired_; }
  // Writes bytes straight to the socket, past any refusal; false when the
  // peer did not take them within the write time-out.
  bool writeAll(const char* data, std::size_t size);

 private:
  // Counts bytes handed to the reader; false once a bound is passed.
  bool account(const char* data, std::size_t size);
  // Reads the length of a Content-Length line (lineStart_); false when it
  // is no number or not the one an earlier line gave.
  bool takeContentLength();
  // The start of a header line kept for the checks above.
  static constexpr std::size_t kLineKept = 80;
  bool pollFor(short events, int timeoutMs) const;

  socket_t sock_;
  RequestBounds bounds_;
  int readTimeoutMs_;
  int writeTimeoutMs_;
  std::array<char, 16 * 1024> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Per request.
  bool inBody_ = false;
  std::size_t headerBytes_ = 0;
  std::size_t headerLines_ = 0;
  std::size_t lineLength_ = 0;
  std::string lineStart_;      // the start of the header line being read, lower case
  std::string contentLength_;  // the body's length as the headers gave it
  bool bodyFramed_ = false;    // a Content-Length or Transfer-Encoding header came
  std::size_t bodyBytes_ = 0;
  std::size_t written_ = 0;
  Refusal refusal_ = Refusal::None;
  std::chrono::steady_clock::time_point headDeadline_{};
  mutable bool headExpired_ = false;
};

}  // namespace brv::net::http
