// One end of the framed Unix-domain stream socket between the application
// and the Zoom plug-in: frames of a 4-byte little-endian length L (payload
// bytes + 1), a type byte and L - 1 payload bytes. The application listens,
// the plug-in connects; nothing reconnects a pipe.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brv::zipc {

inline constexpr std::uint32_t kMaxFrame = 67108864;  // L, type byte included
inline constexpr std::size_t kMaxSocketPath = 103;

enum FrameType : std::uint8_t { Message = 1, Audio = 2, Picture = 3 };

// "/tmp/" + name + ".sock"
std::string socketPath(const std::string& name);

class Pipe {
 public:
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // The listening side. `error` receives the reason on failure.
  static std::shared_ptr<Pipe> listen(const std::string& name, std::string* error);
  // The peer's side; retries every 50 ms until the time-out.
  static std::shared_ptr<Pipe> connect(const std::string& name, int timeoutMs, std::string* error);

  // Waits for the one peer. `peerAllowed` (may be empty) is asked with the
  // connecting process's id; a refused peer is disconnected and the wait
  // goes on until the time-out.
  bool accept(int timeoutMs, const std::function<bool(pid_t)>& peerAllowed = {});
  // One frame whose payload is head followed by body; false when the link
  // is down or the frame would exceed kMaxFrame (the link stays up then).
  bool send(std::uint8_t type, const void* head, std::size_t headLength, const void* body,
            std::size_t bodyLength);
  bool sendText(std::uint8_t type, const std::string& payload) {
    return send(type, payload.data(), payload.size(), nullptr, 0);
  }
  // The next frame; false at the end of the stream, on an error or on a
  // length of 0 or above kMaxFrame (the link then ends).
  bool recv(std::uint8_t& type, std::vector<std::uint8_t>& body);
  bool readAll(void* buffer, std::size_t n);
  bool writeAll(const void* buffer, std::size_t n);
  // Stops the pipe from any thread: a blocked recv or accept returns.
  void close();

  bool connected() const { return connected_.load(); }
  bool closed() const { return closed_.load(); }
  const std::string& path() const { return path_; }

 private:
  Pipe() = default;
  bool readExact(void* buffer, std::size_t n);
  bool writeExact(const void* buffer, std::size_t n);

  std::mutex sendMutex_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> closed_{false};
  std::string path_;
  int listenFd_ = -1;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
};

}  // namespace brv::zipc
